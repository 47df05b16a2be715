/*
 * Holds what the animation nodes of a skeleton share: names, timing, events, ranges, input indices
 * and one counted reference to an animation file. Loading empties the node, checks the record's
 * hash and version, then reads sound and effect records, events, ranges and inputs in that order;
 * events keep pointers into the sound and effect arrays, so those must be filled first and left
 * alone afterwards. A failed load returns false with the reason in error and a partly filled node.
 * Nodes draw on other nodes as inputs, and the static helpers give a null input a neutral answer.
 */
#include "anim/SkeletalAnimation.h"

#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalFileRead.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityProperty.h"
#include "io/FixBytes.h"
#include "render/ParticleFx.h"

#include <cstring>

namespace {

void copyUserDataList(CUserDataList& to, const CUserDataList& from) {
  to.n(from.n());
  for (int i = 0; i < from.n(); ++i) to[i] = from[i];
}

// A stored user data list must carry version 1 (any other stops the program in the list's
// own reader): look at the word before handing the stream over.
bool storedUserDataVersionIsOne(CInStream& stream) {
  // getCharAt takes a position, so peeking leaves the stream where it is and loadBinary reads the
  // same word again. The low byte comes first: 01 00 00 00 is 1.
  const int at = stream.tell();
  // Without a position there is nothing to peek at, and the check is left to the list's own
  // reader.
  if (at < 0) return true;
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = stream.getCharAt(at + i);
    if (c < 0) return false;
    word |= static_cast<uint32_t>(c) << (8 * i);
  }
  return word == 1;
}

bool readNodeUserData(CInStream& stream, CUserDataList& list) {
  return storedUserDataVersionIsOne(stream) && list.loadBinary(stream);
}

}  // namespace

// Tween times are in seconds: at 30 frames a second the default covers 6 frames.
const float CSkeletalAnimation::kDefaultTweenTime = 0.2f;
const float CSkeletalAnimation::kDefaultFps = 30.0f;
int CSkeletalAnimation::fileVersion = 3;

SAnimationEvent::SAnimationEvent(const SAnimationEvent& other) { *this = other; }

bool SAnimationEvent::bEffectAttached() const {
  int attach = 0;
  return m_userData.getInt("attach", &attach) && attach != 0;
}

SAnimationEvent& SAnimationEvent::operator=(const SAnimationEvent& other) {
  if (this == &other) return *this;
  m_frame = other.m_frame;
  m_kind = other.m_kind;
  copyUserDataList(m_userData, other.m_userData);
  // The pointer is shared, not the record: a copy stays valid only as long as the sound or effect
  // array it points into.
  m_data = other.m_data;
  m_index = other.m_index;
  return *this;
}

SAnimationRange::SAnimationRange(const SAnimationRange& other) { *this = other; }

SAnimationRange& SAnimationRange::operator=(const SAnimationRange& other) {
  if (this == &other) return *this;
  m_rangeDef = other.m_rangeDef;
  m_start = other.m_start;
  m_end = other.m_end;
  copyUserDataList(m_userData, other.m_userData);
  return *this;
}

void SGetPoseInfo::reset() {
  m_animation = -999;
  m_frame = -999.0f;
  m_mirror = false;
  m_boneSet = nullptr;
  m_pose = nullptr;
  m_channel = -1;
  m_varContext = nullptr;
}

CEntityClassType& CSkeletalAnimation::registryEntry() {
  // Made on the first call; asking CEntity for its entry here makes sure the parent's exists
  // before this one.
  static CEntityClassType type("CSkeletalAnimation", nullptr, &fileVersion, 3, &CEntity::registryEntry(),
                               sizeof(CSkeletalAnimation), nullptr);
  return type;
}

CEntityClassType* CSkeletalAnimation::getClassType() const { return &registryEntry(); }

void CSkeletalAnimation::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeString, "name", "name", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_name), true, 4);
  type.add(P::kTypeString, "filename", "filename", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_fileName), true, 4);
  type.add(P::kTypeFloat, "enter-tween-time", "entryTweenTime",
           ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_entryTweenTime), true, 4);
  type.add(P::kTypeFloat, "exit-tween-time", "exitTweenTime", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_exitTweenTime),
           true, 4);
  type.add(P::kTypeFloat, "enter-frame", "entryFrame", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_entryFrame), true, 4);
  type.add(P::kTypeInt, "Loop", "nextAnimation", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_nextAnimation), true, 4);
  type.add(P::kTypeFloat, "fps", "fps", ENTITY_MEMBER_OFFSET(CSkeletalAnimation, m_fps), true, 4);
}

CSkeletalAnimation::CSkeletalAnimation()
    : m_animFile(nullptr), m_hierarchy(nullptr), m_treeHeight(0), m_treePoses(0) {
  // reset passes m_animFile on for release, so the pointer has to be null before this call.
  reset();
}

CSkeletalAnimation::~CSkeletalAnimation() {
  // Leaves the hierarchy while the node is still whole. Clearing m_hierarchy next matters because
  // freeMemory would keep the old owner.
  if (m_hierarchy) m_hierarchy->removeNode(this);
  m_hierarchy = nullptr;
  freeMemory();
}

void CSkeletalAnimation::reset() {
  m_name.empty();
  m_fileName.empty();
  // A reset node lets go of its file: a reference nobody holds would outlive the level.
  CSkeletalAnimationFileCache::removeReference(m_animFile);
  m_animFile = nullptr;
  m_boneCount = 0;
  m_frameCount = 0;
  m_fps = kDefaultFps;
  m_entryTweenTime = kDefaultTweenTime;
  m_exitTweenTime = 0.0f;
  m_entryFrame = 0.0f;
  m_defaultEntryTween = false;
  m_defaultExitTween = false;
  m_nextAnimation = -3;
  m_followMirrorMode = 0;
  m_flags = 0;
  m_hierarchy = nullptr;
  m_events.n(0);
  m_soundEvents.n(0);
  m_effectEvents.n(0);
  m_ranges.n(0);
}

void CSkeletalAnimation::releaseArrays() {
  m_events.allocate(0);
  m_soundEvents.allocate(0);
  m_effectEvents.allocate(0);
  m_ranges.allocate(0);
  m_inputIndices.allocate(0);
}

// Empties a node that stays in its hierarchy: reset clears the values and drops the file,
// releaseArrays gives up the arrays' storage, and the owner is put back so that the destructor can
// still remove the node.
void CSkeletalAnimation::freeMemory() {
  CSkeletalAnimationHierarchyOutput* owner = m_hierarchy;
  reset();
  m_hierarchy = owner;
  releaseArrays();
}

void CSkeletalAnimation::bindAnimationFile(const CSkeleton* skeleton, CSkeletalAnimationFile* file) {
  if (skeleton) m_boneCount = skeleton->getBoneCount();
  // The new reference is taken before the old one is dropped. Binding the same file again moves
  // its count from 1 to 2 and back; the other order would pass through 0 and could free the file
  // in use.
  if (file) CSkeletalAnimationFileCache::addReference(file);
  CSkeletalAnimationFileCache::removeReference(m_animFile);
  m_animFile = file;
  m_frameCount = file ? file->getFrameCount() : 0;
}

// The frame at which to start leaving, early enough for the exit tween to end on the last frame.
// With 31 frames, 30 fps and an exit tween of 0.2 seconds it is 30 - 6 = 24; a node with the hold
// flag goes on to 30.
float CSkeletalAnimation::getEndFrame() const {
  const float last = static_cast<float>(m_frameCount - 1);
  return (m_flags & kAnimFlagHold) ? last : last - m_exitTweenTime * m_fps;
}

FastString CSkeletalAnimation::getRawFileName(const CSkeleton* skeleton) const { return FastString(m_fileName); }

// Maps a frame of this node to the same fraction of an input's length: with 11 frames here and 21
// in the input, frame 5 becomes 20 * 5 / 10 = 10. A node of one frame or none has no length to
// divide by and answers 0.
float CSkeletalAnimation::rescaleFrame(float frame, int inputFrames) const {
  if (m_frameCount <= 1) return 0.0f;
  return static_cast<float>(inputFrames - 1) * frame / static_cast<float>(m_frameCount - 1);
}

void writeIdentityPose(const SGetPoseInfo& request, const CSkeleton* skeleton) {
  poseToHome(request.m_pose, request.m_boneSet ? *request.m_boneSet : skeleton->getAllBones(), nullptr);
}

void CSkeletalAnimation::poseOrIdentity(const CSkeletalAnimation* node, const SGetPoseInfo& request,
                                        const CSkeleton* skeleton) {
  if (node) {
    node->getPose(request, skeleton);
  } else {
    writeIdentityPose(request, skeleton);
  }
}

float CSkeletalAnimation::fpsOrDefault(const CSkeletalAnimation* node, const CAnimationVarContext& context,
                                       const CSkeleton* skeleton) {
  return node ? node->getFPS(context, skeleton) : kDefaultFps;
}

// For a null node move and turn are not written, so the caller must have set them beforehand.
int CSkeletalAnimation::movementOrNone(const CSkeletalAnimation* node, float from, float to, CVector* move,
                                       CQuat* turn, bool mirror, const CAnimationVarContext& context,
                                       const CSkeleton* skeleton) {
  return node ? node->sumCanceledMovement(from, to, move, turn, mirror, context, skeleton) : 0;
}

bool CSkeletalAnimation::tagOrNone(const CSkeletalAnimation* node, const CDeformableModelInstance* instance,
                                   const char* tag, CXForm* out, float frame, bool mirror,
                                   const CAnimationVarContext& context, const CSkeleton* skeleton) {
  return node && node->getTagToBodyMatrix(instance, tag, out, frame, mirror, context, skeleton);
}

bool CSkeletalAnimation::cacheSoundsAndEffects(String& error, CStrList& messages) {
  for (int i = 0; i < m_soundEvents.n(); ++i) m_soundEvents[i].m_sound.cache(m_soundEvents[i].m_soundName, true);
  // An effect that cannot be cached does not stop the rest: its reason goes into messages and the
  // method still answers true.
  for (int i = 0; i < m_effectEvents.n(); ++i)
    if (!gFx.cacheEffect(m_effectEvents[i].m_effectName, error, messages))
      messages.addf("%s", static_cast<const char*>(error));
  return true;
}

void CSkeletalAnimation::setManualCacheFlag(bool bOn) {
  if (bOn) {
    m_flags |= kAnimFlagManualCache;
  } else {
    m_flags &= ~static_cast<uint32_t>(kAnimFlagManualCache);
  }
}

// Unlike in the loading methods, true ends the work here: the first input that answers true stops
// the walk and passes it up, before the frame count is taken.
bool CSkeletalAnimation::cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) {
  const int count = getAnimationInputCount();
  for (int i = 0; i < count; ++i) {
    CSkeletalAnimation* input = getAnimationInput(i);
    if (input && input->cacheAnimations(skeleton, error, messages)) return true;
  }
  // Read after the loop because caching an input can set that input's own frame count in the same
  // way.
  if (count > 0 && getAnimationInput(0)) m_frameCount = getAnimationInput(0)->m_frameCount;
  return false;
}

void CSkeletalAnimation::getStats(SAnimationStats* stats) const {
  if (m_animFile) {
    SSkeletalAnimationFileStats file = {0, 0, 0};
    m_animFile->getStats(&file);
    stats->m_objectBytes += file.m_objectBytes;
    stats->m_keyCount += file.m_keyCount;
    stats->m_keyDataBytes += file.m_keyDataBytes;
  }
  // Assigned, while the other figures are added up over nodes, so it ends as the length of the
  // last node asked. 31 frames have 30 steps between them, which at 30 fps is 1 second.
  stats->m_seconds = m_fps != 0.0f ? static_cast<float>(m_frameCount - 1) / m_fps : 0.0f;
  stats->m_nodeBytes += static_cast<int32_t>(
      sizeof(CSkeletalAnimation) + std::strlen(m_fileName) + 4 + std::strlen(m_name) + 4 +
      m_events.n() * sizeof(SAnimationEvent) + m_soundEvents.n() * sizeof(SAnimationSoundEventData) +
      m_effectEvents.n() * sizeof(SAnimationEffectEventData) + m_ranges.n() * sizeof(SAnimationRange));
}

bool CSkeletalAnimation::loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error) {
  return readBaseRecord(stream, skeleton, error);
}

namespace {

bool nodeRecordError(String& error, const CSkeleton* skeleton, const char* what) {
  error.printf("CSkeletalAnimation::loadStreamBinary - %s in skeleton %s", what, skeleton->getName());
  return false;
}

template <class T>
bool readNodeValues(CInStream& stream, T* first) {
  return readBinary(stream, first);
}

// Arguments must stand in stored order. The first failed read stops the rest, leaving the later
// values as they were.
template <class T, class... TMore>
bool readNodeValues(CInStream& stream, T* first, TMore*... more) {
  return readBinary(stream, first) && readNodeValues(stream, more...);
}

// A negative tween time asks for the default (from class version 3 on).
void applyDefaultTween(float& time, bool& bDefault) {
  // A stored -1 becomes 0.2 with the flag raised, which keeps it distinct from a stored 0.2.
  if (time < 0.0f && CSkeletalAnimation::registryEntry().getFileVersion() >= 3) {
    time = CSkeletalAnimation::kDefaultTweenTime;
    bDefault = true;
  }
}

}  // namespace

bool CSkeletalAnimation::readBaseRecord(CInStream& stream, CSkeleton* skeleton, String& error) {
  // Drops whatever an earlier load left, so that arrays with a stored count of 0 end up empty; the
  // owner is kept.
  freeMemory();
  uint32_t hash = 0;
  int32_t version = 0;
  if (!readNodeValues(stream, &hash, &version)) return nodeRecordError(error, skeleton, "record cut short");
  if (static_cast<int>(hash) != getClassType()->getHash()) {
    error.printf("Hash code mismatch in skeleton %s", skeleton->getName());
    return false;
  }
  // Only the latest version is read; no older record is converted.
  if (version != getClassType()->getLatestVersion()) {
    error.printf("File version mismatch in skeleton %s", skeleton->getName());
    return false;
  }
  char name[kNameSize];
  char fileName[kFileNameSize];
  if (!readStoredName(stream, name, kNameSize) || !readStoredName(stream, fileName, kFileNameSize))
    return nodeRecordError(error, skeleton, "name cut short or not ended");
  m_name = name;
  m_fileName = fileName;
  int32_t frameCount = 0, nextAnimation = 0;
  if (!readNodeValues(stream, &m_fps, &frameCount, &m_entryTweenTime, &m_exitTweenTime, &m_entryFrame, &nextAnimation,
                      &m_flags))
    return nodeRecordError(error, skeleton, "record cut short");
  if (frameCount < 0) {
    error.printf("CSkeletalAnimation::loadStreamBinary - %d frames in skeleton %s", frameCount, skeleton->getName());
    return false;
  }
  m_frameCount = frameCount;
  m_nextAnimation = nextAnimation;
  m_boneCount = skeleton->getBoneCount();
  applyDefaultTween(m_entryTweenTime, m_defaultEntryTween);
  applyDefaultTween(m_exitTweenTime, m_defaultExitTween);
  return readEventData(stream, skeleton, error) && readEventsAndRanges(stream, skeleton, error) &&
         readInputs(stream, skeleton, error);
}

bool CSkeletalAnimation::readEventData(CInStream& stream, const CSkeleton* skeleton, String& error) {
  int32_t count = 0;
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "sound count cut short");
  if (count > 0) {
    // Checked before the array is sized, so a damaged count is refused instead of asking for a
    // huge block.
    if (!storedCountFits(stream, count, kStoredSoundEventBytes))
      return nodeRecordError(error, skeleton, "sound records do not fit the file");
    // Set to its final size in one step: readEventsAndRanges takes the addresses of these
    // elements, which a later resize could move.
    m_soundEvents.n(count);
    for (int i = 0; i < count; ++i) {
      SAnimationSoundEventData& sound = m_soundEvents[i];
      if (!readStoredName(stream, sound.m_soundName, SAnimationSoundEventData::kNameSize) ||
          !readNodeValues(stream, &sound.m_floatParam, &sound.m_boneIndex) ||
          !readStoredName(stream, sound.m_tagName, SAnimationSoundEventData::kTagSize) ||
          !readBinary(stream, &sound.m_intParam))
        return nodeRecordError(error, skeleton, "sound record cut short or a name not ended");
    }
  }
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "effect count cut short");
  if (count > 0) {
    if (!storedCountFits(stream, count, kStoredEffectEventBytes))
      return nodeRecordError(error, skeleton, "effect records do not fit the file");
    m_effectEvents.n(count);
    for (int i = 0; i < count; ++i) {
      SAnimationEffectEventData& effect = m_effectEvents[i];
      if (!readStoredName(stream, effect.m_effectName, SAnimationEffectEventData::kNameSize) ||
          !readNodeValues(stream, &effect.m_floatParam, &effect.m_boneIndex) ||
          !readStoredName(stream, effect.m_tagName, SAnimationEffectEventData::kTagSize))
        return nodeRecordError(error, skeleton, "effect record cut short or a name not ended");
    }
  }
  return true;
}

bool CSkeletalAnimation::readEventsAndRanges(CInStream& stream, const CSkeleton* skeleton, String& error) {
  // An event: frame, kind, index and at least a user data list's version and count.
  const int kLeastEventBytes = 16;
  // A range: id, start, end and at least a user data list's version and count. True sizes vary
  // with the user data, so the fit test is a lower bound and each read is still checked.
  const int kLeastRangeBytes = 20;
  int32_t count = 0;
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "event count cut short");
  if (count > 0) {
    if (!storedCountFits(stream, count, kLeastEventBytes))
      return nodeRecordError(error, skeleton, "events do not fit the file");
    m_events.n(count);
    for (int i = 0; i < count; ++i) {
      SAnimationEvent& event = m_events[i];
      if (!readNodeValues(stream, &event.m_frame, &event.m_kind, &event.m_index) ||
          !readNodeUserData(stream, event.m_userData))
        return nodeRecordError(error, skeleton, "event cut short");
      // Only these two kinds use m_index as a place in another array, so only theirs is checked
      // and only they get m_data here.
      if (event.m_kind == SAnimationEvent::kKindSound || event.m_kind == SAnimationEvent::kKindEffect) {
        const bool bSound = event.m_kind == SAnimationEvent::kKindSound;
        const int records = bSound ? m_soundEvents.n() : m_effectEvents.n();
        if (event.m_index < 0 || event.m_index >= records) {
          error.printf("CSkeletalAnimation::loadStreamBinary - event %d names %s record %d of %d in skeleton %s", i,
                       bSound ? "sound" : "effect", event.m_index, records, skeleton->getName());
          return false;
        }
        event.m_data = bSound ? static_cast<const void*>(&m_soundEvents[event.m_index])
                              : static_cast<const void*>(&m_effectEvents[event.m_index]);
      }
    }
  }
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "range count cut short");
  if (count > 0) {
    if (!storedCountFits(stream, count, kLeastRangeBytes))
      return nodeRecordError(error, skeleton, "ranges do not fit the file");
    m_ranges.n(count);
    for (int i = 0; i < count; ++i) {
      SAnimationRange& range = m_ranges[i];
      int32_t id = 0;
      if (!readNodeValues(stream, &id, &range.m_start, &range.m_end) || !readNodeUserData(stream, range.m_userData))
        return nodeRecordError(error, skeleton, "range cut short");
      // The stored id is exchanged for the skeleton's definition and not kept, so the skeleton's
      // ranges must be loaded before its animations.
      range.m_rangeDef = skeleton->getRangeDefByValue(id);
    }
  }
  return true;
}

bool CSkeletalAnimation::readInputs(CInStream& stream, const CSkeleton* skeleton, String& error) {
  int32_t count = 0;
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "input count cut short");
  if (count > 0) {
    // Two limits: the fixed most a node may have, and the 4 bytes each index needs in the file.
    if (count > kMaxAnimationInputs || !storedCountFits(stream, count, 4)) {
      error.printf("CSkeletalAnimation::loadStreamBinary - %d animation inputs in skeleton %s", count,
                   skeleton->getName());
      return false;
    }
    m_inputIndices.n(count);
    for (int i = 0; i < count; ++i)
      if (!readBinary(stream, &m_inputIndices[i])) return nodeRecordError(error, skeleton, "inputs cut short");
  }
  if (!readBinary(stream, &count)) return nodeRecordError(error, skeleton, "variable input count cut short");
  if (count <= 0) return true;
  // getMaxVariableInputCount must not pass kMaxVariableInputs, the size of the array filled below.
  if (count > getMaxVariableInputCount()) {
    error.printf("CSkeletalAnimation::loadStreamBinary - %d variable inputs, at most %d, in skeleton %s", count,
                 getMaxVariableInputCount(), skeleton->getName());
    return false;
  }
  const SAnimationVarDef* variables[kMaxVariableInputs];
  for (int i = 0; i < count; ++i) {
    int32_t index = 0;
    if (!readBinary(stream, &index)) return nodeRecordError(error, skeleton, "variable inputs cut short");
    if (index < 0 || index >= skeleton->getVariableDefinitionCount()) {
      error.printf("CSkeletalAnimation::loadStreamBinary - variable %d of %d in skeleton %s", index,
                   skeleton->getVariableDefinitionCount(), skeleton->getName());
      return false;
    }
    // Variable indices become pointers at once, unlike animation inputs, which stay indices; the
    // skeleton's variables must therefore be there before its animations load.
    variables[i] = skeleton->getVariableDefByIndex(index);
  }
  // The array is local, so the receiver has to copy the pointers it keeps. With no variable inputs
  // this call is not reached.
  initVariableInputList(count, variables);
  return true;
}
