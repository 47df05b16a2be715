// The base of every animation tree node. A skeleton's animations are small graphs of these
// nodes that together compute a pose for a frame; the nodes are entities of their own
// class registry (gSkeletalBlendClassTypeRegistry), created from the skeleton file by
// class name hash.
//
// The base carries what every node has: playback metadata (frame count, tweens, what
// follows the end, flags), timeline events with their sound and effect data, named frame
// ranges and, for a raw node, the bound animation file (one reference held through the
// animation file cache). The node kinds answer the four questions of the interface: the
// pose, the frame rate, the root motion and a tag's matrix, each for a frame in the node's
// own frame units.
//
// Nodes are shared by every model instance of their skeleton and read-only while posing;
// posing takes its temporaries from the scratch stack, so it runs on the main thread.
#pragma once

#include "anim/SkeletalAnimationFile.h"
#include "anim/Skeleton.h"
#include "core/Array.h"
#include "core/String.h"
#include "core/UserDataList.h"
#include "entity/Entity.h"
#include "platform/sound/HSound.h"

#include <cstdint>

class CAnimationVarContext;
class CDeformableModelInstance;
class CEntityClassType;
class CSkeletalAnimationHierarchyOutput;
class CStrList;

// Node flag bits, as stored in skeleton files.
enum ESkeletalAnimationFlags {
  kAnimFlagMirrored = 0x01,     // the node's own data is mirrored
  kAnimFlagReverse = 0x02,      // frame f is read at (frame count - 1) - f
  kAnimFlagManualCache = 0x04,  // caching binds a file only when the cache already holds it
  kAnimFlagEaseTween = 0x10,    // tweens into the node use sin^2(w pi / 2)
  kAnimFlagHold = 0x20          // playback never moves the frame; the end frame is the last
};

struct SAnimationSoundEventData {
  static const int kNameSize = 64;
  static const int kTagSize = 24;

  char m_soundName[kNameSize];
  float m_floatParam;
  int32_t m_boneIndex;  // negative: none
  char m_tagName[kTagSize];
  int32_t m_intParam;
  HSound m_sound;  // filled by cacheSoundsAndEffects; not stored
};
const int kStoredSoundEventBytes = SAnimationSoundEventData::kNameSize + 8 + SAnimationSoundEventData::kTagSize + 4;
static_assert(kStoredSoundEventBytes == 100, "a stored sound event record");

struct SAnimationEffectEventData {
  static const int kNameSize = 44;
  static const int kTagSize = 28;

  char m_effectName[kNameSize];
  float m_floatParam;
  int32_t m_boneIndex;  // negative: attach at the tag
  char m_tagName[kTagSize];
};
const int kStoredEffectEventBytes = SAnimationEffectEventData::kNameSize + 8 + SAnimationEffectEventData::kTagSize;
static_assert(kStoredEffectEventBytes == 80, "a stored effect event record");
static_assert(sizeof(SAnimationEffectEventData) == kStoredEffectEventBytes, "effect records are kept as stored");

// One event on a node's timeline.
struct SAnimationEvent {
  static const int kKindSound = 1;
  static const int kKindEffect = 2;

  SAnimationEvent() = default;
  SAnimationEvent(const SAnimationEvent& other);
  SAnimationEvent& operator=(const SAnimationEvent& other);

  // An effect event's attach flag: its effect follows the bone or tag it starts at rather
  // than staying where it started. The stored effect record has no field for it, so the
  // event's user data carries it, as a non-zero int "attach".
  bool bEffectAttached() const;

  int16_t m_frame = -1;
  int16_t m_kind = -1;
  CUserDataList m_userData;
  // The sound (kind 1) or effect (kind 2) record of the same node; null for other kinds.
  const void* m_data = nullptr;
  int32_t m_index = -1;  // the stored index
};

// A named frame range of one node.
struct SAnimationRange {
  SAnimationRange() = default;
  SAnimationRange(const SAnimationRange& other);
  SAnimationRange& operator=(const SAnimationRange& other);

  const CSkeleton::RangeDef* m_rangeDef = nullptr;  // null when the stored id is unknown
  float m_start = -1.0f;                           // inclusive
  float m_end = 1.0f;                              // inclusive
  CUserDataList m_userData;
};

struct SAnimationStats : SSkeletalAnimationFileStats {
  int32_t m_nodeBytes;
  float m_seconds;
};

// The pose request handed down a tree.
struct SGetPoseInfo {
  SGetPoseInfo() { reset(); }
  void reset();

  int m_animation;      // the skeleton animation; -999 none
  float m_frame;        // in the frame units of the node that receives the request
  bool m_mirror;
  const CBoneSet* m_boneSet;  // null: every bone
  SPoseBone* m_pose;    // one per skeleton bone
  int m_channel;        // -1 none
  const CAnimationVarContext* m_varContext;
};

class CSkeletalAnimation : public CEntity {
 public:
  static const int kNameSize = 64;
  static const int kFileNameSize = 128;
  // The most animation inputs any kind takes.
  static const int kMaxAnimationInputs = 128;
  static const int kMaxVariableInputs = 1;
  static const float kDefaultTweenTime;
  static const float kDefaultFps;

  CSkeletalAnimation();
  ~CSkeletalAnimation() override;

  static CEntityClassType& registryEntry();
  static int fileVersion;
  // The base rows of the property table.
  static void initProperties(CEntityClassType& type);
  CEntityClassType* getClassType() const override;
  // Nodes take no part in networking.
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override {}

  // Writes the pose at the request's frame for the bones of its set.
  virtual void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const = 0;
  virtual float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const = 0;
  // Root motion between two frames; bit 0: move holds a movement, bit 1: turn a rotation.
  virtual int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                  const CAnimationVarContext& context, const CSkeleton* skeleton) const = 0;
  // The named tag's matrix to the model's body space at the frame; false when no input
  // knows the tag.
  virtual bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out,
                                  float frame, bool mirror, const CAnimationVarContext& context,
                                  const CSkeleton* skeleton) const = 0;
  // Reads the node record (the base record, then the kind's own fields). False with the
  // reason in error on a record that does not match its class, is cut short, or names an
  // event, variable or range record outside its table.
  virtual bool loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error);
  virtual void setManualCacheFlag(bool bOn);
  // Binds animation files under this node. Unlike the loaders around it, it answers true
  // when binding failed (the reason in error) and false when all is bound.
  virtual bool cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages);
  virtual void getStats(SAnimationStats* stats) const;
  virtual int getMaxAnimationInputCount() const { return 0; }
  virtual int getMaxVariableInputCount() const { return 0; }
  virtual int getAnimationInputCount() const { return 0; }
  virtual int getVariableInputCount() const { return 0; }
  // The node's input slots, null when it keeps none.
  virtual CSkeletalAnimation** getAnimationInputList() { return nullptr; }
  virtual const SAnimationVarDef** getVariableInputList() { return nullptr; }
  virtual CSkeletalAnimation* getAnimationInput(int index) const { return nullptr; }
  virtual const SAnimationVarDef* getVariableInput(int index) const { return nullptr; }
  // Take the inputs the record gave, count at most the kind's maximum.
  virtual void initAnimationInputList(int count, CSkeletalAnimation** list) {}
  virtual void initVariableInputList(int count, const SAnimationVarDef** list) {}

  // The last frame playback reaches before handing over.
  float getEndFrame() const;
  FastString getRawFileName(const CSkeleton* skeleton) const;
  int getSoundEventCount() const { return m_soundEvents.n(); }
  int getEffectEventCount() const { return m_effectEvents.n(); }
  // Caches every sound and effect the events name; an effect that cannot be cached is
  // reported in messages. Always true.
  bool cacheSoundsAndEffects(String& error, CStrList& messages);
  // Defaults, keeping the arrays' storage; freeMemory also releases it and the file.
  void reset();
  void freeMemory();

  // Binds the file (one reference taken, the previous file's dropped) and takes its frame
  // count and the skeleton's bone count; null unbinds.
  void bindAnimationFile(const CSkeleton* skeleton, CSkeletalAnimationFile* file);
  CSkeletalAnimationFile* getAnimFile() const { return m_animFile; }

  // The node indices the record gave for the inputs, until the owning hierarchy resolves
  // them.
  const Array<int>& getStoredInputIndices() const { return m_inputIndices; }
  void forgetStoredInputIndices() { m_inputIndices.allocate(0); }

  uint32_t getFlags() const { return m_flags; }
  int getFrameCount() const { return m_frameCount; }
  void setFrameCount(int frames) { m_frameCount = frames; }
  int getBoneCount() const { return m_boneCount; }
  const char* getName() const { return m_name; }
  void setName(const char* name) { m_name = name; }
  const char* getFileName() const { return m_fileName; }
  float getEntryTweenTime() const { return m_entryTweenTime; }
  bool isDefaultEntryTween() const { return m_defaultEntryTween; }
  float getExitTweenTime() const { return m_exitTweenTime; }
  bool isDefaultExitTween() const { return m_defaultExitTween; }
  float getEntryFrame() const { return m_entryFrame; }
  int getNextAnimation() const { return m_nextAnimation; }
  int getFollowMirrorMode() const { return m_followMirrorMode; }
  float getRecordedFps() const { return m_fps; }
  int getEventCount() const { return m_events.n(); }
  const SAnimationEvent& getEvent(int index) const { return m_events[index]; }
  const SAnimationSoundEventData& getSoundEvent(int index) const { return m_soundEvents[index]; }
  const SAnimationEffectEventData& getEffectEvent(int index) const { return m_effectEvents[index]; }
  int getRangeCount() const { return m_ranges.n(); }
  const SAnimationRange& getRange(int index) const { return m_ranges[index]; }
  CSkeletalAnimationHierarchyOutput* getOwnerHierarchy() const { return m_hierarchy; }
  void setOwnerHierarchy(CSkeletalAnimationHierarchyOutput* hierarchy) { m_hierarchy = hierarchy; }

  // Load-time bookkeeping of the skeleton's tree check: the longest reference chain below
  // the node (or a mark while it is being measured), and the most scratch poses posing
  // through it holds at once.
  int getTreeHeight() const { return m_treeHeight; }
  int getTreePoses() const { return m_treePoses; }
  void setTreeMeasure(int height, int poses) {
    m_treeHeight = height;
    m_treePoses = poses;
  }

 protected:
  // Rescales a frame of this node into an input of inputFrames frames; a node of one
  // frame or none maps every frame to 0.
  float rescaleFrame(float frame, int inputFrames) const;
  // The four queries handed to another node, answered as a missing input does when it is
  // null: the identity pose, 30 frames a second, no root motion (outputs untouched), no tag.
  static void poseOrIdentity(const CSkeletalAnimation* node, const SGetPoseInfo& request, const CSkeleton* skeleton);
  static float fpsOrDefault(const CSkeletalAnimation* node, const CAnimationVarContext& context,
                            const CSkeleton* skeleton);
  static int movementOrNone(const CSkeletalAnimation* node, float from, float to, CVector* move, CQuat* turn,
                            bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton);
  static bool tagOrNone(const CSkeletalAnimation* node, const CDeformableModelInstance* instance, const char* tag,
                        CXForm* out, float frame, bool mirror, const CAnimationVarContext& context,
                        const CSkeleton* skeleton);
  bool readBaseRecord(CInStream& stream, CSkeleton* skeleton, String& error);

  CSkeletalAnimationFile* m_animFile;
  uint32_t m_flags;
  int m_frameCount;
  int m_boneCount;
  DynamicString m_name;
  DynamicString m_fileName;
  float m_entryTweenTime;
  bool m_defaultEntryTween;
  float m_exitTweenTime;
  bool m_defaultExitTween;
  float m_entryFrame;
  int m_nextAnimation;
  // Nothing stores it; 0 keeps the current mirror state for the follow-on request.
  int m_followMirrorMode;
  Array<SAnimationEvent> m_events;
  Array<SAnimationSoundEventData> m_soundEvents;
  Array<SAnimationEffectEventData> m_effectEvents;
  Array<SAnimationRange> m_ranges;
  float m_fps;
  CSkeletalAnimationHierarchyOutput* m_hierarchy;

 private:
  bool readEventData(CInStream& stream, const CSkeleton* skeleton, String& error);
  bool readEventsAndRanges(CInStream& stream, const CSkeleton* skeleton, String& error);
  bool readInputs(CInStream& stream, const CSkeleton* skeleton, String& error);
  void releaseArrays();

  Array<int> m_inputIndices;
  int m_treeHeight;
  int m_treePoses;
};

// The identity pose (identity rotation, unit scale, zero translation) for the bones of the
// request's set, or every bone of the skeleton when it has none.
void writeIdentityPose(const SGetPoseInfo& request, const CSkeleton* skeleton);

// A node kind's class type: its registryEntry (name, factory, version variable, latest
// version, parent, instance size), the version variable, the factory, which creates the
// node with its entity handle slot given back (nodes have no handles), and getClassType.
#define SKELETAL_ANIMATION_CLASS_TYPE(Class, Parent, latestVersion)                                  \
  int Class::fileVersion = latestVersion;                                                            \
  CEntityClassType& Class::registryEntry() {                                                         \
    static CEntityClassType type(#Class, &Class::CreateFunc, &fileVersion, latestVersion,            \
                                 &Parent::registryEntry(), sizeof(Class), nullptr);                  \
    return type;                                                                                     \
  }                                                                                                  \
  CEntity* Class::CreateFunc() {                                                                     \
    Class* node = new Class;                                                                         \
    if (node) node->unregisterMe();                                                                  \
    return node;                                                                                     \
  }                                                                                                  \
  CEntityClassType* Class::getClassType() const { return &registryEntry(); }
