/*
 * Defines the concrete pickup kinds, which differ from CPickup mainly in data. Each constructor
 * passes its kind, tweak page, effects and sound through one shared helper, and each class has a
 * type entry that names CPickup's entry as its parent. initClass registers that entry and exports
 * the class to scripts. Only the challenge token and the relic change behaviour here, by
 * overriding steps of the base state machine and calling the base version before or after their
 * own change.
 */
#include "game/props/PickupKinds.h"

#include "entity/EntityClassType.h"
#include "game/props/VexlerChallenge.h"
#include "script/OstrelVirtualMachine.h"

namespace {

// A relic's expire start, renewed every frame it rests.
const float kRelicExpireStart = 999.0f;

// The script class takes its name from the type entry, so the entity registry and the script
// machine know the kind by the same name.
void registerPickupKind(CEntityClassType& type, CEntityClassTypeRegistry* registry) {
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(type.getName(), "CPickup", -1);
}

// Runs in the derived constructors, after CPickup's own constructor, so these values replace the
// base's. The three strings are kept as pointers, not copied, so they must outlive the pickup; the
// callers pass literals.
void setupPickupKind(CPickup& pickup, EPickup ePickup, int eTweakPage, const char* szEffect, const char* szTrail,
                     const char* szSound) {
  pickup.m_ePickup = ePickup;
  pickup.vSetTweakPage(eTweakPage);
  pickup.m_szEffect = szEffect;
  pickup.m_szTrailEffect = szTrail;
  pickup.m_szSound = szSound;
}

}  // namespace

// ---- Challenge token ---------------------------------------------------------------------

int CPickupChallenge::fileVersion = 1;
CEntityClassType& CPickupChallenge::registryEntry() {
  // A local static is built on the first call. Asking for CPickup's entry in its arguments builds
  // the parent first, whatever the order in which source files are initialised. The other kinds do
  // the same.
  static CEntityClassType type("CPickupChallenge", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupChallenge), nullptr);
  return type;
}
void CPickupChallenge::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupChallenge::CPickupChallenge() {
  // The token has its own look and trail but shares its collect sound with the experience pickup.
  setupPickupKind(*this, c_ePickup_Challenge, c_ePickupTweakPage_Challenge, "Pickups\\Pickup_UlbrekVexler.lxa",
                  "Pickups\\UlbrekVexler_Trail.lxa", "Play_Pickup_XP");
}
void CPickupChallenge::process(float dt) {
  // Tested before the base step, so a token outside a challenge neither moves nor homes in nor is
  // collected that frame. The state check keeps Done from being entered again on each later frame.
  if (!CVexlerChallenge::bChallengeActive()) {
    if (m_eState != c_ePickupState_Done) vStateChange(c_ePickupState_Done);
    return;
  }
  CPickup::process(dt);
}
void CPickupChallenge::vStateSetup_Idle() {
  // The base setup goes first so that the two times written below are the ones that stand.
  CPickup::vStateSetup_Idle();
  // With no challenge object the base's expiry times are kept.
  if (!gActiveChallenge) return;
  // The remaining time is read once, on entering Idle, and not followed afterwards. With 40
  // seconds left the token gets an expire start of 40 and an expire time of 0.
  m_fExpireStart = gActiveChallenge->fGetRemainingTime();
  m_fExpireTime = 0.0f;
}

// ---- Experience, focus, health -----------------------------------------------------------

int CPickupExperience::fileVersion = 1;
CEntityClassType& CPickupExperience::registryEntry() {
  static CEntityClassType type("CPickupExperience", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupExperience), nullptr);
  return type;
}
void CPickupExperience::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupExperience::CPickupExperience() {
  setupPickupKind(*this, c_ePickup_Experience, c_ePickupTweakPage_Experience, "Pickups\\Pickup_XP.lxa",
                  "Pickups\\XP_Trail.lxa", "Play_Pickup_XP");
}

int CPickupFocus::fileVersion = 1;
CEntityClassType& CPickupFocus::registryEntry() {
  static CEntityClassType type("CPickupFocus", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupFocus), nullptr);
  return type;
}
void CPickupFocus::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupFocus::CPickupFocus() {
  setupPickupKind(*this, c_ePickup_Focus, c_ePickupTweakPage_Focus, "Pickups\\Pickup_Shield.lxa",
                  "Pickups\\Shield_Trail.lxa", "Play_Pickup_Shield");
}

int CPickupHealth::fileVersion = 1;
CEntityClassType& CPickupHealth::registryEntry() {
  static CEntityClassType type("CPickupHealth", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupHealth), nullptr);
  return type;
}
void CPickupHealth::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupHealth::CPickupHealth() {
  setupPickupKind(*this, c_ePickup_Health, c_ePickupTweakPage_Health, "Pickups\\Pickup_Health.lxa",
                  "Pickups\\Health_Trail.lxa", "Play_Pickup_Health");
}

// ---- Relic -------------------------------------------------------------------------------

int CPickupRelic::fileVersion = 1;
CEntityClassType& CPickupRelic::registryEntry() {
  static CEntityClassType type("CPickupRelic", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupRelic), nullptr);
  return type;
}
void CPickupRelic::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupRelic::CPickupRelic() {
  // Kind and page numbers differ here: the relic is kind 4 but uses page 5, while invincible is
  // kind 5 on page 4. Use the named constants and never cast one to the other.
  setupPickupKind(*this, c_ePickup_Relic, c_ePickupTweakPage_Relic, "Pickups\\Pickup_Relic.lxa",
                  "Pickups\\Relic_Trail.lxa", "Play_Pickup_Relic");
}
void CPickupRelic::vStateProcess_Idle(float dt) {
  // Must come before the base step, which then starts from the full 999 on each resting frame.
  // Whatever that step takes off is restored at the next one, so the countdown never builds up.
  m_fExpireStart = kRelicExpireStart;
  CPickup::vStateProcess_Idle(dt);
}

// ---- Power-ups ---------------------------------------------------------------------------

int CPickupInvincible::fileVersion = 1;
CEntityClassType& CPickupInvincible::registryEntry() {
  static CEntityClassType type("CPickupInvincible", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupInvincible), nullptr);
  return type;
}
void CPickupInvincible::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupInvincible::CPickupInvincible() {
  // Shares the trail effect of the focus pickup, so a change to that asset shows on both kinds.
  setupPickupKind(*this, c_ePickup_Invincible, c_ePickupTweakPage_Invincible, "Pickups\\Pickup_Invincible.lxa",
                  "Pickups\\Shield_Trail.lxa", "Play_Pickup_Invincible");
}

int CPickupSonicBlast::fileVersion = 1;
CEntityClassType& CPickupSonicBlast::registryEntry() {
  static CEntityClassType type("CPickupSonicBlast", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupSonicBlast), nullptr);
  return type;
}
void CPickupSonicBlast::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupSonicBlast::CPickupSonicBlast() {
  setupPickupKind(*this, c_ePickup_SonicBlast, c_ePickupTweakPage_SonicBlast, "Pickups\\Pickup_Sonic_Siren.lxa",
                  "Pickups\\Sonic_Trail.lxa", "Play_Pickup_SonicBlast");
}

int CPickupInvisible::fileVersion = 1;
CEntityClassType& CPickupInvisible::registryEntry() {
  static CEntityClassType type("CPickupInvisible", &create, &fileVersion, 1, &CPickup::registryEntry(),
                               sizeof(CPickupInvisible), nullptr);
  return type;
}
void CPickupInvisible::initClass(CEntityClassTypeRegistry* registry) { registerPickupKind(registryEntry(), registry); }
CPickupInvisible::CPickupInvisible() {
  setupPickupKind(*this, c_ePickup_Invisible, c_ePickupTweakPage_Invisible, "Pickups\\Pickup_Stealth_Generator.lxa",
                  "Pickups\\Invisible_Trail.lxa", "Play_Pickup_Invisibility");
}
