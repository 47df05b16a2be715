// Colour-curve managers, 8-bit and HDR: the table operations as a table of cases on both,
// the texture-valid flag, the script-form blends and splines, and the name cache from
// writer-made ".ccb" / ".cchdrb" files and package chunks (HDR entries high byte first),
// with a second name, a short file and a long name refused without stopping the game.
#include "tests/sdk/dvd/TempDisc.h"

#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/ColorCurves.h"
#include "render/ColorCurvesHDR.h"
#include "tools/ColorCurvesWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs the same table tests on both managers. A curve holds 16 tables, one for each pair of input
// and output channel, and the managers differ in table length and entry width: 256 entries of one
// byte, or 1024 of two. Expected values are therefore worked out from kTableEntries and the entry
// size wherever the two would disagree.
template <typename TManager>
class CColorCurvesOpsTest : public ::testing::Test {
 protected:
  // Makes curves 0 to 2 with curve 0 in use. The tests use 0 mostly as the destination and 1 and 2
  // as sources, and the flag tests rely on 0 being the current one.
  void SetUp() override {
    m_oManager.init(3);
    m_oManager.use(0);
  }
  // The name cache is static and outlives the manager object, so it is cleared separately from the
  // curves.
  void TearDown() override {
    m_oManager.kill();
    TManager::clearCache();
  }
  // The last index of a table, 255 or 1023. An identity table also holds this value there. The
  // typed tests reach it through this->, as the base class depends on the template parameter.
  int top() const { return TManager::kTableEntries - 1; }
  TManager m_oManager{};
};

typedef ::testing::Types<CColorCurvesManager, CColorCurvesHDRManager> ColorCurveManagers;
TYPED_TEST_SUITE(CColorCurvesOpsTest, ColorCurveManagers);

// A new curve is the identity: a channel maps to itself and adds 0 to the others. A curve index
// outside the three gives -1, which no unsigned entry can hold.
TYPED_TEST(CColorCurvesOpsTest, IdentityFillValueAndTextureValidFollowTheirRules) {
  TypeParam& m = this->m_oManager;
  const int top = this->top();
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, top), top);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCGreen, top), 0);
  EXPECT_EQ(m.getCCValue(5, eCCRed, eCCRed, 1), -1);
  EXPECT_EQ(m.getCCValue(-1, eCCRed, eCCRed, 1), -1);
  // Channels are taken modulo 4, indices modulo the table.
  EXPECT_EQ(m.getCCValue(0, 4 + eCCBlue, eCCBlue, TypeParam::kTableEntries + 7), 7);

  // One fill and one entry to look at afterwards. bFilled tells whether that entry should hold the
  // value, reduced to the entry's range, or still the identity's 0.
  struct SFillCase {
    int nStart, nEnd, nValue, nProbe;
    bool bFilled;
  };
  const int wrap = TypeParam::kTableEntries;
  // Values wrap at the width of an entry. The last case's 65536 + 261 is stored as 5 in a byte and
  // as 261 in two bytes, so the same row tests both widths.
  const int range = sizeof(m.curves[0].aEntries[0]) == 1 ? 256 : 65536;
  const SFillCase cases[] = {
      {200, 100, 9, 150, false},      // start after end: nothing
      {0, wrap + 44, 9, 44, true},    // the end wraps to 44
      {0, wrap + 44, 9, 45, false},   //
      {3, 3, 65536 + 261, 3, true},   // the value modulo the entry's range
  };
  for (const SFillCase& c : cases) {
    // Resets the curve for each case. The fill goes to red into green, where the identity holds 0,
    // so an entry that was not written is easy to tell from a filled one.
    m.setCCIdentity(1);
    m.setCCFill(1, eCCRed, eCCGreen, c.nValue, c.nStart, c.nEnd);
    EXPECT_EQ(m.getCCValue(1, eCCRed, eCCGreen, c.nProbe), c.bFilled ? c.nValue % range : 0)
        << c.nStart << ".." << c.nEnd;
  }

  // The flag is raised by hand before each step, so that a step which clears it can be told from
  // one which leaves it alone.
  m.textureValid = 1;
  m.setCCFill(0, eCCRed, eCCRed, 1, 200, 100);
  EXPECT_EQ(m.textureValid, 0) << "filling nothing still invalidates the curve in use";
  m.textureValid = 1;
  m.setCCValue(0, eCCRed, eCCRed, 1, 70000);
  // Unlike a fill, setting a single entry keeps the flag even on the curve in use. The 70000 is
  // stored as 112 in a byte and as 4464 in two bytes.
  EXPECT_EQ(m.textureValid, 1);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, 1), 70000 % (sizeof(m.curves[0].aEntries[0]) == 1 ? 256 : 65536));
  m.setCCFill(1, eCCRed, eCCRed, 1, 0, 5);
  EXPECT_EQ(m.textureValid, 1) << "a curve not in use leaves the flag";
  m.use(1);
  EXPECT_EQ(m.curveInUse, 1);
  EXPECT_EQ(m.textureValid, 0);
  m.textureValid = 1;
  // There is no curve 7, so the call must change neither the current curve nor the flag.
  m.use(7);
  EXPECT_EQ(m.curveInUse, 1);
  EXPECT_EQ(m.textureValid, 1);
}

TYPED_TEST(CColorCurvesOpsTest, LerpBlendCopyAndBrightnessContrastKeepWideEntries) {
  TypeParam& m = this->m_oManager;
  const int top = this->top();
  m.setCCFill(1, eCCRed, eCCRed, 200, 0, top);
  m.setCCFill(2, eCCRed, eCCRed, 100, 0, top);
  // Halfway between 200 and 100 is 150. A factor of -1 is clamped to 0 and gives the first source,
  // 200.
  m.setCCLerp(0, 1, 2, 0.5f);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, 3), 150);
  m.setCCLerp(0, 1, 2, -1.0f);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, 3), 200);
  // 200 + (100 - 200) * 0.25 = 175. Each entry has to be read before it is overwritten, since
  // curve 1 is both source and destination.
  m.setCCLerp(1, 1, 2, 0.25f);  // dest is a source
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 3), 175);

  m.setCCIdentity(1);
  m.setCCIdentity(2);
  // Tables and weights are parallel arrays of ten pairs, and -1 marks the places not used. The
  // arrays keep their full length because the script call passes all ten pairs.
  const int tables[10] = {1, 2, -1, -1, -1, -1, -1, -1, -1, -1};
  const float halves[10] = {0.5f, 0.5f, -1, -1, -1, -1, -1, -1, -1, -1};
  m.ostrel_setCCBlend(0, tables, halves, 10);
  EXPECT_EQ(m.getCCValue(0, eCCGreen, eCCGreen, top), top) << "identity blended with itself";
  m.setCCFill(1, eCCBlue, eCCBlue, 33, 0, top);
  const float one[10] = {1.0f, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  m.ostrel_setCCBlend(0, tables, one, 10);
  EXPECT_EQ(m.getCCValue(0, eCCBlue, eCCBlue, 9), 33) << "one pair of weight 1 copies";
  // The third pair has a weight of 0.5 but no table. Curve 1 holds 33 here, so a blend that merely
  // passed over the pair would write some share of 33. The 9 is the destination's own identity
  // entry, which shows that nothing was written.
  const float skipped[10] = {0.5f, -1, 0.5f, -1, -1, -1, -1, -1, -1, -1};
  m.setCCIdentity(0);
  m.ostrel_setCCBlend(0, tables, skipped, 10);
  EXPECT_EQ(m.getCCValue(0, eCCBlue, eCCBlue, 9), 9) << "a pair left at table -1 stops the blend";

  m.setCCIdentity(1);
  // Two settings of 0.5 are neutral. With both at 1.0 an entry of 100 becomes 200, and large
  // entries stop at the top of the table instead of wrapping. The zero entries between colours
  // stay 0 and alpha keeps its identity.
  m.applyBrightnessContrast(0, 1, 0.5f, 0.5f);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, top), top);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCGreen, 3), 0);
  m.applyBrightnessContrast(0, 1, 1.0f, 1.0f);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, 100), 200);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, top - 1), top);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCGreen, 100), 0);
  EXPECT_EQ(m.getCCValue(0, eCCAlpha, eCCAlpha, 100), 100);

  m.setCCHSVBC(1, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f);
  for (int k : {0, 77, 255, top}) EXPECT_EQ(m.getCCValue(1, eCCGreen, eCCGreen, k), k) << "neutral HSV";
  m.setCCFill(1, eCCRed, eCCAlpha, 12, 0, top);
  // With the second setting at 0, each colour output takes a third of each colour input: 200 *
  // 0.3333333 = 66.67, cut to 66. The 12 was put into the red to alpha table beforehand, so that a
  // rewrite of the alpha outputs would show.
  m.setCCHSVBC(1, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f);
  const int grey = m.getCCValue(1, eCCRed, eCCRed, 200);
  EXPECT_EQ(grey, static_cast<int>(0.3333333f * 200.0f));
  EXPECT_EQ(m.getCCValue(1, eCCGreen, eCCRed, 200), grey);
  EXPECT_EQ(m.getCCValue(1, eCCBlue, eCCGreen, 200), grey);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCAlpha, 200), 12) << "alpha outputs are kept";
}

TYPED_TEST(CColorCurvesOpsTest, SplinesAndMajorDiagonal) {
  TypeParam& m = this->m_oManager;
  typedef typename TypeParam::SSplinePoint SPoint;
  // The counted form takes an array of fixed length and finds the used part itself, so the places
  // after the third point are filled with -1. The points rise from 0 to 255 at entry 128 and fall
  // back to 0 at entry 255.
  SPoint peak[11] = {{0, 0}, {128, 255}, {255, 0}};
  for (int i = 3; i < 11; ++i) peak[i] = {-1, -1};
  m.setCCSplineCounted(1, eCCRed, eCCRed, TypeParam::eSplineIntInt, peak, 11);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 128), 255);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 0), 0);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 255), 0);

  m.setCCIdentity(1);
  // The second segment runs from 200 back to 100. Starting from the identity makes an unwritten
  // entry recognisable: 220 still holds 220.
  SPoint backwards[11] = {{0, 0}, {200, 255}, {100, 0}};
  for (int i = 3; i < 11; ++i) backwards[i] = {-1, -1};
  m.setCCSplineCounted(1, eCCRed, eCCRed, TypeParam::eSplineIntInt, backwards, 11);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 200), 255) << "the first segment is written";
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 220), 220) << "the backward one is not";

  m.setCCIdentity(1);
  // One point makes no segment, so the table stays as it was. The point's value is 0, and entry 10
  // would show that if it were written.
  SPoint single[11] = {{10, 0}};
  for (int i = 1; i < 11; ++i) single[i] = {-1, -1};
  m.setCCSplineCounted(1, eCCRed, eCCRed, TypeParam::eSplineIntInt, single, 11);
  EXPECT_EQ(m.getCCValue(1, eCCRed, eCCRed, 10), 10);

  // Float positions are times 255; a position past the table is clamped to its last entry.
  SPoint floats[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  m.setCCSpline(1, eCCGreen, eCCGreen, TypeParam::eSplineFloatFloat, 2, floats);
  EXPECT_EQ(m.getCCValue(1, eCCGreen, eCCGreen, 255), 255);
  // The end point lies far beyond either table. Clamping puts its value of 0 into the last entry,
  // where the identity held the top value, without writing past the table.
  SPoint far[2] = {{0.0f, 0.0f}, {100000.0f, 0.0f}};
  m.setCCSpline(1, eCCBlue, eCCBlue, TypeParam::eSplineIntInt, 2, far);
  EXPECT_EQ(m.getCCValue(1, eCCBlue, eCCBlue, this->top()), 0);

  // Major diagonal: a source entry is looked up in the diagonal table; entries beyond the
  // table use its last entry.
  m.setCCIdentity(1);
  m.setCCFill(2, eCCRed, eCCRed, 40, 0, this->top());
  // The last diagonal entry is 41 and the others 40, so the result tells which one was looked up.
  // The 60000 fits in two bytes, lies beyond the 1024 entries and gives 41. In a byte it is stored
  // as 96, which is inside the table and gives 40.
  m.setCCValue(2, eCCRed, eCCRed, this->top(), 41);
  m.setCCValue(1, eCCRed, eCCGreen, 5, 60000);
  m.applyMajorDiagonal(0, 2, 1);
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCRed, 5), 40);
  const bool bWide = TypeParam::kTableEntries > 256;
  EXPECT_EQ(m.getCCValue(0, eCCRed, eCCGreen, 5), bWide ? 41 : 40);
}

// Keeps the temporary disc and the messages for the cache tests. The caches are static and have
// room for one curve each, so a curve left behind would make the next test's load fail.
class CColorCurvesCacheTest : public ::testing::Test {
 protected:
  void TearDown() override {
    CColorCurvesManager::clearCache();
    CColorCurvesHDRManager::clearCache();
  }
  CTempDisc m_disc;
  DynamicString m_error;
  CStrList m_warnings;
};

TEST_F(CColorCurvesCacheTest, FileCurvesCacheOnceAndASecondNameIsRefusedWithoutStopping) {
  std::vector<uint8_t> entries(4096);
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 7);
  m_disc.write("colorcurves/dusk.ccb", writeColorCurveFile(entries));
  m_disc.write("colorcurves/night.ccb", writeColorCurveFile(entries));
  // The name's extension is dropped and its case ignored: "Dusk.tga" finds colorcurves/dusk.ccb.
  CColorCurvesManager::CColorCurves* curve = CColorCurvesManager::cacheCC("Dusk.tga", m_error, m_warnings);
  ASSERT_NE(curve, nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(curve->aEntries[1024 + 256 + 3], static_cast<uint8_t>((1024 + 256 + 3) * 7));
  // With the file gone, a second success can only come from the cache, and the same pointer shows
  // that no new entry was made.
  m_disc.remove("colorcurves/dusk.ccb");
  EXPECT_EQ(CColorCurvesManager::cacheCC("DUSK.tga", m_error, m_warnings), curve) << "not read again";
  EXPECT_EQ(CColorCurvesManager::findCCByName("dusk.TGA"), curve);

  EXPECT_EQ(CColorCurvesManager::cacheCC("night", m_error, m_warnings), nullptr);
  EXPECT_STREQ(static_cast<const char*>(m_error), "CColorCurvesManager::cache - Max color curves cached (1)");

  CColorCurvesManager manager{};
  manager.init(1);
  manager.textureValid = 1;
  // Loading into the curve in use clears the texture flag. In the flat file order, input green is
  // 1 * 1024 and output red 0 * 256, so entry 3 is number 1027, whose value 7189 is stored as 21.
  manager.load(0, curve);
  EXPECT_EQ(manager.getCCValue(0, eCCGreen, eCCRed, 3), static_cast<uint8_t>((1024 + 3) * 7));
  EXPECT_EQ(manager.textureValid, 0);
  manager.kill();
}

// The writer is given 4000 entries instead of 4096 for the short file, and a different second
// argument for the old one. The latter and the empty name are refused with the error text left
// empty. The long name is held against 63 characters, which leaves one of the 64 bytes for the
// terminator.
TEST_F(CColorCurvesCacheTest, BadFilesAreRefusedWithTheirReason) {
  m_disc.write("colorcurves/short.ccb", writeColorCurveFile(std::vector<uint8_t>(4000)));
  m_disc.write("colorcurves/old.ccb", writeColorCurveFile(std::vector<uint8_t>(4096), 2));
  struct SBadCase {
    const char* szName;
    const char* szError;
  } cases[] = {
      {"missing", "Can't open 'colorcurves\\missing.ccb'"},
      {"short", "CColorCurvesManager::cache - 'colorcurves\\short.ccb' is shorter than a curve"},
      {"old", ""},
      {"", ""},
      {"a-name-that-is-far-too-long-for-the-sixty-four-byte-entry-of-the-cache",
       "CColorCurvesManager::cache - name 'a-name-that-is-far-too-long-for-the-sixty-four-byte-entry-of-the-cache' "
       "is longer than 63 characters"},
  };
  for (const SBadCase& c : cases) {
    // Cleared for each case, so that a message from the case before cannot stand in for an empty
    // one.
    m_error = "";
    EXPECT_EQ(CColorCurvesManager::cacheCC(c.szName, m_error, m_warnings), nullptr) << c.szName;
    EXPECT_STREQ(static_cast<const char*>(m_error), c.szError);
  }
  // A refused file must not use up the cache's one place, or no good curve could be loaded
  // afterwards.
  EXPECT_EQ(CColorCurvesManager::CacheCount, 0);
}

TEST_F(CColorCurvesCacheTest, HDRChunksAndFilesReadEntriesHighByteFirst) {
  std::vector<uint16_t> entries(16384);
  // The values run from 256 to 49405 and so fit in 16 bits. The offset makes the two bytes of
  // entry 0 differ, so a swapped order would be seen. The entries begin at byte 4 of the written
  // data.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint16_t>(i * 3 + 0x100);
  Bytes chunk = writeColorCurveHDRFile(entries);
  EXPECT_EQ(chunk[4], 0x01);  // entry 0 = 0x0100, high byte first
  EXPECT_EQ(chunk[5], 0x00);
  CInStreamMemory stream(chunk.data(), static_cast<int>(chunk.size()));
  CColorCurvesHDRManager::packageHandler__cch(0, "warm", stream);
  CColorCurvesHDRManager::CColorCurves* curve = CColorCurvesHDRManager::findCCByName("WARM");
  ASSERT_NE(curve, nullptr);
  // The index is 2 * 4096 + 2 * 1024 + 1000: input blue, output blue, entry 1000 of a table of
  // 1024.
  EXPECT_EQ(curve->aEntries[8192 + 2048 + 1000], entries[8192 + 2048 + 1000]);

  // A second chunk name is skipped with a warning; the game goes on.
  CInStreamMemory again(chunk.data(), static_cast<int>(chunk.size()));
  CColorCurvesHDRManager::packageHandler__cch(0, "cold", again);
  EXPECT_EQ(CColorCurvesHDRManager::findCCByName("cold"), nullptr);
  EXPECT_EQ(CColorCurvesHDRManager::CacheCount, 1);

  // The LDR cache is its own; a short chunk is skipped.
  Bytes shortChunk = writeColorCurveFile(std::vector<uint8_t>(100));
  CInStreamMemory shortStream(shortChunk.data(), static_cast<int>(shortChunk.size()));
  // The name "warm" is already in the HDR cache, but that does not count here. The chunk's 100
  // entries are too few for a curve, so the count stays at 0.
  CColorCurvesManager::packageHandler__ccf(0, "warm", shortStream);
  EXPECT_EQ(CColorCurvesManager::CacheCount, 0);

  // Empties the cache first, so that "warm" has to be read from the file and is not answered from
  // the package chunk's entry.
  CColorCurvesHDRManager::clearCache();
  m_disc.write("colorcurves/warm.cchdrb", writeColorCurveHDRFile(entries));
  curve = CColorCurvesHDRManager::cacheCC("warm.tga", m_error, m_warnings);
  ASSERT_NE(curve, nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(curve->aEntries[16383], entries[16383]);
}

}  // namespace

#include "script/OstrelVirtualMachine.h"

namespace {

// The script classes: the enumeration, a method of each sort through its export on both
// managers, and a null object refused with the method's name.
class CColorCurvesScriptTest : public ::testing::Test {
 protected:
  // The virtual machine is set up before the classes register with it, and the managers get two
  // curves each: 0 as the destination and 1 to hold the values the calls set.
  void SetUp() override {
    OstrelVirtualMachine::init();
    ColorCurvesGlobals::initClass();
    CColorCurvesManager::initClass();
    CColorCurvesHDRManager::initClass();
    gColorCurvesManager->init(2);
    gColorCurvesHDRManager->init(2);
  }
  void TearDown() override {
    gColorCurvesManager->kill();
    gColorCurvesHDRManager->kill();
    OstrelVirtualMachine::kill();
    // The null-object calls leave an exception code in static state, which would otherwise reach
    // later tests.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  // Calls a native through its export. The words are padded to 48 with zeros, more than the
  // longest call's 26. A method with a result has word 0 kept for it and its object in word 1,
  // while a void method has its object in word 0. A missing export is reported with EXPECT and
  // then skipped, because ASSERT cannot be used in a function that returns a value.
  int32_t call(const std::string& key, std::vector<uint32_t> words) {
    words.resize(48, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key.c_str());
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return static_cast<int32_t>(words[0]);
  }
  // Copies the float's bytes, since a native receives each argument as a 32-bit word and a cast
  // would convert the number instead.
  static uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
};

TEST_F(CColorCurvesScriptTest, MethodsReachTheManagersAndANullObjectIsRefused) {
  EXPECT_EQ(OstrelVirtualMachine::findExport("EColorCurvesColorChannel eCCAlpha")->value, 3);
  const std::string ch = "EColorCurvesColorChannel";
  for (const char* cls : {"CColorCurvesManager", "CColorCurvesHDRManager"}) {
    SCOPED_TRACE(cls);
    const std::string c = cls;
    const std::string method = c + "::", self = "{@" + c + "}";
    // The object travels as a script address in one word. Both pointers are cast to void* because
    // the two manager types share no common type for the conditional.
    const uint32_t object = OstrelVirtualMachine::getScriptAddress(
        c == "CColorCurvesManager" ? static_cast<void*>(gColorCurvesManager) : static_cast<void*>(gColorCurvesHDRManager));
    EXPECT_NE(OstrelVirtualMachine::findExport((c + (c == "CColorCurvesManager" ? " colorCurvesManager" : " colorCurvesHDRManager")).c_str()), nullptr);
    // The size is in bytes: 16 tables of 256 one-byte entries are 4096, and 16 of 1024 two-byte
    // entries are 32768.
    EXPECT_EQ(call("int " + method + "getColorCurveSize" + self + "()", {0, object}), c == "CColorCurvesManager" ? 4096 : 32768);
    call("void " + method + "use" + self + "(int)", {object, 1});
    EXPECT_EQ(call("int " + method + "inUse" + self + "()", {0, object}), 1);
    call("void " + method + "setCCValue" + self + "(int," + ch + "," + ch + ",int,int)", {object, 1, 0, 2, 7, 99});
    EXPECT_EQ(call("int " + method + "getCCValue" + self + "(int," + ch + "," + ch + ",int)", {0, object, 1, 0, 2, 7}), 99);
    // setCCSplineIntInt with (0, 0), (255, 255) and the rest left at -1.
    std::vector<uint32_t> spline = {object, 0, 1, 1, 0, 0, 255, 255};
    for (int i = 2; i < 11; ++i) spline.insert(spline.end(), {uint32_t(-1), uint32_t(-1)});
    // The key has to match the full signature, so the parameter types are spelled out for all
    // eleven points, used or not.
    std::string splineKey = "void " + method + "setCCSplineIntInt" + self + "(int," + ch + "," + ch;
    for (int i = 0; i < 11; ++i) splineKey += ",int,int";
    call(splineKey + ")", spline);
    EXPECT_EQ(call("int " + method + "getCCValue" + self + "(int," + ch + "," + ch + ",int)", {0, object, 0, 1, 1, 128}), 128);
    // setCCBlend with one pair of weight 1 copies curve 1 into curve 0.
    std::vector<uint32_t> blend = {object, 0, 1, bits(1.0f)};
    for (int i = 1; i < 10; ++i) blend.insert(blend.end(), {uint32_t(-1), bits(-1.0f)});
    std::string blendKey = "void " + method + "setCCBlend" + self + "(int";
    for (int i = 0; i < 10; ++i) blendKey += ",int,float";
    call(blendKey + ")", blend);
    // Entry 7 of red into blue was set to 99 in curve 1 above. Curve 0 can show it only if the
    // blend copied the tables between colours too.
    EXPECT_EQ(call("int " + method + "getCCValue" + self + "(int," + ch + "," + ch + ",int)", {0, object, 0, 0, 2, 7}), 99);

    call("void " + method + "use" + self + "(int)", {0, 0});
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, (c + "::use - called on NULL object").c_str());
    // Just the null object is given and the rest are padding zeros, so the refusal has to come
    // before the arguments are used. The message names the native function, ostrel_setCCBlend, not
    // the name the script calls.
    call(blendKey + ")", {0});
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage,
                 (c + "::ostrel_setCCBlend - called on NULL object").c_str());
  }
}

}  // namespace
