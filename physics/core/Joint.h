// The common joint record, the creation, attachment and destruction of joints, and joint
// groups: double-buffered block stores from which the contact joints of every step are
// taken and thrown away in constant time.
#pragma once

#include "physics/core/MathAndRotation.h"

class CActor;
struct dxWorld;
struct dxBody;
struct dxJoint;
struct dxJointVtable;

// Names a body's jointed neighbour: node 0 of a joint sits in the second body's list and
// names the first body, node 1 sits in the first body's list and names the second.
struct dxJointNode {
  dxJoint* joint;
  dxBody* body;
  dxJointNode* next;
};

// Joint flags.
enum {
  JOINT_IN_GROUP = 0x01,
  JOINT_REVERSE = 0x02,   // the bodies were swapped on attachment
  JOINT_TWO_BODIES = 0x04,
  JOINT_DISABLED = 0x08,
};

struct dxJoint {
  // First pass of a kind: how many rows the joint adds this step.
  struct Info1 {
    int rowCount;
    int unboundedRows;  // equality rows, which come first
  };
  // Second pass of a kind: the rows to fill. Element k of row i of the four Jacobian
  // arrays is at i * rowStride + k.
  struct Info2 {
    float stepRate;
    float erp;
    float* linear1;
    float* angular1;
    float* linear2;
    float* angular2;
    int rowStride;
    float* rhs;
    float* cfm;
    float* lowBound;
    float* highBound;
    int* frictionIndex;
  };

  dxWorld* m_poWorld;  // null once the world was destroyed under a grouped joint
  dxJoint* m_poNext;
  dxJoint** m_ppLinkBack;
  int m_nTag;
  const dxJointVtable* m_poKind;
  int m_nFlags;
  dxJointNode m_node[2];
  void* m_pFeedback;
  float m_fERP;  // override, -1 for none
  float m_fCFM;  // override, -1 for none
  float m_afImpulse[6];  // final impulse of each row in the last step
  CActor* m_poActor;
};

// One row of the kind table.
struct dxJointVtable {
  int size;
  void (*init)(dxJoint*);
  void (*getInfo1)(dxJoint*, dxJoint::Info1*);
  void (*getInfo2)(dxJoint*, dxJoint::Info2*);
  int typeNumber;
};

// A block store: blocks of {next, used bytes, size} headers followed by 16-byte-aligned
// records.
struct dxObjectStackBlock {
  dxObjectStackBlock* next;
  int used;
  int size;
};

struct dxObjectStack {
  dxObjectStackBlock* first;
  dxObjectStackBlock* current;
  dxObjectStackBlock* iterBlock;
  int iterOffset;
};

struct dxJointGroup {
  int m_nJointCount;
  dxObjectStack* m_poCurrent;
  dxObjectStack* m_poStackA;
  dxObjectStack* m_poStackB;
  // Set once the group has held records other than joints (a contact pass's group
  // records); its joints are then in no list, and emptying it walks nothing.
  bool m_bHoldsRecords;
};

const int kJointGroupBlockSize = 16384;

void JointInit(dxWorld* w, dxJoint* j);
dxJoint* createJoint(dxWorld* w, dxJointGroup* group, const dxJointVtable* kind);
void JointDestroy(dxJoint* j);
void removeJointReferencesFromAttachedBodies(dxJoint* j);
void JointAttach(dxJoint* j, dxBody* b1, dxBody* b2);
int JointGetType(dxJoint* j);
dxBody* JointGetBody(dxJoint* j, int nIndex);
void JointEnable(dxJoint* j);
int JointIsEnabled(dxJoint* j);
void JointSetActor(dxJoint* j, CActor* actor);
int AreConnectedExcluding(dxBody* b1, dxBody* b2, int nJointType);
// The first and second body in the step's own order (undoing nothing).
inline dxBody* jointBody1(const dxJoint* j) { return j->m_node[0].body; }
inline dxBody* jointBody2(const dxJoint* j) { return j->m_node[1].body; }

dxJointGroup* JointGroupCreate(int nMaxSize);
void JointGroupEmpty(dxJointGroup* group);
void JointGroupClear(dxJointGroup* group);
void JointGroupDestroy(dxJointGroup* group);
// n bytes from the group's current buffer, 16-byte aligned; the records of a contact pass
// (contact joints and their group records) come from here.
void* JointGroupAlloc(dxJointGroup* group, int n);
