/*
 * Evaluates a spline of camera keys in world space and carries attached actors along it. Keys
 * extend the base path's keys by a focal length, whose logarithm setupPath stores for wEval to
 * blend. The followers array runs parallel to the list of attached children: record k belongs to
 * child k, and attachActor and detachNotify keep the two in step. process places the followers,
 * advances their times, calls the events and finally lets finished ones go. The path may process
 * only while it has followers.
 */
#include "actors/CameraPathActor.h"

#include "core/Address32.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstring>
#include <strings.h>

int CCameraPathActor::fileVersion = 9;

namespace {

const char* const kCameraPathReachedStartPrototype =
    "void <actor>_onFollowerReachedStart(@CCameraPathActor thisPtr, @CActor followerPtr)";
const char* const kCameraPathReachedEndPrototype =
    "void <actor>_onFollowerReachedEnd(@CCameraPathActor thisPtr, @CActor followerPtr)";
// Two 32-bit words, this and the follower; it must match the block that callFollowerEvent fills.
const int kCameraPathEventBlockSize = 8;
const int kCameraPathDefaultPriority = 100;

// The ln of a focal length that a camera can use: a zero, negative or non-finite one would
// poison every blend with it, so such a key keeps the default lens.
float cameraPathLogFocalLength(float focal) {
  // The negated comparison also catches NaN, for which every ordered comparison is false.
  if (!(focal > 0.0f) || !std::isfinite(focal)) focal = CCameraPathActor::kDefaultFocalLength;
  return std::log(focal);
}

}  // namespace

CEntityClassType& CCameraPathActor::registryEntry() {
  static CEntityClassType type("CCameraPathActor", &CCameraPathActor::CreateFunc, &fileVersion, 9,
                               &CSplinePath::registryEntry(), sizeof(CCameraPathActor), nullptr);
  return type;
}

void CCameraPathActor::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeEventCommand, "OnReachedStart", "onReachedStart",
             ENTITY_MEMBER_OFFSET(CCameraPathActor, onReachedStart), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "OnReachedEnd", "onReachedEnd", ENTITY_MEMBER_OFFSET(CCameraPathActor, onReachedEnd),
             true, sizeof(CEventCommand));
  }
  OstrelVirtualMachine::exportClass("CCameraPathActor", "CSplinePath", -1);
  initClass_IMPL();
}

CCameraPathActor::CCameraPathActor()
    : CSplinePath(static_cast<int>(sizeof(CameraPathSKey))),
      onReachedStart(kCameraPathReachedStartPrototype, kCameraPathEventBlockSize),
      onReachedEnd(kCameraPathReachedEndPrototype, kCameraPathEventBlockSize) {
  std::memset(followers, 0, sizeof followers);
  m_processPriority = kCameraPathPriority;
}

CCameraPathActor::~CCameraPathActor() {
  // The keys' names go while the camera key hooks still exist.
  setKeyCount(0);
}

bool CCameraPathActor::setup(String& error, CStrList& warnings) {
  if (!CSplinePath::setup(error, warnings)) return false;
  // Cleared after the base set-up has run. A path is neither listed for rendering nor collided
  // with, and it starts processing when attachActor sets the flag again.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides | kFlagMayProcess);
  std::memset(followers, 0, sizeof followers);
  followerCount = 0;
  if (!onReachedStart.setup(error)) return false;
  return onReachedEnd.setup(error);
}

void CCameraPathActor::initKey(void* record) const {
  CSplinePath::initKey(record);
  // The record is passed as an untyped pointer to the base key, so the cast goes through
  // SSplineKey before the derived type.
  CameraPathSKey* key = static_cast<CameraPathSKey*>(static_cast<SSplineKey*>(record));
  key->focalLength = kDefaultFocalLength;
  // Just a starting value; setupPath computes the real logarithm from the focal length.
  key->logFocalLength = 0.0f;
}

// Must run after focal lengths change, because wEval blends the stored logarithms and
// readKeyProperty doesn't update them.
void CCameraPathActor::setupPath() {
  CSplinePath::setupPath();
  for (int i = 0; i < keyCount; ++i) cameraKeyAt(i)->logFocalLength = cameraPathLogFocalLength(cameraKeyAt(i)->focalLength);
}

bool CCameraPathActor::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  if (strcasecmp(name, "focalLength") != 0) return CSplinePath::readKeyProperty(key, name, reader, error);
  // The index is checked before cameraKeyAt uses it. Names other than focalLength have already
  // gone to the base class.
  if (!getKey(key)) {
    error.printf("Invalid key %d", key);
    return false;
  }
  return reader.read_float(name, &cameraKeyAt(key)->focalLength, error, false);
}

bool CCameraPathActor::writeKey(int key, CWriter& writer, String& error) {
  return CSplinePath::writeKey(key, writer, error) && writer.write_float("focalLength", &cameraKeyAt(key)->focalLength, error);
}

// Fills the key with the path's state at time t, in world space. The base evaluation works in the
// path's own frame, and the last steps carry its result over.
void CCameraPathActor::wEval(float t, CameraPathSKey* key) const {
  if (!key) return;
  key->keyName.empty();
  initKey(key);
  SEvalResult result;
  // Zeroed so that an evaluation that finds no keys leaves both pointers null, and the default
  // lens is kept.
  std::memset(&result, 0, sizeof result);
  bEval(t, key, &result);
  float focal = kDefaultFocalLength;
  if (result.keyA && result.keyB) {
    // Focal lengths of 20 and 80 at equal weights give 40, where a linear blend would give 50. If
    // both ends are the same key its value is taken directly, without the round trip through the
    // logarithm.
    const CameraPathSKey* a = static_cast<const CameraPathSKey*>(result.keyA);
    const CameraPathSKey* b = static_cast<const CameraPathSKey*>(result.keyB);
    // Geometric: a lens change feels even when the ratio changes evenly.
    focal = a == b ? a->focalLength
                   : std::exp(a->logFocalLength * result.weightA + b->logFocalLength * result.weightB);
  }
  CXForm placement;
  getPathToWorld(placement);
  CXForm rotation = placement;
  // Tangents are directions, so they turn with the path but must not be shifted by its position.
  rotation.noTrans();
  CXForm keyToPath;
  keyToPath.setupLocalToParent(kZeroVector, key->orient);
  key->focalLength = focal;
  key->logFocalLength = 0.0f;
  key->position = key->position * placement;
  key->tanIn = rotation.rotate(key->tanIn);
  key->tanOut = rotation.rotate(key->tanOut);
  // Key to path, then path to world; the combined rotation is turned back into angles.
  key->orient = (keyToPath * rotation).extractPBH_L2P();
}

// Callers pass null for the parts they don't need.
void CCameraPathActor::evalCamera(float t, CVector* position, CEulerAngles* orientation, float* focalLength) const {
  CameraPathSKey key;
  wEval(t, &key);
  if (position) *position = key.position;
  if (orientation) *orientation = key.orient;
  if (focalLength) *focalLength = key.focalLength;
}

// ---- Followers -------------------------------------------------------------------------

int CCameraPathActor::followerIndex(const CActorBase* actor) const {
  // Returns the actor's place in the child list, which is also its record index. Children past
  // followerCount have no record and count as non-followers.
  if (!actor) return -1;
  int k = 0;
  for (const CActorBase* child = m_firstAttachedChild; child; child = child->getNextAttachedSibling(), ++k)
    if (child == actor) return k < followerCount ? k : -1;
  return -1;
}

void CCameraPathActor::attachActor(CActor* actor) {
  // A full path refuses the actor before attaching it, so no child is added without a record and
  // the shift below stays inside the array.
  if (!actor || followerCount >= kMaxCameraPathFollowers) return;
  CSplinePath::attachActor(actor);
  // The attach may have detached it from this very path first: the count is current.
  for (int k = followerCount; k > 0; --k) followers[k] = followers[k - 1];
  CActorBase* follower = actor;
  // The newest child is at the head of the list, so its record takes slot 0 and the others move up
  // by one. It starts at time 0 with speed 1, and its own priority is kept for detachNotify to
  // restore.
  followers[0] = {0.0f, 1.0f, follower->getProcessPriority()};
  follower->setProcessPriority(kCameraPathFollowerPriority);
  if (follower->getLocalRole() == 0) follower->net_putOnSplineV(NetHActor(this));
  ++followerCount;
  m_actorFlags |= kFlagMayProcess;
}

// Relies on the leaving actor still being in the child list, since its position there picks out
// its record. With children A, B and C and B leaving, the records of A and C move to slots 0 and
// 1, and slot 2 is reset.
void CCameraPathActor::detachNotify(CActor* actor) {
  CSplinePath::detachNotify(actor);
  CActorBase* leaving = actor;
  SCameraPathFollower kept[kMaxCameraPathFollowers];
  int keptCount = 0;
  int saved = kCameraPathDefaultPriority;
  int k = 0;
  for (const CActorBase* child = m_firstAttachedChild; child && k < followerCount; child = child->getNextAttachedSibling(), ++k) {
    if (child == leaving) saved = followers[k].savedProcessPriority;
    else kept[keptCount++] = followers[k];
  }
  const bool wasFollower = keptCount < followerCount;
  for (int i = 0; i < keptCount; ++i) followers[i] = kept[i];
  followerCount = keptCount;
  if (keptCount < kMaxCameraPathFollowers) followers[keptCount] = {0.0f, 0.0f, kCameraPathDefaultPriority};
  if (wasFollower && leaving) {
    // Gives back the priority saved when the actor was attached.
    leaving->setProcessPriority(saved);
    if (leaving->getLocalRole() == 0) leaving->net_takeOffSplineV();
  }
  if (followerCount <= 0) m_actorFlags &= ~kFlagMayProcess;
}

void CCameraPathActor::addFollower(CActor* actor) {
  if (!actor) return;
  const CActorBase* base = actor;
  // An actor already on this path keeps its time and speed; attaching it again would start it
  // over.
  if (base->getAttachParent() == this) return;
  attachActor(actor);
}

void CCameraPathActor::removeFollower(CActor* actor) {
  if (followerCount < 1 || !actor) return;
  CActorBase* base = actor;
  // Only detaches; the record is removed by detachNotify.
  if (base->getAttachParent() == this) base->detachMe();
}

void CCameraPathActor::setFollowerTime(CActor* actor, float t) {
  const int k = followerIndex(actor);
  if (k < 0) return;
  const float total = getTotalTime();
  // With a total of 10, a time of -2 becomes 0 and 12 becomes 10.
  followers[k].time = t < 0.0f ? 0.0f : (t > total ? total : t);
}

float CCameraPathActor::getFollowerTime(const CActor* actor) const {
  const int k = followerIndex(actor);
  return k < 0 ? -1.0f : followers[k].time;
}

// The speed isn't clamped. Zero or less pauses the follower, since process carries only speeds
// above zero.
void CCameraPathActor::setFollowerSpeed(CActor* actor, float speed) {
  const int k = followerIndex(actor);
  if (k < 0) return;
  followers[k].speed = speed;
  CActorBase* base = actor;
  if (base->getLocalRole() == 0) base->net_setSplineSpeedAndTimeV(NetHActor(this), speed, followers[k].time);
}

float CCameraPathActor::getFollowerSpeed(const CActor* actor) const {
  const int k = followerIndex(actor);
  return k < 0 ? -1.0f : followers[k].speed;
}

void CCameraPathActor::placeFollower(CActorBase* follower, float time) const {
  CameraPathSKey key;
  wEval(time, &key);
  follower->setPosEulerAngles(&key.position, &key.orient);
}

// Places the followers at their recorded times without advancing them, paused ones included.
void CCameraPathActor::positionAttachedActors() {
  int k = 0;
  for (CActorBase* child = m_firstAttachedChild; child && k < followerCount; child = child->getNextAttachedSibling(), ++k)
    placeFollower(child, followers[k].time);
}

void CCameraPathActor::callFollowerEvent(const CEventCommand& event, CActorBase* follower) {
  const int binding = event.getBinding();
  // Events with nothing to call are dropped here, before any block is built; an unresolved one
  // with empty data has nothing to resolve.
  if (binding == CEventBase::eBindingNothing || binding == CEventBase::eBindingFalse) return;
  if (binding == CEventBase::eBindingUnresolved && event.getData().isEmpty()) return;
  // In the order of the prototype's parameters: the path first, then the follower.
  uint32_t block[2] = {pointerToAddress32(this), pointerToAddress32(follower)};
  event.call(block, sizeof(block), nullptr);
}

void CCameraPathActor::process(float dt) {
  if (!m_firstAttachedChild || followerCount <= 0) {
    m_actorFlags &= ~kFlagMayProcess;
    return;
  }
  const float total = getTotalTime();
  // The events get the followers' script words only; nothing here reads a follower that
  // an earlier event destroyed.
  CActorBase* atStart[kMaxCameraPathFollowers];
  CActorBase* atEnd[kMaxCameraPathFollowers];
  int startCount = 0, endCount = 0;
  int carried = 0;
  int k = 0;
  for (CActorBase* child = m_firstAttachedChild; child && k < followerCount; child = child->getNextAttachedSibling(), ++k) {
    SCameraPathFollower& rec = followers[k];
    // A paused follower is neither placed nor advanced, and can't raise an event.
    if (!(rec.speed > 0.0f)) continue;
    // Placed at the old time, before the step, so a new follower shows at the very start of the
    // path in its first frame.
    placeFollower(child, rec.time);
    ++carried;
    const float oldTime = rec.time;
    const float newTime = oldTime + dt * rec.speed;
    rec.time = newTime;
    if (loopType == eLoopType_None) {
      // True in the step that leaves time 0, so the start event comes with the first movement. The
      // end event comes in the one step that reaches the total.
      if (oldTime > -1e-30f && oldTime < 1e-30f) atStart[startCount++] = child;
      if (newTime >= total && oldTime < total) atEnd[endCount++] = child;
    } else if (loopType == eLoopType_Loop) {
      // Only the comparison uses folded times; the record itself keeps growing. With a total of
      // 10, a step from 9.8 to 10.3 folds to 0.3, which is less than 9.8, so the follower has
      // wrapped and both events are due.
      const float foldedOld = oldTime > total ? oldTime - total * std::floor(oldTime / total) : oldTime;
      const float foldedNew = newTime > total ? newTime - total * std::floor(newTime / total) : newTime;
      if (foldedNew < foldedOld) {
        atStart[startCount++] = child;
        atEnd[endCount++] = child;
      }
    } else if (loopType == eLoopType_PingPong && total > 0.0f) {
      // A pass boundary crossed: odd passes run back from the end, even ones out again
      // from the start.
      const double oldPass = std::floor(static_cast<double>(oldTime) / total);
      // With a total of 10, going from 9.9 to 10.2 enters pass 1, which is odd, and raises the end
      // event; 19.9 to 20.1 enters pass 2 and raises the start event. A step over several
      // boundaries raises one event, chosen by the pass it lands in.
      const double newPass = std::floor(static_cast<double>(newTime) / total);
      if (newPass > oldPass) {
        if (std::fmod(newPass, 2.0) != 0.0) atEnd[endCount++] = child;
        else atStart[startCount++] = child;
      }
    }
  }
  // A frame that carried a follower along is one the path moved.
  if (carried > 0) vNoteAct(eActMoved);
  // Called after the walk, so a handler that attaches or detaches actors can't disturb the list
  // while it is being walked.
  for (int i = 0; i < startCount; ++i) callFollowerEvent(onReachedStart, atStart[i]);
  for (int i = 0; i < endCount; ++i) callFollowerEvent(onReachedEnd, atEnd[i]);
  if (loopType == eLoopType_None) {
    CActorBase* child = m_firstAttachedChild;
    k = 0;
    while (child && k < followerCount) {
      // Read before detachMe, which takes the child out of the list.
      CActorBase* next = child->getNextAttachedSibling();
      if (followers[k].time >= total) {
        // The index stays put here, because detaching moves the next record into slot k. With
        // times 12 and 3 and a total of 10, the first follower leaves and the record with 3
        // becomes number 0, matching the next child.
        child->detachMe();
      } else {
        ++k;
      }
      child = next;
    }
  }
  // The events and the detaching above may have removed the last follower.
  if (followerCount <= 0) m_actorFlags &= ~kFlagMayProcess;
}
