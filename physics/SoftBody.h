// Soft bodies: some bones of a skinned model turned into a chain of rigid bodies joined by
// joints, so that the model can go limp (a ragdoll, a dangling bone-simulation actor) and
// later be handed back to animation.
//
// A soft body is described by a ".sbs" text file in "skeletal" (up to 32 bones with their
// shape, weight, joint kind and limits, and up to 10 fixed attachments between bones).
// `setup` binds the description to a model instance's skeleton and creates one body, one
// geom and up to two joints per bone; `startSBS` places the bodies at the model's pose and
// lets them go; `process` (SoftBodyProcess.cpp) writes the bodies back into the model
// every frame, settles them, and tweens back into an animation.
#pragma once

#include "anim/Skeleton.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "framework/LocalTimeFactor.h"
#include "physics/core/CollisionKernel.h"

class CActor;
class CCollisionInfo;
class CDeformableModelInstance;
class CInStream;
struct dxBody;
struct dxJoint;
struct dxSpace;
struct dxWorld;

// Joint kinds of a soft-body bone; any other value is a slider.
enum ESoftBodyJoint { eSoftBodyJointBall = 0, eSoftBodyJointHinge = 1, eSoftBodyJointUniversal = 2, eSoftBodyJointFixed = 3 };
// Shapes of a soft-body bone; any other value is a cylinder.
enum ESoftBodyShape { eSoftBodyShapeBox = 0, eSoftBodyShapeSphere = 1, eSoftBodyShapeCapsule = 2 };

class CSoftBodyBone {
 public:
  static const int kNameSize = 24;

  CSoftBodyBone();
  // Destroys the body, the geom and the joints.
  virtual ~CSoftBodyBone();

  // The reset values of every field (the physics objects are kept).
  void reset();
  // The bone record of the file's version, each item after a skipped line. False with a
  // message naming the item when the input ends or an item does not match its format.
  bool load(CInStream& stream, int nVersion, String& error);
  // Creates what is missing of the body, the geom (category 2, collide mask 0x2010D7,
  // material 1, ground type 16), the joint to the parent and the angular motor; an
  // existing geom only takes its size again. The body and geom are left disabled.
  void createBodyAndJoints(dxWorld* world, dxSpace* space);
  // bPos and bOrient from the instance's current pose of the bone.
  void pose(CDeformableModelInstance& instance);
  // pose, computeWorldPose, and the body moved there.
  void placeBodyAtPose(CDeformableModelInstance& instance, const CVector* position, const CMatrix* orientation);
  // World pose from the placement (none: body space is the world).
  void computeWorldPose(const CVector* position, const CMatrix* orientation);
  // The per-frame write-back of the bone into the instance (SoftBodyProcess.cpp).
  void process(float fStep, CDeformableModelInstance& instance, const CVector* position, const CMatrix* orientation);

  CVector bPos;
  CMatrix bOrient;
  CVector wPos;
  CMatrix wOrient;
  CVector m_vecTip;  // in the bone's frame; its length is the bone length
  float m_fLength;
  char m_szName[kNameSize];
  int m_nSkeletonIndex;
  int m_nSkeletonParent;
  float m_afLimits[3][2];  // low, high for the first, second and third axis
  CSoftBodyBone* m_poParent;
  dxBody* m_poBody;
  dxGeom* m_poGeom;
  dxJoint* m_poJoint;   // to the parent
  dxJoint* m_poMotor;   // angular motor
  CVector m_vecOffset;  // bone origin to body centre, in the bone's canonical frame
  float m_afDimensions[3];  // a third dimension of 0 stands for the bone length
  float m_fWeight;          // pounds
  int m_nJointKind;         // ESoftBodyJoint
  int m_nHingeAxis;         // 0 the bone's first axis, 1 its second
  int m_nShape;             // ESoftBodyShape
  float m_fStretchTimer;
  unsigned m_nSavedCollideMask;
  CVector m_vecSavedBodyPos;
  CMatrix m_oSavedBodyRot;
  int freezeMe;  // not simulated: pins its parent to its own animated place
  int m_nLockMotor;
  float m_fFixedERP;
  float m_fFixedCFM;

 private:
  void createGeom(dxSpace* space);
  void sizeGeom();
};

// Two bones held together by a fixed joint.
struct SSoftBodyAttachment {
  int anBones[2] = {-1, -1};
  char aszNames[2][CSoftBodyBone::kNameSize] = {{0}, {0}};
  dxJoint* poJoint = nullptr;
};

class CSoftBodySim {
 public:
  static const int kMaxBones = 32;
  static const int kMaxAttachments = 10;
  // What the pose buffers of start and tween hold: every bone a skeleton can have.
  static const int kPoseBufferBones = CSkeleton::kMaxBones;
  static const unsigned kDefaultCollideMask = 0x2010D7;
  static const unsigned kSoftBodyCategory = 2;

  CSoftBodySim();
  virtual ~CSoftBodySim();

  // Deletes the bones (and their physics objects), the world joints and the attachments;
  // clears the tween, the timers, the pose state, the world and space and the active
  // flag; restarts the local time factor; self collide and the default collide mask.
  void reset();
  // Reads the named file through the bone-simulation file cache; false with the cache's
  // message, or the reader's.
  bool load(const char* name, String& error);
  // The ".sbs" reader; resets first. Refuses (false, with a message, nothing kept) a file
  // that ends early, has an item out of format, or lists more than 32 bones or 10
  // attachments.
  bool load(CInStream& stream, String& error);
  // Binds the bones to the instance's skeleton and creates the physics objects; null world
  // or space: the physics manager's. False with "Bone '%s' not found in skeleton." for
  // the first bone the skeleton lacks, and for a model without skeleton.
  bool setup(CDeformableModelInstance& instance, String& error, dxWorld* world, dxSpace* space);
  void startSBS(CActor* actor, CDeformableModelInstance& instance, const CVector* position,
                const CMatrix* orientation, const CVector* push, const CVector* pushPoint, bool bKeepPose);
  void attachJoints(CDeformableModelInstance& instance, const CVector* position, const CMatrix* orientation,
                    bool bKeepMotion);
  void stopSBS();
  bool isSBSActive() const { return m_bActive != 0; }

  void setSelfCollide(bool bSelfCollide);
  void maskCollideBits(unsigned andMask, unsigned orMask);
  void setCollideWithHero(bool bCollide) { m_bCollideWithHero = bCollide ? 1 : 0; }
  void disableGeoms();
  void setNotifyContactCallback(GeomContactCallback callback, void* context);
  void setActor(CActor* actor);

  float getMass(bool bAllBones) const;
  int findBoneByName(const char* name) const;
  dxBody* getClosestBodyToPoint(const CVector& point) const;
  bool collideWithPart(CCollisionInfo& query, int nBone);
  void findParentSim(const CSkeleton& skeleton);

  // ---- Stepping and posing (SoftBodyProcess.cpp) ----
  // Once per frame after the physics step; the vector out is not written.
  void process(float fStep, CDeformableModelInstance& instance, CVector* unused, const CVector* position,
               const CMatrix* orientation, bool bFollowAnimation, bool bKeepPose);
  void processBonesim(float fStep, CDeformableModelInstance& instance, CVector* unused, const CVector* position,
                      const CMatrix* orientation);
  // Puts the bone geoms (off their bodies) on the instance's current pose.
  void pose(CDeformableModelInstance& instance, const CVector* position, const CMatrix* orientation);
  // Starts the tween back into the animation; the first bone's heading.
  float tweenToAnimation(int nAnimation, float fTween, float fDuration);
  bool isTweeningActive() const { return m_bTween; }
  bool isSBSAtRest() const;
  bool isSBSNearRest() const;
  // The offset by which the owner follows the root; subtracted from every bone's bPos.
  CVector getDelta();
  // The first bone has a skeleton parent the sim leaves to the model: started, it hangs
  // from the world at that parent's place.
  bool isHungFromWorld() const { return m_nBoneCount > 0 && m_apoBones[0]->m_nSkeletonParent >= 0; }

  int getBoneCount() const { return m_nBoneCount; }
  CSoftBodyBone* getBone(int i) const { return m_apoBones[i]; }
  int getAttachmentCount() const { return m_nAttachmentCount; }
  const SSoftBodyAttachment* getAttachment(int i) const { return m_apoAttachments[i]; }
  int getVersion() const { return m_nVersion; }
  unsigned getCollideMask() const { return m_nCollideMask; }
  float getSettleTimer() const { return m_fSettleTimer; }
  int getPoseState() const { return m_nPoseState; }

 private:
  void applyCollideMask();
  void anchorToWorld(CSoftBodyBone& bone, const CVector& anchor, const char* where);
  void detachWorldJoints();
  void storePlacement(const CVector* position, const CMatrix* orientation);

  int m_nBoneCount;
  CSoftBodyBone* m_apoBones[kMaxBones];
  int m_nAttachmentCount;
  SSoftBodyAttachment* m_apoAttachments[kMaxAttachments];
  CLocalTimeFactor m_oLocalTime;
  int m_bActive;
  uint8_t m_bSelfCollide;
  int m_nPoseState;
  unsigned m_nCollideMask;
  dxJoint* m_poWorldBall;
  dxJoint* m_poWorldHinge;
  bool m_bTween;
  int m_nTweenAnimation;
  float m_fTweenValue;
  float m_fTweenElapsed;
  float m_fTweenDuration;
  float m_fSettleTimer;
  uint8_t m_bCollideWithHero;
  dxWorld* m_poWorld;
  dxSpace* m_poSpace;
  CVector m_vecPlacePos;
  CMatrix m_oPlaceOrient;
  int m_nVersion;

  CSoftBodySim(const CSoftBodySim&) = delete;
  CSoftBodySim& operator=(const CSoftBodySim&) = delete;
};
