// Streaming cinematic files: headers of every version, element binding, the counts and
// truncations refused, the cache and the package loader.
#include "core/Fatal.h"
#include "io/MemoryStream.h"
#include "io/Package.h"
#include "tools/PackageWriter.h"
#include "tests/framework/cinematics/StreamingCinematFixture.h"

#include <string>
#include <vector>

namespace {

// Part p gets the hash 0x1000 + p and the bone index p, so part 1 carries 0x1001 and 1. The two
// differ, which lets the binding test notice a mix-up of the fields.
SCinematElementDesc cinematElement(const char* name, int parts = 0, bool bCamera = false) {
  SCinematElementDesc element;
  element.name = name;
  element.bCamera = bCamera;
  for (int p = 0; p < parts; ++p) element.parts.push_back({static_cast<uint32_t>(0x1000 + p), p});
  return element;
}

// A file of the given version with the elements and frameCount zero frames.
SCinematFileDesc cinematFileOf(uint16_t version, std::vector<SCinematElementDesc> elements, int frameCount = 2) {
  // The frame count is simply the size of desc.frames. Tests that need a count the data does not
  // back set frameCountOverride on the result.
  SCinematFileDesc desc;
  desc.version = version;
  desc.elements = std::move(elements);
  desc.frames.resize(static_cast<size_t>(frameCount));
  return desc;
}

class StreamingCinematFileTest : public CStreamingCinematFixture {
 protected:
  // Reads the header from memory; the error text ("" on success).
  std::string readHeader(CStreamingCinemat& cinemat, const Bytes& bytes) {
    // The stream ends where the bytes end, so a shortened vector acts as a truncated file. The
    // name passed to loadHeader is the one the expected messages contain.
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    char error[256] = "";
    return cinemat.loadHeader(stream, error, "test.cinemat") ? "" : error;
  }
};

// The sizes are spelled out as sums so that each term can be matched to a part of the format. An
// actor takes 20 bytes a frame, and versions 9 and 10 add 24 for the frame's origins.
TEST_F(StreamingCinematFileTest, HeadersOfEveryVersionGiveTheirFrameAndHeaderSizes) {
  loadLevel({"Hero"});
  addSkinned("Villain");
  struct SCase {
    const char* label;
    SCinematFileDesc desc;
    int frameSize;
    int headerSize;
  };
  SCinematFileDesc skipping = cinematFileOf(10, {cinematElement("Hero")});
  // With extra set, a count word of 4 bytes and three records of 520 come before the room mask,
  // and the header size must include them.
  skipping.extra = 2;
  skipping.skippedRecordCount = 3;
  // The 212 bytes of the version 9 case are 24 for the origins, 88 for the camera and 20 + 4 * 20
  // = 100 for the skinned actor. In the header each part takes 8 bytes, a hash and an index.
  // Version 8 keeps its 24 bytes of origins once in the header instead of in the frames.
  const SCase cases[] = {
      // Version word, frame count, rate, room mask, element count; "Hero" takes 8 bytes.
      {"version 10, one actor", cinematFileOf(10, {cinematElement("Hero")}), 24 + 20, 12 + 64 + 4 + 8 + 4},
      {"version 10 skipping 3 records", skipping, 24 + 20, 12 + 4 + 3 * 520 + 64 + 4 + 8 + 4},
      {"version 9, camera and skinned actor of 4 parts",
       cinematFileOf(9, {cinematElement("Camera", 0, true), cinematElement("Villain", 4)}), 212,
       12 + 64 + 4 + (8 + 4) + (8 + 4 + 4 * 8)},
      {"version 8 has no frame origins but header ones",
       cinematFileOf(8, {cinematElement("Hero")}), 20, 12 + 24 + 64 + 4 + 8 + 4},
      {"a name of 5 characters takes 8 bytes", cinematFileOf(10, {cinematElement("Hero5")}), 44, 12 + 64 + 4 + 8 + 4},
  };
  // With a level loaded a name that matches nothing is refused, so this actor must exist before
  // the loop reads the last case.
  addActor("Hero5");
  for (const SCase& c : cases) {
    CStreamingCinemat cinemat;
    EXPECT_EQ(readHeader(cinemat, writeCinematFile(c.desc)), "") << c.label;
    EXPECT_EQ(cinemat.getFrameSize(), c.frameSize) << c.label;
    EXPECT_EQ(cinemat.getHeaderSize(), c.headerSize) << c.label;
    // Checks the hand-made sums against the bytes the writer really produces, so an error in the
    // table shows up as well.
    EXPECT_EQ(cinemat.getHeaderSize(), static_cast<int>(writeCinematHeader(c.desc).size())) << c.label;
    EXPECT_EQ(cinemat.getFrameCount(), 2) << c.label;
  }
}

TEST_F(StreamingCinematFileTest, ElementsBindToActorsBreakersAndTheCamera) {
  loadLevel({"Hero", "camera"});
  CSkinnedCinematActor* villain = addSkinned("Villain");
  const char* breakers[] = {"Wall"};
  // The breaker's position in this list, 0, is the index the element is expected to hold.
  ASSERT_TRUE(gPortalSet.setupBreakers(breakers, 1));
  CStreamingCinemat cinemat;
  // "hero", "WALL" and "Camera" differ in case from the names in the level, so binding has to
  // ignore case.
  SCinematFileDesc desc = cinematFileOf(10, {cinematElement("hero"), cinematElement("Villain", 2), cinematElement("WALL"),
                                         cinematElement("Camera")});
  ASSERT_EQ(readHeader(cinemat, writeCinematFile(desc)), "");
  struct SExpected {
    int type;
    CActor* actor;
    int breaker;
    // 20 bytes for the element and 20 for each part: "Villain" with two parts comes to 60.
    int frameBytes;
  } expected[] = {
      {CStreamingCinemat::CElement::eActor, game().findActorByName("Hero"), -1, 20},
      {CStreamingCinemat::CElement::eSkinnedActor, villain, -1, 60},
      {CStreamingCinemat::CElement::eBreaker, nullptr, 0, 20},
      // An actor named "camera" takes the element, even though it is the camera's name.
      {CStreamingCinemat::CElement::eActor, game().findActorByName("camera"), -1, 20},
  };
  ASSERT_EQ(cinemat.getElementCount(), 4);
  for (int i = 0; i < 4; ++i) {
    CStreamingCinemat::CElement& element = cinemat.getElement(i);
    EXPECT_EQ(element.m_type, expected[i].type) << i;
    EXPECT_EQ(element.m_actor, expected[i].actor) << i;
    EXPECT_EQ(element.m_breaker, expected[i].breaker) << i;
    EXPECT_EQ(element.m_frameBytes, expected[i].frameBytes) << i;
  }
  // The element called "Camera" went to the actor of that name, so the file counts as having no
  // camera.
  EXPECT_FALSE(cinemat.hasCamera());
  EXPECT_EQ(cinemat.getElement(1).m_parts[1].boneNameHash, 0x1001u);
  EXPECT_EQ(cinemat.getElement(1).m_parts[1].boneIndex, 1);

  // The new level has no actor called "camera", so the same element name now falls to the camera
  // itself.
  loadLevel({"Hero"});
  CStreamingCinemat camera;
  ASSERT_EQ(readHeader(camera, writeCinematFile(cinematFileOf(10, {cinematElement("Camera", 0, true)}))), "");
  EXPECT_TRUE(camera.hasCamera());
  EXPECT_EQ(camera.getElement(0).m_type, CStreamingCinemat::CElement::eCamera);
  EXPECT_EQ(camera.getFrameSize(), 24 + 88);
  // The same object is used for a second header. The name matches neither an actor nor a breaker
  // nor the camera, and the message gives it.
  EXPECT_EQ(readHeader(camera, writeCinematFile(cinematFileOf(10, {cinematElement("Nobody")}))),
            "Could not load cinemat test.cinemat.  Could not find actor/breaker for Nobody");
}

// No level is loaded in this test, so "Nobody" is not refused as it is with a level. The element
// stays unbound, while its frame size still follows from its part count: 20 + 20 = 40.
TEST_F(StreamingCinematFileTest, WithoutALevelElementsStayUnboundAndCannotBeCued) {
  CStreamingCinemat cinemat;
  ASSERT_EQ(readHeader(cinemat, writeCinematFile(cinematFileOf(10, {cinematElement("Nobody", 1)}))), "");
  EXPECT_EQ(cinemat.getElement(0).m_type, CStreamingCinemat::CElement::eUnbound);
  EXPECT_EQ(cinemat.getFrameSize(), 24 + 40);
  EXPECT_TRUE(cinemat.hasUnboundElements());
  char error[256] = "";
  EXPECT_FALSE(cinemat.cue(0.0f, error));
  EXPECT_STREQ(error, "It was cached while no level was loaded");
  // The refused cue must not move the state on.
  EXPECT_EQ(cinemat.getState(), CStreamingCinemat::eIdle);
}

TEST_F(StreamingCinematFileTest, BadVersionsCountsAndRatesAreRefused) {
  loadLevel({"Hero"});
  struct SCase {
    const char* label;
    SCinematFileDesc desc;
    const char* error;
  };
  // push_back copies the description, so desc can be changed for the next case without touching
  // those already listed.
  std::vector<SCase> cases;
  SCinematFileDesc desc = cinematFileOf(11, {cinematElement("Hero")});
  cases.push_back({"version 11", desc, "Could not load cinemat test.cinemat. Invalid version 11. Corrupt file?"});
  // A version that is too old has a message of its own, while a number above the newest is taken
  // for corruption.
  desc.version = 7;
  cases.push_back({"version 7", desc, "Old streaming cinemat test.cinemat is version 7 (newest is 10)"});
  desc = cinematFileOf(10, {});
  cases.push_back({"no elements", desc, "Could not load cinemat test.cinemat. No elements."});
  // The override writes the count alone and no elements behind it, so the count must be checked
  // against the data left before it is used.
  desc.elementCountOverride = 0x7FFFFFFF;
  cases.push_back({"an element count past the data", desc, "Could not load cinemat test.cinemat. Bad element count (2147483647)."});
  desc = cinematFileOf(10, {cinematElement("Hero")});
  // Read as a signed 32-bit number this is -3, which gets the same answer as a count of zero.
  desc.elementCountOverride = 0xFFFFFFFDLL;
  cases.push_back({"a negative element count", desc, "Could not load cinemat test.cinemat. No elements."});
  desc = cinematFileOf(10, {cinematElement("Hero")});
  // At 8 bytes a part this count needs 2^33 bytes, a product that wraps to 0 in 32 bits, so a
  // check by plain 32-bit multiplication would let it through.
  desc.elements[0].partCountOverride = 0x40000000;
  cases.push_back({"a part count past the data", desc,
                   "Could not load cinemat test.cinemat.  Element Hero has a bad part count (1073741824)"});
  desc.elements[0].partCountOverride = 2000;
  cases.push_back({"more parts than a skeleton has", desc,
                   "Could not load cinemat test.cinemat.  Element Hero has a bad part count (2000)"});
  desc = cinematFileOf(10, {cinematElement("Hero")}, 0);
  cases.push_back({"no frames", desc, "Could not load cinemat test.cinemat. Bad frame count (0) or rate (30)."});
  // The highest bit alone is set, which reads as -2147483648 in a signed 32-bit field.
  desc.frameCountOverride = 0x80000000LL;
  cases.push_back({"a negative frame count", desc,
                   "Could not load cinemat test.cinemat. Bad frame count (-2147483648) or rate (30)."});
  desc = cinematFileOf(10, {cinematElement("Hero")});
  desc.framesPerSecond = 0.0f;
  cases.push_back({"no rate", desc, "Could not load cinemat test.cinemat. Bad frame count (2) or rate (0)."});
  // Comparisons such as rate <= 0 are false for NaN, so a check for zero and negative rates would
  // not be enough to catch it.
  desc.framesPerSecond = std::nanf("");
  cases.push_back({"a rate that is no number", desc, "Could not load cinemat test.cinemat. Bad frame count (2) or rate (nan)."});
  desc = cinematFileOf(10, {cinematElement("Hero")});
  desc.extra = 1;
  desc.skippedRecordCount = 100000;
  // One record is really written while the count promises 100000, or 52 million bytes at 520 each.
  desc.skippedRecordsWritten = 1;
  cases.push_back({"skipped records past the data", desc,
                   "Could not load cinemat test.cinemat. Bad skipped record count (100000)."});
  desc.skippedRecordCount = -1;
  cases.push_back({"a negative skipped record count", desc,
                   "Could not load cinemat test.cinemat. Bad skipped record count (-1)."});
  for (const SCase& c : cases) {
    CStreamingCinemat cinemat;
    EXPECT_EQ(readHeader(cinemat, writeCinematFile(c.desc)), c.error) << c.label;
  }
}

TEST_F(StreamingCinematFileTest, EveryTruncatedHeaderIsRefused) {
  loadLevel({"Hero"});
  // The camera, the parts and the skipped record are there so that cuts fall into each of those
  // sections of the header too.
  SCinematFileDesc desc = cinematFileOf(10, {cinematElement("Camera", 0, true), cinematElement("Hero", 3)});
  desc.extra = 1;
  desc.skippedRecordCount = 1;
  Bytes header = writeCinematHeader(desc);
  // Goes byte by byte from an empty file to one byte short. By the sizes above the header has 652
  // bytes: 12 + 4 + 520 + 64 + 4, then 12 for the camera and 36 for "Hero".
  for (size_t cut = 0; cut < header.size(); ++cut) {
    CStreamingCinemat cinemat;
    Bytes part(header.begin(), header.begin() + static_cast<long>(cut));
    EXPECT_NE(readHeader(cinemat, part), "") << cut;
  }
  // The full header reads without a single frame behind it, so the refusals above come from the
  // cuts and not from the description.
  CStreamingCinemat whole;
  EXPECT_EQ(readHeader(whole, header), "");
}

TEST_F(StreamingCinematFileTest, AFileWithoutAllItsFramesIsRefused) {
  loadLevel({"Hero"});
  Bytes bytes = writeCinematFile(cinematFileOf(10, {cinematElement("Hero")}, 3));
  // Takes one byte from the last of three frames of 24 + 20 = 44 bytes. The header stays whole, so
  // it is the check of the file's length that must notice.
  bytes.resize(bytes.size() - 1);
  m_disc.write("cinemats/short.cinemat", bytes);
  CStreamingCinemat cinemat;
  char error[256] = "";
  // load adds the extension itself: "short" opens short.cinemat.
  EXPECT_FALSE(cinemat.load("short", error));
  EXPECT_STREQ(error, "Could not load cinemat short.cinemat. File is truncated: 3 frames of 44 bytes promised");
  EXPECT_FALSE(cinemat.load("missing", error));
  EXPECT_STREQ(error, "Could not open cinemat file");
}

TEST_F(StreamingCinematFileTest, TheCacheIsKeyedByTheNameWithItsExtension) {
  loadLevel({"Hero"});
  writeCinemat("intro.cinemat", cinematFileOf(10, {cinematElement("Hero")}));
  ASSERT_TRUE(cacheStreamingCinemat("intro.cinemat"));
  // The lookup ignores case, and the entry keeps the spelling it was first cached under.
  CStreamingCinemat* first = findStreamingCinemat("INTRO.cinemat");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->getName(), "intro.cinemat");
  // Answers true because the entry is already there; the count shows that no second copy was made.
  EXPECT_TRUE(cacheStreamingCinemat("Intro.CINEMAT"));
  EXPECT_EQ(gStreamingCinematCount, 1);
  // The bare name is a key of its own: it is never found, and caching it loads a copy.
  EXPECT_EQ(findStreamingCinemat("intro"), nullptr);
  EXPECT_TRUE(cacheStreamingCinemat("intro"));
  EXPECT_EQ(gStreamingCinematCount, 2);
  // A missing file and a null name are both refused and leave the count as it was.
  EXPECT_FALSE(cacheStreamingCinemat("missing.cinemat"));
  EXPECT_FALSE(cacheStreamingCinemat(nullptr));
  EXPECT_EQ(gStreamingCinematCount, 2);
  resetStreamingCinematCache();
  EXPECT_EQ(gStreamingCinematCount, 0);
  EXPECT_EQ(findStreamingCinemat("intro.cinemat"), nullptr);
}

TEST_F(StreamingCinematFileTest, The65thCinematicIsNotCachedAndChangesNothing) {
  loadLevel({"Hero"});
  Bytes bytes = writeCinematFile(cinematFileOf(10, {cinematElement("Hero")}));
  // Writes 65 files, c0 to c64, one more than the cache holds. c64 has to exist, so that its
  // refusal below can only come from the full cache.
  for (int i = 0; i <= kMaxStreamingCinemats; ++i) m_disc.write("cinemats/c" + std::to_string(i) + ".cinemat", bytes);
  for (int i = 0; i < kMaxStreamingCinemats; ++i)
    ASSERT_TRUE(cacheStreamingCinemat(("c" + std::to_string(i) + ".cinemat").c_str())) << i;
  EXPECT_FALSE(cacheStreamingCinemat("c64.cinemat"));
  EXPECT_EQ(gStreamingCinematCount, kMaxStreamingCinemats);
  EXPECT_EQ(findStreamingCinemat("c64.cinemat"), nullptr);
  EXPECT_TRUE(cacheStreamingCinemat("c0.cinemat"));  // still there
}

TEST_F(StreamingCinematFileTest, PackageChunksCacheHeadersOnceAndADamagedOneIsFatal) {
  loadLevel({"Hero"});
  Bytes header = writeCinematHeader(cinematFileOf(10, {cinematElement("Hero")}));
  CInStreamMemory stream(header.data(), static_cast<int>(header.size()));
  // The directory is dropped and the chunk's extension replaced, so the cinematic is found under
  // outro.cinemat.
  CStreamingCinemat::packageHandler__cin(0, "cinemats\\Outro.cin", stream);
  CStreamingCinemat* outro = findStreamingCinemat("outro.cinemat");
  ASSERT_NE(outro, nullptr);
  EXPECT_EQ(outro->getElement(0).m_type, CStreamingCinemat::CElement::eActor);
  CInStreamMemory again(header.data(), static_cast<int>(header.size()));
  // The bare name leads to the same key, so the chunk is taken as cached already and the count
  // stays at 1.
  CStreamingCinemat::packageHandler__cin(0, "Outro", again);
  EXPECT_EQ(gStreamingCinematCount, 1);
  Bytes damaged = writeCinematHeader(cinematFileOf(12, {cinematElement("Hero")}));
  // The statement runs in a child process, since it ends the program; the cache of this process is
  // not touched. The expected text is a regular expression, hence the escaped question mark.
  EXPECT_EXIT(
      {
        CInStreamMemory bad(damaged.data(), static_cast<int>(damaged.size()));
        CStreamingCinemat::packageHandler__cin(0, "Broken", bad);
      },
      ::testing::ExitedWithCode(1), "Could not load cinemat Broken.cinemat. Invalid version 12. Corrupt file\\?");
}

TEST_F(StreamingCinematFileTest, ALevelPackageCachesItsCinematicsThroughTheGameBase) {
  loadLevel({"Hero"});
  // Starts from an empty handler list, so the chunk can only reach the cache through a handler the
  // game registers on the next line.
  clearPackageLoadHandlers();
  game().registerPackageLoadHandlers();
  // The chunk holds a header without frames. Version 9 sets it apart from the default files of
  // version 10, and the test checks for it at the end.
  Bytes package = writePackage({{"_cin", "cinemats\\Ending.cinemat", writeCinematHeader(cinematFileOf(9, {cinematElement("Hero")}))}});
  CInStreamMemory stream(package.data(), static_cast<int>(package.size()));
  char error[512] = "";
  EXPECT_TRUE(loadPackage(stream, error)) << error;
  // The handler list is shared between tests, so the game's handlers are removed again.
  clearPackageLoadHandlers();
  CStreamingCinemat* ending = findStreamingCinemat("ending.cinemat");
  ASSERT_NE(ending, nullptr);
  EXPECT_EQ(ending->getVersion(), 9);
  // The level going takes its cinematics with it.
  game().unloadLevel();
  EXPECT_EQ(gStreamingCinematCount, 0);
  EXPECT_EQ(findStreamingCinemat("ending.cinemat"), nullptr);
}

}  // namespace
