// The rigid-body core keeps a rotation as three rows of four floats (the fourth column
// unused); the game keeps it as a CMatrix. These two convert between them.
#pragma once

#include "core/math/Matrix.h"

// Writes the matrix's 3 x 3 rotation into R[12], row by row, the fourth column zero.
void matrixToBodyRotation(const CMatrix& m, float* R);
// The rotation held in R[12] as a matrix with no translation.
CMatrix bodyRotationToMatrix(const float* R);
