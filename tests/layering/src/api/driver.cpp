// api sits on top of everything.
#include "orlune/high/high.h"
#include "orlune/base/base.h"
