#include "core/math/MathUtil.h"

uint32_t gRandomNumber = 0;
