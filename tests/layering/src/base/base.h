// Lowest area: may include api headers only.
#include "orlune/api/error.h"
