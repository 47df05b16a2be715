/*
 * Creates joints, threads them into their world's list and into the lists of the bodies they
 * connect, and takes them out again. A joint's memory comes either from the heap, and JointDestroy
 * gives it back, or from a group's block store, and then the joint is unlinked when the group is
 * emptied. A group owns two stores and fills one at a time; clearing it switches to the other, so
 * the records just finished with stay in place until the next clear comes back to them.
 * JointAttach keeps a lone body in node 0, which the row code of the joint kinds relies on.
 */
#include "physics/core/Joint.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "physics/Body.h"

#include <cstdint>
#include <initializer_list>

// Takes raw memory, so it sets each field itself. The joint goes in at the head of the world's
// list, and m_ppLinkBack holds the address of the pointer that leads to it, so unlinking needs no
// walk.
void JointInit(dxWorld* w, dxJoint* j) {
  j->m_poWorld = w;
  j->m_poNext = nullptr;
  j->m_ppLinkBack = nullptr;
  j->m_nTag = 0;
  j->m_poKind = nullptr;
  j->m_nFlags = 0;
  for (int i = 0; i < 2; i++) {
    j->m_node[i].joint = j;
    j->m_node[i].body = nullptr;
    j->m_node[i].next = nullptr;
  }
  j->m_pFeedback = nullptr;
  j->m_fERP = -1.0f;
  j->m_fCFM = -1.0f;
  for (float& f : j->m_afImpulse) f = 0.0f;
  j->m_poActor = nullptr;
  j->m_poNext = w->m_poFirstJoint;
  if (j->m_poNext) j->m_poNext->m_ppLinkBack = &j->m_poNext;
  j->m_ppLinkBack = &w->m_poFirstJoint;
  w->m_poFirstJoint = j;
  w->m_nJointCount++;
}

namespace {

// The offset of the first 16-byte-aligned address at or after block + used.
int alignedUsed(const dxObjectStackBlock* block, int nUsed) {
  // The address is rounded rather than the offset, since the block itself may not start on a
  // 16-byte boundary. With a block at address 1000 and 16 bytes used, 1016 rounds up to 1024 and
  // the result is 24.
  uintptr_t nAddress = reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(nUsed);
  uintptr_t nAligned = (nAddress + 15u) & ~static_cast<uintptr_t>(15u);
  return nUsed + static_cast<int>(nAligned - nAddress);
}

void resetBlock(dxObjectStackBlock* block) {
  block->used = alignedUsed(block, static_cast<int>(sizeof(dxObjectStackBlock)));
}

dxObjectStackBlock* newBlock(int nSize, const char* szOutOfMemory) {
  dxObjectStackBlock* block = static_cast<dxObjectStackBlock*>(ourMalloc2(nSize));
  if (!block) GTFO("%s", szOutOfMemory);
  block->next = nullptr;
  block->size = nSize;
  resetBlock(block);
  return block;
}

// Takes n bytes off the end of the current block and moves on when they do not fit. A following
// block kept from an earlier pass is reused before a new one is made.
void* stackAlloc(dxObjectStack* s, int n) {
  if (!s->first) {
    s->first = s->current = newBlock(kJointGroupBlockSize, "dxObjectStack::alloc - Out of memory");
  } else if (s->current->used + n > s->current->size) {
    if (!s->current->next) s->current->next = newBlock(kJointGroupBlockSize, "dxObjectStack::alloc - Out of memory");
    s->current = s->current->next;
    // A kept block still carries the used count of its last pass, and stackReset resets just the
    // first block, so the others are reset on entry.
    resetBlock(s->current);
  }
  dxObjectStackBlock* block = s->current;
  void* p = reinterpret_cast<char*>(block) + block->used;
  block->used = alignedUsed(block, block->used + n);
  return p;
}

void stackReset(dxObjectStack* s) {
  s->current = s->first;
  if (s->first) resetBlock(s->first);
}

// Removes the node naming this joint from the body's list.
void removeNodeOfJoint(dxBody* b, dxJoint* j) {
  dxJointNode** ppLink = &b->m_poFirstJointNode;
  while (*ppLink) {
    if ((*ppLink)->joint == j) {
      *ppLink = (*ppLink)->next;
      // One node goes per call. A joint with the same body at both ends has two nodes in that
      // list, and the caller calls once for each end.
      return;
    }
    ppLink = &(*ppLink)->next;
  }
}

void unlinkFromWorld(dxJoint* j) {
  // A null back link means the joint is in no list, so a repeated call changes neither the list
  // nor the count.
  if (!j->m_ppLinkBack) return;
  *j->m_ppLinkBack = j->m_poNext;
  if (j->m_poNext) j->m_poNext->m_ppLinkBack = j->m_ppLinkBack;
  j->m_poNext = nullptr;
  j->m_ppLinkBack = nullptr;
  j->m_poWorld->m_nJointCount--;
}

}  // namespace

void* JointGroupAlloc(dxJointGroup* group, int n) {
  group->m_bHoldsRecords = true;
  return stackAlloc(group->m_poCurrent, n);
}

dxJoint* createJoint(dxWorld* w, dxJointGroup* group, const dxJointVtable* kind) {
  dxJoint* j;
  if (group) {
    j = static_cast<dxJoint*>(stackAlloc(group->m_poCurrent, kind->size));
    group->m_nJointCount++;
  } else {
    j = static_cast<dxJoint*>(ourMalloc2(kind->size));
    if (!j) GTFO("createJoint - Out of memory");
  }
  // The base fields come first: a kind's init may read m_poWorld, as the hinge and slider do.
  // JointInit also zeroes the flags, so the group flag has to be set after it.
  JointInit(w, j);
  j->m_poKind = kind;
  if (group) j->m_nFlags |= JOINT_IN_GROUP;
  if (kind->init) kind->init(j);
  return j;
}

void removeJointReferencesFromAttachedBodies(dxJoint* j) {
  if (j->m_node[0].body) removeNodeOfJoint(j->m_node[0].body, j);
  if (j->m_node[1].body) removeNodeOfJoint(j->m_node[1].body, j);
  for (int i = 0; i < 2; i++) {
    j->m_node[i].body = nullptr;
    j->m_node[i].next = nullptr;
  }
}

void JointDestroy(dxJoint* j) {
  // A grouped joint lies inside a block of its group and cannot be freed singly.
  if (j->m_nFlags & JOINT_IN_GROUP) return;
  removeJointReferencesFromAttachedBodies(j);
  unlinkFromWorld(j);
  ourFree(j);
}

void JointAttach(dxJoint* j, dxBody* b1, dxBody* b2) {
  if (j->m_node[0].body || j->m_node[1].body) removeJointReferencesFromAttachedBodies(j);
  // A lone body moves to node 0 whichever argument it came in, and the flag remembers the swap for
  // callers who ask by their own order.
  if (!b1) {
    b1 = b2;
    b2 = nullptr;
    j->m_nFlags |= JOINT_REVERSE;
  } else {
    j->m_nFlags &= ~JOINT_REVERSE;
  }
  j->m_node[0].body = b1;
  j->m_node[1].body = b2;
  if (b1) {
    j->m_node[1].next = b1->m_poFirstJointNode;
    b1->m_poFirstJointNode = &j->m_node[1];
  } else {
    j->m_node[1].next = nullptr;
  }
  if (b2) {
    j->m_node[0].next = b2->m_poFirstJointNode;
    b2->m_poFirstJointNode = &j->m_node[0];
  } else {
    j->m_node[0].next = nullptr;
  }
  if (b1 && b2) {
    // When exactly one of the two bodies is locked it is unlocked; two locked bodies stay as they
    // are.
    bool bLocked1 = (b1->m_nFlags & BODY_LOCKED) != 0;
    bool bLocked2 = (b2->m_nFlags & BODY_LOCKED) != 0;
    if (bLocked1 != bLocked2) BodyUnlock(bLocked1 ? b1 : b2);
  }
}

int JointGetType(dxJoint* j) { return j->m_poKind->typeNumber; }

dxBody* JointGetBody(dxJoint* j, int nIndex) {
  if (nIndex != 0 && nIndex != 1) return nullptr;
  // After JointAttach(j, null, B), B sits in node 0 with the flag set, so index 1 gives B and
  // index 0 gives null, as the caller passed them.
  if (j->m_nFlags & JOINT_REVERSE) nIndex = 1 - nIndex;
  return j->m_node[nIndex].body;
}

void JointEnable(dxJoint* j) { j->m_nFlags &= ~JOINT_DISABLED; }
int JointIsEnabled(dxJoint* j) { return (j->m_nFlags & JOINT_DISABLED) ? 0 : 1; }
void JointSetActor(dxJoint* j, CActor* actor) { j->m_poActor = actor; }

int AreConnectedExcluding(dxBody* b1, dxBody* b2, int nJointType) {
  for (dxJointNode* n = b1->m_poFirstJointNode; n; n = n->next) {
    if (n->body == b2 && JointGetType(n->joint) != nJointType) return 1;
  }
  return 0;
}

dxJointGroup* JointGroupCreate(int nMaxSize) {
  dxJointGroup* group = new dxJointGroup;
  if (!group) GTFO("JointGroupCreate - Out of memory");
  group->m_poStackA = new dxObjectStack();
  if (!group->m_poStackA) GTFO("JointGroupCreate - Out of memory");
  group->m_poStackB = new dxObjectStack();
  if (!group->m_poStackB) GTFO("JointGroupCreate - Out of memory");
  group->m_nJointCount = 0;
  group->m_poCurrent = group->m_poStackA;
  group->m_bHoldsRecords = false;
  // With 0 the stores stay empty until the first allocation makes a block of the standard size;
  // otherwise nMaxSize is the size of each first block, header included.
  if (nMaxSize != 0) {
    for (dxObjectStack* s : {group->m_poStackA, group->m_poStackB}) {
      if (!s->first) s->first = s->current = newBlock(nMaxSize, "dxObjectStack::preAlloc - Out of memory");
    }
  }
  return group;
}

// Drops the records without unlinking any joint, so joints that are in lists must be taken out
// first, as JointGroupEmpty does.
void JointGroupClear(dxJointGroup* group) {
  group->m_nJointCount = 0;
  group->m_poCurrent = (group->m_poCurrent == group->m_poStackA) ? group->m_poStackB : group->m_poStackA;
  stackReset(group->m_poCurrent);
}

void JointGroupEmpty(dxJointGroup* group) {
  int nCount = group->m_nJointCount;
  dxObjectStack* s = group->m_poCurrent;
  if (nCount > 0 && s->first && !group->m_bHoldsRecords) {
    // The list goes on the heap: its length is a joint count.
    dxJoint** list = static_cast<dxJoint**>(ourMalloc2(nCount * static_cast<int>(sizeof(dxJoint*))));
    if (!list) GTFO("JointGroupEmpty - Out of memory");
    int nFound = 0;
    dxObjectStackBlock* block = s->first;
    // The walk repeats the rounding of stackAlloc step by step, so that each offset lands on the
    // start of a joint.
    int nOffset = alignedUsed(block, static_cast<int>(sizeof(dxObjectStackBlock)));
    while (block && nFound < nCount) {
      if (nOffset >= block->used) {
        // Blocks after the current one are left from earlier passes and hold no joints of this
        // one.
        block = (block == s->current) ? nullptr : block->next;
        if (block) nOffset = alignedUsed(block, static_cast<int>(sizeof(dxObjectStackBlock)));
        continue;
      }
      dxJoint* j = reinterpret_cast<dxJoint*>(reinterpret_cast<char*>(block) + nOffset);
      list[nFound++] = j;
      nOffset = alignedUsed(block, nOffset + j->m_poKind->size);
    }
    for (int i = nFound - 1; i >= 0; i--) {
      dxJoint* j = list[i];
      if (!j->m_poWorld) continue;
      removeJointReferencesFromAttachedBodies(j);
      unlinkFromWorld(j);
    }
    ourFree(list);
  }
  JointGroupClear(group);
}

// Emptying comes first because it reads the joints inside the blocks that are freed next.
void JointGroupDestroy(dxJointGroup* group) {
  JointGroupEmpty(group);
  for (dxObjectStack* s : {group->m_poStackA, group->m_poStackB}) {
    dxObjectStackBlock* block = s->first;
    while (block) {
      dxObjectStackBlock* next = block->next;
      ourFree(block);
      block = next;
    }
    delete s;
  }
  delete group;
}
