// Character infos: ".cib" files and their version messages, variants by index, name and
// at random, part rules of every kind, the animation table, the manager's lookups by
// either name, its full table and its package chunks, and applying a variant.
#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalSimFileCache.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "game/actors/CharacterInfoVariant.h"
#include "io/MemoryStream.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tools/CharacterInfoWriter.h"

#include <string>

namespace {

// Three variants of the figure ("torso", "arm", "leg").
SCharacterInfoDesc figureInfo(const std::string& name = "figure") {
  // This name is stored inside the file and is separate from the file's own name; the lookup test
  // writes "stored" into another_file.cib.
  SCharacterInfoDesc desc;
  desc.name = name;
  for (const char* variantName : {"plain", "armless", "legless"}) {
    SCharacterVariantDesc variant;
    variant.modelName = "figure.bfm";
    variant.name = variantName;
    variant.parts = {{3, 0, -1, 0, 0, "torso"}, {3, 0, -1, 0, 0, "arm"}, {3, 0, -1, 0, 0, "leg"}};
    desc.variants.push_back(variant);
  }
  // These flags are what tells the variants apart: applying "armless" leaves torso and leg shown
  // and the arm hidden, which partsShown writes as "101".
  desc.variants[1].parts[1].flags = 1;  // defined, hidden
  desc.variants[2].parts[2].flags = 1;
  return desc;
}

// Gives each test a disc with figure.cib on it and a cached instance of the figure to apply
// variants and rules to. The manager and the random seed are global, so TearDown has to put both
// back.
class CharacterInfos : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the disc written to on the next line is set up by it.
    CSkinnedModelFixture::SetUp();
    m_disc.write("data/figure.cib", writeCharacterInfo(figureInfo()));
    m_instance.setModelName("figure.bfm");
    DynamicString error;
    CStrList dependencies;
    ASSERT_TRUE(m_instance.cache(error, dependencies, false)) << static_cast<const char*>(error);
  }
  // The infos and the instance let go of their models before the base fixture is torn down. The
  // seed goes back to 0 so that a test's draws do not carry over into the next one.
  void TearDown() override {
    CCharacterInfoManager::kill();
    m_instance.setModelPtr(nullptr);
    gRandomNumber = 0;
    CSkinnedModelFixture::TearDown();
  }
  // Without names the info is asked for with no animation table. The messages are dropped; callers
  // look at the error text and the returned pointer.
  CCharacterInfo* get(const char* name, DynamicString& error, const char** names = nullptr, int count = 0) {
    CStrList messages;
    return CCharacterInfoManager::getCharacterInfo(name, names, count, error, messages);
  }
  // The rule of that kind applied to the figure with the parts shown as given.
  void applyRule(int kind, std::vector<int16_t> parts, int16_t reference, std::vector<bool> shown) {
    SCharacterInfoDesc desc = figureInfo();
    desc.variants[0].rules = {{kind, parts, reference}};
    const Bytes bytes = writeCharacterInfo(desc);
    // The info is loaded straight from memory, so the manager's list plays no part and each call
    // starts from a fresh info.
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CCharacterInfo info;
    DynamicString error;
    ASSERT_TRUE(info.loadBinary(stream, error)) << static_cast<const char*>(error);
    // The rule reads and changes the current status of the parts, so they are set just before it
    // is applied.
    for (int p = 0; p < 3; ++p) m_instance.setPartStatus(p, shown[p]);
    info.getVariant(0)->getRule(0).apply(&m_instance);
  }
  // One digit per part in the order torso, arm, leg, with 1 for shown: "011" has the torso hidden.
  std::string partsShown() {
    std::string shown;
    for (int p = 0; p < 3; ++p) shown += m_instance.getPartStatus(p) ? '1' : '0';
    return shown;
  }

  CDeformableModelInstance m_instance;
};

TEST_F(CharacterInfos, FilesOfOtherVersionsAreRefusedWithBothNumbers) {
  struct SCase {
    int version;
    int variantVersion;
    const char* error;
  };
  const SCase cases[] = {
      {14, 12, "CCharacterInfo::loadBinary - Bad version 14 must be 15 (in data\\old.cib)"},
      {15, 11, "CCharacterInfo::loadBinary - Bad variant version 11 must be 12 (in data\\old.cib)"},
  };
  for (const SCase& c : cases) {
    SCharacterInfoDesc desc = figureInfo("old");
    desc.version = c.version;
    desc.variantVersion = c.variantVersion;
    // Each row writes the same file again. That works because a refused file is not listed, so the
    // next get has to read the disc.
    m_disc.write("data/old.cib", writeCharacterInfo(desc));
    DynamicString error;
    EXPECT_EQ(get("old", error), nullptr);
    EXPECT_STREQ(static_cast<const char*>(error), c.error);
    EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
  }
  DynamicString error;
  // No such file was written, and the error gives the requested name with the extension added.
  EXPECT_EQ(get("nobody", error), nullptr);
  EXPECT_STREQ(static_cast<const char*>(error), "Can't open nobody.cib");
  Bytes cut = writeCharacterInfo(figureInfo("cut"));
  // Three bytes short of the end, the reason depends on what the reader was at, so the check is
  // for the file's name in the message and no more.
  cut.resize(cut.size() - 3);
  m_disc.write("data/cut.cib", cut);
  EXPECT_EQ(get("cut", error), nullptr);
  EXPECT_NE(std::string(static_cast<const char*>(error)).find(" (in data\\cut.cib)"), std::string::npos) << error;
  // Cut inside the last variant's counts: the reason and the file, in words that agree.
  const SCharacterInfoDesc countsDesc = figureInfo("counts");
  Bytes counts = writeCharacterInfo(countsDesc);
  // Takes off the whole last variant and puts back its first 10 bytes, which ends the file inside
  // that variant's counts. If the writer's layout changes, the 10 has to follow.
  counts.resize(counts.size() - writeCharacterVariant(countsDesc.variants.back()).size() + 10);
  m_disc.write("data/counts.cib", counts);
  EXPECT_EQ(get("counts", error), nullptr);
  EXPECT_STREQ(static_cast<const char*>(error),
               "CCharacterInfoVariant::loadBinary - the file ends inside the counts (in data\\counts.cib)");
  SCharacterInfoDesc badVariant = figureInfo("bad");
  // This is the version in the variant's own data, not the one in the info's header that the table
  // above covers, so the message comes from the variant's loader and says "should be" where the
  // header's says "must be".
  badVariant.variants[1].version = 11;
  m_disc.write("data/bad.cib", writeCharacterInfo(badVariant));
  EXPECT_EQ(get("bad", error), nullptr);
  EXPECT_STREQ(static_cast<const char*>(error),
               "CCharacterInfoVariant::loadBinary - Bad version 11 should be 12 (in data\\bad.cib)");
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
}

TEST_F(CharacterInfos, InfosAreFoundByEitherNameInAnyCase) {
  DynamicString error;
  CCharacterInfo* info = get("Figure", error);
  ASSERT_NE(info, nullptr) << static_cast<const char*>(error);
  // The same pointer comes back, so asking again in another case finds the listed info and does
  // not load a second one.
  EXPECT_EQ(get("FIGURE", error), info);
  m_disc.write("data/another_file.cib", writeCharacterInfo(figureInfo("stored")));
  CCharacterInfo* stored = get("another_file", error);
  ASSERT_NE(stored, nullptr);
  // No stored.cib is written here; the name inside the file already listed is what answers.
  EXPECT_EQ(get("STORED", error), stored);
  EXPECT_EQ(get("another_file", error), stored) << "the requested name finds it too";
  EXPECT_EQ(CCharacterInfoManager::getCount(), 2);
}

TEST_F(CharacterInfos, VariantsByIndexNameAndAtRandom) {
  DynamicString error;
  const CCharacterInfo* info = get("figure", error);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->getVariant(1)->getName(), "armless");
  // The three variants are 0 to 2, so 3 is the first index past them and gives null. An index of
  // -1 is not an error but a random choice, as the loop below shows.
  EXPECT_EQ(info->getVariant(3), nullptr);
  EXPECT_STREQ(info->getVariant("LEGLESS")->getName(), "legless");
  EXPECT_EQ(info->getVariant("winged"), nullptr);
  gRandomNumber = 4321;
  uint32_t seed = 4321;
  for (int i = 0; i < 6; ++i) {
    // Works the generator's next value out separately. The unsigned product wraps and the mask
    // keeps 31 bits, so dividing by 2 to the 31st gives a u from 0 to 1.
    seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
    const float u = static_cast<float>(seed) * (1.0f / 2147483648.0f);
    // Adding 0.99999 to the top index gives all three variants nearly equal shares without
    // reaching 3: u = 0.5 gives 1.499995 and so 1, and even u = 1 gives 2.99999 and so 2.
    const int expected = static_cast<int>(std::trunc(0.0f + (2.0f + 0.99999f) * u));
    // Odd rounds ask by the name "Random" and even ones by -1. Both must take exactly one draw
    // each from the same sequence, or the seed worked out above falls out of step.
    EXPECT_EQ(i % 2 ? info->getVariant("Random") : info->getVariant(-1), info->getVariant(expected)) << i;
  }
}

// Kind 1 leaves one drawn part of its list shown and hides the others, kind 3 gives the listed
// parts the reference's status, and kind 4 hides them if the reference is shown. Parts outside the
// list keep their status: in the first row part 1 is drawn, part 0 is hidden and the leg stays,
// giving "011".
TEST_F(CharacterInfos, RuleKinds) {
  struct SCase {
    const char* name;
    int kind;
    std::vector<int16_t> parts;
    int16_t reference;
    std::vector<bool> shown;
    uint32_t seed;
    const char* after;
  };
  // iRand(0, 1) from seed 1 draws 0.52 -> part 1; iRand(0, 1) from seed 2 draws 0.04 -> 0.
  const SCase cases[] = {
      {"one of two shown", 1, {0, 1}, -1, {true, true, true}, 1, "011"},
      {"one of two shown, the other", 1, {0, 1}, -1, {true, true, true}, 2, "101"},
      {"a reference shown copies", 3, {0, 2}, 1, {false, true, false}, 0, "111"},
      {"a reference hidden copies", 3, {0, 2}, 1, {true, false, true}, 0, "000"},
      {"a shown reference hides", 4, {0, 2}, 1, {true, true, true}, 0, "010"},
      {"a hidden reference changes nothing", 4, {0, 2}, 1, {true, false, true}, 0, "101"},
      {"no parts to choose from", 1, {}, -1, {true, false, true}, 0, "101"},
      {"another kind does nothing", 9, {0}, -1, {true, true, true}, 0, "111"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Kind 1 draws from the global generator, so each row sets its own seed and does not depend on
    // the rows before it.
    gRandomNumber = c.seed;
    applyRule(c.kind, c.parts, c.reference, c.shown);
    EXPECT_EQ(partsShown(), c.after);
  }
  // Kind 2 over two parts: the first, the second or neither, about a third each.
  int counts[3] = {0, 0, 0};
  // Seeded once, outside the loop, so that the 300 rounds run along one sequence. With a fixed
  // seed the counts are the same on each run.
  gRandomNumber = 99;
  for (int i = 0; i < 300; ++i) {
    applyRule(2, {0, 1}, -1, {true, true, false});
    const std::string s = partsShown();
    // The leg starts hidden and is not in the list, so the last digit stays 0 and "000" means that
    // neither listed part was chosen.
    ++counts[s == "100" ? 0 : s == "010" ? 1 : 2];
    EXPECT_TRUE(s == "100" || s == "010" || s == "000") << s;
  }
  // About 100 of each are expected. The bound of 60 leaves plenty of room for chance and still
  // catches an outcome that hardly comes up.
  for (int n : counts) EXPECT_GT(n, 60);
}

TEST_F(CharacterInfos, TheAnimationTableAndItsFailures) {
  const char* names[] = {"swing", "dance", "REST"};
  DynamicString error;
  CCharacterInfo* info = get("figure", error, names, 3);
  ASSERT_NE(info, nullptr) << static_cast<const char*>(error);
  // Slot i holds the index in the model of the i-th name asked for, matched in any case: "REST" is
  // animation 0. A name the model does not have gives -1, and so does a slot outside the table, so
  // a caller cannot tell the two apart.
  EXPECT_EQ(info->getAnimation(0), 1);
  EXPECT_EQ(info->getAnimation(1), -1);
  EXPECT_EQ(info->getAnimation(2), 0);
  EXPECT_EQ(info->getAnimation(3), -1);
  EXPECT_EQ(info->getAnimation(-1), -1);
  SCharacterInfoDesc lost = figureInfo("lost");
  // The animation names are looked up in a variant's model, so an info that loads well still fails
  // here when the model of variant 0 cannot be found.
  lost.variants[0].modelName = "nothing.bfm";
  m_disc.write("data/lost.cib", writeCharacterInfo(lost));
  EXPECT_EQ(get("lost", error, names, 3), nullptr);
  EXPECT_EQ(CCharacterInfoManager::getCount(), 2) << "the info stays listed";
  // Asked for without names, the info already in the list is returned; its table was not built, so
  // it has no animations.
  CCharacterInfo* again = get("lost", error);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->getAnimationCount(), 0);
  SCharacterInfoDesc empty = figureInfo("empty");
  // With no variants there is no model to look the names up in.
  empty.variants.clear();
  m_disc.write("data/empty.cib", writeCharacterInfo(empty));
  EXPECT_EQ(get("empty", error, names, 3), nullptr);
  EXPECT_STREQ(static_cast<const char*>(error), "No variations present");
}

TEST_F(CharacterInfos, TheManagerHoldsSixtyFourAndTakesPackageChunks) {
  // The package handler adds an info from the chunk's bytes without opening a file. Each needs a
  // name of its own, since a listed name adds nothing.
  for (int i = 0; i < CCharacterInfoManager::kMaxInfos; ++i) {
    const std::string name = "packed" + std::to_string(i);
    const Bytes bytes = writeCharacterInfo(figureInfo(name));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CCharacterInfoManager::packageHandler__cib(0, name.c_str(), stream);
  }
  EXPECT_EQ(CCharacterInfoManager::getCount(), 64);
  const Bytes bytes = writeCharacterInfo(figureInfo("packed3"));
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  // The manager is full by now, yet this call must not be fatal: a name already listed is
  // recognised, in any case, before the room is checked.
  CCharacterInfoManager::packageHandler__cib(0, "PACKED3", stream);  // listed: nothing
  DynamicString error;
  EXPECT_NE(get("packed7", error), nullptr);
  // figure.cib is on the disc, but there is no slot for it. Here a full list gives null and an
  // error text, while the package handler below dies with the same text.
  EXPECT_EQ(get("figure", error), nullptr);
  EXPECT_STREQ(static_cast<const char*>(error), "Character info manager is full.  (Size is 64)");
  CInStreamMemory more(bytes.data(), static_cast<int>(bytes.size()));
  // The death test runs its statement in a child process, so the list in this process is untouched
  // and reset still has 64 infos to drop. The brackets are escaped because the text is a regular
  // expression.
  EXPECT_DEATH(CCharacterInfoManager::packageHandler__cib(0, "one_more", more),
               "Character info manager is full.  \\(Size is 64\\)");
  CCharacterInfoManager::reset();
  EXPECT_EQ(CCharacterInfoManager::getCount(), 0);
}

TEST_F(CharacterInfos, AVariantSetsUpItsModelInstance) {
  DynamicString error;
  const CCharacterInfo* info = get("figure", error);
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->setupVariantModelInstance(info->getVariant("armless"), &m_instance, error));
  EXPECT_EQ(partsShown(), "101");
  EXPECT_FALSE(info->setupVariantModelInstance(nullptr, &m_instance, error));
  CDeformableModelInstance other;
  // This instance has a model name but is not cached. The name is compared with the variant's, and
  // the message gives the instance's name first.
  other.setModelName("keeper.bfm");
  EXPECT_FALSE(info->getVariant(0)->setupModelInstance(&other, error));
  EXPECT_STREQ(static_cast<const char*>(error), "Model name mismatch keeper.bfm - figure.bfm");
  EXPECT_FALSE(info->getVariant(0)->setupModelInstance(nullptr, error));
  EXPECT_STREQ(static_cast<const char*>(error), "No model or parts");
}

}  // namespace

namespace {

// The sample disc's keeper as the build makes it, on the graphics back end: caching the
// keeper caches its attack's sparks, whose texture goes to the device.
class SampleKeeperInfo : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    initSkeletalTestSystems();
    // Read before the next line replaces the root, so that TearDown can put it back.
    m_previousRoot = DVDHostGetRoot();
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    CMaterialCache::init();
  }
  // The infos go first, then the caches and effects they drew on, then the materials. The wait
  // comes before the root is changed, so that no disc read is still under way when it is, and the
  // graphics back end goes last.
  void TearDown() override {
    CCharacterInfoManager::kill();
    sweepSkeletalTestCaches();
    gLumivex.resetEffectCache();
    CMaterialCache::kill();
    DVDHostWaitIdle();
    DVDHostSetRoot(m_previousRoot.c_str());
    CGXBackEndTest::TearDown();
  }
  CCharacterInfo* get(const char* name, DynamicString& error, const char** names, int count) {
    CStrList messages;
    return CCharacterInfoManager::getCharacterInfo(name, names, count, error, messages);
  }
  std::string m_previousRoot;
};

// The keeper's character info takes its animations by name and applies its variant, and
// its cloth sets up on the keeper's arms.
TEST_F(SampleKeeperInfo, TheSampleKeepersInfoAndCloth) {
  const char* names[] = {"idle", "walk", "attack"};
  DynamicString error;
  CCharacterInfo* info = get("keeper", error, names, 3);
  ASSERT_NE(info, nullptr) << static_cast<const char*>(error);
  // The three names are the keeper's animations 1 to 3, so each slot holds its own number plus
  // one.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(info->getAnimation(slot), slot + 1) << names[slot];
  CDeformableModelInstance keeper;
  keeper.setModelName("keeper.bfm");
  CStrList dependencies;
  ASSERT_TRUE(keeper.cache(error, dependencies, false)) << static_cast<const char*>(error);
  EXPECT_TRUE(info->setupVariantModelInstance(info->getVariant("random"), &keeper, error))
      << static_cast<const char*>(error);
  // Parts 3 and 4 are the two arms. The choice between them is random, so the test asks that they
  // differ and not which one is shown.
  EXPECT_NE(keeper.getPartStatus(3), keeper.getPartStatus(4)) << "one arm of the two";
  CClothSim cloth;
  ASSERT_TRUE(cloth.load("keeper.jug", error)) << static_cast<const char*>(error);
  ASSERT_TRUE(cloth.setup(&keeper, error));
  // Setup ties each simulated bone to a bone of the skeleton, so the keeper must be cached before
  // it.
  EXPECT_EQ(cloth.m_simBones[1].m_bone, keeper.getSkeletonPtr()->findBoneByName("arm_r"));
  // Ten frames are run for the sake of running: nothing is compared afterwards. The animation is
  // posed first each time, as in a game frame, and the cloth then works on that pose.
  for (int i = 0; i < 10; ++i) {
    keeper.poseToAnimation();
    cloth.process(1.0f / 30.0f, &keeper, nullptr, nullptr, nullptr, 0);
  }
  // The instance lets go of its model before TearDown sweeps the caches.
  keeper.setModelPtr(nullptr);
  CSkeletalSimFileCache::reset();
}

}  // namespace
