// One baked animation clip ("animations" folder, or an "_ani" package chunk): key tracks
// for the bones it moves, the root motion, and tags (named frames riding on a bone).
//
// Files are owned by the animation file cache, which keeps m_cacheIndex and m_refCount;
// nothing else creates or frees one. The raw animation node samples the bone tracks into a
// pose and asks the file for tag matrices and for the root motion between two times.
//
// Every key list points into the one key data block; the loader checks that each list's
// keys lie inside it, so evaluation can trust them.
#pragma once

#include "anim/KeyFrameList.h"
#include "core/math/XForm.h"

#include <cstdint>

class CInStream;
class String;

// One bone track: its keys and the hash of its bone's name (computeStringHashIgnoreCase,
// seed 0). A bone may have several tracks (rotation, position, scale); sorted by hash
// they lie side by side.
struct SBoneAnimationData {
  SKeyFrameList m_keys;
  int32_t m_boneHash;
};

struct SSkeletalAnimationFileStats {
  int32_t m_objectBytes;
  int32_t m_keyCount;
  int32_t m_keyDataBytes;
};

// The qsort order of tracks: by hash as a signed 32-bit integer, ascending.
int sortBoneAnimationDataByHash(const void* a, const void* b);

class CSkeletalAnimationFile {
 public:
  static const int kVersion = 7;
  static const int kOldestVersion = 3;
  static const int kNameSize = 128;  // 127 characters and the terminator
  static const int kStoredNameSize = 24;

  struct STag {
    char m_name[kStoredNameSize];
    int32_t m_boneHash;  // 0: the tag is in body space
    SKeyFrameList m_position;  // KF_POSITION
    SKeyFrameList m_rotation;  // KF_HPB
    SKeyFrameList m_scale;     // KF_SCALE

    // The tag's transform relative to its bone at the time in frames; mirrored, the
    // rotation has w and x negated and the translation x.
    CXForm getTagToBoneMatrixForFrame(float frame, bool mirror) const;
  };

  CSkeletalAnimationFile();
  ~CSkeletalAnimationFile();
  CSkeletalAnimationFile(const CSkeletalAnimationFile&) = delete;
  CSkeletalAnimationFile& operator=(const CSkeletalAnimationFile&) = delete;

  // Frees the key block and both arrays; every field back to its cleared value.
  void clear();

  // Reads "animations" / name. A name that does not fit m_name or leaves the folder is
  // refused like a file that cannot be opened. False with the reason in error and the
  // file cleared; on success m_name is the name.
  bool loadBinary(const char* name, String& error);
  // Reads a whole file from the stream (m_name untouched). Versions 3 to 7 are read; any
  // field cut short, a count the rest of the file cannot hold, an unknown key kind, a
  // name not terminated in its field, or keys reaching past the key block are refused.
  // False with the reason in error and the file cleared.
  bool loadStreamBinary(CInStream& stream, String& error);

  // The first tag of that name (case ignored), or -1.
  int findTagByName(const char* name) const;
  // The root motion from one time to another: the movement expressed in the root's
  // orientation at from, and the turn. Bit 0 of the result: a movement; bit 1: a turn.
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn) const;
  // Adds the file's figures to stats; the caller zeroes the key count and bytes first.
  void getStats(SSkeletalAnimationFileStats* stats) const;

  int getTrackCount() const { return m_trackCount; }
  const SBoneAnimationData* getTracks() const { return m_tracks; }
  int getTagCount() const { return m_tagCount; }
  // The caller keeps the index below the tag count.
  const STag& getTag(int index) const { return m_tags[index]; }
  const SKeyFrameList& getRootTranslation() const { return m_rootTranslation; }
  const SKeyFrameList& getRootRotation() const { return m_rootRotation; }
  int getFrameCount() const { return m_frameCount; }
  const char* getName() const { return m_name; }
  void setName(const char* name);

  int32_t m_cacheIndex;
  int32_t m_refCount;

 private:
  bool readTracks(CInStream& stream, void*& cursor, String& error);
  bool readTags(CInStream& stream, void*& cursor, String& error);
  // False, with the reason, for a frame count past the last frame the file's lists can key.
  bool checkFrameCount(String& error) const;

  int32_t m_trackCount;
  SBoneAnimationData* m_tracks;
  char* m_keyData;
  const char* m_keyDataEnd;
  int32_t m_frameCount;
  char m_name[kNameSize];
  SKeyFrameList m_rootTranslation;
  SKeyFrameList m_rootRotation;
  int32_t m_tagCount;
  STag* m_tags;
};
