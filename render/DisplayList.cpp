#include "render/DisplayList.h"

#include "core/Fatal.h"
#include "core/Heap.h"

#include <cstring>

CDisplayList::CDisplayList()
    : m_nNodeCount(0), m_poNodes(new CDisplayListNode[kMaxNodes]), m_nInstanceDepth(0), m_nUserDataUsed(0),
      m_pUserDataArena(static_cast<unsigned char*>(ourMalloc2(kUserDataBytes))) {
  if (!m_poNodes || !m_pUserDataArena) GTFO("Out of memory");
  reset();
}

CDisplayList::~CDisplayList() {
  ourFree(m_pUserDataArena);
  delete[] m_poNodes;
}

void CDisplayList::reset() {
  m_nNodeCount = 0;
  m_nUserDataUsed = 0;
  m_nInstanceDepth = 0;
  m_aInstanceStack[0].identity();
}

void* CDisplayList::allocUserData(int size) {
  int rounded = (size + 7) & ~7;
  if (m_nUserDataUsed + rounded > kUserDataBytes) GTFO("CDisplayList::allocUserData - Can't allocate %d more bytes", rounded);
  void* block = m_pUserDataArena + m_nUserDataUsed;
  m_nUserDataUsed += rounded;
  return block;
}

CDisplayListNode* CDisplayList::addNodeNoTrivialReject(const CBoundingBox3D& box,
                                                       void (*callback)(SDisplayListCallbackInfo*), int flags,
                                                       CActorBase* owner, int userSize, const void* userData) {
  if (m_nNodeCount >= kMaxNodes) return nullptr;
  void* user = const_cast<void*>(userData);
  if (userSize > 0) {
    user = allocUserData(userSize);
    if (userData) std::memcpy(user, userData, userSize);
  }
  CDisplayListNode& node = m_poNodes[m_nNodeCount++];
  const CXForm& top = m_aInstanceStack[m_nInstanceDepth];
  CVector centre = (box.min + box.max) * 0.5f;
  if (m_nInstanceDepth == 0) {
    node.m_vecOrigin = kZeroVector;
    node.m_oOrientation.identity();
    flags |= 8;
    node.m_vecCenter = centre;
  } else {
    node.m_vecOrigin = top.extractTrans();
    top.extractDirMatrix_L2P(node.m_oOrientation);
    node.m_vecCenter = centre * top;
  }
  node.m_vecHalfExtents = (box.max - box.min) * 0.5f;
  node.m_fRadius = node.m_vecHalfExtents.length();
  node.m_pCallback = callback;
  node.m_pUserData = user;
  node.m_nFlags = static_cast<unsigned int>(flags);
  return &node;
}

// No clip volume is set up yet: everything is inside.
int CDisplayList::checkBox(const CBoundingBox3D&, int flags) { return flags; }

void CDisplayList::instance(const CVector& position, const CMatrix& orientation) {
  // The stack holds the identity and three pushes; a deeper push would write past it.
  if (m_nInstanceDepth + 1 >= kInstanceDepth) GTFO("CDisplayList::instance - instance stack overflow");
  CXForm local;
  local.setupLocalToParent(position, orientation);
  CXForm pushed = local * m_aInstanceStack[m_nInstanceDepth];
  m_aInstanceStack[++m_nInstanceDepth] = pushed;
}

void CDisplayList::instanceRestore() {
  if (m_nInstanceDepth > 0) --m_nInstanceDepth;
}
