// The one include here that breaks the layering: low does not build on high.
#include "orlune/base/base.h"
#include "orlune/high/high.h"
