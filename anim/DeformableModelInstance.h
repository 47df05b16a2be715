// One actor's use of a skinned model: it binds a shared CDeformableModel (by name, through
// the model cache) and its skeleton, and owns the actor's pose (one record per bone,
// relative to the parent bone), the bone-to-body matrices computed from it with per-frame
// and per-bone caching, the visibility of each model part, the actor's material palette,
// nine blend channels, the animation variable values and the accumulated root motion.
//
// Matrix states: -1 every matrix is stale; 0 exactly the bones marked in
// m_boneMatrixInvalid are stale; 1 every matrix is valid. Edits of one bone invalidate
// only its branch, so getOneMatrix answers other bones from the cache; whole-set users
// (drawing, boxes, queries) recompute everything once per pose change. m_prevMatrices holds
// the matrices as they stood before the first recomputation of the current frame.
//
// Every operation that needs the skeleton is fatal without one bound ("Invalid skeleton
// pointer"). Bone indices, pose arrays and bone sets are the caller's to keep valid: bones
// of the bound skeleton and arrays of getBoneCount records. Temporary poses and matrices
// come from the scratch stack, so posing runs on the main thread.
#pragma once

#include "anim/BlendChannel.h"
#include "anim/BoneSet.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "render/ModelInstance.h"

#include <cstdint>

class CActorBase;
class CSkeletalAnimation;
class CSkeletalAnimationHierarchyOutput;
class CDeformableModel;
class CDisplayList;
class CDisplayListNode;
class CMaterial;
class CSkeleton;
class CStrList;
class IDeformableModelPoser;
class String;
struct SAnimationRange;
struct SAnimationVarDef;
struct SDeformableModelDisplayListData;
struct SDeformableModelRenderOptions;
struct SDisplayListCallbackInfo;
struct SGetPoseInfo;
struct SRenderContext;

class CDeformableModelInstance {
 public:
  static const int kModelNameSize = 80;  // 79 characters and the terminator
  static const int MAX_BONES = 200;
  static const int kMaxParts = 200;
  static const int kMaxChannels = 9;

  CDeformableModelInstance();
  virtual ~CDeformableModelInstance();
  CDeformableModelInstance(const CDeformableModelInstance&) = delete;
  CDeformableModelInstance& operator=(const CDeformableModelInstance&) = delete;

  // Binding --------------------------------------------------------------------------------
  // Pose and matrices for the bound model's skeleton (fatal beyond MAX_BONES bones), and an
  // empty palette of the model's length.
  void allocMemory();
  // Frees pose and matrices; releases and frees the palette.
  void freeMemory();
  // Stores the name (a longer one is cut to the field), unbinds model and skeleton, shows
  // every part and invalidates the matrices; the next cache binds the named model.
  void setModelName(const char* name);
  const char* getModelName() const { return m_modelName; }
  // Loads and binds the named model through the model cache (the instance ends holding one
  // reference) and caches the palette's materials. False with the reason.
  bool cache(String& error, CStrList& dependencies, bool bUnused);
  // Binds a model (null unbinds): its skeleton, the "Full Model" channel, the home pose,
  // the pose of the active channels, the bind box and the model's palette.
  void setModelPtr(CDeformableModel* model);
  CDeformableModel* getModelPtr() const { return m_model; }
  CSkeleton* getSkeletonPtr() const;
  // Whether a skeleton is bound, for callers that must not stop without one.
  bool hasSkeleton() const { return m_skeleton != nullptr; }
  // The poser; null restores the default one.
  void setPoser(IDeformableModelPoser* poser);

  // Parts and materials --------------------------------------------------------------------
  int getPartCount() const;
  int findPartByName(const char* name, char* message) const;
  // False outside 0..199 and, with a model bound, beyond its parts.
  bool getPartStatus(int part) const;
  // A negative part is ignored; one of 200 or more, or beyond the bound model's parts, is
  // fatal. Only a change marks the box dirty.
  void setPartStatus(int part, bool bShown);
  // The part's box in body space (only its bone's chain is brought up to date).
  CBoundingBox3D getPartBoundingBox(int part);
  // Replaces the first palette material of the old name (case ignored) by the material of
  // the new name; nothing when either is missing.
  void swapMaterial(const char* oldName, const char* newName);
  // The palette rebuilt from the model's materials.
  void resetMaterialPalette();
  CMaterial** getMaterialPalette() const { return m_materialPalette; }
  int getDisplayListFlags() const;

  // Boxes, drawing and queries -------------------------------------------------------------
  // The posed box ((-0.5, -0.5, -0.5)..(0.5, 0.5, 0.5) without a model), recomputed when
  // dirty.
  const CBoundingBox3D* getGoodBoundingBox();
  void render(const SRenderContext& context, const SDeformableModelRenderOptions& options);
  // A draw node of the posed box without culling; null when nothing is drawn or the list
  // is full.
  CDisplayListNode* addToDisplayListNoTrivialReject(CDisplayList& list, int flags, CActorBase* actor,
                                                    const SDeformableModelRenderOptions& options);
  SDeformableModelDisplayListData* setupDisplayListData(CDisplayList& list, CActorBase* actor,
                                                        const SDeformableModelRenderOptions& options);
  static void displayListCallback(SDisplayListCallbackInfo* info);
  void prepareRender(bool) {}
  void setMipDemand(EMipDemand) {}
  float approxRayTrace(const CVector* start, const CVector* delta);
  float approxFindDistanceToPoint(const CVector& point, CVector* closest);
  int getMemoryUsage() const;

  // Posing ---------------------------------------------------------------------------------
  // Marks matrices stale: the one block of a one-block set that is not all bones, else
  // every matrix. Nothing when everything is already stale.
  void invalidateMatrices(const CBoneSet* set);
  // The home pose (the model's bone offsets) for the set's bones (null: all).
  void poseToHome(const CBoneSet* set);
  // The home pose, then every active channel applied through the poser in priority order.
  void poseToAnimation();
  // Samples a frame through the poser into the pose (the instance's variable values and
  // all bones unless the request names others).
  void poseToFrame(const SGetPoseInfo& request);
  // The bound model's pose sampling, nothing defaulted.
  void getPoseFrameRaw(const SGetPoseInfo& request) const;
  // Blends the request's pose toward the sampled frame by t; nothing is invalidated.
  void tweenPoseToFrame(const SGetPoseInfo& request, float t) const;
  // Blends the pose toward the target by t over the set (null: all), then invalidates it;
  // nothing at t of 0.001 or less, a copy above 0.999.
  void tweenToPose(const SPoseBone* target, float t, const CBoneSet* set);
  // The same into out, nothing invalidated.
  void tweenPoses(SPoseBone* out, const SPoseBone* in, float t, const CBoneSet* set) const;
  // The difference that turns animation B's frame into animation A's, for the set.
  void computeFrameDifference(SPoseBone* out, int animA, float frameA, int animB, float frameB, const CBoneSet* set,
                              bool bMirrorA, bool bMirrorB, const CAnimationVarContext* context) const;
  void copyPose(SPoseBone* out, const SPoseBone* in, const CBoneSet* set) const;
  void setPose(const SPoseBone* in, const CBoneSet* set);
  void getPose(SPoseBone* out) const;
  SPoseBone& getOneBonePose(int bone) { return m_pose[bone]; }
  void setOneBonePose(int bone, const SPoseBone& pose);
  int getBoneCount() const { return m_boneCount; }
  SPoseBone* getPoseArray() { return m_pose; }
  CVector getBoneOrgInBodySpace(int bone) const;
  void setBoneOrgInBodySpace(int bone, const CVector& position);
  CVector getBoneOrgInParentBoneSpace(int bone) const { return m_pose[bone].m_position; }
  void setBoneOrientInBodySpace(int bone, const CQuat& orient);
  // m is the bone's wanted canonical-to-body rotation (its rows the transform's columns).
  void setBoneOrientInCanonicalBodySpace(int bone, const CMatrix& m);
  void setBoneOrientInParentBoneSpace(int bone, const CQuat& orient);

  // Matrices, tags and canonical frames ----------------------------------------------------
  // The bone's body matrix, recomputing only the stale part of its chain.
  const CXForm* getOneMatrix(int bone) const;
  void cacheOneMatrix(int bone, const SSkeletonBone* bones, CXForm* scratch) const;
  static CXForm computeMatrixHelper(const CSkeleton* skeleton, const SPoseBone* pose, int bone);
  static void matrixConcatenate(CXForm* out, const CXForm& a, const CXForm& b);
  void getBoneCanonicalToBodyMatrix(int bone, CXForm* out) const;
  CXForm getCanonicalToWorldTransform(int bone, const CVector& position, const CMatrix& orientation) const;
  void poseCanonicalBoneInWorldSpace(int bone, const CVector& worldPosition, const CMatrix& worldOrientation,
                                     const CVector& actorPosition, const CMatrix& actorOrientation);
  // The bone's change since the previous frame; either output may be null.
  void getBoneDelta(int bone, CVector* positionChange, CEulerAngles* angleChange) const;
  CQuat calcBoneOrientInBodySpace(int bone) const;
  CQuat getBoneOrientInParentBoneSpace(int bone) const { return m_pose[bone].m_orient; }
  bool getTagToBodyMatrixForChannel(int channel, const char* tag, CXForm* out, float& weight) const;
  // sin^2(t pi / 2) with the eased-tween flag (0x10); then near 0 is 0 and near 1 is 1.
  static float tweenInterpFunctionOverride(const float& t, const int32_t& flags);
  // The tag's body frame blended over the channels (-1: every active channel), completed
  // by the model's own tag; false with weight 0 when nothing knows the tag.
  bool getTagToBodyMatrix(const char* tag, CXForm* out, float* weight = nullptr, int32_t channel = -1) const;
  bool getTagToBodyPos(const char* tag, CVector* out, float* weight = nullptr, int32_t channel = -1) const;
  bool getTagToBodyMatrixForAnimation(const char* tag, CXForm* out, int32_t animation, float frame, bool bMirror,
                                      const CAnimationVarContext* context) const;

  // Channels -------------------------------------------------------------------------------
  // A channel of the given priority over the root bone's branch (-1: every bone); -1 when
  // nine exist or a second look or external-pose channel is asked for.
  int addChannel(float priority, int rootBone, const char* name, EChannelType type);
  int getChannelCount() const { return m_channelCount; }
  const CBlendChannel& getChannel(int index) const { return m_channels[index]; }
  CBlendChannel& getChannel(int index) { return m_channels[index]; }
  int getChannelOrder(int position) const { return m_channelOrder[position]; }
  // Playback -------------------------------------------------------------------------------
  // Starts the animation on the channel (-1: channel 0) with request defaults for the rest
  // and an emptied queue. A negative tween time takes the animation's entry tween, 0 cuts.
  void setAnimation(int animation, float entryFrame, float tweenTime, int channel);
  void setAnimation(const CAnimInfo& request);
  // Starts the request on its channel (the poser may change it first); the queue stays.
  // An animation the skeleton lacks or a channel not added is fatal.
  void _setAnimation(const CAnimInfo& request);
  // Freezes what the channel shows now as its tween source (a buffer of gTweenPoseHeap);
  // nothing when the flag says no or the pool is exhausted.
  void generatePrevTweenPose(int channel, EPrevTweenPoseFlag flag);
  // Moves every active channel on by the seconds: frames, events (through the poser), root
  // motion into m_canceledMovement and m_canceledRotation, tweens, loops and follow-ons.
  void advance(float seconds);
  // Stops the channels from 1 (or 0 with bAll) on; they keep names, types, bones, weights.
  void clearChannels(bool bAll);
  CSkeletalAnimationHierarchyOutput* getCurrentAnimationPtr(int channel) const;
  const char* getCurrentAnimationName(int channel) const;
  CSkeletalAnimationHierarchyOutput* getTweenAnimationPtr(int channel) const;
  // The first range of the channel's animation with that id holding its frame; channel -1
  // searches channels 8 down to 0. Null when none.
  const SAnimationRange* isInRange(int rangeId, int channel) const;
  const SAnimationRange* isInRange(const char* rangeName, int channel) const;
  const SAnimationRange* isInRange(int animation, float frame, int rangeId) const;
  // Channel 0's animation (-1 without channels) and its current frame.
  int getAnimation() const;
  float getAnimationTween() const;
  IDeformableModelPoser* getPoser() const { return m_poser; }
  CAnimationVarContext& getVarContext() { return m_varContext; }
  const CAnimationVarContext& getVarContext() const { return m_varContext; }

  // Look-at: turns neck and head (or both eyes and the lids) of the pose toward the point
  // the context's look variables name; nothing without the bones they need.
  void applyHeadLookAt(SPoseBone* pose, const CAnimationVarContext* context) const;
  void applyEyeLookAt(SPoseBone* pose, const CAnimationVarContext* context) const;
  // Re-applies the look channels and every active channel after them through the poser.
  void applyLookAt();

  SAnimationVarDef* m_headLookVars[3];
  SAnimationVarDef* m_eyeLookVars[3];
  int32_t m_headLookChannel;
  int32_t m_eyeLookChannel;
  float m_eyeHeadingMin, m_eyeHeadingMinFrame, m_eyeHeadingMax, m_eyeHeadingMaxFrame;
  float m_eyePitchMin, m_eyePitchMinFrame, m_eyePitchMax, m_eyePitchMaxFrame;
  CBoundingBox3D m_bindBoundingBox;
  SPoseBone* m_externalPose;
  CVector m_canceledMovement;
  CQuat m_canceledRotation;

 private:
  // Refreshes the previous matrices once a frame, then recomputes every stale matrix.
  void updateMatrices() const;
  void refreshPrevMatrices() const;
  void invalidateBranch(int bone);
  void invalidateBoneRange(int first, int last);
  // The skeleton's animation of that index; fatal for one it lacks.
  CSkeletalAnimationHierarchyOutput* animationNode(int animation) const;
  void advanceChannel(int channel, float seconds);
  // The node's root motion between two frames, weighted by factor, into the accumulators.
  void addRootMotion(const CSkeletalAnimation* node, float from, float to, float factor, bool bMirror,
                     const CAnimationVarContext& context);
  // Moves the tween source on by the seconds the channel's own frame moved.
  void advanceTweenSource(CBlendChannel& channel, float seconds, float eased);

  char m_modelName[kModelNameSize];
  CDeformableModel* m_model;
  int32_t m_boneCount;
  bool m_partStatus[kMaxParts];
  CBoundingBox3D m_boundingBox;
  bool m_boundingBoxDirty;
  int32_t m_materialCount;
  CMaterial** m_materialPalette;
  SPoseBone* m_pose;
  mutable CXForm* m_matrices;
  mutable uint32_t m_prevMatricesFrame;
  mutable CXForm* m_prevMatrices;
  mutable int32_t m_matrixState;
  mutable uint8_t m_boneMatrixInvalid[MAX_BONES];
  IDeformableModelPoser* m_poser;
  CBlendChannel m_channels[kMaxChannels];
  int8_t m_channelOrder[kMaxChannels];
  int32_t m_channelCount;
  CAnimationVarContext m_varContext;
  CSkeleton* m_skeleton;

 public:
  // For tests and tools: the matrix state and one bone's stale mark.
  int getMatrixState() const { return m_matrixState; }
  bool isBoneMatrixStale(int bone) const { return m_boneMatrixInvalid[bone] != 0; }
  bool isBoundingBoxDirty() const { return m_boundingBoxDirty; }
};
