/*
 * Keeps a character aware of others: an instance holds a single entry, the actor or bare position
 * it last noticed. process offers candidates to touch and sight, vSoundBroadcast offers sounds to
 * the registered instances, and both end in the same tracking methods. The entry decides the level
 * (passive without one, active with a live actor, alert once just a position is left), and the
 * level in turn picks the radii and angles the senses use. These ranges come from static tweak
 * pages that instances share. init, then setup, must come before process.
 */
#include "game/ai/Awareness.h"

#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Actor.h"
#include "game/actors/GameModelInstance.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdio>

const char* const CAwarenessDefs::c_szTweakPage_AI = "Awareness_AI";
const char* const CAwarenessDefs::c_szTweakPage_Berserker = "Awareness_Berserker";
const char* const CAwarenessDefs::c_szTweakPage_Trumbolt = "Awareness_Trumbolt";
const char* const CAwarenessDefs::c_szTweakPage_POW = "Awareness_POW";
const char* const CAwarenessDefs::c_szTweakPage_Debug = "Awareness_Debug";
const char* const CAwarenessDefs::c_szBone_CharacterSoundBroadcast = "d_head";
const char* const CAwarenessDefs::c_szSound_Explosion = "Explosion";
const char* const CAwarenessDefs::c_szSound_MeleeHit = "MeleeHit";
const char* const CAwarenessDefs::c_szSound_PhysicsObjectDie = "PhysicsObjectDie";
const char* const CAwarenessDefs::c_szSound_PhysicsObjectHit = "PhysicsObjectHit";
const char* const CAwarenessDefs::c_szSound_ShotHit = "ShotHit";
const char* const CAwarenessDefs::c_szSound_ShotSpawn = "ShotSpawn";
float CAwarenessDefs::sGVar_fSoundRadiusExplosion = 50.0f;
float CAwarenessDefs::sGVar_fSoundRadiusMeleeHit = 50.0f;
float CAwarenessDefs::sGVar_fSoundRadiusPhysicsObjectDie = 50.0f;
float CAwarenessDefs::sGVar_fSoundRadiusPhysicsObjectHit = 50.0f;
float CAwarenessDefs::sGVar_fSoundRadiusShotHit = 50.0f;
float CAwarenessDefs::sGVar_fSoundRadiusShotSpawn = 50.0f;

// Shared by the instances on the same page, so a changed value acts on them at their next check.
CAwareness::STweaks CAwareness::sGVar_aoTweaks[c_eAwarenessTweakPage_Count];
CAwareness::SDebugTweaks CAwareness::sGVar_oDebug;
// Packed: the first s_nAwarenessInstances slots are filled and the rest are null. The registry
// does not own the instances, which take themselves out when destroyed.
CAwareness* CAwareness::s_apoAwareness[CAwareness::AWARENESS_MAX_REGISTERED_INSTANCES] = {};
int CAwareness::s_nAwarenessInstances = 0;

namespace {

const char kAwarenessChannel[] = "AI";
// Hits the sight ray keeps.
const int kSightRayHits = 20;
// Indexed by awareness level like the per-level tweak arrays; the text becomes the end of a tweak
// label.
const char* const kAwarenessLevelNames[3] = {"Passive", "Alert", "Active"};

// An unchecked cast: what is passed in must really be a CActor.
CActor* asActor(CActorBase* actor) { return static_cast<CActor*>(actor); }

// Compared with squared ranges to spare a square root. Squaring hides a negative range, so a
// caller that can get one has to test the sign itself.
float distanceSq(const CVector& a, const CVector& b) {
  const CVector d = a - b;
  return d.dotProduct(d);
}

}  // namespace

// ---- Script enumeration and tweak pages ---------------------------------------------------------

void AwarenessGlobals::initClass() {
  OstrelVirtualMachine::exportEnum("EAwareness");
  // Scripts receive the C++ values themselves, so renumbering the enum changes what they see.
  OstrelVirtualMachine::exportEnumValue("EAwareness", "c_eAwareness_Passive", c_eAwareness_Passive);
  OstrelVirtualMachine::exportEnumValue("EAwareness", "c_eAwareness_Alert", c_eAwareness_Alert);
  OstrelVirtualMachine::exportEnumValue("EAwareness", "c_eAwareness_Active", c_eAwareness_Active);
}

void CAwarenessDefs::vSetupTweaks() {
  // The sound radii are single values rather than one per page, and are listed on the AI page.
  const char* page = c_szTweakPage_AI;
  struct SRadius {
    const char* szLabel;
    float* pfValue;
  };
  const SRadius radii[] = {
      {"SoundRadiusExplosion", &sGVar_fSoundRadiusExplosion},
      {"SoundRadiusMeleeHit", &sGVar_fSoundRadiusMeleeHit},
      {"SoundRadiusPhysicsObjectDie", &sGVar_fSoundRadiusPhysicsObjectDie},
      {"SoundRadiusPhysicsObjectHit", &sGVar_fSoundRadiusPhysicsObjectHit},
      {"SoundRadiusShotHit", &sGVar_fSoundRadiusShotHit},
      {"SoundRadiusShotSpawn", &sGVar_fSoundRadiusShotSpawn},
  };
  // The table ends with this call; what is handed on are addresses of static values, which stay
  // valid.
  for (const SRadius& radius : radii)
    gGVars->insertPersistentFloat(page, radius.szLabel, radius.pfValue, 0.0f, 100.0f, 1.0f, eUnitDimensionNone);
}

void CAwareness::vSetupTweakPage(int nTweakPage, const char* szTweakPage) {
  // Checked before the page is used as an index. A bad number goes to GTFO here, while init
  // reports it and falls back to the AI page.
  if (nTweakPage < 0 || nTweakPage >= c_eAwarenessTweakPage_Count)
    GTFO("CAwareness::vSetupTweakPage: nTweakPage %d OOB (0-%d)", nTweakPage, c_eAwarenessTweakPage_Count - 1);
  if (szTweakPage == nullptr || szTweakPage[0] == '\0') GTFO("CAwareness::vSetupTweakPage: szTweakPage NULL");
  STweaks& t = sGVar_aoTweaks[nTweakPage];
  const char* page = szTweakPage;
  // Angles are in degrees and count to one side: bSeeing compares them with an absolute
  // difference, so 60 gives a view 120 degrees wide.
  auto angle = [page](const char* label, float* value) {
    gGVars->insertPersistentFloat(page, label, value, 0.0f, 180.0f, 1.0f, eUnitDimensionNone);
  };
  gGVars->insertPersistentFloat(page, "AlertTime", &t.fAlertTime, 0.0f, 100.0f, 1.0f, eUnitDimensionNone);
  // The label lists the axes in index order, so 2 is +Z, the one bSeeing falls back to.
  gGVars->insertPersistentInt(page, "SightAxis (+X,+Y,+Z,-X,-Y,-Z)", &t.nSightAxis, 0, 5, 1);
  // Switching the cone off ends sight altogether, whereas switching the ray off makes line of
  // sight succeed without a cast.
  gGVars->insertPersistentBool(page, "Sight ConeEnable", &t.bSightConeEnable);
  gGVars->insertPersistentBool(page, "Sight RaycastEnable", &t.bSightRaycastEnable);
  gGVars->insertPersistentBool(page, "Sight UseBoneOrient", &t.bSightUseBoneOrient);
  angle("SightHeadingPassive", &t.afSightHeading[c_eAwareness_Passive]);
  angle("SightHeadingAlert", &t.afSightHeading[c_eAwareness_Alert]);
  angle("SightHeadingActive", &t.afSightHeading[c_eAwareness_Active]);
  // Signed, unlike the limits around it: it tilts the view instead of widening it.
  gGVars->insertPersistentFloat(page, "SightPitchOffset", &t.fSightPitchOffset, -180.0f, 180.0f, 4.0f,
                                eUnitDimensionNone);
  angle("SightPitchPassive", &t.afSightPitch[c_eAwareness_Passive]);
  angle("SightPitchAlert", &t.afSightPitch[c_eAwareness_Alert]);
  angle("SightPitchActive", &t.afSightPitch[c_eAwareness_Active]);
  for (int level = 0; level < 3; ++level) {
    char label[48];
    // Level 1, for example, gives SightDistanceAlert.
    snprintf(label, sizeof label, "SightDistance%s", kAwarenessLevelNames[level]);
    gGVars->insertPersistentFloat(page, label, &t.afSightDistance[level], 0.0f, 500.0f, 5.0f, eUnitDimensionNone);
  }
  gGVars->insertPersistentBool(page, "Touch Enable", &t.bTouchEnable);
  for (int level = 0; level < 3; ++level) {
    char label[48];
    snprintf(label, sizeof label, "TouchRadius%s", kAwarenessLevelNames[level]);
    gGVars->insertPersistentFloat(page, label, &t.afTouchRadius[level], 0.0f, 20.0f, 0.1f, eUnitDimensionNone);
  }
  gGVars->insertPersistentBool(page, "Hearing Enable", &t.bHearingEnable);
  for (int level = 0; level < 3; ++level) {
    char label[48];
    snprintf(label, sizeof label, "HearingRadius%s", kAwarenessLevelNames[level]);
    gGVars->insertPersistentFloat(page, label, &t.afHearingRadius[level], 0.0f, 100.0f, 1.0f, eUnitDimensionNone);
  }
}

void CAwareness::vSetupTweaks() {
  vSetupTweakPage(c_eAwarenessTweakPage_AI, CAwarenessDefs::c_szTweakPage_AI);
  vSetupTweakPage(c_eAwarenessTweakPage_Berserker, CAwarenessDefs::c_szTweakPage_Berserker);
  vSetupTweakPage(c_eAwarenessTweakPage_Trumbolt, CAwarenessDefs::c_szTweakPage_Trumbolt);
  vSetupTweakPage(c_eAwarenessTweakPage_POW, CAwarenessDefs::c_szTweakPage_POW);
  SDebugTweaks& d = sGVar_oDebug;
  const char* page = CAwarenessDefs::c_szTweakPage_Debug;
  // Registered without persistence, unlike the other values of this page.
  gGVars->insertBool(page, "Debug", &d.bDebug);
  gGVars->insertPersistentFloat(page, "DebugSightBoundLineRadius", &d.fSightBoundLineRadius, 0.1f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DebugSightPositionLineRadius", &d.fSightPositionLineRadius, 0.1f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DebugSightRaycastLineRadius", &d.fSightRaycastLineRadius, 0.1f, 1.0f, 0.01f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DebugSoundDuration", &d.fSoundDuration, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DebugSoundSphereRadiusMin", &d.fSoundSphereRadiusMin, 0.1f, 10.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "DebugTextScale", &d.fTextScale, 0.1f, 10.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentInt(page, "DebugTextX", &d.nTextX, 0, 1280, 10);
  gGVars->insertPersistentInt(page, "DebugTextY", &d.nTextY, 0, 1024, 10);
  gGVars->insertPersistentInt(page, "DebugTextLineSpacing", &d.nTextLineSpacing, 0, 100, 1);
  CAwarenessDefs::vSetupTweaks();
}

// ---- Life and registry ------------------------------------------------------------------------

CAwareness::CAwareness() {
  // Gives the fields their defaults, with no owner and outside the registry. Until init runs again
  // with an owner, setup fails and process returns early.
  init(nullptr, c_eAwarenessTweakPage_AI, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
       nullptr, nullptr);
}

// Without this the registry would keep a dangling pointer that vSoundBroadcast goes on calling.
CAwareness::~CAwareness() { vUnregister(); }

void CAwareness::init(CActor* poOwner, int eTweakPage, bool bRegister, const char* szTrackableClass,
                      const char* szSightBone, TrackableCallback pfTrackable, PositionCallback pfSightTargetPos,
                      PositionCallback pfTouchPos, RadiusCallback pfTouchRadius, PositionCallback pfHearingPos,
                      ProcessHook pfProcess, SearchCallback pfSearch) {
  if (eTweakPage < 0 || eTweakPage >= c_eAwarenessTweakPage_Count) {
    REDTEXT(kAwarenessChannel, "CAwareness::init: eTweakPage %d OOB.  Defaulting to page %d.\n", eTweakPage,
            c_eAwarenessTweakPage_AI);
    eTweakPage = c_eAwarenessTweakPage_AI;
  }
  // The owner is held by handle and looked up again when needed, so it may go away first. A null
  // callback selects the built-in behaviour. The entry and level are left alone here; setup resets
  // them.
  m_hActor_Owner = CEntityHandle<CActor>(poOwner);
  m_eTweakPage = eTweakPage;
  m_szTrackableClass = szTrackableClass;
  m_szSightBone = szSightBone;
  m_pfTrackable = pfTrackable;
  m_pfSightTargetPos = pfSightTargetPos;
  m_pfTouchPos = pfTouchPos;
  m_pfTouchRadius = pfTouchRadius;
  m_pfHearingPos = pfHearingPos;
  m_pfProcess = pfProcess;
  m_pfSearch = pfSearch;
  // Registration decides whether broadcast sounds and the lookups reach this instance; the scan in
  // process works without it.
  if (bRegister)
    vRegister();
  else
    vUnregister();
}

bool CAwareness::setup(String& error, CStrList& warnings) {
  if (m_hActor_Owner.ptr() == nullptr) {
    error = "CAwareness::setup: m_hActor_Owner NULL";
    return false;
  }
  // Starts over with nothing tracked, and with sight on even if it was switched off before.
  m_eAwareness = c_eAwareness_Passive;
  vLoseEntry();
  m_bSightOn = true;
  return true;
}

bool CAwareness::bRegistered() const {
  for (int i = 0; i < s_nAwarenessInstances; ++i)
    if (s_apoAwareness[i] == this) return true;
  return false;
}

void CAwareness::vRegister() {
  // Taking it out first keeps an instance from being listed twice; one that registers again moves
  // to the end. With a full registry it stays out.
  vUnregister();
  if (s_nAwarenessInstances >= AWARENESS_MAX_REGISTERED_INSTANCES) {
    REDTEXT(kAwarenessChannel, "CAwareness::CAwareness: AWARENESS_MAX_REGISTERED_INSTANCES exceeded\n");
    return;
  }
  s_apoAwareness[s_nAwarenessInstances++] = this;
}

void CAwareness::vUnregister() {
  for (int i = 0; i < s_nAwarenessInstances; ++i) {
    if (s_apoAwareness[i] != this) continue;
    // Closes the gap and keeps the order: A, B, C without A becomes B, C and a null slot, with a
    // count of 2.
    for (int j = i + 1; j < s_nAwarenessInstances; ++j) s_apoAwareness[j - 1] = s_apoAwareness[j];
    s_apoAwareness[--s_nAwarenessInstances] = nullptr;
    return;
  }
}

CAwareness* CAwareness::poGetAwareness(int nAwareness) {
  // An index is good until the registry changes, as a removal shifts the later instances down.
  if (nAwareness < 0 || nAwareness >= s_nAwarenessInstances) {
    REDTEXT(kAwarenessChannel, "CAwareness::poGetAwareness: nAwareness %d OOB (0-%d)\n", nAwareness,
            s_nAwarenessInstances - 1);
    return nullptr;
  }
  return s_apoAwareness[nAwareness];
}

CAwareness* CAwareness::poGetAwareness(const CActor* poActor) {
  // Null must be refused here: it would match the first instance whose owner is gone.
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::poGetAwareness: poActor NULL\n");
    return nullptr;
  }
  for (int i = 0; i < s_nAwarenessInstances; ++i)
    if (s_apoAwareness[i]->m_hActor_Owner.ptr() == poActor) return s_apoAwareness[i];
  return nullptr;
}

// ---- The frame --------------------------------------------------------------------------------

EAwareness CAwareness::eComputeAwareness() const {
  // An active entry whose handle gives no actor still holds a position and time left, which is the
  // alert level. This covers released actors, vanished ones and sounds without a source.
  if (!m_oEntry.bActive) return c_eAwareness_Passive;
  return m_oEntry.hActor.ptr() != nullptr ? c_eAwareness_Active : c_eAwareness_Alert;
}

void CAwareness::vScan() {
  // Cleared so that slots the callback leaves unfilled are null, which bAttemptTracking ignores.
  CActor* apoList[kSearchListCapacity] = {};
  int nListed = 0;
  // Without a callback the heroes are searched. A callback either names a set to walk, or fills
  // the list itself and returns the list type.
  const EAwarenessSearchType eType =
      m_pfSearch != nullptr ? m_pfSearch(this, apoList, kSearchListCapacity, &nListed) : c_eAwarenessSearchType_Heroes;
  switch (eType) {
    case c_eAwarenessSearchType_Actors:
      for (CActor* actor = gGameBase ? gGameBase->m_pFirstActor : nullptr; actor; actor = actor->getNextActor())
        bAttemptTracking(actor, nullptr);
      break;
    case c_eAwarenessSearchType_Characters:
      for (int i = 0; gGameBase && i < gGameBase->getCharacterCount(); ++i)
        bAttemptTracking(gGameBase->getCharacter(i), nullptr);
      break;
    case c_eAwarenessSearchType_Heroes:
      for (int i = 0; i < gHeroCount && i < static_cast<int>(sizeof gHeroList / sizeof gHeroList[0]); ++i)
        bAttemptTracking(gHeroList[i], nullptr);
      break;
    case c_eAwarenessSearchType_List:
      // The callback's count is held to the capacity, so too large a number cannot read past the
      // array.
      for (int i = 0; i < nListed && i < kSearchListCapacity; ++i) bAttemptTracking(apoList[i], nullptr);
      break;
    default:
      break;
  }
}

void CAwareness::process(float dt) {
  if (m_hActor_Owner.ptr() == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::process: m_hActor_Owner NULL\n");
    return;
  }
  // Sounds heard since the last frame may have changed the entry without touching the level. It is
  // brought up to date before the scan, which picks its ranges by it.
  m_eAwareness = eComputeAwareness();
  vScan();
  // The hook runs after the scan and sees its result. It may change the entry, so the tracked
  // actor is read after it.
  if (m_pfProcess != nullptr) m_pfProcess(this, dt);
  CActor* tracked = m_oEntry.hActor.ptr();
  if (tracked != nullptr) m_oEntry.vecPosition = tracked->getWorldPosition();
  if (m_oEntry.bActive) {
    m_oEntry.fTimeElapsed += dt;
    if (tracked != nullptr) {
      // Held at full while an actor is tracked, so the countdown starts when it is let go. With an
      // alert time of 2 and steps of 0.5 the time left runs 1.5, 1, 0.5, 0, and the entry is
      // dropped on the fourth frame.
      m_oEntry.fTimeLeft = oGetTweaks().fAlertTime;
    } else {
      m_oEntry.fTimeLeft -= dt;
      if (m_oEntry.fTimeLeft <= 0.0f) vLoseEntry();
    }
  }
  // The scan, the hook or the countdown may have changed the entry; readers after this call get
  // the new level.
  m_eAwareness = eComputeAwareness();
}

// ---- Senses -----------------------------------------------------------------------------------

bool CAwareness::bTrackable(CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTrackable: poActor NULL\n");
    return false;
  }
  // A null or empty class name lets every class through. The callback is asked last, and without
  // one the actor is accepted.
  if (m_szTrackableClass != nullptr && m_szTrackableClass[0] != '\0' && !poActor->isOfType(m_szTrackableClass))
    return false;
  return m_pfTrackable == nullptr || m_pfTrackable(m_hActor_Owner.ptr(), poActor);
}

CVector CAwareness::vecGetSightTargetPos(CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::vecGetSightTargetPos: poActor NULL\n");
    return CVector(0.0f, 0.0f, 0.0f);
  }
  // The distance test, the cone and the ray all aim at this point, so a callback moves them
  // together.
  return m_pfSightTargetPos != nullptr ? m_pfSightTargetPos(poActor) : poActor->getBoundsCenter();
}

CVector CAwareness::vecGetTouchPos(CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::vecGetTouchPos: poActor NULL\n");
    return CVector(0.0f, 0.0f, 0.0f);
  }
  // Serves owner and candidate alike, so a callback has to handle both.
  return m_pfTouchPos != nullptr ? m_pfTouchPos(poActor) : poActor->getBoundsCenter();
}

float CAwareness::fGetTouchRadius(CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::fGetTouchRadius: poActor NULL\n");
    return 0.0f;
  }
  // Zero leaves the reach to the tweak radius alone.
  return m_pfTouchRadius != nullptr ? m_pfTouchRadius(poActor) : 0.0f;
}

CVector CAwareness::vecGetHearingPos(CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::vecGetHearingPos: poActor NULL\n");
    return CVector(0.0f, 0.0f, 0.0f);
  }
  return m_pfHearingPos != nullptr ? m_pfHearingPos(poActor) : poActor->getBoundsCenter();
}

bool CAwareness::bTouching(CActor* poCandidate) const {
  if (poCandidate == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTouching: poActor NULL\n");
    return false;
  }
  // The candidate's radius and the level's radius add up: 1 and 2 reach 3, so a distance of 2.5
  // touches (6.25 against 9). A negative sum is refused below, because its square would turn into
  // a positive reach.
  const float reach = fGetTouchRadius(poCandidate) + oGetTweaks().afTouchRadius[m_eAwareness];
  return reach >= 0.0f &&
         distanceSq(vecGetTouchPos(m_hActor_Owner.ptr()), vecGetTouchPos(poCandidate)) <= reach * reach;
}

CVector CAwareness::vecGetEye() const {
  CActor* owner = m_hActor_Owner.ptr();
  if (owner == nullptr) return CVector(0.0f, 0.0f, 0.0f);
  // Without a bone name or a model the eye falls back to the centre of the owner's bounds.
  CGameModelInstance* model = m_szSightBone != nullptr && m_szSightBone[0] != '\0' ? owner->poGetGameModelInstance()
                                                                                    : nullptr;
  return model != nullptr ? model->vecBone_GetPos(m_szSightBone) : owner->getBoundsCenter();
}

bool CAwareness::bSeeing(CActor* poCandidate) {
  CActor* owner = m_hActor_Owner.ptr();
  const STweaks& t = oGetTweaks();
  // m_bSightOn is this instance's own switch and bSightConeEnable that of its tweak page; either
  // one off means no sight.
  if (owner == nullptr || poCandidate == nullptr || !m_bSightOn || !t.bSightConeEnable) return false;
  const CVector eye = vecGetEye();
  const CVector target = vecGetSightTargetPos(poCandidate);
  const float range = t.afSightDistance[m_eAwareness];
  // The cheap distance test goes before the angles, and the ray cast comes last.
  if (distanceSq(target, eye) > range * range) return false;
  CEulerAngles facing = owner->getOrientation();
  CGameModelInstance* model = m_szSightBone != nullptr && m_szSightBone[0] != '\0' ? owner->poGetGameModelInstance()
                                                                                    : nullptr;
  // The bone's direction replaces the body's, so a turned head looks where it points. An axis
  // outside 0 to 5 is read as 2.
  if (t.bSightUseBoneOrient && model != nullptr) {
    const int axis = t.nSightAxis >= 0 && t.nSightAxis <= 5 ? t.nSightAxis : 2;
    facing = model->oBone_GetOrient(model->nBone_GetIndex(m_szSightBone), static_cast<CGameModelInstance::EAxis>(axis));
  }
  facing.pitch += t.fSightPitchOffset * kDegreesToRadians;
  const CEulerAngles direction = delta2Orient(target - eye);
  // Wrapped, or headings on either side of the half turn would seem far apart: -3.1 against 3.1
  // differs by -6.2, which wraps to about 0.08 radians.
  if (std::fabs(wrapPi(direction.heading - facing.heading)) > t.afSightHeading[m_eAwareness] * kDegreesToRadians)
    return false;
  if (std::fabs(wrapPi(direction.pitch - facing.pitch)) > t.afSightPitch[m_eAwareness] * kDegreesToRadians)
    return false;
  return bLineOfSight(poCandidate);
}

bool CAwareness::bLineOfSight(CActor* poActor) {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bLineOfSight: poActor NULL\n");
    return false;
  }
  // With the ray switched off, distance and angles alone decide.
  if (!oGetTweaks().bSightRaycastEnable) return true;
  CActor* owner = m_hActor_Owner.ptr();
  // The push and the pop below must name the same size, hence one variable for both.
  const int bytes = static_cast<int>(sizeof(SCollisionResult)) * kSightRayHits;
  bool bBlocked = false;
  {
    CScratchCollisionInfo query;
    query->setDefaults();
    query->setupRay(vecGetEye(), vecGetSightTargetPos(poActor));
    // The ray runs from the owner to the target, whose own bodies would otherwise count as hits in
    // the way.
    if (owner != nullptr) query->ignoreActor(owner);
    query->ignoreActor(poActor);
    SCollisionResult* results = static_cast<SCollisionResult*>(pushScratchMemoryFunction(bytes, __FILE__, __LINE__));
    query->setResultList(results, 0, kSightRayHits);
    gPortalSet.collisionDetection(*query);
    // Hits are judged until one blocks, since a hit that lets sight pass may lie in front of one
    // that does not.
    for (int i = 0; i < query->getResultCount() && !bBlocked; ++i) {
      CActor* hit = results[i].m_context.m_entity.m_poActor;
      // A hit without an actor cannot belong to the target or a teammate, so it blocks.
      if (hit == nullptr) {
        bBlocked = true;
        continue;
      }
      // Things attached to the target, the thing it is attached to and the owner's teammates do
      // not hide it; another actor does.
      const bool bAttachedToTarget = hit->getAttachParent() == poActor;
      const bool bTargetsParent = poActor->getAttachParent() == hit;
      const bool bTeammate = owner != nullptr && owner->bIsTeammate(hit);
      bBlocked = !bAttachedToTarget && !bTargetsParent && !bTeammate;
    }
    // The query outlives the result memory in this scope, so it lets go of the list before the
    // memory is popped.
    query->setResultList(nullptr, 0, 0);
    popScratchMemoryFunction(bytes, __FILE__, __LINE__);
  }
  return !bBlocked;
}

bool CAwareness::bAttemptTracking(CActor* poCandidate, CActor* poTrackAs) {
  if (poCandidate == nullptr) return false;
  // The senses test the candidate, but the trackable test and the entry use this actor: a carried
  // shield is seen, its bearer is tracked.
  CActor* tracked = poTrackAs != nullptr ? poTrackAs : poCandidate;
  if (!bTrackable(tracked)) return false;
  ESense eSense = eSense_None;
  // Sight is tested second and overrides touch, so an actor both touched and seen is recorded as
  // seen.
  if (oGetTweaks().bTouchEnable && bTouching(poCandidate)) eSense = eSense_Touch;
  if (bSeeing(poCandidate)) eSense = eSense_Sight;
  if (eSense != eSense_None) return bTrackActor(tracked, eSense);
  // Failing to sense has a consequence just for the actor already tracked. This also ends the
  // recursion below: a child is not the tracked actor, so its own children are not searched.
  if (m_oEntry.hActor.ptr() != poCandidate) return false;
  // Something the tracked actor carries (a thrown shield) still gives it away.
  for (CActorBase* child = poCandidate->getFirstAttachedChild(); child; child = child->getNextAttachedSibling())
    if (bAttemptTracking(asActor(child), poCandidate)) return true;
  // Just the handle is cleared. The entry stays active with its last position and time left, so
  // the level drops to alert and process starts the countdown.
  m_oEntry.hActor = CEntityHandle<CActor>();
  return false;
}

bool CAwareness::bHears(const CVector& position, float fRadius) {
  CActor* owner = m_hActor_Owner.ptr();
  const STweaks& t = oGetTweaks();
  if (owner == nullptr || !t.bHearingEnable) return false;
  // The hearing radius follows the current level, and nothing tests for walls in between.
  const float hearing = t.afHearingRadius[m_eAwareness];
  return distanceSq(vecGetHearingPos(owner), position) <= hearing * hearing + fRadius * fRadius;
}

void CAwareness::vSoundBroadcast(const char* szName, const CVector& position, float fRadius, CActor* poSource) {
  for (int i = 0; i < s_nAwarenessInstances; ++i) {
    CAwareness* listener = s_apoAwareness[i];
    if (fRadius < 0.0f) {
      REDTEXT(kAwarenessChannel, "CAwareness::vSoundQueue: fRadius negative\n");
      continue;
    }
    if (!listener->bHears(position, fRadius)) continue;
    // A known source is tracked as an actor; if it is refused, its position is not tried instead.
    // The listener's level follows at its next process.
    if (poSource != nullptr)
      listener->bTrackActor(poSource, eSense_Hearing);
    else
      listener->bTrackPosition(position, eSense_Hearing);
  }
}

// ---- Tracking ---------------------------------------------------------------------------------

void CAwareness::vLoseEntry() { m_oEntry = SAwarenessInfo(); }

bool CAwareness::bTrackActor(CActor* poActor, ESense eSense) {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTrackActor: poActor NULL\n");
    return false;
  }
  CActor* tracked = m_oEntry.hActor.ptr();
  // Sensing the same actor again succeeds without touching the entry: the first sense and the
  // elapsed time stay as recorded.
  if (m_oEntry.bActive && tracked == poActor) return true;
  if (!bTrackable(poActor)) return false;
  // There is one slot, so a second actor is turned away while the first is held. An entry left
  // with just a position gives way to the actor.
  if (m_oEntry.bActive && tracked != nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTrackActor: AWARENESS_MAX_ENTRIES exceeded\n");
    return false;
  }
  m_oEntry.bActive = true;
  m_oEntry.hActor = CEntityHandle<CActor>(poActor);
  m_oEntry.eSense = eSense;
  m_oEntry.fTimeLeft = oGetTweaks().fAlertTime;
  m_oEntry.fTimeElapsed = 0.0f;
  m_oEntry.vecPosition = poActor->getWorldPosition();
  return true;
}

bool CAwareness::bTrackPosition(const CVector& position, ESense eSense) {
  // A bare position does not displace an actor. It does replace an older position, and the alert
  // time then starts again in full.
  if (m_oEntry.bActive && m_oEntry.hActor.ptr() != nullptr) return false;
  vLoseEntry();
  m_oEntry.bActive = true;
  m_oEntry.eSense = eSense;
  m_oEntry.fTimeLeft = oGetTweaks().fAlertTime;
  m_oEntry.vecPosition = position;
  return true;
}

bool CAwareness::bForceTrack(CActor* poActor, ESense eSense) {
  // The same tests apply as in bTrackActor, so the actor can still be refused. What differs is the
  // level, brought up to date at once instead of at the next process.
  const bool bTracked = bTrackActor(poActor, eSense);
  m_eAwareness = eComputeAwareness();
  return bTracked;
}

void CAwareness::vClearAllTracking() {
  // An entry that still holds an actor stays; what goes is one reduced to a position.
  if (m_oEntry.bActive && m_oEntry.hActor.ptr() == nullptr) vLoseEntry();
}

bool CAwareness::bTracking(const CActor* poActor) const {
  if (poActor == nullptr) {
    REDTEXT(kAwarenessChannel, "CAwareness::bTracking: poActor NULL\n");
    return false;
  }
  return m_oEntry.bActive && m_oEntry.hActor.ptr() == poActor;
}

CActor* CAwareness::poGetActor(int nEntry) const {
  // There is one entry, so 0 is the valid index. Null for it means that nothing is tracked, or
  // just a position.
  if (nEntry != 0) {
    REDTEXT(kAwarenessChannel, "CAwareness::poGetActor: nEntry %d OOB\n", nEntry);
    return nullptr;
  }
  return m_oEntry.bActive ? m_oEntry.hActor.ptr() : nullptr;
}

bool CAwareness::bGetMostRecentPos(CVector& position) const {
  // While an actor is tracked this position follows it from process to process; afterwards it is
  // the last one noted. On false the argument is left as it was.
  if (!m_oEntry.bActive) return false;
  position = m_oEntry.vecPosition;
  return true;
}

CAwareness::ESense CAwareness::eGetSenseTriggered(const CActor* poActor) const {
  // The sense that opened the entry, not the latest one to confirm it.
  return poActor != nullptr && bTracking(poActor) ? m_oEntry.eSense : eSense_None;
}

float CAwareness::fGetTimeElapsed(const CActor* poActor) const {
  // Time since this actor's entry began; an actor that is not the tracked one gives zero, as does
  // one tracked since the last process.
  return poActor != nullptr && bTracking(poActor) ? m_oEntry.fTimeElapsed : 0.0f;
}
