// The giant robot boss: registration, tuning and script methods, set-up, the frame, the
// damage flash, the part hits and the fists. Its attacks are in VexlerMechaAttacks.cpp.
#include "game/enemies/VexlerMecha.h"

#include "actors/Emitter.h"
#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimation.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/ActorAnimationEvents.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/ai/AICharacter.h"
#include "game/flow/DamageInfo.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/WeaponBase.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <new>

int CVexlerMechaBase::fileVersion = 1;
int CVexlerMecha::fileVersion = 1;
// One tuning record serves all robots. initClass hands the addresses of its members to the
// variable table, so an edited value reaches each robot at once.
SVexlerMechaTweaks CVexlerMecha::sGVar_oTweaks;
float CVexlerMecha::sGvar_fDamageMtrlSwapTime = 0.1f;
float CVexlerMecha::sGvar_fDamageMtrlFlashTime = 1.0f;
// These three arrays run in parallel with kMechaBeamPages: index 0 is the laser, 1 the searching
// spotlight, 2 the spotlight's hit beam. Code that picks a record by number depends on that order.
SProjectileLightTweaks CVexlerMecha::sGVar_aoLight[3];
SProjectileTweaks CVexlerMecha::sGVar_aoProjectile[3];
SProjectileBeamTweaks CVexlerMecha::sGVar_aoBeam[3];
const char* const CVexlerMecha::kCharacterInfoFile = "vexlerMecha.cit";
const char* const CVexlerMecha::kSpotlightVFX = "Weapon\\Hits\\Laser\\VexlerSpotlight.lxa";
const char* const CVexlerMecha::kLaserTag = "laser";

namespace {

const char kMechaClass[] = "CVexlerMecha";
const char kMechaPage[] = "Enemy_VexlerMecha";
const char kMechaAIChannel[] = "AI";
const char kMechaVariantStandard[] = "standard";
const char kMechaVariantDamage[] = "dmg_mtrl_swap";
// The order is fixed by the beam record arrays: initClass binds page i to record i, so swapping
// two names here would swap their tuning.
const char* const kMechaBeamPages[3] = {"VexlerMechaLaser", "VexlerMechaSpotlight", "VexlerMechaSpotlightHit"};
const char* const kMechaAreas[3] = {"CAreaOfEffect_VexlerArtillery", "CAreaOfEffect_VexlerCavalry",
                               "CAreaOfEffect_VexlerSpotlight"};
// Only these can reach the robot's body.
const char kMechaHitters[] = "CBeamVexlerMecha|CShotBase|CShield";
const float kMechaBlend = 0.2f;

// A row names its float by a pointer to member, so the tables stay constant and are tied to
// sGVar_oTweaks only when they are inserted. Members of another type, such as
// nCavalry_AOEPerAttack and bMiniGame_Debug, cannot be rows and get inserts of their own in
// initClass.
struct SMechaFloatRow {
  const char* szLabel;
  float SVexlerMechaTweaks::*pMember;
  float fMin, fMax, fStep;
};

// The page's floats before the flash pair, in their order.
const SMechaFloatRow kMechaRowsBefore[] = {
    {"Cavalry_TimeBetween", &SVexlerMechaTweaks::fCavalry_TimeBetween, 0, 30, 0.3f},
    {"Cavalry_TimeBetweenAOE", &SVexlerMechaTweaks::fCavalry_TimeBetweenAOE, 0, 5, 0.05f},
    {"Cavalry_MinDistanceForward", &SVexlerMechaTweaks::fCavalry_MinDistanceForward, 0, 100, 1},
    {"Cavalry_MaxDistanceForward", &SVexlerMechaTweaks::fCavalry_MaxDistanceForward, 0, 100, 1},
    {"Cavalry_DistanceVariance", &SVexlerMechaTweaks::fCavalry_DistanceVariance, 0, 100, 1},
    {"Cavalry_MaxDistanceLeftRight", &SVexlerMechaTweaks::fCavalry_MaxDistanceLeftRight, 0, 50, 0.5f},
    {"Laser_AnimPitchMin", &SVexlerMechaTweaks::fLaser_AnimPitchMin, -90, 90, 2},
    {"Laser_AnimPitchTotal", &SVexlerMechaTweaks::fLaser_AnimPitchTotal, 1, 180, 2},
    {"Laser_AnimHeadingMin", &SVexlerMechaTweaks::fLaser_AnimHeadingMin, -90, 90, 2},
    {"Laser_AnimHeadingTotal", &SVexlerMechaTweaks::fLaser_AnimHeadingTotal, 1, 180, 2},
    {"Laser_Damage", &SVexlerMechaTweaks::fLaser_Damage, 0, 10000, 100},
    {"Laser_TargetOffsetY", &SVexlerMechaTweaks::fLaser_TargetOffsetY, -5, 5, 0.1f},
};
// A table apart from the first, because the bool MiniGame_Debug is inserted between the two and a
// row can hold only a float.
const SMechaFloatRow kMechaRowsMiniGame[] = {
    {"MiniGame_ShieldOffset", &SVexlerMechaTweaks::fMiniGame_ShieldOffset, -2, 2, 0.05f},
    {"Spotlight_DetectRadius", &SVexlerMechaTweaks::fSpotlight_DetectRadius, 0, 20, 0.2f},
};
// These go in last on the page, after the flash pair and the set-up of the beam records.
const SMechaFloatRow kMechaRowsAfter[] = {
    {"Spotlight_HitBeamWidth", &SVexlerMechaTweaks::fSpotlight_HitBeamWidth, 0, 20, 0.2f},
    {"Spotlight_PreShrinkTime", &SVexlerMechaTweaks::fSpotlight_PreShrinkTime, 0, 5, 0.05f},
    {"Spotlight_ShrinkTime", &SVexlerMechaTweaks::fSpotlight_ShrinkTime, 0, 5, 0.05f},
};

// Taking the array by reference lets the compiler deduce its length, so a row can be added without
// changing a count. gGVars is not tested here: call it only where the table is known to exist, as
// initClass does inside its own test.
template <int N>
void vMechaInsertRows(const SMechaFloatRow (&rows)[N]) {
  for (const SMechaFloatRow& row : rows)
    gGVars->insertPersistentFloat(kMechaPage, row.szLabel, &(CVexlerMecha::sGVar_oTweaks.*row.pMember), row.fMin, row.fMax,
                                  row.fStep, eUnitDimensionNone);
}

// ---- Script methods ----

CVexlerMecha* poScriptMecha(const COstrelArguments& a, const char* method) {
  // Slot 0 of the argument block holds the robot the script called the method on. The class and
  // method names go along for the lookup; on a null result the proxy does nothing.
  return a.thisEntity<CVexlerMecha>(0, kMechaClass, method);
}

// Makes one free function per script method, in the form the export table needs. Call is pasted
// behind "mecha->", so it may be a method call or an assignment to a public member, as the three
// vulnerable flags use it. The arguments are read only once the robot has been found.
#define MECHA_PROXY(Method, Call)                                        \
  void CVexlerMecha_##Method##_proxy(void* block) {                     \
    COstrelArguments a(block);                                          \
    if (CVexlerMecha* mecha = poScriptMecha(a, #Method)) mecha->Call;     \
  }

// The numbers are offsets into the argument block in steps of 4, with the robot at 0 and the first
// argument at 4. vSpotlightAdd shows the full run: path actor at 4, speed at 8, key at 12,
// ping-pong at 16. They must follow the parameter order of the declarations in initClass_IMPL; a
// new parameter in the middle shifts the ones behind it.
MECHA_PROXY(vPlayAnimationLoop, vPlayAnimation(a.text(4), true))
MECHA_PROXY(vPlayAnimationOnce, vPlayAnimation(a.text(4), false))
MECHA_PROXY(vSetLaserStartTarget, vSetLaserStartTarget(a.entity<CActor>(4)))
MECHA_PROXY(vSetLaserChaseTarget, vSetLaserChaseTarget(a.entity<CActor>(4)))
MECHA_PROXY(vArtilleryEnable, vArtilleryEnable(a.flag(4)))
MECHA_PROXY(vCavalryEnable, vCavalryEnable(a.flag(4)))
MECHA_PROXY(vLaserForceEnable, vLaserSetMode(CVexlerMecha::eLaser_On))
MECHA_PROXY(vLaserForceDisable, vLaserSetMode(CVexlerMecha::eLaser_Off))
MECHA_PROXY(vLaserReset, vLaserSetMode(CVexlerMecha::eLaser_Animation))
MECHA_PROXY(vLaserSetSpeed, vLaserSetSpeed(a.number(4)))
MECHA_PROXY(vSetLeftArmVulnerable, m_bVulnerableLeftArm = a.flag(4))
MECHA_PROXY(vSetRightArmVulnerable, m_bVulnerableRightArm = a.flag(4))
MECHA_PROXY(vSetHeadVulnerable, m_bVulnerableHead = a.flag(4))
MECHA_PROXY(vVFXAttachToBone, vVFXAttachToBone(a.entity<CActor>(4), a.text(8)))
MECHA_PROXY(vSpotlightAdd, vSpotlightAdd(a.entity<CActor>(4), a.number(8), a.integer(12), a.flag(16)))
MECHA_PROXY(vSpotlightDisable, vSpotlightDisable())
MECHA_PROXY(vStartFlashing, vStartFlashing())
MECHA_PROXY(vStopFlashing, vStopFlashing())

#undef MECHA_PROXY

}  // namespace

// ---- Registration ----------------------------------------------------------------------------

CEntityClassType& CVexlerMechaBase::registryEntry() {
  // A static inside the function is built on the first call, so a derived class can ask for its
  // parent's entry without depending on the order in which source files are initialised. The null
  // in the factory's place means that this class itself cannot be created by name.
  static CEntityClassType type("CVexlerMechaBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CVexlerMechaBase), nullptr);
  return type;
}

void CVexlerMechaBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  // The robot's own export names its parent by this same string, so the two must change together.
  OstrelVirtualMachine::exportClass("CVexlerMechaBase", "CActor", -1);
}

void CVexlerMechaBase::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CActor::createNetworkEntity(mode, owner);
}

// The non-throwing new gives the caller null when memory runs out instead of an exception.
CEntity* CVexlerMecha::CreateFunc() { return new (std::nothrow) CVexlerMecha; }

CEntityClassType& CVexlerMecha::registryEntry() {
  static CEntityClassType type(kMechaClass, &CVexlerMecha::CreateFunc, &fileVersion, 1, &CVexlerMechaBase::registryEntry(),
                               sizeof(CVexlerMecha), nullptr);
  return type;
}

// Properties are described by their offset in the object, so one registration serves all robots.
// The vulnerable flags are not among them: they are run-time state, cleared by set-up and changed
// by the script.
void CVexlerMecha::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeHActor, "ArtilleryTrigger", "m_hActor_ArtilleryTrigger",
           ENTITY_MEMBER_OFFSET(CVexlerMecha, m_hActor_ArtilleryTrigger), true, sizeof(CEntityHandle<CActor>));
  // Rows of this table must be CEventCommand members, since the loop below registers each with
  // that type and that size.
  const struct {
    const char* szLabel;
    const char* szTag;
    uintptr_t nOffset;
  } events[] = {
      {"FistLeft Event", "m_oEventCommand_FistLeft", ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_FistLeft)},
      {"FistRight Event", "m_oEventCommand_FistRight", ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_FistRight)},
      {"ArmLaseredLeft Event", "m_oEventCommand_ArmLaseredLeft",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_ArmLaseredLeft)},
      {"ArmLaseredRight Event", "m_oEventCommand_ArmLaseredRight",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_ArmLaseredRight)},
      {"HeadLasered Event", "m_oEventCommand_HeadLasered",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_HeadLasered)},
      {"MiniGameEndLeft Event", "m_oEventCommand_MiniGameEndLeft",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_MiniGameEndLeft)},
      {"MiniGameEndRight Event", "m_oEventCommand_MiniGameEndRight",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_MiniGameEndRight)},
      {"MiniGameEndHead Event", "m_oEventCommand_MiniGameEndHead",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_MiniGameEndHead)},
      {"SpotlightHit Event", "m_oEventCommand_SpotlightHit",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_oEventCommand_SpotlightHit)},
  };
  for (const auto& e : events) type.add(P::kTypeEventCommand, e.szLabel, e.szTag, e.nOffset, true, sizeof(CEventCommand));
  // The same scheme for text: each row must be a DynamicString member. The three part names are
  // compared with the model's part names in bHitPart, and an empty one never matches.
  const struct {
    const char* szLabel;
    const char* szTag;
    uintptr_t nOffset;
  } texts[] = {
      {"LeftArmVulnerablePart", "m_szLeftArmVulnerablePart",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_szLeftArmVulnerablePart)},
      {"RightArmVulnerablePart", "m_szRightArmVulnerablePart",
       ENTITY_MEMBER_OFFSET(CVexlerMecha, m_szRightArmVulnerablePart)},
      {"HeadVulnerablePart", "m_szHeadVulnerablePart", ENTITY_MEMBER_OFFSET(CVexlerMecha, m_szHeadVulnerablePart)},
      {"Character info file", "charInfoFilename", ENTITY_MEMBER_OFFSET(CVexlerMecha, charInfoFilename)},
  };
  for (const auto& t : texts) type.add(P::kTypeString, t.szLabel, t.szTag, t.nOffset, true, sizeof(DynamicString));
}

// It tests the table itself, so it can also be called from outside initClass.
void CVexlerMecha::vSetUpTweakValues_DamageMtrl() {
  if (!gGVars) return;
  // At a swap time of 0 the swap timer never rises above zero, and the materials change on each
  // frame of the flash.
  gGVars->insertPersistentFloat(kMechaPage, "Mtrl Swap Time", &sGvar_fDamageMtrlSwapTime, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  // At a flash time of 0 vStartFlashing leaves the flash timer at zero, so no flash starts.
  gGVars->insertPersistentFloat(kMechaPage, "Mtrl Flash Time", &sGvar_fDamageMtrlFlashTime, 0.0f, 5.0f, 0.1f,
                                eUnitDimensionNone);
}

// The properties are added only when registerClass reports success; the script export and the
// tweak pages follow either way.
void CVexlerMecha::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass(kMechaClass, "CVexlerMechaBase", -1);
  // Without a variable table the tuning keeps its built-in defaults and the beam records are not
  // filled here. The script methods are exported all the same, since that call stands outside the
  // block.
  if (gGVars) {
    gGVars->insertPersistentFloat(kMechaPage, "Artillery_TimeBetween", &sGVar_oTweaks.fArtillery_TimeBetween, 0.0f, 30.0f,
                                  0.3f, eUnitDimensionNone);
    // The lower bound of 1 keeps at least one strike in each cavalry attack.
    gGVars->insertPersistentInt(kMechaPage, "Cavalry_AOEPerAttack", &sGVar_oTweaks.nCavalry_AOEPerAttack, 1, 100, 1);
    vMechaInsertRows(kMechaRowsBefore);
    gGVars->insertPersistentBool(kMechaPage, "MiniGame_Debug", &sGVar_oTweaks.bMiniGame_Debug);
    vMechaInsertRows(kMechaRowsMiniGame);
    vSetUpTweakValues_DamageMtrl();
    for (int i = 0; i < 3; ++i) {
      // All three beams start from the same light values, and the lights get no page rows here,
      // unlike the projectile and beam records next to them.
      sGVar_aoLight[i] = SProjectileLightTweaks{255, 0, 255, 0.0f, 20.0f, 20.0f, 1.0f, {}};
      SetupProjectileTweaks(sGVar_aoProjectile[i], kMechaBeamPages[i]);
      SetupBeamTweaks(sGVar_aoBeam[i], kMechaBeamPages[i]);
    }
    vMechaInsertRows(kMechaRowsAfter);
    // The labels stand in the order of afBeamDamage, so index 0 is easy, 1 normal and 2 hard;
    // whoever reads the array by difficulty relies on this.
    const char* const damage[3] = {"Damage_Easy", "Damage_Normal", "Damage_Hard"};
    for (int i = 0; i < 3; ++i)
      gGVars->insertPersistentFloat("VexlerMechaBeam_Damage", damage[i], &sGVar_oTweaks.afBeamDamage[i], 0.0f, 10000.0f,
                                    100.0f, eUnitDimensionNone);
  }
  initClass_IMPL();
}

void CVexlerMecha::initClass_IMPL() {
  // Each declaration must agree with its proxy in the order and type of the parameters, because
  // the proxy reads the block by offset and cannot notice a mismatch. Default values, as in
  // vSpotlightAdd, live only in the declaration: the proxy reads all four arguments on each call.
  static const SOstrelNativeExport natives[] = {
      {"void vPlayAnimationLoop(string szAnimation)", &CVexlerMecha_vPlayAnimationLoop_proxy},
      {"void vPlayAnimationOnce(string szAnimation)", &CVexlerMecha_vPlayAnimationOnce_proxy},
      {"void vSetLaserStartTarget(@CActor poActor)", &CVexlerMecha_vSetLaserStartTarget_proxy},
      {"void vSetLaserChaseTarget(@CActor poActor)", &CVexlerMecha_vSetLaserChaseTarget_proxy},
      {"void vArtilleryEnable(bool bEnable)", &CVexlerMecha_vArtilleryEnable_proxy},
      {"void vCavalryEnable(bool bEnable)", &CVexlerMecha_vCavalryEnable_proxy},
      {"void vLaserForceEnable()", &CVexlerMecha_vLaserForceEnable_proxy},
      {"void vLaserForceDisable()", &CVexlerMecha_vLaserForceDisable_proxy},
      {"void vLaserReset()", &CVexlerMecha_vLaserReset_proxy},
      {"void vLaserSetSpeed(float fSpeed)", &CVexlerMecha_vLaserSetSpeed_proxy},
      {"void vSetLeftArmVulnerable(bool bVulnerable)", &CVexlerMecha_vSetLeftArmVulnerable_proxy},
      {"void vSetRightArmVulnerable(bool bVulnerable)", &CVexlerMecha_vSetRightArmVulnerable_proxy},
      {"void vSetHeadVulnerable(bool bVulnerable)", &CVexlerMecha_vSetHeadVulnerable_proxy},
      {"void vVFXAttachToBone(@CEmitter poEmitter, string szBone)", &CVexlerMecha_vVFXAttachToBone_proxy},
      {"void vSpotlightAdd(@CActor poLinePathActor, float fSpeed = 0.0f, int nKey = 0, bool bPingPong = false)",
       &CVexlerMecha_vSpotlightAdd_proxy},
      {"void vSpotlightDisable()", &CVexlerMecha_vSpotlightDisable_proxy},
      {"void vStartFlashing()", &CVexlerMecha_vStartFlashing_proxy},
      {"void vStopFlashing()", &CVexlerMecha_vStopFlashing_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kMechaClass, natives);
  initClass_IMPL_MiniGame();
}

// ---- Construction ------------------------------------------------------------------------------

CVexlerMecha::CVexlerMecha()
    : m_oEventCommand_FistLeft("void VexlerMecha_onFistLeft()", 0),
      m_oEventCommand_FistRight("void VexlerMecha_onFistRight()", 0),
      m_oEventCommand_ArmLaseredLeft("void VexlerMecha_onArmLaseredLeft()", 0),
      m_oEventCommand_ArmLaseredRight("void VexlerMecha_onArmLaseredRight()", 0),
      m_oEventCommand_HeadLasered("void VexlerMecha_onHeadLasered()", 0),
      m_oEventCommand_MiniGameEndLeft("void VexlerMecha_onMiniGameEndLeft(bool bSuccess)", 4),
      m_oEventCommand_MiniGameEndRight("void VexlerMecha_onMiniGameEndRight(bool bSuccess)", 4),
      m_oEventCommand_MiniGameEndHead("void VexlerMecha_onMiniGameEndHead(bool bSuccess)", 4),
      m_oEventCommand_SpotlightHit("void VexlerMecha_onSpotlightHit()", 0) {
  // Gives the property a value from the start; bSetupCharacterInfo assigns the same name again.
  charInfoFilename = kCharacterInfoFile;
}

// The beams are entities of their own that the robot knows only through handles, so they have to
// be ended here or they could outlast it.
CVexlerMecha::~CVexlerMecha() {
  vBeamKill(m_hBeam_Laser);
  vBeamKill(m_hBeam_MiniGame);
  vSpotlightDisable();
  vBeamKill(m_hBeam_SpotlightHit);
}

int CVexlerMecha::getMemorySizeInBytes() {
  // CVexlerMechaBase does not override this method, so the difference is taken from CActor and
  // covers the members of both robot classes.
  return CActor::getMemorySizeInBytes() + static_cast<int>(sizeof(CVexlerMecha) - sizeof(CActor));
}

void CVexlerMecha::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CVexlerMechaBase::createNetworkEntity(mode, owner);
}

// ---- Set-up ------------------------------------------------------------------------------------

bool CVexlerMecha::bSetupCharacterInfo(String& error, CStrList& warnings) {
  // The fixed name replaces whatever the property held, so a value set from outside has no
  // influence on which file is loaded.
  charInfoFilename = kCharacterInfoFile;
  m_poCharInfo = CCharacterInfoManager::getCharacterInfo(charInfoFilename, nullptr, 0, error, warnings);
  if (!m_poCharInfo) return false;
  // The standard variant is a must, since it supplies the model; without it set-up fails with a
  // message. The damage variant is looked up later, in setup, and may be absent.
  const CCharacterInfoVariant* standard = m_poCharInfo->getVariant(kMechaVariantStandard);
  if (!standard) {
    error.printf("Error finding variant '%s' in cit file '%s'", kMechaVariantStandard,
                 static_cast<const char*>(charInfoFilename));
    return false;
  }
  // getVariant hands out a const pointer while cache changes the variant, hence the cast.
  if (!const_cast<CCharacterInfoVariant*>(standard)->cache(error, warnings)) return false;
  // This has to happen before setup reaches m_oModelInstance.setup, which loads the model by this
  // name.
  m_oModelInstance.setModelName(standard->getModelName());
  return true;
}

bool CVexlerMecha::setup(String& error, CStrList& warnings) {
  // Cleared first, so that a set-up that fails further down leaves no variants from an earlier run
  // and process skips the flash.
  m_poVariant_Standard = m_poVariant_Damage = m_poVariant_Current = nullptr;
  if (!bSetupCharacterInfo(error, warnings)) return false;
  if (!CActor::setup(error, warnings)) return false;
  if (!m_oModelInstance.setup(this, error, warnings)) return false;
  // The box comes from the model, so it can be asked for only after the model's own set-up; if the
  // model has none, the actor's box stays as it was.
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  // The robot poses its own model, through the second base of CVexlerMechaBase. The model instance
  // is a member, so the pointer cannot outlive the robot.
  m_oModelInstance.setPoser(this);

  // The spotlight effect and the three strike areas are all required: the first that cannot be
  // cached ends the set-up.
  if (!gFx.cacheEffect(kSpotlightVFX, error, warnings)) return false;
  for (const char* area : kMechaAreas)
    if (!CAreaOfEffect::bCreateTempAndCache(error, warnings, area)) return false;
  // An event without script text is optional and is skipped. One that has text must bind, or
  // set-up fails with its error.
  for (CEventCommand* event :
       {&m_oEventCommand_FistLeft, &m_oEventCommand_FistRight, &m_oEventCommand_ArmLaseredLeft,
        &m_oEventCommand_ArmLaseredRight, &m_oEventCommand_HeadLasered, &m_oEventCommand_MiniGameEndLeft,
        &m_oEventCommand_MiniGameEndRight, &m_oEventCommand_MiniGameEndHead, &m_oEventCommand_SpotlightHit})
    if (!event->getData().isEmpty() && !event->setup(error)) return false;

  // Set-up may run again on a live robot, so beams and lights of the earlier run are ended first.
  // This must come before vResetAttacks, which sets the spotlight count to zero and so forgets
  // which entries are in use.
  vBeamKill(m_hBeam_Laser);
  vBeamKill(m_hBeam_MiniGame);
  vSpotlightDisable();
  vBeamKill(m_hBeam_SpotlightHit);

  // Pre-load the beams so that the first shot costs no load.
  const struct {
    const char* szClass;
    const char* szCore;
    const char* szEnd;
    bool bRequired;
  } beams[] = {
      {"CBeamVexlerMecha", "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaser",
       "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserCap", true},
      {"CBeamVexlerSpotlight", "fx\\Weapon\\Projectiles\\Lasers\\Laser_Yellow", nullptr, false},
      {"CBeamVexlerSpotlight", "fx\\Weapon\\Projectiles\\Lasers\\GiantVexlerLaserred", nullptr, false},
  };
  for (const auto& b : beams) {
    CBeamBase* beam = dynamic_cast<CBeamBase*>(CProjectile_Base::CreateProjectile(b.szClass));
    if (!beam) {
      // Only the laser is required. A spotlight beam that cannot be made is passed over and does
      // not stop the set-up.
      if (!b.bRequired) continue;
      error.printf("CVexlerMecha::setup: can't create %s", b.szClass);
      return false;
    }
    beam->SetBeamMtrl(0, b.szCore);
    if (b.szEnd) beam->SetBeamMtrlEndCap(0, b.szEnd);
    beam->setupProjectile();
    // The beam was needed only for loading its materials. No handle to it is kept, so it is ended
    // on the spot.
    beam->die();
  }

  // A fist is made only when its handle no longer leads to a weapon, so a repeated set-up keeps
  // the existing pair and does not add a second one.
  if (!m_hFistLeft.ptr())
    m_hFistLeft = CEntityHandle<CWeaponBase>(
        CWeaponBase::poCreate(this, "CMeleeVexlerMecha", eWeaponLocation_LeftHand, nullptr, "d_l_hand", "punchL", nullptr));
  if (!m_hFistRight.ptr())
    m_hFistRight = CEntityHandle<CWeaponBase>(CWeaponBase::poCreate(this, "CMeleeVexlerMecha",
                                                                    eWeaponLocation_RightHand, nullptr, "d_r_hand",
                                                                    "punchR", nullptr));
  // It takes the laser's aim from the robot's present position and heading, so both must be final
  // by now.
  vResetAttacks();
  // No part can be hurt until the script opens it.
  m_bVulnerableLeftArm = m_bVulnerableRightArm = m_bVulnerableHead = false;
  vMiniGameReset();
  // The flags are added to those the actor already has, so nothing set earlier is lost.
  setActorFlags(getActorFlags() | kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  m_fMtrlSwapTimer = m_fMtrlFlashTimer = 0.0f;

  m_poVariant_Standard = m_poCharInfo->getVariant(kMechaVariantStandard);
  // Null when the file has no damage variant. The set-up still succeeds, and process then leaves
  // the materials alone.
  m_poVariant_Damage = m_poCharInfo->getVariant(kMechaVariantDamage);
  for (const CCharacterInfoVariant* variant : {m_poVariant_Standard, m_poVariant_Damage}) {
    // A failure to cache the materials is not fatal: the error text goes into a throw-away string,
    // while warnings still reach the caller.
    DynamicString ignored;
    if (variant) const_cast<CCharacterInfoVariant*>(variant)->cache(ignored, warnings);
  }
  // The model was set up from the standard variant, so this matches what is on screen. With both
  // timers at zero, the first frame has nothing to apply.
  m_poVariant_Current = m_poVariant_Standard;
  return true;
}

// Puts the attacks into their idle state: artillery and cavalry off, no spotlights, no chase
// target, and the laser left to the animation. It only changes values and ends no beam, so the
// caller must have done that before.
void CVexlerMecha::vResetAttacks() {
  m_hActor_LaserChase = CEntityHandle<CActor>();
  m_bArtilleryOn = m_bCavalryOn = m_bCavalryAttacking = false;
  m_fArtilleryTimer = m_fCavalryTimer = 0.0f;
  m_nCavalryStrike = 0;
  m_eLaserMode = eLaser_Animation;
  m_fLaserSpeed = 0.0f;
  // Gives the laser a direction before the script names a target. A robot at (10, 0, 0) facing (0,
  // 0, 1) aims at (10, 0, 50).
  m_vecLaserAim = getWorldPosition() + vecGetForwardXZ() * 50.0f;
  m_nSpotlightCount = 0;
  m_fSpotlightHitTimer = 0.0f;
}

// ---- The frame ---------------------------------------------------------------------------------

bool CVexlerMecha::bDamageFlashStep(float& fFlashTimer, float& fSwapTimer, const CCharacterInfoVariant*& rpoShown,
                                    const CCharacterInfoVariant* poStandard, const CCharacterInfoVariant* poDamage,
                                    float dt) {
  // With a swap time of 0.1, a flash time of 1.0 and frames of 0.04 s, the swap timer runs 0.06,
  // 0.02, -0.02: the damage materials appear on the third frame and the timer goes back to 0.08.
  // The state belongs to the caller and comes in by reference, so another class can run the same
  // flash on its own timers.
  if (fFlashTimer > 0.0f) {
    fFlashTimer -= dt;
    // The end is tested before the swap, so a swap due on the last frame cannot leave the damage
    // materials on.
    if (fFlashTimer <= 0.0f) {
      rpoShown = poStandard;
      return true;
    }
    fSwapTimer -= dt;
    if (fSwapTimer > 0.0f) return false;
    // Adding the time, rather than setting it, carries the overshoot into the next interval and
    // keeps the average pace. A call swaps at most once: a long frame that takes the timer from
    // 0.1 to -0.25 leaves it at -0.15, and the next frame swaps again.
    fSwapTimer += sGvar_fDamageMtrlSwapTime;
    rpoShown = rpoShown == poStandard ? poDamage : poStandard;
    return true;
  }
  // Reached while no flash runs. vStopFlashing clears only the flash timer, so this is where a
  // flash cut short gets its standard materials back, on the following frame.
  if (rpoShown == poStandard) return false;
  rpoShown = poStandard;
  return true;
}

// Only the materials change; the model and its running animation stay. A null variant is recorded
// but leaves the present materials on the model.
void CVexlerMecha::vShowVariant(const CCharacterInfoVariant* poVariant) {
  m_poVariant_Current = poVariant;
  if (poVariant) poVariant->setupModelInstanceForMtrlsOnly(&m_oModelInstance);
}

// A hit during a flash starts both timers afresh and leaves the shown variant as it is. The first
// change comes one swap time later, not at once.
void CVexlerMecha::vStartFlashing() {
  m_fMtrlSwapTimer = sGvar_fDamageMtrlSwapTime;
  m_fMtrlFlashTimer = sGvar_fDamageMtrlFlashTime;
}

void CVexlerMecha::process(float dt) {
  // Without both variants there is nothing to flash between.
  if (m_poVariant_Standard && m_poVariant_Damage &&
      bDamageFlashStep(m_fMtrlFlashTimer, m_fMtrlSwapTimer, m_poVariant_Current, m_poVariant_Standard,
                       m_poVariant_Damage, dt))
    vShowVariant(m_poVariant_Current);
  // The attacks run before the animation moves on, so what they read from the model's pose is the
  // pose of the previous frame.
  vArtilleryProcess(dt);
  vCavalryProcess(dt);
  vLaserProcess(dt);
  vSpotlightProcess(dt);
  m_oModelInstance.vAnimation_Process(dt);
  // Last, so that attached actors follow the pose the animation has just reached.
  positionAttachedActors();
}

CDisplayListNode* CVexlerMecha::addToDisplayList(CDisplayList& displayList) {
  // The robot obeys the same switch as the AI characters, though it is not one of them. Null means
  // that nothing was added to the list.
  if (!CAICharacter::sGVar_oPage.bRenderEnemies || !m_oModelInstance.getModelPtr()) return nullptr;
  // instance and instanceRestore form a pair around the model's node. An early return between them
  // would leave the robot's transform on the display list.
  instance(displayList);
  CDisplayListNode* node = addDfmInstanceToDisplayList(displayList, &m_oModelInstance, this, nullptr, nullptr, nullptr);
  displayList.instanceRestore();
  // The frame number is stored only when a node was really made, so a robot that adds nothing does
  // not count as seen.
  if (node) setLastVisibleFrame(gFrameNumber);
  return node;
}

bool CVexlerMecha::collideWithMe(CCollisionInfo& info) {
  const CActor* source = info.m_poSourceActor;
  // The cheap type test spares the test against the whole skeletal model for all other actors, and
  // a collision without a source actor is no hit.
  if (!source || !source->isOfType(kMechaHitters)) return false;
  return collideWithMySkeletalModel(info, m_oModelInstance);
}

// ---- Animation events --------------------------------------------------------------------------

void CVexlerMecha::animationEventHandler(const SAnimationEvent* event) {
  if (!event) return;
  // Kind 0 is a signal for the robot's own code; other kinds are played on the robot and its
  // model.
  if (event->m_kind == 0)
    processAnimationSignal(event);
  else
    playAnimationAssetEvent(*this, m_oModelInstance, *event);
}

void CVexlerMecha::processAnimationSignal(const SAnimationEvent* event) {
  // The method is public and can be called without animationEventHandler, so it checks event and
  // kind again and reports a bad call.
  if (!event) {
    REDTEXT(kMechaAIChannel, "CVexlerMecha::processAnimationSignal: event NULL\n");
    return;
  }
  if (event->m_kind != 0) {
    REDTEXT(kMechaAIChannel, "CVexlerMecha::processAnimationSignal: wrong event type: %d\n", event->m_kind);
    return;
  }
  // A signal only calls the fist's script event; the fist weapons are not touched here. Other
  // signal numbers are ignored.
  if (event->m_index == kSignalFistLeft)
    vCallEvent(m_oEventCommand_FistLeft);
  else if (event->m_index == kSignalFistRight)
    vCallEvent(m_oEventCommand_FistRight);
}

// Passes no arguments, so it suits only the events declared without parameters. The three
// MiniGameEnd events expect a bool and cannot be raised through it.
void CVexlerMecha::vCallEvent(const CEventCommand& event) {
  if (!event.getData().isEmpty()) event.call(nullptr, 0, nullptr);
}

// ---- Part hits ---------------------------------------------------------------------------------

bool CVexlerMecha::bHitPart(const char* szPart, bool bVulnerable, const DynamicString& szName,
                            const CEventCommand& event) {
  // Part names are compared without regard to case. A vulnerable part whose event is unset counts
  // as not hit, so it does not flash either.
  if (!bVulnerable || szName.isEmpty() || __qev_stricmp(szPart, szName) != 0 || event.getData().isEmpty())
    return false;
  // The event may delete the robot: flash through a handle.
  CEntityHandle<CActor> hSelf(this);
  vCallEvent(event);
  if (hSelf.ptr()) vStartFlashing();
  // Reads no member, because the robot may be gone by now.
  return true;
}

// The robot has no health, so the amount of damage is never read: what counts is which model part
// was struck. True means that a part took the hit.
bool CVexlerMecha::getHurt(SDamageInfo& damage) {
  const int part = damage.collisionNotify.m_result.m_context.m_entity.m_nIndex2;
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  // The index comes from the collision record, so it is checked against the present model before
  // it is used.
  if (part < 0 || !model || part >= model->getPartCount()) return false;
  // The stored name need not be terminated inside its field.
  char name[SDeformableModelPart::kNameSize + 1];
  // The whole field is copied and a zero put behind it, so a name that fills the field to its last
  // byte still ends properly for the comparison.
  std::copy_n(model->part(part)->m_name, SDeformableModelPart::kNameSize, name);
  name[SDeformableModelPart::kNameSize] = '\0';
  // The chain stops at the first part that takes the hit, so one hit raises at most one event,
  // with the left arm tried first. It also means that no member is read after an event that
  // deleted the robot; the name compared is a local copy.
  return bHitPart(name, m_bVulnerableLeftArm, m_szLeftArmVulnerablePart, m_oEventCommand_ArmLaseredLeft) ||
         bHitPart(name, m_bVulnerableRightArm, m_szRightArmVulnerablePart, m_oEventCommand_ArmLaseredRight) ||
         bHitPart(name, m_bVulnerableHead, m_szHeadVulnerablePart, m_oEventCommand_HeadLasered);
}

// ---- Script methods ----------------------------------------------------------------------------

void CVexlerMecha::vPlayAnimation(const char* szAnimation, bool bLoop) {
  // Loop and once differ only in the last argument, -3 or -2. The result is dropped, so the script
  // does not learn whether the animation was found.
  m_oModelInstance.bAnimation_PlayByName(szAnimation, 0, true, kMechaBlend, 0.0f, true, 1.0f, bLoop ? -3 : -2);
}

void CVexlerMecha::vVFXAttachToBone(CActor* poEmitter, const char* szBone) {
  // The proxy hands over a plain actor, so the type is checked here; another kind of actor gives
  // null and the call does nothing.
  CEmitter* emitter = dynamic_cast<CEmitter*>(poEmitter);
  if (!emitter || !szBone || !m_oModelInstance.getModelPtr() || !m_oModelInstance.getSkeletonPtr()) return;
  // The emitter's effect must already be running, so a script has to start it before it attaches
  // it. A call that comes too early is dropped and not made up for later.
  if (!emitter->m_nFxHandle || !gFx.isEffectActive(emitter->m_nFxHandle)) return;
  const int bone = m_oModelInstance.nBone_GetIndex(szBone);
  // A negative index means that the skeleton has no bone of that name; the effect then stays where
  // it was.
  if (bone < 0) return;
  gFx.attachEffectToDeformableModelBone(emitter->m_nFxHandle, &m_oModelInstance, &m_vecWorldPosition,
                                        &m_orientationMatrix, bone);
}
