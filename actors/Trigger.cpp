/*
 * Watches a box or cylinder in the world and calls script events when actors, the camera, a hero's
 * gaze or damage activate it. Each frame processAutonomy() works out whether the trigger is active
 * and raises edge and periodic events from the change. For actors it first updates a list of
 * tracked ones, each with the side it was last seen on, then examines new candidates. Player focus
 * is found in addToDisplayList() and consumed by the next frame's processing, while damage arrives
 * through getHurt(). An event may disable the trigger, so the actor loops test isEnabled() after
 * raising one and stop at once.
 */
#include "actors/Trigger.h"

#include "actors/CharacterBase.h"
#include "actors/EnabledState.h"
#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/GameView.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "render/DisplayList.h"
#include "script/OstrelArguments.h"
#include "world/PortalSet.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

int CTrigger::fileVersion = 35;

namespace {

// How far beyond its own sphere the trigger looks for actors.
const float kTriggerSearchMargin = 20.0f;
// The box's height is widened by this on both ends for the side code.
const float kTriggerHeightSlack = 0.01f;
const uint32_t kTriggerProcessingFlag = 0x8;
// The damage types a damage trigger can name by bit.
const int kTriggerDamageTypeByBit[4] = {102, 103, 104, 105};
const int kTriggerDisplayBit = 2;
// The ground type "no": a hit on a damage trigger makes no impact of any material.
const int kTriggerGroundTypeNo = 1;

// The block size is the byte count of the event's parameters, one 32-bit address each: 4 for the
// trigger alone, 8 for trigger and actor. It has to agree with the prototype text beside it.
struct STriggerEventDesc {
  const char* label;
  const char* tag;
  const char* prototype;
  int blockSize;
};

// Indexed by the event numbers, so the rows must keep their order; setup() also clears whole
// ranges of these numbers. The two edge events take only the trigger, which is why they go through
// raiseEdge() and not through raise(), whose block has two words.
const STriggerEventDesc kTriggerEvents[CTrigger::kEventCount] = {
    {"On Event", "onEvent", "void <actor>_onActive(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Rising edge event", "risingEdgeEvent", "void <actor>_onRisingEdge(@CTrigger trigger)", 4},
    {"Falling edge event", "fallingEdgeEvent", "void <actor>_onFallingEdge(@CTrigger trigger)", 4},
    {"Actor enter event", "actorEnterEvent", "void <actor>_onActorEnter(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Actor inside event", "actorInsideEvent", "void <actor>_onActorInside(@CTrigger trigger, @CActor triggerActor)",
     8},
    {"Actor leave event", "actorLeaveEvent", "void <actor>_onactorLeave(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Actor enter up-stream event", "actorEnterUpStreamEvent",
     "void <actor>_onactorEnterUpStream(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Actor enter down-stream event", "actorEnterDownStreamEvent",
     "void <actor>_onactorEnterDownStream(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Actor leave up-stream event", "actorLeaveUpStreamEvent",
     "void <actor>_onactorLeaveUpStream(@CTrigger trigger, @CActor triggerActor)", 8},
    {"Actor leave down-stream event", "actorLeaveDownStreamEvent",
     "void <actor>_onactorLeaveDownStream(@CTrigger trigger, @CActor triggerActor)", 8},
};

// The range from tab to carriage return also covers newline, vertical tab and form feed.
bool isTriggerTrimmed(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trimmed of white space, stripped of trailing ';' and white space, trimmed again.
void cleanTriggerEventText(CEventCommand& command) {
  char text[512];
  // Works on a local copy of at most 511 characters; longer text is cut.
  std::snprintf(text, sizeof(text), "%s", static_cast<const char*>(command.getData()));
  int end = static_cast<int>(std::strlen(text));
  while (end > 0 && (isTriggerTrimmed(text[end - 1]) || text[end - 1] == ';')) --end;
  // Only the end loses semicolons: "  open() ; " becomes "open()", while "a(); b();" keeps its
  // inner one and becomes "a(); b()". Text made only of blanks and semicolons ends up empty, which
  // lets isNamed() treat the event as unused.
  text[end] = '\0';
  int start = 0;
  while (text[start] && isTriggerTrimmed(text[start])) ++start;
  command.setData(text + start);
}

// A filter of 1 demands the property, 0 forbids it, and any other value lets both kinds through.
bool passesTriState(int filter, bool bHasProperty) {
  if (filter == 1) return bHasProperty;
  if (filter == 0) return !bHasProperty;
  return true;
}

bool triggerAcceptsDamageType(uint32_t mask, int type) {
  // A mask of all ones accepts every type, even those outside the table. Otherwise only the four
  // low bits count: mask 5 has bits 0 and 2 set and accepts 102 and 104. Mask 0 accepts nothing,
  // which setup() warns about.
  if (mask == 0xFFFFFFFFu) return true;
  for (int bit = 0; bit < 4; ++bit)
    if ((mask & (1u << bit)) && kTriggerDamageTypeByBit[bit] == type) return true;
  return false;
}

// Without a main view the world origin stands in for the camera position.
CVector triggerViewPosition() { return gMainView ? gMainView->m_vPosition : CVector(0.0f, 0.0f, 0.0f); }

// ---- Script methods --------------------------------------------------------------------

void CTrigger_containsActor_proxy(void* block) {
  // The result is at 0, the trigger at 4, the actor at 8. A missing trigger or actor answers
  // false, so the return slot is written in either case.
  COstrelArguments a(block);
  CTrigger* trigger = a.thisEntity<CTrigger>(4, "CTrigger", "containsActor");
  a.setBool(0, trigger && trigger->containsActor(a.entity<CActor>(8)));
}

void CTrigger_deleteActorsInsideMe_proxy(void* block) {
  COstrelArguments a(block);
  if (CTrigger* trigger = a.thisEntity<CTrigger>(0, "CTrigger", "deleteActorsInsideMe"))
    trigger->deleteActorsInsideMe(a.text(4));
}

// Passes no name filter, so only the class expression selects the actors.
void CTrigger_enableActorsInsideMe_proxy(void* block) {
  COstrelArguments a(block);
  if (CTrigger* trigger = a.thisEntity<CTrigger>(0, "CTrigger", "enableActorsInsideMe"))
    trigger->enableActorsInsideMe(a.text(4), nullptr);
}

void CTrigger_enableActorsInsideMeNameFilter_proxy(void* block) {
  COstrelArguments a(block);
  if (CTrigger* trigger = a.thisEntity<CTrigger>(0, "CTrigger", "enableActorsInsideMeNameFilter"))
    trigger->enableActorsInsideMe(a.text(4), a.text(8));
}

void CTrigger_ostrel_setMaxHitPoints_proxy(void* block) {
  COstrelArguments a(block);
  if (CTrigger* trigger = a.thisEntity<CTrigger>(0, "CTrigger", "ostrel_setMaxHitPoints"))
    trigger->setMaxHitPoints(a.number(4));
}

void CTrigger_ostrel_hurtActorsInsideMe_proxy(void* block) {
  COstrelArguments a(block);
  if (CTrigger* trigger = a.thisEntity<CTrigger>(0, "CTrigger", "ostrel_hurtActorsInsideMe"))
    trigger->hurtActorsInsideMe(a.text(4), a.integer(8), a.number(12));
}

}  // namespace

CEntityClassType& CTrigger::registryEntry() {
  // Built on first use, with the parent's type fetched as an argument and so ready before it.
  // Unlike an abstract class's entry, this one carries a create function, so triggers can be made
  // by class name.
  static CEntityClassType type("CTrigger", &CTrigger::create, &fileVersion, 35, &CActor::registryEntry(),
                               sizeof(CTrigger), nullptr);
  return type;
}

void CTrigger::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added only if registerClass() returns true; the script exports after the
  // block are made on every call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeInt, "Shape", "shape", ENTITY_MEMBER_OFFSET(CTrigger, m_nShape), true, 4);
    type.add(P::kTypeVector, "Size", "triggerSize", ENTITY_MEMBER_OFFSET(CTrigger, m_vecTriggerSize), true, 12);
    type.add(P::kTypeString, "Actor Classes", "allowedActorClasses",
             ENTITY_MEMBER_OFFSET(CTrigger, m_szAllowedActorClasses), true, sizeof(DynamicString));
    type.add(P::kTypeCString, "Actor name filter wildcard", "filterBaseName",
             ENTITY_MEMBER_OFFSET(CTrigger, m_szFilterBaseName), true, 32);
    type.add(P::kTypeInt, "Hero filter", "filterHeroExclusive", ENTITY_MEMBER_OFFSET(CTrigger, m_nFilterHeroExclusive),
             true, 4);
    type.add(P::kTypeInt, "Dead filter", "filterDeadExclusive", ENTITY_MEMBER_OFFSET(CTrigger, m_nFilterDeadExclusive),
             true, 4);
    type.add(P::kTypeInt, "SBS active filter", "filterSBSActiveExclusive",
             ENTITY_MEMBER_OFFSET(CTrigger, m_nFilterSBSActiveExclusive), true, 4);
    type.add(P::kTypeUnsigned, "Damage Types", "damageTypes", ENTITY_MEMBER_OFFSET(CTrigger, m_nDamageTypes), true, 4);
    type.add(P::kTypeInt, "Threshold", "damageThreshold", ENTITY_MEMBER_OFFSET(CTrigger, m_nDamageThreshold), true, 4);
    type.add(P::kTypeInt, "Max Hit-points", "maxHitPoints", ENTITY_MEMBER_OFFSET(CTrigger, m_nMaxHitPoints), true, 4);
    type.add(P::kTypeInt, "Caused by environment filter (not from actor)", "causedByEnvironment",
             ENTITY_MEMBER_OFFSET(CTrigger, m_nCausedByEnvironment), true, 4);
    type.add(P::kTypeInt, "Activation Type", "activationType", ENTITY_MEMBER_OFFSET(CTrigger, m_nActivationType), true,
             4);
    // One property per event, its label and tag taken from the event table and its offset stepped
    // through the array by the size of one command. A new row in the table is therefore registered
    // without further code here.
    for (int i = 0; i < kEventCount; ++i)
      type.add(P::kTypeEventCommand, kTriggerEvents[i].label, kTriggerEvents[i].tag,
               ENTITY_MEMBER_OFFSET(CTrigger, m_aoEvents) + i * sizeof(CEventCommand), true, sizeof(CEventCommand));
    type.add(P::kTypeBool, "Is targetable ?", "target", ENTITY_MEMBER_OFFSET(CTrigger, m_bTarget), true, 1);
    type.add(P::kTypeBool, "Is one shot ?", "oneShot", ENTITY_MEMBER_OFFSET(CTrigger, m_bOneShot), true, 1);
    type.add(P::kTypeFloat, "On event period", "onEventPeriod", ENTITY_MEMBER_OFFSET(CTrigger, m_fOnEventPeriod), true,
             4);
    type.add(P::kTypeFloat, "Player focus distance", "playerFocusDistance",
             ENTITY_MEMBER_OFFSET(CTrigger, m_fPlayerFocusDistance), true, 4);
  }
  OstrelVirtualMachine::exportClass("CTrigger", "CActor", sizeof(CTrigger));
  const SOstrelNativeExport natives[] = {
      {"bool containsActor(@CActor actorToTest = NULL)", CTrigger_containsActor_proxy},
      {"void deleteAllActorsInside(String classes)", CTrigger_deleteActorsInsideMe_proxy},
      {"void enableActorsInsideMe(String classes)", CTrigger_enableActorsInsideMe_proxy},
      {"void enableActorsInsideMeNameFilter(String classes, String actorNameFilter)",
       CTrigger_enableActorsInsideMeNameFilter_proxy},
      {"void setMaxHitPoints(float newMaxHitPoints)", CTrigger_ostrel_setMaxHitPoints_proxy},
      {"void hurtActorsInsideMe(String classes, EDamageType damageType, float damageAmount)",
       CTrigger_ostrel_hurtActorsInsideMe_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CTrigger", natives);
}

CTrigger::CTrigger() {
  // The defaults let actors in freely: gatherCandidates() treats "CActor" as no class filter for
  // its search, and the name "*" skips the pattern match.
  m_szAllowedActorClasses = "CActor";
  std::snprintf(m_szFilterBaseName, sizeof(m_szFilterBaseName), "*");
  // The prototypes are set at construction so that the events know their parameters before setup()
  // sets up the commands.
  for (int i = 0; i < kEventCount; ++i)
    m_aoEvents[i].setPrototype(kTriggerEvents[i].prototype, kTriggerEvents[i].blockSize);
  for (int i = 0; i < kMaxTracked; ++i) m_anTrackedCode[i] = 0;
  for (int i = 0; i < kMaxCandidates; ++i) m_apoCandidates[i] = nullptr;
}

// ---- Geometry ----------------------------------------------------------------------------

int CTrigger::codePoint(const CVector& point) const {
  const CVector d = point - m_vecWorldPosition;
  const CMatrix& m = m_orientationMatrix;
  // Into the trigger's axes: the transpose of its orientation.
  const CVector l(m.getBodyXAxisInInertialSpace().dotProduct(d), m.getBodyYAxisInInertialSpace().dotProduct(d),
                  m.getBodyZAxisInInertialSpace().dotProduct(d));
  // Decided before the shape tests because each of them returns it for a point outside.
  const int side = l.x < 0.0f ? -1 : 1;
  const CBoundingBox3D& box = m_localBounds;
  if (l.x < box.min.x || l.x > box.max.x || l.y < box.min.y - kTriggerHeightSlack ||
      l.y > box.max.y + kTriggerHeightSlack || l.z < box.min.z || l.z > box.max.z)
    return side;
  if (m_nShape == eShapeCylinder) {
    // Scales x and z by the half sizes, so the cylinder becomes a unit circle and unequal sizes
    // give an ellipse. With sizes 4 and 4, the point x = 1.5, z = 1.5 gives 0.75 and 0.75; the
    // squares add up to 1.125, so it is outside although the box contains it.
    const float u = 2.0f * l.x / m_vecTriggerSize.x;
    const float w = 2.0f * l.z / m_vecTriggerSize.z;
    if (u * u + w * w > 1.0f) return side;
  }
  return 0;
}

// Tests the centre of the actor's bounds only: an actor that merely overlaps the edge is not
// contained.
bool CTrigger::containsActor(const CActor* actor) const {
  return actor != nullptr && codePoint(actor->getBoundsCenter()) == 0;
}

bool passesOriginatorFilters(CActor* actor, const char* classes, const char* nameFilter, int heroFilter,
                             int deadFilter, int softBodyFilter) {
  const char* cursor = classes ? classes : "";
  // Only a result of exactly 1 passes; any other answer rejects the actor. A null class list is
  // handed on as an empty expression.
  if (CEntityClassTypeRegistry::isOfTypeExp(actor->getClassType(), cursor) != 1) return false;
  if (strcasecmp(nameFilter, "*") != 0 && !simplePatternMatch(nameFilter, actor->getName(), false)) return false;
  // Without a game object the actor counts as no hero, so a filter of 1 then rejects it.
  if (!passesTriState(heroFilter, gGameBase && gGameBase->isHero(actor))) return false;
  CCharacter* character = dynamic_cast<CCharacter*>(actor);
  // The dead and soft-body filters concern characters only. Any other actor passes here whatever
  // their setting.
  if (!character) return true;
  if (!passesTriState(deadFilter, character->getDeadState() != 0)) return false;
  return passesTriState(softBodyFilter, character->isSoftBodyActive());
}

// The class test alone, used to fill the cache in setup(). Name, hero, dead and soft-body filters
// are left to isValidOriginator(), which asks again each time because an actor's state can change
// during play.
bool CTrigger::passesClassFilter(CActor* actor) const {
  const char* cursor = m_szAllowedActorClasses;
  return CEntityClassTypeRegistry::isOfTypeExp(actor->getClassType(), cursor) == 1;
}

bool CTrigger::isValidOriginator(CActor* actor) const {
  return passesOriginatorFilters(actor, m_szAllowedActorClasses, m_szFilterBaseName, m_nFilterHeroExclusive,
                                 m_nFilterDeadExclusive, m_nFilterSBSActiveExclusive);
}

// ---- Events ------------------------------------------------------------------------------

bool CTrigger::isNamed(int event) const {
  const CEventCommand& command = m_aoEvents[event];
  // A command bound to nothing or to false would do no work, and neither would an unresolved one
  // with empty text. An unresolved command that has text still counts, which setup() needs as it
  // asks before the commands are set up.
  const int binding = command.getBinding();
  if (binding == CEventBase::eBindingNothing || binding == CEventBase::eBindingFalse) return false;
  return !(binding == CEventBase::eBindingUnresolved && command.getData().isEmpty());
}

void CTrigger::raise(int event, CActor* actor) {
  // An unnamed event does nothing at all; in particular it does not use up a one-shot trigger.
  if (!isNamed(event)) return;
  vNoteAct(eActTriggered);
  // A one-shot trigger is disabled before its handler runs, so what the handler does to the
  // enabled state comes last. Callers find out through isEnabled() afterwards.
  if (m_bOneShot && gGameBase) gGameBase->enableActor(this, false);
  // The block is two 32-bit addresses, trigger then actor, as the two-parameter prototypes expect.
  // The actor word is 0 when no actor caused the event, as with player focus or environment
  // damage.
  uint32_t block[2] = {pointerToAddress32(this), actor ? pointerToAddress32(actor) : 0u};
  m_aoEvents[event].call(block, sizeof(block), nullptr);
}

// For the two edge events, whose handlers take only the trigger. Here the handler runs first and
// the one-shot disabling follows, the reverse of raise().
void CTrigger::raiseEdge(int event) {
  if (!isNamed(event)) return;
  vNoteAct(eActTriggered);
  callEventCommandPassingThis(m_aoEvents[event]);
  if (m_bOneShot && gGameBase) gGameBase->enableActor(this, false);
}

void CTrigger::callEventCommandPassingThis(const CEventCommand& command) {
  CActor::callEventCommandPassingThis(command);
}

// ---- Set-up and state --------------------------------------------------------------------

bool CTrigger::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Both flags are cleared first and then given back only to the activation types that need them:
  // collision for damage, rendering for the two player types, whose test runs in
  // addToDisplayList().
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  // The collision type is handled as "contains actor" from here on. The change comes before the
  // flags, the event clearing and the warnings, so all of them see the replaced type.
  if (m_nActivationType == eActivationCollision) m_nActivationType = eActivationContainsActor;
  if (m_nActivationType == eActivationDamage) m_actorFlags |= kFlagCollides;
  if (m_nActivationType == eActivationPlayerLooksAt || m_nActivationType == eActivationPlayerNear)
    m_actorFlags |= kFlagListedForRendering;
  // The box is centred on the actor and reaches half the size each way; the radius is half its
  // diagonal. A size of 2, 4, 4 gives half sizes 1, 2, 2 and a radius of 3.
  const CVector half = m_vecTriggerSize * 0.5f;
  setBoundingBox(CBoundingBox3D(CVector(-half.x, -half.y, -half.z), half));
  m_bActive = false;
  m_fBoundingRadius = std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z);
  m_fOnEventTimer = 0.0f;
  m_fHitPoints = static_cast<float>(m_nMaxHitPoints);
  if (!m_szAllowedActorClasses.isEmpty() && !CEntityClassTypeRegistry::isValidClassTypeExp(m_szAllowedActorClasses)) {
    error = "Invalid character in allowedActorClasses string. Only class name and logical operators allowed";
    return false;
  }
  // Caches the non-hero actors of the allowed classes to spare the per-frame world search. A count
  // of 0 means there is no cache, and gatherCandidates() then searches the world.
  m_nCandidateCount = 0;
  if (m_nFilterHeroExclusive != 1 && gGameBase) {
    for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
      if (gGameBase->isHero(a) || !passesClassFilter(a)) continue;
      // Too many matches: the cache is dropped whole, because a partly filled one would hide the
      // remaining actors from the trigger.
      if (m_nCandidateCount == kMaxCandidates) {
        m_nCandidateCount = 0;
        break;
      }
      m_apoCandidates[m_nCandidateCount++] = a;
    }
  }
  // Must come before the isNamed() tests below, which would take a text of stray blanks or
  // semicolons for a real event.
  for (CEventCommand& command : m_aoEvents) cleanTriggerEventText(command);
  switch (m_nActivationType) {
    case eActivationContainsActor:
    case eActivationCameraInside:
    case eActivationActorOrCamera:
    case eActivationPlayerLooksAt:
    case eActivationPlayerNear:
      // Only a flow trigger reports directions, so the four stream events are emptied for the
      // other actor, camera and player types.
      for (int i = eEventEnterUpStream; i <= eEventLeaveDownStream; ++i) m_aoEvents[i].setData("");
      break;
    case eActivationFlow:
      if (!isNamed(eEventEnterUpStream) && !isNamed(eEventEnterDownStream) && !isNamed(eEventLeaveUpStream) &&
          !isNamed(eEventLeaveDownStream))
        warnings.add(
            "Flow trigger doesn't use any actually 'flow' events.  Why not just use a 'contains actor' trigger?");
      break;
    default:
      // What remains, damage included, can raise only the "on" event: every event after it is
      // emptied and the period dropped.
      for (int i = eEventRisingEdge; i < kEventCount; ++i) m_aoEvents[i].setData("");
      m_fOnEventPeriod = 0.0f;
      break;
  }
  // Counted after the clearing above, so that events this activation type does not raise are left
  // out of the warnings.
  int named = 0;
  for (int i = 0; i < kEventCount; ++i)
    if (isNamed(i)) ++named;
  if (named == 0 && m_nActivationType != eActivationNone)
    warnings.add(
        "Trigger has no events.  If you don't need to 'activate' the trigger, then please set it to the 'none' type");
  if (named > 1 && m_bOneShot) warnings.add("One-shot trigger specifies multiple events that can be raised.");
  // A period matters only to a repeated "on" event, so it is dropped when that event is unused or
  // can happen just once.
  if (!isNamed(eEventOn) || m_bOneShot) m_fOnEventPeriod = 0.0f;
  if (m_nActivationType == eActivationDamage && m_nDamageTypes == 0)
    warnings.add("Damage trigger doesn't have any allowed damage types.  Will never be activated.");
  if (m_nShape == eShapeCylinder && m_nActivationType == eActivationDamage)
    warnings.add("Cylindrical triggers can't be activated by collision or damage.  This trigger will act like a box");
  for (CEventCommand& command : m_aoEvents)
    if (!command.setup(error)) return false;
  return true;
}

// Makes the next active frame count as a rising edge and lets the "on" event fire without waiting.
// The tracked actors and their sides are left alone.
void CTrigger::clearFocus() {
  m_bFocusNow = m_bFocusBefore = false;
  m_bActive = false;
  m_fOnEventTimer = 0.0f;
}

void CTrigger::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  // Disabling needs no reset here, because enabling starts with a fresh focus, state and timer.
  if (!bEnabled) return;
  clearFocus();
  // A trigger enabled during play searches the world: actors may have come since set-up.
  if (gGameBase && gGameBase->m_bGameLoopRunning) m_nCandidateCount = 0;
}

// Size, save and load all go through the shared enabled-state helpers and have to be changed
// together, since the size must match what is written.
int CTrigger::getSaveStateSize() { return getEnabledStateSize(*this); }

void CTrigger::saveState(COutStream& stream) { saveEnabledState(*this, stream); }

bool CTrigger::loadState(CInStream& stream, String& error) {
  return loadEnabledState(*this, "CTrigger", stream, error);
}

int CTrigger::getAimPointList(CVector* points) {
  // The single aim point is the middle of the box in the trigger's own space. With the box setup()
  // builds, that is the trigger's origin.
  points[0] = (m_localBounds.min + m_localBounds.max) * 0.5f;
  return 1;
}

// Sets the maximum and refills the current points at once, so damage taken so far is forgotten.
void CTrigger::setMaxHitPoints(float value) {
  m_nMaxHitPoints = static_cast<int>(value);
  m_fHitPoints = value;
}

// ---- Per frame ---------------------------------------------------------------------------

void CTrigger::processAutonomy(float dt) {
  bool active = false;
  switch (m_nActivationType) {
    case eActivationContainsActor:
    case eActivationFlow:
      // False means an event disabled the trigger. The frame ends here, before the active state
      // and timer are touched.
      if (!processNearbyActors(&active)) return;
      break;
    case eActivationCameraInside:
      active = codePoint(triggerViewPosition()) == 0;
      break;
    case eActivationActorOrCamera:
      if (!processNearbyActors(&active)) return;
      active = active || codePoint(triggerViewPosition()) == 0;
      break;
    case eActivationPlayerLooksAt:
    case eActivationPlayerNear:
      // m_bFocusNow was set by addToDisplayList() since the last frame. Comparing it with the
      // frame before gives one enter or leave event per change, with no actor passed.
      active = m_bFocusNow;
      if (m_bFocusBefore && !m_bFocusNow)
        raise(eEventActorLeave, nullptr);
      else if (m_bFocusNow && !m_bFocusBefore)
        raise(eEventActorEnter, nullptr);
      m_bFocusBefore = m_bFocusNow;
      // Focus has to be earned again each frame: unless addToDisplayList() sets the flag once
      // more, the next pass sees the player as gone.
      m_bFocusNow = false;
      break;
    default:
      // The remaining types have nothing to do per frame, so the processing flag is cleared on the
      // first call.
      m_actorFlags &= ~kTriggerProcessingFlag;
      return;
  }
  // The new state is stored before any event is raised, so a handler that looks at the trigger
  // already sees it, while wasActive still tells the edges apart.
  const bool wasActive = m_bActive;
  // The timer also runs while the trigger is inactive, so leaving and coming back does not restart
  // the period.
  m_fOnEventTimer -= dt;
  m_bActive = active;
  if (m_fOnEventTimer < 0.0f) m_fOnEventTimer = 0.0f;
  if (active) {
    if (!wasActive && isNamed(eEventRisingEdge)) {
      raiseEdge(eEventRisingEdge);
      if (!isEnabled()) return;
    }
    // With a period of 0.5 and frames of 0.2, the event fires, the timer goes 0.5, 0.3, 0.1 and
    // then 0, and it fires again on the third frame after the first. A period of 0 fires on every
    // active frame.
    if (isNamed(eEventOn) && m_fOnEventTimer <= 0.0f) {
      raise(eEventOn, nullptr);
      if (!isEnabled()) return;
      // Set only if the handler left the trigger enabled.
      m_fOnEventTimer = m_fOnEventPeriod;
    }
  } else if (wasActive && isNamed(eEventFallingEdge)) {
    raiseEdge(eEventFallingEdge);
  }
}

// The last entry fills the gap, so the order is not kept and the caller must look at the same
// index again. The freed slot's handle is cleared so that it no longer refers to the actor.
void CTrigger::removeTracked(int index) {
  --m_nTrackedCount;
  m_ahTracked[index] = m_ahTracked[m_nTrackedCount];
  m_anTrackedCode[index] = m_anTrackedCode[m_nTrackedCount];
  m_ahTracked[m_nTrackedCount] = CEntityHandle<CActor>();
}

bool CTrigger::isTracked(CActor* actor) const {
  for (int i = 0; i < m_nTrackedCount; ++i)
    if (m_ahTracked[i].ptr() == actor) return true;
  return false;
}

// Collects the actors to examine: heroes only with a hero filter of 1, no added heroes with 0,
// both kinds otherwise. The array must hold kMaxSearchResults + 1 entries, one more than a search
// can fill. A hero may appear twice, once from the search and once from the hero list;
// examineCandidate() skips actors that are already tracked.
int CTrigger::gatherCandidates(CActor** out, float radius) {
  int count = 0;
  // The cache holds no hero: the heroes join the cached candidates as they join the
  // searched ones.
  if (m_nCandidateCount > 0) {
    for (int i = 0; i < m_nCandidateCount; ++i) out[count++] = m_apoCandidates[i];
  } else if (m_nFilterHeroExclusive != 1) {
    // "CActor" admits every actor the search could return, so a null class list is passed instead
    // of an expression to evaluate.
    const char* classes = strcasecmp(m_szAllowedActorClasses, "CActor") == 0
                              ? nullptr
                              : static_cast<const char*>(m_szAllowedActorClasses);
    count = gPortalSet.findActorsInVicinity(m_vecWorldPosition, radius, reinterpret_cast<CActorBase**>(out),
                                            kMaxSearchResults, classes, 0xFFFFFFFFu);
  }
  if (m_nFilterHeroExclusive != 0)
    for (int i = 0; i < gHeroCount && count < kMaxSearchResults + 1; ++i)
      if (gHeroList[i]) out[count++] = gHeroList[i];
  return count;
}

// Returns false only when an event has disabled the trigger; a rejected actor still returns true
// so that the loop goes on.
bool CTrigger::examineCandidate(CActor* actor, float radiusSquared, bool* outActive) {
  if (actor == this || (actor->getWorldPosition() - m_vecWorldPosition).lengthSq() > radiusSquared) return true;
  // Tracked actors have already had their events this frame in processNearbyActors().
  if (!isValidOriginator(actor) || isTracked(actor)) return true;
  const int code = codePoint(actor->getBoundsCenter());
  if (code == 0) {
    // An actor first seen inside gets enter and inside events but no stream event, because the
    // side it came from is unknown.
    raise(eEventActorEnter, actor);
    if (!isEnabled()) return false;
    raise(eEventActorInside, actor);
    if (!isEnabled()) return false;
    *outActive = true;
  }
  if (m_nTrackedCount == kMaxTracked) return true;
  // Actors still outside are tracked too: the side stored now tells which way they were heading
  // when they later step in.
  m_ahTracked[m_nTrackedCount] = CEntityHandle<CActor>(actor);
  m_anTrackedCode[m_nTrackedCount] = code;
  ++m_nTrackedCount;
  return true;
}

bool CTrigger::processNearbyActors(bool* outActive) {
  // The margin lets actors be tracked before they arrive. A trigger of radius 3 follows actors
  // within 23 units and compares squared distances with 529.
  const float radius = kTriggerSearchMargin + m_fBoundingRadius;
  const float radiusSquared = radius * radius;
  int i = 0;
  while (i < m_nTrackedCount) {
    CActor* a = m_ahTracked[i].ptr();
    // A disabled actor keeps its entry and old side but causes no events; it is taken up again
    // once it is enabled.
    if (a && a->isDisabled()) {
      ++i;
      continue;
    }
    if (!a) {
      // The index is not advanced, since removeTracked() has moved another entry into this place.
      removeTracked(i);
      continue;
    }
    const int code = codePoint(a->getBoundsCenter());
    const bool valid = isValidOriginator(a);
    const int old = m_anTrackedCode[i];
    bool remove = false;
    // Outside now. The entry is dropped if the actor no longer passes the filters or is out of
    // range, but leave events are still raised first if it was inside.
    if (code != 0) {
      remove = !valid || (a->getWorldPosition() - m_vecWorldPosition).lengthSq() > radiusSquared;
      if (old == 0) {
        // Downstream is the direction of the trigger's local +x: leaving on the negative side is
        // upstream, on the positive side downstream.
        raise(code < 0 ? eEventLeaveUpStream : eEventLeaveDownStream, a);
        if (!isEnabled()) return false;
        raise(eEventActorLeave, a);
        if (!isEnabled()) return false;
      }
    } else if (!valid) {
      // Still inside but no longer accepted, for example a character that died under a filter for
      // living ones. It leaves without a stream event, as it crossed no side.
      if (old == 0) raise(eEventActorLeave, a);
      if (!isEnabled()) return false;
      remove = true;
    } else {
      // An actor crossing from -1 through 0 to 1 raises enter downstream, enter and inside, then
      // inside on each frame within, and finally leave downstream and leave. Coming in from the
      // positive side counts as upstream.
      if (old > 0) raise(eEventEnterUpStream, a);
      if (!isEnabled()) return false;
      if (old < 0) raise(eEventEnterDownStream, a);
      if (!isEnabled()) return false;
      if (old != 0) raise(eEventActorEnter, a);
      if (!isEnabled()) return false;
      raise(eEventActorInside, a);
      if (!isEnabled()) return false;
      *outActive = true;
    }
    // The event calls may have changed the list; find the actor's entry again.
    if (i >= m_nTrackedCount || m_ahTracked[i].ptr() != a) continue;
    if (remove) {
      removeTracked(i);
    } else {
      // The side is stored only now, after the events, because the comparisons above need the old
      // one.
      m_anTrackedCode[i] = code;
      ++i;
    }
  }
  CActor* candidates[kMaxSearchResults + 1];
  // Runs after the tracked pass, so an actor added here does not get its inside event twice in one
  // frame.
  const int count = gatherCandidates(candidates, radius);
  for (int c = 0; c < count; ++c)
    if (!examineCandidate(candidates[c], radiusSquared, outActive)) return false;
  return true;
}

// ---- Display, collision and damage -------------------------------------------------------

CDisplayListNode* CTrigger::addToDisplayList(CDisplayList& displayList) {
  // Nothing is drawn: the display pass serves as the visibility test for the two player types, and
  // null is returned in every case.
  if (m_nActivationType != eActivationPlayerLooksAt && m_nActivationType != eActivationPlayerNear) return nullptr;
  instance(displayList);
  // A trigger out of view skips the hero loop altogether, so even a hero standing near gives no
  // focus.
  const bool visible = (displayList.checkBox(m_localBounds, 2) & kTriggerDisplayBit) != 0;
  for (int h = 0; visible && h < gHeroCount && !m_bFocusNow; ++h) {
    CCharacterBase* hero = dynamic_cast<CCharacterBase*>(gHeroList[h]);
    if (!hero || !hero->m_poView) continue;
    const CVector flat = hero->getWorldPosition() - m_vecWorldPosition;
    // Distance is measured on the ground plane; height is ignored.
    if (std::sqrt(flat.x * flat.x + flat.z * flat.z) > m_fPlayerFocusDistance) continue;
    if (m_nActivationType == eActivationPlayerNear) {
      m_bFocusNow = true;
      break;
    }
    const CGameView& view = *hero->m_poView;
    const float a = view.m_oAngles.pitch, b = view.m_oAngles.heading;
    // Pitch 0 and heading 0 look along +z; a positive pitch looks down, as y is minus its sine.
    const CVector look(std::sin(b) * std::cos(a), -std::sin(a), std::cos(b) * std::cos(a));
    const CVector start = view.m_vPosition;
    const CVector end = start + look * m_fPlayerFocusDistance;
    // The segment in the trigger's frame against the box (slab test).
    const CMatrix& m = m_orientationMatrix;
    const CVector d0 = start - m_vecWorldPosition, d1 = end - m_vecWorldPosition;
    const CVector p(m.getBodyXAxisInInertialSpace().dotProduct(d0), m.getBodyYAxisInInertialSpace().dotProduct(d0),
                    m.getBodyZAxisInInertialSpace().dotProduct(d0));
    const CVector q(m.getBodyXAxisInInertialSpace().dotProduct(d1), m.getBodyYAxisInInertialSpace().dotProduct(d1),
                    m.getBodyZAxisInInertialSpace().dotProduct(d1));
    // The part of the sight line inside the box, as fractions of its length. Each axis narrows it,
    // and the box is missed once entry lies beyond exit. On x, a line from -5 to 5 against a box
    // from -1 to 1 gives 0.4 to 0.6.
    float tEnter = 0.0f, tExit = 1.0f;
    const float ps[3] = {p.x, p.y, p.z}, qs[3] = {q.x, q.y, q.z};
    const float lo[3] = {m_localBounds.min.x, m_localBounds.min.y, m_localBounds.min.z};
    const float hi[3] = {m_localBounds.max.x, m_localBounds.max.y, m_localBounds.max.z};
    for (int axis = 0; axis < 3 && tEnter <= tExit; ++axis) {
      const float dir = qs[axis] - ps[axis];
      // A line parallel to this pair of faces cannot be divided by its direction. It either lies
      // between them and sets no limit, or misses, which an entry of 2, beyond any exit, records.
      if (dir == 0.0f) {
        if (ps[axis] < lo[axis] || ps[axis] > hi[axis]) tEnter = 2.0f;
        continue;
      }
      float t0 = (lo[axis] - ps[axis]) / dir, t1 = (hi[axis] - ps[axis]) / dir;
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > tEnter) tEnter = t0;
      if (t1 < tExit) tExit = t1;
    }
    if (tEnter > tExit || tEnter < 0.0f || tEnter > 1.0f) continue;
    // An entry of 0 means the view already stands in the box, so nothing can be in between and no
    // ray is needed.
    bool focus = tEnter == 0.0f;
    if (!focus) {
      CScratchCollisionInfo ray;
      // The ray stops where the line enters the box, so only what lies in front of the trigger can
      // block the sight. Actors are ignored and any single hit is enough to refuse the focus.
      ray->setupRay(start, start + (end - start) * tEnter);
      ray->m_nPurpose = 1;
      ray->m_bAnyHit = true;
      ray->ignoreAllActors();
      focus = !gPortalSet.collisionDetection(*ray);
    }
    if (focus) m_bFocusNow = true;
  }
  // Pairs with instance() above; the loop leaves only by break or continue, so this line is always
  // reached.
  displayList.instanceRestore();
  return nullptr;
}

bool CTrigger::collideWithMe(CCollisionInfo& info) {
  if (m_nActivationType != eActivationDamage) return false;
  // Weapon (2) and shot (5) queries only: triggers never block movement, sight or cameras.
  if (info.m_nPurpose != 2 && info.m_nPurpose != 5) return false;
  // The ground type is set in the query's context for the box test and cleared again whether or
  // not the box was hit, so it does not carry over to whatever the query tests next. On a hit it
  // is also written into the result.
  info.m_context.m_nSurface = kTriggerGroundTypeNo;
  const bool bHit = collideWithMyBoundingBox(info);
  info.m_context.m_nSurface = 0;
  if (!bHit) return false;
  info.getResult()->m_context.m_nSurface = kTriggerGroundTypeNo;
  return true;
}

bool CTrigger::getHurt(SDamageInfo& damage) {
  // Cleared first so that every refusal below reports no damage taken.
  damage.damageTaken = false;
  if (m_nActivationType != eActivationDamage) return false;
  if (!triggerAcceptsDamageType(m_nDamageTypes, damage.damageType)) return false;
  // A hit exactly as strong as the threshold counts.
  if (damage.strength < static_cast<float>(m_nDamageThreshold)) return false;
  // The record is the attacker's: a repeated attack counts nothing on this victim's copy.
  float strength = damage.strength;
  // Only the local strength becomes 0; the continuous part is still subtracted below.
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) strength = 0.0f;
  if (!CActor::getHurt(damage)) return false;
  CActor* attacker = damage.getWhoFired();
  // The cause filter: 0 needs an attacker, 1 accepts only damage without one, any other value
  // takes both. An attacker must also pass the originator filters, which are not asked for
  // environment damage.
  if (!attacker && m_nCausedByEnvironment == 0) return false;
  if (attacker && m_nCausedByEnvironment == 1) return false;
  if (attacker && !isValidOriginator(attacker)) return false;
  // With 30 points, hits of 20 and 15 leave 10 and then -5: the event is raised and the points
  // return to 30, the surplus 5 being lost.
  m_fHitPoints -= strength + damage.continuousStrength;
  damage.damageTaken = true;
  if (m_fHitPoints <= 0.0f) {
    raise(eEventOn, attacker);
    // Refilled after the event, so a maximum the handler has just set is the one used.
    m_fHitPoints = static_cast<float>(m_nMaxHitPoints);
  }
  return true;
}

// ---- Region operations -------------------------------------------------------------------

void CTrigger::deleteActorsInsideMe(const char* classes) {
  CActorBase* found[kMaxRegionResults];
  // The sphere around the trigger gives a rough selection, at most kMaxRegionResults actors;
  // containsActor() then applies the exact shape. The actors found are disabled, not destroyed.
  const int count = gPortalSet.findActorsInVicinity(m_vecWorldPosition, m_fBoundingRadius, found, kMaxRegionResults,
                                                    classes, 0xFFFFFFFFu);
  for (int i = 0; i < count; ++i) {
    CActor* actor = static_cast<CActor*>(found[i]);
    if (actor != this && containsActor(actor) && gGameBase) gGameBase->enableActor(actor, false);
  }
}

void CTrigger::enableActorsInsideMe(const char* classes, const char* nameFilter) {
  if (!gGameBase) return;
  // Goes through the game's whole actor list, not the vicinity search, and passes over actors that
  // are already enabled.
  for (CActor* a = gGameBase->m_pFirstActor; a; a = a->getNextActor()) {
    if (a == this || a->isEnabled()) continue;
    const char* cursor = classes ? classes : "";
    if (CEntityClassTypeRegistry::isOfTypeExp(a->getClassType(), cursor) != 1) continue;
    // A null or empty name filter admits every name.
    if (nameFilter && nameFilter[0] && !simplePatternMatch(nameFilter, a->getName(), false)) continue;
    if (containsActor(a)) gGameBase->enableActor(a, true);
  }
}

void CTrigger::hurtActorsInsideMe(const char* classes, int damageType, float amount) {
  CActorBase* found[kMaxRegionResults];
  const int count = gPortalSet.findActorsInVicinity(m_vecWorldPosition, m_fBoundingRadius, found, kMaxRegionResults,
                                                    classes, 0xFFFFFFFFu);
  // The record goes to the victims' script events, which address it in 32 bits: it lives
  // in the scratch stack, not on the host's stack.
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(SDamageInfo)), __FILE__, __LINE__);
  SDamageInfo* damage = new (memory) SDamageInfo;
  damage->damageType = static_cast<EDamageType>(damageType);
  damage->strength = amount;
  // The trigger itself is named as the source, so victims that ask who fired find an actor and not
  // the environment.
  damage->setWhoFired(this);
  // One record serves all victims in turn, so what one victim's handling changes in it is seen by
  // the next.
  for (int i = 0; i < count; ++i) {
    CActor* actor = static_cast<CActor*>(found[i]);
    if (actor != this && containsActor(actor)) actor->getHurt(*damage);
  }
  // Placement new needs the destructor called by hand, before the memory is given back with the
  // size it was pushed with. A return added between push and pop would skip both.
  damage->~SDamageInfo();
  popScratchMemoryFunction(static_cast<int>(sizeof(SDamageInfo)), __FILE__, __LINE__);
}
