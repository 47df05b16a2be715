// The three skeletal caches as case-blind tables: shared objects with reference counts,
// sweeps that compact in order, the limits, package chunks, the placeholder model, loads
// that fail without leaving a slot, the shut-down check and the memory reports.
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFile.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalSystem.h"
#include "anim/SkeletonCache.h"
#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "sdk/os/OSHost.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tools/AnimationFileWriter.h"

#include <functional>
#include <string>

namespace {

// Runs the three skeletal caches (models, skeletons, animation files) through loads from a
// temporary disc, package chunks, sweeps and shut-down. A load goes down a chain: a model brings
// its skeleton in through the skeleton cache, and the skeleton's raw nodes hold their animation
// files, so loading the figure's model shows up in all three counts. The caches outlive a test, so
// tests give back the references they take and leave the system started, without which a sweep
// frees nothing. The load helpers return null on failure, with the reason in m_error.
class SkeletalCaches : public CSkinnedModelFixture {
 protected:
  void writeAnimation(const std::string& name) {
    m_disc.write("animations/" + name, writeAnimationFile(everyKeyKindAnimationFile(7)));
  }
  CSkeletalAnimationFile* loadAnimation(const char* name) {
    return CSkeletalAnimationFileCache::load(name, m_error, m_messages);
  }
  CSkeleton* loadSkeleton(const char* name) { return CSkeletonCache::load(name, m_error, m_messages); }
  CDeformableModel* loadModel(const char* name) { return CDeformableModelCache::load(name, true, m_error, m_messages); }
  // Hands a package handler the bytes as one chunk: the size goes in as an argument beside the
  // stream, and the name is whatever the test claims, whether or not such a file is on the disc.
  static void feed(void (*handler)(int, const char*, CInStream&), const char* name, const Bytes& bytes) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    handler(static_cast<int>(bytes.size()), name, stream);
  }
  static std::string report(bool bDetailed) {
    COutStreamMemory out;
    skeletalModelMemoryUsageReport(out, bDetailed);
    return std::string(out.getBuffer() ? out.getBuffer() : "", out.getLength());
  }

  DynamicString m_error;
  CStrList m_messages;
};

// One cache seen through the same questions.
struct SCacheCase {
  const char* label;
  const char* first;
  const char* second;  // the same name in other letters
  // The object travels as void* and must be cast back to the type it was loaded as before going on
  // to the cache entry type: a cast straight from void* to the derived type skips any pointer
  // adjustment between the two.
  std::function<void*(SkeletalCaches&, const char*)> load;
  std::function<int(void*)> references;
  std::function<void(void*)> release;
  std::function<int()> used;
};

std::vector<SCacheCase> cacheCases() {
  // Skeletons stand before models because loading figure.bfm caches the figure's skeleton as well.
  // The other way round it would already be there, and the used count would stay at 1 where the
  // test expects it to grow to 2. The second names also show that a skeleton asked for without an
  // extension and with .SKB is one entry.
  return {
      {"animation files", "walk.ani", "WALK.Ani",
       [](SkeletalCaches& t, const char* name) -> void* {
         DynamicString error;
         CStrList messages;
         return CSkeletalAnimationFileCache::load(name, error, messages);
       },
       [](void* p) { return static_cast<CSkeletalAnimationFile*>(p)->m_refCount; },
       [](void* p) { CSkeletalAnimationFileCache::removeReference(static_cast<CSkeletalAnimationFile*>(p)); },
       [] { return CSkeletalAnimationFileCache::getUsedCount(); }},
      {"skeletons", "figure", "FIGURE.SKB",
       [](SkeletalCaches& t, const char* name) -> void* {
         DynamicString error;
         CStrList messages;
         return CSkeletonCache::load(name, error, messages);
       },
       [](void* p) { return static_cast<CSkeletonCacheEntry*>(static_cast<CSkeleton*>(p))->m_refCount; },
       [](void* p) { CSkeletonCache::removeReference(static_cast<CSkeleton*>(p)); },
       [] { return CSkeletonCache::getUsedCount(); }},
      {"models", "figure.bfm", "Figure.BFM",
       [](SkeletalCaches& t, const char* name) -> void* {
         DynamicString error;
         CStrList messages;
         return CDeformableModelCache::load(name, true, error, messages);
       },
       [](void* p) {
         return static_cast<CDeformableModelCacheEntry*>(static_cast<CDeformableModel*>(p))->m_refCount;
       },
       [](void* p) { CDeformableModelCache::removeReference(static_cast<CDeformableModel*>(p), true); },
       [] { return CDeformableModelCache::getUsedCount(); }},
  };
}

TEST_F(SkeletalCaches, TheSameNameInAnyCaseIsOneObjectWithTwoReferences) {
  writeAnimation("walk.ani");
  for (const SCacheCase& c : cacheCases()) {
    const int before = c.used();
    void* first = c.load(*this, c.first);
    ASSERT_NE(first, nullptr) << c.label;
    void* second = c.load(*this, c.second);
    EXPECT_EQ(second, first) << c.label;
    EXPECT_EQ(c.references(first), 2) << c.label;
    EXPECT_EQ(c.used(), before + 1) << c.label;
    // Both pointers are the same object, but each load counted one reference, so it takes two
    // releases to reach 0. The object may still be read then, as the sweep is what frees it.
    c.release(first);
    c.release(second);
    EXPECT_EQ(c.references(first), 0) << c.label << ": nothing is freed before the sweep";
  }
  sweepSkeletalCaches();
  EXPECT_EQ(CDeformableModelCache::getUsedCount() + CSkeletonCache::getUsedCount() +
                CSkeletalAnimationFileCache::getUsedCount(),
            0);
}

TEST_F(SkeletalCaches, ASweepFreesTheUnreferencedAndMovesTheRestForwardInOrder) {
  for (const char* name : {"a.ani", "b.ani", "c.ani", "d.ani"}) writeAnimation(name);
  CSkeletalAnimationFile* files[4];
  const char* names[4] = {"a.ani", "b.ani", "c.ani", "d.ani"};
  for (int i = 0; i < 4; ++i) ASSERT_NE(files[i] = loadAnimation(names[i]), nullptr);
  CSkeletalAnimationFileCache::removeReference(files[0]);
  CSkeletalAnimationFileCache::removeReference(files[2]);
  // The files took slots 0 to 3 in loading order, and a and c have no reference left: b moves from
  // slot 1 to 0 and d from 3 to 1.
  CSkeletalAnimationFileCache::removeUnused(false);
  ASSERT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 2);
  EXPECT_EQ(CSkeletalAnimationFileCache::getEntry(0), files[1]);
  EXPECT_EQ(CSkeletalAnimationFileCache::getEntry(1), files[3]);
  // The index stored in the file has to move with it: left at 3, d's would point past the two
  // slots in use.
  EXPECT_EQ(files[1]->m_cacheIndex, 0);
  EXPECT_EQ(files[3]->m_cacheIndex, 1);
  EXPECT_EQ(CSkeletalAnimationFileCache::findByName("a.ani"), nullptr);
  CSkeletalAnimationFileCache::removeReference(files[1]);
  CSkeletalAnimationFileCache::removeReference(files[3]);
}

TEST_F(SkeletalCaches, BeforeTheSystemStartsASweepFreesNothing) {
  writeAnimation("a.ani");
  // Shutting down ends the program if a reference is left, so this comes before the load.
  killSkeletalSystem();
  CSkeletalAnimationFile* file = loadAnimation("a.ani");
  ASSERT_NE(file, nullptr) << "loading works before the start";
  CSkeletalAnimationFileCache::removeReference(file);
  CSkeletalAnimationFileCache::removeUnused(false);
  // No reference is held, yet the file stays: the sweep does nothing until the system has started.
  EXPECT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 1);
  initSkeletalSystem();
}

struct SFullCase {
  const char* label;
  int capacity;
  std::function<bool(String&)> alloc;  // true when a slot was given
  const char* message;
};

TEST_F(SkeletalCaches, EachCacheRefusesOneMoreThanItHolds) {
  const SFullCase cases[] = {
      {"animation files", 1400, [](String& e) { return CSkeletalAnimationFileCache::allocFromCache(e) != nullptr; },
       "Animation file cache full. The cache can store a maximum of 1400 files.\n"},
      {"skeletons", 48, [](String& e) { return CSkeletonCache::allocFromCache(e) != nullptr; },
       "Skeleton cache full. The cache can store a maximum of 48 skeletons."},
      {"models", 45, [](String& e) { return CDeformableModelCache::allocFromCache(e) != nullptr; },
       "Deformable Model cache full. The cache can store a maximum of 45 files."},
  };
  for (const SFullCase& c : cases) {
    DynamicString error;
    // Slots are taken without a file behind them, so filling 1400 needs nothing on the disc. They
    // are not released here, which leaves all three caches full for the load after the loop.
    for (int i = 0; i < c.capacity; ++i) ASSERT_TRUE(c.alloc(error)) << c.label << " " << i;
    EXPECT_FALSE(c.alloc(error)) << c.label;
    EXPECT_STREQ(error, c.message) << c.label;
  }
  // figure.bfm is on the disc, so the full cache is the reason for the failure, and load passes on
  // the message of allocFromCache unchanged.
  EXPECT_EQ(loadModel("figure.bfm"), nullptr) << "a load into a full cache";
  EXPECT_STREQ(m_error, "Deformable Model cache full. The cache can store a maximum of 45 files.");
  sweepSkeletalCaches();
  EXPECT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 0) << "empty slots hold no reference";
}

TEST_F(SkeletalCaches, AFailedLoadLeavesNoSlotTakenAndNoReferenceCounted) {
  m_disc.write("skeletal/orphan.bfm", writeDeformableModel(boneOffsetsModel("nobody.skl", {})));
  EXPECT_EQ(loadAnimation("missing.ani"), nullptr);
  EXPECT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 0);
  EXPECT_EQ(loadSkeleton("missing"), nullptr);
  EXPECT_STREQ(m_error, "Can't open 'skeletal\\missing.skb'");
  EXPECT_EQ(CSkeletonCache::getUsedCount(), 0);
  // With no placeholder.bfm on the disc a missing model is an error; the placeholder test below
  // writes one.
  EXPECT_EQ(loadModel("missing.bfm"), nullptr);
  EXPECT_STREQ(m_error, "Can't open file 'missing.bfm'");
  EXPECT_EQ(loadModel("orphan.bfm"), nullptr) << "its skeleton cannot be had";
  // The reason is passed up: the model's message ends with the skeleton cache's own, which names
  // the file it looked for, with .skb in place of .skl.
  EXPECT_STREQ(m_error, "Can't cache skeleton nobody.skl.  Can't open 'skeletal\\nobody.skb'");
  EXPECT_EQ(CDeformableModelCache::getUsedCount(), 0);
  EXPECT_EQ(CSkeletonCache::getUsedCount(), 0);
  // A slot given back is taken again by the next load.
  CDeformableModel* model = loadModel("figure.bfm");
  ASSERT_NE(model, nullptr) << static_cast<const char*>(m_error);
  EXPECT_EQ(static_cast<CDeformableModelCacheEntry*>(model)->m_cacheIndex, 0);
  CDeformableModelCache::removeReference(model, true);
}

TEST_F(SkeletalCaches, AMissingModelLoadsThePlaceholderUnderItsOwnName) {
  m_disc.write("skeletal/placeholder.bfm", writeDeformableModel(figureModelFile()));
  // The message is printed as a warning, which this option turns on; capturing has to start before
  // the load that prints it.
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  CDeformableModel* model = loadModel("ghost.bfm");
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  // Capture and option are put back before the first assertion, so a failure there leaves neither
  // switched on for later tests.
  OSHostSetOption("warnings", "0");
  ASSERT_NE(model, nullptr) << static_cast<const char*>(m_error);
  EXPECT_STREQ(model->getName(), "ghost.bfm");
  EXPECT_EQ(model->getPartCount(), 3);
  EXPECT_NE(warnings.find("MODEL: *ERROR* 'ghost.bfm' was NOT FOUND! - using placeholder."), std::string::npos)
      << warnings;
  CDeformableModelCache::removeReference(model, true);
}

TEST_F(SkeletalCaches, APackageChunkOfACachedNameChangesNothing) {
  writeAnimation("walk.ani");
  CSkeletalAnimationFile* file = loadAnimation("walk.ani");
  CDeformableModel* model = loadModel("figure.bfm");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(model, nullptr);
  const CSkeleton* skeleton = CSkeletonCache::findByName("figure.skl");
  ASSERT_NE(skeleton, nullptr);
  const int frames = file->getFrameCount();
  SAnimationFileDesc other;
  other.frameCount = frames + 5;
  feed(CSkeletalAnimationFileCache::packageHandler__ani, "WALK.ANI", writeAnimationFile(other));
  // One bone against the figure's four, under the other extension: .skb and .skl name the same
  // entry.
  feed(CSkeletonCache::packageHandler__skl, "Figure.skb", writeSkeletonFile(skeletonOfBones({"one"}, {-1})));
  SDeformableModelDesc bare = boneOffsetsModel("figure.skl", {});
  feed(CDeformableModelCache::packageHandler__sdfm, "FIGURE.bfm", writeDeformableModelHeader(bare));
  feed(CDeformableModelCache::packageHandler__dfm, "FIGURE.bfm", writeDeformableModel(bare));
  EXPECT_EQ(file->getFrameCount(), frames);
  EXPECT_EQ(skeleton->getBoneCount(), 4);
  EXPECT_EQ(model->getPartCount(), 3);
  EXPECT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 2) << "the walk, and the swing the figure's node holds";
  EXPECT_EQ(CSkeletonCache::getUsedCount(), 1);
  EXPECT_EQ(CDeformableModelCache::getUsedCount(), 1);
  CSkeletalAnimationFileCache::removeReference(file);
  CDeformableModelCache::removeReference(model, true);
}

TEST_F(SkeletalCaches, PackageChunksFillTheCachesWithoutReferences) {
  // A header ahead of its data is cached when the data arrives; data alone waits for the
  // first load by name.
  feed(CDeformableModelCache::packageHandler__sdfm, "early.bfm", writeDeformableModelHeader(figureModelFile()));
  CDeformableModelCacheEntry* early = CDeformableModelCache::findByName("early.bfm");
  ASSERT_NE(early, nullptr);
  EXPECT_TRUE(early->m_headerOnly);
  EXPECT_FALSE(early->hasSkeleton());
  feed(CDeformableModelCache::packageHandler__dfm, "early.bfm", writeDeformableModel(figureModelFile()));
  EXPECT_FALSE(early->m_headerOnly);
  EXPECT_TRUE(early->hasSkeleton()) << "cached: its skeleton came through the skeleton cache";
  // A package takes no reference, so a sweep before the first load would free the entry again.
  EXPECT_EQ(early->m_refCount, 0);
  feed(CDeformableModelCache::packageHandler__dfm, "late.bfm", writeDeformableModel(figureModelFile()));
  CDeformableModelCacheEntry* late = CDeformableModelCache::findByName("late.bfm");
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(late->hasSkeleton());
  // The load finds the packaged entry in other letters, completes it with its skeleton and counts
  // the first reference, rather than making a second entry.
  EXPECT_EQ(loadModel("LATE.bfm"), late);
  EXPECT_TRUE(late->hasSkeleton());
  EXPECT_EQ(late->m_refCount, 1);
  CDeformableModelCache::removeReference(late, true);
  // A packaged animation file binds the raw nodes of cached skeletons that name it.
  SSkeletonFileDesc walker = skeletonOfBones({"root"}, {-1});
  walker.animations.push_back(hierarchyNode("walk", {rawNode("walk", "walk.ani")}, 0));
  feed(CSkeletonCache::packageHandler__skl, "walker.skl", writeSkeletonFile(walker));
  const CSkeleton* skeleton = CSkeletonCache::findByName("walker.skl");
  ASSERT_NE(skeleton, nullptr);
  // The skeleton came ahead of the file it names, so its node has nothing to hold yet.
  EXPECT_EQ(skeleton->getAnimation(0)->getNode(0)->getAnimFile(), nullptr);
  feed(CSkeletalAnimationFileCache::packageHandler__ani, "walk.ani", writeAnimationFile(everyKeyKindAnimationFile(7)));
  CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::findByName("walk.ani");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(skeleton->getAnimation(0)->getNode(0)->getAnimFile(), file);
  EXPECT_EQ(file->m_refCount, 1) << "held by the node, not by the package";
  CStrList files;
  EXPECT_EQ(CSkeletonCache::getSkeletalAnimationFilenameList("WALK", files), 1);
  EXPECT_EQ(CSkeletonCache::getSkeletalAnimationFilenameList("run", files), 0);
  sweepSkeletalCaches();
  EXPECT_EQ(CDeformableModelCache::getUsedCount(), 0);
  sweepSkeletalCaches();  // the skeletons go with the models, their files with them
  EXPECT_EQ(CSkeletonCache::getUsedCount(), 0);
  EXPECT_EQ(CSkeletalAnimationFileCache::getUsedCount(), 0);
}

TEST_F(SkeletalCaches, TheBriefReportCountsWhatIsReferenced) {
  CDeformableModel* model = loadModel("figure.bfm");
  ASSERT_NE(model, nullptr);
  const std::string brief = report(false);
  // The figure's swing node holds its file.
  EXPECT_EQ(brief.find("1 animations: "), 0u) << brief;
  EXPECT_NE(brief.find("K\n1 skeletons: "), std::string::npos) << brief;
  EXPECT_NE(brief.find("K\n1 skeletal models: "), std::string::npos) << brief;
  const std::string detailed = report(true);
  EXPECT_NE(detailed.find("TOTAL for 1 models"), std::string::npos) << detailed;
  EXPECT_NE(detailed.find("figure.skl"), std::string::npos) << detailed;
  EXPECT_NE(detailed.find("figure.bfm"), std::string::npos) << detailed;
  CDeformableModelCache::removeReference(model, true);
  // The model is still cached, as no sweep has run, but without a reference it adds neither to the
  // count nor to the size.
  EXPECT_NE(report(false).find("0 skeletal models: 0.0K\n"), std::string::npos);
}

TEST_F(SkeletalCaches, ShutDownStopsOnTheFirstCacheWithAReferenceLeft) {
  CDeformableModel* model = loadModel("figure.bfm");
  ASSERT_NE(model, nullptr);
  // The call ends its process, so it runs in a child and leaves the caches here as they are. The
  // model's skeleton is referenced as well, but models are checked first and theirs is the message
  // that comes. Brackets are escaped because the text is a regular expression.
  EXPECT_EXIT(killSkeletalSystem(), ::testing::ExitedWithCode(1),
              "1 model\\(s\\) left in the dfm cache.  See debug output for more info.");
  CDeformableModelCache::removeReference(model, true);
  CSkeleton* skeleton = loadSkeleton("figure");
  // With the model released, the skeleton's own reference is the next to stop the shut-down, ahead
  // of the swing file it holds.
  EXPECT_EXIT(killSkeletalSystem(), ::testing::ExitedWithCode(1),
              "1 skeleton\\(s\\) left in the cache.  See debug output for more info.");
  CSkeletonCache::removeReference(skeleton);
  // With no reference left the shut-down returns and empties the caches, unreferenced entries
  // included.
  killSkeletalSystem();
  EXPECT_EQ(CSkeletonCache::getUsedCount(), 0);
  EXPECT_EQ(CDeformableModelCache::getUsedCount(), 0);
  initSkeletalSystem();
}

TEST_F(SkeletalCaches, AddingAReferenceToNothingIsFatal) {
  // Null ends the program with code 1, so this call too has to run in a child process. A caller
  // must check for a failed load before adding a reference to its result.
  EXPECT_EXIT(CSkeletonCache::addReference(nullptr), ::testing::ExitedWithCode(1),
              "SkeletonCache::addReference - can't add reference to NULL skeleton!");
  EXPECT_EXIT(CDeformableModelCache::addReference(nullptr), ::testing::ExitedWithCode(1),
              "CDeformableModelCache::addReference - can't add reference to NULL dfm!");
}

}  // namespace
