/*
 * Runs a sonic shot whose trail steps up over its first three shield reflections. vShieldReflected
 * starts a cooldown and picks the trail from m_nReflections; process counts the cooldown down and
 * then clears m_bShieldContact. setup and onEnabled reset the cooldown and the trail, so a reused
 * shot starts afresh.
 */
#include "game/weapons/ShotKolrath.h"

#include "entity/EntityClassType.h"
#include "framework/GlobalVarTable.h"
#include "game/weapons/ShotKinds.h"
#include "render/ParticleFx.h"

#include <initializer_list>

int CShotKolrath::fileVersion = 1;
float CShotKolrath::sGVar_fMinTimeBetweenReflections = 1.0f;

namespace {

const char* const c_szVFX_KolrathConstantA = "Weapon\\Projectiles\\Sonic\\SonicShot.lxa";
const char* const c_szVFX_KolrathConstantB = "Weapon\\Projectiles\\Sonic\\SonicShot1.lxa";
const char* const c_szVFX_KolrathConstantC = "Weapon\\Projectiles\\Sonic\\SonicShot2.lxa";
const char* const c_szVFX_KolrathConstantD = "Weapon\\Projectiles\\Sonic\\SonicShot3.lxa";

}  // namespace

CEntityClassType& CShotKolrath::registryEntry() {
  static CEntityClassType type("CShotKolrath", &CShotKolrath::CreateFunc, &fileVersion, 1, &CShotBase::registryEntry(),
                               sizeof(CShotKolrath), nullptr);
  return type;
}

void CShotKolrath::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
  // gGVars must exist by now. The table gets the address of the static, so a changed value counts
  // from the next reflection, not for a cooldown already running.
  gGVars->insertPersistentFloat("Weapon_GunKolrath", "MinTimeBetweenReflections", &sGVar_fMinTimeBetweenReflections,
                                0.0f, 10.0f, 0.1f, eUnitDimensionNone);
}

CShotKolrath::CShotKolrath() : m_fReflectCooldown(0.0f) {
  const SShotAssets assets = {
      nullptr, c_szVFX_KolrathConstantA, "Weapon\\Hits\\Sonic\\SonicHit.lxa", "Hits\\Block\\Block_sonic.lxa",
      nullptr, "Play_Turret_Shoot"};
  vSetShotAssets(*this, assets);
}

bool CShotKolrath::setup(String& error, CStrList& warnings) {
  m_fReflectCooldown = 0.0f;
  for (const char* effect : {c_szVFX_KolrathConstantB, c_szVFX_KolrathConstantC, c_szVFX_KolrathConstantD})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  // Set before the base set-up, so that it runs with the first trail selected.
  m_szTrailVFX = c_szVFX_KolrathConstantA;
  return CShotBase::setup(error, warnings);
}

void CShotKolrath::onEnabled(bool bEnabled) {
  CShotBase::onEnabled(bEnabled);
  if (!bEnabled) return;
  m_fReflectCooldown = 0.0f;
  m_szTrailVFX = c_szVFX_KolrathConstantA;
}

void CShotKolrath::vShieldReflected() {
  m_fReflectCooldown = sGVar_fMinTimeBetweenReflections;
  // A count of 1 picks B, 2 picks C, and 3 or more stays at D.
  if (m_nReflections <= 1)
    m_szTrailVFX = c_szVFX_KolrathConstantB;
  else if (m_nReflections == 2)
    m_szTrailVFX = c_szVFX_KolrathConstantC;
  else
    m_szTrailVFX = c_szVFX_KolrathConstantD;
  vRestartTrail();
}

void CShotKolrath::process(float dt) {
  CShotBase::process(dt);
  if (m_fReflectCooldown <= 0.0f) return;
  m_fReflectCooldown -= dt;
  // With a cooldown of 1.0 and steps of 0.25, the latch opens on the fourth step, after that
  // step's base flight.
  if (m_fReflectCooldown <= 0.0f) m_bShieldContact = false;
}
