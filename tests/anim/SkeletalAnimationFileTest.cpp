// Animation files: the header words of each version and the versions refused, tracks sorted
// by signed hash, root motion with each combination of lists, tags found by name and their
// matrices, statistics, and a file cut short at every byte or with a list reaching past
// the key block refused.
#include "anim/SkeletalAnimationFile.h"
#include "core/CString.h"
#include "tests/anim/AnimTestSupport.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <cstring>
#include <vector>

namespace {

// Three tracks and a tag, with root motion: a walk along +Z turning about Y.
SAnimationFileDesc walkingFile(int version) {
  // Keys stand at frames 0 and 30, the first and last of the 31 frames. The inner -1 leaves a
  // list's key count as it is and a track's outer -1 its kind; the refusal tests set these
  // overrides to write files that contradict themselves.
  SAnimationFileDesc desc;
  desc.version = version;
  desc.frameCount = 31;
  desc.tracks.push_back({"spine", {KF_ANGLE_Y, {storedKey(0, 0), storedKey(30, 8192)}, -1}, -1});
  desc.tracks.push_back({"hips", {KF_POSITION, {valueKey(0, 0, 1, 0), valueKey(30, 0, 2, 0)}, -1}, -1});
  // A second track for the hips, of another kind: the sorting test relies on this bone having two.
  desc.tracks.push_back({"hips", {KF_QUAT, {valueKey(0, 1, 0, 0, 0)}, -1}, -1});
  desc.rootTranslation = {KF_POSITION, {valueKey(0, 0, 0, 0), valueKey(30, 0, 0, 3)}, -1};
  // Stored angles run 65536 to a full turn, so 16384 is 90 degrees. With the translation the root
  // covers 3 units along +Z and 90 degrees over the 30 frames, 1.5 units and 45 degrees at frame
  // 15.
  desc.rootRotation = {KF_HPB, {storedKey(0, 0, 0, 0), storedKey(30, 16384, 0, 0)}, -1};
  SAnimTagDesc tag;
  tag.name = "Blade";
  tag.bone = "hips";
  tag.position = {KF_POSITION, {valueKey(0, 1, 2, 3)}, -1};
  tag.rotation = {KF_HPB, {storedKey(0, 0, 0, 8192)}, -1};
  tag.scale = {KF_SCALE, {valueKey(0, 2, 2, 2)}, -1};
  desc.tags.push_back(tag);
  return desc;
}

TEST(SkeletalAnimationFile, VersionsThreeToSevenReadTheirOwnHeaderWords) {
  for (int version = 3; version <= 7; ++version) {
    const Bytes bytes = writeAnimationFile(walkingFile(version));
    // Version 3 has no ignored words, 4 the two after the tag count, 5 on all three.
    const size_t headerWords = version == 3 ? 5 : version == 4 ? 7 : 8;
    uint32_t keyBytes = 0;
    std::memcpy(&keyBytes, &bytes[(headerWords - 1) * 4], 4);
    // The header's last word is the size of the key block, and the file must add up to the byte:
    // for version 7, 32 of header, 140 of keys, three track records of 32, then 8 and 60 more make
    // 336. A wrong header length would read another word as the key size and break the sum.
    EXPECT_EQ(headerWords * 4 + keyBytes + 3 * 32 + 8 + 60, bytes.size()) << version;
    auto file = readAnimationBytes(bytes);
    ASSERT_TRUE(file) << version;
    EXPECT_EQ(file->getFrameCount(), 31) << version;
    EXPECT_EQ(file->getTrackCount(), 3) << version;
    EXPECT_EQ(file->getTagCount(), 1) << version;
  }
}

TEST(SkeletalAnimationFile, VersionsOutsideThreeToSevenAreRefusedByName) {
  const struct {
    // Below 3 is called legacy and above 7 incorrect. The -1 shows that the version is compared as
    // a signed number: unsigned, it would be far above 7 and get the other message.
    int version;
    const char* szError;
  } cases[] = {{2, "Legacy version 2 not supported.  Current version is 7."},
               {8, "Incorrect version 8.  Current version is 7."},
               {-1, "Legacy version -1 not supported.  Current version is 7."}};
  for (const auto& c : cases) {
    std::string refusal;
    EXPECT_FALSE(readAnimationBytes(writeAnimationFile(walkingFile(c.version)), &refusal)) << c.version;
    EXPECT_EQ(refusal, c.szError);
  }
}

TEST(SkeletalAnimationFile, TracksComeOutSortedBySignedHashWithABonesTracksSideBySide) {
  SAnimationFileDesc desc = walkingFile(7);
  // Names whose hashes have the top bit set sort before small positive ones.
  for (const char* name : {"b", "a", "neck", "tail", "spine2", "head", "hand_r", "hand_l"})
    desc.tracks.push_back({name, {KF_POSITION, {valueKey(0, 1, 1, 1)}, -1}, -1});
  auto file = readAnimationFile(desc);
  ASSERT_TRUE(file);
  // Without a negative hash among the names the order below would hold for an unsigned sort too,
  // and the test would prove nothing about the sign.
  bool bSawNegative = false;
  for (int i = 0; i < file->getTrackCount(); ++i) {
    bSawNegative |= file->getTracks()[i].m_boneHash < 0;
    if (i > 0) {
      EXPECT_LE(file->getTracks()[i - 1].m_boneHash, file->getTracks()[i].m_boneHash) << i;
    }
  }
  EXPECT_TRUE(bSawNegative) << "the names give hashes of both signs";
  const int32_t hips = static_cast<int32_t>(computeStringHashIgnoreCase("HIPS", 0));
  int first = -1;
  for (int i = 0; i < file->getTrackCount(); ++i)
    if (file->getTracks()[i].m_boneHash == hips && first < 0) first = i;
  ASSERT_GE(first, 0);
  // The first hit starts the run of equal hashes; the hips' other track must follow at once, with
  // no other bone's track between.
  EXPECT_EQ(file->getTracks()[first + 1].m_boneHash, hips);
}

TEST(SkeletalAnimationFile, RootMotionReportsWhatItsListsHold) {
  struct SCase {
    const char* szWhat;
    bool bTranslation, bRotation;
    float from, to;
    // Bit 1 reports movement, bit 2 turning, 3 both. A span of no length reports 0 although both
    // lists hold keys.
    int bits;
    CVector move;
    float turnAngle;
  } cases[] = {
      {"no lists", false, false, 0.0f, 30.0f, 0, CVector(0, 0, 0), 0.0f},
      {"translation only", true, false, 0.0f, 30.0f, 1, CVector(0, 0, 3), 0.0f},
      {"rotation only", false, true, 0.0f, 30.0f, 2, CVector(0, 0, 0), 1.5707964f},
      // Halfway the root has turned 45 degrees: the second half's movement along +Z, seen
      // from there, points back and to the side.
      {"both, from halfway", true, true, 15.0f, 30.0f, 3, CVector(-1.0606602f, 0, 1.0606602f), 0.7853982f},
      {"from a time to itself", true, true, 5.0f, 5.0f, 0, CVector(0, 0, 0), 0.0f},
  };
  for (const SCase& c : cases) {
    SAnimationFileDesc desc = walkingFile(7);
    if (!c.bTranslation) desc.rootTranslation.keys.clear();
    if (!c.bRotation) desc.rootRotation.keys.clear();
    auto file = readAnimationFile(desc);
    ASSERT_TRUE(file);
    // The nines show that both results are written in any case: with no list, or no span, they
    // must come back as zero movement and no turn.
    CVector move(9, 9, 9);
    CQuat turn(9, 9, 9, 9);
    // From halfway, the root goes from Z 1.5 to 3 while already turned 45 degrees. Those 1.5 units
    // seen in the turned frame are 1.5 * 0.7071 = 1.0607 on X and on Z, X negative, and the turn
    // left is 90 - 45 = 45 degrees, 0.7853982 radians.
    EXPECT_EQ(file->sumCanceledMovement(c.from, c.to, &move, &turn), c.bits) << c.szWhat;
    EXPECT_TRUE(sameVector(move, c.move, 1e-4f)) << c.szWhat;
    EXPECT_TRUE(sameRotation(turn, quatRotAxis(c.turnAngle, kUnitVectorY), 1e-4f)) << c.szWhat;
  }
}

TEST(SkeletalAnimationFile, TagsAreFoundInAnyCaseAndGiveTheirMatrices) {
  auto file = readAnimationFile(walkingFile(7));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->findTagByName("blade"), 0);
  EXPECT_EQ(file->findTagByName("BLADE"), 0);
  EXPECT_EQ(file->findTagByName("hilt"), -1);
  const CSkeletalAnimationFile::STag& tag = file->getTag(0);
  EXPECT_EQ(tag.m_boneHash, static_cast<int32_t>(computeStringHashIgnoreCase("hips", 0)));
  for (bool bMirror : {false, true}) {
    const CXForm m = tag.getTagToBoneMatrixForFrame(0.0f, bMirror);
    // A bank of 45 degrees about Z, mirrored with w and x negated, rows scaled by 2.
    CQuat turn = quatRotAxis(0.7853982f, kUnitVectorZ);
    // For 45 degrees about Z, w is 0.9239 and z 0.3827. Negating w gives (-0.9239, 0, 0, 0.3827),
    // the same rotation as (0.9239, 0, 0, -0.3827): a bank of 45 degrees the other way.
    if (bMirror) turn = CQuat(-turn.w, -turn.x, turn.y, turn.z);
    CXForm expected = quat2xform(turn);
    // The scale lengthens the rotated axes, not the offset: the rows double while the position
    // keeps its 1, 2, 3, but for the sign of X when mirrored.
    for (int row = 0; row < 3; ++row)
      EXPECT_TRUE(sameVector(m.row(row), expected.row(row) * 2.0f, 1e-4f)) << bMirror << " row " << row;
    EXPECT_EQ(m.extractTrans(), CVector(bMirror ? -1.0f : 1.0f, 2, 3)) << bMirror;
  }
}

TEST(SkeletalAnimationFile, StatisticsCountEveryListsKeysAndPaddedBytes) {
  auto file = readAnimationFile(walkingFile(7));
  ASSERT_TRUE(file);
  SSkeletalAnimationFileStats stats = {0, 0, 0};
  file->getStats(&stats);
  EXPECT_EQ(stats.m_keyCount, 2 + 2 + 1 + 2 + 2 + 3);
  // The key lists come to 140 bytes, the size of the key block. A position or scale key takes 16
  // bytes, an angle key 4 and an HPB key 8; the single quaternion key accounts for 12.
  EXPECT_EQ(stats.m_keyDataBytes, 8 + 32 + 12 + 32 + 16 + (16 + 8 + 16));
  EXPECT_GT(stats.m_objectBytes, static_cast<int32_t>(sizeof(CSkeletalAnimationFile)));
}

TEST(SkeletalAnimationFile, AFileCutShortAtAnyByteIsRefused) {
  // These three stand for the header lengths of 5, 7 and 8 words; versions 5 and 6 have the same
  // length as 7.
  for (int version : {3, 4, 7}) {
    const Bytes whole = writeAnimationFile(walkingFile(version));
    // The whole size is left out, as that file loads. Version 7's 336 bytes give cuts of 0 to 335,
    // so the end falls in the header, the keys and the records, and inside single words.
    for (size_t size = 0; size < whole.size(); ++size) {
      std::string refusal;
      EXPECT_FALSE(readAnimationBytes(Bytes(whole.begin(), whole.begin() + static_cast<long>(size)), &refusal))
          << "version " << version << " cut to " << size;
      EXPECT_FALSE(refusal.empty());
    }
  }
}

TEST(SkeletalAnimationFile, ListsTagsAndNamesThatDoNotFitAreRefused) {
  struct SCase {
    const char* szWhat;
    // Lambdas without a capture convert to this plain function pointer. Each spoils a description
    // that would otherwise load, so the refusal can come from that change alone.
    void (*change)(SAnimationFileDesc&);
    const char* szError;
  } cases[] = {
      {"a track's keys past the block", [](SAnimationFileDesc& d) { d.tracks[1].keys.countOverride = 9; },
       "CSkeletalAnimationFile::loadStreamBinary - track 1: 9 keys of kind 0 reach past the key data"},
      {"a tag's scale past the block", [](SAnimationFileDesc& d) { d.tags[0].scale.countOverride = 2; },
       "CSkeletalAnimationFile::loadStreamBinary - tag scale 0: 2 keys of kind 1 reach past the key data"},
      {"root motion past the block", [](SAnimationFileDesc& d) { d.rootRotation.countOverride = 70000; },
       "CSkeletalAnimationFile::loadStreamBinary - root rotation 0: 70000 keys, at most 32767"},
      {"an unknown key kind", [](SAnimationFileDesc& d) { d.tracks[0].kindOverride = 11; },
       "CSkeletalAnimationFile::loadStreamBinary - track 0: key kind 11 is unknown"},
      {"a kind that wraps to a known one in 16 bits", [](SAnimationFileDesc& d) { d.tracks[0].kindOverride = 65538; },
       "CSkeletalAnimationFile::loadStreamBinary - track 0: key kind 65538 is unknown"},
      {"more tracks than the file holds", [](SAnimationFileDesc& d) { d.trackCountOverride = 0x10000000; },
       "CSkeletalAnimationFile::loadStreamBinary - 268435456 tracks and 1 tags do not fit the file"},
      {"a key block larger than the file", [](SAnimationFileDesc& d) { d.keyDataSizeOverride = 0x7FFFFFFF; },
       "CSkeletalAnimationFile::loadStreamBinary - counts 31 frames, 3 tracks, 1 tags, 2147483647 key bytes do not "
       "fit the file"},
      // Positions and scales that are no number, or past the world's reach, would carry the
      // bones (and what hangs on them) out of the world.
      {"a position key that is no number", [](SAnimationFileDesc& d) { d.tracks[1].keys.keys[1].value[1] = NAN; },
       "CSkeletalAnimationFile::loadStreamBinary - track 1: key 1 of kind 0 holds nan"},
      {"root motion past the world", [](SAnimationFileDesc& d) { d.rootTranslation.keys[1].value[2] = 1e30f; },
       "CSkeletalAnimationFile::loadStreamBinary - root translation 0: key 1 of kind 0 holds 1e+30"},
      {"an infinite scale", [](SAnimationFileDesc& d) { d.tags[0].scale.keys[0].value[0] = -INFINITY; },
       "CSkeletalAnimationFile::loadStreamBinary - tag scale 0: key 0 of kind 1 holds -inf"},
      // A clip's frames must be ones its keys can stand on: the root rotation keys frames
      // in 16 bits, a smallest-three track in 14. A count past that (a float's bits read
      // as the count) would hold the last pose for ever.
      {"a frame count no key can reach", [](SAnimationFileDesc& d) { d.frameCount = 0x7FC00000; },
       "CSkeletalAnimationFile::loadStreamBinary - 2143289344 frames are more than its keys can reach (32768 at most)"},
      {"one frame past a 16-bit key", [](SAnimationFileDesc& d) { d.frameCount = 32769; },
       "CSkeletalAnimationFile::loadStreamBinary - 32769 frames are more than its keys can reach (32768 at most)"},
      {"one frame past a smallest-three key",
       [](SAnimationFileDesc& d) {
         // 14 bits number the frames 0 to 16383, so 16384 frames are the most. The added track has
         // no keys: its kind alone lowers the limit from 32768.
         d.frameCount = 16385;
         d.tracks.push_back({"neck", {KF_QUAT3, {}, -1}, -1});
       },
       "CSkeletalAnimationFile::loadStreamBinary - 16385 frames are more than its keys can reach (16384 at most)"},
  };
  for (const SCase& c : cases) {
    SAnimationFileDesc desc = walkingFile(7);
    c.change(desc);
    std::string refusal;
    EXPECT_FALSE(readAnimationBytes(writeAnimationFile(desc), &refusal)) << c.szWhat;
    EXPECT_EQ(refusal, c.szError) << c.szWhat;
  }
  // A bone name that fills its field leaves no terminator.
  Bytes bytes = writeAnimationFile(walkingFile(7));
  // The track records follow the header and the key block: 32 + 140 = 172. The terms after the
  // header are the sizes of the key lists, the tag's 40 last.
  const size_t firstTrack = 8 * 4 + 8 + 32 + 12 + 32 + 16 + 40;
  // Proves the offset before bytes are overwritten there; a change of layout in the writer stops
  // the test here.
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[firstTrack])), "spine");
  // The name field is 24 bytes. Filled to the end, it would let a reader that counts on the
  // terminator run on into the next field.
  std::memset(&bytes[firstTrack], 'x', 24);
  std::string refusal;
  EXPECT_FALSE(readAnimationBytes(bytes, &refusal));
  EXPECT_EQ(refusal, "CSkeletalAnimationFile::loadStreamBinary - track 0: the bone name is cut short or not ended");
}

// The longest clips the keys can reach load.
TEST(SkeletalAnimationFile, FrameCountsUpToTheLastFrameTheKeysCanReachLoad) {
  // The walk's keys still stand at frame 30 when the count is 0 or 1: keys past the end are no
  // reason to refuse. 32768 frames end at frame 32767, the highest a signed 16-bit key can name.
  for (int frames : {0, 1, 32768}) {
    SAnimationFileDesc desc = walkingFile(7);
    desc.frameCount = frames;
    auto file = readAnimationFile(desc);
    ASSERT_TRUE(file) << frames;
    EXPECT_EQ(file->getFrameCount(), frames);
  }
  SAnimationFileDesc smallestThree = walkingFile(7);
  smallestThree.frameCount = 16384;
  smallestThree.tracks.push_back({"neck", {KF_QUAT3, {}, -1}, -1});
  EXPECT_TRUE(readAnimationFile(smallestThree));
}

// A file refused by name says which file, after the reason its reader gave.
TEST(SkeletalAnimationFile, AFileRefusedByNameIsNamed) {
  CTempDisc disc;
  SAnimationFileDesc endless = walkingFile(7);
  endless.frameCount = 0x7FC00000;
  disc.write("animations/pcs/endless.ani", writeAnimationFile(endless));
  disc.write("animations/pcs/idle_UI.ani", writeAnimationFile(walkingFile(237)));
  const struct {
    const char* szName;
    const char* szError;
  } cases[] = {
      {"pcs\\endless.ani",
       "CSkeletalAnimationFile::loadStreamBinary - 2143289344 frames are more than its keys can reach (32768 at "
       "most) (in animations\\pcs\\endless.ani)"},
      {"pcs\\idle_UI.ani", "Incorrect version 237.  Current version is 7. (in animations\\pcs\\idle_UI.ani)"},
  };
  for (const auto& c : cases) {
    CSkeletalAnimationFile file;
    DynamicString error;
    EXPECT_FALSE(file.loadBinary(c.szName, error));
    EXPECT_STREQ(error, c.szError);
    // The 2143289344 read from the first file's header must not stay behind in the refused object.
    EXPECT_EQ(file.getFrameCount(), 0);
  }
}

TEST(SkeletalAnimationFile, LoadingByNameReadsTheAnimationsFolderAndKeepsTheName) {
  CTempDisc disc;
  disc.write("animations/walk.ani", writeAnimationFile(walkingFile(7)));
  CSkeletalAnimationFile file;
  DynamicString error;
  // The disc holds walk.ani in small letters: the lookup ignores case, and the object keeps the
  // name as it was asked for.
  ASSERT_TRUE(file.loadBinary("WALK.ani", error)) << static_cast<const char*>(error);
  EXPECT_STREQ(file.getName(), "WALK.ani");
  // The first is not there. The other two would lead to the existing walk.ani, by climbing out of
  // the folder or by a path from the root, and are refused with the same text as a missing file.
  for (const char* name : {"run.ani", "../animations/walk.ani", "\\animations\\walk.ani"}) {
    EXPECT_FALSE(file.loadBinary(name, error)) << name;
    EXPECT_EQ(std::string(error), std::string("Can't open 'animations\\") + name + "'");
    EXPECT_STREQ(file.getName(), "") << "a failed load leaves the file cleared";
  }
  const std::string longName(200, 'a');
  EXPECT_FALSE(file.loadBinary(longName.c_str(), error)) << "a name longer than the file's name field";
}

}  // namespace
