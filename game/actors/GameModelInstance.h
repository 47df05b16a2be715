// The game's animation interface: an animated game object's skinned model, played and
// queried by skeleton index, by name, or by a game-side enumeration through a per-class
// lookup table; bones, tags, parts and materials in world terms through the owning actor;
// and paired animations that lock two actors together (a master plays freely, a slave
// follows its frame and is drawn onto the master's "sync" tag).
//
// Bad input never stops the game: it is reported on the skeleton warning channel, the
// message led by the owning actor's name, and answered with false, -1, null or a neutral
// value. Blend channels are 0 to 8; a channel argument is read as unsigned, so a negative
// one is out of range unless an operation gives it the meaning of any channel.
#pragma once

#include "anim/DeformableModelInstance.h"
#include "core/Array.h"
#include "entity/EntityHandle.h"

class CActor;
class CSkeletalAnimation;
class CStrList;
class String;
struct SAnimationEvent;
struct SAnimationRange;

class CGameModelInstance : public CDeformableModelInstance {
 public:
  // One row of a class's animation table (usually a static table shared by every
  // instance): the game-side enumeration value and the skeleton animation's name. Each
  // instance resolves the names against its own skeleton and keeps the indices itself.
  struct SAnimationLookup {
    int eAnimation;
    const char* szAnimation;
  };

  // Axes of oBone_GetOrient.
  enum EAxis { eAxisX = 0, eAxisY = 1, eAxisPBH = 2, eAxisNegX = 3, eAxisNegY = 4, eAxisNegPBH = 5 };

  static const int kChannelCount = 9;

  CGameModelInstance();
  ~CGameModelInstance() override;

  // ---- Set-up and frame ----
  // Caches the named model when none is bound (false when that fails), then forgets the
  // lookup table and any pair and binds the owner.
  virtual bool setup(CActor* owner, String& error, CStrList& warnings);
  // Runs a paired animation's frame, as master or slave.
  void process(float dt);
  // Poses the skeleton from the channels and advances them; nothing without a skeleton.
  void vAnimation_Process(float dt);
  // The owning actor's name, or "".
  const char* szGetActorName() const;
  CActor* poGetActor() const { return m_hActor_This.ptr(); }
  // Registers the "Sync" tweak page.
  static void vSetupTweaks();

  // ---- Effects that follow the model ----
  // An animation event's effect that follows a bone or tag of this model holds the model
  // and its actor's placement: the model keeps its handle and, when it goes, lets it go
  // (detached where it stands, and released).
  static const int kMaxFollowingEffects = 8;
  // False when every slot holds an effect still running: the caller places it once instead.
  bool bFollowingEffect_Keep(int handle);
  void vFollowingEffects_Release();

  // ---- Lookup table ----
  // Installs the table (not owned; it must outlive its use) and resolves its names
  // against the bound skeleton; the same table, count and skeleton again cost nothing.
  void vAnimation_SetLookupArray(const SAnimationLookup* table, int count);
  // The resolved index of the first row of that value; -1 for none. Without a table,
  // "lookup table not defined" is reported.
  int nAnimation_GetAnimationIndexByEnum(int e) const;
  // The first row's name when it resolved, else null.
  const char* szAnimation_GetByEnum(int e) const;
  // The index the row of that table position resolved to (tests and tools).
  int nAnimation_GetLookupIndex(int row) const { return row >= 0 && row < m_nLookupCount ? m_anLookupIndex[row] : -1; }

  // ---- Playing (true when the animation plays or already plays) ----
  // Unforced, an animation already running unfinished on the channel is left as it is.
  // A negative tween takes the animation's own, 0 switches at once. nNext: -1 the
  // animation's own follow-up, -2 hold the last frame, -3 loop.
  bool bAnimation_PlayByIndex(int nAnimation, int nChannel = 0, bool bForce = false, float fTween = -1.0f,
                              float fStartFrame = 0.0f, float fSpeed = 1.0f, int nNext = -1);
  bool bAnimation_PlayByName(const char* szName, int nChannel = 0, bool bForce = false, float fTween = -1.0f,
                             float fStartFrame = 0.0f, bool bWarn = true, float fSpeed = 1.0f, int nNext = -1);
  bool bAnimation_PlayByEnum(int e, int nChannel = 0, bool bForce = false, float fTween = -1.0f,
                             float fStartFrame = 0.0f, bool bWarn = true, float fSpeed = 1.0f, int nNext = -1);

  // ---- Animations ----
  const CSkeletalAnimation* poAnimation_GetAnimationByName(const char* szName) const;
  const CSkeletalAnimation* poAnimation_GetAnimationByIndex(int n) const;
  // The channel's animation index; -1 for a channel out of range.
  int nAnimation_GetAnimationIndexCurrent(int nChannel) const;
  const CSkeletalAnimation* poAnimation_GetAnimationCurrent(int nChannel) const;
  // "" when nothing valid plays.
  const char* szAnimation_GetAnimationCurrent(int nChannel) const;
  // The first lookup row resolved to the channel's animation; -1 without one.
  int eAnimation_GetAnimationEnumCurrent(int nChannel) const;
  // A negative channel asks all nine.
  bool bAnimation_PlayingByName(const char* szName, int nChannel) const;
  bool bAnimation_PlayingByIndex(int nAnimation, int nChannel) const;
  bool bAnimation_PlayingByEnum(int e, int nChannel) const;
  CBlendChannel* poAnimation_GetBlendChannel(int nChannel);
  const CBlendChannel* poAnimation_GetBlendChannel(int nChannel) const;
  // The channel's next-animation code is -3.
  bool bAnimation_LoopingCurrent(int nChannel) const;
  // The channel's frame has reached its animation's end frame; with bCheckLooping a
  // looping channel counts as complete, with a warning.
  bool bAnimation_Complete(int nChannel, bool bCheckLooping) const;
  float fAnimation_GetEndFrameCurrent(int nChannel) const;

  // ---- Signals (events of kind 0, by their signal id) ----
  // The frame of the n-th (from 0) event with the id; -1 when there are fewer.
  float fAnimation_GetSignalFrame(const CSkeletalAnimation* anim, int nSignal, unsigned int n, int unused = 0) const;
  float fAnimation_GetSignalFrameCurrent(int nSignal, unsigned int n, int unused = 0) const;
  float fAnimation_GetSignalFrameByName(const char* szAnimation, int nSignal, unsigned int n, int unused = 0) const;
  const SAnimationEvent* poAnimation_GetSignalByAnimationName(const char* szAnimation, int nSignal,
                                                              unsigned int n = 0) const;
  const SAnimationEvent* poAnimation_GetSignalByAnimationIndex(int nAnimation, int nSignal, unsigned int n = 0) const;

  // ---- Ranges (the skeleton numbers range names from 1) ----
  int nAnimation_GetRange(const char* szRange) const;
  const SAnimationRange* poAnimation_GetRangeByAnimationIndex(int nRange, int nAnimation, unsigned int n) const;
  // The channel's frame lies within a range record of that id (ends included); channel
  // -1 asks every channel.
  bool bAnimation_InRange(int nRange, int nChannel) const;
  bool bAnimation_InRange(int nRange, const SAnimationRange*& out, int nChannel) const;
  bool bAnimation_InRange(const char* szRange, int nChannel) const;
  bool bAnimation_InRange(const char* szRange, const SAnimationRange*& out, int nChannel) const;
  // The channel's frame is past the end of the first range record of that name.
  bool bAnimation_AfterRange(const char* szRange, int nChannel) const;
  bool bAnimation_AfterRange(int nRange, int nChannel) const;

  // ---- Animation variables ----
  void vAnimation_SetValueByName(const char* szName, float value);
  float fAnimation_GetValueByName(const char* szName) const;

  // ---- Bones, tags, parts and materials ----
  int nBone_GetIndex(const char* szBone) const;
  CVector vecBone_GetPos(int nBone) const;
  CVector vecBone_GetPos(const char* szBone) const;
  CEulerAngles oBone_GetOrient(int nBone, EAxis axis) const;
  bool bTag_GetWorldPos(const char* szTag, CVector& out) const;
  bool bTag_GetWorldOrient(const char* szTag, CEulerAngles& out) const;
  static void vPart_Enable(CDeformableModelInstance* model, const char* szPart, bool bEnable);
  static void vMaterial_Swap(CDeformableModelInstance* model, const char* szOld, const char* szNew);

  // ---- Paired animations ----
  // Starts a pair on the two actors' instances: the master is the actor whose animation
  // has a "sync" range (A first; A when neither has one). False, with a report, for a
  // missing actor, model or animation; silently when an actor's hook refuses.
  static bool bSync_Start(CActor* poActorA, CActor* poActorB, const char* szAnimationA, const char* szAnimationB,
                          bool bFaceSlave);
  void vSync_StartAsMaster(CActor* poSlave, int nAnimation, bool bFaceSlave);
  void vSync_StartAsSlave(CActor* poMaster, int nAnimation);
  // Ends the pair on both instances: the slave gets its process priority back and
  // stands upright.
  void vSync_Stop();
  // Tells both actors the pair was aborted; callers stop it afterwards.
  void vSync_AbortSync();
  bool bSync_IsSyncing() const { return m_bSync_Syncing; }
  bool bSync_IsSyncingAsMaster() const { return m_bSync_Syncing && m_bSync_Master; }
  bool bSync_IsSyncingAsSlave() const { return m_bSync_Syncing && !m_bSync_Master; }
  CActor* poSync_GetMasterActor() const;
  CActor* poSync_GetSlaveActor() const;
  CActor* poSync_GetOtherActor() const;
  bool bSync_RangeReached() const { return m_bSync_RangeReached; }
  // The locked part is over: the master left its "sync" range (or is gone).
  bool bSync_RangeOver() const;
  // How far the lead-in is: 0 at frame 0, 1 from the start of the master's range.
  float fSync_GetAlignPercent() const;
  static bool bSync_CouldBeMaster(CActor* poActor, const char* szAnimation);
  static CActor* poSync_DetermineMasterActor(CActor* poActorA, CActor* poActorB, const char* szAnimationA,
                                             const char* szAnimationB);
  // The master's "sync" tag now, and where the slave should stand, in world space.
  void vSync_GetTagInfoCurrent(CVector& pos, CEulerAngles& angles) const;
  void vSync_GetTagInfoDesired(CVector& pos, CEulerAngles& angles) const;
  bool bSync_GetSyncTagToBodyMatrixAtFrame(CXForm& out, float frame) const;

 private:
  // The skeleton when one is bound, else null (never fatal).
  const CSkeleton* skeletonOrNull() const;
  // The channel as an index 0..8 that the instance has added, else -1 with no report.
  int validChannel(int nChannel) const;
  // The channel's animation object, or null (with the channel report for one out of
  // range).
  const CSkeletalAnimation* channelAnimation(int nChannel) const;
  float channelFrame(int nChannel) const;
  // The row of that enumeration value, -1 for none; reports a missing table.
  int lookupRow(int e) const;
  // The first range record of that id in the animation, or null.
  static const SAnimationRange* firstRangeOf(const CSkeletalAnimation* anim, int nRange);
  // The "sync" range of the master's channel-0 animation, or null.
  const SAnimationRange* masterSyncRange() const;
  CGameModelInstance* masterInstance() const;
  // The tag's world transform under the actor's placement; the placement itself without
  // the tag.
  CXForm syncTagToWorld() const;
  void vSync_ProcessAsMaster(float dt);
  void vSync_ProcessAsSlave(float dt);
  void clearSyncState();

  // What a character's frame asks of its model, first and side by side, next to the base's
  // skeleton: the animation lookup and whether a sync holds it.
  CEntityHandle<CActor> m_hActor_This;
  const SAnimationLookup* m_poLookup;
  const CSkeleton* m_poLookupSkeleton;
  int m_nLookupCount;
  bool m_bSync_Syncing;
  bool m_bSync_Master;
  Array<int> m_anLookupIndex;

  float m_fSync_InitialDistance;
  float m_fSync_InitialHeadingOffset;
  CEntityHandle<CActor> m_hSync_Other;
  bool m_bSync_FaceSlave;
  bool m_bSync_RangeReached;
  int m_nSync_SavedPriority;
  int m_anFollowingEffect[kMaxFollowingEffects];
};
