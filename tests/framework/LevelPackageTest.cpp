// A level's packages: which ones load and in which order, the stop when the program is
// quitting, and the asset build dependency list every loader skips.
#include "anim/AnimationSystemClasses.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"
#include "core/StrList.h"
#include "game/flow/Game.h"
#include "io/MemoryStream.h"
#include "io/Package.h"
#include "physics/PhysicsObjectDef.h"
#include "tests/framework/LevelFixture.h"
#include "tools/LevelWriter.h"
#include "tools/PackageWriter.h"
#include "tools/PhysicsDefWriter.h"
#include "tools/SkeletonWriter.h"

#include <string>
#include <vector>

namespace {

// Package loading is observed through a handler that notes the name of each chunk it receives. The
// fixture writes packages whose single chunk is named after its file, so this list reads as the
// order in which the files were loaded. The handler is a plain function, so what it records and
// whether it raises the quit flag live at file scope, and the fixture resets both before each
// test. The remaining tests use the game's own handlers, or the dependency list skipper directly
// on memory streams.
std::vector<std::string> s_loaded;
bool s_bQuitOnFirst = false;

void recordingLoader(int, const char* name, CInStream&) {
  s_loaded.push_back(name);
  if (s_bQuitOnFirst) gQuitFlag = 1;
}

class CLevelPackageTest : public CLevelFixture {
 protected:
  // The base comes first because it makes the game. Handlers are cleared before the recorder is
  // added, leaving "_tst" as the one registered tag, and the level must be loaded before its
  // packages are asked for.
  void SetUp() override {
    CLevelFixture::SetUp();
    clearPackageLoadHandlers();
    addPackageLoadHandler("_tst", recordingLoader);
    s_loaded.clear();
    s_bQuitOnFirst = false;
    m_disc.write("world/test.lvl", "version = 19\n");
    DynamicString error;
    ASSERT_TRUE(game().loadLevel("test.lvl", error));
  }
  // The quit flag is global: left at 1 by the quitting test, it would carry over into later tests.
  void TearDown() override {
    clearPackageLoadHandlers();
    gQuitFlag = 0;
    CLevelFixture::TearDown();
  }
  // A package of that file name holding one chunk named after it.
  void writePackageFile(const std::string& fileName) {
    Bytes bytes = writePackage({{"_tst", fileName, Bytes(8, 1)}});
    m_disc.write("package/" + fileName, std::string(bytes.begin(), bytes.end()));
  }
  static std::string localized(const char* base) {
    char name[160];
    getLocalizedPackageName(base, name);
    return name;
  }
};

TEST_F(CLevelPackageTest, CommonThenLocalisedThenTheLevelsOwn) {
  const std::vector<std::string> names = {"common.pkg", localized("common"), localized("test"), "test.pkg"};
  for (const std::string& name : names) writePackageFile(name);
  game().loadLevelPackages();
  EXPECT_EQ(s_loaded, names);
  EXPECT_EQ(game().getLevelPackagesLoaded(), 4);

  m_disc.remove("package/" + localized("common"));
  s_loaded.clear();
  game().loadLevelPackages();
  EXPECT_EQ(s_loaded, (std::vector<std::string>{"common.pkg", localized("test"), "test.pkg"}))
      << "a missing package is passed over";
}

TEST_F(CLevelPackageTest, QuittingWhileLoadingCommonStopsThere) {
  // Files that could follow common.pkg are on the disc, so their absence from the record comes
  // from the quit flag and not from a missing file.
  for (const std::string& name : {std::string("common.pkg"), localized("common"), std::string("test.pkg")})
    writePackageFile(name);
  s_bQuitOnFirst = true;
  game().loadLevelPackages();
  EXPECT_EQ(s_loaded, std::vector<std::string>{"common.pkg"});
}

TEST_F(CLevelPackageTest, ThePackagesOfLaterAssetKindsLoad) {
  // Colour curves have their loaders before their caches arrive, so a package carrying
  // them does not stop the game; skeletons and physics definitions are cached under their
  // chunk's name. (Texture chunks have a loader of their own, tested with the texture
  // cache.)
  clearPackageLoadHandlers();
  // From here the game's own handlers replace the recorder.
  game().registerPackageLoadHandlers();
  initAnimationSystemClasses();
  std::vector<SPackageWriterChunk> chunks;
  chunks.push_back(skeletonChunk("hero.skl", skeletonOfBones({"root", "head"}, {-1, 0})));
  for (const char* tag : {"_ccf", "_cch"}) chunks.push_back({tag, tag, Bytes(40, 7)});
  SPhysFileDesc crate = crateFileDesc();
  // The package carries no model chunk, so the definition is written without models or render
  // parts.
  crate.models.clear();
  crate.records[0].renderParts.clear();
  chunks.push_back({"phy2", "props\\crate.phys2", writePhysicsDefFile(crate)});
  Bytes bytes = writePackage(chunks);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  char error[512] = "";
  EXPECT_TRUE(loadPackage(stream, error)) << error;
  DynamicString physicsError;
  CStrList warnings;
  CPhysicsObjectDefinition* def = getPhysicsObjectDefinition("props\\crate.phys2", physicsError, warnings);
  ASSERT_NE(def, nullptr) << static_cast<const char*>(physicsError);
  EXPECT_STREQ(def->name, "crate");
  resetPhysicsManager();
  // The chunk was written as "hero.skl": the lookup has to ignore case.
  const CSkeleton* skeleton = CSkeletonCache::findByName("HERO.skl");
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(skeleton->getBoneCount(), 2);
  initSkeletalSystem();
  CSkeletonCache::removeUnused(false);
}

struct SDependencyCase {
  const char* label;
  std::string bytes;
  int end;  // the stream position after the skip
};

// Each entry is a 16-byte record followed by a zero-terminated name, and an empty name ends the
// list. The empty list takes 16 + 1 = 17 bytes, rounded up to 20. One name takes 16 + 3 + 16 + 1 =
// 36, already a multiple of four, so nothing more is skipped. Two names take 54, rounded up to 56.
TEST(AssetBuildDependencyList, IsSkippedToTheNextFourByteBoundary) {
  const std::string record(16, 'r');
  const SDependencyCase cases[] = {
      {"empty list", record + std::string(1, '\0') + "pad", 20},
      {"one name", record + "ab" + std::string(1, '\0') + record + std::string(1, '\0') + "next", 36},
      {"two names", record + "a" + std::string(1, '\0') + record + "bc" + std::string(1, '\0') + record +
                        std::string(1, '\0') + "xx",
       56},
  };
  for (const SDependencyCase& c : cases) {
    SCOPED_TRACE(c.label);
    CInStreamMemory stream(c.bytes.data(), static_cast<int>(c.bytes.size()));
    skipAssetBuildDependencyList(stream);
    EXPECT_EQ(stream.tell(), c.end);
  }
}

TEST(AssetBuildDependencyListDeathTest, ATruncatedListIsFatal) {
  // The stream's length leaves out the string's own terminator, so the reader meets the end of the
  // data before any zero byte.
  const std::string truncated = std::string(16, 'r') + "name-without-end";
  EXPECT_DEATH(
      {
        CInStreamMemory stream(truncated.data(), static_cast<int>(truncated.size()));
        skipAssetBuildDependencyList(stream);
      },
      "Corrupt skipping asset build dependency list");
}

}  // namespace
