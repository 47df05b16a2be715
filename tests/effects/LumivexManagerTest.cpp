/*
 * Drives the effect manager gLumivex through its calls and checks the result in its handles,
 * instances and stored fields. A typical test stores a definition under a name with cache, starts
 * instances of that name, and turns the returned handle back into an instance pointer with
 * instanceOf to look at its state. The later tests feed whole, damaged and truncated definition
 * files through the disc or through the package handler and compare the exact warning and error
 * texts. Order matters: a name must be cached before startEffect can use it, and the expected
 * serials depend on how many starts came before.
 */
#include "io/MemoryStream.h"
#include "tests/effects/LumivexFixture.h"

#include <limits>
#include <string>

namespace {

class LumivexManagerTest : public CLumivexFixture {};

// A handle packs the slot into the upper 16 bits and the serial into the lower 16, so slot 1 with
// serial 2 is 65536 + 2 = 65538. Serials begin at 1, which keeps the handle of slot 0 apart from
// 0, the value of a failed start.
TEST_F(LumivexManagerTest, HandlesCarryTheSlotAboveTheSerial) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  struct {
    int slot;
    int serial;
  } const expected[] = {{0, 1}, {1, 2}, {2, 3}};
  for (const auto& row : expected) {
    const LumivexHandle handle = gLumivex.startEffect("spark", 0, true);
    EXPECT_EQ(handle, row.slot << 16 | row.serial);
    ASSERT_NE(instanceOf(handle), nullptr);
    EXPECT_EQ(instanceOf(handle)->m_serial, static_cast<uint32_t>(row.serial));
  }
  // The most recently freed slot is reused first, under a new serial.
  ASSERT_TRUE(gLumivex.killEffect(65538));
  // Slot 1 was just freed and serials 1 to 3 are used up, so the new handle is 65536 + 4 = 65540.
  // Its slot equals that of 65538, and the serial alone tells the two apart.
  const LumivexHandle reused = gLumivex.startEffect("spark", 0, true);
  EXPECT_EQ(reused, 1 << 16 | 4);
  EXPECT_EQ(instanceOf(65538), nullptr) << "the old serial of the slot never resolves again";
  EXPECT_FALSE(gLumivex.isEffectActive(65538));
  EXPECT_FALSE(gLumivex.setEffectPosition(65538, CVector(1, 2, 3)));
  // The list holds zero, a negative value, the slot one past the last of 256, a serial of 0, and a
  // slot that has not been started with a serial that has not been given out.
  for (LumivexHandle bad : {0, -1, 256 << 16 | 1, 5 << 16, 3 << 16 | 7})
    EXPECT_EQ(instanceOf(bad), nullptr) << bad;
}

TEST_F(LumivexManagerTest, SerialsWrapPastZeroAndLiveSerials) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  const LumivexHandle first = gLumivex.startEffect("spark", 0, true);  // serial 1, kept alive
  const LumivexHandle second = gLumivex.startEffect("spark", 0, true);  // serial 2, kept alive
  // The counter is moved close to its 16-bit end so that two starts reach the wrap: the first
  // takes 65535, the second begins again from 0.
  gLumivex.m_lastSerial = 65534;
  const LumivexHandle last = gLumivex.startEffect("spark", 0, true);
  EXPECT_EQ(last & 0xFFFF, 65535);
  const LumivexHandle wrapped = gLumivex.startEffect("spark", 0, true);
  // Serial 0 would make the handle of slot 0 equal to 0, which means failure, and 1 and 2 still
  // belong to living instances. The first serial left is 3.
  EXPECT_EQ(wrapped & 0xFFFF, 3) << "0, 1 and 2 are skipped";
  EXPECT_TRUE(gLumivex.isEffectActive(first));
  EXPECT_TRUE(gLumivex.isEffectActive(second));
}

// There are 256 slots, and start number i takes slot i and serial i + 1. Raising the limit changes
// the literal 257 below as well as the loop.
TEST_F(LumivexManagerTest, The257thStartGivesNothing) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  for (int i = 0; i < kLumivexMaxInstances; ++i) ASSERT_NE(gLumivex.startEffect("spark", 0, true), 0) << i;
  EXPECT_EQ(gLumivex.startEffect("spark", 0, true), 0);
  gLumivex.resetEffectInstances();
  // The reset empties the slots but leaves the serial counter running, so handles from before it
  // stay stale. The start that failed used no serial, hence 257 directly after 256.
  EXPECT_EQ(gLumivex.startEffect("spark", 0, true), 257 & 0xFFFF) << "slot 0 again after the reset";
}

// While m_bRenderingDisplayList is set, a kill only marks the instance INSTANCE_INACTIVE. The
// handle still resolves to it, but isEffectActive already reports false; the memory and slot are
// given up in a later process call.
TEST_F(LumivexManagerTest, AKillWhileTheDisplayListIsInUseWaitsForTheNextPass) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  const LumivexHandle handle = gLumivex.startEffect("spark", 0, true);
  gGame.m_bRenderingDisplayList = true;
  ASSERT_TRUE(gLumivex.killEffect(handle));
  ASSERT_NE(instanceOf(handle), nullptr) << "still there for the list to draw";
  EXPECT_EQ(instanceOf(handle)->m_state, INSTANCE_INACTIVE);
  EXPECT_FALSE(gLumivex.isEffectActive(handle));
  // Releasing an instance that was already killed must not bring it back.
  EXPECT_TRUE(gLumivex.releaseEffect(handle));
  EXPECT_EQ(instanceOf(handle)->m_state, INSTANCE_INACTIVE);
  gGame.m_bRenderingDisplayList = false;
  // The instance was started in group 0 and the pass is for group 1, which shows that the freeing
  // step does not look at the group.
  gLumivex.process(0.1f, 1);
  EXPECT_EQ(instanceOf(handle), nullptr) << "any group's pass frees it";
  // Handle 2 is slot 0 with serial 2, so the slot went back into use.
  EXPECT_EQ(gLumivex.startEffect("spark", 0, true), 2) << "its slot is free again";
}

TEST_F(LumivexManagerTest, ProcessingAdvancesOneGroupAndFreesEvery) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  const LumivexHandle zero = gLumivex.startEffect("spark", 0, true);
  const LumivexHandle one = gLumivex.startEffect("spark", 1, true);
  gGame.m_bRenderingDisplayList = true;
  // Killing with the flag set leaves a dead instance of group 0 behind, so the pass over group 1
  // has something foreign to free.
  gLumivex.killEffect(zero);
  gGame.m_bRenderingDisplayList = false;
  gLumivex.process(0.25f, 1);
  EXPECT_EQ(instanceOf(zero), nullptr);
  // Only the age of the matching group moves. The later pass over group 0 leaves this age at 0.25
  // instead of raising it to 0.5.
  EXPECT_FLOAT_EQ(instanceOf(one)->m_age, 0.25f);
  EXPECT_EQ(gLumivex.m_processTime, -1.0f) << "only group 0 samples the time";
  gLumivex.process(0.25f, 0);
  EXPECT_FLOAT_EQ(instanceOf(one)->m_age, 0.25f);
  EXPECT_EQ(gLumivex.m_processTime, 0.0f);
  gProcessVFX = false;
  EXPECT_EQ(gLumivex.startEffect("spark", 0, true), 0);
  // The instance is released first so that the following pass would have a reason to act on it;
  // with gProcessVFX off it still resolves afterwards.
  gLumivex.releaseEffect(one);
  gLumivex.process(0.25f, 1);
  EXPECT_NE(instanceOf(one), nullptr) << "nothing is processed or freed while processing is off";
}

// A null name, an empty name and a .WSP name all count as success and store nothing, so callers
// need not filter them. Of the three only the .WSP name leaves a warning.
TEST_F(LumivexManagerTest, CachingNamesAndTheirLimits) {
  EXPECT_TRUE(gLumivex.cacheEffect(nullptr, m_error, m_warnings));
  EXPECT_TRUE(cache(""));
  EXPECT_TRUE(cache("old.WSP"));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_STREQ(m_warnings.get(0), "Wispel no longer supported.  Please replace 'old.WSP' with a Lumivex effect.");
  EXPECT_EQ(gLumivex.getCachedEffectCount(), 0);

  for (int i = 0; i < kLumivexMaxCachedEffects; ++i)
    ASSERT_TRUE(cache("fx" + std::to_string(i), plainLxbEffect())) << i << " " << static_cast<const char*>(m_error);
  EXPECT_EQ(gLumivex.getCachedEffectCount(), 256);
  EXPECT_NE(gLumivex.getEffect("FX17.lxb"), nullptr) << "names are found without case or extension";
  // The cache is full at this point, so success also shows that the lookup of known names comes
  // before the check of the limit.
  EXPECT_TRUE(cache("fx3.lxb")) << "a cached name reads no file";
  EXPECT_FALSE(cache("one_too_many", plainLxbEffect()));
  EXPECT_STREQ(m_error, "Too many effects already cached (256)");
  COutStreamMemory report;
  gLumivex.getMemoryUsageSummary(report);
  // Only the first 13 characters are compared, the count and its label; the sizes that follow may
  // change freely.
  EXPECT_EQ(std::string(report.getBuffer(), 13), "256 effects: ");
}

TEST_F(LumivexManagerTest, AMissingFileIsThePlaceholderUnderItsOwnName) {
  // A missing file still gives true, because the placeholder definition is stored under the
  // requested name. Callers learn of it only through the warning.
  ASSERT_TRUE(cache("nowhere"));
  ASSERT_EQ(m_warnings.getCount(), 1);
  EXPECT_STREQ(m_warnings.get(0), "LUMIVEX: *ERROR* 'nowhere.lxb' was NOT FOUND! - using placeholder.");
  ASSERT_NE(gLumivex.getEffect("nowhere"), nullptr);
  EXPECT_TRUE(gLumivex.getEffect("nowhere")->m_cached);
  // With the placeholder gone as well there is nothing to fall back on. The call then fails, the
  // error names the file that was asked for, and no entry stays behind.
  m_disc.remove("fx/placeholder.lxb");
  EXPECT_FALSE(cache("elsewhere"));
  EXPECT_STREQ(m_error, "Can't open 'elsewhere.lxb'");
  EXPECT_EQ(gLumivex.getEffect("elsewhere"), nullptr);
}

// Every file the loader cannot represent is refused whole and replaced by the placeholder.
TEST_F(LumivexManagerTest, BadFilesAreRefusedWithTheirReason) {
  SLxbEffect version = plainLxbEffect();
  version.version = 33;
  SLxbEffect manyModules = plainLxbEffect();
  // The counts in these cases lie one past their limit: 97 modules or frames against 96, and 33
  // children against 32.
  manyModules.modules.assign(97, lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1)));
  SLxbEffect manyFrames = plainLxbEffect();
  manyFrames.frames.assign(97, SLxbFrame());
  SLxbEffect noFrame = plainLxbEffect();
  noFrame.frames.clear();
  SLxbEffect badFrame = plainLxbEffect();
  badFrame.frames.push_back({6, {}});
  SLxbEffect manyChildren = plainLxbEffect();
  manyChildren.modules.assign(34, lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1)));
  // The indices 1 to 33 are all valid among the 34 modules, so the number of children is the only
  // thing wrong.
  for (int i = 1; i < 34; ++i) manyChildren.root.children.push_back(i);
  SLxbEffect twoParents = plainLxbEffect();
  // Module 0 names module 1 as its child and the root names both, so module 1 would have two
  // parents.
  twoParents.modules = {lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1), {1}),
                        lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1))};
  twoParents.root.children = {0, 1};
  SLxbEffect ownChild = plainLxbEffect();
  ownChild.modules = {lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1), {0})};
  SLxbEffect missingChild = plainLxbEffect();
  missingChild.root.children = {4};
  SLxbEffect unknownModule = plainLxbEffect();
  unknownModule.modules = {lxbModule(34, {})};
  SLxbEffect rootCode = plainLxbEffect();
  rootCode.modules = {lxbModule(0, {})};
  SLxbEffect unknownVariable = plainLxbEffect();
  unknownVariable.variables = {{12, {}}};
  SLxbEffect wrongCategory = plainLxbEffect();
  // The second variable refers to variable 0, a colour constant of category 3, in a place that
  // needs category 2.
  wrongCategory.variables = {{kLumivexColorConstant, lxbInts({-1})}, {kLumivexVectorOrientAndLength, lxbInts({0, -3})}};
  SLxbEffect badReference = plainLxbEffect();
  // The file has a single variable, so index 1 points past the end. The message names 1, not the
  // -5 before it.
  badReference.variables = {{kLumivexVectorOrientAndLength, lxbInts({-5, 1})}};
  SLxbEffect endless = plainLxbEffect(0.0f, 0.0f, std::numeric_limits<float>::infinity());
  SLxbEffect foreignChild = plainLxbEffect();
  // Type 33 is accepted under the root, as other tests here show, but not below a particle system.
  foreignChild.modules = {lxbModule(kLumivexModuleParticleSystem, lxbParticleSystemFields(false, 30, 0, 0), {1}),
                          lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1))};
  foreignChild.root.children = {0};
  SLxbEffect shape = plainLxbEffect();
  shape.modules = {lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1))};
  shape.modules[0].shape = 0;
  const struct {
    const char* name;
    Bytes bytes;
    // This is the text the warning carries between its parentheses, compared word for word.
    const char* reason;
  } cases[] = {
      {"version", writeEffectFile(version), "Invalid effect version 33.  Current version is 34."},
      {"modules", writeEffectFile(manyModules), "Too many modules (97, at most 96)"},
      {"frames", writeEffectFile(manyFrames), "Too many frames (97, at most 96)"},
      {"noframe", writeEffectFile(noFrame), "An effect needs its own frame"},
      {"framecode", writeEffectFile(badFrame), "Unknown frame type 6"},
      {"children", writeEffectFile(manyChildren), "Too many children (33, at most 32)"},
      {"parents", writeEffectFile(twoParents), "Module 1 is named as a child twice or by itself"},
      {"ownchild", writeEffectFile(ownChild), "Module 0 is named as a child twice or by itself"},
      {"missingchild", writeEffectFile(missingChild), "Child module 4 does not exist"},
      {"foreignchild", writeEffectFile(foreignChild), "Module 1 of type 33 cannot be a particle system's child"},
      {"modulecode", writeEffectFile(unknownModule), "Unknown module type 34"},
      {"rootcode", writeEffectFile(rootCode), "Unknown module type 0"},
      {"variablecode", writeEffectFile(unknownVariable), "Unknown variable type 12"},
      {"category", writeEffectFile(wrongCategory), "Variable 0 is of category 3 where 2 is needed"},
      {"reference", writeEffectFile(badReference), "Variable with 1 index not found in effect"},
      {"shape", writeEffectFile(shape), "Unknown Lumivex shape type 0"},
      {"preroll", writeEffectFile(endless), "Pre-roll inf is longer than 60 seconds"},
  };
  for (const auto& row : cases) {
    m_disc.write(std::string("fx/") + row.name + ".lxb", row.bytes);
    ASSERT_TRUE(cache(row.name)) << row.name;
    ASSERT_EQ(m_warnings.getCount(), 1) << row.name;
    EXPECT_EQ(std::string(m_warnings.get(0)),
              std::string("LUMIVEX: *ERROR* '") + row.name + ".lxb' could not be read (" + row.reason +
                  ") - using placeholder.")
        << row.name;
    CEffect* effect = gLumivex.getEffect(row.name);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->m_moduleCount, 0) << "the placeholder, never a half-read definition";
  }
}

TEST_F(LumivexManagerTest, EveryCutOfAFileIsRefused) {
  SLxbEffect effect = plainLxbEffect(1.0f);
  effect.dependencies = {"sounds/spark.bnk"};
  // One dependency, two variables and two modules give the file something in each section, so the
  // cuts fall into many different reads.
  effect.variables = {{kLumivexFloatConstant, lxbFloats({2})}, {kLumivexFloatCodeInput, lxbJoin({lxbName("heat"), lxbFloats({0, -1, 1})})}};
  effect.modules = {lxbModule(22, lxbSoundModuleFields("Spark", "")), lxbModule(33, lxbCameraShakeFields(0, 1, 1, 0, 0, 1))};
  effect.root.children = {0, 1};
  const Bytes whole = writeEffectFile(effect);
  m_disc.write("fx/whole.lxb", whole);
  ASSERT_TRUE(cache("whole"));
  EXPECT_EQ(m_warnings.getCount(), 0);
  // The whole file gives two modules. A count of 0 in the loop can therefore come only from the
  // placeholder.
  EXPECT_EQ(gLumivex.getEffect("whole")->m_moduleCount, 2);
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    // Each cut needs its own name, since a cached name reads no file. Each also takes one of the
    // 256 cache entries: with "whole" stored, 255 remain, so steps of 3 allow a file of at most
    // 765 bytes.
    const std::string name = "cut" + std::to_string(cut);
    m_disc.write("fx/" + name + ".lxb", Bytes(whole.begin(), whole.begin() + cut));
    ASSERT_TRUE(cache(name)) << cut;
    EXPECT_EQ(m_warnings.getCount(), 1) << cut;
    EXPECT_EQ(gLumivex.getEffect(name.c_str())->m_moduleCount, 0) << cut;
  }
}

TEST_F(LumivexManagerTest, PackagedEffectsWaitForTheirCache) {
  const Bytes bytes = writeEffectFile(plainLxbEffect(2.0f));
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CLumivex::packageHandler_lxa(0, "packed", stream);
  // The pointer is kept across the call to cache below, which marks this same object as cached
  // instead of building a new one.
  CEffect* effect = gLumivex.getEffect("packed");
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->m_cached);
  EXPECT_FLOAT_EQ(effect->m_duration, 2.0f);
  ASSERT_TRUE(cache("packed"));
  EXPECT_TRUE(effect->m_cached);
  EXPECT_EQ(m_warnings.getCount(), 0) << "no file was read";
  CInStreamMemory truncated(bytes.data(), 10);
  CLumivex::packageHandler_lxa(0, "broken", truncated);
  // A damaged chunk in a package leaves no entry at all, unlike a damaged file on disc, which
  // becomes the placeholder.
  EXPECT_EQ(gLumivex.getEffect("broken"), nullptr);
  // A chunk named with its extension is stored under the name every lookup uses.
  CInStreamMemory named(bytes.data(), static_cast<int>(bytes.size()));
  CLumivex::packageHandler_lxa(0, "named.lxb", named);
  ASSERT_NE(gLumivex.getEffect("named"), nullptr);
  EXPECT_STREQ(gLumivex.getEffect("named")->m_name, "named");
}

TEST_F(LumivexManagerTest, PositionSettersKeepTheRange) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  const LumivexHandle handle = gLumivex.startEffect("spark", 0, true);
  CEffectInstance* instance = instanceOf(handle);
  // The state is set by hand so that a position that is accepted can be seen to wake the instance.
  instance->m_state = INSTANCE_HIBERNATING;
  // The result says that the handle was found, not that the position was taken: 40000 lies outside
  // the range, yet the call returns true.
  EXPECT_TRUE(gLumivex.setEffectPosition(handle, CVector(40000, 0, 0)));
  EXPECT_EQ(instance->m_state, INSTANCE_HIBERNATING) << "an ignored position wakes nothing";
  EXPECT_EQ(instance->m_position, kZeroVector);
  // The limit itself is allowed on both sides, so 32767 and -32767 are stored unchanged.
  EXPECT_TRUE(gLumivex.setEffectPosition(handle, CVector(32767, -32767, 5)));
  EXPECT_EQ(instance->m_state, INSTANCE_ACTIVE);
  EXPECT_EQ(instance->m_position, CVector(32767, -32767, 5));

  CXForm placement = kXFormIdentity;
  placement.setupRotY(0.5f);
  // Row 3 holds the translation. One coordinate out of range makes this overload drop the rotation
  // too, so m[0][0] stays at the 1 of the identity.
  placement.setRow(3, CVector(1, 2, 40000));
  EXPECT_TRUE(gLumivex.setEffectPositionAndOrientation(handle, placement));
  EXPECT_EQ(instance->m_position, CVector(32767, -32767, 5)) << "neither is written";
  EXPECT_FLOAT_EQ(instance->m_orientation.m[0][0], 1.0f);
  // This overload treats its two arguments separately: the position is refused, but the rotation
  // is still stored and compared with a matrix built from the same angles.
  EXPECT_TRUE(gLumivex.setEffectPositionAndOrientation(handle, CVector(0, 0, 1e9f), CEulerAngles(0, 1.0f, 0)));
  EXPECT_EQ(instance->m_position, CVector(32767, -32767, 5)) << "the position alone is skipped";
  CMatrix heading;
  heading.genMatrix(CEulerAngles(0, 1.0f, 0));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(instance->m_orientation.m[r][c], heading.m[r][c], 1e-6f);
  // Every ordered comparison with NaN is false. A check that looks for values beyond the limit
  // would let it through; one that demands a value within the limit stops it.
  const float nan = std::nanf("");
  EXPECT_TRUE(gLumivex.setEffectPosition(handle, CVector(nan, 0, 0)));
  EXPECT_EQ(instance->m_position, CVector(32767, -32767, 5));
}

TEST_F(LumivexManagerTest, TheReportListsEveryDefinition) {
  ASSERT_TRUE(cache("spark", plainLxbEffect()));
  COutStreamMemory out;
  gLumivex.getMemoryUsageReport(out, true);
  // The length is passed explicitly, so the copy does not depend on a terminating zero in the
  // buffer.
  const std::string text(out.getBuffer(), out.getLength());
  EXPECT_EQ(text.find("-- Lumivex ---------------------------------------\n"), 0u);
  EXPECT_NE(text.find("spark                                     "), std::string::npos);
  EXPECT_NE(text.find("Total for 1 Lumivex (.LXA) particle effects"), std::string::npos);
}

// The first index selects the exponent and the second is the alpha. Column 0 lifts alpha 1
// straight to 255, while alpha 0 must stay 0 even there, although pow(0, 0) gives 1.
TEST_F(LumivexManagerTest, TheAlphaTableRisesFasterForSmallerColumns) {
  EXPECT_EQ(CLumivex::lodAlpha[0][0], 0);
  EXPECT_EQ(CLumivex::lodAlpha[0][1], 255);
  EXPECT_EQ(CLumivex::lodAlpha[255][128], 128) << "an exponent of 1 is the identity";
  EXPECT_EQ(CLumivex::lodAlpha[255][255], 255);
  EXPECT_GT(CLumivex::lodAlpha[1][10], CLumivex::lodAlpha[255][10]);
}

}  // namespace
