// The validation core's entry header: the drivers, the rule catalogue, and
// the vocabulary they speak (profiles, safety limits, errors, report types).
// The extension module, the benchmarks and the fuzz targets include this.
#pragma once

#include "orlune/api/catalogue.h"
#include "orlune/api/validation.h"
#include "orlune/vocabulary/error.h"
#include "orlune/vocabulary/limits.h"
#include "orlune/vocabulary/profiles.h"
#include "orlune/vocabulary/report.h"
