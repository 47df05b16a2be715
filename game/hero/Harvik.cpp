// The hero: registration and script methods, construction and set-up, the frame, drawing,
// the saved record and the checkpoint.
#include "game/hero/Harvik.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/LocalTimeFactor.h"
#include "framework/actors/ActorGroup.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Shield.h"
#include "framework/EditorTools.h"
#include "game/actors/LinePath.h"
#include "game/props/DoorActor.h"
#include "game/props/MountableActor.h"
#include "game/weapons/WeaponBase.h"
#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "platform/sound/SoundGlobals.h"
#include "platform/storage/SaveFileHeader.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstring>
#include <new>

int CHarvik::fileVersion = 1;
bool g_bQuickThrow = false;

namespace {

const char kHarvikClass[] = "CHarvik";
const char kHarvikChannel[] = "character";

// The frame rate the hero's frame keeps as a running average.
float s_fAverageFrameRate = 30.0f;

// The upgrades of the active slot that the frame and the maximum health read.
const int kUpgradeFocusIncrease1 = 12;
// This upgrade and the next each add half of the base maximum in fGetHealthMax, whichever is
// unlocked first.
const int kUpgradeHealthIncrease1 = 16;
const int kUpgradeHealthIncrease2 = 17;

// Effects the set-up caches so that nothing loads during play.
const char* const kHarvikEffects[] = {
    "Hits\\Block\\Block_impact.lxa",
    "Characters\\Harvik\\Invincibility.lxa",
    "Characters\\Harvik\\Slide\\SlideDust1.lxa",
    "Characters\\Harvik\\Zipline.lxa",
    "Characters\\Harvik\\PowerUps\\Zarn_Invisible.lxa",
    "Characters\\Harvik\\PowerUps\\Zarn_Sonic_siren.lxa",
    "Characters\\Harvik\\Powerups\\LevelUp.lxa",
    "Characters\\Harvik\\ShieldClimb.lxa",
    "Hits\\ImpactFlash\\ImpactFlashStun.lxa",
    "Controller\\Platform.lxa",
    "Controller\\A_button.lxa",
    "Controller\\B_button.lxa",
    "Controller\\C_button.lxa",
    "Controller\\Z_button.lxa",
};

// The states in which the hero tells his enemy queue he is busy.
const EState kBusyStates[] = {S_HURT,           S_WEAPONIZE, S_DIE,       S_DEAD,       S_GROUND, S_GAMEPAD_ANIMATION,
                              S_WEAPONIZE_THROW, S_KNOCKBACK, S_ELECTROCUTE, S_KNOCKDOWN, S_GETUP};

// Without persistent data every upgrade reads as locked. The index is not checked here, so callers
// must pass a number inside the table.
bool bUpgradeUnlocked(int nUpgrade) {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[nUpgrade] != 0;
}

float fClamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// ---- The saved record: floats as big-endian 32-bit words ----

void writeHarvikFloats(COutStream& stream, const float* values, int count) {
  // The bit pattern is copied rather than the value converted, so a float comes back exactly as it
  // was saved. For example, 1.0f has the bits 0x3F800000 and is written as the bytes 3F 80 00 00.
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    uint8_t bytes[4];
    putBigEndian32(bytes, bits);
    stream.write(bytes, 4);
  }
}

// Returns false at the first short read. The values read before it have by then been overwritten,
// which is why loadState reads into locals and not into the hero.
bool readHarvikFloats(CInStream& stream, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t bytes[4];
    if (stream.read(bytes, 4) != 4) return false;
    const uint32_t bits = getBigEndian32(bytes);
    std::memcpy(&values[i], &bits, 4);
  }
  return true;
}

// Turns down NaN as well as the infinities, either of which would spread through any matrix built
// from the angles.
bool bAllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace

float CHarvik::fAverageFrameRate() { return s_fAverageFrameRate; }

// ---- Script methods ----------------------------------------------------------------------------

namespace {

// Takes the hero out of an argument block. The offset is the size of the result in front of him: 0
// for a void method, 4 for a result of one word, 12 for a vector. The method name must be the one
// being served, and callers must be ready for null.
CHarvik* scriptHarvik(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CHarvik>(offset, kHarvikClass, method);
}

void CHarvik_setHeading_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "setHeading")) hero->setHeading(a.number(4));
}

void CHarvik_vKnockdown_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vKnockdown")) hero->vKnockdown();
}

void CHarvik_vLevelUp_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vLevelUp")) hero->vLevelUp();
}

void CHarvik_enableShield_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "enableShield")) hero->vEnableShield(a.flag(4));
}

void CHarvik_enableEnemyTrackingCamera_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "enableEnemyTrackingCamera")) hero->m_bEnemyTrackingCamera = a.flag(4);
}

void CHarvik_setPlatformingMode_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "setPlatformingMode")) hero->m_bPlatformingMode = a.flag(4);
}

void CHarvik_vJumpToActor_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vJumpToActor")) hero->vJumpToActor(a.entity<CActor>(4));
}

void CHarvik_vDebugSonicCannon_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vDebugSonicCannon")) hero->vDebugSonicCannon(a.flag(4));
}

void CHarvik_vAlwaysUseCombatIdle_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vAlwaysUseCombatIdle")) hero->vAlwaysUseCombatIdle(a.flag(4));
}

void CHarvik_vAlwaysUseCombatCamera_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vAlwaysUseCombatCamera")) hero->m_bAlwaysUseCombatCamera = a.flag(4);
}

void CHarvik_vNeverUseCombatCamera_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vNeverUseCombatCamera")) hero->m_bNeverUseCombatCamera = a.flag(4);
}

// The shield's marks and the cursor (HarvikThrow.cpp).
void CHarvik_bIsInShieldFocusList_proxy(void* block) {
  // The result word at 0 is written on each path: with no hero or no shield the script reads
  // false.
  COstrelArguments a(block);
  const CHarvik* hero = scriptHarvik(a, 4, "bIsInShieldFocusList");
  const CShield* shield = hero ? hero->poGetShield() : nullptr;
  a.setBool(0, shield != nullptr && shield->bInQueuedTargetsList(a.entity<CActor>(8)));
}

void CHarvik_nCheckActorsInShieldFocus_proxy(void* block) {
  // A count of 0 stands both for no hero or shield and for a group with no actor in the list.
  COstrelArguments a(block);
  const CHarvik* hero = scriptHarvik(a, 4, "nCheckActorsInShieldFocus");
  const CShield* shield = hero ? hero->poGetShield() : nullptr;
  a.setWord(0, shield ? shield->nCheckActorsInTargetsList(a.object<CActorGroup>(8)) : 0);
}

void CHarvik_vecGetCursorScreenPos_proxy(void* block) {
  // The vector result fills bytes 0 to 11, so the hero is read at 12, and kZeroVector is given
  // when there is none.
  COstrelArguments a(block);
  CHarvik* hero = scriptHarvik(a, 12, "vecGetCursorScreenPos");
  a.setVector(0, hero ? hero->vecGetCursorScreenPos() : kZeroVector);
}

void CHarvik_pGetCursorTarget_proxy(void* block) {
  COstrelArguments a(block);
  const CHarvik* hero = scriptHarvik(a, 4, "pGetCursorTarget");
  a.setPointer(0, hero ? hero->poGetCursorTarget() : nullptr);
}

void CHarvik_fGetViewExtentsMinX_proxy(void* block) {
  // The lower bounds are the constant 0 with or without a hero; the upper bounds come from the
  // overlay's window width and height, and are 0 while there is no overlay.
  COstrelArguments a(block);
  scriptHarvik(a, 4, "fGetViewExtentsMinX");
  a.setNumber(0, 0.0f);
}

void CHarvik_fGetViewExtentsMaxX_proxy(void* block) {
  COstrelArguments a(block);
  const CHarvik* hero = scriptHarvik(a, 4, "fGetViewExtentsMaxX");
  a.setNumber(0, hero && gOverlay ? gOverlay->m_fWinWidth : 0.0f);
}

void CHarvik_fGetViewExtentsMinY_proxy(void* block) {
  COstrelArguments a(block);
  scriptHarvik(a, 4, "fGetViewExtentsMinY");
  a.setNumber(0, 0.0f);
}

void CHarvik_fGetViewExtentsMaxY_proxy(void* block) {
  COstrelArguments a(block);
  const CHarvik* hero = scriptHarvik(a, 4, "fGetViewExtentsMaxY");
  a.setNumber(0, hero && gOverlay ? gOverlay->m_fWinHeight : 0.0f);
}

void CHarvik_bIsCursorOnScreen_proxy(void* block) {
  // The result is at 0, the hero at 4 and the border at 8, in step with the signature exported in
  // initClass.
  COstrelArguments a(block);
  CHarvik* hero = scriptHarvik(a, 4, "bIsCursorOnScreen");
  a.setBool(0, hero != nullptr && hero->bIsCursorOnScreen(a.number(8)));
}

void CHarvik_vKnockBackToPoint_proxy(void* block) {
  // The script chooses the point but not the animation, whose name is fixed here.
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vKnockBackToPoint"))
    hero->vKnockBackToPointWithAnim(a.entity<CActor>(4), "knock_back_vexler_01");
}

void CHarvik_vGatherSpawnedPickups_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vGatherSpawnedPickups")) hero->vGatherSpawnedPickups();
}

void CHarvik_vSetShieldStuck_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "vSetShieldStuck")) hero->vSetShieldStuck(a.entity<CActor>(4));
}

void CHarvik_setTurretFlag_proxy(void* block) {
  COstrelArguments a(block);
  if (CHarvik* hero = scriptHarvik(a, 0, "setTurretFlag")) hero->m_bAttackableByTurrets = a.flag(4);
}

}  // namespace

// ---- Registration ------------------------------------------------------------------------------

CEntityClassType& CHarvik::registryEntry() {
  // A static inside the function is built on the first call, so the parent's entry, asked for in
  // the arguments, exists before this one whatever order the program's other statics are built in.
  static CEntityClassType type(kHarvikClass, &CHarvik::create, &fileVersion, 1, &CBCCharacter::registryEntry(),
                               sizeof(CHarvik), nullptr);
  return type;
}

// Gives null instead of throwing when memory runs out, so whoever calls it has to check.
CEntity* CHarvik::create() { return new (std::nothrow) CHarvik; }

void CHarvik::initClass(CEntityClassTypeRegistry* registry) {
  // The property is added only when registerClass returns true, whereas the tweaks and the script
  // exports below run on each call.
  if (registryEntry().registerClass(registry)) {
    typedef CEntityProperty P;
    registryEntry().add(P::kTypeFloat, "Jump Speed", "m_fJumpSpeed", ENTITY_MEMBER_OFFSET(CHarvik, m_fJumpSpeed),
                        true, 4);
  }
  vSetupTweaks();
  OstrelVirtualMachine::exportClass(kHarvikClass, "CBCCharacter", sizeof(CHarvik));
  // Each signature fixes where its proxy finds things in the block. "bool bIsCursorOnScreen(float
  // fBorder)" puts the result at 0, the hero at 4 and the border at 8, so changing a signature
  // means changing the offsets in its proxy too.
  const SOstrelNativeExport natives[] = {
      {"void setHeading(float fHeading)", CHarvik_setHeading_proxy},
      {"void vKnockdown()", CHarvik_vKnockdown_proxy},
      {"void vLevelUp()", CHarvik_vLevelUp_proxy},
      {"void enableShield(bool bEnable)", CHarvik_enableShield_proxy},
      {"void enableEnemyTrackingCamera(bool bEnable)", CHarvik_enableEnemyTrackingCamera_proxy},
      {"void setPlatformingMode(bool bEnabled)", CHarvik_setPlatformingMode_proxy},
      {"void vJumpToActor(@CActor poActor)", CHarvik_vJumpToActor_proxy},
      {"void vDebugSonicCannon(bool bEnable)", CHarvik_vDebugSonicCannon_proxy},
      {"void vAlwaysUseCombatIdle(bool bEnable)", CHarvik_vAlwaysUseCombatIdle_proxy},
      {"void vAlwaysUseCombatCamera(bool bEnable)", CHarvik_vAlwaysUseCombatCamera_proxy},
      {"void vNeverUseCombatCamera(bool bEnable)", CHarvik_vNeverUseCombatCamera_proxy},
      {"bool bIsInShieldFocusList(@CActor poActor)", CHarvik_bIsInShieldFocusList_proxy},
      {"int nCheckActorsInShieldFocus(@CActorGroup poActor)", CHarvik_nCheckActorsInShieldFocus_proxy},
      {"vector vecGetCursorScreenPos()", CHarvik_vecGetCursorScreenPos_proxy},
      {"@CActor pGetCursorTarget()", CHarvik_pGetCursorTarget_proxy},
      {"float fGetViewExtentsMinX()", CHarvik_fGetViewExtentsMinX_proxy},
      {"float fGetViewExtentsMaxX()", CHarvik_fGetViewExtentsMaxX_proxy},
      {"float fGetViewExtentsMinY()", CHarvik_fGetViewExtentsMinY_proxy},
      {"float fGetViewExtentsMaxY()", CHarvik_fGetViewExtentsMaxY_proxy},
      {"bool bIsCursorOnScreen(float fBorder)", CHarvik_bIsCursorOnScreen_proxy},
      {"void vKnockBackToPoint(@CActor pKnockBackToActor)", CHarvik_vKnockBackToPoint_proxy},
      {"void vGatherSpawnedPickups()", CHarvik_vGatherSpawnedPickups_proxy},
      {"void vSetShieldStuck(@CActor pWayPoint)", CHarvik_vSetShieldStuck_proxy},
      {"void setTurretFlag(bool bAttackableByTurrets)", CHarvik_setTurretFlag_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kHarvikClass, natives);
}

// ---- Construction and destruction --------------------------------------------------------------

CHarvik::CHarvik() {
  // The weapon handles are emptied before vInit, which goes through the weapon slots.
  for (CEntityHandle<CWeaponBase>& weapon : m_ahWeapon) weapon = CEntityHandle<CWeaponBase>();
  // Must come before vInit: that fills m_fHealth from fGetHealthMax, which multiplies this value.
  m_fHealthMax = fGetTweak_HealthMax();
  vInit();
  // Either allocation may give null. setup turns a null queue into an error, and the methods here
  // that change the state test m_poSM first.
  m_poEnemyQueue = new (std::nothrow) CEnemyQueue(this);
  m_poSM = new (std::nothrow) SM_Harvik;
}

CHarvik::~CHarvik() {
  // The shield is a dynamic actor of the level: it dies here and the level frees it.
  if (CShield* shield = m_hShield.ptr()) {
    // The shield can outlast the hero, so its link back to him is cleared before it is disabled.
    shield->vSetOwner(nullptr);
    if (gGameBase) gGameBase->enableActor(shield, false);
  }
  m_hShield = CEntityHandle<CShield>();
  delete m_poEnemyQueue;
  m_poEnemyQueue = nullptr;
  // Slow motion, the action target and the two loops are ended by hand because they act outside
  // this object and would otherwise go on after it.
  vSlowMotion_Deactivate();
  vActionTarget_Clear();
  m_hRailSlideLoop.stop();
  m_hZiplineLoop.stop();
}

// The base already counts its own part, so only the bytes CHarvik adds are taken from sizeof, and
// then the queue and state machine held on the heap.
int CHarvik::getMemorySizeInBytes() {
  return CBCCharacter::getMemorySizeInBytes() + static_cast<int>(sizeof(CHarvik) - sizeof(CBCCharacter)) +
         static_cast<int>(sizeof(CEnemyQueue) + sizeof(SM_Harvik));
}

// Puts the play state back to its start. The constructor runs it and setup runs it again, so it
// must stand being repeated on a hero already in use. It does not touch m_bShieldEnabled, the
// checkpoint or m_fHealthMax, which keep their values.
void CHarvik::vInit() {
  m_hShield = CEntityHandle<CShield>();
  vSetMeleeTarget(nullptr);
  m_hCounterTarget = CEntityHandle<CActor>();
  m_poCounterTarget = nullptr;
  m_hComboTarget = CEntityHandle<CActor>();
  m_hJumpTarget = CEntityHandle<CActor>();
  m_hPlatformingTarget = CEntityHandle<CActor>();
  m_poLinePath = nullptr;
  m_nMusicMode = 0;
  m_nLastMusicMode = -1;
  m_bAlwaysUseCombatIdle = false;
  m_bAlwaysUseCombatCamera = false;
  m_bNeverUseCombatCamera = false;
  m_bEnemyTrackingCamera = false;
  m_bPlatformingMode = false;
  m_bAttackableByTurrets = true;
  m_nIdleStance = 0;
  m_nFocusMax = sGVar_nFocus_InitialMax;
  m_nFocusUsable = sGVar_nFocus_InitialMax;
  m_fJumpSpeed = kDefaultJumpSpeed;
  // Full health includes the upgrades unlocked at this moment, not just the base maximum.
  m_fHealth = fGetHealthMax();
  if (gTimeFactor) m_fSavedTimeFactor = gTimeFactor->getCheatTimeFactor();
  // Numbers the tokens upward from 3: the first gets 3, the second 4 and so on.
  for (int i = 0; i < kMilestoneTokenCount; ++i) m_aeMilestoneTokens[i] = 3 + i;
  // Or-ed in, so flags already set on the actor stay.
  m_mGameActorFlags |= kHeroGameActorFlags;
  vSlowMotion_Deactivate();
  m_eQueuedEvent = -1;
  // Empty slots are passed over; each weapon present is told that its damage comes from the hero.
  for (int slot = 0; slot < kWeaponSlotCount; ++slot)
    if (CWeaponBase* weapon = poGetWeapon(slot)) weapon->vSetForcedDamageActor(this, nullptr);
  m_fCombatCameraTimer = 0.0f;
  m_fCameraUntouchedTimer = 0.0f;
  m_fTeeterTimer = 0.0f;
  m_fTeeterCooldown = 0.0f;
  m_fFallTimer = 0.0f;
  m_fDeathFadeTimer = 0.0f;
  m_fDeathFadeDelay = 0.0f;
  m_fComboTimer = 0.0f;
  m_fInvisibleTimer = 0.0f;
  m_fInvincibleTimer = 0.0f;
  m_fPoisonTimer = 0.0f;
  m_nPoisonHitsLeft = 0;
  m_fTimedEffectTimer = 0.0f;
  m_bTimedEffect = false;
  m_fOpacity = 1.0f;
  m_bInvisible = false;
  m_bAttackable = true;
  m_bDisplaySwitch = true;
}

// ---- Set-up ------------------------------------------------------------------------------------

bool CHarvik::setup(String& error, CStrList& warnings) {
  // The file name has to be in place before CBCCharacter::setup runs below. Without persistent
  // data the name already set is kept.
  if (gPersistentData) {
    DynamicString cit;
    gPersistentData->vGetHarvikCit(cit);
    charInfoFilename = cit;
  }
  vInit();
  if (!CBCCharacter::setup(error, warnings)) return false;
  // He stands as the level placed him until the stick turns him.
  m_fDesiredHeading = getOrientation().heading;
  // Filled a second time because the base set-up has run since vInit, and full health must follow
  // the m_fHealthMax that stands now.
  m_fHealth = fGetHealthMax();
  bGamepadTakeControl();
  if (poGetShield() == nullptr) {
    // Caches the shield's assets; the frame spawns the shield for play.
    if (CShield* shield = vSpawnShield()) {
      // m_hShield is deliberately not given this shield. It stays empty, so the first
      // vProcessShield finds none and spawns the one used in play.
      shield->vSetOwner(this);
      shield->setupShield();
      shield->die();
    }
  }
  // The constructor allocates without throwing, so running out of memory shows up here as a null
  // queue and ends the set-up with a message.
  if (m_poEnemyQueue == nullptr) {
    error = "CHarvik::setup - no enemy queue";
    return false;
  }
  if (!m_poEnemyQueue->setup(error, warnings)) return false;
  // The results of the sound caching are not looked at, so a sound that fails leaves the set-up
  // running, while an effect that fails in the loop below ends it.
  m_ahShieldClimbSound[0].cache("Play_ShieldClimb", error, warnings);
  m_ahShieldClimbSound[1].cache("Play_ShieldClimb", error, warnings);
  m_hRailSlideSound.cache("Play_ZarnRailSlide", error, warnings);
  m_hZiplineSound.cache("Play_ZiplineLoop", error, warnings);
  for (const char* effect : kHarvikEffects)
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  vActionTarget_Clear();
  vWeaponSetup();
  m_bTimedEffect = false;
  m_fTimedEffectTimer = 0.0f;
  m_hShieldSloMoSound.cache("Play_Shield_Slo_Mo", error, warnings);
  m_hTurretShootSound.cache("Play_Turret_Shoot", error, warnings);
  m_hShieldHitSound.cache("Play_ShieldHit", error, warnings);
  m_hShieldMissSound.cache("Play_ShieldMiss", error, warnings);
  vParkPickups();
  // The animation variables must be found before set-up can succeed; only then does he start in
  // the combat idle.
  if (!findAnimationVariables(error, warnings)) return false;
  m_modelInstance.bAnimation_PlayByName("idle_combat_01", 0, false, 0.0f, 0.0f, true, 1.0f);
  return true;
}

// One pickup of each kind made now and parked, so that drops later load nothing.
void CHarvik::vParkPickups() {
  // The loop steps through the enum by number, so the kinds from c_ePickup_Challenge to
  // c_ePickup_Invisible must stay consecutive. A kind that cannot be made is passed over and does
  // not fail the set-up.
  if (!gGameBase) return;
  for (int kind = c_ePickup_Challenge; kind <= c_ePickup_Invisible; ++kind) {
    CPickup* pickup = CPickup::poCreateOne(static_cast<EPickup>(kind), kZeroVector, kZeroVector, false);
    if (!pickup) continue;
    // Disabled before it goes to the recycler, so that no parked pickup is live in the level.
    pickup->enable(false);
    gGameBase->addActorToTransientRecycler(pickup);
  }
}

void CHarvik::vAddPossibleTarget(CActor* poActor, bool bForced) {
  CShield* shield = poGetShield();
  // Targets are gathered only while the shield is carried; a call at another time is dropped, not
  // kept for later.
  if (!shield || !poActor || !bShieldCarried()) return;
  // Only characters can be refused for being dead. Any other actor fails the cast and goes on to
  // the shield.
  if (CCharacter* character = dynamic_cast<CCharacter*>(poActor)) {
    if (!character->bAlive()) return;
  }
  shield->vAddPossibleTarget(poActor, bForced);
}

// Gives a set-up shield or null, having written the reason to the log. It first asks the recycler
// and creates a new one only when that has none. It neither stores the shield in m_hShield nor
// gives it an owner: both are left to the caller.
CShield* CHarvik::vSpawnShield() {
  if (!gGameBase) return nullptr;
  CShield* shield = dynamic_cast<CShield*>(gGameBase->getActorFromTransientRecycler("CShield"));
  if (shield == nullptr) {
    DynamicString error;
    CEntity* entity = gActorClassRegistry ? gActorClassRegistry->createByClassName("CShield", error) : nullptr;
    // The entity is kept apart from the cast result, so that an object of the wrong class can
    // still be deleted and told from no object at all.
    shield = dynamic_cast<CShield*>(entity);
    if (shield == nullptr) {
      if (entity != nullptr) {
        error = "not a shield class";
        delete entity;
      } else if (error.isEmpty()) {
        error = "no class registry";
      }
      REDTEXT(kHarvikChannel, "CShield::vSpawn(): %s\n", static_cast<const char*>(error));
      return nullptr;
    }
    // Only a newly created shield is added here; one from the recycler skips this step.
    gGameBase->addActorToList(shield);
  }
  DynamicString error;
  CStrList warnings;
  // The recycled shield is set up again too, so it does not carry over its last use. A failure
  // takes either kind off the list before deleting it, which keeps the list from pointing at freed
  // memory.
  if (!shield->setupGracefully(error, warnings)) {
    gGameBase->removeActorFromList(shield);
    deleteActor(shield);
    REDTEXT(kHarvikChannel, "CShield::vSpawn(): Can't set up actor.  %s\n", static_cast<const char*>(error));
    return nullptr;
  }
  // The destructor counts on this flag: a dynamic actor is freed by the level, so the hero only
  // disables it.
  shield->setActorFlags(shield->getActorFlags() | kFlagDynamic);
  return shield;
}

// ---- The frame ---------------------------------------------------------------------------------

void CHarvik::process(float dt) {
  // Targets deleted since the last frame read null from here on (the controls steer by them).
  poMeleeTarget();
  poNearestLinePath();
  // The raw pointer is refreshed from the handle each frame, so a counter target that is gone
  // reads as null instead of dangling.
  m_poCounterTarget = m_hCounterTarget.ptr();
  // 1-3: frame rate, health ceiling, the fall out of the world.
  if (dt != 0.0f) s_fAverageFrameRate = 0.9f * s_fAverageFrameRate + 0.1f * (1.0f / dt);
  if (m_fHealth > fGetHealthMax()) m_fHealth = fGetHealthMax();
  // Falling below kKillHeight goes straight to S_DEAD. A hero already in S_DIE is left to finish
  // that state.
  if (getWorldPosition().y < kKillHeight && !bInState(S_DIE) && m_poSM) m_poSM->s(S_DEAD);
  // 4: the locomotion states set the flag again; the drawn enemies of the queue.
  m_bGroundAheadWalkable = false;
  // Counted afresh each frame. With an empty queue the count stays 0 and vHandleEnemyVisibility is
  // not called.
  m_nDrawnEnemies = 0;
  if (m_poEnemyQueue && m_poEnemyQueue->nGetCount() > 0) {
    for (int i = 0; i < m_poEnemyQueue->nGetCount(); ++i) {
      const CCharacter* enemy = dynamic_cast<const CCharacter*>(m_poEnemyQueue->poGetActor(i));
      if (enemy && enemy->m_bDrawnThisFrame) ++m_nDrawnEnemies;
    }
    vHandleEnemyVisibility(m_nDrawnEnemies);
  }
  // 5: the shield.
  vProcessShield();
  // 6-8: camera timer, focus capacity, teeter cooldown.
  if (gGameBase) m_fCameraUntouchedTimer += gGameBase->m_fDt;
  // Worked out each frame, so an upgrade unlocked during play raises the maximum without a new
  // set-up.
  m_nFocusMax = nFocusCapacity();
  if (m_fTeeterCooldown > 0.0f) m_fTeeterCooldown = std::fmax(m_fTeeterCooldown - dt, 0.0f);
  // 9: invisibility.
  vProcessInvisibility(dt);
  vProcessInvincibility(dt);
  // 10-13: music, camera, shield targets, secrets.
  m_nLastMusicMode = m_nMusicMode;
  // The mode of the frame before has just been put aside, so comparing the two afterwards shows
  // whether this call changed it.
  vUpdateCameraOverrideAndMusic(dt);
  // No scan is made in S_THROW, so a throw under way does not gain targets from here.
  if (!bInState(S_THROW)) vScanForShieldTargets(dt);
  vProcessSecretObjects();
  // 14: the timed effect follows the hero until it runs out.
  vProcessTimedEffect(dt);
  // 15-17: line path, smoothed height, platforming target.
  vProcessTraversalTargets(dt);
  // 18: combo timer.
  const bool bComboPaused = bInState(S_ATTACK) || bInState(S_COUNTERATTACK) || bInState(S_WEAPONIZE) ||
                            bInState(S_SHIELDFOCUS);
  // The timer measures the pause between attacks. It runs only with live controls and outside the
  // four states above, and the combo is lost once the pause grows longer than the limit.
  if (m_bControlsLive && !bComboPaused) {
    m_fComboTimer += dt;
    if (m_fComboTimer > sGVar_fComboCountResetTime) {
      m_nComboCount = 0;
      m_ePendingMoveDescription = -1;
    }
  } else {
    // An attack, or controls taken away, restarts the pause from zero but keeps the combo count.
    m_fComboTimer = 0.0f;
  }
  // 19: the guard direction (the animation variables replace it while blocking).
  m_fBlockHeading = wrapPi(m_fCameraHeading - m_fCameraStickAngle);
  // 20: where the button prompts hang, then the action targets.
  vUpdatePromptAnchor();
  vActionTarget_Update();
  // 21: debug spheres.
  if (sGVar_bShowMeleeTargetSpheres) {
    // poMeleeTarget() has to be called before m_poMeleeTarget is read, since it is the call that
    // drops a deleted target.
    if (poMeleeTarget()) drawDebugSphere(m_poMeleeTarget->getWorldPosition(), 1.3f);
    if (CActor* combo = m_hComboTarget.ptr()) drawDebugSphere(combo->getWorldPosition(), 2.4f);
  }
  // 22-26: animation variables, slow motion, the queue, the combat character, focus.
  processAnimationVariables(dt);
  vSlowMotion_Process(dt);
  if (m_poEnemyQueue) m_poEnemyQueue->process(dt);
  CBCCharacter::process(dt);
  vFocus_Update(dt);
  // 27-28: busy for the queue; attackable for the AI.
  if (m_poEnemyQueue) m_poEnemyQueue->vSetOwnerBusy(this, bBusyForEnemies());
  // Rewritten each frame from these two conditions, so a value set elsewhere lasts no longer than
  // this line. Going through a door shields him from attack, but other paired animations do not.
  m_bAttackable = !m_bInvisible && !bSyncingWith<CDoorActor>();
  // 29-30: poison, the telegraphed-area flag.
  vProcessPoison(dt);
  // Cleared as the last step, so whatever raises the flag must do so again for each frame in which
  // he stands in such an area.
  m_bInDangerArea = false;
}

void CHarvik::vProcessShield() {
  // The handle comes up empty on the first frame and whenever the shield has been deleted, and
  // both cases lead to a new one. A shield that exists is only ever switched on here;
  // vEnableShield does the switching off.
  CShield* shield = poGetShield();
  if (shield == nullptr) {
    shield = vSpawnShield();
    if (shield == nullptr) return;  // warned; tried again next frame
    m_hShield = CEntityHandle<CShield>(shield);
    shield->vSetOwner(this);
    if (gGameBase) gGameBase->enableActor(shield, m_bShieldEnabled);
    shield->bSetAttachMode(1);
    // Moved to the hero at once, so that it does not start from wherever it was made or last used.
    shield->warpToEulerAngles(getWorldPosition(), getOrientation());
  } else if (m_bShieldEnabled && !shield->isEnabled() && gGameBase) {
    gGameBase->enableActor(shield, true);
  }
}

// The first upgrade makes 4 of 3, and each of the next three adds one. With none the capacity is
// 3, with upgrades 12 and 13 it is 5, and with 12 to 15 it is 7.
int CHarvik::nFocusCapacity() const {
  int capacity = bUpgradeUnlocked(kUpgradeFocusIncrease1) ? 4 : 3;
  for (int upgrade = kUpgradeFocusIncrease1 + 1; upgrade <= kUpgradeFocusIncrease1 + 3; ++upgrade)
    if (bUpgradeUnlocked(upgrade)) ++capacity;
  return capacity;
}

void CHarvik::vProcessInvisibility(float dt) {
  const float fFadeTime = sGVar_fInvisibleFadeTime;
  const float fLow = sGVar_fInvisibleOpacity;
  // The global switch starts a spell just as the power-up flag continues one, and it is cleared
  // with the flag when the time is up, so it gives one spell and not a lasting state.
  if (m_bInvisible || sGVar_bInvisible) {
    if (sGVar_bInvisible && !m_bInvisible) {
      m_fInvisibleTimer = 0.0f;
      m_bInvisible = true;
    }
    m_fInvisibleTimer += dt;
    // Opacity falls in a straight line from 1 to fLow and then stays there. With fLow 0.2 and a
    // fade of 2 s, half a second gives 1 - 0.8 * 0.25 = 0.8. A fade time of zero jumps to fLow,
    // which also avoids the division.
    m_fOpacity = fFadeTime != 0.0f ? 1.0f - (1.0f - fLow) * fClamp01(m_fInvisibleTimer / fFadeTime) : fLow;
    if (m_fInvisibleTimer >= sGVar_fInvisibleTime) {
      sGVar_bInvisible = false;
      // Set to zero because the same timer now measures the fade back.
      m_fInvisibleTimer = 0.0f;
      m_bInvisible = false;
    }
  } else if (m_fOpacity < 1.0f) {
    // The fade back climbs from fLow to 1: with fLow 0.2 and a fade of 2 s, one second gives 0.2 +
    // 0.8 * 0.5 = 0.6. At full opacity the branch is no longer entered and the timer rests.
    m_fInvisibleTimer += dt;
    m_fOpacity = fFadeTime != 0.0f ? fLow + (1.0f - fLow) * fClamp01(m_fInvisibleTimer / fFadeTime) : 1.0f;
  }
}

void CHarvik::vProcessTimedEffect(float dt) {
  if (!m_bTimedEffect) return;
  // An id of 0 means there is no effect to move or kill, yet the time still runs down so that
  // m_bTimedEffect is cleared.
  if (m_nTimedEffectId != 0) gFx.setEffectPositionAndOrientation(m_nTimedEffectId, getWorldPosition(), getOrientation());
  m_fTimedEffectTimer -= dt;
  if (m_fTimedEffectTimer > 0.0f) return;
  if (m_nTimedEffectId != 0) gFx.killEffect(m_nTimedEffectId);
  m_nTimedEffectId = 0;
  m_bTimedEffect = false;
}

void CHarvik::vProcessTraversalTargets(float dt) {
  const CVector& position = getWorldPosition();
  // The call fills the time, the distance and the nearest point along with the path it returns.
  m_poLinePath = poPickLinePath(position, m_fNearestLinePathTime, m_fNearestLinePathDistance, m_vecLinePathPoint);
  // A zip line is ignored in S_ZIPFALL, so he does not take hold again of the line he is falling
  // from. Otherwise its point is moved 8 units below the line.
  if (m_poLinePath && m_poLinePath->m_bZipLine) {
    if (bInState(S_ZIPFALL))
      m_poLinePath = nullptr;
    else
      m_vecLinePathPoint.y -= 8.0f;
  }
  // The handle is set from the final choice, after the zip line test, so it agrees with the raw
  // pointer and can later show that the path was deleted.
  m_hNearestLinePath = CEntityHandle<CLinePath>(m_poLinePath);
  if (m_poLinePath && sGVar_bShowPlatformingSpheres) drawDebugSphere(m_vecLinePathPoint, 1.0f);
  if (!bInState(S_ROLLFORWARD) && !bInState(S_ATTACK)) {
    // The smoothed height follows at 40 units a second at most. At 30 frames a second that is 1.33
    // units a frame, so a step of 5 units is caught up in four frames. It stands still during a
    // roll or an attack.
    const float fStep = 40.0f * dt;
    const float fDelta = position.y - m_fSmoothedHeight;
    m_fSmoothedHeight += fDelta > fStep ? fStep : (fDelta < -fStep ? -fStep : fDelta);
  }
  // This limit holds in a roll or an attack too, so the smoothed height stays within 10 units of
  // the real one. With the smoothed height at 20 and the hero dropped to 0, it becomes 10 at once.
  if (m_fSmoothedHeight > position.y + 10.0f) m_fSmoothedHeight = position.y + 10.0f;
  if (m_fSmoothedHeight < position.y - 10.0f) m_fSmoothedHeight = position.y - 10.0f;
  m_hPlatformingTarget = CEntityHandle<CActor>(poPickPlatformingTarget(m_vecPlatformingPoint));
  if (m_hPlatformingTarget.ptr() && sGVar_bShowPlatformingSpheres) drawDebugSphere(m_vecPlatformingPoint, 1.0f);
}

void CHarvik::vUpdatePromptAnchor() {
  CActor* target = m_hPlatformingTarget.ptr();
  m_vecPromptAnchor = target ? m_vecPlatformingPoint : getWorldPosition();
  if (target == nullptr) return;
  // The first matching kind decides. A shield climb lifts the point by 6, a pole swing replaces
  // it, and other targets are set on the floor unless they are a line path or carry the flag that
  // skips the ray.
  if (target->bGetGameActorFlag(c_mGameActorFlag_ShieldClimb)) {
    m_vecPromptAnchor.y += 6.0f;
  } else if (target->bGetGameActorFlag(c_mGameActorFlag_PoleSwing)) {
    // A pole uses its own position and x axis instead of the platforming point, so the prompt
    // keeps to one side of the pole however he approaches.
    m_vecPromptAnchor = target->getWorldPosition() -
                        target->getOrientationMatrix().getBodyXAxisInInertialSpace() * sgVar_fPoleOffset;
    m_vecPromptAnchor.y += 10.0f;
  } else if (dynamic_cast<CLinePath*>(target) == nullptr &&
             !target->bGetGameActorFlag(c_mGameActorFlag_SkipPlatformRaycast)) {
    m_vecPromptAnchor.y = getFloorHeight(m_vecPromptAnchor, nullptr, nullptr, nullptr) + 1.5f;
  }
}

bool CHarvik::bInPairedAnimationNotWithDoor() const {
  return m_modelInstance.bSync_IsSyncing() && !bSyncingWith<CDoorActor>();
}

bool CHarvik::bBusyForEnemies() {
  // Some states make him busy whatever he is animating. In S_SYNC he is busy unless his partner is
  // a mountable actor, and in the remaining states any paired animation counts, one with a door
  // included.
  for (EState state : kBusyStates)
    if (bInState(state)) return true;
  if (bInState(S_SYNC)) return !bSyncingWith<CMountableActor>();
  return m_modelInstance.bSync_IsSyncing();
}

void CHarvik::vProcessPoison(float dt) {
  m_bPoisonTicked = false;
  if (m_nPoisonHitsLeft <= 0) return;
  // A paired animation with live controls ends the poison altogether, and the hits still left are
  // dropped.
  if (m_modelInstance.bSync_IsSyncing() && m_bControlsLive) {
    m_nPoisonHitsLeft = 0;
    m_fPoisonTimer = 0.0f;
    return;
  }
  // The exact comparison is true while the timer still holds a whole interval, before any time is
  // taken off, so the start of an interval shows as a tick without doing damage.
  if (m_fPoisonTimer == sGVar_fPoison_Interval) m_bPoisonTicked = true;
  m_fPoisonTimer -= dt;
  if (m_fPoisonTimer > 0.0f) return;
  --m_nPoisonHitsLeft;
  m_bPoisonTicked = true;
  // The interval is added, not assigned, so the overshoot carries over. With an interval of 1 s, a
  // timer of 0.02 and a frame of 0.05 s, it goes to -0.03 and then 0.97, and the hits keep their
  // average rate. At most one hit falls in a frame.
  m_fPoisonTimer += sGVar_fPoison_Interval;
  // The damage is cut to the health left: with 3 health and 5 damage he loses 3 and ends on
  // exactly 0.
  vHealth_Adjust(-std::fmin(sGVar_fPoison_Damage, m_fHealth));
  if (m_fHealth <= 0.0f) {
    bProcessEvent(E_DIE, this);
    m_nPoisonHitsLeft = 0;
    m_fPoisonTimer = 0.0f;
  }
}

void CHarvik::drawDebugSphere(const CVector& centre, float fRadius) {
  gEd.queueSphere(centre, fRadius, 0, 0xFFFFFFFFu, 1, nullptr);
}

// ---- Drawing, enabling, processing -------------------------------------------------------------

CDisplayListNode* CHarvik::addToDisplayList(CDisplayList& displayList) {
  // Null means that nothing was added, here by the debug switch and below when the base declines.
  if (!sGVar_bRenderHarvik) return nullptr;
  CDisplayListNode* node = CBCCharacter::addToDisplayList(displayList);
  if (node == nullptr) return nullptr;
  if (m_bDisplaySwitch) node->m_nFlags |= kNodeShadowCaster;
  node->m_nFlags &= ~kNodeCheapShadowCaster;
  return node;
}

void CHarvik::onEnabled(bool bEnabled) {
  if (!bEnabled) {
    // Done before the base call, because a disabled hero gets no frame in which slow motion could
    // run out.
    vSlowMotion_Deactivate();
  }
  CBCCharacter::onEnabled(bEnabled);
}

bool CHarvik::bProcessingEnabled() const { return sGVar_bProcessHarvik && CBCCharacter::bProcessingEnabled(); }

// ---- Health, heading, warp, shield, checkpoint -------------------------------------------------

float CHarvik::fGetHealthMax() {
  // The two halves are added, not multiplied: a base of 100 gives 150 with one upgrade and 200
  // with both.
  float fFactor = 1.0f;
  if (bUpgradeUnlocked(kUpgradeHealthIncrease1)) fFactor += 0.5f;
  if (bUpgradeUnlocked(kUpgradeHealthIncrease2)) fFactor += 0.5f;
  return m_fHealthMax * fFactor;
}

void CHarvik::setHeading(float fDegrees) {
  // Scripts speak in degrees and the engine in radians; the factor is pi / 180, so 90 becomes
  // about 1.5708.
  const float fHeading = fDegrees * 0.01745329238474369f;
  CEulerAngles orientation = getOrientation();
  orientation.heading = fHeading;
  // A copy is handed over, so the position passed in cannot change while the call is moving the
  // hero.
  const CVector position = getWorldPosition();
  setPosEulerAngles(&position, &orientation);
  // The wanted heading is set with the real one and the turn left over is cleared, or he would
  // turn back to his old heading on the next frames. The view is told as well so that it faces the
  // same way.
  m_fDesiredHeading = fHeading;
  m_fDeltaHeading = 0.0f;
  if (gMainView) gMainView->vForcePlayerHeading(fHeading);
}

void CHarvik::vWarpCharacter(const CVector& position, const CMatrix& orientation, bool bResetHeading) {
  // The base is passed false because the heading reset is done here, where the hero's camera and
  // turning values can be set along with it.
  CBCCharacter::vWarpCharacter(position, orientation, false);
  m_fDesiredHeading = getOrientation().heading;
  if (!bResetHeading) return;
  // Turned into degrees and back, which leaves the same angle apart from rounding.
  const float fHeading = (getOrientation().heading * 57.2957763671875f) * 0.01745329238474369f;
  m_fDesiredHeading = fHeading;
  m_fCameraTargetHeading = fHeading;
  m_fDeltaHeading = 0.0f;
  CEulerAngles angles = getOrientation();
  angles.heading = fHeading;
  setPosEulerAngles(&position, &angles);
  if (gMainView) gMainView->vForcePlayerHeading(fHeading);
}

void CHarvik::vResetShieldForUse() {
  if (!m_bShieldEnabled) return;
  if (CShield* shield = poGetShield()) shield->vRestoreToNormal();
}

void CHarvik::vEnableShield(bool bEnable) {
  // The flag is kept even when there is no shield yet, and vProcessShield uses it when it spawns
  // one.
  m_bShieldEnabled = bEnable;
  if (CShield* shield = poGetShield())
    if (gGameBase) gGameBase->enableActor(shield, bEnable);
}

void CHarvik::moveToCheckPointPos() {
  CMatrix orientation;
  // The checkpoint is stored as angles, while the warp takes a matrix. Passing true also turns the
  // camera, so play resumes looking the way the checkpoint faces.
  orientation.genMatrix(m_oCheckPointOrient);
  vWarpCharacter(m_vecCheckPointPos, orientation, true);
  soundEventGlobal("Play_TempMusic");
}

void CHarvik::vKnockdown() {
  if (m_poSM) m_poSM->s(S_KNOCKDOWN);
}

void CHarvik::vJumpToActor(CActor* poActor) {
  // A null actor empties the handle and leaves the old target position in place, and he goes into
  // the roll all the same.
  m_hJumpTarget = CEntityHandle<CActor>(poActor);
  if (poActor) m_vecJumpTargetPos = poActor->getWorldPosition();
  if (m_poSM) m_poSM->s(S_ROLLFORWARD);
}

void CHarvik::vAlwaysUseCombatIdle(bool bEnable) {
  m_bAlwaysUseCombatIdle = bEnable;
  // An idle already playing is changed at once; in other states only the flag is set. Switching
  // off clears the flag and does not restart the animation.
  if (bEnable && bInState(S_IDLE)) {
    m_nIdleStance = 1;
    vPlayIdleAnimation();
  }
}

// ---- Saved state -------------------------------------------------------------------------------

int CHarvik::getSaveStateSize() { return CBCCharacter::getSaveStateSize() + kHarvikSaveStateSize; }

// Adds 25 bytes after the base's record: three floats of position, three of angles and one byte
// for the shield. loadState reads them in this same order, and kHarvikSaveStateSize has to agree
// with the total.
void CHarvik::saveState(COutStream& stream) {
  CBCCharacter::saveState(stream);
  const float position[3] = {m_vecCheckPointPos.x, m_vecCheckPointPos.y, m_vecCheckPointPos.z};
  const float angles[3] = {m_oCheckPointOrient.pitch, m_oCheckPointOrient.heading, m_oCheckPointOrient.bank};
  writeHarvikFloats(stream, position, 3);
  writeHarvikFloats(stream, angles, 3);
  const uint8_t bShieldEnabled = m_bShieldEnabled ? 1 : 0;
  stream.write(&bShieldEnabled, 1);
}

// Reads into locals and tests everything before storing any of it, so a failure leaves the
// checkpoint and the shield flag as they were. The base part has already been loaded by then and
// is not undone.
bool CHarvik::loadState(CInStream& stream, String& error) {
  if (!CBCCharacter::loadState(stream, error)) return false;
  float position[3];
  float angles[3];
  uint8_t bShieldEnabled = 0;
  if (!readHarvikFloats(stream, position, 3)) {
    error = "CHarvik::loadState - error reading nCheckPointPos";
    return false;
  }
  if (!readHarvikFloats(stream, angles, 3)) {
    error = "CHarvik::loadState - error reading oOrient";
    return false;
  }
  if (stream.read(&bShieldEnabled, 1) != 1) {
    error = "CHarvik::loadState - error reading bShieldEnabled";
    return false;
  }
  // A damaged save must not put the hero outside the world.
  if (!isValidPosition(CVector(position[0], position[1], position[2]))) {
    error = "CHarvik::loadState - nCheckPointPos outside the world";
    return false;
  }
  if (!bAllFinite(angles, 3)) {
    error = "CHarvik::loadState - oOrient not finite";
    return false;
  }
  // saveState writes 0 or 1, so any other value shows that the record is damaged or that reading
  // has slipped out of step.
  if (bShieldEnabled > 1) {
    error.printf("CHarvik::loadState - bad bShieldEnabled %d", static_cast<int>(bShieldEnabled));
    return false;
  }
  // From here nothing can fail, so the checkpoint and the shield flag change together.
  m_vecCheckPointPos = CVector(position[0], position[1], position[2]);
  m_oCheckPointOrient = CEulerAngles(angles[0], angles[1], angles[2]);
  m_bShieldEnabled = bShieldEnabled != 0;
  return true;
}
