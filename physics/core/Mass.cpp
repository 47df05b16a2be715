/*
 * Fills, checks, moves and combines the mass, centre and inertia of a rigid body. The builders
 * clear the record first and then write closed formulas for a solid centred on the reference
 * point. Translation and the validity check share crossSquared to move a tensor between the
 * reference point and the centre of mass. Off-diagonal entries are written in mirrored pairs,
 * because the tensor has to stay symmetric.
 */
#include "physics/core/Mass.h"

#include "core/Fatal.h"

namespace {

const float kFourThirdsPi = 4.18879032f;
const float kMassPi = 3.14159265f;

// [v]x squared: v v^T - |v|^2 I.
void crossSquared(float* out, const float* v) {
  float fL = dDot(v, v);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) out[4 * i + j] = v[i] * v[j] - (i == j ? fL : 0.0f);
    out[4 * i + 3] = 0.0f;
  }
}

void setDiagonal(Mass* m, float a, float b, float c) {
  m->inertia[0] = a;
  m->inertia[5] = b;
  m->inertia[10] = c;
}

// Cross-axis entries for the two axes other than the long one, long-axis entry for it.
void setAxial(Mass* m, int nDirection, float fCross, float fLong) {
  // Any other direction leaves the diagonal as it was. The stride of 5 walks entries 0, 5 and 10
  // of the padded rows.
  if (nDirection < 1 || nDirection > 3) return;
  for (int i = 0; i < 3; i++) m->inertia[5 * i] = (i == nDirection - 1) ? fLong : fCross;
}

int massTest(const Mass* m, const char** szError) {
  // A mass of exactly 0 is refused here too, with the same text.
  if (m->mass <= 0.0f) {
    *szError = "Mass is negative";
    return 0;
  }
  // dFactorCholesky overwrites its input, so the test runs on a copy.
  float I[12];
  std::memcpy(I, m->inertia, sizeof I);
  if (!dFactorCholesky(I, 3)) {
    *szError = "I is not positive definite";
    return 0;
  }
  float c2[12];
  crossSquared(c2, m->centre);
  // Adding mass times the squared cross matrix moves the tensor from the reference point to the
  // centre of mass. A failure after this point returns 0 with no reason text.
  for (int i = 0; i < 12; i++) I[i] = m->inertia[i] + m->mass * c2[i];
  *szError = nullptr;
  return dFactorCholesky(I, 3);
}

}  // namespace

int checkMassReport(const Mass* m, const char** szError) { return massTest(m, szError); }

int checkMass(Mass* m) {
  const char* szError = nullptr;
  int nResult = massTest(m, &szError);
  // A null reason with result 0 is passed back to the caller and is not fatal.
  if (szError) GTFO("%s", szError);
  return nResult;
}

void MassSetZero(Mass* m) { std::memset(m, 0, sizeof *m); }

int MassSetParameters(Mass* m, float fMass, float cx, float cy, float cz, float I11, float I22, float I33,
                       float I12, float I13, float I23) {
  MassSetZero(m);
  m->mass = fMass;
  m->centre[0] = cx;
  m->centre[1] = cy;
  m->centre[2] = cz;
  setDiagonal(m, I11, I22, I33);
  m->inertia[1] = m->inertia[4] = I12;
  m->inertia[2] = m->inertia[8] = I13;
  m->inertia[6] = m->inertia[9] = I23;
  const char* szError = nullptr;
  return checkMassReport(m, &szError);
}

void MassSetSphere(Mass* m, float fDensity, float fRadius) {
  MassSetSphereTotal(m, fDensity * kFourThirdsPi * fRadius * fRadius * fRadius, fRadius);
}

void MassSetSphereTotal(Mass* m, float fTotal, float fRadius) {
  MassSetZero(m);
  m->mass = fTotal;
  float fI = 0.4f * fTotal * fRadius * fRadius;
  setDiagonal(m, fI, fI, fI);
}

void MassSetCapsule(Mass* m, float fDensity, int nDirection, float fRadius, float fLength) {
  MassSetZero(m);
  float r2 = fRadius * fRadius;
  float M1 = kMassPi * r2 * fLength * fDensity;
  float M2 = kFourThirdsPi * r2 * fRadius * fDensity;
  m->mass = M1 + M2;
  // M1 is the cylinder and M2 the two end caps together. Radius 1, length 2 and density 1 give M1
  // = 6.283 and M2 = 4.189, so fCross is 3.665 + 9.006 = 12.671.
  float fCross = M1 * (0.25f * r2 + fLength * fLength / 12.0f) +
                 M2 * (0.4f * r2 + 0.375f * fRadius * fLength + 0.25f * fLength * fLength);
  setAxial(m, nDirection, fCross, (0.5f * M1 + 0.4f * M2) * r2);
}

void MassSetCylinder(Mass* m, float fDensity, int nDirection, float fRadius, float fLength) {
  MassSetZero(m);
  float r2 = fRadius * fRadius;
  m->mass = kMassPi * r2 * fLength * fDensity;
  setAxial(m, nDirection, m->mass * (0.25f * r2 + fLength * fLength / 12.0f), 0.5f * m->mass * r2);
}

void MassSetBox(Mass* m, float fDensity, float lx, float ly, float lz) {
  MassSetBoxTotal(m, lx * ly * lz * fDensity, lx, ly, lz);
}

void MassSetBoxTotal(Mass* m, float fTotal, float lx, float ly, float lz) {
  MassSetZero(m);
  m->mass = fTotal;
  // A total of 12 with sides 1, 2, 3 makes f = 1 and the diagonal 13, 10, 5.
  float f = fTotal / 12.0f;
  setDiagonal(m, f * (ly * ly + lz * lz), f * (lx * lx + lz * lz), f * (lx * lx + ly * ly));
}

void MassAdjust(Mass* m, float fNewMass) {
  // Inertia is proportional to mass, so one factor serves the whole tensor and the centre stays
  // put.
  float fFactor = fNewMass / m->mass;
  m->mass = fNewMass;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->inertia[4 * i + j] *= fFactor;
}

void MassTranslate(Mass* m, float x, float y, float z) {
  // Goes through the centre of mass: c2 takes the old offset out and a2 puts the new one in. Mass
  // 2 moved from the origin to x = 3 adds 18 to the y and z diagonal entries.
  float c2[12];
  crossSquared(c2, m->centre);
  float moved[3] = {m->centre[0] + x, m->centre[1] + y, m->centre[2] + z};
  float a2[12];
  crossSquared(a2, moved);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->inertia[4 * i + j] += m->mass * (c2[4 * i + j] - a2[4 * i + j]);
  // Copying the upper half down keeps the symmetry exact despite rounding.
  m->inertia[4] = m->inertia[1];
  m->inertia[8] = m->inertia[2];
  m->inertia[9] = m->inertia[6];
  for (int i = 0; i < 3; i++) m->centre[i] = moved[i];
}

void MassRotate(Mass* m, const float* R) {
  float I[12];
  dRotateTensor(I, R, m->inertia);
  for (int i = 0; i < 3; i++) {
    m->inertia[5 * i] = I[5 * i];
  }
  m->inertia[1] = m->inertia[4] = I[1];
  m->inertia[2] = m->inertia[8] = I[2];
  m->inertia[6] = m->inertia[9] = I[6];
  // The product needs its own output, since writing into centre would spoil components still to be
  // read.
  float c[3];
  dMultiply0_331(c, R, m->centre);
  for (int i = 0; i < 3; i++) m->centre[i] = c[i];
}

void MassAdd(Mass* a, const Mass* b) {
  if (b->mass <= 0.0f) return;
  float fDenominator = 1.0f / (a->mass + b->mass);
  // Uses the old a->mass as weight, so it must come before the sum below. Mass 1 at x = 0 plus
  // mass 3 at x = 4 gives x = 3.
  for (int i = 0; i < 3; i++) a->centre[i] = (a->centre[i] * a->mass + b->centre[i] * b->mass) * fDenominator;
  a->mass += b->mass;
  for (int i = 0; i < 12; i++) a->inertia[i] += b->inertia[i];
}
