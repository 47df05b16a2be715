// The spline path placed for cameras and riders: each key also carries a focal length, so
// the path evaluates to a whole camera at any time, and the path carries followers, the
// actors attached to it, along itself at their own times and speeds.
#pragma once

#include "actors/SplinePath.h"
#include "script/EventCommand.h"

class CCameraPathActor : public CSplinePath {
 public:
  struct CameraPathSKey : public CSplinePath::SSplineKey {
    float focalLength;     // the camera's focal length at this key
    float logFocalLength;  // ln(focalLength), derived
  };

  struct SCameraPathFollower {
    float time;                  // the follower's path time
    float speed;                 // path seconds per second; 0 or less is paused
    int32_t savedProcessPriority;  // the follower's priority before it joined
  };

  static constexpr int kMaxCameraPathFollowers = 32;
  // One after the path's own priority: the path moves its followers before they run.
  static constexpr int kCameraPathPriority = 40;
  static constexpr int kCameraPathFollowerPriority = 41;
  static constexpr float kDefaultFocalLength = 28.0f;

  static CEntity* CreateFunc() { return new CCameraPathActor; }
  static CEntityClassType& registryEntry();
  // Registers the class with its two event properties and exports the script class with
  // its follower methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initClass_IMPL();
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CCameraPathActor();
  ~CCameraPathActor() override;

  // The spline path's set-up, then no followers and both events set up.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  void positionAttachedActors() override;
  int getDefaultProcessPriority() const override { return kCameraPathPriority; }
  // A 33rd follower is refused: the actor stays where it is, unattached.
  void attachActor(CActor* actor) override;
  void detachNotify(CActor* actor) override;

  void initKey(void* key) const override;
  void setupPath() override;
  bool readKeyProperty(int key, const char* name, CReader& reader, String& error) override;
  bool writeKey(int key, CWriter& writer, String& error) override;

  // The camera at path time t; each output may be null.
  void evalCamera(float t, CVector* position, CEulerAngles* orientation, float* focalLength) const;
  // The whole key at path time t in world space.
  void wEval(float t, CameraPathSKey* key) const;

  // ---- Followers ----
  bool hasFollower(const CActorBase* actor) const { return followerIndex(actor) >= 0; }
  void addFollower(CActor* actor);
  void removeFollower(CActor* actor);
  // Held to 0..total; nothing for an actor that does not follow.
  void setFollowerTime(CActor* actor, float t);
  // -1 for an actor that does not follow.
  float getFollowerTime(const CActor* actor) const;
  void setFollowerSpeed(CActor* actor, float speed);
  float getFollowerSpeed(const CActor* actor) const;
  int getFollowerCount() const { return followerCount; }
  // The record of the k-th actor of the attach list (newest first).
  const SCameraPathFollower& getFollowerRecord(int k) const { return followers[k]; }
  // Position in the attach list, or -1.
  int followerIndex(const CActorBase* actor) const;

  CEventCommand onReachedStart;
  CEventCommand onReachedEnd;

 private:
  CameraPathSKey* cameraKeyAt(int key) const { return static_cast<CameraPathSKey*>(keyAt(key)); }
  void placeFollower(CActorBase* follower, float time) const;
  void callFollowerEvent(const CEventCommand& event, CActorBase* follower);

  SCameraPathFollower followers[kMaxCameraPathFollowers];
  int32_t followerCount = 0;
};
