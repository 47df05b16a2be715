// Bone simulation and cloth on a strip of two bones hanging from a root that carries a
// collision shape: every cloth file version's lines, refusals of bad files, lengths and
// links kept, shapes pushing tips out, the ground modes, rest and waking, forces, and the
// simulation file cache with its package chunks.
#include "anim/BoneSim.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalSimFileCache.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "io/MemoryStream.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tools/ClothWriter.h"

#include <string>

namespace {

// Runs the loader over the text.
bool loadClothText(CClothSim& cloth, const std::string& text, DynamicString& error) {
  // The stream reads from the text's own buffer and is gone when this returns, so the text has to
  // live no longer than the call. Loading from a stream also leaves the simulation file cache out
  // of it.
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  return cloth.load(stream, error);
}

// root at the origin; cloth1 a unit above it; cloth2 a unit forward of cloth1.
class ClothStrip : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_disc.write("skeletal/strip.skb", writeSkeletonFile(stripSkeleton()));
    SDeformableModelDesc model = boneOffsetsModel("strip.skl", {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}});
    // Entry i names the child that bone i points at: the root at bone 1, cloth1 at bone 2, and
    // cloth2, the end of the strip, at none.
    model.orientChildren = {1, 2, -1};
    m_disc.write("skeletal/strip.bfm", writeDeformableModel(model));
    m_instance.setModelName("strip.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }
  // The instance drops its model before the base is torn down. The simulation files are held in a
  // static cache, which is emptied so that one test's files are not found by the next.
  void TearDown() override {
    m_instance.setModelPtr(nullptr);
    CSkeletalSimFileCache::reset();
    CSkinnedModelFixture::TearDown();
  }
  static SSkeletonFileDesc stripSkeleton() {
    SSkeletonFileDesc file = skeletonOfBones({"root", "cloth1", "cloth2"}, {-1, 0, 1});
    file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    return file;
  }
  // Writes the description as a cloth file, loads it and ties it to the strip, in that order,
  // since setup works on what load has read. It may be called again on the same cloth, as the
  // ground test does for each row, to start over.
  void loadAndSetUp(const SClothFileDesc& desc) {
    DynamicString error;
    ASSERT_TRUE(loadClothText(m_cloth, writeClothText(desc), error)) << static_cast<const char*>(error);
    ASSERT_TRUE(m_cloth.setup(&m_instance, error));
  }
  // Each step poses the animation first and then lets the cloth move the bones, so a frame starts
  // from the animated pose and not from what the cloth left in the matrices.
  void steps(int count, int groundMode = 0) {
    for (int i = 0; i < count; ++i) {
      m_instance.poseToAnimation();
      m_cloth.process(1.0f / 30.0f, &m_instance, nullptr, nullptr, nullptr, groundMode);
    }
  }

  CDeformableModelInstance m_instance;
  CClothSim m_cloth;
};

TEST(ClothFile, EveryVersionReadsItsLineFormat) {
  // The same description is written in all 18 versions. A version that has no place for a field
  // must leave the loader's default there, so the expectations switch at the version that brings
  // the field in.
  for (int version = 0; version <= 17; ++version) {
    SCOPED_TRACE(version);
    SClothFileDesc desc = twoBoneClothStrip(version);
    SClothFileBone& b = desc.bones[1];
    // Each value set here that depends on the version differs from its default, for example
    // gravity 10 against 32, so a field that was skipped can be told from one that was read.
    b.stiffness = 2.0f;
    b.damping = 0.5f;
    b.gravity = 10.0f;
    b.inertia = 0.25f;
    b.collide = 1;
    b.tip[1] = 3.0f;
    b.radius = 0.2f;
    b.pitchMax = 0.7f;
    b.groundFriction = 0.9f;
    b.limitAngles = 1;
    b.segmentCollide = 1;
    b.segmentRadius = 0.3f;
    b.verlet = 1;
    desc.links[0].a = 0;
    desc.links[0].b = 1;
    desc.linkScale = 1.5f;
    CClothSim cloth;
    DynamicString error;
    ASSERT_TRUE(loadClothText(cloth, writeClothText(desc), error)) << static_cast<const char*>(error);
    // The loader leaves the version in this global.
    EXPECT_EQ(currentVersion, version);
    ASSERT_EQ(cloth.m_simBoneCount, 2);
    const SBoneSim& read = cloth.m_simBones[1];
    EXPECT_EQ(read.m_stiffness, 2.0f);
    EXPECT_EQ(read.m_damping, 0.5f);
    EXPECT_EQ(read.m_gravity, version >= 3 ? 10.0f : 32.0f);
    EXPECT_EQ(read.m_inertia, version >= 5 ? 0.25f : 0.01f);
    EXPECT_EQ(read.m_collide, version >= 6 ? 1 : 0);
    EXPECT_EQ(read.m_tipOffset.y, version >= 4 ? 3.0f : 0.0f);
    EXPECT_EQ(read.m_radius, version >= 10 ? 0.2f : 0.0625f);
    EXPECT_EQ(read.m_pitchMax, version >= 11 ? 0.7f : 9999.9f);
    EXPECT_EQ(read.m_groundFriction, version >= 11 ? 0.9f : 0.5f);
    EXPECT_EQ(read.m_limitAngles, version >= 12 ? 1 : 0);
    EXPECT_EQ(read.m_segmentCollide, version >= 14 ? 1 : 0);
    EXPECT_EQ(read.m_segmentRadius, version >= 14 ? 0.3f : 0.0625f);
    EXPECT_EQ(read.m_verlet, version >= 17 ? 1 : 0);
    // Versions below 8 give the skeleton bone by number, so it is known before any setup.
    if (version < 8) {
      EXPECT_EQ(read.m_bone, 2);
    }
    // Versions 0 and 1 hold a number and a name, 2 to 7 the number alone, and 8 onwards the name,
    // which setup has to look up in the skeleton.
    EXPECT_STREQ(read.m_name, version < 2 || version > 7 ? "cloth2" : "");
    EXPECT_EQ(cloth.m_collideCount, version >= 6 ? 1 : 0);
    EXPECT_EQ(cloth.m_linkCount, version >= 9 ? 1 : 0);
    // Links start in version 9 and join simulated bones by their number in the file; from version
    // 13 they give bone names instead.
    if (version >= 9 && version < 13) {
      EXPECT_EQ(cloth.m_links[0].m_b, 1);
    }
    if (version >= 13) {
      EXPECT_STREQ(cloth.m_links[0].m_nameB, "cloth2");
    }
    EXPECT_EQ(cloth.m_linkScale, version >= 16 ? 1.5f : 1.0f);
  }
}

TEST(ClothFile, BadFilesAreRefusedWithTheirReason) {
  struct SCase {
    const char* name;
    SClothFileDesc desc;
    const char* reason;
  };
  SClothFileDesc longCollide = twoBoneClothStrip(17);
  // The limit is 31 characters, so 32 is the shortest name that has to be refused.
  longCollide.collideBones[0].name = std::string(32, 'c');
  SClothFileDesc longLink = twoBoneClothStrip(13);
  longLink.links[0].nameA = std::string(40, 'a');
  // Versions 9 to 12 are the ones that write links as numbers, so a link out of range needs one of
  // them. With two bones the valid numbers are 0 and 1, which makes 2 the first bad one.
  SClothFileDesc farLink = twoBoneClothStrip(12);
  farLink.links[0].b = 2;
  SClothFileDesc negativeLink = twoBoneClothStrip(9);
  negativeLink.links[0].a = -1;
  SClothFileDesc longName = twoBoneClothStrip(17);
  longName.bones[0].name = std::string(32, 'n');
  const SCase cases[] = {
      {"a collide bone name of 32 characters", longCollide, "collide bone 0 is not a quoted name"},
      {"a link name of 40 characters", longLink, "link 0 is not two quoted names"},
      {"a link past the bones", farLink, "link 0 joins bones 0 and 2 of 2"},
      {"a negative link", negativeLink, "link 0 joins bones -1 and 1 of 2"},
      {"a bone name of 32 characters", longName, "the name of bone 0 is longer than 31 characters"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CClothSim cloth;
    DynamicString error;
    EXPECT_FALSE(loadClothText(cloth, writeClothText(c.desc), error));
    // Looks for the reason anywhere in the message, so text around it does not matter.
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.reason), std::string::npos)
        << static_cast<const char*>(error);
  }
  std::string cut = writeClothText(twoBoneClothStrip(17));
  cut.resize(cut.size() / 2);
  CClothSim cloth;
  DynamicString error;
  EXPECT_FALSE(loadClothText(cloth, cut, error));
  // The count comes from the file, so a million bones with no lines behind them must end in a
  // refusal.
  EXPECT_FALSE(loadClothText(cloth, "; version\n17\n; bones\n1000000\n", error)) << "more bones than the file holds";
}

TEST(CollideShapes, PointsArePushedOntoTheGrownShape) {
  SCollideBone shape = {};
  shape.m_radiusX = shape.m_radiusY = shape.m_radiusZ = 0.5f;
  shape.m_length = 2.0f;
  shape.m_bodyToShape.identity();
  shape.m_bodyToShapeOrigin = CVector(0.0f, 0.0f, 0.0f);
  struct SCase {
    CVector in;
    bool bMoved;
    CVector out;
  };
  const SCase cases[] = {
      {CVector(0.1f, 0.0f, 1.0f), true, CVector(0.6f, 0.0f, 1.0f)},     // the side
      {CVector(0.0f, 0.0f, -0.2f), true, CVector(0.0f, 0.0f, -0.6f)},   // the near end
      {CVector(0.0f, 0.3f, 2.1f), true, CVector(0.0f, 0.6f * 0.3f / std::sqrt(0.1f), 2.0f + 0.6f * 0.1f / std::sqrt(0.1f))},
      {CVector(0.7f, 0.0f, 1.0f), false, CVector(0.7f, 0.0f, 1.0f)},    // outside
      {CVector(0.0f, 0.0f, 2.7f), false, CVector(0.0f, 0.0f, 2.7f)},    // past the far end
  };
  for (const SCase& c : cases) {
    CVector p = c.in;
    // The point is changed in place and the result says whether it moved. One that is outside must
    // come back unchanged.
    EXPECT_EQ(shape.pushOut(p, 0.1f), c.bMoved);
    EXPECT_NEAR(p.x, c.out.x, 1e-5f);
    EXPECT_NEAR(p.y, c.out.y, 1e-5f);
    EXPECT_NEAR(p.z, c.out.z, 1e-5f);
  }
}

TEST_F(ClothStrip, TheStripKeepsItsLengthsAndLinksAndStaysOutOfTheRoot) {
  SClothFileDesc desc = twoBoneClothStrip(17);
  desc.linkScale = 1.2f;
  loadAndSetUp(desc);
  EXPECT_EQ(m_cloth.m_simBones[0].m_bone, 1);
  // The link's length is taken from the origins at setup and multiplied by the file's link scale:
  // 1 times 1.2.
  EXPECT_NEAR(m_cloth.m_simBones[0].m_linkLength[0], 1.2f, 1e-5f) << "the origins a unit apart, scaled";
  EXPECT_NEAR(m_cloth.m_collideBones[0].m_length, 1.0f, 1e-5f);
  // Two seconds of simulation, long enough for the strip to fall and come up against the root's
  // shape.
  steps(60);
  for (int i = 0; i < 2; ++i) {
    const SBoneSim& bone = m_cloth.m_simBones[i];
    // The push out of the root's shape comes after the length: a tip resting on it may
    // stand off by a little.
    EXPECT_NEAR(distance(bone.m_pos, m_instance.getBoneOrgInBodySpace(bone.m_bone)), 1.0f, 0.02f) << i;
    // A link is a greatest distance: the two tips may come closer together but not further apart
    // than 1.2.
    EXPECT_LE(distance(bone.m_pos, bone.m_links[0]->m_pos), 1.2f + 1e-3f) << i;
    const CVector p = bone.m_pos;
    // The root's shape stands along Y from the root to cloth1. The test covers the stretch between
    // the ends, and the 1e-4 taken off the squared radius lets a tip rest on the surface.
    const bool bInsideRoot = p.y >= 0.0f && p.y <= 1.0f && p.x * p.x + p.z * p.z < 0.3125f * 0.3125f - 1e-4f;
    EXPECT_FALSE(bInsideRoot) << i;
  }
  EXPECT_LT(m_cloth.m_simBones[1].m_pos.y, 1.0f) << "gravity pulled the strip down";
  // The point one unit along cloth1's own Z, carried into body space by the matrix that process
  // left in the instance. It meets the simulated tip if the cloth's result was written back to the
  // bones.
  const CVector tip = CVector(0.0f, 0.0f, 1.0f) * *m_instance.getOneMatrix(1);
  EXPECT_NEAR(distance(tip, m_cloth.m_simBones[0].m_pos), 0.0f, 0.02f) << "the bone turned to its tip";
}

// Mode 0 has no ground, mode 1 takes the height as it is, and mode 2 takes it as a world height
// and subtracts the position: 5.9 - 5 = 0.9. In the last row the ground is at -10 - 5 = -15, too
// low to touch the tip.
TEST_F(ClothStrip, GroundModes) {
  struct SCase {
    int mode;
    CVector position;
    float ground;
    float tipY;  // after the step; -1: not lifted
  };
  const SCase cases[] = {
      {0, CVector(0.0f, 0.0f, 0.0f), 0.9f, -1.0f},
      {1, CVector(0.0f, 0.0f, 0.0f), 0.9f, 0.9f + 0.0625f},  // the ground's height plus the radius
      {2, CVector(0.0f, 5.0f, 0.0f), 5.9f, 0.9f + 0.0625f},  // the world ground, through the position
      {2, CVector(0.0f, 5.0f, 0.0f), -10.0f, -1.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    SClothFileDesc desc = twoBoneClothStrip(17);
    // One bone with no links and no shape, so that nothing but the ground can hold the tip up.
    desc.bones.resize(1);
    desc.links.clear();
    desc.collideBones.clear();
    desc.bones[0].gravity = 3000.0f;  // down at once
    loadAndSetUp(desc);
    // Set after loadAndSetUp and before process, which reads it in this step.
    m_cloth.setWorldGroundHeight(c.ground);
    m_instance.poseToAnimation();
    m_cloth.process(1.0f / 30.0f, &m_instance, nullptr, &c.position, nullptr, c.mode);
    // A tip height of -1 marks the rows where the ground must not act; there the tip has to end
    // below the 0.9 that the other rows are lifted to.
    if (c.tipY >= 0.0f)
      EXPECT_NEAR(m_cloth.m_simBones[0].m_pos.y, c.tipY, 1e-4f);
    else
      EXPECT_LT(m_cloth.m_simBones[0].m_pos.y, 0.9f);
  }
}

TEST_F(ClothStrip, AStillClothRestsAfterASecondAndWakesOnMovementAndForces) {
  // A cloth with no bones has no motion of its own to keep it awake, so the activity depends on
  // the steps and the movement passed in.
  SClothFileDesc empty;
  loadAndSetUp(empty);
  CVector still(0.0f, 0.0f, 0.0f), moved(0.0f, 0.0f, 0.1f);
  // Each step takes its time off an activity that starts at 1: 29 steps of 1/30 leave 1/30.
  for (int i = 0; i < 29; ++i) m_cloth.process(1.0f / 30.0f, &m_instance, &still, nullptr, nullptr, 0);
  EXPECT_GT(m_cloth.m_activity, 0.0f);
  m_cloth.process(0.001f, &m_instance, &still, nullptr, nullptr, 0);  // stepped as 1/60
  // A step is held between 1/60 and 1/30 of a second. The 0.001 counts as 1/60 and leaves 1/60;
  // the 0.1 below counts as 1/30, which takes the activity to zero or less.
  EXPECT_NEAR(m_cloth.m_activity, 1.0f - 29.0f / 30.0f - 1.0f / 60.0f, 1e-5f);
  m_cloth.process(0.1f, &m_instance, &still, nullptr, nullptr, 0);  // stepped as 1/30
  EXPECT_LE(m_cloth.m_activity, 0.0f);
  // A movement is passed on each call, so it is its size that counts: (0, 0, 0) leaves the cloth
  // at rest, and 0.1 along Z on the next call wakes it.
  m_cloth.process(1.0f / 30.0f, &m_instance, &still, nullptr, nullptr, 0);
  EXPECT_LE(m_cloth.m_activity, 0.0f) << "a zero movement does not wake it";
  m_cloth.process(1.0f / 30.0f, &m_instance, &moved, nullptr, nullptr, 0);
  EXPECT_GT(m_cloth.m_activity, 0.0f);
  // Set to rest by hand, so that the full 1 expected below can come from the force alone.
  m_cloth.m_activity = 0.0f;
  m_cloth.applyForceToLocation(CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(m_cloth.m_activity, 1.0f);
}

// Each bone gets the force times its own factor from 0.9 to 1.1, and less the greater its inertia:
// with an inertia of 0.25, a force of 10 gives a speed from 6.75 to 8.25. The other two axes must
// stay at exactly 0.
TEST_F(ClothStrip, ASystemForceVariesByATenthPerBone) {
  loadAndSetUp(twoBoneClothStrip(17));
  gRandomNumber = 777;
  m_cloth.applyForceToSystem(CVector(10.0f, 0.0f, 0.0f));
  for (int i = 0; i < 2; ++i) {
    const SBoneSim& bone = m_cloth.m_simBones[i];
    EXPECT_GE(bone.m_vel.x, 9.0f * (1.0f - bone.m_inertia));
    EXPECT_LE(bone.m_vel.x, 11.0f * (1.0f - bone.m_inertia));
    EXPECT_EQ(bone.m_vel.y, 0.0f);
    EXPECT_EQ(bone.m_vel.z, 0.0f);
  }
  gRandomNumber = 0;
}

TEST_F(ClothStrip, SubStepsEndOnTheAnimatedPoseAndKeepIt) {
  loadAndSetUp(twoBoneClothStrip(17));
  m_instance.poseToAnimation();
  // The overload that also takes a count. After it m_lastPose must match the pose the instance
  // holds, bone by bone; the orientations are what is compared.
  m_cloth.process(1.0f / 30.0f, 1, &m_instance, nullptr, nullptr, nullptr, 0);
  // getPose writes through a bare pointer, so the vector needs one entry for each bone beforehand.
  std::vector<SPoseBone> now(m_instance.getBoneCount());
  m_instance.getPose(now.data());
  for (int b = 0; b < m_instance.getBoneCount(); ++b)
    EXPECT_TRUE(sameRotation(m_cloth.m_lastPose[b].m_orient, now[b].m_orient, 1e-6f)) << b;
}

TEST_F(ClothStrip, TheFileComesThroughTheCacheAndItsPackageChunk) {
  const std::string text = writeClothText(twoBoneClothStrip(17));
  const SPackageWriterChunk chunk = simFileChunk("_jug", "strip.jug", text);
  CInStreamMemory stream(chunk.data.data(), static_cast<int>(chunk.data.size()));
  CSkeletalSimFileCache::packageHandler__jug(0, "strip.jug", stream);
  // A second stream over the same bytes, because the first has already been read. The _sbs handler
  // shares one cache with the _jug handler, and names match in any case, so this chunk adds
  // nothing.
  CInStreamMemory again(chunk.data.data(), static_cast<int>(chunk.data.size()));
  CSkeletalSimFileCache::packageHandler__sbs(0, "STRIP.JUG", again);
  EXPECT_EQ(CSkeletalSimFileCache::getCount(), 1) << "a name cached already keeps its first copy";
  DynamicString error;
  // No strip.jug is written to the disc here, so the load has to find the copy that came in
  // through the package chunk.
  EXPECT_TRUE(m_cloth.load("strip.jug", error)) << static_cast<const char*>(error);
  EXPECT_EQ(m_cloth.m_simBoneCount, 2);
  EXPECT_FALSE(m_cloth.load("missing.jug", error));
  EXPECT_STREQ(static_cast<const char*>(error), "Can't find file missing.jug");
}

TEST(SkeletalSimFileCache, FullWrongVersionAndShortChunksAreFatal) {
  const SPackageWriterChunk good = simFileChunk("_sbs", "x", "text");
  auto feed = [](const Bytes& bytes, const char* name) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CSkeletalSimFileCache::packageHandler__sbs(0, name, stream);
  };
  Bytes wrong = good.data;
  // The chunk's header begins with its version, so this makes it read as 2.
  wrong[0] = 2;
  EXPECT_DEATH(feed(wrong, "wrong"), "Incorrect skeletal sim file package header version 2 should be 1");
  Bytes cut = good.data;
  // The text is now one byte shorter than the chunk's header promises.
  cut.resize(cut.size() - 1);
  EXPECT_DEATH(feed(cut, "cut"), "Error reading file");
  // Counts up to and including kMaxFiles, one more than fits, with a new name each time since a
  // repeated one would not take a slot. Death tests run in a child process, so these files do not
  // pile up in this one.
  EXPECT_DEATH(
      {
        for (int i = 0; i <= CSkeletalSimFileCache::kMaxFiles; ++i) feed(good.data, std::to_string(i).c_str());
      },
      "CSkeletalSimFileCache - FULL");
  CSkeletalSimFileCache::reset();
}

}  // namespace
