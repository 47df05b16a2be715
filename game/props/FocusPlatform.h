// A focus circle on the floor. While the hero stands inside its detection capsule (from
// the platform up "DetectionHeight", of radius "DetectionRadius", on the "FocusPlatform"
// tweak page) it tells him every frame, with "TimePerFocus" and its heading, and shows its
// activation effect; the effect is released the frame he leaves. The capsule is built at
// set-up: a platform moved afterwards keeps detecting at its old place.
#pragma once

#include "collision/CollisionInfo.h"
#include "game/actors/Actor.h"
#include "render/ModelInstance.h"

class CFocusPlatform : public CActor {
 public:
  static const char* const kModelName;
  static const char* const kActivationEffect;

  static CEntity* create() { return new CFocusPlatform; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor), exports its script class and, once, the
  // "FocusPlatform" tweak page.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void vSetupTweaks();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CFocusPlatform();
  ~CFocusPlatform() override;

  // The actor's set-up, the model and the effect cached (a failure fails it), the
  // detection capsule built at the platform.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // The model under the actor's transform, without culling; nothing without a model.
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;

  bool bEffectActive() const;

  // ---- Tweaks ("FocusPlatform") ----
  static float s_fDetectionHeight;
  static float s_fDetectionRadius;
  static float s_fTimePerFocus;
  // Registered for the tweak menu; nothing reads them.
  static int s_anDebugColorOff[4];
  static int s_anDebugColorOn[4];
  static bool s_bDebugDrawDetection;

  CModelInstance m_oModelInstance;
  CCollisionInfo m_oDetection;
  int m_nEffect = 0;
};
