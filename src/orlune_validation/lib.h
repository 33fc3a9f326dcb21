// The validation core's entry header: the drivers, the report types and the
// safety limits. The extension module, the tests, the benchmarks and the fuzz
// target include this and nothing else.
#pragma once

#include "error.h"
#include "limits.h"
#include "report.h"
#include "validation.h"
