// Render gizmos: the managers' special-texture slots, the camera gizmo's settings and
// references, and the one camera scene a frame.
#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "actors/VideoToTextureGizmo.h"
#include "render/DisplayList.h"
#include "render/SpecialTextures.h"
#include "tests/framework/LevelFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The texture table and the three managers are globals shared with other tests. The table is saved
// as raw bytes and put back afterwards, and the managers are emptied on both sides of each test.
class CRTTGizmoTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    std::memcpy(&m_oSavedTable, &gSpecialTextures, sizeof m_oSavedTable);
    // Two slots count as already taken by the game, so the first slot a manager can get is 2.
    gSpecialTextures.m_nCount = 2;
    gRTTGizmoManager->reset();
    gMirrorGizmoManager->reset();
    gVideoToTextureGizmoManager->reset();
  }
  void TearDown() override {
    gRTTGizmoManager->reset();
    gMirrorGizmoManager->reset();
    gVideoToTextureGizmoManager->reset();
    // The camera manager's slot is put back by hand, so a later test that never asks for one
    // starts without it.
    gRTTGizmoManager->m_nSlot = -1;
    std::memcpy(&gSpecialTextures, &m_oSavedTable, sizeof m_oSavedTable);
    CLevelFixture::TearDown();
  }

  SSpecialTextureTable m_oSavedTable;
};

TEST_F(CRTTGizmoTest, ManagersTakeTheirSlotsAfterTheGamesOwn) {
  // The order of these calls decides the slots, since each manager takes the next free one: the
  // mirrors get 2, the camera 3 and the videos the pair 4 and 5, which brings the count to 6.
  gMirrorGizmoManager->setupSpecialTextures();
  gRTTGizmoManager->setupSpecialTextures();
  gVideoToTextureGizmoManager->setupSpecialTextures();
  EXPECT_EQ(gSpecialTextures.m_nCount, 6);
  EXPECT_EQ(gMirrorGizmoManager->m_nSlot, 2);
  EXPECT_EQ(gRTTGizmoManager->m_nSlot, 3);
  EXPECT_EQ(gVideoToTextureGizmoManager->m_nFirstSlot, 4);
  EXPECT_EQ(gSpecialTextures.m_anWidth[3], 256);
  EXPECT_EQ(gSpecialTextures.m_anHeight[3], 256);
  // Screens without a video get the small default.
  for (int slot : {4, 5}) {
    EXPECT_EQ(gSpecialTextures.m_anWidth[slot], 64);
    EXPECT_EQ(gSpecialTextures.m_anHeight[slot], 64);
    EXPECT_EQ(gSpecialTextures.m_anKind[slot], 0);
  }
}

TEST_F(CRTTGizmoTest, AFullTableGivesNoSlot) {
  struct {
    int used;
    int expectedSlot;
  } cases[] = {{61, 61}, {62, 62}, {63, -1}, {64, -1}};
  // Slot 62 is the last one given out; with 63 in use the manager gets -1 and the count stays as
  // it was. Setting the count by hand makes each case independent of the one before.
  for (const auto& c : cases) {
    gSpecialTextures.m_nCount = c.used;
    gRTTGizmoManager->setupSpecialTextures();
    EXPECT_EQ(gRTTGizmoManager->m_nSlot, c.expectedSlot) << c.used << " used";
    EXPECT_EQ(gSpecialTextures.m_nCount, c.expectedSlot < 0 ? c.used : c.used + 1);
  }
  // The video manager needs two.
  gSpecialTextures.m_nCount = 62;
  // With 62 in use a manager wanting one slot still succeeded above. This one needs a pair, and it
  // takes neither instead of keeping half.
  gVideoToTextureGizmoManager->setupSpecialTextures();
  EXPECT_EQ(gVideoToTextureGizmoManager->m_nFirstSlot, -1);
  EXPECT_EQ(gSpecialTextures.m_nCount, 62);
}

TEST_F(CRTTGizmoTest, SettersClearTheirSettingAtZeroOrBelow) {
  CRTTGizmo gizmo;
  gizmo.vSetOwnFocalLength(36.0f);
  EXPECT_NEAR(gizmo.m_fZoom, 2.0f, 1e-5f);
  EXPECT_NE(gizmo.m_nFlags & CRTTGizmo::kFlagOwnFocalLength, 0u);
  gizmo.vSetOwnFocalLength(0.0f);
  EXPECT_FLOAT_EQ(gizmo.m_fZoom, 1.27f);
  EXPECT_EQ(gizmo.m_fFocalLength, -1.0f);
  EXPECT_EQ(gizmo.m_nFlags & CRTTGizmo::kFlagOwnFocalLength, 0u);
  gizmo.vSetOwnFarClip(100.0f);
  // A value at or below zero brings back the default, 0.25, and drops the flag. Comparing the
  // whole flag word further down shows that the far clip's flag is the only one left.
  gizmo.vSetOwnNearClip(-1.0f);
  EXPECT_EQ(gizmo.m_fFarClip, 100.0f);
  EXPECT_EQ(gizmo.m_fNearClip, 0.25f);
  EXPECT_EQ(gizmo.m_nFlags, static_cast<uint32_t>(CRTTGizmo::kFlagOwnFarClip));
  gizmo.vSetOwnFarClip(0.0f);
  EXPECT_EQ(gizmo.m_fFarClip, 64.0f);
  EXPECT_FALSE(gizmo.bClearToColor());
  gizmo.vSetClearToColor(0xFF102030u);
  EXPECT_TRUE(gizmo.bClearToColor());
}

TEST_F(CRTTGizmoTest, ReferencesRegisterOnceAndManyAreNeverAlwaysVisible) {
  CRTTGizmo gizmo;
  CRTTGizmo other;  // any actor will do as a reference
  gizmo.addActorReference(&other, true);
  // Adding the same actor again changes nothing, neither the reference count nor the manager's
  // list, which the gizmo joined with its first reference.
  gizmo.addActorReference(&other, true);
  EXPECT_EQ(gizmo.m_nReferenceCount, 1);
  EXPECT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 1);
  EXPECT_NE(gizmo.m_nFlags & CRTTGizmo::kFlagAlwaysVisible, 0u);
  CRTTGizmo third;
  // A second, different actor takes the always-visible flag away, even though both were added with
  // true.
  gizmo.addActorReference(&third, true);
  EXPECT_EQ(gizmo.m_nFlags & CRTTGizmo::kFlagAlwaysVisible, 0u);
  EXPECT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 1);
}

TEST_F(CRTTGizmoTest, OnlyTheFirstVisibleCameraGizmoDraws) {
  gRTTGizmoManager->setupSpecialTextures();
  const int slot = gRTTGizmoManager->m_nSlot;
  ASSERT_GE(slot, 0);
  CRTTGizmo monitor;  // stands for the screen that shows the picture
  CRTTGizmo neverDrawn, first, second;
  neverDrawn.vSetOwnFarClip(0.0f);
  // The setter turns 0 into the default of 64, so the field is written directly to get a far clip
  // of zero. This gizmo is registered first, which shows that it is passed over and that the turn
  // goes to the next.
  neverDrawn.m_fFarClip = 0.0f;
  for (CRTTGizmo* gizmo : {&neverDrawn, &first, &second}) gizmo->addActorReference(&monitor, true);
  ASSERT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 3);

  CDisplayList list;
  list.m_nSceneCount = 1;
  // One scene is already in the list, so the new one lands at index 1. The second frame shows that
  // the turn does not rotate: the first gizmo that can draw wins again.
  for (int frame = 0; frame < 2; ++frame) {
    list.m_nSceneCount = 1;
    EXPECT_EQ(gRTTGizmoManager->addScenesToDisplayList(list), 1);
    EXPECT_EQ(list.m_nSceneCount, 2);
    EXPECT_EQ(list.m_aoScenes[1].m_poRenderGizmo, &first);
    EXPECT_EQ(list.m_aoScenes[1].m_nKind, kSceneRenderToTexture);
    EXPECT_EQ(neverDrawn.m_nRenderTexture, -1);
    EXPECT_EQ(first.m_nRenderTexture, slot);
    EXPECT_EQ(second.m_nRenderTexture, -1);
  }
  // The clip plane faces along the gizmo's own forward axis through its position.
  EXPECT_FLOAT_EQ(first.m_vClipPlaneNormal.z, 1.0f);

  // A gizmo that asks not to render gives its turn to the next.
  first.vSetNoRenderSetting(true);
  list.m_nSceneCount = 1;
  // The gizmo that drew last time must lose its texture, going from the slot back to -1, or two
  // gizmos would claim the same picture.
  EXPECT_EQ(gRTTGizmoManager->addScenesToDisplayList(list), 1);
  EXPECT_EQ(first.m_nRenderTexture, -1);
  EXPECT_EQ(second.m_nRenderTexture, slot);
  // Each frame a gizmo's picture was made is one it showed.
  EXPECT_EQ(first.nGetActs(eActShowed), 2);
  EXPECT_EQ(second.nGetActs(eActShowed), 1);
  EXPECT_FALSE(neverDrawn.bHasActed());
}

TEST_F(CRTTGizmoTest, ResetForgetsTheGizmosAndTheirTextures) {
  gRTTGizmoManager->setupSpecialTextures();
  CRTTGizmo monitor, gizmo;
  gizmo.addActorReference(&monitor, true);
  CDisplayList list;
  list.m_nSceneCount = 1;
  ASSERT_EQ(gRTTGizmoManager->addScenesToDisplayList(list), 1);
  // The gizmo is still alive here, so reset has to clear the texture it holds as well as empty the
  // list; the next frame then adds no scene.
  gRTTGizmoManager->reset();
  EXPECT_EQ(gizmo.m_nRenderTexture, -1);
  EXPECT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 0);
  list.m_nSceneCount = 1;
  EXPECT_EQ(gRTTGizmoManager->addScenesToDisplayList(list), 0);
}

TEST_F(CRTTGizmoTest, DestroyedGizmosLeaveTheirManagers) {
  {
    CRTTGizmo monitor, gizmo;
    gizmo.addActorReference(&monitor, true);
    CMirrorGizmo mirror;
    // The camera gizmo joins its manager through a reference, the mirror and the screen by being
    // enabled. The mirror's count is set by hand, with no actor behind it.
    mirror.m_nReferenceCount = 1;
    mirror.onEnabled(true);
    CVideoToTextureGizmo screen;
    screen.onEnabled(true);
    EXPECT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 1);
    EXPECT_EQ(gMirrorGizmoManager->m_oGizmos.getCount(), 1);
    EXPECT_EQ(gVideoToTextureGizmoManager->m_oGizmos.getCount(), 1);
  }
  // The managers outlive the gizmos, so each gizmo has to take itself off its list when destroyed
  // or a dangling pointer would stay there.
  EXPECT_EQ(gRTTGizmoManager->m_oGizmos.getCount(), 0);
  EXPECT_EQ(gMirrorGizmoManager->m_oGizmos.getCount(), 0);
  EXPECT_EQ(gVideoToTextureGizmoManager->m_oGizmos.getCount(), 0);
}

using CRTTGizmoDeathTest = CRTTGizmoTest;

TEST_F(CRTTGizmoDeathTest, BorderRangesAreFatalWithTheirTexts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  CRTTGizmo gizmo;
  // Each death check runs its call in a child process, so the gizmo here keeps its values and the
  // accepted calls further down start from them.
  EXPECT_DEATH(gizmo.vSetBorderSize(-0.1f), "Border size must be >= 0.0f");
  EXPECT_DEATH(gizmo.vSetBorderSize(1.5f), "Border size must be <= 1.0f");
  EXPECT_DEATH(gizmo.vSetBorderSizeOffsets(-0.1f, 0.0f), "Border size offsets must be >= 0.0f");
  EXPECT_DEATH(gizmo.vSetBorderSizeOffsets(0.0f, 1.5f), "Border size offsets must be <= 1.0f");
  gizmo.vSetBorderSize(0.5f);
  // An offset of 0.6 is within 0 to 1 and would pass the range check; it is refused because of the
  // border size of 0.5 set just before. Offsets of 0.25 and 0.5 are accepted with the same size.
  EXPECT_DEATH(gizmo.vSetBorderSizeOffsets(0.6f, 0.0f), "Border size and offsets are relative");
  gizmo.vSetBorderSizeOffsets(0.25f, 0.5f);
  EXPECT_EQ(gizmo.m_fBorderOffsetX, 0.25f);
}

}  // namespace
