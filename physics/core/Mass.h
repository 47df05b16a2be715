// The mass record of a rigid body, its builders for standard solids and its
// transformations. The record's layout (80 bytes) is the layout physics definition files
// store it in.
#pragma once

#include "physics/core/MathAndRotation.h"

struct Mass {
  float mass;       // total mass, weight in pounds / 1000
  float pad[3];     // aligns the vectors to 16 bytes in the stored layout
  dVector4 centre;  // centre of mass, body frame
  dMatrix3 inertia; // about the body's reference point, kept symmetric
};
static_assert(sizeof(Mass) == 80, "Mass keeps its stored layout");

// 1 when valid; 0 when the inertia about the centre of mass is not positive definite.
// A mass of 0 or less, or an inertia that is not positive definite, is fatal.
int checkMass(Mass* m);
// The same test for masses made from data: the two fatal cases come back as 0 with the
// reason in szError instead of stopping the game.
int checkMassReport(const Mass* m, const char** szError);

void MassSetZero(Mass* m);
// Mass; centre x, y, z; I11, I22, I33, I12, I13, I23. The values come from data, so a
// record that fails checkMass is reported (0) instead of stopping the game; 1 when valid.
int MassSetParameters(Mass* m, float fMass, float cx, float cy, float cz, float I11, float I22, float I33,
                       float I12, float I13, float I23);
void MassSetSphere(Mass* m, float fDensity, float fRadius);
void MassSetSphereTotal(Mass* m, float fTotal, float fRadius);
// Direction 1 x, 2 y, 3 z: the long axis. Other directions are ignored (zero record).
void MassSetCapsule(Mass* m, float fDensity, int nDirection, float fRadius, float fLength);
void MassSetCylinder(Mass* m, float fDensity, int nDirection, float fRadius, float fLength);
void MassSetBox(Mass* m, float fDensity, float lx, float ly, float lz);
void MassSetBoxTotal(Mass* m, float fTotal, float lx, float ly, float lz);

// Needs a record whose mass is not 0.
void MassAdjust(Mass* m, float fNewMass);
void MassTranslate(Mass* m, float x, float y, float z);
void MassRotate(Mass* m, const float* R);
// Both tensors about the same reference point; a second mass of 0 or less changes nothing.
void MassAdd(Mass* a, const Mass* b);
