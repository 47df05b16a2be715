// A placed dynamic light: the renderer's light description (type, size, colour,
// intensity, falloff texture, a gobo animated over up to 32 frames) queued every frame
// while the bulb is lit, optionally with a lamp model that has "light_on" and "light_off"
// parts. It can flicker between an on and an off colour, be lit only during the sky's
// lightning flashes, and swing with up to ten influence actors.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "render/DynamicLightInfo.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"

class CLiteBulb : public CActor {
 public:
  static CEntity* create() { return new CLiteBulb; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its properties, exports the script class and
  // its natives.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  static constexpr int kMaxGoboFrames = 32;
  static constexpr int kMaxInfluences = 10;

  CLiteBulb();
  ~CLiteBulb() override;

  // After the properties: "goboCount", "goboList_%d" for each frame below it, then the
  // light's inner falloff, falloff, focal length and near clip.
  bool writeText(CWriter& writer, String& error) override;
  // The keys writeText adds, and the older "lightInfo.lightMode" for the light type. A gobo
  // count outside 0 to 32 is clamped into it.
  bool readPropertyText(const char* tag, CInStream& value, String& error) override;
  void setPos(const CVector* position, const CMatrix* rotation) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  bool collideWithMe(CCollisionInfo& info) override { return false; }
  CModelInstance* getModelInstancePtr() override;

  // The script's switches; the actor's activation event stays reachable beside them.
  using CActor::activate;
  void activate(bool bOn);
  void activateFlicker(bool bOn) { m_bUseFlicker = bOn; }

  // Each channel a + t (b - a), truncated toward zero and clamped to 0..255.
  static uint32_t lerpARGB(uint32_t a, uint32_t b, float t);
  // Brings the light description's colour, intensity and gobo up to date.
  void updateLightInfo();

  CDynamicLightInfo m_oLightInfo;
  textureStruct m_oFalloffTexture;
  uint32_t m_nOnColor;
  float m_fOnIntensity = 1.0f;
  bool m_bIsOn = true;
  int m_nGoboCount = 1;
  textureStruct m_aoGoboFrames[kMaxGoboFrames];
  float m_fGoboFPS = 10.0f;
  bool m_bConnectToLightning = false;
  bool m_bTurnOffDuringLightning = false;
  float m_fGoboTime = 0.0f;
  CModelInstance m_oModelInstance;
  int m_nShouldCollide = 0;
  int m_nGroundType = 0;
  int m_nLightOnPart = -1;
  int m_nLightOffPart = -1;
  bool m_bHasOnOffParts = false;
  bool m_bUseFlicker = false;
  uint32_t m_nOffColor = 0;
  float m_fOffIntensity = 1.0f;
  bool m_bInterpolateFlicker = false;
  float m_fMinFlickerOnTime = 0.05f;
  float m_fMaxFlickerOnTime = 0.25f;
  float m_fMinFlickerOffTime = 0.05f;
  float m_fMaxFlickerOffTime = 0.25f;
  bool m_bFlickerLit = true;
  float m_fFlickerPhaseLength = 0.0f;
  float m_fFlickerTimer = 0.0f;
  float m_fHeightOffset = 50.0f;
  float m_fDeltaMultiplier = 10.0f;
  CEntityHandle<CActor> m_ahInfluences[kMaxInfluences];
  int m_nInfluenceCount = 0;
  CActor* m_apoInfluences[kMaxInfluences];
  CVector m_vecRestCentre = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oRestAngles;

 private:
  void showParts(bool bOn);
  void copyPlacementToLight();
  CVector influenceCentre() const;
  float lightningValue() const;
};
