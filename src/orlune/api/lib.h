// The validation core's entry header: the drivers, the report types and the
// safety limits. The extension module, the tests, the benchmarks and the fuzz
// target include this and nothing else.
#pragma once

#include "orlune/api/error.h"
#include "orlune/api/limits.h"
#include "orlune/api/report.h"
#include "orlune/api/validation.h"
