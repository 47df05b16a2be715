/*
 * Runs one physics step over the enabled bodies of a world. processBodiesAndJoints gathers bodies,
 * joints and contacts island by island and hands them to a SSolverInstance, which lays its arrays
 * out in one block, computes velocities without constraints, turns joints and contacts into rows
 * and sweeps over them. The sweeps change only a per-body velocity correction, which is added to
 * the bodies before they are moved. The call order matters: body tags are visit marks while
 * islands are gathered and array indices once the solver runs. postSolverStep then uses the island
 * order to decide which bodies to disable.
 */
#include "physics/core/StepFast.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"

#include <algorithm>
#include <cmath>
#include <new>

// Overwritten by each step that reaches the solver; a step with no enabled body returns early and
// leaves the old figures.
SSolverStats gSolverStats;

namespace {

// Starting sweep count; computeUnconstrainedVelocities only ever raises it.
const int kStepBaseIterations = 10;
const int kStepJointIterations = 20;
const int kStepMaxIterations = 100;
const int kStepRowsPerJoint = 6;
// One normal row followed by two friction rows; computeConstrainedVelocities relies on this order.
const int kStepRowsPerContact = 3;

// nAlign must be a power of two. For n = 20 and nAlign = 16, 35 with its low four bits cleared
// gives 32; a multiple such as 32 stays as it is.
int alignUp(int n, int nAlign) { return (n + nAlign - 1) & ~(nAlign - 1); }

// The other body of a contact group seen from b.
dxBody* otherBodyOfGroup(const dxJointContactGroup* g, const dxBody* b) {
  // Reads the first contact, so the group must not be empty; both callers check m_nCount first.
  // The result can be null, which they test too.
  const dxJoint* j = g->m_apoContacts[0];
  return jointBody1(j) == b ? jointBody2(j) : jointBody1(j);
}

// A body's correction velocity += M^-1 J^T x the impulse change.
void addCorrection(float* c, const float* MJl, const float* MJa, float fImpulse) {
  // A null correction marks a side that does not move, so the impulse has no effect there.
  if (!c) return;
  for (int k = 0; k < 3; k++) {
    c[k] += MJl[k] * fImpulse;
    c[4 + k] += MJa[k] * fImpulse;
  }
}

void swapBlocks(float* a, float* b) {
  for (int i = 0; i < 3; i++) std::swap(a[i], b[i]);
}

}  // namespace

// Holds only after computeUnconstrainedVelocities has stored the array index in m_nTag; before
// that the tag is a visit mark. The -1 makes the solver treat the side as immovable.
int SSolverInstance::bodyIndex(dxBody* b) const {
  if (!b || (b->m_nFlags & BODY_DISABLED)) return -1;
  return b->m_nTag;
}

// Sizes the arrays for the worst case, adds up their offsets and takes one block for all of them.
// fStep must not be zero, as its inverse is stored. The body array is borrowed and must outlive
// the solver's run.
void SSolverInstance::setup(dxWorld* w, dxBody** bodies, int nBodies, dxJoint** joints, int nJoints,
                            dxJoint** contacts, int nContacts, float fStep) {
  int nAll = nJoints + nContacts;
  // An upper bound, since joints may ask for fewer rows: 2 joints and 4 contacts reserve 12 + 12 =
  // 24 rows, or 3072 bytes.
  int nMaxRows = kStepRowsPerJoint * nJoints + kStepRowsPerContact * nContacts;
  // The rows come first so that the block's 128-byte alignment carries over to every row.
  int nSize = nMaxRows * static_cast<int>(sizeof(SSolverRow));
  int nJointsAt = nSize;
  nSize = alignUp(nSize + nAll * static_cast<int>(sizeof(dxJoint*)), 16);
  int nInfoAt = nSize;
  nSize = alignUp(nSize + nAll * static_cast<int>(sizeof(SJointInfo)), 16);
  int nFirstRowAt = nSize;
  nSize = alignUp(nSize + nAll * static_cast<int>(sizeof(int)), 16);
  int nLambdaAt = nSize;
  nSize = alignUp(nSize + nMaxRows * static_cast<int>(sizeof(float)), 16);
  int nCFMAt = nSize;
  nSize = alignUp(nSize + nMaxRows * static_cast<int>(sizeof(float)), 16);
  int nCorrectionAt = nSize;
  // Needs no rounding: 8 floats are 32 bytes and 12 floats are 48, so the per-body arrays stay
  // 16-byte aligned.
  nSize += nBodies * 8 * static_cast<int>(sizeof(float));
  int nVelocityAt = nSize;
  nSize += nBodies * 8 * static_cast<int>(sizeof(float));
  int nInvIAt = nSize;
  nSize += nBodies * 12 * static_cast<int>(sizeof(float));
  int nInvMassAt = nSize;
  // The extra 16 bytes keep the size above zero even with nothing to solve: 16 rounds up to 128.
  nSize = alignUp(nSize + nBodies * static_cast<int>(sizeof(float)) + 16, 128);
  m_pBlock = ourMemAlign2(128, nSize);
  if (!m_pBlock)
    GTFO("SSolverInstance::setup - Out of memory allocating %d bytes.  nb=%d,nj=%d,nc=%d", nSize, nBodies,
         nJoints, nContacts);
  char* p = static_cast<char*>(m_pBlock);
  m_aRows = reinterpret_cast<SSolverRow*>(p);
  m_apoJoints = reinterpret_cast<dxJoint**>(p + nJointsAt);
  m_aInfo = reinterpret_cast<SJointInfo*>(p + nInfoAt);
  m_anFirstRow = reinterpret_cast<int*>(p + nFirstRowAt);
  m_afLambda = reinterpret_cast<float*>(p + nLambdaAt);
  m_afCFM = reinterpret_cast<float*>(p + nCFMAt);
  m_afCorrection = reinterpret_cast<float*>(p + nCorrectionAt);
  m_afVelocity = reinterpret_cast<float*>(p + nVelocityAt);
  m_afInvI = reinterpret_cast<float*>(p + nInvIAt);
  m_afInvMass = reinterpret_cast<float*>(p + nInvMassAt);

  m_poWorld = w;
  m_nBodies = nBodies;
  m_apoBodies = bodies;
  m_fERP = w->m_fERP;
  m_fCFM = w->m_fCFM;
  for (int i = 0; i < 3; i++) m_afGravity[i] = w->m_vecGravity[i];
  m_fH = fStep;
  m_fInvH = 1.0f / fStep;
  m_nIterations = kStepBaseIterations;

  for (int i = 0; i < nBodies; i++) {
    dxBody* b = bodies[i];
    if (!b->m_pfnDerivative) continue;
    // The callback gets fresh zeroed vectors, so whatever it writes is added to the forces already
    // gathered on the body instead of replacing them. This must precede
    // computeUnconstrainedVelocities, which uses up the sums.
    float force[4] = {0, 0, 0, 0};
    float torque[4] = {0, 0, 0, 0};
    b->m_pfnDerivative(b->m_pNotifyContext, force, torque, fStep);
    for (int k = 0; k < 3; k++) {
      b->m_vecForce[k] += force[k];
      b->m_vecTorque[k] += torque[k];
    }
  }

  int nKept = 0;
  int nRows = 0;
  for (int i = 0; i < nJoints; i++) {
    dxJoint* j = joints[i];
    SJointInfo& info = m_aInfo[nKept];
    j->m_poKind->getInfo1(j, &info.info);
    // nKept does not advance here, so the next joint overwrites this info slot and joints without
    // rows leave no gap.
    if (info.info.rowCount <= 0) continue;
    // The block and the local arrays of computeJacobianArray have room for this many rows per
    // joint.
    if (info.info.rowCount > kStepRowsPerJoint) info.info.rowCount = kStepRowsPerJoint;
    info.nType = j->m_poKind->typeNumber;
    info.nSize = j->m_poKind->size;
    m_apoJoints[nKept] = j;
    m_anFirstRow[nKept] = nRows;
    nRows += info.info.rowCount;
    nKept++;
  }
  // Contacts go after all joints, so their rows form the tail of the system and its start can be
  // found by counting back three rows per contact.
  for (int i = 0; i < nContacts; i++) {
    SJointInfo& info = m_aInfo[nKept];
    info.info.rowCount = kStepRowsPerContact;
    info.info.unboundedRows = 0;
    info.nType = contacts[i]->m_poKind->typeNumber;
    info.nSize = contacts[i]->m_poKind->size;
    m_apoJoints[nKept] = contacts[i];
    m_anFirstRow[nKept] = nRows;
    nRows += kStepRowsPerContact;
    nKept++;
  }
  m_nJoints = nKept;
  m_nContacts = nContacts;
  m_nRows = nRows;
}

void SSolverInstance::freeMemory() {
  // Every solver array lies in this block, so none may be read afterwards; the plain counts stay
  // valid.
  ourFree(m_pBlock);
  m_pBlock = nullptr;
}

void SSolverInstance::runSolver() {
  // Each stage feeds the next: this one fills the indices, inverse masses and velocities that the
  // rows are built from, and stepBodies comes last because it moves the bodies with the solved
  // velocities.
  computeUnconstrainedVelocities();
  computeJacobianArray(0, m_nJoints);
  computeConstrainedVelocities(0, m_nRows);
  velocityUpdate();
  stepBodies();
}

void SSolverInstance::computeUnconstrainedVelocities() {
  // A tall stack needs more sweeps to carry its weight down: count the moves from the
  // highest body down through its contacts.
  if (m_nBodies > 0) {
    // The walk starts at the highest body and goes each time to the lowest touching body beneath
    // it. In a column of 15 bodies it makes 13 moves, as the step onto the lowest is not counted,
    // and asks for 26 sweeps.
    dxBody* current = m_apoBodies[0];
    float fLowest = current->m_vecPosition[1];
    for (int i = 1; i < m_nBodies; i++) {
      float y = m_apoBodies[i]->m_vecPosition[1];
      if (y > current->m_vecPosition[1]) current = m_apoBodies[i];
      fLowest = std::min(fLowest, y);
    }
    int nMoves = 0;
    for (;;) {
      dxBody* next = nullptr;
      for (dxContactGroupNode* n = current->m_poContacts; n; n = n->m_poNext) {
        if (n->m_poGroup->m_nCount <= 0) continue;
        dxBody* other = otherBodyOfGroup(n->m_poGroup, current);
        if (!other || other->m_vecPosition[1] >= current->m_vecPosition[1]) continue;
        if (!next || other->m_vecPosition[1] < next->m_vecPosition[1]) next = other;
      }
      // The negated comparison also ends the walk when a height is not a number.
      if (!next || !(next->m_vecPosition[1] > fLowest)) break;
      current = next;
      nMoves++;
      if (nMoves > m_nBodies) break;
    }
    if (nMoves > 10) m_nIterations = std::max(m_nIterations, std::min(2 * nMoves, kStepMaxIterations));
  }
  for (int i = 0; i < m_nBodies; i++) {
    dxBody* b = m_apoBodies[i];
    for (int k = 0; k < 4; k++) {
      // Saved before the solver overwrites the velocities and stepBodies moves the position.
      b->m_vecPrevPosition[k] = b->m_vecPosition[k];
      b->m_vecLastLinearVel[k] = b->m_vecLinearVel[k];
      b->m_vecLastAngularVel[k] = b->m_vecAngularVel[k];
    }
    // From here on the tag is the index that bodyIndex returns.
    b->m_nTag = i;
    // A new move starts here: the tunnelling correction of the last one is spent.
    b->m_nTunnelingState = 0;
    // The sweep count is shared by the whole system, so one such body raises it for every island.
    if (b->m_eFidelity == eSimFidelityHigh) m_nIterations = std::max(m_nIterations, kStepMaxIterations);
    if (b->m_poFirstJointNode) m_nIterations = std::max(m_nIterations, kStepJointIterations);
    if (b->m_nFlags & BODY_PRECISION) {
      m_nIterations = std::max(m_nIterations, kStepMaxIterations);
      // Cleared at once, so a request for precision lasts a single step.
      b->m_nFlags &= ~BODY_PRECISION;
    }
  }
  for (int i = 0; i < m_nBodies; i++) {
    dxBody* b = m_apoBodies[i];
    m_afInvMass[i] = b->m_fInvMass;
    float* invI = m_afInvI + 12 * i;
    // The inertia is kept in the body's frame, so its inverse has to be turned into world axes
    // anew after each rotation.
    dRotateTensor(invI, b->m_oRotation, b->m_oInvInertia);
    float I[12], Iw[4], wIw[4];
    dRotateTensor(I, b->m_oRotation, b->m_mass.inertia);
    dMultiply0_331(Iw, I, b->m_vecAngularVel);
    dCross(wIw, b->m_vecAngularVel, Iw);
    float fWeight = b->m_mass.mass * b->m_fGravityScale;
    for (int k = 0; k < 3; k++) {
      b->m_vecTorque[k] += b->m_vecExtTorque[k] - wIw[k];
      b->m_vecForce[k] += fWeight * m_afGravity[k];
      // m_vecForce is cleared by stepBodies, but m_vecExtForce is not, so it acts again on the
      // next step unless it is changed in between.
      b->m_vecForce[k] += b->m_vecExtForce[k];
    }
    // stepBodies scales its time by the same factor, so velocity and position advance by the same
    // span.
    float h = m_fH * b->m_fTimeFactor;
    float* v = m_afVelocity + 8 * i;
    float dw[4];
    dMultiply0_331(dw, invI, b->m_vecTorque);
    for (int k = 0; k < 3; k++) {
      // With mass 2, gravity -9.8, a step of 0.02 and a body at rest, the force is -19.6 and the
      // speed becomes 0.02 * 0.5 * -19.6 = -0.196.
      v[k] = b->m_vecLinearVel[k] + h * b->m_fInvMass * b->m_vecForce[k];
      v[4 + k] = b->m_vecAngularVel[k] + h * dw[k];
    }
    v[3] = v[7] = 0.0f;
  }
  // Must be zero before finishRow adds the starting impulses.
  std::memset(m_afCorrection, 0, sizeof(float) * 8 * m_nBodies);
}

// Lets each joint write its Jacobian straight into the rows, then turns the results into solver
// form. The closing loops cover all rows, and finishRow scales them in place, so this must run
// once per step over the full range.
void SSolverInstance::computeJacobianArray(int nFirstJoint, int nEndJoint) {
  // Only a default: getInfo2 receives a pointer to these values and may replace them.
  for (int r = 0; r < m_nRows; r++) m_afCFM[r] = m_fCFM;
  for (int i = nFirstJoint; i < nEndJoint; i++) {
    dxJoint* j = m_apoJoints[i];
    int nFirst = m_anFirstRow[i];
    int nCount = m_aInfo[i].info.rowCount;
    bool bContact = m_aInfo[i].nType == 5;
    SSolverRow* rows = m_aRows + nFirst;
    // Blocks that getInfo2 does not write must count as zero, and the memory block is not cleared
    // by setup.
    std::memset(rows, 0, sizeof(SSolverRow) * nCount);
    float afRhs[kStepRowsPerJoint], afLo[kStepRowsPerJoint], afHi[kStepRowsPerJoint];
    int anFriction[kStepRowsPerJoint];
    for (int k = 0; k < nCount; k++) {
      afRhs[k] = 0.0f;
      afLo[k] = -dInfinity();
      afHi[k] = dInfinity();
      anFriction[k] = -1;
    }
    dxJoint::Info2 info;
    info.stepRate = m_fInvH;
    info.erp = m_fERP;
    info.linear1 = rows[0].J1l;
    info.angular1 = rows[0].J1a;
    info.linear2 = rows[0].J2l;
    info.angular2 = rows[0].J2a;
    // The stride is counted in floats: 128 / 4 = 32 from one row to the next.
    info.rowStride = static_cast<int>(sizeof(SSolverRow) / sizeof(float));
    info.rhs = afRhs;
    info.cfm = m_afCFM + nFirst;
    info.lowBound = afLo;
    info.highBound = afHi;
    info.frictionIndex = anFriction;
    // A disabled joint keeps its rows, but they stay zero and so move no body.
    if (bContact || !(j->m_nFlags & JOINT_DISABLED)) j->m_poKind->getInfo2(j, &info);
    int b1 = bodyIndex(jointBody1(j));
    int b2 = bodyIndex(jointBody2(j));
    for (int k = 0; k < nCount; k++) {
      SSolverRow& row = rows[k];
      row.lo = afLo[k];
      row.hi = afHi[k];
      // Joints number their rows from zero; index 0 in a joint starting at row 12 becomes row 12
      // of the system.
      row.frictionIndex = anFriction[k] >= 0 ? nFirst + anFriction[k] : -1;
      row.body1 = b1;
      row.body2 = b2;
      row.runLength = 0;
      // The row's present speed is subtracted, so rhs is the change still needed: a target of 0
      // and a speed of -2 give 2. This uses the joint's own body order and so must come before the
      // swap.
      float fJv = 0.0f;
      if (b1 >= 0) fJv += dDot(row.J1l, m_afVelocity + 8 * b1) + dDot(row.J1a, m_afVelocity + 8 * b1 + 4);
      if (b2 >= 0) fJv += dDot(row.J2l, m_afVelocity + 8 * b2) + dDot(row.J2a, m_afVelocity + 8 * b2 + 4);
      row.rhs = afRhs[k] - fJv;
      // The first index is always the smaller; a body that takes no part in the step
      // (absent, asleep or locked) is static and never comes first.
      if (b1 < 0 || (b2 >= 0 && b2 < b1)) {
        // Bodies 7 and 3 become 3 and 7, so rows on the same pair compare equal whichever way
        // round their joints name them.
        std::swap(row.body1, row.body2);
        swapBlocks(row.J1l, row.J2l);
        swapBlocks(row.J1a, row.J2a);
      }
      // Warm start from the impulse velocityUpdate saved last time, in full for contacts and
      // halved for other joints.
      float fStored = j->m_afImpulse[k];
      m_afLambda[nFirst + k] = bContact ? fStored : 0.5f * fStored;
    }
  }
  // Has to wait until every getInfo2 has had its chance to set the value.
  for (int r = 0; r < m_nRows; r++) m_afCFM[r] *= m_fInvH;
  int nFirstContactRow = m_nJoints > m_nContacts ? m_anFirstRow[m_nJoints - m_nContacts] : 0;
  // Without contacts the boundary lies past the last row and matches none.
  if (m_nContacts == 0) nFirstContactRow = m_nRows;
  int nRunStart = -1;
  for (int r = 0; r < m_nRows; r++) {
    finishRow(r);
    SSolverRow& row = m_aRows[r];
    // The first contact row opens a new run even on the same bodies, so no run mixes joints and
    // contacts. Three rows on bodies 3 and 7 followed by one on 4 get lengths 3, 0, 0, 1.
    bool bExtends = nRunStart >= 0 && r != nFirstContactRow && row.body1 == m_aRows[r - 1].body1 &&
                    row.body2 == m_aRows[r - 1].body2;
    if (bExtends) {
      m_aRows[nRunStart].runLength++;
    } else {
      nRunStart = r;
      row.runLength = 1;
    }
  }
}

float SSolverInstance::scaleByInverseMass(int nBody, const float* Jl, const float* Ja, float* MJl, float* MJa) const {
  float fInvMass = m_afInvMass[nBody];
  for (int k = 0; k < 3; k++) MJl[k] = fInvMass * Jl[k];
  dMultiply0_331(MJa, m_afInvI + 12 * nBody, Ja);
  return dDot(Jl, MJl) + dDot(Ja, MJa);
}

// The inverse-mass products are taken from the unscaled blocks first; only then are the blocks and
// rhs divided by the diagonal, so solveRow gets impulses without dividing. Inverse masses 0.5 and
// 1.5 on a unit normal give a diagonal of 2, so a needed speed change of 2 becomes an impulse of
// 1.
void SSolverInstance::finishRow(int nRow) {
  SSolverRow& row = m_aRows[nRow];
  float fDiag = m_afCFM[nRow];
  float fLambda = m_afLambda[nRow];
  if (row.body1 >= 0) fDiag += scaleByInverseMass(row.body1, row.J1l, row.J1a, row.MJ1l, row.MJ1a);
  if (row.body2 >= 0) fDiag += scaleByInverseMass(row.body2, row.J2l, row.J2a, row.MJ2l, row.MJ2a);
  // A row that can move nothing and has no cfm gets a factor of zero instead of a division by
  // zero.
  float fAd = fDiag > 0.0f ? 1.0f / fDiag : 0.0f;
  for (int k = 0; k < 3; k++) {
    row.J1l[k] *= fAd;
    row.J1a[k] *= fAd;
    row.J2l[k] *= fAd;
    row.J2a[k] *= fAd;
  }
  row.rhs *= fAd;
  row.cfm = m_afCFM[nRow] * fAd;
  // Applies the starting impulse, so that the correction matches the stored impulses from the
  // first sweep on; solveRow then adds only changes.
  addCorrection(row.body1 >= 0 ? m_afCorrection + 8 * row.body1 : nullptr, row.MJ1l, row.MJ1a, fLambda);
  addCorrection(row.body2 >= 0 ? m_afCorrection + 8 * row.body2 : nullptr, row.MJ2l, row.MJ2a, fLambda);
}

void SSolverInstance::solveRow(int nRow, float lo, float hi) {
  SSolverRow& row = m_aRows[nRow];
  float fLambda = m_afLambda[nRow];
  // The cfm term grows with the impulse already applied, which lets the row give way a little.
  float fDelta = row.rhs - row.cfm * fLambda;
  float* c1 = row.body1 >= 0 ? m_afCorrection + 8 * row.body1 : nullptr;
  float* c2 = row.body2 >= 0 ? m_afCorrection + 8 * row.body2 : nullptr;
  if (c1) fDelta -= dDot(row.J1l, c1) + dDot(row.J1a, c1 + 4);
  if (c2) fDelta -= dDot(row.J2l, c2) + dDot(row.J2a, c2 + 4);
  // The total is clamped, not the change, so a later sweep can take back earlier impulse: a total
  // of 1, a change of -3 and a lower bound of 0 give a total of 0 and a change of -1.
  float fNew = std::min(std::max(fLambda + fDelta, lo), hi);
  float fChange = fNew - fLambda;
  m_afLambda[nRow] = fNew;
  addCorrection(c1, row.MJ1l, row.MJ1a, fChange);
  addCorrection(c2, row.MJ2l, row.MJ2a, fChange);
}

// Each row sees the corrections left by the rows before it in the same sweep. A range that starts
// among the contacts must start on a normal row, or the groups of three would be misread.
void SSolverInstance::computeConstrainedVelocities(int nFirstRow, int nEndRow) {
  int nContactRows = kStepRowsPerContact * m_nContacts;
  int nJointEnd = std::min(nEndRow, m_nRows - nContactRows);
  int nContactStart = std::max(nFirstRow, m_nRows - nContactRows);
  for (int nIteration = 0; nIteration < m_nIterations; nIteration++) {
    for (int r = nFirstRow; r < nJointEnd; r++) {
      const SSolverRow& row = m_aRows[r];
      if (row.frictionIndex >= 0) {
        // Here hi is a friction coefficient: 0.5 with a normal impulse of 8 allows -4 to 4. The
        // row's own lo is not used.
        float hi = std::fabs(row.hi * m_afLambda[row.frictionIndex]);
        solveRow(r, -hi, hi);
      } else {
        solveRow(r, row.lo, row.hi);
      }
    }
    for (int r = nContactStart; r + 2 < nEndRow; r += kStepRowsPerContact) {
      solveRow(r, m_aRows[r].lo, m_aRows[r].hi);
      // Read after the normal row is solved, so friction is bounded by this sweep's value; a zero
      // normal impulse forces both friction impulses to zero.
      float fNormal = m_afLambda[r];
      for (int f = 1; f <= 2; f++) {
        float hi = std::fabs(m_aRows[r + f].hi * fNormal);
        solveRow(r + f, -hi, hi);
      }
    }
  }
}

void SSolverInstance::velocityUpdate() {
  for (int i = 0; i < m_nBodies; i++) {
    dxBody* b = m_apoBodies[i];
    const float* v = m_afVelocity + 8 * i;
    const float* c = m_afCorrection + 8 * i;
    for (int k = 0; k < 3; k++) {
      b->m_vecLinearVel[k] = v[k] + c[k];
      b->m_vecAngularVel[k] = v[4 + k] + c[4 + k];
    }
  }
  for (int i = 0; i < m_nJoints; i++) {
    dxJoint* j = m_apoJoints[i];
    int nCount = std::min(m_aInfo[i].info.rowCount, kStepRowsPerJoint);
    // Kept on the joint as the starting guess that computeJacobianArray reads.
    for (int k = 0; k < nCount; k++) j->m_afImpulse[k] = m_afLambda[m_anFirstRow[i] + k];
  }
}

void SSolverInstance::stepBodies() {
  for (int i = 0; i < m_nBodies; i++) {
    dxBody* b = m_apoBodies[i];
    for (int k = 0; k < 3; k++) {
      float& v = b->m_vecLinearVel[k];
      // Tiny speeds are dropped before the move, so that resting bodies do not creep.
      if (std::fabs(v) < 0.01f) v = 0.0f;
      // The linear limit holds for each axis separately, while the angular one below bounds the
      // length of the vector and keeps its direction.
      v = std::max(-b->m_fLinearVelLimit, std::min(v, b->m_fLinearVelLimit));
    }
    float* w = b->m_vecAngularVel;
    float fLengthSq = dDot(w, w);
    float fLimit = b->m_fAngularVelLimit;
    if (fLengthSq > fLimit * fLimit) {
      float fScale = fLimit / std::sqrt(fLengthSq);
      for (int k = 0; k < 3; k++) w[k] *= fScale;
    }
    for (int k = 0; k < 3; k++)
      if (std::fabs(w[k]) < 0.001f) w[k] = 0.0f;
    dxStepBody(b, m_fH * b->m_fTimeFactor);
    for (int k = 0; k < 4; k++) {
      // Without this, gravity and external forces added during this step would be counted again in
      // the next.
      b->m_vecForce[k] = 0.0f;
      b->m_vecTorque[k] = 0.0f;
    }
  }
}

// Moves with the newly solved velocity, not the old one. Adding the derivative changes the
// quaternion's length, so it is normalised before the matrix is rebuilt from it; the two must
// describe the same rotation.
void dxStepBody(dxBody* b, float fTime) {
  for (int k = 0; k < 3; k++) b->m_vecPosition[k] += fTime * b->m_vecLinearVel[k];
  float dq[4];
  dWtoDQ(b->m_vecAngularVel, b->m_oQuat, dq);
  for (int k = 0; k < 4; k++) b->m_oQuat[k] += fTime * dq[k];
  Normalize4(b->m_oQuat);
  dQtoR(b->m_oQuat, b->m_oRotation);
}

void processBodiesAndJoints(dxWorld* w, float fStep) {
  if (!w->m_poFirstEnabled) return;
  w->m_nLockDepth++;
  for (dxBody* b = w->m_poFirstEnabled; b; b = b->m_poNextEnabled) {
    for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) {
      // Only joints wake a sleeping neighbour. One that is merely touched stays asleep and acts as
      // immovable in this step.
      if (n->body && (n->body->m_nFlags & BODY_DISABLED)) BodyEnableAlreadyLocked(n->body);
    }
  }
  w->m_nLockDepth--;

  // The step's lists are sized by the counts, so they come from the heap, never the stack.
  int nEnabled = w->m_nEnabledCount;
  int nJoints = w->m_nJointCount;
  int nContacts = w->m_nContactCount;
  // One allocation holds the bodies, the search stack, the joints and the contacts, and is freed
  // through the first pointer. The tags let a body be pushed only once, so a stack as long as the
  // body list is enough.
  int nPointers = 2 * nEnabled + nJoints + nContacts;
  dxBody** bodies = static_cast<dxBody**>(ourMalloc2(nPointers * static_cast<int>(sizeof(void*))));
  if (!bodies) GTFO("CPhysics::startSolving - Out of memory");
  dxBody** stack = bodies + nEnabled;
  dxJoint** joints = reinterpret_cast<dxJoint**>(stack + nEnabled);
  dxJoint** contacts = joints + nJoints;

  for (dxBody* b = w->m_poFirstEnabled; b; b = b->m_poNextEnabled) b->m_nTag = 0;
  for (dxJoint* j = w->m_poFirstJoint; j; j = j->m_poNext) j->m_nTag = 0;

  int nBodies = 0, nJointsFound = 0, nContactsFound = 0, nIsland = 0;
  for (dxBody* start = w->m_poFirstEnabled; start; start = start->m_poNextEnabled) {
    // A locked body starts no island, but the search below can still reach it through a joint or
    // contact.
    if (start->m_nTag || (start->m_nFlags & (BODY_LOCKED | BODY_DISABLED))) continue;
    start->m_nTag = 1;
    start->m_nIsland = nIsland;
    int nStack = 0;
    stack[nStack++] = start;
    // A depth-first search that empties the stack before the next start, so each island fills one
    // unbroken stretch of the body array.
    while (nStack > 0) {
      dxBody* b = stack[--nStack];
      bodies[nBodies++] = b;
      for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) {
        // A joint can be met from both of its bodies; the tag lets it in once. It is taken even if
        // the other body is disabled.
        if (!n->joint->m_nTag && nJointsFound < nJoints) {
          n->joint->m_nTag = 1;
          joints[nJointsFound++] = n->joint;
        }
        dxBody* other = n->body;
        if (other && !other->m_nTag && !(other->m_nFlags & BODY_DISABLED)) {
          other->m_nTag = 1;
          other->m_nIsland = nIsland;
          stack[nStack++] = other;
        }
      }
      for (dxContactGroupNode* n = b->m_poContacts; n; n = n->m_poNext) {
        dxJointContactGroup* g = n->m_poGroup;
        // The first contact's tag stands for the whole group, which can be reached from either
        // body.
        if (g->m_nCount <= 0 || g->m_apoContacts[0]->m_nTag) continue;
        g->m_apoContacts[0]->m_nTag = 1;
        dxBody* other = otherBodyOfGroup(g, b);
        if (other && !other->m_nTag && !(other->m_nFlags & BODY_DISABLED)) {
          other->m_nTag = 1;
          other->m_nIsland = nIsland;
          stack[nStack++] = other;
        }
        // A group's contacts are copied side by side, so their rows can form one run.
        for (int i = 0; i < g->m_nCount && nContactsFound < nContacts; i++) contacts[nContactsFound++] = g->m_apoContacts[i];
      }
    }
    nIsland++;
  }

  // The enabled list follows the body array, island after island.
  w->m_poFirstEnabled = nullptr;
  // Adding at the front while walking backwards leaves the list in array order, which
  // postSolverStep depends on.
  for (int i = nBodies - 1; i >= 0; i--) {
    dxBody* b = bodies[i];
    b->m_poPrevEnabled = nullptr;
    b->m_poNextEnabled = w->m_poFirstEnabled;
    if (w->m_poFirstEnabled) w->m_poFirstEnabled->m_poPrevEnabled = b;
    w->m_poFirstEnabled = b;
  }

  SSolverInstance* solver = new SSolverInstance;
  if (!solver) GTFO("CPhysics::startSolving - Out of memory");
  solver->setup(w, bodies, nBodies, joints, nJointsFound, contacts, nContactsFound, fStep);
  solver->runSolver();
  gSolverStats.nBodies = solver->m_nBodies;
  // The solver's joint count includes the contacts.
  gSolverStats.nJoints = solver->m_nJoints - solver->m_nContacts;
  gSolverStats.nContacts = solver->m_nContacts;
  gSolverStats.nRows = solver->m_nRows;
  gSolverStats.nIterations = solver->m_nIterations;
  solver->freeMemory();
  delete solver;
  // Only now, since the solver's body pointer refers to this memory.
  ourFree(bodies);
  postSolverStep(w, fStep);
}

void WorldStepFast1(dxWorld* w, float fStep, int) { processBodiesAndJoints(w, fStep); }

void postSolverStep(dxWorld* w, float fStep) {
  int nEnabled = w->m_nEnabledCount;
  dxBody** bodies = static_cast<dxBody**>(ourMalloc2(std::max(nEnabled, 1) * static_cast<int>(sizeof(dxBody*))));
  if (!bodies) GTFO("CPhysics::startSolving - Out of memory");
  int n = 0;
  // The list is copied first because disabling a body below may change its links.
  for (dxBody* b = w->m_poFirstEnabled; b && n < nEnabled; b = b->m_poNextEnabled) bodies[n++] = b;
  for (int i = 0; i < n; i++) {
    dxBody* b = bodies[i];
    for (dxGeom* g = b->m_poFirstGeom; g; g = g->m_poBodyNext) GeomMoved(g);
    // The contacts just solved become the previous set, and the body starts the next round with
    // none.
    b->m_poPrevContacts = b->m_poContacts;
    b->m_poContacts = nullptr;
  }
  w->m_nContactCount = 0;
  int nStart = 0;
  while (nStart < n) {
    int nEnd = nStart + 1;
    while (nEnd < n && bodies[nEnd]->m_nIsland == bodies[nStart]->m_nIsland) nEnd++;
    bool bSlow = true;
    float fTimer = 0.0f;
    for (int i = nStart; i < nEnd; i++) {
      dxBody* b = bodies[i];
      // The island is slow only if every body is below 1 in both linear and angular speed; one
      // faster body keeps all of them awake.
      if (dDot(b->m_vecLinearVel, b->m_vecLinearVel) >= 1.0f || dDot(b->m_vecAngularVel, b->m_vecAngularVel) >= 1.0f)
        bSlow = false;
      fTimer = std::max(fTimer, b->m_fAutoDisableTimer);
    }
    // The island shares its longest timer, and movement resets it to 1. With a step of 0.25 it
    // runs 0.75, 0.5, 0.25, 0 and the fourth slow step disables the bodies. The clamp is what
    // makes the test for exactly zero below reliable.
    fTimer = bSlow ? std::max(fTimer - fStep, 0.0f) : 1.0f;
    for (int i = nStart; i < nEnd; i++) {
      bodies[i]->m_fAutoDisableTimer = fTimer;
      if (fTimer == 0.0f) BodyDisableAlreadyLocked(bodies[i]);
    }
    nStart = nEnd;
  }
  ourFree(bodies);
}
