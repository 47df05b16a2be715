// Soft-body description files: writer-made ".sbs" files of every record form load with
// the right fields (the reset values where a form has none, version 8 weights, names cut
// to 23 characters, attachments from version 12), bad files are refused with a message
// and nothing kept, and the bone-simulation file cache finds, keeps and refuses files.
#include "anim/SkeletalSimFileCache.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/SoftBody.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/SoftBodyWriter.h"

namespace {

// Descriptions are built in memory, turned into text by the writer, in two cases damaged by a text
// edit, and read back through a memory stream. The checks then compare the loaded bones and
// attachments, or the exact message of a refusal, with what the description should give. The last
// test goes another way: it writes files to a temporary disc and loads them by name, which passes
// through a static cache shared by all sims. That cache outlives the sim, so the test empties it
// at its end.
bool loadSoftBodyText(CSoftBodySim& sim, const std::string& text, String& error) {
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  return sim.load(stream, error);
}

// The optional fields hold values unlike the ones expected from a form that lacks them, such as
// weight 22 against 16 or hinge axis 0 against 1. A field that was skipped by mistake, or read
// from the wrong place, therefore shows up.
SSoftBodyFileBone distinctSoftBodyBone() {
  SSoftBodyFileBone bone;
  bone.name = "Spine";
  bone.tip[0] = 0.25f, bone.tip[1] = 0.5f, bone.tip[2] = 2.0f;
  bone.limits[0][0] = -1.0f, bone.limits[0][1] = 1.5f;
  bone.limits[1][0] = -0.75f, bone.limits[1][1] = 0.5f;
  bone.limits[2][0] = -0.125f, bone.limits[2][1] = 0.375f;
  bone.offset[0] = 0.1f, bone.offset[1] = 0.2f, bone.offset[2] = 0.3f;
  bone.dimensions[0] = 0.75f, bone.dimensions[1] = 0.625f, bone.dimensions[2] = 1.5f;
  bone.weight = 22.0f;
  bone.jointKind = 2;
  bone.hingeAxis = 0;
  bone.shape = 1;
  bone.freeze = 1;
  bone.lockMotor = 1;
  bone.fixedERP = 0.25f;
  bone.fixedCFM = 0.05f;
  return bone;
}

}  // namespace

TEST(SoftBodyFile, EachVersionReadsItsRecordAndKeepsTheResetValuesOfTheRest) {
  // The flags tell which groups of fields a version's record carries; a cleared flag means the
  // reset value is expected after loading.
  struct SCase {
    int version;
    bool bThirdLimits, bOffset, bWeight, bJoint, bShape, bFreeze, bLock, bFixed;
    float weight;  // what the bone weighs after loading
  };
  // Going down the table the record loses fields step by step. Versions 12 and 11 have the same
  // bone record and differ in the attachments. Version 8 carries a weight, yet its bones end up at
  // 16 and not at the 22 that was written.
  const SCase cases[] = {
      {13, true, true, true, true, true, true, true, true, 22.0f},
      {12, true, true, true, true, true, true, true, false, 22.0f},
      {11, true, true, true, true, true, true, true, false, 22.0f},
      {10, true, true, true, true, true, true, false, false, 22.0f},
      {9, true, true, true, true, true, false, false, false, 22.0f},
      {8, true, true, true, true, true, false, false, false, 16.0f},
      {7, true, true, true, true, true, false, false, false, 22.0f},
      {6, false, true, true, true, true, false, false, false, 22.0f},
      {5, false, true, true, true, true, false, false, false, 22.0f},
      {4, false, true, true, true, false, false, false, false, 22.0f},
      {3, false, true, true, false, false, false, false, false, 22.0f},
      {2, false, true, false, false, false, false, false, false, 16.0f},
      {1, false, false, false, false, false, false, false, false, 16.0f},
  };
  for (const SCase& c : cases) {
    SSoftBodyFileDesc desc;
    desc.version = c.version;
    desc.bones = {distinctSoftBodyBone(), distinctSoftBodyBone()};
    desc.bones[1].name = "Head";
    // The attachment is described for every version, so the test also shows that forms before 12
    // load without one.
    desc.attachments = {{"Spine", "Head"}};
    CSoftBodySim sim;
    DynamicString error;
    ASSERT_TRUE(loadSoftBodyText(sim, writeSoftBodyText(desc), error)) << c.version << ": " << (const char*)error;
    ASSERT_EQ(sim.getBoneCount(), 2) << c.version;
    EXPECT_EQ(sim.getVersion(), c.version);
    const CSoftBodyBone& b = *sim.getBone(0);
    EXPECT_STREQ(b.m_szName, "Spine");
    EXPECT_STREQ(sim.getBone(1)->m_szName, "Head");
    EXPECT_EQ(b.m_vecTip, CVector(0.25f, 0.5f, 2.0f)) << c.version;
    EXPECT_EQ(b.m_afLimits[0][0], -1.0f);
    EXPECT_EQ(b.m_afLimits[1][1], 0.5f);
    // The reset limits are inverted, the low one far above the high one, which tells them apart
    // from any range a file would sensibly give.
    EXPECT_EQ(b.m_afLimits[2][0], c.bThirdLimits ? -0.125f : 9999.9f) << c.version;
    EXPECT_EQ(b.m_afLimits[2][1], c.bThirdLimits ? 0.375f : -9999.9f) << c.version;
    // The oldest form has no offset: the body sits half the tip along the bone.
    const CVector offset = c.bOffset ? CVector(0.1f, 0.2f, 0.3f) : CVector(0.0f, 0.0f, b.m_vecTip.length() * 0.5f);
    // For the tip used here the length is about 2.077, so a version 1 bone gets an offset of about
    // 1.038 along z.
    EXPECT_EQ(b.m_vecOffset, offset) << c.version;
    EXPECT_EQ(b.m_afDimensions[2], 1.5f);
    EXPECT_EQ(b.m_fWeight, c.weight) << c.version;
    EXPECT_EQ(b.m_nJointKind, c.bJoint ? 2 : 0) << c.version;
    EXPECT_EQ(b.m_nHingeAxis, c.bJoint ? 0 : 1) << c.version;
    EXPECT_EQ(b.m_nShape, c.bShape ? 1 : 0) << c.version;
    EXPECT_EQ(b.freezeMe, c.bFreeze ? 1 : 0) << c.version;
    EXPECT_EQ(b.m_nLockMotor, c.bLock ? 1 : 0) << c.version;
    EXPECT_EQ(b.m_fFixedERP, c.bFixed ? 0.25f : 0.5f) << c.version;
    EXPECT_EQ(b.m_fFixedCFM, c.bFixed ? 0.05f : 0.1f) << c.version;
    // An assertion, not an expectation, because the lines after it read attachment 0.
    ASSERT_EQ(sim.getAttachmentCount(), c.version >= 12 ? 1 : 0) << c.version;
    if (c.version >= 12) {
      EXPECT_STREQ(sim.getAttachment(0)->aszNames[0], "Spine");
      EXPECT_STREQ(sim.getAttachment(0)->aszNames[1], "Head");
    }
  }
}

TEST(SoftBodyFile, ALongNameKeeps23CharactersAndTheRestOfItsLineIsDropped) {
  SSoftBodyFileDesc desc = chainSoftBodyFile(2);
  desc.bones[0].name = "Bip01_LeftForeArmTwist_Extra_Long";
  CSoftBodySim sim;
  DynamicString error;
  ASSERT_TRUE(loadSoftBodyText(sim, writeSoftBodyText(desc), error)) << (const char*)error;
  // The 23 characters end with the underscore after "Twist". The second bone's name shows that the
  // leftover "Extra_Long" was not taken for the next item.
  EXPECT_STREQ(sim.getBone(0)->m_szName, "Bip01_LeftForeArmTwist_");
  EXPECT_STREQ(sim.getBone(1)->m_szName, "bone1");
}

TEST(SoftBodyFile, BadFilesAreRefusedWithAMessageAndNothingKept) {
  struct SCase {
    const char* szWhat;
    std::string text;
    const char* szError;
  };
  // One bone more than the limit of 32, with all 33 really present in the text.
  SSoftBodyFileDesc tooMany = chainSoftBodyFile(33);
  SSoftBodyFileDesc negative = chainSoftBodyFile(1);
  // The count line claims 2147483647 bones while one is listed, so the refusal has to come from
  // the count itself, before any storage is sized by it or bones are read.
  negative.boneCountOverride = 0x7FFFFFFF;
  SSoftBodyFileDesc attachments = chainSoftBodyFile(2);
  attachments.attachments.assign(11, {"bone0", "bone1"});
  SSoftBodyFileDesc negativeAttachments = chainSoftBodyFile(2);
  negativeAttachments.attachmentCountOverride = 0;
  std::string negativeText = writeSoftBodyText(negativeAttachments);
  // The override of 0 gives the attachment count a line of its own that can be found in the text.
  // Searching from the end finds that line and not an earlier 0 among the bones' items.
  negativeText.replace(negativeText.rfind("\n0\n"), 3, "\n-3\n");
  SSoftBodyFileDesc moreBonesThanListed = chainSoftBodyFile(2);
  // Three bones are claimed and two written. The message counts from 0, so "bone 2" is the third.
  // In version 12 or later an attachment section would follow, and the reader would not meet the
  // end of the file at this point.
  moreBonesThanListed.boneCountOverride = 3;
  moreBonesThanListed.version = 11;  // nothing after the bones
  SSoftBodyFileDesc badItem = chainSoftBodyFile(2);
  std::string badItemText = writeSoftBodyText(badItem);
  // The pattern is ten characters long, newline included, and its first match lies in the first
  // bone. Replacing the middle number with a letter leaves the line count as it was, so the format
  // is at fault and not a missing line.
  badItemText.replace(badItemText.find("0.5,0.5,0\n"), 10, "0.5,x,0\n");
  const SCase cases[] = {
      {"empty", "", "CSoftBodySim::load - the version is missing"},
      {"no version", "; soft body\nversion\n", "CSoftBodySim::load - the version is missing"},
      {"33 bones", writeSoftBodyText(tooMany), "CSoftBodySim::load - 33 bones, more than 32 or negative"},
      {"huge count", writeSoftBodyText(negative), "CSoftBodySim::load - 2147483647 bones, more than 32 or negative"},
      {"11 attachments", writeSoftBodyText(attachments),
       "CSoftBodySim::load - 11 attachments, more than 10 or negative"},
      {"negative attachments", negativeText, "CSoftBodySim::load - -3 attachments, more than 10 or negative"},
      {"a bone short", writeSoftBodyText(moreBonesThanListed), "CSoftBodySim::load - the file ends before bone 2"},
      {"item out of format", badItemText,
       "CSoftBodyBone::load - bone 'bone0': item 6 is missing or out of format"},
  };
  for (const SCase& c : cases) {
    CSoftBodySim sim;
    DynamicString error;
    EXPECT_FALSE(loadSoftBodyText(sim, c.text, error)) << c.szWhat;
    EXPECT_STREQ((const char*)error, c.szError) << c.szWhat;
    // The counts must be 0 even where the failure comes late, as with 11 attachments, when the
    // bones before them were well formed.
    EXPECT_EQ(sim.getBoneCount(), 0) << c.szWhat;
    EXPECT_EQ(sim.getAttachmentCount(), 0) << c.szWhat;
  }
}

TEST(SoftBodyFile, AFileCutAtAnyLineIsRefused) {
  // The versions sample record forms with and without attachments, third limits and the later
  // fields.
  for (int version : {13, 12, 7, 6, 1}) {
    SSoftBodyFileDesc desc = chainSoftBodyFile(2);
    desc.version = version;
    desc.attachments = {{"bone0", "bone1"}};
    const std::string text = writeSoftBodyText(desc);
    // Each cut keeps the newline, so the text ends between two lines. For "a\nb\nc\n" the cuts
    // fall after a and after b; the final newline ends the loop, since cutting there would leave
    // the file whole. The loop relies on the text ending in a newline.
    for (size_t cut = text.find('\n'); cut + 1 < text.size(); cut = text.find('\n', cut + 1)) {
      CSoftBodySim sim;
      DynamicString error;
      EXPECT_FALSE(loadSoftBodyText(sim, text.substr(0, cut + 1), error)) << version << " cut at " << cut;
      EXPECT_STRNE((const char*)error, "") << version << " cut at " << cut;
      EXPECT_EQ(sim.getBoneCount(), 0);
    }
  }
}

TEST(SoftBodyFile, TheCacheLoadsFromTheSkeletalFolderOnceAndRefusesWhatItCannotFind) {
  CTempDisc disc;
  disc.write("skeletal/guard.sbs", writeSoftBodyFile(chainSoftBodyFile(3)));
  // This file does exist, but outside the skeletal folder. It has one bone instead of three, so
  // loading it by mistake could not pass for the right one.
  disc.write("guard_outside.sbs", writeSoftBodyFile(chainSoftBodyFile(1)));
  CSoftBodySim sim;
  DynamicString error;
  ASSERT_TRUE(sim.load("guard.sbs", error)) << (const char*)error;
  EXPECT_EQ(sim.getBoneCount(), 3);
  // Found again in memory, by a name of another case, after the disc lost it.
  disc.remove("skeletal/guard.sbs");
  ASSERT_TRUE(sim.load("GUARD.SBS", error)) << (const char*)error;
  EXPECT_EQ(sim.getBoneCount(), 3);
  // Two loads under differently cased names share one entry.
  EXPECT_EQ(CSkeletalSimFileCache::getCount(), 1);
  struct SCase {
    const char* szName;
    const char* szError;
  };
  // The names that climb out of the folder or start at the root must fail like a missing file,
  // with either kind of slash. The message repeats the name just as it was given.
  const SCase cases[] = {
      {"missing.sbs", "Can't find file missing.sbs"},
      {"..\\guard_outside.sbs", "Can't find file ..\\guard_outside.sbs"},
      {"../guard_outside.sbs", "Can't find file ../guard_outside.sbs"},
      {"\\guard_outside.sbs", "Can't find file \\guard_outside.sbs"},
      {"", "Can't find file "},
  };
  for (const SCase& c : cases) {
    EXPECT_FALSE(sim.load(c.szName, error)) << c.szName;
    EXPECT_STREQ((const char*)error, c.szError);
  }
  // A name of 80 characters must be refused too, and the count after it shows that no failed
  // lookup left an entry.
  const std::string longName(80, 'a');
  EXPECT_FALSE(sim.load(longName.c_str(), error));
  EXPECT_EQ(CSkeletalSimFileCache::getCount(), 1);
  CSkeletalSimFileCache::reset();
  EXPECT_EQ(CSkeletalSimFileCache::getCount(), 0);
}
