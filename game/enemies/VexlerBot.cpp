// The robot foot soldier: the enemy class pattern on its own machine and character info,
// the health floor of 1 and the flash of its damage materials.
#include "game/enemies/VexlerBot.h"

#include "anim/CharacterInfo.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/enemies/VexlerMecha.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"

#include <new>

// Runs a one-brain robot whose hits are trimmed before they can empty its health, and which
// flashes between two material sets when hurt. setup looks up both sets, vAdjustHurtValues trims
// the hit and winds the two flash timers, and vProcessDamageFlash steps them at the start of each
// frame. Death comes on leaving the paired kill, where vStateExit_SyncKill calls vDead. The flash
// times and the stepping rule belong to CVexlerMecha, so a change there reaches this robot as
// well.
int CVexlerBot::fileVersion = 1;
SAICharacterTweaks CVexlerBot::sGVar_oTweaks;
const char* const CVexlerBot::kCharacterInfoFile = "vexlerbot.cit";
// This name and the next have to match variants in the character info file; if either is not
// found, setup leaves the robot without its flash.
const char* const CVexlerBot::kVariantStandard = "standard";
const char* const CVexlerBot::kVariantDamage = "dmg_mtrl_swap";

// Its only finisher (46) is the death the hero's finisher plays.
const CGameModelInstance::SAnimationLookup CVexlerBot::s_aoAnimationLookup[] = {
    {0, "idle_combat_01"}, {16, "walk_forward"}, {46, "death"},          {67, "dmg_heavy"},      {68, "dmg_heavy"},
    {69, "dmg_heavy"},     {70, "dmg_heavy"},    {71, "dmg_heavy"},      {72, "dmg_light"},      {73, "dmg_light"},
    {74, "dmg_light"},     {75, "dmg_light"},    {76, "dmg_light"},      {77, "idle_combat_01"}, {87, "idle_combat_01"},
    {90, "atk_melee_01"},  {96, "walk_forward"}, {125, "walk_forward"},
};
const int CVexlerBot::s_nAnimationLookupCount =
    static_cast<int>(sizeof(s_aoAnimationLookup) / sizeof(s_aoAnimationLookup[0]));

// ---- Registration ----------------------------------------------------------------------------------

CEntity* CVexlerBot::CreateFunc() { return new (std::nothrow) CVexlerBot; }

CEntityClassType& CVexlerBot::registryEntry() {
  static CEntityClassType type("CVexlerBot", &CVexlerBot::CreateFunc, &fileVersion, 1, &CAICharacter::registryEntry(),
                               sizeof(CVexlerBot), nullptr);
  return type;
}

void CVexlerBot::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CVexlerBot", "CAICharacter", -1);
  vSetUpTweakValues_AICharacter("Enemy_VexlerBot", sGVar_oTweaks);
  // The flash is tuned on the robot boss's page; registering it again only re-points it.
  CVexlerMecha::vSetUpTweakValues_DamageMtrl();
}

// ---- Construction ----------------------------------------------------------------------------------

CVexlerBot::CVexlerBot() {
  m_poSM = new SM_VexlerBot;
  charInfoFilename = kCharacterInfoFile;
  // Without awareness it never perceives: its one brain drives it.
  m_eAwarenessTweakPage = -1;
  // The start slot and the spawned slot must be the same one, as the robot has no other brain to
  // fall back on.
  m_nBrainSlotAtSetup = kBrainActive;
  vBrainSpawn(this, kBrainActive, "VexlerBot");
  m_paoAnimationLookup = s_aoAnimationLookup;
  m_nAnimationLookupCount = s_nAnimationLookupCount;
}

CVexlerBot::~CVexlerBot() {}

int CVexlerBot::getMemorySizeInBytes() {
  return CAICharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CVexlerBot) - sizeof(CAICharacter));
}

bool CVexlerBot::setup(String& error, CStrList& warnings) {
  m_fMtrlSwapTimer = 0.0f;
  m_fMtrlFlashTimer = 0.0f;
  // Set again ahead of the parent's set-up, so the robot uses this file even if the name was
  // changed after construction.
  charInfoFilename = kCharacterInfoFile;
  // Cleared before anything can fail, so a refused set-up leaves no pointer to a variant from an
  // earlier one.
  m_poVariant_Standard = m_poVariant_Damage = m_poVariant_Current = nullptr;
  if (!CAICharacter::setup(error, warnings)) return false;
  const CCharacterInfoVariant* standard = m_poCharInfo ? m_poCharInfo->getVariant(kVariantStandard) : nullptr;
  const CCharacterInfoVariant* damage = m_poCharInfo ? m_poCharInfo->getVariant(kVariantDamage) : nullptr;
  // A missing variant costs the flash and nothing more: both pointers stay null and set-up still
  // succeeds. If both are missing, the warning names the standard one.
  if (!standard || !damage) {
    warnings.addf("CVexlerBot::setup - %s: '%s' lacks the variant '%s'; the robot will not flash", getName(),
                  static_cast<const char*>(charInfoFilename), standard ? kVariantDamage : kVariantStandard);
    return true;
  }
  m_poVariant_Standard = m_poVariant_Current = standard;
  m_poVariant_Damage = damage;
  // Errors from caching end in this string and do not refuse the robot, while warnings still reach
  // the caller's list.
  DynamicString ignored;
  const_cast<CCharacterInfoVariant*>(standard)->cache(ignored, warnings);
  const_cast<CCharacterInfoVariant*>(damage)->cache(ignored, warnings);
  return true;
}

void CVexlerBot::process(float dt) {
  // The flash goes first because the parent's frame may end the robot, and no member could be
  // touched after that.
  vProcessDamageFlash(dt);
  CAICharacter::process(dt);
}

// ---- The damage flash ------------------------------------------------------------------------------

void CVexlerBot::vShowVariant(const CCharacterInfoVariant* poVariant) {
  m_poVariant_Current = poVariant;
  // Just the materials are applied, so the model itself stays as it is. Null is recorded as the
  // current variant but leaves the look unchanged.
  if (poVariant) poVariant->setupModelInstanceForMtrlsOnly(&m_modelInstance);
}

void CVexlerBot::vProcessDamageFlash(float dt) {
  // Without both variants there is nothing to flash between.
  if (m_poVariant_Standard && m_poVariant_Damage &&
      CVexlerMecha::bDamageFlashStep(m_fMtrlFlashTimer, m_fMtrlSwapTimer, m_poVariant_Current, m_poVariant_Standard,
                                     m_poVariant_Damage, dt))
    vShowVariant(m_poVariant_Current);
}

void CVexlerBot::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                   const SDamageInfo& damage, bool bTestOnly) {
  // A test call gets the damage back untrimmed and starts no flash.
  if (bTestOnly) return;
  // Trims a hit that would bring health to zero or below: 10 health hit for 12 takes 9 and leaves
  // 1. At 1 health or less the damage becomes 0.
  if (m_fHealth - fDamage <= 0.0f) fDamage = m_fHealth > 1.0f ? m_fHealth - 1.0f : 0.0f;
  // Tested after the trimming, so a hit cut to 0 does not flash. A further hit restarts both
  // timers at their full times and does not add to them.
  if (fDamage > 0.0f) {
    m_fMtrlSwapTimer = CVexlerMecha::sGvar_fDamageMtrlSwapTime;
    m_fMtrlFlashTimer = CVexlerMecha::sGvar_fDamageMtrlFlashTime;
  }
}

// ---- Weapons, actions and states ---------------------------------------------------------------------

void CVexlerBot::vWeaponSetup() {
  // A robot that lost its fist has it again on the next frame.
  if (!poGetWeapon(0)) poAddWeapon("CMeleeVexlerBot", eWeaponLocation_LeftHand, nullptr, "d_l_hand", "punchL", nullptr);
}

void CVexlerBot::vSetUpAIAction(const char* szAction) {
  // Chasing queues a melee through its own event, while the melee action below asks for the punch
  // itself.
  if (szAction && __qev_stricmp(szAction, "Chase") == 0) {
    bProcessEvent(E_QUEUEMELEE, nullptr);
  } else if (szAction && __qev_stricmp(szAction, "Melee") == 0) {
    bProcessEvent(E_MELEE, nullptr);
  } else {
    CAICharacter::vSetUpAIAction(szAction);
  }
}

void CVexlerBot::vStateSetup_ControlMethod() {
  // With no health left the robot goes to the cinema event, and the return keeps the parent from
  // setting up control for it.
  if (m_fHealth <= 0.0f) {
    bProcessEvent(E_CINEMA, nullptr);
    return;
  }
  CAICharacter::vStateSetup_ControlMethod();
}

void CVexlerBot::vStateExit_SyncKill() {
  // The death event may delete the robot: asked through a handle.
  CEntityHandle<CActor> hSelf(this);
  // The robot dies when the paired kill ends and not when it begins, so it is still there to play
  // its half of the animation. The parent's exit follows only if the object survived.
  vDead(false);
  if (hSelf.ptr()) CAICharacter::vStateExit_SyncKill();
}

const char* CVexlerBot::szGetAnimation_OtherSync(const char* szMine) {
  // This is the animation that row 46 of the lookup table plays, so the two names have to change
  // together. Other names, and null, are handed back unchanged.
  if (szMine && __qev_stricmp(szMine, "death") == 0) return "vexler_death";
  return szMine;
}
