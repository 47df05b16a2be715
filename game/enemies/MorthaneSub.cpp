// The submarine boss: registration and tuning, set-up, the frame with its missile salvo,
// mortar attack and vulnerable window, drawing and collision, the hatch machine's states
// and the script methods.
#include "game/enemies/MorthaneSub.h"

#include "anim/DeformableModel.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/LinePath.h"
#include "game/ai/AICharacter.h"
#include "game/enemies/BossReport.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/MorthaneSubPart.h"
#include "game/flow/SMTables.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/GunMorthaneSub.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponBase.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdlib>
#include <initializer_list>
#include <new>

// Runs a boss that takes its orders from the level script: natives exported by initClass reach the
// object through proxies, and the methods behind them set flags, timers and a mode that process
// works off frame by frame. In eMode_Kolrath the missile and mortar countdowns run side by side;
// vSetVulnerable ends both and starts a window that vProcessVulnerable closes on time or when no
// open panel is left. Hatch requests go as events to SM_MorthaneSub, whose states vSetupState and
// vProcessState turn into figure animations. setup has to succeed before process runs, since it
// creates the launchers and gives the machine its owner.
int CMorthaneSubBase::fileVersion = 1;
int CMorthaneSub::fileVersion = 1;
SMorthaneSubTweaks CMorthaneSub::sGVar_oTweaks;

// Slot i of m_ahMissileLauncher is created on tag i, and the slots fire in this order, so the
// first three names form the group before the pause. The strings are looked up as tags, so their
// spelling has to agree with the model.
const char* const CMorthaneSub::c_aszMissileTag[c_nMissileLaunchers] = {"missle_01", "missle_02", "missle_03",
                                                                        "missle_04", "missle_05", "missle_06"};
const char* const CMorthaneSub::c_szTag_Morthane = "sync";
const char* const CMorthaneSub::c_szModel_Morthane = "characters\\enemies\\mor_thane\\mor_thane.dfm";
const char* const CMorthaneSub::c_szModel_Sub = "vehicles\\submarine\\submarine.dfm";

const CGameModelInstance::SAnimationLookup CMorthaneSub::s_aoAnimationLookup_Morthane[] = {
    {eAnimMorthane_CallMortar, "call_mortar_01"}, {eAnimMorthane_CallTurret, "call_turret_01"},
    {eAnimMorthane_HatchDuck, "hatch_duck_01"},   {eAnimMorthane_HatchRise, "hatch_rise_01"},
    {eAnimMorthane_Idle, "idle_01"},              {eAnimMorthane_IdleClosed, "idle_closed_01"},
};
const CGameModelInstance::SAnimationLookup CMorthaneSub::s_aoAnimationLookup_Sub[] = {
    {eAnimSub_DamageLight, "dmg_light_01"},
    {eAnimSub_Idle, "idle_01"},
};
// The header declares both lookup arrays without a size, so sizeof works only after the
// definitions above; the counts therefore have to stay below them in this file.
const int CMorthaneSub::c_nAnimationLookupCount_Morthane =
    static_cast<int>(sizeof(s_aoAnimationLookup_Morthane) / sizeof(s_aoAnimationLookup_Morthane[0]));
const int CMorthaneSub::c_nAnimationLookupCount_Sub =
    static_cast<int>(sizeof(s_aoAnimationLookup_Sub) / sizeof(s_aoAnimationLookup_Sub[0]));

namespace {

const char kMorthaneSubPage[] = "Enemy_MorthaneSub";
const char kMorthaneSubAIChannel[] = "AI";
const char kMorthaneSubClassName[] = "CMorthaneSub";
// setup caches the area under this name and vPlaceMortarBlast creates it by the same name, so the
// caching helps only while both use one constant.
const char kMorthaneSubMortarArea[] = "CAreaOfEffect_MorthaneSub";
const char kMorthaneSubLauncherClass[] = "CGunMorthaneSub";
// The actors the submarine's hull stops: shots and the hero's shield.
const char kMorthaneSubCollidingTypes[] = "CShotBase|CShield";

// One slider of the tweak page: a label, the tweak it edits as a pointer to member, and the range
// and step offered for it. A new float tweak needs a row here as well as its field in the struct.
struct SMorthaneSubFloatRow {
  const char* szLabel;
  float SMorthaneSubTweaks::*pMember;
  float fMin, fMax, fStep;
};

const SMorthaneSubFloatRow kMorthaneSubFloatRows[] = {
    {"Missile_StartTime", &SMorthaneSubTweaks::fMissile_StartTime, 0, 10, 0.1f},
    {"Missile_TimeBetween", &SMorthaneSubTweaks::fMissile_TimeBetween, 0, 2, 0.05f},
    {"Missile_TimeBetweenGroup", &SMorthaneSubTweaks::fMissile_TimeBetweenGroup, 0, 2, 0.05f},
    {"Mortar_StartTime", &SMorthaneSubTweaks::fMortar_StartTime, 0, 10, 0.1f},
    {"VulnerableTime", &SMorthaneSubTweaks::fVulnerableTime, 0, 240, 1},
};

// ---- Script proxies ----

CMorthaneSub* morthaneSubThis(const COstrelArguments& args, const char* szMethod) {
  // Reads the object from offset 0 of the argument block. The proxies test the result and do
  // nothing when it is null.
  return args.thisEntity<CMorthaneSub>(0, kMorthaneSubClassName, szMethod);
}

// Makes the proxy for a method without arguments. The method's name is used three times: pasted
// into the proxy's name, as text for morthaneSubThis, and for the call itself.
#define MORTHANESUB_PLAIN_PROXY(method)                                  \
  void CMorthaneSub_##method##_proxy(void* block) {                      \
    COstrelArguments args(block);                                        \
    if (CMorthaneSub* sub = morthaneSubThis(args, #method)) sub->method();       \
  }

MORTHANESUB_PLAIN_PROXY(vMissile)
MORTHANESUB_PLAIN_PROXY(vHatchClose)
MORTHANESUB_PLAIN_PROXY(vHatchOpen)
MORTHANESUB_PLAIN_PROXY(vHatchIdleClosed)
MORTHANESUB_PLAIN_PROXY(vHatchIdleOpen)
MORTHANESUB_PLAIN_PROXY(vSetVulnerable)
MORTHANESUB_PLAIN_PROXY(vDamage)
MORTHANESUB_PLAIN_PROXY(vStopAttacking)

#undef MORTHANESUB_PLAIN_PROXY

void CMorthaneSub_vMortar_proxy(void* block) {
  COstrelArguments args(block);
  // The arguments follow the object in the block: the actor at offset 4 and the interval at offset
  // 8. These offsets have to match the signature exported in initClass.
  if (CMorthaneSub* sub = morthaneSubThis(args, "vMortar")) sub->vMortar(args.entity<CActor>(4), args.number(8));
}

}  // namespace

// ---- The base ----------------------------------------------------------------------------------------

CEntityClassType& CMorthaneSubBase::registryEntry() {
  // The null in place of a create function means the registry has nothing to build this class
  // with; it serves as the parent entry of CMorthaneSub.
  static CEntityClassType type("CMorthaneSubBase", nullptr, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CMorthaneSubBase), nullptr);
  return type;
}

void CMorthaneSubBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMorthaneSubBase", "CActor", -1);
}

CMorthaneSubBase::~CMorthaneSubBase() {}

void CMorthaneSubBase::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  CActor::createNetworkEntity(mode, owner);
}

// ---- Registration ------------------------------------------------------------------------------------

CEntity* CMorthaneSub::CreateFunc() { return new (std::nothrow) CMorthaneSub; }

CEntityClassType& CMorthaneSub::registryEntry() {
  // The entry is built on first use, and asking for the parent's entry here builds that one first,
  // so the order in which static objects start up does not matter.
  static CEntityClassType type("CMorthaneSub", &CMorthaneSub::CreateFunc, &fileVersion, 1,
                               &CMorthaneSubBase::registryEntry(), sizeof(CMorthaneSub), nullptr);
  return type;
}

void CMorthaneSub::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The event properties are added only when registerClass returns true, while the script exports
  // and tweaks below are set up either way.
  if (type.registerClass(registry)) {
    type.add(P::kTypeEventCommand, "Done Event", "m_oEventCommand_Done",
             ENTITY_MEMBER_OFFSET(CMorthaneSub, m_oEventCommand_Done), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "StartedMissile Event", "m_oEventCommand_StartedMissile",
             ENTITY_MEMBER_OFFSET(CMorthaneSub, m_oEventCommand_StartedMissile), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "StartedMortar Event", "m_oEventCommand_StartedMortar",
             ENTITY_MEMBER_OFFSET(CMorthaneSub, m_oEventCommand_StartedMortar), true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass(kMorthaneSubClassName, "CMorthaneSubBase", -1);
  // Without a variable table the tweaks keep the defaults from the struct. The table gets the
  // addresses of the static fields, which the frame code reads at each use rather than copying
  // them in setup.
  if (gGVars) {
    gGVars->insertPersistentBool(kMorthaneSubPage, "SubCollision", &sGVar_oTweaks.bSubCollision);
    for (const SMorthaneSubFloatRow& row : kMorthaneSubFloatRows)
      gGVars->insertPersistentFloat(kMorthaneSubPage, row.szLabel, &(sGVar_oTweaks.*row.pMember), row.fMin, row.fMax, row.fStep,
                                    eUnitDimensionNone);
  }
  // The text is the signature the script sees, defaults included. A script calling vMortar() with
  // no arguments thus passes NULL and 0, which gives a single blast aimed by the hero's position.
  static const SOstrelNativeExport natives[] = {
      {"void vMissile()", &CMorthaneSub_vMissile_proxy},
      {"void vMortar(@CActor poActor = NULL, float fIntervalDefault = 0.0f)", &CMorthaneSub_vMortar_proxy},
      {"void vHatchClose()", &CMorthaneSub_vHatchClose_proxy},
      {"void vHatchOpen()", &CMorthaneSub_vHatchOpen_proxy},
      {"void vHatchIdleClosed()", &CMorthaneSub_vHatchIdleClosed_proxy},
      {"void vHatchIdleOpen()", &CMorthaneSub_vHatchIdleOpen_proxy},
      {"void vSetVulnerable()", &CMorthaneSub_vSetVulnerable_proxy},
      {"void vDamage()", &CMorthaneSub_vDamage_proxy},
      {"void vStopAttacking()", &CMorthaneSub_vStopAttacking_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kMorthaneSubClassName, natives);
}

// ---- Construction ------------------------------------------------------------------------------------

CMorthaneSub::CMorthaneSub()
    : m_oEventCommand_Done("void MorthaneSub_onDone()", 0),
      m_oEventCommand_StartedMissile("void MorthaneSub_onStartedMissile()", 0),
      m_oEventCommand_StartedMortar("void MorthaneSub_onStartedMortar()", 0) {
  // The submarine owns its machine, made here and deleted in the destructor. The model names are
  // set now because setup loads the models by them.
  m_poSM = new SM_MorthaneSub;
  m_oModelMorthane.setModelName(c_szModel_Morthane);
  m_oModelSub.setModelName(c_szModel_Sub);
}

CMorthaneSub::~CMorthaneSub() { delete m_poSM; }

int CMorthaneSub::getMemorySizeInBytes() {
  // The base's figure covers the CActor part, so only the bytes the derived classes add are
  // counted on top, and then the separately allocated machine.
  return CActor::getMemorySizeInBytes() + static_cast<int>(sizeof(CMorthaneSub) - sizeof(CActor)) +
         static_cast<int>(sizeof(SM_MorthaneSub));
}

void CMorthaneSub::createNetworkEntity(ENetCreateMode mode, CEntity* owner) { CActor::createNetworkEntity(mode, owner); }

// ---- Set-up ------------------------------------------------------------------------------------------

bool CMorthaneSub::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!m_oModelMorthane.setup(this, error, warnings)) return false;
  if (!m_oModelSub.setup(this, error, warnings)) return false;
  {
    // Caching only: a missing area shows when a blast is placed.
    DynamicString ignored;
    CAreaOfEffect::bCreateTempAndCache(ignored, warnings, kMorthaneSubMortarArea);
  }
  // An event left empty is allowed and skipped, as vCallEvent later skips it too; one with text
  // that cannot be set up fails the whole setup.
  for (CEventCommand* command : {&m_oEventCommand_Done, &m_oEventCommand_StartedMissile, &m_oEventCommand_StartedMortar})
    if (!command->getData().isEmpty() && !command->setup(error)) return false;

  m_actorFlags |= kFlagCollides;
  // Set before the machine is set up below: in S_CONTROLMETHOD, vSetupState reads it to choose the
  // idle state to go to.
  m_eHatchPosition = S_IDLEOPEN;
  m_eMode = eMode_Kolrath;
  // Each assignment of m_eMode in a method is followed by this report, so code that adds a mode
  // change has to report it as well.
  vBossReportPhase(*this);
  m_fVulnerableTime = 0.0f;
  m_nVulnerablePanels = 0;
  m_bMissile = m_bMissileCinema = false;
  m_bMortar = m_bMortarCinema = false;
  m_hMortarTarget = CEntityHandle<CActor>();

  // The first CKolrath in the actor list is taken, and setup is the one place that looks. If none
  // is there the handle stays empty, and a mortar without a target falls at the hero's own height.
  m_hKolrath = CEntityHandle<CActor>();
  if (gGameBase)
    for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor())
      if (dynamic_cast<CKolrath*>(actor)) {
        m_hKolrath = CEntityHandle<CActor>(actor);
        break;
      }

  // The box comes from the submarine model, which has to be set up by now. The figure in the hatch
  // adds nothing to it.
  setBoundingBox(*m_oModelSub.getGoodBoundingBox());
  m_oModelMorthane.vAnimation_SetLookupArray(s_aoAnimationLookup_Morthane, c_nAnimationLookupCount_Morthane);
  m_oModelSub.vAnimation_SetLookupArray(s_aoAnimationLookup_Sub, c_nAnimationLookupCount_Sub);

  if (!m_poSM->setup(error, warnings)) return false;
  m_poSM->m_pOwner = this;

  for (int i = 0; i < c_nMissileLaunchers; ++i) {
    // A launcher that still exists is kept, so running setup again does not put a second weapon in
    // the same slot.
    if (m_ahMissileLauncher[i].ptr()) continue;
    CWeaponBase* launcher = CWeaponBase::poCreate(this, kMorthaneSubLauncherClass, static_cast<EWeaponLocation>(0),
                                                  c_aszMissileTag[i], nullptr, nullptr, nullptr);
    m_ahMissileLauncher[i] = CEntityHandle<CActor>(launcher);
  }
  return true;
}

CWeaponBase* CMorthaneSub::poGetLauncher(int i) const {
  // Null for an index outside 0 to 5, and also when the slot's weapon is gone or was never
  // created.
  return i >= 0 && i < c_nMissileLaunchers ? dynamic_cast<CWeaponBase*>(m_ahMissileLauncher[i].ptr()) : nullptr;
}

CKolrath* CMorthaneSub::poGetKolrath() const { return dynamic_cast<CKolrath*>(m_hKolrath.ptr()); }

// ---- The frame ---------------------------------------------------------------------------------------

void CMorthaneSub::process(float dt) {
  // The machine goes first, so an animation it starts is already advanced in this frame. Both
  // models move before positionAttachedActors, so that actors riding on tags are placed from the
  // new pose.
  m_poSM->vUpdate(dt);
  m_oModelMorthane.vAnimation_Process(dt);
  m_oModelSub.vAnimation_Process(dt);
  // Brings the submarine back to its idle after the damage animation started by vDamage; nothing
  // else in this class does so.
  if (m_oModelSub.bAnimation_Complete(0, false))
    m_oModelSub.bAnimation_PlayByEnum(eAnimSub_Idle, 0, true, 0.2f, 0.0f, true, 1.0f, -3);
  positionAttachedActors();
  switch (m_eMode) {
    case eMode_Kolrath:
      vProcessMissile(dt);
      vProcessMortar(dt);
      return;
    case eMode_Vulnerable:
      vProcessVulnerable(dt);
      return;
    default:
      return;
  }
}

bool CMorthaneSub::bCinemaActive() { return gGameBase && gGameBase->getActiveCinematCount() > 0; }

void CMorthaneSub::vProcessMissile(float dt) {
  if (!m_bMissile) return;
  // An attack begun in normal play is dropped as soon as a cinematic runs, before its timer is
  // touched, so no missile leaves in that frame. An attack begun during a cinematic has the flag
  // set and plays on, which lets a cinematic stage its own salvo.
  if (!m_bMissileCinema && bCinemaActive()) {
    m_bMissile = false;
    return;
  }
  m_fMissileTimer -= dt;
  // A loop, so that a long frame fires every missile that has come due. Times are added to the
  // timer rather than assigned, which keeps the overshoot and the rhythm. With the default tweaks
  // and a start time of 6, missiles leave at 6, 6.5 and 7 seconds, then at 8, 8.5 and 9. The count
  // bounds the loop even when the tweaks are 0.
  while (m_fMissileTimer <= 0.0f && m_nMissilesFired < c_nMissileLaunchers) {
    if (CGunMorthaneSub* launcher = dynamic_cast<CGunMorthaneSub*>(m_ahMissileLauncher[m_nMissilesFired].ptr()))
      launcher->poAttackOnce_Shoot(this);
    // Counted whether or not the launcher was there: a missing weapon leaves a gap in the salvo
    // but cannot stall it.
    ++m_nMissilesFired;
    m_fMissileTimer += sGVar_oTweaks.fMissile_TimeBetween;
    if (m_nMissilesFired == c_nMissileGroup) m_fMissileTimer += sGVar_oTweaks.fMissile_TimeBetweenGroup;
  }
  if (m_nMissilesFired >= c_nMissileLaunchers) m_bMissile = false;
}

void CMorthaneSub::vProcessMortar(float dt) {
  if (!m_bMortar) return;
  if (!m_bMortarCinema && bCinemaActive()) {
    m_bMortar = false;
    return;
  }
  // The timer may fall due several times in one frame. Each blast either adds a delay or clears
  // m_bMortar, and on a path the key count ends the loop even if the delays are 0.
  m_fMortarTimer -= dt;
  while (m_fMortarTimer <= 0.0f && m_bMortar) vPlaceMortarBlast();
}

bool CMorthaneSub::bParseDelay(const char* szName, float& fDelay) {
  if (!szName) return false;
  const char* p = szName;
  bool bDigits = false;
  bool bPoint = false;
  for (; *p; ++p) {
    // Accepts "2", ".5", "1." and "0.75f". A sign, an exponent or a second point stops the scan
    // early and fails the end test below, so "-1", "1e3" and "1.2.3" are refused, and "." fails
    // for having no digit.
    if (*p >= '0' && *p <= '9') {
      bDigits = true;
    } else if (*p == '.' && !bPoint) {
      bPoint = true;
    } else {
      break;
    }
  }
  if (!bDigits) return false;
  if (*p == 'f' || *p == 'F') ++p;
  if (*p != '\0') return false;
  // The text is known to be digits with at most one point: strtod reads exactly that.
  fDelay = static_cast<float>(std::strtod(szName, nullptr));
  return true;
}

void CMorthaneSub::vPlaceMortarBlast() {
  // Without a hero (a level still starting) the blast falls at the submarine.
  CActor* hero = gHeroList[0];
  // This is the fallback point, replaced below when a path key or a target actor gives a better
  // one.
  CVector point = hero ? hero->getWorldPosition() : getWorldPosition();
  // The handle is resolved at each blast, not when the attack starts. A moving target is hit where
  // it is now, and if the handle gives null by then, the blast is aimed as if no target had been
  // named.
  CActor* target = m_hMortarTarget.ptr();
  if (CLinePath* path = dynamic_cast<CLinePath*>(target)) {
    const CLinePath::SLineKey* key = path->getKey(m_nMortarsFired);
    if (key) {
      point = path->getWKeyPos(m_nMortarsFired);
      // The default stands when the key's name is not a number, as bParseDelay then leaves fDelay
      // alone. A key's delay is the wait after its own blast: with a default of 1 and keys named
      // "0.5", "left" and "2", the blasts fall at 0, 0.5 and 1.5 seconds. The last key's delay has
      // no effect, because the attack ends there.
      float fDelay = m_fMortarIntervalDefault;
      bParseDelay(key->keyName, fDelay);
      m_fMortarTimer += fDelay;
      ++m_nMortarsFired;
      if (m_nMortarsFired >= path->getKeyCount()) m_bMortar = false;
    } else {
      // No key at this index: the attack ends, but one blast still falls at the fallback point.
      m_bMortar = false;
    }
  } else if (target) {
    point = target->getWorldPosition();
    m_bMortar = false;
  } else {
    // Without a target the blast takes the hero's x and z and, if there is a Kolrath, his height.
    if (CActor* kolrath = m_hKolrath.ptr()) point.y = kolrath->getWorldPosition().y;
    m_bMortar = false;
  }
  CAreaOfEffect::poCreate(kMorthaneSubMortarArea, this, point, kZeroEulerAngles);
}

void CMorthaneSub::vProcessVulnerable(float dt) {
  // Ends the window when either limit is reached. If vSetVulnerable found no panel to open, the
  // count is 0 and the window closes on the next frame, whatever the time.
  m_fVulnerableTime += dt;
  if (m_fVulnerableTime < sGVar_oTweaks.fVulnerableTime && m_nVulnerablePanels > 0) return;
  // The mode changes before the Done event is called, so a script handler already sees the
  // finished mode, and a new window it opens from there is not overwritten.
  m_eMode = eMode_Finished;
  vBossReportPhase(*this);
  vCallEvent(m_oEventCommand_Done);
}

// ---- Drawing and collision -----------------------------------------------------------------------------

CDisplayListNode* CMorthaneSub::addToDisplayList(CDisplayList& displayList) {
  // Cleared first, so that it stays null when enemies are not rendered or the tag is missing.
  m_poFigureNode = nullptr;
  if (!CAICharacter::sGVar_oPage.bRenderEnemies) return nullptr;
  const SDeformableModelRenderOptions options;
  instance(displayList);
  CDisplayListNode* node =
      m_oModelSub.addToDisplayListNoTrivialReject(displayList, m_oModelSub.getDisplayListFlags(), this, options);
  displayList.instanceRestore();
  CVector position;
  CEulerAngles orientation;
  // The tag gives a world position and orientation, so the submarine's transform is restored
  // before the figure's is set; nested inside it, the submarine's placement would count twice.
  // Each instance call needs its instanceRestore.
  if (m_oModelSub.bTag_GetWorldPos(c_szTag_Morthane, position) &&
      m_oModelSub.bTag_GetWorldOrient(c_szTag_Morthane, orientation)) {
    CXForm atTag;
    atTag.setupLocalToParent(position, orientation);
    displayList.instance(atTag);
    m_poFigureNode = m_oModelMorthane.addToDisplayListNoTrivialReject(displayList, m_oModelMorthane.getDisplayListFlags(),
                                                                      this, options);
    displayList.instanceRestore();
  }
  setLastVisibleFrame(gFrameNumber);
  return node;
}

bool CMorthaneSub::collideWithMe(CCollisionInfo& info) {
  // With the tweak off, or for any other kind of source actor, this reports no hit before the
  // costlier test against the model's parts.
  if (!sGVar_oTweaks.bSubCollision) return false;
  CActor* source = info.m_poSourceActor;
  if (!source || !source->isOfType(kMorthaneSubCollidingTypes)) return false;
  return collideWithMySkeletalModel(info, m_oModelSub);
}

// ---- The hatch machine -----------------------------------------------------------------------------------

bool CMorthaneSub::bFigurePlaying(int eAnimation) const {
  return m_oModelMorthane.eAnimation_GetAnimationEnumCurrent(0) == eAnimation;
}

// The form used for motions that end. vProcessState waits for the hatch motions to complete before
// it sends E_DONE, and in S_IDLEOPEN returns the figure to idle after a call gesture.
void CMorthaneSub::vFigurePlay(int eAnimation) {
  m_oModelMorthane.bAnimation_PlayByEnum(eAnimation, 0, true, 0.2f, 0.0f, true, 1.0f, -2);
}

void CMorthaneSub::vFigureLoop(int eAnimation) {
  m_oModelMorthane.bAnimation_PlayByEnum(eAnimation, 0, true, 0.2f, 0.0f, true, 1.0f, -3);
}

// Used on entering an idle state. Unlike the two helpers above it passes no blend time, so the
// figure takes the pose at once.
void CMorthaneSub::vFigureHold(int eAnimation) {
  m_oModelMorthane.bAnimation_PlayByEnum(eAnimation, 0, false, 0.0f, 0.0f, true, 1.0f, -3);
}

void CMorthaneSub::vSendEvent(EEvent eEvent) {
  if (m_poSM) m_poSM->bProcessEvent(eEvent);
}

// Turns the machine's current state into a pose. m_eHatchPosition is written when a motion begins,
// not when it ends: S_OPEN already records the open position, so a return to S_CONTROLMETHOD
// halfway through settles on the position the hatch was heading for.
void CMorthaneSub::vSetupState() {
  switch (m_poSM->m_eCurrentState) {
    case S_CONTROLMETHOD:
      vSendEvent(m_eHatchPosition == S_IDLECLOSED ? E_IDLECLOSED : E_IDLEOPEN);
      return;
    case S_IDLECLOSED:
      m_eHatchPosition = S_IDLECLOSED;
      vFigureHold(eAnimMorthane_IdleClosed);
      return;
    case S_OPEN:
      m_eHatchPosition = S_IDLEOPEN;
      vFigurePlay(eAnimMorthane_HatchRise);
      return;
    case S_IDLEOPEN:
      m_eHatchPosition = S_IDLEOPEN;
      vFigureHold(eAnimMorthane_Idle);
      return;
    case S_CLOSE:
      m_eHatchPosition = S_IDLECLOSED;
      vFigurePlay(eAnimMorthane_HatchDuck);
      return;
    default:
      return;
  }
}

// A finished hatch motion is reported with E_DONE and the machine decides what follows. In
// S_IDLEOPEN any finished animation, such as calling the turret or the mortar, gives way to the
// idle.
void CMorthaneSub::vProcessState(float /*dt*/) {
  switch (m_poSM->m_eCurrentState) {
    case S_OPEN:
    case S_CLOSE:
      if (m_oModelMorthane.bAnimation_Complete(0, false)) vSendEvent(E_DONE);
      return;
    case S_IDLEOPEN:
      if (m_oModelMorthane.bAnimation_Complete(0, false)) vFigureLoop(eAnimMorthane_Idle);
      return;
    default:
      return;
  }
}

// ---- Script methods ----------------------------------------------------------------------------------

void CMorthaneSub::vCallEvent(const CEventCommand& command) {
  if (!command.getData().isEmpty()) command.call(nullptr, 0, nullptr);
}

void CMorthaneSub::vMissile() {
  // No method but setup puts the mode back to eMode_Kolrath, so after the first vulnerable window
  // this call is refused until setup runs again.
  if (m_eMode != eMode_Kolrath) {
    REDTEXT(kMorthaneSubAIChannel, "CMorthaneSub::vMissile(): not in Kolrath phase\n");
    return;
  }
  if (m_bMissile) {
    REDTEXT(kMorthaneSubAIChannel, "CMorthaneSub::vMissile(): already in progress\n");
    return;
  }
  m_bMissile = true;
  m_bMissileCinema = bCinemaActive();
  m_nMissilesFired = 0;
  // The gesture and its start delay apply only if the figure is idling. When it is ducked, moving
  // or already gesturing, the first missile leaves on the next frame. So vMissile followed at once
  // by vMortar waits 6 seconds for the missiles by default, while the mortar starts straight away.
  if (bFigurePlaying(eAnimMorthane_Idle)) {
    vFigurePlay(eAnimMorthane_CallTurret);
    m_fMissileTimer = sGVar_oTweaks.fMissile_StartTime;
  } else {
    m_fMissileTimer = 0.0f;
  }
  // Called last, when the attack is fully set up, so a handler may stop it again with
  // vStopAttacking.
  vCallEvent(m_oEventCommand_StartedMissile);
}

void CMorthaneSub::vMortar(CActor* poActor, float fIntervalDefault) {
  if (m_eMode != eMode_Kolrath) {
    REDTEXT(kMorthaneSubAIChannel, "CMorthaneSub::vMortar(): not in Kolrath phase\n");
    return;
  }
  if (m_bMortar) {
    REDTEXT(kMorthaneSubAIChannel, "CMorthaneSub::vMortar(): already in progress\n");
    return;
  }
  m_bMortar = true;
  m_bMortarCinema = bCinemaActive();
  // Kept as a handle because the first blast may be seconds away and a path takes many frames to
  // work through.
  m_hMortarTarget = CEntityHandle<CActor>(poActor);
  m_fMortarIntervalDefault = fIntervalDefault;
  m_nMortarsFired = 0;
  if (bFigurePlaying(eAnimMorthane_Idle)) {
    vFigurePlay(eAnimMorthane_CallMortar);
    m_fMortarTimer = sGVar_oTweaks.fMortar_StartTime;
  } else {
    m_fMortarTimer = 0.0f;
  }
  vCallEvent(m_oEventCommand_StartedMortar);
}

// The four hatch methods only send an event. Whether it leads anywhere depends on the machine's
// current state, and the figure changes when vSetupState handles the new one.
void CMorthaneSub::vHatchClose() { vSendEvent(E_CLOSE); }
void CMorthaneSub::vHatchOpen() { vSendEvent(E_OPEN); }
void CMorthaneSub::vHatchIdleClosed() { vSendEvent(E_IDLECLOSED); }
void CMorthaneSub::vHatchIdleOpen() { vSendEvent(E_IDLEOPEN); }

int CMorthaneSub::nCountOpenPanels() {
  int count = 0;
  if (!gGameBase) return 0;
  for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor()) {
    const CMorthaneSubPart* part = dynamic_cast<const CMorthaneSubPart*>(actor);
    // The same tests decide here what counts as open and in vPanelDestroyed what is taken off the
    // count, so the two have to change together.
    if (part && part->isLive() && !part->getDieCalled() && !part->isInvulnerable()) ++count;
  }
  return count;
}

// Opens the panels first and counts them afterwards. Called again during a window it opens panels
// added since and recounts, but neither restarts the clock nor reports a phase. Called after a
// finished window it starts a new one.
void CMorthaneSub::vSetVulnerable() {
  if (gGameBase)
    for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = actor->getNextActor()) {
      CMorthaneSubPart* part = dynamic_cast<CMorthaneSubPart*>(actor);
      if (!part || !part->isLive() || part->getDieCalled()) continue;
      part->setAsInvulnerable(false);
      part->vSetGameActorFlag(c_mGameActorFlag_Targetable | c_mGameActorFlag_ShieldTarget, true);
    }
  // The panels open now, not a running total: panels destroyed in an earlier window no
  // longer hold the window open.
  m_nVulnerablePanels = nCountOpenPanels();
  if (m_eMode == eMode_Vulnerable) return;
  if (m_eMode == eMode_Kolrath) {
    // process no longer works off the attacks in the new mode, so the flags would otherwise stay
    // set and both attacks would seem to run on. Only a call gesture is cut short; a hatch motion
    // is left to finish, because the machine waits for it.
    m_bMissile = m_bMortar = false;
    if (bFigurePlaying(eAnimMorthane_CallMortar) || bFigurePlaying(eAnimMorthane_CallTurret))
      vFigureLoop(eAnimMorthane_Idle);
  }
  // Each window has its full time.
  m_fVulnerableTime = 0.0f;
  m_eMode = eMode_Vulnerable;
  vBossReportPhase(*this);
}

void CMorthaneSub::vPanelDestroyed(CMorthaneSubPart* poPart) {
  // The hull shows the damage for any panel, even one that was closed or null.
  vDamage();
  // A panel that was never opened was never counted.
  if (poPart && !poPart->isInvulnerable() && !poPart->getDieCalled() && m_nVulnerablePanels > 0) --m_nVulnerablePanels;
}

void CMorthaneSub::vDamage() { m_oModelSub.bAnimation_PlayByEnum(eAnimSub_DamageLight, 0, true, 0.2f, 0.0f, true, 1.0f, -2); }

void CMorthaneSub::vStopAttacking() {
  if (gGameBase) {
    CActor* next = nullptr;
    for (CActor* actor = gGameBase->m_pFirstActor; actor; actor = next) {
      // The next actor is fetched before vDie, since a dying actor may leave the list.
      next = actor->getNextActor();
      if (CAreaOfEffect_MorthaneSub* area = dynamic_cast<CAreaOfEffect_MorthaneSub*>(actor))
        area->vDie();
      else if (CShotBase* shot = dynamic_cast<CShotBase*>(actor))
        shot->vDie();
    }
  }
  // The mode and any open window stay as they are; the script can start a new attack at once if
  // the mode still allows it.
  m_bMissile = m_bMortar = false;
  vFigureLoop(eAnimMorthane_Idle);
}
