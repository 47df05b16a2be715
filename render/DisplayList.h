// The frame's list of things to draw. Every frame a view resets it and fills in the camera,
// the scenes, the lights and the clip volumes; the level, the actors, the effects and the
// debug tools add nodes (a bounding box with a render callback, flags and a user value);
// then the view culls and sorts the nodes scene by scene and renders them through their
// callbacks. All storage is allocated when a list is built: a frame never allocates. A list
// is used by one thread at a time.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/ClipVolume.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/WingedEdgeModel.h"
#include "core/math/XForm.h"
#include "render/BasicLightInfo.h"
#include "render/PortalVisibility.h"
#include "render/RenderContext.h"
#include "render/RenderOptions.h"

#include <cstdint>

class CActorBase;
class CBaseView;
class CMaterial;
class CMesh;
class CDisplayList;
class CRTTGizmo;
struct SDisplayListCallbackInfo;
struct SDisplayListCallbackInfo2D;

// Node flag bits. The list reads only the opaque, transparent, shadow-caster and
// cheap-shadow bits, and sets the empty-stack and rim-lighting bits itself.
enum : uint32_t {
  kNodeOpaque = 0x1,
  kNodeTransparent = 0x2,
  kNodeShadowCaster = 0x4,
  kNodeEmptyInstanceStack = 0x8,
  kNodeNoInstanceTransform = 0x10,
  kNodeLevelGeometry = 0x20,
  kNodeNoMaterial = 0x40,
  kNodeDebugPrimitive = 0x100,
  kNodeCheapShadowCaster = 0x800,
  kNodeShadowReceiver = 0x1000,
  kNodeSortByViewDepth = 0x2000,
  kNodeRimLighting = 0x40000000,
};

// Scene kinds.
enum : int { kSceneMain = 1, kSceneShadow = 2, kSceneRenderToTexture = 4 };

class CDisplayListNode {
 public:
  CVector m_vOrigin;       // translation of the instance-stack top when added
  CMatrix m_oOrientation;  // its rotation rows
  CVector m_vCentre;       // world position of the box centre
  CVector m_vHalfExtents;  // along the node's own axes
  float m_fRadius;         // length of the half extents
  uint32_t m_nFlags;
  float m_fPriority;   // added to the sort key by the views
  void* m_pUserData2;  // a second word for the node's owner
  int m_nRoom;         // room of a level part, -1
  void (*m_pfnCallback)(SDisplayListCallbackInfo*);
  void* m_pUserData;  // the arena copy, or the caller's pointer
  int m_nSortType;
  float m_fSortBias;
  CDisplayListNode* m_poNext;  // a model's translucent node after its opaque one, or null
};

class CDisplayListNode2D {
 public:
  void (*m_pfnCallback)(SDisplayListCallbackInfo2D*);
  void* m_pUserData;
  int m_nLayer;  // drawn by ascending layer, equal layers in the order they were added
};

// A light that touches the visible world this frame, with the region it lights and the
// region of its shadow casters.
class CActiveLightInfo {
 public:
  CBasicLightInfo m_oLight;
  CClipVolume m_oLightVolume;
  CClipVolume m_oCasterVolume;
  int m_nShadowMapIndex = -1;

  CActiveLightInfo() {
    m_oLightVolume.setUnrestricted();
    m_oCasterVolume.setUnrestricted();
  }
  ~CActiveLightInfo() { m_oLight.freeMemory(); }
};

struct SSortedNode {
  CDisplayListNode* poNode;
  float fKey;
};

class CDisplayListScene {
 public:
  static constexpr int kMaxNodes = 2048;

  CPortalVisibility m_oVisibility;
  CClipVolume m_oClipVolume;  // the scene's view frustum
  int m_nKind;
  CBaseView* m_poView;
  CBasicLightInfo* m_poShadowLight;
  void* m_pMirrorGizmo;
  CRTTGizmo* m_poRenderGizmo;
  int m_nCubeFace;
  int m_nSortedCount;
  SSortedNode m_aoSorted[kMaxNodes];
  CDisplayListNode* m_apoNodes[kMaxNodes];
  bool m_bMoonLit;  // the camera is in a moon-lit room: no portal culling
  void (*m_pfnCull)(CDisplayList&, CDisplayListScene*);
  void (*m_pfnRender)(CDisplayList&, CDisplayListScene*);

  // As after reset, with both clip volumes unrestricted.
  CDisplayListScene();
  // Everything but the clip volumes back to its first value.
  void reset();
  // True when the node is culled: beyond a slab of the portal clip volume by more than its
  // radius, or, without the moon, in no room the scene sees.
  bool cullNode(const CDisplayListNode& node) const;
  // The slab test alone.
  bool cullNodeFast(const CDisplayListNode& node) const;
};

// The render context and what a node callback draws. A callback may use the record as the
// render context itself, since it comes first.
struct SDisplayListCallbackInfo {
  SRenderContext oContext;
  CDisplayListNode* poNode;
  CDisplayList* poDisplayList;
  CBaseView* poView;
  CDisplayListScene* poScene;
  CClipVolume* poClipVolume;
};

struct SDisplayListCallbackInfo2D {
  CDisplayListNode2D* poNode;
  CDisplayList* poDisplayList;
  CBaseView* poView;
};

// Wraps one callback in another: a renderer that draws another renderer's node with state
// of its own stores this as its node's user data and calls chain from its callback.
struct SDisplayListChainData {
  void (*pfnCallback)(SDisplayListCallbackInfo*);
  void* pUserData;

  // Calls the chained callback with the chained user value in the node, then puts the
  // node's own user value back (whatever the chained callback did to it).
  void chain(SDisplayListCallbackInfo* info) const;
};

class CDisplayList {
 public:
  static constexpr int kMaxNodes = 2048;
  static constexpr int kMax2DNodes = 256;
  static constexpr int kMaxActiveLights = 128;
  static constexpr int kMaxScenes = 3;
  static constexpr int kMaxRooms = 512;
  static constexpr int kInstanceStackSize = 4;
  static constexpr int kArenaSize = 512 * 1024;

  CBaseView* m_poView = nullptr;
  int m_nNodeCount = 0;
  CDisplayListNode* m_aoNodes = nullptr;
  int m_n2DNodeCount = 0;
  CDisplayListNode2D* m_ao2DNodes = nullptr;
  int m_nActiveLightCount = 0;
  CActiveLightInfo* m_aoActiveLights = nullptr;
  CActiveLightInfo m_oGlobalLight1;  // the moon
  CActiveLightInfo m_oGlobalLight2;
  bool m_bGlobalLights = false;
  int m_nLightKindFlags = 0;  // 1: an active light of type 6, 7 or 8 was admitted
  CClipVolume m_oMasterClipVolume;  // shadow casters are tested against it
  CClipVolume m_oVisibleClipVolume;  // drawn nodes are tested against it
  CWingedEdgeModel m_oVisibleVolume;
  int m_nRenderToTextureSceneCount = 0;
  int m_nSceneCount = 0;
  CDisplayListScene* m_aoScenes = nullptr;
  CDisplayListScene* m_apoSceneOrder[kMaxScenes] = {};
  uint8_t m_anRoomMarks[kMaxRooms] = {};
  SRenderOptions m_oRenderOptions;
  CXForm m_aoInstanceStack[kInstanceStackSize];
  int m_nInstanceDepth = 0;
  int m_nUserDataUsed = 0;
  uint8_t* m_pUserDataArena = nullptr;

  // Allocates all storage, then reset.
  CDisplayList();
  ~CDisplayList();
  CDisplayList(const CDisplayList&) = delete;
  CDisplayList& operator=(const CDisplayList&) = delete;

  // Any failure is fatal ("Out of memory").
  void allocateMemory();
  // Starts a frame: no nodes, lights or scenes, unrestricted clip volumes, an empty arena
  // and instance stack.
  void reset();

  // size bytes (rounded up to 8) of the frame's arena, valid until the next reset. Beyond
  // the arena it is fatal.
  void* allocUserData(int size);

  // Culls the box, then adds a node with the surviving flags: a box outside the visible
  // volume survives only as a shadow caster. Null when rejected or when the list is full.
  // User data of userSize > 0 bytes is copied into the arena (only reserved when userData
  // is null); otherwise userData itself is the node's user value and must outlive the
  // frame's rendering. An owner supplies only its sort type, sort bias and rim lighting.
  CDisplayListNode* addNode(const CBoundingBox3D& box, void (*callback)(SDisplayListCallbackInfo*), int flags,
                            CActorBase* owner, int userSize, const void* userData);
  // Adds without culling; null when the list is full.
  CDisplayListNode* addNodeNoTrivialReject(const CBoundingBox3D& box, void (*callback)(SDisplayListCallbackInfo*),
                                           int flags, CActorBase* owner, int userSize, const void* userData);
  // A node, without culling, that draws the meshes with their materials (untransformed,
  // under the instance stack's top). The arrays are copied into the frame's arena, so the
  // caller may reuse them at once. Null when the list is full.
  CDisplayListNode* addMeshListNoTrivialReject(CMesh** meshes, CMaterial** materials, int count,
                                               const CBoundingBox3D& box, int flags);
  // Null when the 2D nodes are full.
  CDisplayListNode2D* addNode2D(void (*callback)(SDisplayListCallbackInfo2D*), int userSize, const void* userData,
                                int layer);

  // 0x40 for no materials; otherwise bit 1 for any opaque material and bit 2 for any of
  // blend class 8.
  static int getFlagsForMaterials(int count, CMaterial** materials);

  // Primitives (the records and their callbacks are in DisplayListPrim). addPrim sends a 2D
  // kind to addPrim2D on the default layer, any other to addPrim3D. Null when nothing was
  // added: an unknown kind, a culled box or a full list.
  void* addPrim(const class CDisplayListPrim& prim);
  CDisplayListNode2D* addPrim2D(const class CDisplayListPrim2D& prim, int layer);
  CDisplayListNode* addPrim3D(const class CDisplayListPrim3D& prim);

  // The flags that survive culling (0: reject).
  int checkBox(const CBoundingBox3D& box, int flags) const;
  // Whether the sphere may be visible (the flags are not used).
  bool checkSphere(const CVector& centre, float radius, int flags) const;

  // Where boxes land as nodes are added. The stack holds the identity and three pushes:
  // a fourth push, and a restore with nothing pushed, are fatal. Every push is undone
  // before the frame is rendered.
  void instance(const CXForm& xform);
  // The orientation's columns are the object's axes.
  void instance(const CVector& position, const CMatrix& orientation);
  void translate(const CVector& offset);
  void instanceRestore();

 private:
  const CXForm& top() const { return m_aoInstanceStack[m_nInstanceDepth]; }
  void push(const CXForm& xform);
  void* userValue(int userSize, const void* userData);
};
