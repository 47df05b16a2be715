// Render gizmos: placed actors that show the world drawn into one of the special render
// textures (a monitor's camera, a mirror, a video screen). Each kind has one manager that
// keeps its enabled gizmos, reserves its slots in the special-texture table when the game
// makes those textures, and adds its render scenes to each frame's display list; the views
// read the render-to-texture camera's record when they draw its scene. Levels place none
// of them: nothing registers their classes, and the managers run with empty lists.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "game/actors/Actor.h"

#include <cstdint>

class CDisplayList;

// Takes count slots of the special-texture table, each of its width and height and kind
// 0, and returns the first; -1, taking nothing, when the used slots plus count would
// reach the table's 64.
int reserveSpecialTextureSlots(int count, const int* widths, const int* heights);

// A manager's list of enabled gizmos: in the order they were enabled, without repeats, at
// most its capacity (more are ignored).
class CGizmoList {
 public:
  CGizmoList(CActor** storage, int capacity) : m_apoGizmos(storage), m_nCapacity(capacity) {}
  CGizmoList(const CGizmoList&) = delete;
  CGizmoList& operator=(const CGizmoList&) = delete;

  void add(CActor* gizmo);
  // Later entries move down.
  void remove(CActor* gizmo);
  void clear() { m_nCount = 0; }
  int getCount() const { return m_nCount; }
  CActor* get(int index) const { return m_apoGizmos[index]; }

 private:
  CActor** m_apoGizmos;
  int m_nCapacity;
  int m_nCount = 0;
};

// A render-to-texture camera: each frame it can be seen, the world is drawn from its
// position and orientation into its manager's special texture, for the monitors whose
// materials show that texture.
class CRTTGizmo : public CActor {
 public:
  enum : uint32_t {
    kFlagOwnFocalLength = 0x2,
    kFlagOwnFOV = 0x4,
    kFlagDerivedAspectRatio = 0x8,
    kFlagOwnAspectRatio = 0x10,
    kFlagOwnNearClip = 0x20,
    kFlagOwnFarClip = 0x40,
    kFlagNoRender = 0x80,
    kFlagAlwaysVisible = 0x100,
    kFlagClearToColor = 0x200,
  };
  static const int kMaxReferences = 64;
  static constexpr float kDefaultZoom = 1.27f;
  static constexpr float kDefaultNearClip = 0.25f;
  static constexpr float kDefaultFarClip = 64.0f;

  static CEntity* create() { return new CRTTGizmo; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) and its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  ~CRTTGizmo() override;

  // Nothing rests on it; neither drawn, collided with nor processed.
  bool setup(String& error, CStrList& warnings) override;
  // Joins the manager when enabled and referenced; leaves it when disabled.
  void onEnabled(bool bEnabled) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override { return nullptr; }

  // A value of 0 or less goes back to the default and clears the setting.
  virtual void vSetOwnFocalLength(float focalLength);
  virtual void vSetOwnFOV(float fov);
  virtual void vUseDerivedAspectRatio(bool bDerived);
  virtual void vSetOwnAspectRatio(float aspect);
  virtual void vSetOwnNearClip(float nearClip);
  virtual void vSetOwnFarClip(float farClip);
  virtual void vSetNoRenderSetting(bool bNoRender);
  virtual void vSetClearToColor(uint32_t color);
  // Border size and offsets are relative to the texture (0 to 1); out of range is fatal.
  virtual void vSetBorderSize(float size);
  virtual void vSetBorderSizeOffsets(float x, float y);
  virtual bool bClearToColor() const { return (m_nFlags & kFlagClearToColor) != 0; }
  virtual CVector getViewPos(CDisplayList& list) { return getWorldPosition(); }
  virtual CMatrix getViewOrient(CDisplayList& list) { return getOrientationMatrix(); }
  // The actors whose visibility decides whether the gizmo renders (at most 64, no
  // repeats). The first one registers the gizmo with its manager; bAlwaysVisible makes a
  // gizmo of one reference render without a visibility test.
  virtual void addActorReference(CActor* actor, bool bAlwaysVisible);

  float m_fZoom = kDefaultZoom;
  float m_fFocalLength = 18.0f * kDefaultZoom;
  float m_fFarClip = kDefaultFarClip;
  float m_fNearClip = kDefaultNearClip;
  float m_fFOV = -1.0f;     // radians, -1 unset
  float m_fAspect = -1.0f;  // -1 unset
  // Only what lies on the inner side of this plane is drawn into the texture.
  CVector m_vClipPlaneNormal = CVector(0.0f, 0.0f, 1.0f);
  float m_fClipPlaneDistance = 0.0f;
  int m_nRenderTexture = -1;  // the special texture of this frame's scene, -1 none
  uint32_t m_nFlags = 0;
  uint32_t m_nClearColor = 0xFFFFFFFFu;  // 0xAARRGGBB
  float m_fBorderOffsetX = 0.0f;
  float m_fBorderOffsetY = 0.0f;
  float m_fBorderSize = 0.0f;
  int m_nReferenceCount = 0;
  CActor* m_apoReferences[kMaxReferences] = {};
};

class CRTTGizmoManager {
 public:
  static const int kMaxGizmos = 32;
  static const int kTextureSize = 256;

  CRTTGizmoManager() : m_oGizmos(m_apoStorage, kMaxGizmos) {}

  // One 256 x 256 slot, when the table has room.
  void setupSpecialTextures();
  // Every listed gizmo loses its texture; the list empties.
  void reset();
  // At most one scene: for the first listed gizmo that can be seen from the list's main
  // scene. The number of scenes added.
  int addScenesToDisplayList(CDisplayList& list);

  CGizmoList m_oGizmos;
  int m_nSlot = -1;  // the reserved special texture
  int m_nVisibleCount = 0;

 private:
  bool isVisible(const CRTTGizmo& gizmo, const CDisplayList& list) const;
  bool addScene(CRTTGizmo& gizmo, CDisplayList& list);
  CActor* m_apoStorage[kMaxGizmos];
};

extern CRTTGizmoManager* gRTTGizmoManager;
