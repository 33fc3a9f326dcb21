// Allowed: its own area, a declared area, one reached through it.
#include "orlune/high/high.h"
#include "orlune/low/low.h"
#include "orlune/base/base.h"
#include <vector>  // not an orlune header
