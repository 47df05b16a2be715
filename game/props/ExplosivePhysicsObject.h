// The explosive barrel: a physics prop that, hit, may start to burn and blows up after its
// burn time or when its hit points run out. The explosion leaves a scorch mark below,
// flashes a timed light, and damages and pushes every actor within the component's outer
// radius (full damage inside the inner radius, falling to the minimum at the outer one).
// Enemies' shots never set a barrel off.
#pragma once

#include "core/String.h"
#include "game/ai/Awareness.h"
#include "game/props/PhysicsObject.h"

class CCollisionInfo;
struct SDamageInfo;

class CExplosivePhysicsObject : public CPhysicsObject {
 public:
  static CEntity* create();
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initProperties(CEntityClassType& type);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CExplosivePhysicsObject();
  // The burn effect ends with the barrel.
  ~CExplosivePhysicsObject() override;

  // The physics object's set-up; the burn settings from the current component; the
  // explosion effect cached.
  bool setup(String& error, CStrList& warnings) override;
  // While burning the burn time runs down; at 0, or with no hit points left, it explodes.
  void process(float dt) override;
  // Refused while invulnerable or from an AI character's attack; a burnable barrel starts
  // burning (and raises "On Burn event") before the physics object's damage rules.
  bool getHurt(SDamageInfo& damage) override;
  bool needsToProcess() override { return m_bBurning || CPhysicsObject::needsToProcess(); }
  // Effects, scorch mark, radius damage and light, then the physics object's death.
  void die() override;
  const char* szAwareness_GetDieSound() const override { return CAwarenessDefs::c_szSound_Explosion; }
  float fAwareness_GetDieSoundRadius() const override { return CAwarenessDefs::sGVar_fSoundRadiusExplosion; }

  // The share of the centre values an actor at squared distance d2 from the source takes:
  // 1 within the inner radius, (outer² - d2) / (outer² - inner²) beyond it; 0 beyond the
  // outer radius.
  static float explosionFalloff(float d2, float inner, float outer);
  // The world query's damage callback: the reached actor's strength and push by falloff.
  static bool explosionDamageCallback(const CCollisionInfo& hit, SDamageInfo* damage, void* user);

  bool bBurning() const { return m_bBurning; }
  bool bExploded() const { return m_bExploded; }
  float fBurnTimeLeft() const { return m_fBurnTime; }

  // ---- Properties ----
  bool m_bCreateLight;
  float m_fLightSize;
  uint32_t m_nLightColor;
  float m_fLightIntensity;
  float m_fLightDuration;
  float m_fLightRampUp;
  float m_fLightRampDown;
  bool m_bLightActors;
  bool m_bLightSet;
  bool m_bCastShadows;
  bool m_bCreateFire;
  DynamicString m_szFireFX;
  float m_fFireDamageRadius;
  float m_fFireDamageStrength;
  float m_fFireLifeTime;
  float m_fEnemyBurnTime;
  uint32_t m_nFireColor;
  float m_fFireIntensity;
  int m_nFlickerAmount;
  float m_fFlickerOutTime;
  float m_fFlickerCoolDown;
  float m_fFireRadius;
  bool m_bFireLightActors;
  bool m_bFireCastShadows;
  CEventCommand burnEvent;

 protected:
  void startScorchMark(const char* effect);
  void damageAround();
  void addExplosionLight();

  bool m_bBurning;
  bool m_bExploded;
  int m_nBurnEffect;
  bool m_bBurns;
  float m_fBurnTime;
};
