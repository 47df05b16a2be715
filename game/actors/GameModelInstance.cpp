/*
 * Plays and queries skeletal animations on an actor's skinned model, and gives bones and tags in
 * world space through the owning actor. The name and enumeration calls reduce their argument to a
 * skeleton index and end in the index forms, which check it again. Channel queries go through
 * validChannel and channelAnimation, so an unusable channel or index becomes -1 or null before the
 * base class's blend channels are read. setup binds the owner and empties the lookup table, so
 * vAnimation_SetLookupArray has to be called after it, and again whenever the skeleton changes.
 */
#include "game/actors/GameModelInstance.h"

#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimation.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/Matrix.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/Actor.h"
#include "render/ParticleFx.h"

namespace {

// The "Sync" tweak page: names for showing paired animations; nothing reads them.
bool sGVar_bSync_Debug = false;
// vSetupTweaks hands out the addresses of these variables, so they must keep static storage.
int sGVar_nSync_LineA = 63;
int sGVar_nSync_LineR = 0;
int sGVar_nSync_LineG = 255;
int sGVar_nSync_LineB = 0;
float sGVar_fSync_LineRadius = 0.2f;
float sGVar_fSync_MasterAxisLength = 1.0f;
float sGVar_fSync_SlaveAxisLength = 1.0f;
float sGVar_fSync_TagCurrentAxisLength = 1.5f;
float sGVar_fSync_TagDesiredAxisLength = 2.5f;

// Has to equal the loop value that callers pass as nNext, because bAnimation_LoopingCurrent
// compares the channel's stored code with it.
const int kGameModelLoopCode = -3;

// The progress of a frame through an animation: 1 when it has no length.
float gameModelProgress(float frame, float endFrame) {
  // Guards the division and makes a zero-length animation count as finished, so it is complete at
  // once and an unforced play starts it again.
  if (endFrame <= 0.0f) return 1.0f;
  // Frame 15 of 60 gives 0.25, and frame 75 of 60 gives 1.25, which is cut to 1. There is no lower
  // bound, so a negative frame gives negative progress.
  const float progress = frame / endFrame;
  return progress < 1.0f ? progress : 1.0f;
}

}  // namespace

// The empty initializer on m_anFollowingEffect sets each slot to 0, the value that marks a slot as
// free.
CGameModelInstance::CGameModelInstance()
    : m_poLookup(nullptr),
      m_poLookupSkeleton(nullptr),
      m_nLookupCount(0),
      m_bSync_Syncing(false),
      m_bSync_Master(false),
      m_fSync_InitialDistance(0.0f),
      m_fSync_InitialHeadingOffset(0.0f),
      m_bSync_FaceSlave(false),
      m_bSync_RangeReached(false),
      m_nSync_SavedPriority(0),
      m_anFollowingEffect() {}

CGameModelInstance::~CGameModelInstance() {
  // The effects hold this model and its actor's placement, so they are let go while the object is
  // still whole; the base class is destroyed only after this body.
  vFollowingEffects_Release();
  m_hActor_This = nullptr;
  m_hSync_Other = nullptr;
}

// ---- Effects that follow the model --------------------------------------------------------

bool CGameModelInstance::bFollowingEffect_Keep(int handle) {
  for (int& kept : m_anFollowingEffect) {
    // A slot is free when it holds 0 or when its effect has ended, so a finished effect needs no
    // clearing elsewhere: its handle is simply overwritten by the next one kept.
    if (kept != 0 && gFx.isEffectActive(kept)) continue;
    kept = handle;
    return true;
  }
  // With all eight effects still running the handle is not stored, so vFollowingEffects_Release
  // will not reach it and the caller remains responsible for it.
  return false;
}

void CGameModelInstance::vFollowingEffects_Release() {
  for (int& kept : m_anFollowingEffect) {
    // An effect that has already ended is neither detached nor released here; only its handle is
    // forgotten.
    if (kept != 0 && gFx.isEffectActive(kept)) {
      gFx.detachEffect(kept);
      gFx.releaseEffect(kept);
    }
    // Zeroing the slot makes a repeated call do nothing, which matters because the destructor
    // calls this again after an explicit release.
    kept = 0;
  }
}

// ---- Set-up and frame ---------------------------------------------------------------------

bool CGameModelInstance::setup(CActor* owner, String& error, CStrList& warnings) {
  // A model that is already bound skips the caching. No model and an empty name is accepted too,
  // leaving an instance without a skeleton whose queries give their neutral answers. When caching
  // fails, the owner, table and pair fields below have not been touched.
  if (!getModelPtr() && getModelName()[0] != 0 && !cache(error, warnings, true)) return false;
  clearSyncState();
  m_hSync_Other = nullptr;
  // With the pointer and count cleared, the next vAnimation_SetLookupArray call cannot take its
  // early return for a real table, so the names are resolved afresh even if the same table is
  // installed again.
  m_poLookup = nullptr;
  m_nLookupCount = 0;
  m_anLookupIndex.n(0);
  m_poLookupSkeleton = nullptr;
  m_hActor_This = owner;
  return true;
}

void CGameModelInstance::process(float dt) {
  // The master flag only has meaning while a pair is active, so this test has to come first.
  if (!m_bSync_Syncing) return;
  if (m_bSync_Master)
    vSync_ProcessAsMaster(dt);
  else
    vSync_ProcessAsSlave(dt);
}

void CGameModelInstance::vAnimation_Process(float dt) {
  if (!hasSkeleton()) return;
  // Posing comes before advancing, so the pose shows the frames the channels hold now and dt takes
  // effect at the next call. The other way round, the start frame of a new animation would be
  // stepped past before it was shown.
  poseToAnimation();
  advance(dt);
}

const char* CGameModelInstance::szGetActorName() const {
  const CActor* actor = m_hActor_This.ptr();
  // The warnings print this with %s, so it must be a valid string even when the owner is gone.
  return actor ? actor->getName() : "";
}

// gGVars is used without a check, so the variable table must exist before this is called.
void CGameModelInstance::vSetupTweaks() {
  const char* const page = "Sync";
  gGVars->insertBool(page, "Sync_Debug", &sGVar_bSync_Debug);
  // The bounds passed with each number already contain its initial value: 0 to 255 for the four
  // line components, 0 to 5 for the radius and lengths. A changed default should stay within them.
  gGVars->insertPersistentInt(page, "Sync_LineA", &sGVar_nSync_LineA, 0, 255, 1);
  gGVars->insertPersistentInt(page, "Sync_LineR", &sGVar_nSync_LineR, 0, 255, 1);
  gGVars->insertPersistentInt(page, "Sync_LineG", &sGVar_nSync_LineG, 0, 255, 1);
  gGVars->insertPersistentInt(page, "Sync_LineB", &sGVar_nSync_LineB, 0, 255, 1);
  gGVars->insertPersistentFloat(page, "Sync_LineRadius", &sGVar_fSync_LineRadius, 0.0f, 5.0f, 0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Sync_MasterAxisLength", &sGVar_fSync_MasterAxisLength, 0.0f, 5.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Sync_SlaveAxisLength", &sGVar_fSync_SlaveAxisLength, 0.0f, 5.0f, 0.1f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Sync_TagCurrentAxisLength", &sGVar_fSync_TagCurrentAxisLength, 0.0f, 5.0f,
                                0.1f, eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Sync_TagDesiredAxisLength", &sGVar_fSync_TagDesiredAxisLength, 0.0f, 5.0f,
                                0.1f, eUnitDimensionNone);
}

// ---- Helpers ------------------------------------------------------------------------------

const CSkeleton* CGameModelInstance::skeletonOrNull() const { return hasSkeleton() ? getSkeletonPtr() : nullptr; }

int CGameModelInstance::validChannel(int nChannel) const {
  // The unsigned cast turns a negative channel into a very large number, so one comparison refuses
  // both -1 and 9.
  if (static_cast<unsigned>(nChannel) >= static_cast<unsigned>(kChannelCount)) return -1;
  // A channel below nine must also have been added to this instance: with two channels added, 1 is
  // returned as 1 and 2 gives -1.
  return nChannel < getChannelCount() ? nChannel : -1;
}

const CSkeletalAnimation* CGameModelInstance::channelAnimation(int nChannel) const {
  // Asked before the channel test for the sake of its report: an argument outside 0 to 8 is warned
  // about there, while a channel merely not added stays silent.
  const int index = nAnimation_GetAnimationIndexCurrent(nChannel);
  if (validChannel(nChannel) < 0) return nullptr;
  return poAnimation_GetAnimationByIndex(index);
}

float CGameModelInstance::channelFrame(int nChannel) const {
  // The 0 for an unusable channel looks the same as a real frame 0, so callers establish that the
  // channel has an animation before they rely on the frame.
  return validChannel(nChannel) >= 0 ? getChannel(nChannel).m_frame : 0.0f;
}

// ---- Lookup table -------------------------------------------------------------------------

void CGameModelInstance::vAnimation_SetLookupArray(const SAnimationLookup* table, int count) {
  const CSkeleton* skeleton = skeletonOrNull();
  // The skeleton is part of the comparison, so the same table is resolved again after a model
  // change. The table is compared by address and count, not by content, so rows edited in place go
  // unnoticed.
  if (table == m_poLookup && count == m_nLookupCount && skeleton == m_poLookupSkeleton) return;
  m_poLookup = table;
  // A null table or a negative count is stored as zero rows, which keeps the loop below from
  // reading through a null pointer.
  m_nLookupCount = table && count > 0 ? count : 0;
  // Null is remembered as well. Installing the table before the model is bound leaves every row at
  // -1, and the same call made once a skeleton exists differs here and resolves the names.
  m_poLookupSkeleton = skeleton;
  m_anLookupIndex.n(m_nLookupCount);
  if (!skeleton)
    REDTEXT(DEBUG_CHANNEL_SKELETON,
            "%s:CGameModelInstance::vAnimation_SetLookupArray: skeletonPtr NULL - can't resolve animations\n",
            szGetActorName());
  // The index array runs parallel to the table: entry i belongs to row i. A name that is not found
  // keeps its row with -1, so the positions stay aligned.
  for (int i = 0; i < m_nLookupCount; ++i) {
    const char* name = table[i].szAnimation;
    const int index = skeleton && name ? skeleton->findAnimationByName(name) : -1;
    m_anLookupIndex[i] = index >= 0 ? index : -1;
  }
}

// Gives the row rather than the animation index because callers need either the resolved index or
// the name stored in that row.
int CGameModelInstance::lookupRow(int e) const {
  if (m_nLookupCount < 1) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::poAnimation_GetLookupByEnum(%d): lookup table not defined\n",
            szGetActorName(), e);
    return -1;
  }
  // The first match wins, so a later row with the same enumeration value is never reached.
  for (int i = 0; i < m_nLookupCount; ++i)
    if (m_poLookup[i].eAnimation == e) return i;
  // A value absent from an existing table is not reported here; callers such as
  // bAnimation_PlayByEnum decide whether to warn.
  return -1;
}

int CGameModelInstance::nAnimation_GetAnimationIndexByEnum(int e) const {
  const int row = lookupRow(e);
  // The -1 covers both a value with no row and a row whose name the skeleton did not have.
  return row >= 0 ? m_anLookupIndex[row] : -1;
}

const char* CGameModelInstance::szAnimation_GetByEnum(int e) const {
  const int row = lookupRow(e);
  // The name is withheld when it did not resolve, so a non-null answer is a name the skeleton had
  // when the table was installed.
  return row >= 0 && m_anLookupIndex[row] >= 0 ? m_poLookup[row].szAnimation : nullptr;
}

// ---- Playing ------------------------------------------------------------------------------

bool CGameModelInstance::bAnimation_PlayByIndex(int nAnimation, int nChannel, bool bForce, float fTween,
                                                float fStartFrame, float fSpeed, int nNext) {
  const CSkeleton* skeleton = skeletonOrNull();
  if (!skeleton) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByIndex(%d,%d): skeleton NULL\n",
            szGetActorName(), nAnimation, nChannel);
    return false;
  }
  // The name and enumeration forms have already checked the index, but this method is also called
  // directly, and getAnimation must not be given an index outside the skeleton.
  if (nAnimation < 0 || nAnimation >= skeleton->getAnimationCount()) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByIndex(%d,%d): animation OOB\n",
            szGetActorName(), nAnimation, nChannel);
    return false;
  }
  // A channel the instance never added cannot be started either.
  if (validChannel(nChannel) < 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByIndex(%d,%d): nChannel OOB\n",
            szGetActorName(), nAnimation, nChannel);
    return false;
  }
  // An index within range can still have no animation object, which the test below catches before
  // the end frame is read.
  const CSkeletalAnimation* anim = skeleton->getAnimation(nAnimation);
  if (!anim) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByIndex(%d,%d): animation NULL\n",
            szGetActorName(), nAnimation, nChannel);
    return false;
  }
  const CBlendChannel& channel = getChannel(nChannel);
  // Frame 12 of 30 is progress 0.4, so an unforced request for the same animation returns true and
  // drops its new start frame, speed and follow-up. At frame 30 progress is 1 and the animation is
  // started again.
  if (!bForce && channel.m_animation == nAnimation &&
      gameModelProgress(channel.m_frame, anim->getEndFrame()) < 1.0f)
    return true;
  // The special negative values for tween and follow-up are passed on unchanged for setAnimation
  // to interpret.
  CAnimInfo request;
  request.m_animation = nAnimation;
  request.m_entryFrame = fStartFrame;
  request.m_tweenTime = fTween;
  request.m_auxTime = 0.0f;
  request.m_channel = nChannel;
  request.m_speed = fSpeed;
  request.m_nextAnimation = nNext;
  setAnimation(request);
  // True means that the request passed the checks above and was handed on.
  return true;
}

bool CGameModelInstance::bAnimation_PlayByName(const char* szName, int nChannel, bool bForce, float fTween,
                                               float fStartFrame, bool bWarn, float fSpeed, int nNext) {
  // Null is handled apart from an unknown name because the warning for the latter prints the name
  // with %s.
  if (!szName) {
    if (bWarn)
      REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByName(%s,%d): animation NULL\n",
              szGetActorName(), "", nChannel);
    return false;
  }
  const CSkeleton* skeleton = skeletonOrNull();
  const int index = skeleton ? skeleton->findAnimationByName(szName) : -1;
  if (!skeleton || index < 0 || index >= skeleton->getAnimationCount()) {
    if (bWarn)
      REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByName(%s,%d): animation invalid\n",
              szGetActorName(), szName, nChannel);
    return false;
  }
  // bWarn silences only the name failures above; a bad channel is still reported by the index
  // form.
  return bAnimation_PlayByIndex(index, nChannel, bForce, fTween, fStartFrame, fSpeed, nNext);
}

bool CGameModelInstance::bAnimation_PlayByEnum(int e, int nChannel, bool bForce, float fTween, float fStartFrame,
                                               bool bWarn, float fSpeed, int nNext) {
  // A missing table is reported by lookupRow even when bWarn is false.
  const int row = lookupRow(e);
  const CSkeleton* skeleton = skeletonOrNull();
  const int index = row >= 0 ? m_anLookupIndex[row] : -1;
  // The stored index was resolved against the skeleton bound when the table was installed. The
  // range check stops an index that no longer fits, but one that fits a different skeleton would
  // select whatever animation has that number, so reinstall the table after a model change.
  if (!skeleton || index < 0 || index >= skeleton->getAnimationCount()) {
    if (bWarn)
      REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayByEnum(%d,%d): animation invalid for actor\n",
              szGetActorName(), e, nChannel);
    return false;
  }
  return bAnimation_PlayByIndex(index, nChannel, bForce, fTween, fStartFrame, fSpeed, nNext);
}

// ---- Animations ---------------------------------------------------------------------------

const CSkeletalAnimation* CGameModelInstance::poAnimation_GetAnimationByName(const char* szName) const {
  if (!szName) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::poAnimation_GetAnimationByName: szAnimation NULL\n",
            szGetActorName());
    return nullptr;
  }
  const CSkeleton* skeleton = skeletonOrNull();
  // An unknown name needs no test of its own: its negative index is turned into null by the index
  // form, without a report.
  return skeleton ? poAnimation_GetAnimationByIndex(skeleton->findAnimationByName(szName)) : nullptr;
}

const CSkeletalAnimation* CGameModelInstance::poAnimation_GetAnimationByIndex(int n) const {
  const CSkeleton* skeleton = skeletonOrNull();
  // Accepts any integer, so results such as -1 from a name or channel lookup can be passed in
  // unchecked.
  if (!skeleton || n < 0 || n >= skeleton->getAnimationCount()) return nullptr;
  return skeleton->getAnimation(n);
}

int CGameModelInstance::nAnimation_GetAnimationIndexCurrent(int nChannel) const {
  if (static_cast<unsigned>(nChannel) >= static_cast<unsigned>(kChannelCount)) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::nAnimation_GetAnimationIndexCurrent(%d): channel OOB\n",
            szGetActorName(), nChannel);
    return -1;
  }
  // A channel within 0 to 8 that was never added gives -1 silently, unlike the reported case
  // above.
  return validChannel(nChannel) >= 0 ? getChannel(nChannel).m_animation : -1;
}

const CSkeletalAnimation* CGameModelInstance::poAnimation_GetAnimationCurrent(int nChannel) const {
  return channelAnimation(nChannel);
}

const char* CGameModelInstance::szAnimation_GetAnimationCurrent(int nChannel) const {
  const CSkeletalAnimation* anim = channelAnimation(nChannel);
  // Never null, so bAnimation_Complete can print the result directly.
  return anim ? anim->getName() : "";
}

int CGameModelInstance::eAnimation_GetAnimationEnumCurrent(int nChannel) const {
  // Tests the count itself instead of going through lookupRow, so asking without a table is silent
  // here.
  if (m_nLookupCount < 1) return -1;
  // Without this test a channel holding -1 would match the first row whose name did not resolve,
  // since that row is also stored as -1.
  if (!channelAnimation(nChannel)) return -1;
  const int index = getChannel(nChannel).m_animation;
  // When several rows name the same animation the first one is returned: with rows 4 and 7 both
  // naming "walk", playing 7 reads back as 4.
  for (int i = 0; i < m_nLookupCount; ++i)
    if (m_anLookupIndex[i] == index) return m_poLookup[i].eAnimation;
  return -1;
}

bool CGameModelInstance::bAnimation_PlayingByIndex(int nAnimation, int nChannel) const {
  const CSkeleton* skeleton = skeletonOrNull();
  // Refusing a negative index keeps an unresolved name or enumeration value from matching a
  // channel that holds -1.
  if (!skeleton || nAnimation < 0 || nAnimation >= skeleton->getAnimationCount()) return false;
  if (nChannel < 0) {
    // An animation counts as playing for as long as the channel holds it, even after its last
    // frame; bAnimation_Complete tells whether it has finished.
    for (int c = 0; c < getChannelCount() && c < kChannelCount; ++c)
      if (getChannel(c).m_animation == nAnimation) return true;
    return false;
  }
  return validChannel(nChannel) >= 0 && getChannel(nChannel).m_animation == nAnimation;
}

bool CGameModelInstance::bAnimation_PlayingByName(const char* szName, int nChannel) const {
  if (!szName) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_PlayingByName: szAnimation NULL\n",
            szGetActorName());
    return false;
  }
  const CSkeleton* skeleton = skeletonOrNull();
  return skeleton && bAnimation_PlayingByIndex(skeleton->findAnimationByName(szName), nChannel);
}

bool CGameModelInstance::bAnimation_PlayingByEnum(int e, int nChannel) const {
  // An unresolved value arrives as -1 and is answered with false; a missing table is reported on
  // the way.
  return bAnimation_PlayingByIndex(nAnimation_GetAnimationIndexByEnum(e), nChannel);
}

CBlendChannel* CGameModelInstance::poAnimation_GetBlendChannel(int nChannel) {
  // Calling through a const pointer selects the const overload; a plain call would select this
  // method again and recurse without end. The cast back is valid because this object is not const
  // here.
  const CGameModelInstance* self = this;
  return const_cast<CBlendChannel*>(self->poAnimation_GetBlendChannel(nChannel));
}

const CBlendChannel* CGameModelInstance::poAnimation_GetBlendChannel(int nChannel) const {
  if (static_cast<unsigned>(nChannel) >= static_cast<unsigned>(kChannelCount)) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::poAnimation_GetBlendChannel(%d): nChannel OOB\n",
            szGetActorName(), nChannel);
    return nullptr;
  }
  return &getChannel(nChannel);
}

bool CGameModelInstance::bAnimation_LoopingCurrent(int nChannel) const {
  const CBlendChannel* channel = poAnimation_GetBlendChannel(nChannel);
  // An out-of-range channel is reported twice, once by the getter and once here, and then counts
  // as not looping.
  if (!channel) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bAnimation_LoopingCurrent(%d): blend channel NULL\n",
            szGetActorName(), nChannel);
    return false;
  }
  return channel->m_nextAnimation == kGameModelLoopCode;
}

bool CGameModelInstance::bAnimation_Complete(int nChannel, bool bCheckLooping) const {
  if (bCheckLooping && bAnimation_LoopingCurrent(nChannel)) {
    REDTEXT(DEBUG_CHANNEL_SKELETON,
            "%s:CGameModelInstance::bAnimation_Complete(%s,%d): looping animation will never complete\n",
            szGetActorName(), szAnimation_GetAnimationCurrent(nChannel), nChannel);
    // Answering true keeps a caller that waits for the end from waiting forever on a loop.
    return true;
  }
  const CSkeletalAnimation* anim = channelAnimation(nChannel);
  // A channel without a valid animation counts as complete. Otherwise frame 29.5 of 30 gives about
  // 0.98 and is not complete, while frame 30 gives 1 and is.
  const float progress = anim ? gameModelProgress(channelFrame(nChannel), anim->getEndFrame()) : 1.0f;
  return progress >= 1.0f;
}

float CGameModelInstance::fAnimation_GetEndFrameCurrent(int nChannel) const {
  const CSkeletalAnimation* anim = channelAnimation(nChannel);
  // The 0 stands for no animation as well as for one of zero length.
  return anim ? anim->getEndFrame() : 0.0f;
}

// ---- Signals ------------------------------------------------------------------------------

namespace {

// The n-th (from 0) signal event of that id, or null.
const SAnimationEvent* nthGameModelSignal(const CSkeletalAnimation* anim, int nSignal, unsigned int n) {
  // anim must not be null; both callers check it first.
  unsigned int seen = 0;
  for (int i = 0; i < anim->getEventCount(); ++i) {
    const SAnimationEvent& event = anim->getEvent(i);
    if (event.m_kind != 0 || event.m_index != nSignal) continue;
    // Compared before counting, so n = 0 gives the first match. With events of ids 2, 5, 2 and a
    // search for id 2 with n = 1, the first is counted, the second skipped and the third returned.
    if (seen == n) return &event;
    ++seen;
  }
  return nullptr;
}

}  // namespace

float CGameModelInstance::fAnimation_GetSignalFrame(const CSkeletalAnimation* anim, int nSignal, unsigned int n,
                                                    int) const {
  if (!anim) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::fAnimation_GetSignalFrameByIndex: NULL animation\n",
            szGetActorName());
    return -1.0f;
  }
  if (nSignal <= 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::fAnimation_GetSignalFrameByIndex: nSignal <= 0\n",
            szGetActorName());
    return -1.0f;
  }
  const SAnimationEvent* event = nthGameModelSignal(anim, nSignal, n);
  // Frame 0 is a valid place for a signal, so absence has to be a negative number.
  return event ? static_cast<float>(event->m_frame) : -1.0f;
}

float CGameModelInstance::fAnimation_GetSignalFrameCurrent(int nSignal, unsigned int n, int unused) const {
  if (nSignal <= 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::fAnimation_GetSignalFrameCurrent: nSignal <= 0\n",
            szGetActorName());
    // The failures found in this method answer 0, whereas a signal the animation lacks comes back
    // as -1 from the call at the end.
    return 0.0f;
  }
  // Only channel 0 is consulted; signals of animations on other channels have to be asked for by
  // name or by animation.
  const CSkeletalAnimation* anim = channelAnimation(0);
  if (!anim) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::fAnimation_GetSignalFrameCurrent: no animation playing\n",
            szGetActorName());
    return 0.0f;
  }
  return fAnimation_GetSignalFrame(anim, nSignal, n, unused);
}

float CGameModelInstance::fAnimation_GetSignalFrameByName(const char* szAnimation, int nSignal, unsigned int n,
                                                          int unused) const {
  // An unknown name becomes a null animation, which the called method reports and answers with -1.
  return fAnimation_GetSignalFrame(poAnimation_GetAnimationByName(szAnimation), nSignal, n, unused);
}

const SAnimationEvent* CGameModelInstance::poAnimation_GetSignalByAnimationName(const char* szAnimation, int nSignal,
                                                                                unsigned int n) const {
  if (!szAnimation) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::poAnimation_GetSignalByAnimationName: szAnimation NULL\n",
            szGetActorName());
    return nullptr;
  }
  const CSkeleton* skeleton = skeletonOrNull();
  // A missing skeleton or unknown name is passed on as -1, so the index form makes the report.
  return poAnimation_GetSignalByAnimationIndex(skeleton ? skeleton->findAnimationByName(szAnimation) : -1, nSignal, n);
}

const SAnimationEvent* CGameModelInstance::poAnimation_GetSignalByAnimationIndex(int nAnimation, int nSignal,
                                                                                 unsigned int) const {
  const CSkeleton* skeleton = skeletonOrNull();
  if (!skeleton || nAnimation < 0 || nAnimation >= skeleton->getAnimationCount()) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::poAnimation_GetSignalByAnimationIndex(%d,%d): nAnimation OOB\n",
            szGetActorName(), nAnimation, nSignal);
    return nullptr;
  }
  const CSkeletalAnimation* anim = skeleton->getAnimation(nAnimation);
  if (!anim) {
    REDTEXT(DEBUG_CHANNEL_SKELETON,
            "%s:CGameModelInstance::poAnimation_GetSignalByAnimationIndex(%d,%d): poAnimation NULL\n",
            szGetActorName(), nAnimation, nSignal);
    return nullptr;
  }
  return nthGameModelSignal(anim, nSignal, 0);
}

// ---- Ranges -------------------------------------------------------------------------------

int CGameModelInstance::nAnimation_GetRange(const char* szRange) const {
  const CSkeleton* skeleton = skeletonOrNull();
  if (!szRange || !szRange[0] || !skeleton) return -1;
  const int id = skeleton->findRangeByName(szRange);
  // Range ids start at 1, so 0 is treated as not found and folded into -1.
  return id > 0 ? id : -1;
}

const SAnimationRange* CGameModelInstance::firstRangeOf(const CSkeletalAnimation* anim, int nRange) {
  if (!anim || nRange <= 0) return nullptr;
  for (int i = 0; i < anim->getRangeCount(); ++i) {
    const SAnimationRange& range = anim->getRange(i);
    // A range record may have no definition, so the pointer is tested before its id is read.
    if (range.m_rangeDef && range.m_rangeDef->m_id == nRange) return &range;
  }
  return nullptr;
}

const SAnimationRange* CGameModelInstance::poAnimation_GetRangeByAnimationIndex(int nRange, int nAnimation,
                                                                               unsigned int n) const {
  const CSkeletalAnimation* anim = poAnimation_GetAnimationByIndex(nAnimation);
  if (!anim || nRange < 0) return nullptr;
  unsigned int seen = 0;
  for (int i = 0; i < anim->getRangeCount(); ++i) {
    const SAnimationRange& range = anim->getRange(i);
    if (!range.m_rangeDef || range.m_rangeDef->m_id != nRange) continue;
    // Unlike firstRangeOf, this reaches later records of the same id: n = 1 gives the second one
    // in the animation's own order.
    if (seen == n) return &range;
    ++seen;
  }
  return nullptr;
}

bool CGameModelInstance::bAnimation_InRange(int nRange, const SAnimationRange*& out, int nChannel) const {
  // Cleared before any return, so a false answer never leaves the caller with a range from an
  // earlier query.
  out = nullptr;
  // This also absorbs the -1 that nAnimation_GetRange gives for an unknown name, so the name
  // overloads need no check.
  if (nRange <= 0) return false;
  if (nChannel < 0) {
    // The search runs from channel 8 down to 0 and stops at the first hit, so when several
    // channels are in the range the record comes from the highest. validChannel goes first to skip
    // channels that were not added.
    for (int c = kChannelCount - 1; c >= 0 && !out; --c)
      if (validChannel(c) >= 0 && channelAnimation(c))
        out = isInRange(getChannel(c).m_animation, getChannel(c).m_frame, nRange);
    return out != nullptr;
  }
  if (!channelAnimation(nChannel)) return false;
  out = isInRange(getChannel(nChannel).m_animation, getChannel(nChannel).m_frame, nRange);
  return out != nullptr;
}

bool CGameModelInstance::bAnimation_InRange(int nRange, int nChannel) const {
  // The variable only receives the record, which this form discards; passing it selects the
  // overload that does the work.
  const SAnimationRange* range = nullptr;
  return bAnimation_InRange(nRange, range, nChannel);
}

bool CGameModelInstance::bAnimation_InRange(const char* szRange, int nChannel) const {
  const SAnimationRange* range = nullptr;
  return bAnimation_InRange(nAnimation_GetRange(szRange), range, nChannel);
}

bool CGameModelInstance::bAnimation_InRange(const char* szRange, const SAnimationRange*& out, int nChannel) const {
  return bAnimation_InRange(nAnimation_GetRange(szRange), out, nChannel);
}

bool CGameModelInstance::bAnimation_AfterRange(int nRange, int nChannel) const {
  // A negative channel does not mean any channel here: it is reported as out of range and the
  // answer is false.
  const SAnimationRange* range = firstRangeOf(channelAnimation(nChannel), nRange);
  // The comparison is strict because the end frame still belongs to the range: with an end of 20,
  // frame 20 is not after it and 20.5 is. Only the first record counts, so the channel can be past
  // it and inside a later record of the same id.
  return range && channelFrame(nChannel) > range->m_end;
}

bool CGameModelInstance::bAnimation_AfterRange(const char* szRange, int nChannel) const {
  return bAnimation_AfterRange(nAnimation_GetRange(szRange), nChannel);
}

// ---- Animation variables ------------------------------------------------------------------

void CGameModelInstance::vAnimation_SetValueByName(const char* szName, float value) {
  const CSkeleton* skeleton = skeletonOrNull();
  const SAnimationVarDef* definition = skeleton ? skeleton->getVariableDefByName(szName) : nullptr;
  // A name the skeleton does not define is ignored without a report.
  if (!definition) return;
  SAnimationVarValue stored = {value};
  // The definition comes from the skeleton, but the value goes into this instance's own variable
  // context.
  getVarContext().set(definition, stored);
}

float CGameModelInstance::fAnimation_GetValueByName(const char* szName) const {
  const CSkeleton* skeleton = skeletonOrNull();
  const SAnimationVarDef* definition = skeleton ? skeleton->getVariableDefByName(szName) : nullptr;
  if (!definition) return 0.0f;
  const SAnimationVarValue* value = getVarContext().getValue(definition);
  // A defined variable may have no value in the context, which reads as 0, the same answer as for
  // an unknown name.
  return value ? value->m_value : 0.0f;
}

// ---- Bones, tags, parts and materials -----------------------------------------------------

int CGameModelInstance::nBone_GetIndex(const char* szBone) const {
  if (!szBone) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::nBone_GetIndex: szBone NULL\n", szGetActorName());
    return -1;
  }
  const CSkeleton* skeleton = skeletonOrNull();
  // A missing skeleton takes the same path as an unknown name, so both are reported as a bone not
  // found.
  const int bone = skeleton ? skeleton->findBoneByName(szBone) : -1;
  if (bone < 0) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::nBone_GetIndex: bone not found: %s\n", szGetActorName(),
            szBone);
    return -1;
  }
  return bone;
}

CVector CGameModelInstance::vecBone_GetPos(int nBone) const {
  const CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::vecBone_GetPos: m_hActor_This NULL\n", szGetActorName());
    // Without an owner there is no placement to fall back on, so the answer is the world origin;
    // with an owner, a bad bone gives the actor's own position instead.
    return CVector(0.0f, 0.0f, 0.0f);
  }
  const CSkeleton* skeleton = skeletonOrNull();
  // The index has to fit both the skeleton and this instance's own bone count before the transform
  // is asked for.
  if (!skeleton || nBone < 0 || nBone >= skeleton->getBoneCount() || nBone >= getBoneCount()) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::vecBone_GetPos: nBone OOB\n", szGetActorName());
    return actor->getWorldPosition();
  }
  return getCanonicalToWorldTransform(nBone, actor->getWorldPosition(), actor->getOrientationMatrix()).extractTrans();
}

CVector CGameModelInstance::vecBone_GetPos(const char* szBone) const {
  const CSkeleton* skeleton = skeletonOrNull();
  // A bad name is passed on as -1, so the caller gets the actor's position and an out-of-range
  // report that does not show the name.
  return vecBone_GetPos(skeleton && szBone ? skeleton->findBoneByName(szBone) : -1);
}

CEulerAngles CGameModelInstance::oBone_GetOrient(int nBone, EAxis axis) const {
  const CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::oBone_GetOrient: m_hActor_This NULL\n", szGetActorName());
    return CEulerAngles(0.0f, 0.0f, 0.0f);
  }
  const CSkeleton* skeleton = skeletonOrNull();
  if (!skeleton || nBone < 0 || nBone >= skeleton->getBoneCount() || nBone >= getBoneCount()) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::oBone_GetOrient: nBone OOB\n", szGetActorName());
    return actor->getOrientation();
  }
  const CXForm world = getCanonicalToWorldTransform(nBone, actor->getWorldPosition(), actor->getOrientationMatrix());
  // The X and Y cases turn a single axis direction into angles, which cannot carry the bone's roll
  // about that axis; eAxisPBH keeps the full orientation.
  switch (axis) {
    case eAxisX:
      return delta2Orient(world.getXAxis_L2P());
    case eAxisY:
      return delta2Orient(world.getYAxis_L2P());
    case eAxisPBH:
      return world.extractPBH_L2P();
    case eAxisNegX:
      return delta2Orient(-world.getXAxis_L2P());
    case eAxisNegY:
      return delta2Orient(-world.getYAxis_L2P());
    case eAxisNegPBH:
      // Reverses the facing rather than negating the three angles: they are turned into a
      // direction, the direction is flipped, and that is turned back into angles.
      return delta2Orient(-orient2Delta(world.extractPBH_L2P()));
  }
  // Each case returns, so this is reached only by a value outside the enumeration, such as a cast
  // integer.
  REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::oBone_GetOrient: unhandled axis %d\n", szGetActorName(),
          static_cast<int>(axis));
  return actor->getOrientation();
}

bool CGameModelInstance::bTag_GetWorldPos(const char* szTag, CVector& out) const {
  if (!szTag) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bGetTagPos(): szTag NULL\n", szGetActorName());
    return false;
  }
  if (!getModelPtr()) return false;
  const CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bGetTagPos(%s): m_hActor_This NULL\n", szGetActorName(),
            szTag);
    return false;
  }
  CVector body;
  if (!getTagToBodyPos(szTag, &body, nullptr, -1)) {
    // An unknown tag still yields a usable position, although the answer is false. The earlier
    // failures leave out untouched, so callers should give it a value first or test the result.
    out = actor->getWorldPosition();
    return false;
  }
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(actor->getWorldPosition(), actor->getOrientationMatrix());
  // The tag position is relative to the body, so it is rotated and moved by the actor's placement:
  // (0, 1, 2) under an unrotated actor at (10, 0, 0) becomes (10, 1, 2).
  out = body * bodyToWorld;
  return true;
}

bool CGameModelInstance::bTag_GetWorldOrient(const char* szTag, CEulerAngles& out) const {
  if (!getModelPtr() || !szTag) return false;
  const CActor* actor = m_hActor_This.ptr();
  if (!actor) {
    REDTEXT(DEBUG_CHANNEL_SKELETON, "%s:CGameModelInstance::bTag_GetWorldOrient(%s): m_hActor_This NULL\n",
            szGetActorName(), szTag);
    return false;
  }
  CXForm tag;
  // Unlike bTag_GetWorldPos, out is left untouched on every failure, including an unknown tag.
  if (!getTagToBodyMatrix(szTag, &tag, nullptr, -1)) return false;
  CXForm bodyToWorld;
  bodyToWorld.setupLocalToParent(actor->getWorldPosition(), actor->getOrientation());
  // The order matters: the tag is first carried into body space and then into the world. Swapped,
  // the actor's rotation would be applied before the tag's.
  out = (tag * bodyToWorld).extractPBH_L2P();
  return true;
}

void CGameModelInstance::vPart_Enable(CDeformableModelInstance* model, const char* szPart, bool bEnable) {
  if (!model || !model->getModelPtr()) return;
  // A null part name becomes -1 and shares the report for an unknown part.
  const int part = szPart ? model->findPartByName(szPart, nullptr) : -1;
  if (part < 0) {
    // The method is static and has no owner at hand, so this message carries no actor name.
    REDTEXT(DEBUG_CHANNEL_SKELETON, "CGameModelInstance::vPart_Enable(%s): invalid part\n", szPart ? szPart : "");
    return;
  }
  model->setPartStatus(part, bEnable);
}

void CGameModelInstance::vMaterial_Swap(CDeformableModelInstance* model, const char* szOld, const char* szNew) {
  // Null arguments are ignored without a report, unlike an invalid part in vPart_Enable.
  if (!model || !szOld || !szNew) return;
  model->swapMaterial(szOld, szNew);
}
