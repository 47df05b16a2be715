// A continuous beam: a projectile stretched from a start to an end point that its owner
// re-aims from outside every frame (SetStartEndPoints). Each frame the beam casts one ray
// along itself, shortens to what it meets, hurts the actor it touches at a fixed interval,
// and bends off reflecting surfaces and the hero's shield by continuing as a child beam.
// It draws as camera-facing quads in two layers (a bright core, a dark smoke layer) with
// optional caps.
//
// A chain of reflections dies together: each bend owns one child, and die() ends the
// child first. The creator (a turret, or the parent beam) and the parent are entity
// handles, so a creator destroyed while its beam lives is simply gone.
#pragma once

#include "game/weapons/ProjectileBase.h"

class CBeamBase;
class CDisplayList;
class CMaterial;
struct SProjectileBeamTweaks;

// What one drawn segment of a beam hands its node: the ends in the beam's local frame and
// each layer's look.
struct SBeamSegmentRecord {
  CVector vecFrom;
  CVector vecTo;
  float afFade[2];
  float afQuadLength[2];
  float afWidth[2];
  int nMaterialCount;
  CMaterial* apMaterial[2];
  float fTexV;
};

class CBeamBase : public CProjectile_Base {
 public:
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The ground type of surfaces that reflect beams ("sh").
  static constexpr int kGroundReflective = 20;
  // A bounce whose bent direction has this dot product with the beam or less makes no child.
  static constexpr float kBackBounceDot = -0.7f;
  static constexpr int kSparkCount = 3;
  // The texture V start of the last beam started; successive beams step it.
  static float gfLastRandomMaterialV1;

  CBeamBase();
  // The material references go back; the wrappers kill their effects.
  ~CBeamBase() override;

  // ---- Configuration before set-up (names must outlive the beam) ----
  void SetBeamMtrl(int layer, const char* name);
  void SetBeamMtrlStartCap(int layer, const char* name);
  void SetBeamMtrlEndCap(int layer, const char* name);
  void setProjectileBeamTweaks(SProjectileBeamTweaks* tweaks) { m_poBeamTweaks = tweaks; }
  SProjectileBeamTweaks* poGetBeamTweaks() const { return m_poBeamTweaks; }
  // The beam that continues this one after a bend; it runs right after this one.
  void setChild(CActor* child);
  void setCreator(CActor* creator) { m_hCreator = CEntityHandle<CActor>(creator); }
  CActor* poGetCreator() const { return m_hCreator.ptr(); }
  // The live child of this beam, or null.
  CBeamBase* poGetChild() const;
  CBeamBase* poGetParent() const;

  // Starts a beam: owner and weapon, beam time, damage per interval, bends left, whether
  // it continues another beam, and whether it may hurt its owner. The velocity is unused.
  virtual void init(CActor* owner, CActor* weapon, const CVector& velocity, float beamTime, float damage,
                    int reflections, bool bReflection, bool bHitOwner);
  // Places and stretches the beam (ignored once dead). A beam of 1 ft or less keeps its
  // previous direction and placement but stores its ends and length.
  void SetStartEndPoints(const CVector& start, const CVector& end, const CVector* normal = nullptr);
  // A new beam of this beam's class continuing it from start along direction; null when
  // none can be had.
  CBeamBase* vCreate(const CVector& start, const CVector& direction, CBeamBase* parent, int reflections,
                     CActor* owner, CActor* weapon);

  // ---- Inherited operations ----
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // The child first, then this beam parked; its effects are killed.
  void die() override;

  // One segment node from..to (world) with the materials; null when the list is full.
  CDisplayListNode* addBeamSegment(CDisplayList& displayList, int flags, const CVector& from, const CVector& to,
                                   CMaterial* const* materials, int count, float quadLength, float texV);
  // Draws one segment record as a quad per layer facing the viewer.
  static void displayListCallback(SDisplayListCallbackInfo* info);
  // The four corners of one layer's quad (from -side, from +side, to +side, to -side).
  static void vSegmentCorners(const CVector& from, const CVector& to, const CVector& viewPoint, float width,
                              CVector* corners);

  const CVector& getStart() const { return m_vecStart; }
  const CVector& getEnd() const { return m_vecEnd; }
  float getLength() const { return m_fLength; }
  bool bIsDead() const { return m_bDead; }
  bool bIsDeflected() const { return m_bDeflected; }

  CVector m_vecStart;
  CVector m_vecEnd;
  int m_nReflectionsLeft;
  float m_fTimeLeft;
  bool m_bDeflected;  // this frame the beam ended on the hero's shield
  CVFXWrapper m_vfxEnd;
  CVFXWrapper m_vfxDeflect;
  CVector m_vecDirection;
  float m_fLength;
  float m_fDamageInterval;
  float m_afWidthTimer[2];
  float m_afLengthTimer[2];
  float m_afFadeTimer[2];
  const char* m_aszMaterial[2];
  const char* m_aszStartCap[2];
  const char* m_aszEndCap[2];
  CMaterial* m_apMaterial[2];
  CMaterial* m_apStartCap[2];
  CMaterial* m_apEndCap[2];
  int m_nMaterialCount;
  int m_nStartCapCount;
  int m_nEndCapCount;
  bool m_bDead;
  bool m_bHitOwner;
  bool m_bCollide;
  CVFXWrapper m_vfxStart;
  CVFXWrapper m_avfxSpark[kSparkCount];
  float m_afWidth[2];
  float m_afQuadLength[2];
  float m_afFade[2];
  float m_fTexV;
  bool m_bOrientEndEffect;
  bool m_bMiniGame;

 protected:
  // The width, quad-length and fade ramps of both layers.
  void vRamp(float dt);
  // The ray, the bend and the damage of one frame.
  void vCollide(float dt);
  // The child re-aimed from the hit along direction, or made when there is none.
  void vBend(const CVector& hit, const CVector& direction, CActor* owner, CActor* weapon);
  void vKillChild();
  void RemoveMtrlReference();
  // Loads and caches the named materials into out; false when one fails to cache.
  bool bLoadMaterials(const char* const* names, CMaterial** out, int& count, String& error, CStrList& warnings);

  CEntityHandle<CActor> m_hCreator;
  CEntityHandle<CActor> m_hChild;
  CEntityHandle<CActor> m_hParent;
  SProjectileBeamTweaks* m_poBeamTweaks;
  CVector m_vecLastContact;
};
