/*
 * Keeps the fixed table of missions, moves each through its states and steers the HUD arrow toward
 * the current goal. Scripts take entries with getNewMissionInstance and fill in their members
 * directly; enable, completed and failed then change the status and fire the script events, and
 * completed passes control to the next mission. process does the per-frame work: it replays
 * missions restored by loadState, hides indicators, calls update events, counts down time limits
 * and turns the arrow. Scripts know a mission by a 32-bit word, its address in theMissionManager's
 * table, so that table's place and layout matter.
 */
#include "game/flow/MissionSystem.h"

#include "core/String.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/props/MissionIndicator.h"
#include "game/props/NodeMesh.h"
#include "game/ui/hud/Overlay.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "platform/storage/SaveFileHeader.h"
#include "script/EventCommand.h"
#include "script/OstrelArguments.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Scripts address the members at these positions.
static_assert(offsetof(CMission, activateOnEnabled) == 24, "the script layout of CMission");
// Twelve 32-bit members come before this one, 12 * 4 = 48. Inserting or resizing a member above it
// breaks the build here instead of shifting what scripts read and write.
static_assert(offsetof(CMission, nodeMeshToUse) == 48, "the script layout of CMission");
static_assert(offsetof(CMission, updateEvent) == 68, "the script layout of CMission");
static_assert(offsetof(CMission, isObjective) == 76, "the script layout of CMission");

// The helpers and script proxies below use this object directly, not gMissionSystem, so pointing
// gMissionSystem at another system wouldn't redirect them.
CMissionSystem theMissionManager;
CMissionSystem* gMissionSystem = &theMissionManager;

const float sNodeActivationRange = 5.0f;
const float sHudArrowZOffSet = 15.0f;

namespace {

// The mission a script word names: an entry of the table, else null.
CMission* missionFromWord(uint32_t word) {
  // The word is compared with the table's real address, so the table must lie within the first 4
  // GiB for a word to match. An entry is 20 words plus a 128-byte name, 208 bytes: base + 416
  // gives entry 2, while base + 100 falls inside an entry and gives null. The limit is the table's
  // size, not m_nMissionCount, so an entry not yet handed out resolves too.
  if (word == 0) return nullptr;
  const CMission* first = &theMissionManager.m_aoMissions[0];
  const uint64_t base = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(first));
  const uint64_t address = word;
  if (address < base) return nullptr;
  const uint64_t offset = address - base;
  if (offset % sizeof(CMission) != 0 || offset / sizeof(CMission) >= CMissionSystem::kMaxMissions) return nullptr;
  return &theMissionManager.m_aoMissions[offset / sizeof(CMission)];
}

// The inverse of missionFromWord: null becomes 0, which that function turns back into null.
uint32_t wordOfMission(const CMission* mission) {
  return mission != nullptr ? OstrelVirtualMachine::getScriptAddress(mission) : 0u;
}

CActor* firstHero() { return gHeroList[0]; }

CGameView* mainView() { return gGameViewCount > 0 ? gGameViewList[0] : nullptr; }

// Activating an actor fires its own activation event.
void activateMissionActor(CActor* actor) {
  // Null is accepted because an empty or dead reference comes out of poActor as null; the mission
  // then goes on without activating anything.
  if (actor != nullptr && actor->isActorActivatable) actor->activate();
}

// The heading of the direction from the hero toward the route's look-ahead point.
CEulerAngles arrowOrientation(CNodeMesh& nodeMesh, const CVector& heroPosition) {
  // When the hero stands exactly on the look-ahead point the direction has no length, and
  // normalizing it would divide by zero. delta2Orient then gets the zero vector instead.
  CVector direction = nodeMesh.getPosToPointAt(heroPosition, sNodeActivationRange) - heroPosition;
  if (direction.length() > 0.0f) direction.normalize();
  else direction = CVector(0.0f, 0.0f, 0.0f);
  return delta2Orient(direction);
}

// current moved toward target along the shorter way by at most |step|.
float goTowardsAngle(float current, float target, float step) {
  // The shorter way is at most half a turn, so a step of kPi or more reaches the target in any
  // case.
  if (std::fabs(step) >= kPi) return target;
  // remainder brings the difference into -kPi to kPi. From 3.0 to -3.0 the plain difference is
  // -6.0, but this gives about 0.28, so with a step of 0.1 the result is 3.1 and the arrow crosses
  // the seam instead of turning all the way back. The result may grow past kPi; the next call
  // wraps the difference again.
  float difference = std::remainder(target - current, 2.0f * kPi);
  const float limit = std::fabs(step);
  if (difference > limit) difference = limit;
  if (difference < -limit) difference = -limit;
  return current + difference;
}

}  // namespace

// Missions ------------------------------------------------------------------------------------

void CMission::reset() {
  // An inactive mission is refused by enable, completed and failed alike. It must become
  // active-pending first, through getNewMissionInstance, setMissionGroupStatus or a script's write
  // to the member.
  status = STATUS_INACTIVE;
  groupNumber = 0;
  index = 0;
  missionID = 1;
  useTimeLimit = 0;
  timeLimit = 0.0f;
  activateOnEnabled = activateOnCompleted = activateOnFailed = 0;
  endLevelOnComplete = 0;
  displayIndicator = 1;
  nextMissionOrObjective = 0;
  nodeMeshToUse = 0;
  onEnable = onCompletion = onFailure = updateEvent = 0;
  isOptional = 0;
  isObjective = 0;
}

// The dynamic_cast turns an entity of another class into null, so a script word that names the
// wrong kind of object counts as no reference.
CActor* CMission::poActor(uint32_t reference) const { return dynamic_cast<CActor*>(findEntityByReference(reference)); }

CNodeMesh* CMission::poNodeMesh() const { return dynamic_cast<CNodeMesh*>(findEntityByReference(nodeMeshToUse)); }

CMissionIndicator* CMission::poIndicator() const {
  return dynamic_cast<CMissionIndicator*>(findEntityByReference(missionIndicator));
}

// Missions aren't entities, so the word is resolved against the mission table rather than by
// findEntityByReference.
CMission* CMission::poNextMission() const { return missionFromWord(nextMissionOrObjective); }

// A function word of 0 means that the script set no handler. bWithMission has to agree with the
// prototype: it sets the argument block to 4 bytes, one mission word, or to none.
void CMission::vCallEvent(uint32_t function, const char* prototype, bool bWithMission) {
  if (function == 0) return;
  CEventCommand command(prototype, bWithMission ? 4 : 0);
  command.setFunctionAddress(static_cast<int>(function));
  uint32_t block = wordOfMission(this);
  command.call(bWithMission ? &block : nullptr, bWithMission ? 4 : 0, nullptr);
}

void CMission::enable() {
  if (status != STATUS_ACTIVE_PENDING) return;
  // The status changes before anything else runs, so an activation or a handler that calls enable
  // again returns at the guard.
  status = STATUS_ACTIVE;
  activateMissionActor(poActor(activateOnEnabled));
  CMissionIndicator* indicator = poIndicator();
  if (indicator != nullptr && displayIndicator != 0) indicator->vEnable();
  CNodeMesh* nodeMesh = poNodeMesh();
  CActor* hero = firstHero();
  // A route needs both ends and a mesh to run on. If one is missing, the mission is still active,
  // but the current node mesh and the arrow stay as they were.
  if (nodeMesh != nullptr && indicator != nullptr && hero != nullptr) {
    theMissionManager.m_poCurrentNodeMesh = nodeMesh;
    nodeMesh->calcPathToPosFromPos(indicator->getWorldPosition(), hero->getWorldPosition());
    if (gOverlay != nullptr && gPersistentData != nullptr) {
      gPersistentData->m_bMissionActive = 1;
      gPersistentData->m_bMissionArrowVisible = 1;
      const CEulerAngles o = arrowOrientation(*nodeMesh, hero->getWorldPosition());
      const CGameView* view = mainView();
      // Sets the heading at once, so the arrow starts out pointing along the new route; process
      // uses the same formula as its target and turns toward it gradually. Without a view the
      // heading counts as 0.
      theMissionManager.m_fArrowHeading = o.heading - (view != nullptr ? view->m_oAngles.heading : 0.0f) + kPi;
    }
  }
  // Published before onEnable, so the handler already finds the new id.
  theMissionManager.m_nCurrentMissionID = missionID;
  vCallEvent(onEnable, "void enableEvent(@CMission mission)", true);
}

void CMission::completed() {
  if (status != STATUS_ACTIVE) return;
  // Set first, as in enable: a handler that calls completed again does nothing, and a mission that
  // names itself as its next one isn't restarted.
  status = STATUS_COMPLETED;
  activateMissionActor(poActor(activateOnCompleted));
  vCallEvent(onCompletion, "void completionEvent(@CMission mission)", true);
  CMissionIndicator* indicator = poIndicator();
  if (indicator != nullptr) indicator->vDisable();
  // Has to come before the next mission is enabled. enable may set m_bMissionActive to 1 again,
  // and clearing it afterwards would wipe out the new mission's flag.
  if (poNodeMesh() != nullptr && indicator != nullptr && gOverlay != nullptr && gPersistentData != nullptr)
    gPersistentData->m_bMissionActive = 0;
  CMission* next = poNextMission();
  // Has an effect only if the next mission is active-pending; one that is inactive, already active
  // or finished stays as it is.
  if (next != nullptr) next->enable();
}

// Leaves the indicator alone and starts no next mission. The first loop of process hides the
// indicator on its next run, since the status is no longer active.
void CMission::failed() {
  if (status != STATUS_ACTIVE) return;
  status = STATUS_FAILED;
  activateMissionActor(poActor(activateOnFailed));
  vCallEvent(onFailure, "void failureEvent(@CMission mission)", true);
}

// The system --------------------------------------------------------------------------------------

void CMissionSystem::resetAllMissions() {
  // Covers the whole table, not just the entries in use. It also undoes a finished loadState,
  // statuses and pending replay alike, so it belongs before the load.
  for (CMission& mission : m_aoMissions) mission.reset();
  m_nMissionCount = 0;
  m_poCurrentNodeMesh = nullptr;
  m_bStateLoaded = false;
  m_nCurrentMissionID = -1;
}

// The first loop brings restored missions and indicators into line, the second runs the active
// missions, and the rest turns the arrow. Scripts run inside both loops and may change statuses or
// add missions, so the count is read again on each pass.
void CMissionSystem::process(float dt) {
  const bool bRestored = m_bStateLoaded;
  for (int i = 0; i < m_nMissionCount; ++i) {
    CMission& mission = m_aoMissions[i];
    // enable accepts only active-pending, so a restored active mission is set back one state
    // before it is run again.
    if (bRestored && mission.status == STATUS_ACTIVE) {
      // The restored level runs the mission's activation, indicator, arrow and onEnable again.
      mission.status = STATUS_ACTIVE_PENDING;
      mission.enable();
    } else if (mission.status != STATUS_ACTIVE) {
      CMissionIndicator* indicator = mission.poIndicator();
      if (indicator != nullptr) indicator->vDisable();
    }
  }
  // Cleared after the loop, so the replay happens once per load. On later frames active missions
  // keep running without firing onEnable again.
  m_bStateLoaded = false;
  for (int i = 0; i < m_nMissionCount; ++i) {
    CMission& mission = m_aoMissions[i];
    if (mission.status != STATUS_ACTIVE) continue;
    mission.vCallEvent(mission.updateEvent, "void updateEvent()", false);
    CNodeMesh* nodeMesh = mission.poNodeMesh();
    // Picks the first active mission with a mesh when no current one is set, for instance after
    // enable found no indicator or hero.
    if (nodeMesh != nullptr && m_poCurrentNodeMesh == nullptr) m_poCurrentNodeMesh = nodeMesh;
    // The status is tested again because the update event may just have completed or failed the
    // mission. With a limit of 1.0 and dt of 0.5 the time goes to 0.5, then 0.0, and the third
    // frame fails the mission.
    if (mission.status == STATUS_ACTIVE && mission.useTimeLimit != 0) {
      // The mission fails on the first frame that finds its time at or below 0.
      if (mission.timeLimit > 0.0f) mission.timeLimit -= dt;
      else mission.failed();
    }
  }
  CGameView* view = mainView();
  CActor* hero = firstHero();
  if (view == nullptr || hero == nullptr || gOverlay == nullptr || m_poCurrentNodeMesh == nullptr ||
      !gOverlay->bShouldRenderArrow())
    return;
  const CEulerAngles o = arrowOrientation(*m_poCurrentNodeMesh, hero->getWorldPosition());
  // The arrow drawn this frame points along the node mesh's route: its job.
  m_poCurrentNodeMesh->vNoteAct(eActShowed);
  // The heading is taken relative to the camera, so the arrow also swings when only the view
  // turns.
  const float target = o.heading - view->m_oAngles.heading + kPi;
  // Turns by at most 90 degrees per second: 1.5 degrees in a frame of 1/60 second.
  m_fArrowHeading = goTowardsAngle(m_fArrowHeading, target, (kPi / 180.0f) * 90.0f * dt);
  const float width = view->m_afWindow[2] - view->m_afWindow[0];
  const float height = view->m_afWindow[3] - view->m_afWindow[1];
  // In a window of 800 by 600 the arrow sits at x 400 and y 60, centred near one edge.
  gOverlay->setArrowDirection(CVector(0.5f * width, 0.1f * height, sHudArrowZOffSet),
                              CEulerAngles(-o.pitch, m_fArrowHeading, o.bank));
}

// Writes every entry of the table, used or not, so the block's size doesn't depend on
// m_nMissionCount. Entries carry no name: a status belongs to a position, so scripts must create
// their missions in the same order after a load. The order of the two fields must match loadState.
void CMissionSystem::saveState(COutStream& out) const {
  for (const CMission& mission : m_aoMissions) {
    uint8_t bytes[8];
    putBigEndian32(bytes, static_cast<uint32_t>(mission.status));
    putBigEndian32(bytes + 4, static_cast<uint32_t>(mission.displayIndicator));
    out.write(bytes, 8);
  }
}

// Entries are changed as they are read, so a failure midway leaves the earlier ones with loaded
// values. m_nMissionCount isn't restored; process sees an entry only once getNewMissionInstance
// has counted it.
bool CMissionSystem::loadState(CInStream& in, String& error) {
  for (CMission& mission : m_aoMissions) {
    uint8_t bytes[4];
    if (in.read(bytes, 4) != 4) {
      error = "CMissionSystem::loadState - error reading missionList[i].status";
      return false;
    }
    mission.status = static_cast<int32_t>(getBigEndian32(bytes));
    if (in.read(bytes, 4) != 4) {
      error = "CMissionSystem::loadState - error reading missionList[i].displayIndicator";
      return false;
    }
    mission.displayIndicator = static_cast<int32_t>(getBigEndian32(bytes));
  }
  // Reached only when the whole table was read, so a failed load triggers no replay in process.
  m_bStateLoaded = true;
  return true;
}

bool CMissionSystem::bNodeMeshReadyForArrowToBeShown() const {
  return m_poCurrentNodeMesh != nullptr && m_poCurrentNodeMesh->m_bPathReady;
}

// Hands out entries in order and gives null, word 0 for the script, when the table is full. Single
// entries aren't given back; only resetAllMissions starts over.
CMission* CMissionSystem::getNewMissionInstance(const char* name) {
  if (m_nMissionCount >= kMaxMissions) return nullptr;
  CMission& mission = m_aoMissions[m_nMissionCount];
  // A status restored by a checkpoint survives.
  if (mission.status != STATUS_ACTIVE && mission.status != STATUS_COMPLETED) mission.status = STATUS_ACTIVE_PENDING;
  mission.index = m_nMissionCount;
  // Keeps at most 127 characters and the terminator; a null name is stored as empty.
  snprintf(mission.name, sizeof mission.name, "%s", name != nullptr ? name : "");
  ++m_nMissionCount;
  return &mission;
}

// Names aren't checked for duplicates on creation, so the entry created first wins.
CMission* CMissionSystem::getMissionByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < m_nMissionCount; ++i)
    if (std::strcmp(m_aoMissions[i].name, name) == 0) return &m_aoMissions[i];
  return nullptr;
}

CMission* CMissionSystem::getMissionByIndex(int index) {
  return index >= 0 && index < m_nMissionCount ? &m_aoMissions[index] : nullptr;
}

// Writes the status only: no actor is activated and no enable, completion or failure event is
// fired. Setting a group to active-pending makes its missions ready for enable.
void CMissionSystem::setMissionGroupStatus(int groupNumber, int status) {
  for (int i = 0; i < m_nMissionCount; ++i)
    if (m_aoMissions[i].groupNumber == groupNumber) m_aoMissions[i].status = status;
}

// Script interface ----------------------------------------------------------------------------------

namespace {

// The mission a method was called on, or null after raising the script error.
CMission* missionOrRaise(const COstrelArguments& a, int offset, const char* method) {
  // Execution continues here after the error is raised, so callers must still test for null.
  CMission* mission = missionFromWord(a.word(offset));
  if (mission == nullptr) {
    char message[128];
    snprintf(message, sizeof message, "CMission::%s - called on NULL object", method);
    OstrelVirtualMachine::nativeFunctionException(message, -10);
  }
  return mission;
}

// The result takes the word at offset 0, so the argument starts at 4. Proxies without a result
// read their first argument, or the mission itself, at 0.
void MissionGlobals_getNewMissionInstance_proxy(void* block) {
  const COstrelArguments a(block);
  a.setWord(0, wordOfMission(theMissionManager.getNewMissionInstance(a.text(4))));
}

void MissionGlobals_getMissionByName_proxy(void* block) {
  const COstrelArguments a(block);
  a.setWord(0, wordOfMission(theMissionManager.getMissionByName(a.text(4))));
}

void MissionGlobals_getMissionByIndex_proxy(void* block) {
  const COstrelArguments a(block);
  a.setWord(0, wordOfMission(theMissionManager.getMissionByIndex(a.integer(4))));
}

void MissionGlobals_setMissionGroupStatus_proxy(void* block) {
  const COstrelArguments a(block);
  theMissionManager.setMissionGroupStatus(a.integer(0), a.integer(4));
}

void MissionGlobals_getMissionStatus_proxy(void* block) {
  const COstrelArguments a(block);
  // A null mission is a valid question here and raises no error; it gets its own status value.
  const CMission* mission = missionFromWord(a.word(4));
  a.setWord(0, static_cast<uint32_t>(mission != nullptr ? mission->status : STATUS_UKNOWN));
}

void CMission_reset_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "reset");
  if (mission != nullptr) mission->reset();
}

void CMission_enable_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "enable");
  if (mission != nullptr) mission->enable();
}

void CMission_completed_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "completed");
  if (mission != nullptr) mission->completed();
}

void CMission_failed_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "failed");
  if (mission != nullptr) mission->failed();
}

void CMission_getName_proxy(void* block) {
  const COstrelArguments a(block);
  // The returned string takes offset 0, which moves the mission to 4. After an error the result is
  // still set, to an empty string.
  CMission* mission = missionOrRaise(a, 4, "getName");
  OstrelVirtualMachine::assignString(block, mission != nullptr ? mission->name : "");
}

void CMission_vHideIndicator_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "vHideIndicator");
  if (mission == nullptr) return;
  // Kept in the member as well, so a later enable leaves the indicator hidden, also after a save
  // and load.
  mission->displayIndicator = 0;
  if (CMissionIndicator* indicator = mission->poIndicator()) indicator->vDisable();
}

void CMission_vShowIndicator_proxy(void* block) {
  CMission* mission = missionOrRaise(COstrelArguments(block), 0, "vShowIndicator");
  if (mission == nullptr) return;
  mission->displayIndicator = 1;
  // Shows the indicator whatever the status is, but process hides it again on its next run unless
  // the mission is active.
  if (CMissionIndicator* indicator = mission->poIndicator()) indicator->vEnable();
}

void CMission_enableNavLink_proxy(void* block) {
  const COstrelArguments a(block);
  CMission* mission = missionOrRaise(a, 0, "enableNavLink");
  if (mission == nullptr) return;
  CNodeMesh* nodeMesh = mission->poNodeMesh();
  if (nodeMesh != nullptr) nodeMesh->enableNavLink(a.text(4), a.text(8), a.flag(12), a.flag(16));
  CMissionIndicator* indicator = mission->poIndicator();
  CActor* hero = firstHero();
  // Changing a link can make the current route wrong, so it is worked out again, but only for the
  // active mission whose mesh the arrow follows. Others get their route in enable.
  if (indicator != nullptr && hero != nullptr && mission->status == STATUS_ACTIVE && nodeMesh != nullptr &&
      nodeMesh == theMissionManager.m_poCurrentNodeMesh)
    nodeMesh->calcPathToPosFromPos(indicator->getWorldPosition(), hero->getWorldPosition());
}

// Indexed by the status value, so the order must follow EStatus from 0 to 5.
const char* const kStatusScriptNames[] = {"STATUS_INACTIVE",  "STATUS_ACTIVE_PENDING", "STATUS_ACTIVE",
                                          "STATUS_COMPLETED", "STATUS_FAILED",         "STATUS_UKNOWN"};

void exportStatusEnum() {
  OstrelVirtualMachine::exportEnum("EStatus");
  for (int i = 0; i <= STATUS_UKNOWN; ++i) OstrelVirtualMachine::exportEnumValue("EStatus", kStatusScriptNames[i], i);
}

}  // namespace

// The class and the enum are declared before the global functions because their signatures name
// both. The last export publishes the table itself, with a size of 208 bytes for each entry.
void MissionGlobals::initClass() {
  OstrelVirtualMachine::forwardDeclareClass("CMission");
  exportStatusEnum();
  OstrelVirtualMachine::exportNativeFunction(nullptr, "@CMission getNewMissionInstance(String name)",
                                             MissionGlobals_getNewMissionInstance_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "@CMission getMissionByName(String name)",
                                             MissionGlobals_getMissionByName_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "@CMission getMissionByIndex(int index)",
                                             MissionGlobals_getMissionByIndex_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void setMissionGroupStatus(int groupNum, EStatus status)",
                                             MissionGlobals_setMissionGroupStatus_proxy);
  OstrelVirtualMachine::exportNativeFunction(nullptr, "EStatus getMissionStatus(@CMission mission)",
                                             MissionGlobals_getMissionStatus_proxy);
  // CMission's own class: scripts reach the table's entries, never allocate them.
  OstrelVirtualMachine::exportClass("CMission", nullptr, -1);
  // Its values are declared once, above: a second declaration of the name adds nothing.
  OstrelVirtualMachine::exportEnum("EStatus");
  const char* const kClass = "CMission";
  // Offsets come from offsetof, so a script reads and writes the member in place, without a
  // setter. The name has no such export and is reached through getName.
  OstrelVirtualMachine::exportMemberVariable(kClass, "EStatus status", offsetof(CMission, status));
  OstrelVirtualMachine::exportMemberVariable(kClass, "int groupNumber", offsetof(CMission, groupNumber));
  OstrelVirtualMachine::exportMemberVariable(kClass, "int index", offsetof(CMission, index));
  OstrelVirtualMachine::exportMemberVariable(kClass, "int missionID", offsetof(CMission, missionID));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool useTimeLimit", offsetof(CMission, useTimeLimit));
  OstrelVirtualMachine::exportMemberVariable(kClass, "float timeLimit", offsetof(CMission, timeLimit));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CActor activateOnEnabled", offsetof(CMission, activateOnEnabled));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CActor activateOnCompleted",
                                             offsetof(CMission, activateOnCompleted));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CActor activateOnFailed", offsetof(CMission, activateOnFailed));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool endLevelOnComplete", offsetof(CMission, endLevelOnComplete));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool displayIndicator", offsetof(CMission, displayIndicator));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CMission nextMissionOrObjective",
                                             offsetof(CMission, nextMissionOrObjective));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CNodeMesh nodeMeshToUse", offsetof(CMission, nodeMeshToUse));
  OstrelVirtualMachine::exportMemberVariable(kClass, "@CMissionIndicator missionIndicator",
                                             offsetof(CMission, missionIndicator));
  OstrelVirtualMachine::exportNativeFunction(kClass, "void reset()", CMission_reset_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClass, "void enable()", CMission_enable_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClass, "void completed()", CMission_completed_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClass, "void failed()", CMission_failed_proxy);
  OstrelVirtualMachine::exportMemberVariable(kClass, "(void(@CMission)) onEnable", offsetof(CMission, onEnable));
  OstrelVirtualMachine::exportMemberVariable(kClass, "(void(@CMission)) onCompletion", offsetof(CMission, onCompletion));
  OstrelVirtualMachine::exportMemberVariable(kClass, "(void(@CMission)) onFailure", offsetof(CMission, onFailure));
  OstrelVirtualMachine::exportMemberVariable(kClass, "(void()) updateEvent", offsetof(CMission, updateEvent));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool isOptional", offsetof(CMission, isOptional));
  OstrelVirtualMachine::exportMemberVariable(kClass, "bool isObjective", offsetof(CMission, isObjective));
  OstrelVirtualMachine::exportNativeFunction(kClass, "string getName()", CMission_getName_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClass, "void vHideIndicator()", CMission_vHideIndicator_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClass, "void vShowIndicator()", CMission_vShowIndicator_proxy);
  OstrelVirtualMachine::exportNativeFunction(
      kClass, "void enableNavLink(string fromName, string toName, bool bEnableAtoB, bool bEnableBtoA)",
      CMission_enableNavLink_proxy);
  // The table is what scripts address through their mission references.
  OstrelVirtualMachine::exportGlobalVariable("int theMissionManagerTable", theMissionManager.m_aoMissions, nullptr,
                                             nullptr, static_cast<int>(sizeof theMissionManager.m_aoMissions));
}
