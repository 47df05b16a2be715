// Head and eye look-at for a character.
#pragma once

#include "core/math/Vector.h"
#include "core/math/XForm.h"

// v held inside the cone of half angle maxAngle about +Z, at least 0.1 forward; the
// length is not normalised. The transform is not consulted.
CVector constrainLookVector(float maxAngle, CVector v, CXForm* unused);
