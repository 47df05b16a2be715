// The follower methods scripts call on a camera path. Each proxy reads the script's
// argument block: the result first when there is one, the path, then the arguments.
#include "actors/CameraPathActor.h"
#include "actors/CameraPathActorScript.h"

#include "script/OstrelArguments.h"

#include <cmath>

namespace {

// The offset counts bytes into the block: 0 when the method has no result, 4 when a result takes
// the first word. Callers test the answer for null before using it.
CCameraPathActor* cameraPathScriptThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CCameraPathActor>(offset, "CCameraPathActor", method);
}

// The shapes of the follower methods: path and follower (no result), or result, path and
// follower.
typedef void (*CameraPathFollowerAction)(CCameraPathActor& path, CActor* follower, float value);
// Unlike an action, a query also runs for an actor that does not follow the path, so each one must
// have an answer for that case.
typedef float (*CameraPathFollowerQuery)(const CCameraPathActor& path, const CActor* follower);

// The value (a third word) is read only for the methods that take one.
void cameraPathScriptAction(void* block, const char* method, CameraPathFollowerAction action, bool withValue = false) {
  COstrelArguments args(block);
  CCameraPathActor* path = cameraPathScriptThis(args, 0, method);
  if (!path) return;
  // The path fills the word at 0, so the follower is at 4 and the optional value at 8.
  CActor* follower = args.entity<CActor>(4);
  // Only an actor already in the attach list gets through, so the actions below need no test of
  // their own. An action without a value is passed 0.
  if (follower && path->followerIndex(follower) >= 0) action(*path, follower, withValue ? args.number(8) : 0.0f);
}

// The result takes offset 0, which moves the path to 4 and the actor to 8. The actor goes to the
// query unchecked, and without a path the result word is not written here.
void cameraPathScriptQuery(void* block, const char* method, CameraPathFollowerQuery query) {
  COstrelArguments args(block);
  if (CCameraPathActor* path = cameraPathScriptThis(args, 4, method)) args.setNumber(0, query(*path, args.entity<CActor>(8)));
}

void cameraPathSetTime(CCameraPathActor& path, CActor* follower, float t) { path.setFollowerTime(follower, t); }
void cameraPathSetSpeed(CCameraPathActor& path, CActor* follower, float speed) { path.setFollowerSpeed(follower, speed); }

}  // namespace

// Reads the block itself because cameraPathScriptQuery can only store a float, and this result is
// a bool.
void CCameraPathActor_hasFollower_proxy(void* block) {
  COstrelArguments args(block);
  if (CCameraPathActor* path = cameraPathScriptThis(args, 4, "hasFollower"))
    args.setBool(0, path->followerIndex(args.entity<CActor>(8)) >= 0);
}

// Cannot go through cameraPathScriptAction, which ignores an actor that is not yet a follower.
void CCameraPathActor_addFollower_proxy(void* block) {
  COstrelArguments args(block);
  if (CCameraPathActor* path = cameraPathScriptThis(args, 0, "addFollower")) path->addFollower(args.entity<CActor>(4));
}

void CCameraPathActor_removeFollower_proxy(void* block) {
  COstrelArguments args(block);
  if (CCameraPathActor* path = cameraPathScriptThis(args, 0, "removeFollower")) path->removeFollower(args.entity<CActor>(4));
}

// Pausing is a speed of 0. The follower's time stays, but its former speed is not kept anywhere.
void CCameraPathActor_pauseFollower_proxy(void* block) {
  cameraPathScriptAction(block, "pauseFollower", [](CCameraPathActor& path, CActor* f, float) { path.setFollowerSpeed(f, 0.0f); });
}

// Sets speed 1 whatever the speed was before the pause: a follower running at 2.5, paused and then
// resumed, goes on at 1.
void CCameraPathActor_resumeFollower_proxy(void* block) {
  cameraPathScriptAction(block, "resumeFollower", [](CCameraPathActor& path, CActor* f, float) { path.setFollowerSpeed(f, 1.0f); });
}

// A negative speed counts as paused too, in line with the rule for the follower record's speed.
void CCameraPathActor_isFollowerPaused_proxy(void* block) {
  COstrelArguments args(block);
  if (CCameraPathActor* path = cameraPathScriptThis(args, 4, "isFollowerPaused"))
    args.setBool(0, path->getFollowerSpeed(args.entity<CActor>(8)) <= 0.0f);
}

void CCameraPathActor_setFollowerTime_proxy(void* block) { cameraPathScriptAction(block, "setFollowerTime", cameraPathSetTime, true); }

void CCameraPathActor_getFollowerTime_proxy(void* block) {
  cameraPathScriptQuery(block, "getFollowerTime",
                        [](const CCameraPathActor& path, const CActor* f) { return path.getFollowerTime(f); });
}

void CCameraPathActor_setFollowerSpeed_proxy(void* block) { cameraPathScriptAction(block, "setFollowerSpeed", cameraPathSetSpeed, true); }

void CCameraPathActor_getFollowerSpeed_proxy(void* block) {
  cameraPathScriptQuery(block, "getFollowerSpeed",
                        [](const CCameraPathActor& path, const CActor* f) { return path.getFollowerSpeed(f); });
}

// The time-moving methods store the time only; the next frame places the follower.
void CCameraPathActor_moveFollowerToStart_proxy(void* block) {
  // Leaves the speed alone, so a running follower travels on from time 0 and a paused one waits
  // there.
  cameraPathScriptAction(block, "moveFollowerToStart", [](CCameraPathActor& path, CActor* f, float) { path.setFollowerTime(f, 0.0f); });
}

void CCameraPathActor_moveFollowerToEnd_proxy(void* block) {
  cameraPathScriptAction(block, "moveFollowerToEnd",
                         [](CCameraPathActor& path, CActor* f, float) { path.setFollowerTime(f, path.getTotalTime()); });
}

// The key is a float and goes to getTimeForKey unrounded; setFollowerTime then holds the resulting
// time to the path's range.
void CCameraPathActor_moveFollowerToKey_proxy(void* block) {
  cameraPathScriptAction(block, "moveFollowerToKey",
                         [](CCameraPathActor& path, CActor* f, float key) { path.setFollowerTime(f, path.getTimeForKey(key)); },
                         true);
}

void CCameraPathActor_moveFollowerToPrevKey_proxy(void* block) {
  cameraPathScriptAction(block, "moveFollowerToPrevKey", [](CCameraPathActor& path, CActor* f, float) {
    // The key for a time can have a fraction. Rounding it down first means that both 2.0 and 2.6
    // become 2, and the follower goes to key 1.
    const float k = std::floor(path.getKeyForTime(path.getFollowerTime(f)));
    // Below key 1 there is no earlier key to step to: 0.7 rounds down to 0 and the follower goes
    // to key 0.
    path.setFollowerTime(f, path.getTimeForKey(k >= 1.0f ? k - 1.0f : 0.0f));
  });
}

void CCameraPathActor_moveFollowerToNextKey_proxy(void* block) {
  cameraPathScriptAction(block, "moveFollowerToNextKey", [](CCameraPathActor& path, CActor* f, float) {
    // Rounds up before adding one: from exactly key 2 the follower goes to key 3, and from 2.3 it
    // goes to key 4.
    path.setFollowerTime(f, path.getTimeForKey(std::ceil(path.getKeyForTime(path.getFollowerTime(f))) + 1.0f));
  });
}

// The follower test comes first because getFollowerTime answers -1 for a stranger, and that must
// not be turned into a key as if it were a path time.
void CCameraPathActor_getFollowerKey_proxy(void* block) {
  cameraPathScriptQuery(block, "getFollowerKey", [](const CCameraPathActor& path, const CActor* f) {
    return path.followerIndex(f) < 0 ? -1.0f : path.getKeyForTime(path.getFollowerTime(f));
  });
}

namespace {

// Each signature must match the offsets its proxy reads. Adding a result to a method, for example,
// moves its path from 0 to 4 and its actor from 4 to 8.
const SOstrelNativeExport kCameraPathNatives[] = {
    {"bool hasFollower(@CActor a)", CCameraPathActor_hasFollower_proxy},
    {"void addFollower(@CActor child)", CCameraPathActor_addFollower_proxy},
    {"void removeFollower(@CActor child)", CCameraPathActor_removeFollower_proxy},
    {"void pauseFollower(@CActor child)", CCameraPathActor_pauseFollower_proxy},
    {"void resumeFollower(@CActor child)", CCameraPathActor_resumeFollower_proxy},
    {"bool isFollowerPaused(@CActor child)", CCameraPathActor_isFollowerPaused_proxy},
    {"void setFollowerTime(@CActor child, float time)", CCameraPathActor_setFollowerTime_proxy},
    {"float getFollowerTime(@CActor child)", CCameraPathActor_getFollowerTime_proxy},
    {"void setFollowerSpeed(@CActor child, float speed)", CCameraPathActor_setFollowerSpeed_proxy},
    {"float getFollowerSpeed(@CActor child)", CCameraPathActor_getFollowerSpeed_proxy},
    {"void moveFollowerToStart(@CActor child)", CCameraPathActor_moveFollowerToStart_proxy},
    {"void moveFollowerToEnd(@CActor child)", CCameraPathActor_moveFollowerToEnd_proxy},
    {"void moveFollowerToKey(@CActor child, float key)", CCameraPathActor_moveFollowerToKey_proxy},
    {"void moveFollowerToPrevKey(@CActor child)", CCameraPathActor_moveFollowerToPrevKey_proxy},
    {"void moveFollowerToNextKey(@CActor child)", CCameraPathActor_moveFollowerToNextKey_proxy},
    {"float getFollowerKey(@CActor child)", CCameraPathActor_getFollowerKey_proxy},
};

}  // namespace

// The class name here is the same one the proxies give to thisEntity.
void CCameraPathActor::initClass_IMPL() { OstrelVirtualMachine::exportNativeFunctions("CCameraPathActor", kCameraPathNatives); }
