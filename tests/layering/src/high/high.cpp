// Allowed: its own area, a declared area, one reached through it, an api header.
#include "orlune/high/high.h"
#include "orlune/low/low.h"
#include "orlune/base/base.h"
#include "orlune/api/error.h"
#include <vector>  // not an orlune header
