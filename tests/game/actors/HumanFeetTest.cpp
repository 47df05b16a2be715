// The human's foot placement after posing, on two floors a step apart: the foot of the last
// footstep stands on its own ground and the other leg bends up to the higher step, its
// bones keeping their lengths; the placement fades with its weight, needs ground under both
// feet, and the strafe filter's displacement display queues its notes.
#include "framework/EditorTools.h"
#include "game/actors/MainCharacter.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/enemies/ArenaFloor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int kLegsStandRange = 1;
enum ELegBone { eRoot, eRightThigh, eRightCalf, eRightFoot, eLeftThigh, eLeftCalf, eLeftFoot };
const float kAnkle = 0.2435274f;
const float kStep = 0.5f;

// Two legs of two bones each under a root at hip height, the soles level with the
// character's feet; "stand" plays the stand range.
class HumanFeet : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    SSkeletonFileDesc skeleton = skeletonOfBones(
        {"root", "bone_R_Thigh", "bone_R_Calf", "bone_R_Foot", "bone_L_Thigh", "bone_L_Calf", "bone_L_Foot"},
        {-1, 0, 1, 2, 0, 4, 5});
    skeleton.ranges = {{"standAni", kLegsStandRange}};
    skeleton.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
    SAnimNodeDesc stand = hierarchyNode("stand", {rawNode("stand", "walk.ani")}, 0);
    stand.nextAnimation = -3;
    stand.ranges = {{kLegsStandRange, 0.0f, 30.0f, {}}};
    skeleton.animations.push_back(stand);
    skeleton.animations.push_back(hierarchyNode("walk", {rawNode("walk", "walk.ani")}, 0));
    m_disc.write("skeletal/legs.skb", writeSkeletonFile(skeleton));
    m_disc.write("skeletal/legs.bfm",
                 writeDeformableModel(boneOffsetsModel(
                     "legs.skl", {{{0, 3.0f + kAnkle, 0}}, {{-0.5f, 0, 0}}, {{0, -1.5f, 0}}, {{0, -1.5f, 0}},
                                  {{0.5f, 0, 0}}, {{0, -1.5f, 0}}, {{0, -1.5f, 0}}})));
    // The right foot's floor at height 0, the left one's a step higher.
    floor(CBoundingBox3D(CVector(-50.0f, -1.0f, -50.0f), CVector(0.0f, 0.0f, 50.0f)));
    floor(CBoundingBox3D(CVector(0.0f, -1.0f, -50.0f), CVector(50.0f, kStep, 50.0f)));
  }
  void TearDown() override {
    delete m_poHuman;
    CHuman::sGVarDebugDisplacement = false;
    gEd.clearQueuedRenderCalls();
    CGameModelFixture::TearDown();
  }
  void floor(const CBoundingBox3D& box) {
    CArenaFloor* floor = placeArenaFloor(*m_poGame);
    floor->setBoundingBox(box);
    floor->removeFromBsp();
    floor->insertIntoBsp();
  }
  // The human on the legs, standing with straight legs whose bones run down their Z axes.
  CMainCharacter* human(bool bStanding) {
    m_poHuman = new CMainCharacter;
    CMainCharacter& h = *m_poHuman;
    h.setName("Legs");
    h.m_modelInstance.setModelName("legs.bfm");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(h.m_modelInstance.setup(&h, error, warnings)) << static_cast<const char*>(error);
    h.findAniRanges();
    h.m_anBone[CHuman::eBoneRightFoot] = eRightFoot;
    h.m_anBone[CHuman::eBoneLeftFoot] = eLeftFoot;
    EXPECT_TRUE(h.m_modelInstance.bAnimation_PlayByName(bStanding ? "stand" : "walk", 0, true, 0.0f));
    h.m_modelInstance.poseToAnimation();
    CMatrix down;  // Z down the leg, Y forward
    down.genMatrix(CEulerAngles(kPi / 2.0f, 0.0f, 0.0f));
    CQuat along;
    down.toQuatL2P(along);
    for (int thigh : {eRightThigh, eLeftThigh}) {
      const CVector hip = h.m_modelInstance.getBoneOrgInBodySpace(thigh);
      h.m_modelInstance.setBoneOrientInBodySpace(thigh, along);
      h.m_modelInstance.setBoneOrgInBodySpace(thigh + 1, hip - CVector(0, 1.5f, 0));
      h.m_modelInstance.setBoneOrientInBodySpace(thigh + 1, along);
      h.m_modelInstance.setBoneOrgInBodySpace(thigh + 2, hip - CVector(0, 3.0f, 0));
    }
    return m_poHuman;
  }
  CVector at(int bone) const { return m_poHuman->m_modelInstance.getBoneOrgInBodySpace(bone); }

  CMainCharacter* m_poHuman = nullptr;
};

TEST_F(HumanFeet, ThePlantedFootStandsOnItsGroundAndTheOtherLegBendsUpToTheStep) {
  for (bool bLeftDown : {false, true}) {
    SCOPED_TRACE(bLeftDown ? "left foot planted" : "right foot planted");
    CMainCharacter* h = human(true);
    h->m_bLeftFootDown = bLeftDown;
    const CVector root = at(eRoot);
    h->placeFeetOnGround(0.25f);
    EXPECT_EQ(h->m_fFootIkWeight, 1.0f);
    EXPECT_NEAR(at(eRoot).y, root.y, 1e-4f) << "the right sole was on its ground already";
    EXPECT_NEAR(at(eRightFoot).y, kAnkle, 1e-4f);
    EXPECT_NEAR(at(eLeftFoot).y, kAnkle + kStep, 1e-3f) << "up on the step";
    EXPECT_NEAR(at(eLeftFoot).x, 0.5f, 1e-3f);
    EXPECT_NEAR((at(eLeftCalf) - at(eLeftThigh)).length(), 1.5f, 1e-3f) << "the thigh keeps its length";
    EXPECT_NEAR((at(eLeftFoot) - at(eLeftCalf)).length(), 1.5f, 1e-3f) << "the shin keeps its length";
    EXPECT_GT((at(eLeftCalf) - (at(eLeftThigh) + at(eLeftFoot)) * 0.5f).length(), 0.1f) << "the knee bends";
    // The thigh now points at its knee.
    CMatrix thigh;
    thigh.fromQuatL2P(h->m_modelInstance.calcBoneOrientInBodySpace(eLeftThigh));
    CVector toKnee = at(eLeftCalf) - at(eLeftThigh);
    toKnee.normalize();
    EXPECT_NEAR(thigh.getBodyZAxisInInertialSpace().dotProduct(toKnee), 1.0f, 1e-3f);
    delete m_poHuman;
    m_poHuman = nullptr;
  }
}

TEST_F(HumanFeet, ThePlacementFadesOutOfTheStandAndNeedsGroundUnderBothFeet) {
  CMainCharacter* h = human(false);
  h->m_fFootIkWeight = 0.5f;
  const CVector left = at(eLeftFoot);
  h->placeFeetOnGround(0.0625f);
  EXPECT_EQ(h->m_fFootIkWeight, 0.25f) << "out of the stand it fades at 4 a second";
  // A quarter of the way from the animation's pose toward the placed one: part way up.
  EXPECT_GT(at(eLeftFoot).y, left.y + 0.01f);
  EXPECT_LT(at(eLeftFoot).y, left.y + 0.5f * kStep);
  h->placeFeetOnGround(0.25f);
  EXPECT_EQ(h->m_fFootIkWeight, 0.0f);
  delete m_poHuman;
  m_poHuman = nullptr;

  h = human(true);
  const CVector away(200.0f, 0.0f, 0.0f);  // no floor out here
  h->setPos(&away, nullptr);
  const CVector leftThere = at(eLeftFoot), root = at(eRoot);
  h->placeFeetOnGround(0.25f);
  EXPECT_EQ(at(eLeftFoot), leftThere);
  EXPECT_EQ(at(eRoot), root);
}

TEST_F(HumanFeet, TheDisplacementDisplayNotesBothRequestsAndTheirHeadings) {
  CMainCharacter* h = human(true);
  h->m_vecMoveRequest = CVector(1.0f, 0.0f, 0.0f);
  gEd.clearQueuedRenderCalls();
  h->filterStrafeHistory(1.0f / 30.0f);
  EXPECT_EQ(gEd.getQueuedRenderCallCount(), 0) << "off by default";
  CHuman::sGVarDebugDisplacement = true;
  h->filterStrafeHistory(1.0f / 30.0f);
  ASSERT_EQ(gEd.getQueuedRenderCallCount(), 8) << "four notes, two lines and two balls";
  const CDisplayListPrim_Text2D& note = gEd.getQueuedRenderCall(2).prim<CDisplayListPrim_Text2D>();
  EXPECT_STREQ(note.m_szText, "requested angle  90.00");
}

}  // namespace
