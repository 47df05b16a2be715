// The world step: wakes what is jointed to awake bodies, groups the awake bodies into
// islands, builds one constraint system from all joints and contacts of the step, solves
// it with projected Gauss-Seidel sweeps (warm started), integrates the bodies and puts
// slow islands to sleep.
#pragma once

#include "physics/core/Joint.h"

struct dxWorld;
struct dxBody;

// One row of the system: one 128-byte block, so a row fills whole cache lines. Blocks
// J1l..J2a and rhs are scaled by the row's 1 / (J M^-1 J^T + cfm) once built.
struct SSolverRow {
  float J1l[3];
  int body1;
  float J1a[3];
  int body2;  // -1 for none
  float J2l[3];
  int runLength;  // on the first row of a run on the same two bodies, its length
  float J2a[3];
  int frictionIndex;  // absolute row whose impulse bounds this one, or -1
  float MJ1l[3];
  float hi;
  float MJ1a[3];
  float lo;
  float MJ2l[3];
  float rhs;
  float MJ2a[3];
  float cfm;
};
static_assert(sizeof(SSolverRow) == 128, "a solver row is one 128-byte block");

// The figures of the last step of any world, for the benchmarks and the tests.
struct SSolverStats {
  int nBodies;
  int nJoints;
  int nContacts;
  int nRows;
  int nIterations;
};
extern SSolverStats gSolverStats;

class SSolverInstance {
 public:
  void setup(dxWorld* w, dxBody** bodies, int nBodies, dxJoint** joints, int nJoints, dxJoint** contacts,
             int nContacts, float fStep);
  void runSolver();
  void freeMemory();

  void computeUnconstrainedVelocities();
  void computeJacobianArray(int nFirstJoint, int nEndJoint);
  void computeConstrainedVelocities(int nFirstRow, int nEndRow);
  void velocityUpdate();
  void stepBodies();

  struct SJointInfo {
    dxJoint::Info1 info;
    int nType;
    int nSize;
  };

  int m_nBodies;
  int m_nJoints;  // free-standing and contact joints together
  int m_nContacts;
  dxBody** m_apoBodies;
  dxJoint** m_apoJoints;
  int m_nRows;
  SJointInfo* m_aInfo;
  int* m_anFirstRow;
  SSolverRow* m_aRows;
  float* m_afLambda;
  float* m_afCorrection;  // 8 floats a body: linear, spare, angular, spare
  float* m_afInvI;        // world-frame inverse inertia, 12 floats a body
  float* m_afVelocity;    // unconstrained velocities, as the correction array
  float* m_afCFM;
  float* m_afInvMass;
  float m_fERP;
  float m_fCFM;
  float m_fH;
  float m_fInvH;
  float m_afGravity[3];
  dxWorld* m_poWorld;
  int m_nIterations;
  void* m_pBlock;

 private:
  int bodyIndex(dxBody* b) const;
  // M^-1 J^T of one body's blocks; returns their share of J M^-1 J^T.
  float scaleByInverseMass(int nBody, const float* Jl, const float* Ja, float* MJl, float* MJa) const;
  void finishRow(int nRow);
  void solveRow(int nRow, float lo, float hi);
};

// Advances the world by one step; the iteration count argument is not used.
void WorldStepFast1(dxWorld* w, float fStep, int nIterations);
void processBodiesAndJoints(dxWorld* w, float fStep);
void dxStepBody(dxBody* b, float fTime);
void postSolverStep(dxWorld* w, float fStep);
