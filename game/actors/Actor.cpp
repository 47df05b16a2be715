/*
 * Implements the common game actor: registration with the entity and script systems, entry into a
 * running game, records of what it did, camera path calls over the network, and helpers for teams,
 * turning, effects, sounds and drawing. Registration runs first: initClass adds the properties,
 * keeping the indices of the remote calls, then exports script proxies that unpack an argument
 * block and call the matching method. A remote call executed locally finds its actor from its own
 * address and runs the method ending in V, which branches on the local role. Scripts, level data
 * and team tests share one flag mask.
 */
#include "game/actors/Actor.h"

#include "actors/CameraPathActor.h"
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/net/NetTypes.h"
#include "entity/net/NetworkBase.h"
#include "framework/GameBase.h"
#include "game/actors/GameModelInstance.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int CActor::fileVersion = 2;
// Shared by all actors: putInGame takes a number per attempt and does not give it back, so a
// failed creation leaves a gap.
int CActor::dynamicCreatedNameID = 0;
// The indices stay at -1 until initProperties has added the remote calls to the class.
int CActor::CRPC_net_putOnSpline::propertyIndex = -1;
int CActor::CRPC_net_takeOffSpline::propertyIndex = -1;
int CActor::CRPC_net_setSplineSpeedAndTime::propertyIndex = -1;

// Scripts get their flag constants from this table, so a new flag needs a row here before
// initClass exports it by name.
const ActorGlobals::SFlagName ActorGlobals::kFlagNames[] = {
    {"c_mGameActorFlag_Targetable", c_mGameActorFlag_Targetable},
    {"c_mGameActorFlag_TeamA", c_mGameActorFlag_TeamA},
    {"c_mGameActorFlag_TeamB", c_mGameActorFlag_TeamB},
    {"c_mGameActorFlag_Platform", c_mGameActorFlag_Platform},
    {"c_mGameActorFlag_EnemyA", c_mGameActorFlag_EnemyA},
    {"c_mGameActorFlag_EnemyB", c_mGameActorFlag_EnemyB},
    {"c_mGameActorFlag_AllEnemies", c_mGameActorFlag_AllEnemies},
    {"c_mGameActorFlag_AllTeams", c_mGameActorFlag_AllTeams},
    {"c_mGameActorFlag_TeamHero", c_mGameActorFlag_TeamHero},
    {"c_mGameActorFlag_TeamVillain", c_mGameActorFlag_TeamVillain},
    {"c_mGameActorFlag_EnemyHero", c_mGameActorFlag_EnemyHero},
    {"c_mGameActorFlag_EnemyVillain", c_mGameActorFlag_EnemyVillain},
    {"c_mGameActorFlag_ShieldTarget", c_mGameActorFlag_ShieldTarget},
    {"c_mGameActorFlag_TraverseTarget", c_mGameActorFlag_TraverseTarget},
    {"c_mGameActorFlag_ShieldClimb", c_mGameActorFlag_ShieldClimb},
    {"c_mGameActorFlag_Projectile", c_mGameActorFlag_Projectile},
    {"c_mGameActorFlag_PoleSwing", c_mGameActorFlag_PoleSwing},
    {"c_mGameActorFlag_NoCameraAlign", c_mGameActorFlag_NoCameraAlign},
    {"c_mGameActorFlag_Secret", c_mGameActorFlag_Secret},
    {"c_mGameActorFlag_Platform2", c_mGameActorFlag_Platform2},
    {"c_mGameActorFlag_SkipPlatformRaycast", c_mGameActorFlag_SkipPlatformRaycast},
};
// Derived from the array, so adding a row needs no second edit.
const int ActorGlobals::kFlagNameCount = static_cast<int>(sizeof(kFlagNames) / sizeof(kFlagNames[0]));

void ActorGlobals::initClass() {
  // The enum is exported before the values that name it.
  OstrelVirtualMachine::exportEnum("EGameActorFlags");
  for (const SFlagName& flag : kFlagNames)
    OstrelVirtualMachine::exportEnumValue("EGameActorFlags", flag.szName, static_cast<int>(flag.mValue));
}

namespace {

// The game actor's network class type: no synchronised property of its own, only its three
// remote calls.
CNetEntityClassType NetCActor_networkPropertyList;

// If the handle changes size, the build stops here, before pack and unpack could run past the
// payload size that initProperties registers.
static_assert(sizeof(NetHActor) == CActor::CRPC_net_putOnSpline::kPayloadSize, "the put-on call carries one handle");
static_assert(sizeof(NetHActor) + 2 * sizeof(float) == CActor::CRPC_net_setSplineSpeedAndTime::kPayloadSize,
              "the speed-and-time call carries a handle and two floats");

// The actor that embeds the remote call at the offset.
template <class TCall>
CActor* actorOfRemoteCall(TCall* call, uintptr_t offset) {
  // This holds only for a call object that is a member of an actor, and only with that same
  // member's offset. Another member's offset would give a pointer into the wrong place, with no
  // check to catch it.
  return reinterpret_cast<CActor*>(reinterpret_cast<uintptr_t>(call) - offset);
}

const int kGameActorTeamBits = c_mGameActorFlag_TeamA | c_mGameActorFlag_TeamB;
const int kGameActorEnemyBits = c_mGameActorFlag_EnemyA | c_mGameActorFlag_EnemyB;

void CActor_activate_proxy(void* block) {
  COstrelArguments a(block);
  if (CActor* actor = a.thisEntity<CActor>(0, "CActor", "activate")) actor->activate();
}

void CActor_bGetGameActorFlag_proxy(void* block) {
  COstrelArguments a(block);
  // This method returns a value, so the result takes the first slot of the block, the object moves
  // to byte 4 and the flag mask to byte 8. A null object gives false.
  CActor* actor = a.thisEntity<CActor>(4, "CActor", "bGetGameActorFlag");
  a.setBool(0, actor != nullptr && actor->bGetGameActorFlag(a.integer(8)));
}

void CActor_vSetGameActorFlag_proxy(void* block) {
  COstrelArguments a(block);
  // With no result to return, the object is at byte 0, the mask at 4 and the new state at 8.
  if (CActor* actor = a.thisEntity<CActor>(0, "CActor", "vSetGameActorFlag"))
    actor->vSetGameActorFlag(a.integer(4), a.flag(8));
}

// One proxy per single-flag setter: the method name is the null-object message's.
template <uint32_t Flag>
void setOneGameActorFlagProxy(void* block, const char* method) {
  COstrelArguments a(block);
  // The flag is fixed at compile time and takes no room in the block, so the bool is at byte 4,
  // not at 8 as in the general setter.
  if (CActor* actor = a.thisEntity<CActor>(0, "CActor", method))
    actor->vSetGameActorFlag(static_cast<int>(Flag), a.flag(4));
}

void CActor_vSetGameActorFlagTargetable_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_Targetable>(block, "vSetGameActorFlagTargetable");
}
void CActor_vSetGameActorFlagPlatform_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_Platform>(block, "vSetGameActorFlagPlatform");
}
void CActor_vSetGameActorFlagShieldTarget_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_ShieldTarget>(block, "vSetGameActorFlagShieldTarget");
}
void CActor_vSetGameActorFlagTraverseTarget_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_TraverseTarget>(block, "vSetGameActorFlagTraverseTarget");
}
void CActor_vSetGameActorFlagShieldClimb_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_ShieldClimb>(block, "vSetGameActorFlagShieldClimb");
}
void CActor_vSetGameActorFlagPoleSwing_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_PoleSwing>(block, "vSetGameActorFlagPoleSwing");
}
void CActor_vSetGameActorFlagNoCameraAlign_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_NoCameraAlign>(block, "vSetGameActorFlagNoCameraAlign");
}
void CActor_vSetGameActorFlagSecret_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_Secret>(block, "vSetGameActorFlagSecret");
}
void CActor_vSetGameActorFlagPlatform2_proxy(void* block) {
  setOneGameActorFlagProxy<c_mGameActorFlag_Platform2>(block, "vSetGameActorFlagPlatform2");
}

void CActor_vPartEnable_proxy(void* block) {
  COstrelArguments a(block);
  if (CActor* actor = a.thisEntity<CActor>(0, "CActor", "vPartEnable")) actor->vPartEnable(a.text(4), a.flag(8));
}

void CActor_vMaterialSwap_proxy(void* block) {
  COstrelArguments a(block);
  if (CActor* actor = a.thisEntity<CActor>(0, "CActor", "vMaterialSwap")) actor->vMaterialSwap(a.text(4), a.text(8));
}

// The axis flattened onto the ground and normalised; zero when nothing is left of it.
// An axis standing straight up keeps a rounding residue of its angle's cosine: below the
// engine's usual horizontal threshold it counts as nothing, not as some ground direction.
CVector flattenedGameActorAxis(CVector axis) {
  const float kGroundAxisMinimum = 0.0001f;
  axis.y = 0.0f;
  // The length is tested before normalising, which would otherwise divide by almost nothing. An
  // axis of (0.00005, 1, 0) gives zero, while (0.6, 0.8, 0) becomes (1, 0, 0).
  if (axis.length() < kGroundAxisMinimum) return CVector(0.0f, 0.0f, 0.0f);
  axis.normalize();
  return axis;
}

}  // namespace

// ---- Class registration -------------------------------------------------------------------

CEntityClassType& CActor::registryEntry() {
  // No factory: a plain game actor cannot be placed, only its concrete subclasses.
  static CEntityClassType type("CActor", nullptr, &fileVersion, 2, &CActorBase::registryEntry(), sizeof(CActor),
                               &NetCActor_networkPropertyList);
  // The entry is built on the first call, and its constructor arguments ask for the parent's
  // entry, so the parent exists first whatever the order of registration.
  return type;
}

void CActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  // The network list is tied to the class before the calls below are counted in it.
  NetCActor_networkPropertyList.setAssociatedClassType(&type);
  // The remote calls are network properties only: level text never carries them.
  CEntityProperty* putOn = type.add(P::kTypeRemoteCall, "None", "CActor_CRPC_net_putOnSpline",
                                    ENTITY_MEMBER_OFFSET(CActor, m_putOnSplineCall), true,
                                    CRPC_net_putOnSpline::kPayloadSize);
  putOn->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  // The index is known only once the property is added, so it is stored from the returned
  // property.
  CRPC_net_putOnSpline::propertyIndex = putOn->m_index;
  // The count is kept by hand: a remote call added to the class needs its own line like this one.
  NetCActor_networkPropertyList.countRemoteCall();
  CEntityProperty* takeOff = type.add(P::kTypeRemoteCall, "None", "CActor_CRPC_net_takeOffSpline",
                                      ENTITY_MEMBER_OFFSET(CActor, m_takeOffSplineCall), true, 0);
  // This call has no arguments, hence the payload of 0 above; the actor itself is found from the
  // address of the call.
  takeOff->setFlag(P::kFlagSynchronized | P::kFlagRemoteCall, true);
  CRPC_net_takeOffSpline::propertyIndex = takeOff->m_index;
  NetCActor_networkPropertyList.countRemoteCall();
  CEntityProperty* speedAndTime = type.add(P::kTypeRemoteCall, "None", "CActor_CRPC_net_setSplineSpeedAndTime",
                                           ENTITY_MEMBER_OFFSET(CActor, m_setSplineSpeedAndTimeCall), true,
                                           CRPC_net_setSplineSpeedAndTime::kPayloadSize);
  speedAndTime->setFlag(P::kFlagSynchronized, true);
  CRPC_net_setSplineSpeedAndTime::propertyIndex = speedAndTime->m_index;
  NetCActor_networkPropertyList.countRemoteCall();
  type.add(P::kTypeBool, "Can I be activated?", "isActorActivatable", ENTITY_MEMBER_OFFSET(CActor, isActorActivatable),
           true, 1);
  type.add(P::kTypeEventCommand, "Activate Event", "onActivateEvent", ENTITY_MEMBER_OFFSET(CActor, onActivateEvent),
           true, 20);
  type.add(P::kTypeUnsigned, "GameActorFlags", "m_mGameActorFlags", ENTITY_MEMBER_OFFSET(CActor, m_mGameActorFlags),
           true, 4);
}

void CActor::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only if the registry accepted the class, so a refused registration does
  // not add them to the entry.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CActor", "CActorBase", sizeof(CActor));
  // A signature must agree with the byte offsets its proxy reads. A parameter added, removed or
  // moved here needs the same change in the proxy, which nothing checks at build time.
  const SOstrelNativeExport natives[] = {
      {"void activate()", CActor_activate_proxy},
      {"bool bGetGameActorFlag(int mFlag)", CActor_bGetGameActorFlag_proxy},
      {"void vSetGameActorFlag(int mFlag, bool bVal)", CActor_vSetGameActorFlag_proxy},
      {"void vSetGameActorFlagTargetable(bool bVal)", CActor_vSetGameActorFlagTargetable_proxy},
      {"void vSetGameActorFlagPlatform(bool bVal)", CActor_vSetGameActorFlagPlatform_proxy},
      {"void vSetGameActorFlagShieldTarget(bool bVal)", CActor_vSetGameActorFlagShieldTarget_proxy},
      {"void vSetGameActorFlagTraverseTarget(bool bVal)", CActor_vSetGameActorFlagTraverseTarget_proxy},
      {"void vSetGameActorFlagShieldClimb(bool bVal)", CActor_vSetGameActorFlagShieldClimb_proxy},
      {"void vSetGameActorFlagPoleSwing(bool bVal)", CActor_vSetGameActorFlagPoleSwing_proxy},
      {"void vSetGameActorFlagNoCameraAlign(bool bVal)", CActor_vSetGameActorFlagNoCameraAlign_proxy},
      {"void vSetGameActorFlagSecret(bool bVal)", CActor_vSetGameActorFlagSecret_proxy},
      {"void vSetGameActorFlagPlatform2(bool bVal)", CActor_vSetGameActorFlagPlatform2_proxy},
      {"void vPartEnable(string szPart, bool bEnable)", CActor_vPartEnable_proxy},
      {"void vMaterialSwap(string szMaterialOld, string szMaterialNew)", CActor_vMaterialSwap_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CActor", natives);
}

// ---- Life cycle ---------------------------------------------------------------------------

CActor::CActor()
    : isActorActivatable(false),
      onActivateEvent("void <actor>_onActivateEvent(@CActor poActor)", 4),
      m_poCameraPath(nullptr),
      m_mGameActorFlags(0) {}

CActor::~CActor() {
  // Only an actor that still has a camera path detaches itself here; the pointer is cleared after
  // that, not before.
  if (m_poCameraPath) {
    detachMe();
    m_poCameraPath = nullptr;
  }
}

bool CActor::setup(String& error, CStrList& warnings) {
  // The event is set up only after the base class succeeded, so the error text of a base failure
  // is not overwritten here.
  if (!CActorBase::setup(error, warnings)) return false;
  return onActivateEvent.setup(error);
}

bool CActor::putInGame(bool bSetup) {
  char name[kNameSize];
  // The name replaces the one the actor had, for example DynamicCreated_12, and the running number
  // keeps generated names apart.
  std::snprintf(name, sizeof name, "DynamicCreated_%d", dynamicCreatedNameID);
  ++dynamicCreatedNameID;
  setName(name);
  // Without a running game the actor has been renamed but is in no list, so there is nothing to
  // undo.
  if (!gGameBase) return false;
  // The actor is listed before its setup runs, so code called from setup can already find it
  // there.
  gGameBase->addActorToList(this);
  if (bSetup) {
    DynamicString error;
    CStrList warnings;
    if (!setupGracefully(error, warnings)) {
      // The list must not keep an actor whose setup failed: createDynamic deletes it right after
      // this returns false.
      gGameBase->removeActorFromList(this);
      return false;
    }
  }
  // Reached only on success, so a failed attempt does not mark the list as changed.
  gGameBase->m_bActorListChanged = true;
  return true;
}

CActor* CActor::createDynamic(CEntity* entityTemplate, char* name) {
  // The cast gives null both when nothing was created and when the template's class is not a game
  // actor.
  CActor* actor = dynamic_cast<CActor*>(CActorBase::createDynamic(entityTemplate, name));
  if (!actor) return nullptr;
  if (!actor->putInGame(true)) {
    // A failed actor is deleted here, so the caller gets either a listed, set-up actor or null
    // with nothing to free.
    deleteActor(actor);
    return nullptr;
  }
  return actor;
}

// ---- Acts ---------------------------------------------------------------------------------

void CActor::vNoteAct(EActorAct eAct, int nCount) {
  // Zero or negative counts are dropped, so the totals can only grow.
  if (nCount <= 0) return;
  m_oActs.m_anCount[eAct] += nCount;
  // The count above is still kept after the job is done; only the class report is skipped, so an
  // actor reports at most once.
  if (m_bDidJob) return;
  // The job is looked up once an actor: a mover's every frame comes here.
  if (!m_bJobKnown) {
    m_mJobActs = nActorJobActs(getClassType());
    m_bJobKnown = true;
  }
  // Job acts are a bit mask indexed by the act's value: an act of value 3 tests bit 8. An act
  // outside the mask is counted but does not finish the job.
  if ((m_mJobActs & (1u << eAct)) == 0) return;
  m_bDidJob = true;
  vActorClassNoteActed(getClassType());
}

void CActor::vNoteStrike(CActor* poStriker, CActor* poWeapon, CActor* poWielder) {
  // One actor can fill several roles and is credited once, in the order striker, weapon, wielder.
  // If striker and wielder are the same actor it gets a hit and no attack; with a separate
  // wielder, the striker gets the hit and the wielder the attack.
  if (poStriker != nullptr) poStriker->vNoteAct(eActHit);
  if (poWeapon != nullptr && poWeapon != poStriker) poWeapon->vNoteAct(eActHit);
  if (poWielder != nullptr && poWielder != poStriker && poWielder != poWeapon) poWielder->vNoteAct(eActAttacked);
}

namespace {

// Less than a hundredth of a foot, or of the facing axis (about half a degree), is a body
// settling, not a move.
bool bMovedFrom(const float* last, const CVector& now) {
  // The axes are tested one by one, not as a distance: a shift of (0.009, 0.009, 0) is about
  // 0.0127 long and still counts as settling.
  const float kStill = 0.01f;
  return std::fabs(now.x - last[0]) > kStill || std::fabs(now.y - last[1]) > kStill || std::fabs(now.z - last[2]) > kStill;
}

void vKeep(float* last, const CVector& now) {
  last[0] = now.x;
  last[1] = now.y;
  last[2] = now.z;
}

}  // namespace

void CActor::vNoteMotion() {
  const CVector& p = getWorldPosition();
  const CVector facing = vecGetForward();
  // The first call has nothing to compare with and only stores the place. A move and a turn in the
  // same call count as one act.
  if (m_bPlaceNoted && (bMovedFrom(m_afLastPlace, p) || bMovedFrom(m_afLastFacing, facing))) vNoteAct(eActMoved);
  // The stored place is renewed on each call, moved or not, so the comparison is with the previous
  // call. A drift of 0.005 a call therefore does not add up to a move.
  vKeep(m_afLastPlace, p);
  vKeep(m_afLastFacing, facing);
  m_bPlaceNoted = true;
}

bool CActor::bActsText(String& line) const {
  // An actor that did nothing leaves the line untouched.
  if (!m_oActs.bAny()) return false;
  DynamicString acts;
  acts.printf("Acted %s %s", getName(), getClassType()->getName());
  m_oActs.vAppendText(acts);
  // The report gets the text once the counts are appended, and the line is copied from it last.
  vReportActs(acts);
  // The text goes through a "%s" format so that a percent sign in an actor's name is not read as a
  // format.
  line.printf("%s", static_cast<const char*>(acts));
  return true;
}

// These three agree that a plain actor stores no bytes and must change together: the size has to
// match what saveState writes and loadState reads.
int CActor::getSaveStateSize() { return 0; }
void CActor::saveState(COutStream&) {}
bool CActor::loadState(CInStream&, String&) { return true; }

// ---- Camera paths -------------------------------------------------------------------------

void CActor::net_putOnSplineV(NetHActor spline) {
  CCameraPathActor* path = dynamic_cast<CCameraPathActor*>(spline.getPtr());
  // With local role 0 the actor only remembers its path, and a handle to anything else clears it.
  // In other roles the path is asked to take the follower, and a null path does nothing.
  if (getLocalRole() == 0) {
    m_poCameraPath = path;
  } else if (path) {
    path->addFollower(this);
  }
}

void CActor::net_takeOffSplineV() {
  if (getLocalRole() == 0) {
    m_poCameraPath = nullptr;
    return;
  }
  // The path is found through the attachment, not through m_poCameraPath; a parent that is not a
  // camera path is left alone.
  CActorBase* parent = getAttachParent();
  if (CCameraPathActor* path = dynamic_cast<CCameraPathActor*>(parent)) path->removeFollower(this);
}

void CActor::net_setSplineSpeedAndTimeV(NetHActor spline, float speed, float time) {
  // Speed and time are kept by the path, so a role 0 actor, which only holds the pointer, has
  // nothing to set.
  if (getLocalRole() == 0) return;
  if (CCameraPathActor* path = dynamic_cast<CCameraPathActor*>(spline.getPtr())) {
    path->setFollowerSpeed(this, speed);
    path->setFollowerTime(this, time);
  }
}

void CActor::CRPC_net_putOnSpline::pack(const NetHActor& spline) {
  // The handle's raw bytes go into the argument buffer, and unpack_exec_local reads them back in
  // the same layout.
  std::memcpy(m_aArguments, &spline, sizeof spline);
}

void CActor::CRPC_net_putOnSpline::unpack_exec_local() {
  NetHActor spline;
  std::memcpy(&spline, m_aArguments, sizeof spline);
  // The offset must name the member this call type is embedded as, since the actor's address is
  // computed from it.
  actorOfRemoteCall(this, ENTITY_MEMBER_OFFSET(CActor, m_putOnSplineCall))->net_putOnSplineV(spline);
}

void CActor::CRPC_net_takeOffSpline::unpack_exec_local() {
  actorOfRemoteCall(this, ENTITY_MEMBER_OFFSET(CActor, m_takeOffSplineCall))->net_takeOffSplineV();
}

void CActor::CRPC_net_setSplineSpeedAndTime::pack(const NetHActor& spline, float speed, float time) {
  std::memcpy(m_aArguments, &spline, sizeof spline);
  // The layout is the handle, then speed, then time, packed without gaps. The unpacking below
  // repeats these offsets, so both sides change together.
  std::memcpy(m_aArguments + sizeof spline, &speed, sizeof speed);
  std::memcpy(m_aArguments + sizeof spline + sizeof speed, &time, sizeof time);
}

void CActor::CRPC_net_setSplineSpeedAndTime::unpack_exec_local() {
  NetHActor spline;
  // The floats are copied out with memcpy, so the buffer needs no float alignment after the
  // handle.
  float speed, time;
  std::memcpy(&spline, m_aArguments, sizeof spline);
  std::memcpy(&speed, m_aArguments + sizeof spline, sizeof speed);
  std::memcpy(&time, m_aArguments + sizeof spline + sizeof speed, sizeof time);
  actorOfRemoteCall(this, ENTITY_MEMBER_OFFSET(CActor, m_setSplineSpeedAndTimeCall))
      ->net_setSplineSpeedAndTimeV(spline, speed, time);
}

// ---- Replication hooks --------------------------------------------------------------------

void CActor::createNetworkEntity(ENetCreateMode mode, CEntity* owner) {
  // The owner argument is not used, and without a network the call does nothing.
  if (gNetwork) gNetwork->createNetworkEntity(mode, this);
}

void CActor::onNetworkCreated(bool bSetup) {
  CActorBase::onNetworkCreated(bSetup);
  // The base class finishes first; then the actor is listed in the game, with setup run only if
  // the caller asks.
  putInGame(bSetup);
}

void CActor::onNetworkDestroyed() { CEntity::onNetworkDestroyed(); }

void CActor::sendJoinProgressUpdate() {
  CActorBase::sendJoinProgressUpdate();
  CCameraPathActor* path = m_poCameraPath;
  if (!path) return;
  // The path goes first, because speed and time are set for a follower of that path.
  net_putOnSplineV(NetHActor(path));
  // In role 0 the next call would return at once, so the follower's values are not even asked for.
  if (getLocalRole() != 0) net_setSplineSpeedAndTimeV(NetHActor(path), path->getFollowerSpeed(this),
                                                       path->getFollowerTime(this));
}

float CActor::getNetworkPriority(SNetViewerInfo& viewers) {
  const float base = CActorBase::getNetworkPriority(viewers);
  // Without viewers there is no distance to weigh, so the base priority stands.
  if (viewers.m_nViewerCount <= 0) return base;
  // The world's coordinates run to 32767 each way: its diagonal is the farthest a viewer
  // can be.
  const float kDistanceScale = 1000.0f / (32767.0f * std::sqrt(3.0f));
  // The count is cut to the size of the viewer array, which the loop below indexes.
  const int count = viewers.m_nViewerCount < SNetViewerInfo::kMaxViewerActors ? viewers.m_nViewerCount
                                                                              : SNetViewerInfo::kMaxViewerActors;
  // The lowest value over the viewers wins, and starting at 2000 caps the result. If the entries
  // are all null, 2000 is returned.
  float best = 2000.0f;
  for (int i = 0; i < count; ++i) {
    const CActorBase* viewer = viewers.m_apoViewerActors[i];
    if (!viewer) continue;
    CVector toActor = m_vecWorldPosition - viewer->getWorldPosition();
    const float distance = toActor.length();
    float priority = base;
    // A viewer exactly at the actor has no direction to it, so the division and the facing test
    // are skipped.
    if (distance > 0.0f) {
      toActor = toActor * (1.0f / distance);
      // A negative dot product means the actor is behind the viewer, which multiplies the base by
      // five before distance is added.
      if (orient2Delta(viewer->getOrientation()).dotProduct(toActor) < 0.0f) priority *= 5.0f;
    }
    // The scale is about 0.0176 a unit. With a base of 1 and a distance of 1000, an actor in front
    // gets about 18.6 and one behind about 22.6.
    const float share = kDistanceScale * distance;
    priority += share > 0.0f ? share : 0.0f;
    if (priority < best) best = priority;
  }
  return best;
}

// ---- The game's own operations ------------------------------------------------------------

void CActor::notifyContact(const dxJointContactGroup* group) {
  if (!group) return;
  CActor* owner = GeomGetActor(group->m_apoGeom[1]);
  // The contact is passed to the owner of the group's second geom. The test against this ends the
  // chain: when that owner gets the call, it finds itself and stops, where it would otherwise call
  // itself without end.
  if (owner && owner != this) owner->notifyContact(group);
}

void CActor::activate() { callEventCommandPassingThis(onActivateEvent); }

void CActor::vTurnTowardActor(const CActor* target, float rate, float dt) {
  if (target) vTurnTowardPos(target->getWorldPosition(), rate, dt);
}

void CActor::vTurnTowardPos(CVector pos, float rate, float dt) {
  const float step = rate * dt;
  // Written as a negated test so that a NaN step is refused along with zero and negative ones.
  if (!(step > 0.0f)) return;
  rotateToAlign(delta2Orient(pos - m_vecWorldPosition), step);
}

void CActor::rotateToAlign(const CEulerAngles& target, float maxStep) {
  // Wrapping the difference takes the short way round: from heading 3.0 to -3.0 the raw difference
  // of -6.0 becomes about 0.283, so a step of 0.1 turns to 3.1 and not back through zero.
  float delta = wrapPi(wrapPi(target.heading) - m_oOrientation.heading);
  if (delta > maxStep) delta = maxStep;
  if (delta < -maxStep) delta = -maxStep;
  CEulerAngles angles = m_oOrientation;
  // Only the heading changes; the target's other angles are ignored and the actor keeps its own.
  angles.heading += delta;
  setPosEulerAngles(nullptr, &angles);
}

// ---- Flags and teams ----------------------------------------------------------------------

void CActor::vSetGameActorFlag(int mask, bool bOn) {
  if (bOn)
    m_mGameActorFlags |= static_cast<uint32_t>(mask);
  else
    m_mGameActorFlags &= ~static_cast<uint32_t>(mask);
}

bool CActor::bIsEnemy(const CActor* other) const {
  if (!other || other == this) return false;
  // The relation runs one way: this actor needs an enemy bit and the other the team bit of the
  // same letter. An EnemyA actor is an enemy of a TeamA actor, but the reverse call is false
  // unless the bits are set that way too.
  if (!bGetGameActorFlag(kGameActorEnemyBits) || !other->bGetGameActorFlag(kGameActorTeamBits)) return false;
  return (bGetGameActorFlag(c_mGameActorFlag_EnemyA) && other->bGetGameActorFlag(c_mGameActorFlag_TeamA)) ||
         (bGetGameActorFlag(c_mGameActorFlag_EnemyB) && other->bGetGameActorFlag(c_mGameActorFlag_TeamB));
}

bool CActor::bIsTeammate(const CActor* other) const {
  if (!other || other == this) return false;
  // One shared team bit is enough, so an actor on both teams is a teammate of either. Actors
  // without a team have no teammates.
  return (m_mGameActorFlags & other->m_mGameActorFlags & kGameActorTeamBits) != 0;
}

// ---- Geometry -----------------------------------------------------------------------------

CVector CActor::vecGetForwardXZ() const {
  return flattenedGameActorAxis(m_orientationMatrix.getBodyZAxisInInertialSpace());
}

CVector CActor::vecGetRightXZ() const {
  return flattenedGameActorAxis(m_orientationMatrix.getBodyXAxisInInertialSpace());
}

CVector CActor::vecGoTowards(CVector from, CVector to, float step, bool* arrived) {
  // Squared lengths are compared to spare a root. From 0 to 10 with a step of 4 the results are 4,
  // then 8, then exactly 10, with arrival reported on the last. A step of zero or less reports
  // arrival but stays at the start.
  if (step <= 0.0f || from.distanceSqTo(to) <= step * step) {
    if (arrived) *arrived = true;
    return step <= 0.0f ? from : to;
  }
  if (arrived) *arrived = false;
  CVector direction = to - from;
  // The distance is greater than a positive step here, so the vector being normalised is not zero.
  direction.normalize();
  return from + direction * step;
}

CVector CActor::vecLerp(CVector a, CVector b, float t) {
  // Values outside 0 to 1 are held to the ends, which are returned exactly, without rounding.
  // Between them, 2 to 6 at 0.25 gives 3.
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  return a + (b - a) * t;
}

// ---- Effects ------------------------------------------------------------------------------

void CActor::vVFXPlay(int& handle, const char* name) const {
  // A null name leaves the handle as it was, so the variants built on this one then act on the
  // effect it already holds.
  if (name) handle = gFx.startEffect(name, 0, true);
}

void CActor::vVFXPlay(int& handle, const char* name, CVector pos, CEulerAngles angles) const {
  vVFXPlay(handle, name);
  if (handle != 0) gFx.setEffectPositionAndOrientation(handle, pos, angles);
}

void CActor::vVFXPlayAndForget(const char* name, CVector pos, CEulerAngles angles) const {
  int handle = 0;
  // The handle is dropped on return, so the caller has no means to stop or move this effect later.
  vVFXPlay(handle, name, pos, angles);
}

void CActor::vVFXPlay_Bone(int& handle, const char* name, const char* bone) {
  vVFXPlay(handle, name);
  if (handle == 0) return;
  CDeformableModelInstance* model = getDFMInstancePtr();
  // Without a model or skeleton the effect keeps playing, only unattached, and the handle stays
  // valid for the caller.
  if (!model || !model->hasSkeleton()) return;
  gFx.attachEffectToDeformableModelBone(handle, model, &m_vecWorldPosition, &m_orientationMatrix,
                                        model->getSkeletonPtr()->findBoneByName(bone));
}

void CActor::vVFXKillAndPlay_Bone(int& handle, const char* name, const char* bone) {
  vVFXKill(handle);
  vVFXPlay_Bone(handle, name, bone);
}

void CActor::vVFXPlay_Tag(int& handle, const char* name, const char* tag) {
  vVFXPlay(handle, name);
  if (handle == 0) return;
  if (CDeformableModelInstance* model = getDFMInstancePtr())
    gFx.attachEffectToDeformableModelTag(handle, model, &m_vecWorldPosition, &m_orientationMatrix, tag);
}

void CActor::vVFXKillAndPlay(int& handle, const char* name, CVector pos, CEulerAngles angles) {
  vVFXKill(handle);
  vVFXPlay(handle, name, pos, angles);
}

void CActor::vVFXKill(int& handle) {
  // The handle may outlive its effect, so it is checked before the kill. It is zeroed either way,
  // so killing twice does no harm.
  if (handle != 0 && gFx.isEffectActive(handle)) gFx.killEffect(handle);
  handle = 0;
}

void CActor::vVFXRelease(int& handle) {
  if (handle != 0 && gFx.isEffectActive(handle)) gFx.releaseEffect(handle);
  handle = 0;
}

// ---- Sounds -------------------------------------------------------------------------------

void CActor::vSoundPlayAndForget(HSound sound) {
  if (sound) sound.start(m_vecWorldPosition, nullptr, nullptr, 0, 0.0f);
}

void CActor::vSoundKill(HSoundInstance& instance) {
  // The instance is cleared even when the sound has already ended, so a stale one is not stopped
  // later.
  if (instance && instance.isActive()) instance.stop(true, false);
  instance = 0;
}

void CActor::vSoundKillAndPlay(HSoundInstance& instance, HSound sound) {
  vSoundKill(instance);
  // The old sound is stopped even if the new one is empty, which then leaves the instance at zero.
  if (sound) instance = sound.start(m_vecWorldPosition, this, nullptr, 0, 0.0f);
}

// ---- Models -------------------------------------------------------------------------------

void CActor::vPartEnable(const char* part, bool bEnable) {
  CGameModelInstance::vPart_Enable(getDFMInstancePtr(), part, bEnable);
}

void CActor::vMaterialSwap(const char* oldMaterial, const char* newMaterial) {
  CGameModelInstance::vMaterial_Swap(getDFMInstancePtr(), oldMaterial, newMaterial);
}

namespace {

// The two passes of a model on the display list: its opaque parts (which may cast the
// owner's shadow), then its translucent ones.
CDisplayListNode* addDfmPasses(CDisplayList& list, CDeformableModelInstance* model, CActor* owner,
                               CActor::PFNDfmDisplayListCallback callback, void* userData,
                               const SDeformableModelRenderOptions& given, int flags) {
  // The options are copied because the two passes set the opaque and translucent switches
  // differently, and the caller's own must not change.
  SDeformableModelRenderOptions options = given;
  options.m_renderOpaque = true;
  options.m_renderTranslucent = false;
  int opaqueFlags = flags;
  if (owner && owner->getCastShadows()) opaqueFlags |= kNodeShadowCaster;
  // The flags may arrive with both pass bits set; this leaves only the opaque one for the first
  // node.
  opaqueFlags = (opaqueFlags | kNodeOpaque) & ~kNodeTransparent;
  CDisplayListNode* first = model->addToDisplayListNoTrivialReject(list, opaqueFlags, owner, options);
  // A pass may yield no node, so the callback runs only for nodes that exist, before the two are
  // linked.
  if (first && callback)
    callback(list, first, static_cast<SDeformableModelDisplayListData*>(first->m_pUserData), userData);
  options.m_renderOpaque = false;
  options.m_renderTranslucent = true;
  // The shadow bit is taken out again, so the translucent pass does not cast the owner's shadow a
  // second time.
  const int translucentFlags = (opaqueFlags | kNodeTransparent) & ~(kNodeOpaque | kNodeShadowCaster);
  CDisplayListNode* second = model->addToDisplayListNoTrivialReject(list, translucentFlags, owner, options);
  if (second && callback)
    callback(list, second, static_cast<SDeformableModelDisplayListData*>(second->m_pUserData), userData);
  if (first && second) first->m_poNext = second;
  // The caller gets the head of the pair, or the translucent node alone when there is no opaque
  // one.
  return first ? first : second;
}

}  // namespace

CDisplayListNode* CActor::addDfmInstanceToDisplayList(CDisplayList& list, CDeformableModelInstance* model, CActor* owner,
                                                      PFNDfmDisplayListCallback callback, void* userData,
                                                      SDeformableModelRenderOptions* options, int flags) {
  if (!model) return nullptr;
  const SDeformableModelRenderOptions defaults;
  // A value of -1 stands for the model's own flags; other values are used as given.
  if (flags == -1) flags = model->getDisplayListFlags();
  const int surviving = list.checkBox(*model->getGoodBoundingBox(), flags);
  // The box test returns the flags that are still wanted. With no drawing or shadow bit left, no
  // node is made.
  if ((surviving & (kNodeOpaque | kNodeTransparent | kNodeShadowCaster | kNodeCheapShadowCaster)) == 0) return nullptr;
  return addDfmPasses(list, model, owner, callback, userData, options ? *options : defaults, surviving);
}

CDisplayListNode* CActor::addDfmInstanceToDisplayListNoTrivialReject(CDisplayList& list,
                                                                     CDeformableModelInstance* model, CActor* owner,
                                                                     PFNDfmDisplayListCallback callback,
                                                                     void* userData,
                                                                     SDeformableModelRenderOptions* options) {
  // The box test is skipped here, and the model's own flags go to the passes unfiltered.
  if (!model) return nullptr;
  const SDeformableModelRenderOptions defaults;
  return addDfmPasses(list, model, owner, callback, userData, options ? *options : defaults,
                      model->getDisplayListFlags());
}

// ---- Other --------------------------------------------------------------------------------

bool CActor::bGamepadAllowed() {
  // The test order lets this be called before a game exists: it then answers false without
  // touching the pointer. A single active cinemat is enough to block the pad.
  return gGameBase && gGameBase->m_bAllowHeroControls && gGameBase->getActiveCinematCount() == 0;
}
