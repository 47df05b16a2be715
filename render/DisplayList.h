// The frame's list of things to draw: nodes, each a box with a render callback, flags and
// a user value, placed through the list's own instance stack.
//
// The least form the actors need: node storage, the user-data arena and the instance
// stack; the scenes, lights, clip volumes and culling come with the rest of the list.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

class CActorBase;
class CDisplayList;
struct SDisplayListCallbackInfo;

class CDisplayListNode {
 public:
  CVector m_vecOrigin;
  CMatrix m_oOrientation;
  CVector m_vecCenter;
  CVector m_vecHalfExtents;
  float m_fRadius;
  unsigned int m_nFlags;
  void (*m_pCallback)(SDisplayListCallbackInfo*);
  void* m_pUserData;
};

// What a node callback is handed.
struct SDisplayListCallbackInfo {
  CDisplayListNode* m_poNode;
  CDisplayList* m_poDisplayList;
};

class CDisplayList {
 public:
  static const int kMaxNodes = 2048;
  static const int kUserDataBytes = 512 * 1024;
  static const int kInstanceDepth = 4;

  CDisplayList();
  ~CDisplayList();
  CDisplayList(const CDisplayList&) = delete;
  CDisplayList& operator=(const CDisplayList&) = delete;

  // Empties the frame: no nodes, an empty arena, the instance stack at its identity.
  void reset();
  // size bytes of the frame's arena, rounded up to 8, valid until the next reset;
  // overflowing the arena is fatal.
  void* allocUserData(int size);
  // Adds a node without culling; null when the list is full. A user size above 0 copies
  // the caller's data (when given) into the arena; otherwise the pointer itself is kept.
  CDisplayListNode* addNodeNoTrivialReject(const CBoundingBox3D& box, void (*callback)(SDisplayListCallbackInfo*),
                                           int flags, CActorBase* owner, int userSize, const void* userData);
  // The flags that survive culling (0: rejected).
  int checkBox(const CBoundingBox3D& box, int flags);
  // Pushes a rotation (the matrix's columns are the object's axes) and position; a push
  // past the stack's depth is fatal, a restore at its identity does nothing.
  void instance(const CVector& position, const CMatrix& orientation);
  void instanceRestore();

  int getNodeCount() const { return m_nNodeCount; }
  CDisplayListNode* getNode(int index) { return &m_poNodes[index]; }
  int getInstanceDepth() const { return m_nInstanceDepth; }

 private:
  int m_nNodeCount;
  CDisplayListNode* m_poNodes;
  CXForm m_aInstanceStack[kInstanceDepth];
  int m_nInstanceDepth;
  int m_nUserDataUsed;
  unsigned char* m_pUserDataArena;
};
