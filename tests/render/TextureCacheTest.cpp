// The texture slots and the stage bookkeeping over the real back end: the back end hears
// of a selection only on a change, and every operation that changes its bindings makes the
// next selection reach it again; slots are handed out, reused and never make an old handle
// draw another texture.
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/sdk/dvd/TempDisc.h"

#include "core/StrList.h"
#include "core/String.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "render/TextureStruct.h"
#include "tools/TextureWriter.h"

namespace {

// Filled by the functions that SetUp puts into the back end's table, so a count grows only when a
// call gets past the bookkeeping in CMini3D.
struct STextureSelectionCounts {
  int nSelects = 0;
  int nDisables = 0;
  int nTransforms = 0;
  int nBlends = 0;
  // The arguments of the last copy: the render texture's number, then x0, y0, x1 and y1.
  float afCopy[5] = {};
};

// The replacement functions capture nothing, so they reach the counts through this function
// instead of through the fixture.
STextureSelectionCounts& selectionCounts() {
  static STextureSelectionCounts s_counts;
  return s_counts;
}

// Puts counting functions in front of the real back end. Selection, disabling and transforms are
// counted and passed on; the blend and the back buffer copy are answered here and do not reach the
// real functions.
class CTextureCacheTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    // The counts are static and outlive a test, so they start again from zero here.
    selectionCounts() = STextureSelectionCounts();
    gBackEnd.pAPIDLLselectTexture = [](int handle, int stage) {
      ++selectionCounts().nSelects;
      return APIDLLselectTexture(handle, stage);
    };
    gBackEnd.pAPIDLLdisableTextureStage = [](int stage) {
      ++selectionCounts().nDisables;
      APIDLLdisableTextureStage(stage);
    };
    gBackEnd.pAPIDLLsetTextureTransform = [](const float* matrix, int stage) {
      ++selectionCounts().nTransforms;
      return APIDLLsetTextureTransform(matrix, stage);
    };
    // Answers the new count, which is above zero, so a caller can tell a call that came through
    // from one answered with 0 on the way.
    gBackEnd.pAPIDLLsetMultiTextureBlend = [](int) { return ++selectionCounts().nBlends; };
    gBackEnd.pAPIDLLcopyBackBufferToRenderTexture = [](int n, float x0, float y0, float x1, float y1, int) {
      STextureSelectionCounts& c = selectionCounts();
      c.afCopy[0] = static_cast<float>(n);
      c.afCopy[1] = x0;
      c.afCopy[2] = y0;
      c.afCopy[3] = x1;
      c.afCopy[4] = y1;
      return 1;
    };
    // These are the two textures on the disc. Other names the tests use, such as "c.tga", have no
    // file and are cached with the placeholder.
    m_disc.write("art/a.tex", writeTextureFile(patternTextureFile(17, 8, 8, 0)));
    m_disc.write("art/b.tex", writeTextureFile(patternTextureFile(56, 8, 8, 0)));
  }
  void TearDown() override {
    // Comes before the cache reset, which would otherwise give slots to the render targets a test
    // had declared.
    gSpecialTextures.m_nCount = 0;
    CMini3D::resetTextureCache();
    CGXBackEndTest::TearDown();
  }
  // A failed assertion leaves this helper but not the calling test. A missing file does not fail
  // it, because the placeholder counts as success.
  void cache(textureStruct& handle, const char* name) {
    handle.setName(name);
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(CMini3D::cacheTexture(&handle, error, warnings));
  }
  // Declares the given number of 64 x 64 targets; the count and sizes must be set before
  // createSpecialTextures() makes them. The calling test frees them with freeSpecialTextures().
  static void useRenderTargets(int count) {
    gSpecialTextures.m_nCount = count;
    for (int i = 0; i < count; ++i) gSpecialTextures.m_anWidth[i] = gSpecialTextures.m_anHeight[i] = 64;
    CMini3D::createSpecialTextures();
  }
  CTempDisc m_disc;
};

TEST_F(CTextureCacheTest, TheBackEndHearsOfASelectionOnlyWhenTheStageChanges) {
  textureStruct a, b;
  cache(a, "a.tga");
  cache(b, "b.tga");
  // This counter is not reset for the test, so it is compared with a reading taken here.
  const int selections = CMini3D::stats.m_nTextureSelections;
  CMini3D::texture(&a, 0);
  CMini3D::texture(&a, 0);
  EXPECT_EQ(selectionCounts().nSelects, 1);
  // Bindings are kept per stage: a is new to stage 3 although stage 0 has it. On stage 0, b then
  // replaces a and a replaces b, so three more selections make four.
  CMini3D::texture(&a, 3);
  CMini3D::texture(&b, 0);
  CMini3D::texture(&a, 0);
  EXPECT_EQ(selectionCounts().nSelects, 4);
  EXPECT_EQ(CMini3D::stats.m_nTextureSelections, selections + 4);

  // Every change of the back end's bindings makes the next selection reach it.
  const struct {
    const char* szName;
    // A plain function pointer, so a change can capture neither a nor b and works on global state
    // or its own statics.
    void (*pfnChange)();
  } changes[] = {
      {"all stages forgotten", [] { CMini3D::invalidateAllTextureStages(); }},
      {"stage invalidated", [] { CMini3D::invalidateTextureStage(0); }},
      {"stage disabled", [] { CMini3D::disableTextureStage(0); }},
      {"render texture selected", [] { CMini3D::selectRenderTexture(0, 3); }},
      {"render into a texture", [] {
         CMini3D::beginRenderToTexture(0, 0);
         CMini3D::endRenderToTexture();
       }},
      {"special textures made", [] { CMini3D::createSpecialTextures(); }},
      {"cube map render ended", [] { CMini3D::endCubeMapRender(); }},
      {"shadow map render ended", [] { CMini3D::endShadowMapRender(); }},
      {"memory texture", [] {
         static textureStruct s_memory;
         s_memory.setName("memory");
         SAPITexture texture = {};
         texture.m_oFormat.m_nType = 17;
         texture.m_oFormat.m_nWidth = texture.m_oFormat.m_nHeight = 4;
         // Type 17 takes four bytes a texel: 4 x 4 x 4 = 64.
         texture.m_poPixels = static_cast<uint8_t*>(ourMalloc2(64));
         CMini3D::memoryTexture(&s_memory, &texture);
         // Gives the slot back, so the handle is not left in the cache after its case.
         CMini3D::removeTextureFromCache(&s_memory);
       }},
  };
  // Target 0 has to exist before the loop, as some of the changes select it or render into it.
  useRenderTargets(1);
  for (const auto& change : changes) {
    SCOPED_TRACE(change.szName);
    // Binds a first: without the change, selecting it again would be swallowed.
    CMini3D::texture(&a, 0);
    change.pfnChange();
    // Read after the change, so a selection made by the change itself does not count towards the
    // one expected.
    const int before = selectionCounts().nSelects;
    CMini3D::texture(&a, 0);
    EXPECT_EQ(selectionCounts().nSelects, before + 1);
  }
  CMini3D::freeSpecialTextures();
}

TEST_F(CTextureCacheTest, TheCacheResetForgetsStagesAndUnbindsTheStockTextures) {
  textureStruct a;
  cache(a, "a.tga");
  CMini3D::cache2DTextures();
  EXPECT_GT(whiteTexture.m_nSlot, 0);
  // Settles the state whatever came before. The second call then has nothing to change and must
  // not reach the back end.
  CMini3D::setTextureTransform(nullptr, -1);
  const int transforms = selectionCounts().nTransforms;
  CMini3D::setTextureTransform(nullptr, -1);
  EXPECT_EQ(selectionCounts().nTransforms, transforms) << "no transform can be set";
  CMini3D::resetTextureCache();
  EXPECT_EQ(whiteTexture.m_nSlot, 0);
  // Slot 0 stays counted as used. It stands for no texture, which is also why the handles and
  // stages go back to 0.
  EXPECT_EQ(slotCountUsed, 1);
  for (int stage = 0; stage < eTextureStageCount; ++stage) EXPECT_EQ(currentSlot[stage], 0);
  CMini3D::setTextureTransform(nullptr, -1);
  EXPECT_EQ(selectionCounts().nTransforms, transforms + 1) << "a reset may have left one set";
}

TEST_F(CTextureCacheTest, TheBlackTextureSwitchesStagesSixAndTenOff) {
  CMini3D::cache2DTextures();
  // Stage 5 is the contrast: its disable count must stay put. On 6 and 10 the stage is switched
  // off, yet currentSlot still records the black texture's slot.
  for (int stage : {6, 10, 5}) {
    SCOPED_TRACE(stage);
    const int before = selectionCounts().nDisables;
    CMini3D::selectBlackTexture(stage);
    EXPECT_EQ(selectionCounts().nDisables, before + (stage == 5 ? 0 : 1));
    EXPECT_EQ(currentSlot[stage], blackTexture.m_nSlot);
  }
}

TEST_F(CTextureCacheTest, StageModesReachTheBackEndOnlyWhenTheyChange) {
  // Starts from a known mode, so that 41 is certain to be a change.
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  const int blends = selectionCounts().nBlends;
  // The counting function answers its count, so blends + 1 shows that the call came through; an
  // unchanged mode answers 0 without asking the back end.
  EXPECT_EQ(CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(41)), blends + 1);
  EXPECT_EQ(CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(41)), 0);
  EXPECT_EQ(selectionCounts().nBlends, blends + 1);
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);

  CMini3D::setWindow(10, 20, 300, 200);
  // Four zero coordinates stand for the current window, whose 10, 20, 300 and 200 are passed on as
  // they are.
  CMini3D::copyBackBufferToRenderTexture(2, 0, 0, 0, 0, eMultiTextureBlendPlain);
  const float expected[5] = {2, 10, 20, 300, 200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(selectionCounts().afCopy[i], expected[i]) << i;
  CMini3D::setWindow(0, 0, static_cast<float>(PIXX), static_cast<float>(PIXY));
}

TEST_F(CTextureCacheTest, TwoHandlesShareASlotAndReleasingOneKeepsTheTexture) {
  textureStruct first, second;
  cache(first, "a.tga");
  // Names match whatever their case, so this finds the first handle's slot and raises its
  // reference count to 2 instead of loading again.
  cache(second, "A.TGA");
  EXPECT_EQ(second.m_nSlot, first.m_nSlot);
  EXPECT_EQ(slotList[first.m_nSlot].m_nReferenceCount, 2);
  // Clears this handle's slot and takes away one reference; the texture stays because the second
  // handle still holds one.
  CMini3D::releaseTexture(&first);
  EXPECT_EQ(first.m_nSlot, 0);
  EXPECT_EQ(slotList[second.m_nSlot].m_nReferenceCount, 1);
  CMini3D::texture(&second, 0);
  cache(first, "a.tga");
  CMini3D::texture(&first, 1);
  EXPECT_EQ(currentSlot[1], second.m_nSlot);
}

TEST_F(CTextureCacheTest, ARemovedOrReusedSlotNeverDrawsAnotherTextureForAnOldHandle) {
  textureStruct owner, sharer, newcomer;
  cache(owner, "a.tga");
  cache(sharer, "a.tga");
  const int slot = owner.m_nSlot;
  CMini3D::texture(&sharer, 0);
  // Removal does not wait for the other reference: the slot is emptied while sharer still uses it.
  // The owner is left with -1, not the 0 that a release leaves.
  CMini3D::removeTextureFromCache(&owner);
  EXPECT_EQ(owner.m_nSlot, -1);
  cache(newcomer, "b.tga");
  ASSERT_EQ(newcomer.m_nSlot, slot) << "the emptied slot is handed out again";
  CMini3D::texture(&newcomer, 0);
  // The sharer's old slot number now leads to b.tga, so selecting it has to stop the program. A
  // death test runs its statement in a child process, so this test can go on afterwards.
  EXPECT_DEATH(CMini3D::texture(&sharer, 0), "Texture 'a.tga' was selected for rendering without being cached");
  // Cached again elsewhere, the old handle finds it by name.
  textureStruct again;
  cache(again, "a.tga");
  // Selecting also writes the slot that was found back into the handle.
  CMini3D::texture(&sharer, 2);
  EXPECT_EQ(sharer.m_nSlot, again.m_nSlot);
  EXPECT_EQ(currentSlot[2], again.m_nSlot);
}

TEST_F(CTextureCacheTest, SlotsRunOutAndAreReusedAfterRemoval) {
  killTexture();
  // Slot 0 is reserved, so a table of four has room for three textures: slots 1, 2 and 3.
  initTexture(4);
  CMini3D::resetTextureCache();
  textureStruct handles[3];
  const char* names[3] = {"a.tga", "b.tga", "c.tga"};
  for (int i = 0; i < 3; ++i) cache(handles[i], names[i]);
  EXPECT_EQ(slotCountUsed, 4);
  textureStruct extra;
  extra.setName("d.tga");
  // This attempt happens in the child process, so extra is still uncached here and can be used
  // again below.
  EXPECT_DEATH(
      {
        DynamicString error;
        CStrList warnings;
        CMini3D::cacheTexture(&extra, error, warnings);
      },
      "All texture cache slots used.  \\(Size is 4\\)!");
  CMini3D::removeTextureFromCache(&handles[2]);
  EXPECT_EQ(slotCountUsed, 3) << "the highest slot lowers the high-water mark";
  // Slot 1 lies below the high-water mark, so emptying it leaves a hole and the mark stays at 3.
  CMini3D::removeTextureFromCache(&handles[0]);
  EXPECT_EQ(slotCountUsed, 3);
  // The slot at the mark is preferred to the hole: extra gets 3 and the mark returns to 4. With no
  // room above, the next texture takes the hole at 1.
  cache(extra, "d.tga");
  EXPECT_EQ(extra.m_nSlot, 3);
  textureStruct last;
  cache(last, "e.tga");
  EXPECT_EQ(last.m_nSlot, 1) << "the lowest empty slot once the table is used up";
  killTexture();
  // The table is shared with the other tests, so its usual size is put back.
  initTexture(kGXTestTextureSlots);
  CMini3D::resetTextureCache();
}

TEST_F(CTextureCacheTest, RenderTargetsRefuseTheTextureBeingDrawnInto) {
  useRenderTargets(2);
  CMini3D::beginRenderToTexture(1, 0);
  // Target 0 may be selected while target 1 is drawn into; only the target in use is refused.
  CMini3D::selectRenderTexture(0, 0);
  EXPECT_DEATH(CMini3D::selectRenderTexture(1, 0),
               "CMini3D::selectRenderTexture - Selecting render texture 1 and rendering to it");
  // A second begin is refused even for another target, so begin and end must come in pairs.
  EXPECT_DEATH(CMini3D::beginRenderToTexture(0, 0), "CMini3D::beginRenderToTexture - Already doing it");
  CMini3D::endRenderToTexture();
  EXPECT_DEATH(CMini3D::endRenderToTexture(), "CMini3D::endRenderToTexture - Wasn't doing it");
  CMini3D::freeSpecialTextures();
}

TEST_F(CTextureCacheTest, StreamTexturesSelectOnlyWithTheirData) {
  SAPITextureFormat format = {17, 8, 8, 0, 0, 0.0f, 0};
  textureStruct handle;
  handle.setName("streamed");
  DynamicString error;
  CStrList warnings;
  // Takes a slot from the format alone. The handle is in the cache but holds no texels, so
  // selecting it before loadStreamingTexture() is fatal.
  ASSERT_TRUE(CMini3D::cacheTextureHeader(&format, &handle, error, warnings));
  EXPECT_FALSE(CMini3D::isTextureLoaded(&handle));
  EXPECT_DEATH(CMini3D::texture(&handle, 0), "Streamiing Texture 'streamed' was selected");
  // Large enough for the format above: 8 x 8 texels of four bytes are 256.
  alignas(64) static uint8_t data[256];
  CMini3D::loadStreamingTexture(&handle, data);
  EXPECT_TRUE(CMini3D::isTextureLoaded(&handle));
  CMini3D::texture(&handle, 0);
  EXPECT_EQ(currentSlot[0], handle.m_nSlot);
  CMini3D::freeStreamingTexture(&handle);
  EXPECT_FALSE(CMini3D::isTextureLoaded(&handle));
  SAPITextureFormat bad = {17, 100, 8, 0, 0, 0.0f, 0};
  textureStruct other;
  other.setName("bad stream");
  // A bad format makes this function fail with the reason in error, whereas cacheTexture()
  // succeeds with a placeholder for a bad file.
  EXPECT_FALSE(CMini3D::cacheTextureHeader(&bad, &other, error, warnings));
  EXPECT_STREQ(static_cast<const char*>(error), "'bad stream': texture size 100x8 is not a power of two up to 1024");
}

}  // namespace
