/*
 * Collects a frame's drawable nodes into fixed arrays and hands out the arena memory that their
 * callbacks read later. A box added under the instance stack is moved by the stack's top, tested
 * against the master and visible clip volumes, and stored with its world centre, orientation and
 * callback. Scenes then cull the stored nodes again against their own visibility. reset has to run
 * before a new frame is filled: it rewinds the counters, which ends the life of the earlier nodes
 * and arena blocks. A full node array gives null, while a full arena or a misused instance stack
 * is fatal.
 */
#include "render/DisplayList.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "entity/ActorBase.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "world/PortalSet.h"

#include <cstring>
#include <new>

namespace {

// Fatal errors of the list are reported from its own source file.
void markDisplayListSource() {
  gtfoSourceFile = "display_list";
  gtfoSourceLine = 0;
}

// The message goes through %s so that a percent sign in it is not taken for a format.
[[noreturn]] void displayListFatal(const char* message) {
  markDisplayListSource();
  reallyGTFO("%s", message);
}

template <typename T>
T* allocateArray(int count) {
  T* array = new (std::nothrow) T[count];
  if (array == nullptr) displayListFatal("Out of memory");
  return array;
}

// True when the sphere lies wholly beyond one slab of the volume.
bool sphereOutside(const CClipVolume& volume, const CVector& centre, float radius) {
  // Touching counts as outside: with fMax 10 and radius 2, a centre at distance 12 is rejected and
  // one at 11.9 goes on to the next slab. A sphere past a corner of the volume, but not wholly
  // past one single slab, is kept.
  for (int i = 0; i < volume.m_nSlabs; ++i) {
    const SClipSlab& s = volume.m_slabs[i];
    const float d = centre * s.vecNormal;
    if (d >= s.fMax + radius || d <= s.fMin - radius) return true;
  }
  return false;
}

}  // namespace

// Scenes --------------------------------------------------------------------------------------

CDisplayListScene::CDisplayListScene() {
  m_oClipVolume.setUnrestricted();
  reset();
}

// The sorted entries keep their old contents; the zero count is what retires them.
void CDisplayListScene::reset() {
  m_nKind = 0;
  m_poView = nullptr;
  m_poShadowLight = nullptr;
  m_pMirrorGizmo = nullptr;
  m_poRenderGizmo = nullptr;
  m_nCubeFace = -1;
  m_nSortedCount = 0;
  m_bMoonLit = false;
  m_pfnCull = nullptr;
  m_pfnRender = nullptr;
}

bool CDisplayListScene::cullNodeFast(const CDisplayListNode& node) const {
  return sphereOutside(m_oVisibility.m_oVisibleVolume, node.m_vCentre, node.m_fRadius);
}

// The cheap sphere test comes first, so the oriented box reaches the portal set only when its
// sphere has survived.
bool CDisplayListScene::cullNode(const CDisplayListNode& node) const {
  if (cullNodeFast(node)) return true;
  // Under the moon the camera sees the open sky, not rooms through doorways.
  if (m_bMoonLit) return false;
  return gPortalSet.cullOrientedBoxWithPortalVisibility(node.m_vCentre, node.m_oOrientation, node.m_vHalfExtents,
                                                        node.m_fRadius, m_oVisibility);
}

// The chained callback finds its data through the node, so the user value is swapped for the
// length of the call. If it were not put back, drawing the same node again would hand the wrapping
// callback the wrong record.
void SDisplayListChainData::chain(SDisplayListCallbackInfo* info) const {
  CDisplayListNode* node = info->poNode;
  void* saved = node->m_pUserData;
  node->m_pUserData = pUserData;
  pfnCallback(info);
  node->m_pUserData = saved;
}

// The list --------------------------------------------------------------------------------------

CDisplayList::CDisplayList() {
  m_oGlobalLight1.m_oLight.setDefaults();
  m_oGlobalLight2.m_oLight.setDefaults();
  m_oRenderOptions.setDefaults();
  // Must come before reset, which writes into the scene array.
  allocateMemory();
  reset();
}

CDisplayList::~CDisplayList() {
  reset();
  ourFree2(m_pUserDataArena);
  delete[] m_aoScenes;
  delete[] m_aoNodes;
  delete[] m_ao2DNodes;
  delete[] m_aoActiveLights;
  m_oGlobalLight1.m_oLight.freeMemory();
  m_oGlobalLight2.m_oLight.freeMemory();
}

// The arena comes from ourMalloc2 and goes back through ourFree2; the four arrays pair new[] with
// delete[].
void CDisplayList::allocateMemory() {
  m_pUserDataArena = static_cast<uint8_t*>(ourMalloc2(kArenaSize));
  if (m_pUserDataArena == nullptr) displayListFatal("Out of memory");
  m_aoScenes = allocateArray<CDisplayListScene>(kMaxScenes);
  m_aoNodes = allocateArray<CDisplayListNode>(kMaxNodes);
  m_ao2DNodes = allocateArray<CDisplayListNode2D>(kMax2DNodes);
  m_aoActiveLights = allocateArray<CActiveLightInfo>(kMaxActiveLights);
}

void CDisplayList::reset() {
  m_oRenderOptions.setDefaults();
  // Zeroing the counts is enough to drop nodes and lights; their array slots are overwritten when
  // used again.
  m_nNodeCount = 0;
  m_n2DNodeCount = 0;
  m_nActiveLightCount = 0;
  m_nInstanceDepth = 0;
  m_nUserDataUsed = 0;
  m_nRenderToTextureSceneCount = 0;
  m_nSceneCount = 0;
  m_aoInstanceStack[0] = kXFormIdentity;
  m_oMasterClipVolume.setUnrestricted();
  m_oVisibleClipVolume.setUnrestricted();
  m_bGlobalLights = false;
  // Clears bit 0 alone; other bits of the word carry over into the next frame.
  m_nLightKindFlags &= ~1;
  m_oGlobalLight1.m_oLight.setDefaults();
  m_oGlobalLight2.m_oLight.setDefaults();
  for (int i = 0; i < kMaxScenes; ++i) m_aoScenes[i].reset();
  std::memset(m_anRoomMarks, 0, sizeof m_anRoomMarks);
}

void* CDisplayList::allocUserData(int size) {
  // Rounds up to a multiple of 8, so 13 bytes take 16 and the next block starts at an offset
  // divisible by 8.
  const int rounded = (size + 7) & ~7;
  if (rounded > kArenaSize - m_nUserDataUsed) {
    markDisplayListSource();
    reallyGTFO("CDisplayList::allocUserData - Can't allocate %d more bytes", rounded);
  }
  void* block = m_pUserDataArena + m_nUserDataUsed;
  m_nUserDataUsed += rounded;
  return block;
}

void* CDisplayList::userValue(int userSize, const void* userData) {
  if (userSize <= 0) return const_cast<void*>(userData);
  void* block = allocUserData(userSize);
  if (userData != nullptr) std::memcpy(block, userData, static_cast<size_t>(userSize));
  return block;
}

CDisplayListNode* CDisplayList::addNodeNoTrivialReject(const CBoundingBox3D& box,
                                                       void (*callback)(SDisplayListCallbackInfo*), int flags,
                                                       CActorBase* owner, int userSize, const void* userData) {
  // Tested before userValue, so a full list uses up no arena space.
  if (m_nNodeCount >= kMaxNodes) return nullptr;
  void* user = userValue(userSize, userData);
  CDisplayListNode& node = m_aoNodes[m_nNodeCount++];
  const CVector centre = (box.min + box.max) * 0.5f;
  uint32_t nodeFlags = static_cast<uint32_t>(flags);
  // With nothing pushed the top is the identity, so the box centre is already in world space and
  // the transform is skipped.
  if (m_nInstanceDepth == 0) {
    node.m_vOrigin = CVector(0.0f, 0.0f, 0.0f);
    node.m_oOrientation.identity();
    nodeFlags |= kNodeEmptyInstanceStack;
    node.m_vCentre = centre;
  } else {
    const CXForm& t = top();
    node.m_vOrigin = t.extractTrans();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) node.m_oOrientation.m[i][j] = t.m[i][j];
    node.m_vCentre = centre * t;
  }
  // The extents stay in the box's own axes and the orientation turns them. The radius comes from
  // these local extents, so it bounds the world box as long as the instance transform keeps
  // lengths.
  node.m_vHalfExtents = (box.max - box.min) * 0.5f;
  node.m_fRadius = node.m_vHalfExtents.length();
  node.m_pfnCallback = callback;
  node.m_pUserData = user;
  if (owner != nullptr) {
    node.m_nSortType = owner->getSortType();
    node.m_fSortBias = owner->getSortBias();
    if (owner->getAllowRimLighting()) nodeFlags |= kNodeRimLighting;
  } else {
    node.m_nSortType = 0;
    node.m_fSortBias = 0.0f;
  }
  node.m_nFlags = nodeFlags;
  node.m_fPriority = 0.0f;
  node.m_pUserData2 = nullptr;
  node.m_nRoom = -1;
  node.m_poNext = nullptr;
  return &node;
}

CDisplayListNode* CDisplayList::addNode(const CBoundingBox3D& box, void (*callback)(SDisplayListCallbackInfo*),
                                        int flags, CActorBase* owner, int userSize, const void* userData) {
  const int surviving = checkBox(box, flags);
  // Flags such as kNodeLevelGeometry do not keep a node alive by themselves. An opaque caster,
  // 0x5, outside the visible volume goes on as 0x4, while a box that is merely transparent ends
  // here.
  if ((surviving & (kNodeOpaque | kNodeTransparent | kNodeShadowCaster | kNodeCheapShadowCaster)) == 0)
    return nullptr;
  return addNodeNoTrivialReject(box, callback, surviving, owner, userSize, userData);
}

CDisplayListNode2D* CDisplayList::addNode2D(void (*callback)(SDisplayListCallbackInfo2D*), int userSize,
                                            const void* userData, int layer) {
  if (m_n2DNodeCount >= kMax2DNodes) return nullptr;
  void* user = userValue(userSize, userData);
  CDisplayListNode2D& node = m_ao2DNodes[m_n2DNodeCount++];
  node.m_pfnCallback = callback;
  node.m_pUserData = user;
  node.m_nLayer = layer;
  return &node;
}

int CDisplayList::checkBox(const CBoundingBox3D& box, int flags) const {
  const CXForm& t = top();
  const CVector centre = ((box.min + box.max) * 0.5f) * t;
  const float radius = (box.max - box.min).length() * 0.5f;
  // A caster beyond the master volume loses its opaque and transparent bits as well, so that
  // volume has to enclose the visible one.
  if ((flags & kNodeShadowCaster) && sphereOutside(m_oMasterClipVolume, centre, radius)) return 0;
  CVector corners[8];
  for (int k = 0; k < 8; ++k) corners[k] = box.corner(k) * t;
  // The box is out when its eight corners lie strictly on the same side of one slab. A corner
  // exactly on a plane keeps it in.
  for (int i = 0; i < m_oVisibleClipVolume.m_nSlabs; ++i) {
    const SClipSlab& s = m_oVisibleClipVolume.m_slabs[i];
    bool bAllAbove = true, bAllBelow = true;
    for (const CVector& corner : corners) {
      const float d = corner * s.vecNormal;
      bAllAbove = bAllAbove && d > s.fMax;
      bAllBelow = bAllBelow && d < s.fMin;
    }
    if (bAllAbove || bAllBelow) {
      flags &= ~(kNodeOpaque | kNodeTransparent);
      break;
    }
  }
  return flags;
}

// The centre is given in the space of the stack's top, like the boxes of addNode.
bool CDisplayList::checkSphere(const CVector& centre, float radius, int flags) const {
  return !sphereOutside(m_oMasterClipVolume, centre * top(), radius);
}

void CDisplayList::push(const CXForm& xform) {
  // Depth 3 is the deepest that fits: slot 0 holds the identity from reset and slots 1 to 3 the
  // pushes.
  if (m_nInstanceDepth + 1 >= kInstanceStackSize) displayListFatal("CDisplayList::instance - Instance stack overflow");
  m_aoInstanceStack[m_nInstanceDepth + 1] = xform;
  ++m_nInstanceDepth;
}

// The new transform applies first and the enclosing one after it, so xform is relative to the
// current top.
void CDisplayList::instance(const CXForm& xform) { push(xform * top()); }

void CDisplayList::instance(const CVector& position, const CMatrix& orientation) {
  CXForm local;
  local.setupLocalToParent(position, orientation);
  push(local * top());
}

void CDisplayList::translate(const CVector& offset) {
  CXForm local;
  local.setupTranslate(offset);
  push(local * top());
}

void CDisplayList::instanceRestore() {
  if (m_nInstanceDepth <= 0) displayListFatal("CDisplayList::instanceRestore - Nothing to restore");
  --m_nInstanceDepth;
}

// Null entries are skipped. A material of blend class 8 beside one of another class gives 0x3; a
// list of nulls stays at 0x40.
int CDisplayList::getFlagsForMaterials(int count, CMaterial** materials) {
  int flags = kNodeNoMaterial;
  for (int i = 0; i < count; ++i) {
    if (materials[i] == nullptr) continue;
    flags |= materials[i]->getBlendClass() == 8 ? kNodeTransparent : kNodeOpaque;
    flags &= ~kNodeNoMaterial;
  }
  return flags;
}

CDisplayListNode* CDisplayList::addMeshListNoTrivialReject(CMesh** meshes, CMaterial** materials, int count,
                                                           const CBoundingBox3D& box, int flags) {
  const int bytes = static_cast<int>(sizeof(SModelDisplayListData)) + count * static_cast<int>(sizeof(CMesh*)) +
                    count * static_cast<int>(sizeof(CMaterial*));
  // One block holds the record, then count mesh pointers, then count material pointers, so a
  // single arena offset covers them.
  uint8_t* block = static_cast<uint8_t*>(allocUserData(bytes));
  SModelDisplayListData* data = reinterpret_cast<SModelDisplayListData*>(block);
  data->count = count;
  data->meshes = reinterpret_cast<CMesh**>(block + sizeof(SModelDisplayListData));
  data->materials = reinterpret_cast<CMaterial**>(data->meshes + count);
  data->transforms = nullptr;
  for (int i = 0; i < count; ++i) {
    data->meshes[i] = meshes[i];
    data->materials[i] = materials[i];
  }
  // Size 0 makes the node keep this pointer as it is, since the block already lives in the arena.
  return addNodeNoTrivialReject(box, SModelDisplayListData::displayListCallback, flags, nullptr, 0, data);
}
