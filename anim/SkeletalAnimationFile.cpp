/*
 * Turns a baked clip's byte stream into one block of keys plus arrays of tracks and tags, then
 * answers queries for tag transforms and root motion from them. Loading reads the whole key block
 * first; after it come the track, root and tag records, which carry only names, kinds and counts.
 * One cursor into the block is handed from list to list, so the order in which lists are bound
 * must match the order in which their keys were stored. A load that fails at any step ends with
 * the object cleared.
 */
#include "anim/SkeletalAnimationFile.h"

#include "anim/SkeletalFileRead.h"
#include "core/CString.h"
#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char* const kAnimationDirectory = "animations";
// A track: its bone name, kind and count; a tag: two names and three counts.
const int kStoredTrackBytes = CSkeletalAnimationFile::kStoredNameSize + 8;
// With 24-byte names this makes 32 bytes for a track and 60 for a tag. Both must agree with what
// readTracks and readTags consume, since the size check in loadStreamBinary relies on them.
const int kStoredTagBytes = 2 * CSkeletalAnimationFile::kStoredNameSize + 12;

// The result is false in every case, so that a reader can report the cut and fail in a single
// return expression.
bool animationFileCut(String& error, const char* field) {
  error.printf("CSkeletalAnimationFile::loadStreamBinary - the file ends inside %s", field);
  return false;
}

bool readAnimationWord(CInStream& stream, int32_t& value, String& error, const char* field) {
  return readBinary(stream, &value) || animationFileCut(error, field);
}

// The kind has to be in the list before its count is read, because a count alone does not say how
// many bytes the keys take. The cursor is passed by reference and shared by all lists of the file.
bool bindAnimationList(SKeyFrameList& list, int kind, CInStream& stream, void*& cursor, const char* end,
                       String& error, const char* what, int index) {
  list.m_kind = static_cast<int16_t>(kind);
  DynamicString reason;
  if (list.loadCountStreamBinary(stream, cursor, end, reason)) return true;
  error.printf("CSkeletalAnimationFile::loadStreamBinary - %s %d: %s", what, index, static_cast<const char*>(reason));
  return false;
}

int keyListBytes(const SKeyFrameList& list) { return keyFrameListBytes(list.m_kind, list.m_count); }

void addListStats(const SKeyFrameList& list, SSkeletalAnimationFileStats* stats) {
  stats->m_keyCount += list.m_count;
  stats->m_keyDataBytes += keyListBytes(list);
}

}  // namespace

// Compares instead of subtracting, because the difference of two 32-bit hashes can overflow:
// 2000000000 minus -2000000000 does not fit. Tracks of one bone compare equal, and qsort promises
// no order among those.
int sortBoneAnimationDataByHash(const void* a, const void* b) {
  const int32_t ha = static_cast<const SBoneAnimationData*>(a)->m_boneHash;
  const int32_t hb = static_cast<const SBoneAnimationData*>(b)->m_boneHash;
  return ha < hb ? -1 : ha > hb ? 1 : 0;
}

// Starts from identity, so an empty key list leaves its part neutral. Rotation must come before
// scale: the scale multiplies the rows that the rotation has just written.
CXForm CSkeletalAnimationFile::STag::getTagToBoneMatrixForFrame(float frame, bool mirror) const {
  CXForm out;
  out.identity();
  if (m_rotation.m_count > 0) {
    CQuat q = m_rotation.quat(frame);
    if (mirror) {
      // Negating w and x gives the same rotation as negating y and z, which is the reflection
      // across the plane x = 0. A turn of 30 degrees about z thus becomes one of -30 degrees, in
      // step with the negated x of the position below.
      q.w = -q.w;
      q.x = -q.x;
    }
    out.setRotationFromQuat(q);
  }
  if (m_scale.m_count > 0) {
    const CVector s = m_scale.vector(frame);
    const float k[3] = {s.x, s.y, s.z};
    // Each row is one axis of the tag, so a scale of (2, 1, 1) doubles row 0 and leaves the other
    // two alone.
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) out.m[row][column] *= k[row];
  }
  if (m_position.m_count > 0) {
    CVector p = m_position.vector(frame);
    if (mirror) p.x = -p.x;
    out.setRow(3, p);
  }
  return out;
}

// The pointers must be null before the body runs, because clear() frees whatever they hold.
CSkeletalAnimationFile::CSkeletalAnimationFile()
    : m_cacheIndex(-1),
      m_refCount(0),
      m_trackCount(0),
      m_tracks(nullptr),
      m_keyData(nullptr),
      m_keyDataEnd(nullptr),
      m_frameCount(0),
      m_tagCount(0),
      m_tags(nullptr) {
  m_name[0] = 0;
  clear();
}

CSkeletalAnimationFile::~CSkeletalAnimationFile() { clear(); }

// Each array goes back the way it was obtained: key block and tracks through ourFree, tags through
// delete[], as they come from new[]. m_cacheIndex and m_refCount are left alone on purpose of use:
// the cache takes its reference before loadBinary, which calls this.
void CSkeletalAnimationFile::clear() {
  ourFree(m_keyData);
  ourFree(m_tracks);
  delete[] m_tags;
  m_keyData = nullptr;
  m_keyDataEnd = nullptr;
  m_tracks = nullptr;
  m_tags = nullptr;
  m_trackCount = m_tagCount = m_frameCount = 0;
  m_name[0] = 0;
  m_rootTranslation = SKeyFrameList();
  m_rootTranslation.m_kind = KF_POSITION;
  m_rootRotation = SKeyFrameList();
  m_rootRotation.m_kind = KF_HPB;
}

void CSkeletalAnimationFile::setName(const char* name) { std::snprintf(m_name, sizeof m_name, "%s", name ? name : ""); }

bool CSkeletalAnimationFile::loadBinary(const char* name, String& error) {
  clear();
  if (!name) name = "";
  // The limit is 127 characters. setName would cut a longer name silently, and a later search for
  // the full name would then miss the file.
  if (std::strlen(name) >= static_cast<size_t>(kNameSize)) {
    error.printf("Can't open '%s\\%.100s...': the name is too long", kAnimationDirectory, name);
    return false;
  }
  CInStreamFile file;
  // The folder test comes first, so a name that leads out of the folder is never opened.
  if (!isNameInsideFolder(name) || !file.open(kAnimationDirectory, name, eFileModeBinary)) {
    error.printf("Can't open '%s\\%s'", kAnimationDirectory, name);
    return false;
  }
  const bool bLoaded = loadStreamBinary(file, error);
  file.close();
  if (!bLoaded) {
    clear();
    appendRefusedFileName(error, kAnimationDirectory, name);
    return false;
  }
  // The name can be set only now, since loadStreamBinary begins by clearing the object and m_name
  // with it.
  setName(name);
  return true;
}

// The header grows with the version: five words up to and including the key data size in version
// 3, seven in version 4, eight from version 5 on. The added words are read only to move the stream
// past them.
bool CSkeletalAnimationFile::loadStreamBinary(CInStream& stream, String& error) {
  clear();
  int32_t version = 0;
  if (!readAnimationWord(stream, version, error, "the version")) return false;
  if (version > kVersion) {
    error.printf("Incorrect version %d.  Current version is %d.", version, kVersion);
    return false;
  }
  if (version < kOldestVersion) {
    error.printf("Legacy version %d not supported.  Current version is %d.", version, kVersion);
    return false;
  }
  int32_t ignored = 0;
  if (version >= 5 && !readAnimationWord(stream, ignored, error, "the header")) return false;
  int32_t frameCount = 0, trackCount = 0, tagCount = 0;
  if (!readAnimationWord(stream, frameCount, error, "the frame count") ||
      !readAnimationWord(stream, trackCount, error, "the track count") ||
      !readAnimationWord(stream, tagCount, error, "the tag count"))
    return false;
  if (version >= 4 && (!readAnimationWord(stream, ignored, error, "the header") ||
                       !readAnimationWord(stream, ignored, error, "the header")))
    return false;
  int32_t keyBytes = 0;
  if (!readAnimationWord(stream, keyBytes, error, "the key data size")) return false;
  if (frameCount < 0 || trackCount < 0 || tagCount < 0 || !storedCountFits(stream, keyBytes, 1)) {
    error.printf("CSkeletalAnimationFile::loadStreamBinary - counts %d frames, %d tracks, %d tags, %d key bytes "
                 "do not fit the file",
                 frameCount, trackCount, tagCount, keyBytes);
    return false;
  }
  if (keyBytes > 0) {
    m_keyData = static_cast<char*>(ourMalloc2(keyBytes));
    if (!m_keyData) {
      error = "Out of memory!";
      return false;
    }
    m_keyDataEnd = m_keyData + keyBytes;
    if (stream.read(m_keyData, keyBytes) != keyBytes) {
      clear();
      return animationFileCut(error, "the key data");
    }
  }
  // The 8 covers the counts of the two root lists, so 40 tracks and 2 tags need 40 x 32 + 8 + 2 x
  // 60 = 1408 bytes. The sum is 64-bit because a large stored count times 32 would overflow an
  // int. Testing it before the allocations keeps a damaged count from requesting huge arrays.
  const long long listBytes = static_cast<long long>(trackCount) * kStoredTrackBytes + 8;
  if (!storedCountFits(stream, listBytes + static_cast<long long>(tagCount) * kStoredTagBytes, 1)) {
    clear();
    error.printf("CSkeletalAnimationFile::loadStreamBinary - %d tracks and %d tags do not fit the file", trackCount,
                 tagCount);
    return false;
  }
  if (trackCount > 0) m_tracks = static_cast<SBoneAnimationData*>(ourMalloc2(trackCount * sizeof(SBoneAnimationData)));
  if (tagCount > 0) m_tags = new (std::nothrow) STag[tagCount];
  // A null array is a failure only where its count is positive; a clip without tracks or tags
  // keeps null there.
  if ((trackCount > 0 && !m_tracks) || (tagCount > 0 && !m_tags)) {
    clear();
    error = "Out of memory!";
    return false;
  }
  // The counts are stored once both arrays exist, because readTracks and readTags loop on the
  // members, not on the local values.
  m_frameCount = frameCount;
  m_trackCount = trackCount;
  m_tagCount = tagCount;
  void* cursor = m_keyData;
  // The chain stops at the first failure, whose reason is then the one left in error. The frame
  // count is checked last, when the kinds of all tracks are known.
  if (!readTracks(stream, cursor, error) ||
      !bindAnimationList(m_rootTranslation, KF_POSITION, stream, cursor, m_keyDataEnd, error, "root translation", 0) ||
      !bindAnimationList(m_rootRotation, KF_HPB, stream, cursor, m_keyDataEnd, error, "root rotation", 0) ||
      !readTags(stream, cursor, error) || !checkFrameCount(error)) {
    clear();
    return false;
  }
  return true;
}

bool CSkeletalAnimationFile::checkFrameCount(String& error) const {
  // Every list of the file must be able to key the clip's last frame: the root rotation,
  // which every file has, keys frames in 16 bits. A longer clip is no clip its keys could
  // describe, and playing it would hold its last pose for years of frames.
  int lastFrame = keyFrameLastFrame(m_rootRotation.m_kind);
  // The track whose key kind reaches least far sets the limit for the whole clip.
  for (int i = 0; i < m_trackCount; ++i) {
    const int trackLast = keyFrameLastFrame(m_tracks[i].m_keys.m_kind);
    if (trackLast < lastFrame) lastFrame = trackLast;
  }
  // Frames count from 0, so if the limit is frame 255, a clip of 256 frames passes and one of 257
  // is refused. A clip of 0 frames passes too.
  if (m_frameCount <= 0 || m_frameCount - 1 <= lastFrame) return true;
  error.printf("CSkeletalAnimationFile::loadStreamBinary - %d frames are more than its keys can reach (%d at most)",
               m_frameCount, lastFrame + 1);
  return false;
}

bool CSkeletalAnimationFile::readTracks(CInStream& stream, void*& cursor, String& error) {
  for (int i = 0; i < m_trackCount; ++i) {
    SBoneAnimationData& track = m_tracks[i];
    // The array is raw memory from ourMalloc2, so each entry gets its default value before any
    // field is used.
    track = SBoneAnimationData();
    char bone[kStoredNameSize];
    if (!readStoredName(stream, bone, kStoredNameSize)) {
      error.printf("CSkeletalAnimationFile::loadStreamBinary - track %d: the bone name is cut short or not ended", i);
      return false;
    }
    track.m_boneHash = static_cast<int32_t>(computeStringHashIgnoreCase(bone, 0));
    uint32_t kind = 0;
    if (!readBinary(stream, &kind)) return animationFileCut(error, "a track's key kind");
    // The kind is unsigned, so a stored -1 reads as 4294967295 and is refused by this one
    // comparison.
    if (kind >= KF_KIND_COUNT) {
      error.printf("CSkeletalAnimationFile::loadStreamBinary - track %d: key kind %u is unknown", i, kind);
      return false;
    }
    if (!bindAnimationList(track.m_keys, static_cast<int>(kind), stream, cursor, m_keyDataEnd, error, "track", i))
      return false;
  }
  // Sorting waits until every list is bound, because the cursor follows the file's order. Moving a
  // track afterwards does no harm, as its list carries its own key reference along.
  if (m_trackCount > 1) std::qsort(m_tracks, m_trackCount, sizeof(SBoneAnimationData), sortBoneAnimationDataByHash);
  return true;
}

// The tag's own name is kept as text for findTagByName, while the bone's name survives only as a
// hash. Tags stay in file order, which decides which of two equal names is found.
bool CSkeletalAnimationFile::readTags(CInStream& stream, void*& cursor, String& error) {
  for (int i = 0; i < m_tagCount; ++i) {
    STag& tag = m_tags[i];
    char bone[kStoredNameSize];
    if (!readStoredName(stream, tag.m_name, kStoredNameSize) || !readStoredName(stream, bone, kStoredNameSize)) {
      error.printf("CSkeletalAnimationFile::loadStreamBinary - tag %d: a name is cut short or not ended", i);
      return false;
    }
    tag.m_boneHash = static_cast<int32_t>(computeStringHashIgnoreCase(bone, 0));
    if (!bindAnimationList(tag.m_position, KF_POSITION, stream, cursor, m_keyDataEnd, error, "tag position", i) ||
        !bindAnimationList(tag.m_rotation, KF_HPB, stream, cursor, m_keyDataEnd, error, "tag rotation", i) ||
        !bindAnimationList(tag.m_scale, KF_SCALE, stream, cursor, m_keyDataEnd, error, "tag scale", i))
      return false;
  }
  return true;
}

int CSkeletalAnimationFile::findTagByName(const char* name) const {
  for (int i = 0; i < m_tagCount; ++i)
    if (__qev_stricmp(m_tags[i].m_name, name) == 0) return i;
  return -1;
}

int CSkeletalAnimationFile::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn) const {
  if (from == to) {
    *move = CVector(0.0f, 0.0f, 0.0f);
    turn->identity();
    return 0;
  }
  const bool bTurns = m_rootRotation.m_count > 0;
  CQuat inverseFrom(1.0f, 0.0f, 0.0f, 0.0f);
  if (bTurns) {
    const CQuat qa = m_rootRotation.quat(from);
    // For a unit quaternion this is the conjugate with all signs flipped, which is the same
    // inverse rotation. If the root does not turn between the two times, the product is therefore
    // (-1, 0, 0, 0) and not (1, 0, 0, 0); both mean no turn.
    inverseFrom = CQuat(-qa.w, qa.x, qa.y, qa.z);
    *turn = inverseFrom * m_rootRotation.quat(to);
  } else {
    turn->identity();
  }
  if (m_rootTranslation.m_count <= 0) {
    *move = CVector(0.0f, 0.0f, 0.0f);
    // The result bits tell which root key lists exist, not whether anything moved: a clip with
    // both lists whose root stands still returns 3 for two different times.
    return bTurns ? 2 : 0;
  }
  const CVector d = m_rootTranslation.vector(to) - m_rootTranslation.vector(from);
  if (!bTurns) {
    *move = d;
    return 1;
  }
  CXForm rotation;
  rotation.identity();
  // The difference d is in the space of the root keys; turning it by the inverse of the starting
  // orientation expresses it relative to the way the root faced at from.
  rotation.setRotationFromQuat(inverseFrom);
  *move = rotation.rotate(d);
  return 3;
}

void CSkeletalAnimationFile::getStats(SSkeletalAnimationFileStats* stats) const {
  // The object size is assigned, while the key figures below are added to what stats already
  // holds.
  stats->m_objectBytes = static_cast<int32_t>(sizeof(CSkeletalAnimationFile) +
                                              m_trackCount * sizeof(SBoneAnimationData) + m_tagCount * sizeof(STag));
  for (int i = 0; i < m_trackCount; ++i) addListStats(m_tracks[i].m_keys, stats);
  addListStats(m_rootTranslation, stats);
  addListStats(m_rootRotation, stats);
  for (int i = 0; i < m_tagCount; ++i) {
    addListStats(m_tags[i].m_position, stats);
    addListStats(m_tags[i].m_rotation, stats);
    addListStats(m_tags[i].m_scale, stats);
  }
}
