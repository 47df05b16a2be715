// The sample disc's giant robot, as the build made it from its descriptions: each fist's
// strike volume sits on the end of its own forearm, where the robot's punches name it, and
// goes where the slam takes the arm.
#include "tests/game/enemies/VexlerMechaFixture.h"

#include "tests/game/enemies/BuiltDiscFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VexlerMechaSampleDiscTest : public CVexlerMechaFixture {
 protected:
  void SetUp() override {
    CVexlerMechaFixture::SetUp();
    const std::string body = "characters/enemies/vexler_mecha/";
    for (const char* file : {"vexler_mecha.bfm", "vexler_mecha.skb"})
      copyFromBuiltDisc(m_disc, "skeletal/" + body + file);
    copyFolderFromBuiltDisc(m_disc, "animations/" + body);
    copyFromBuiltDisc(m_disc, "data/vexlerMecha.cib");
    CCharacterInfoManager::kill();
    // Its plating as plain materials: what is drawn does not matter here.
    writeMaterialFile("mecha", SMaterialWriterDesc());
    writeMaterialFile("mecha_damage", SMaterialWriterDesc());
  }
};

TEST_F(VexlerMechaSampleDiscTest, EachFistStrikesFromTheEndOfItsOwnForearm) {
  CVexlerMecha* m = fightingRobot();
  ASSERT_NE(m->m_hFistLeft.ptr(), nullptr);
  ASSERT_NE(m->m_hFistRight.ptr(), nullptr);
  const CVector left = m->m_hFistLeft.ptr()->vecGetAttachmentPoint();
  const CVector right = m->m_hFistRight.ptr()->vecGetAttachmentPoint();
  // Standing at the origin facing +z, its arms hang at its sides, the fists level with its
  // hips: a fist at the origin would be one that strikes from nowhere on the robot.
  EXPECT_NEAR(left.x, -7.5f, 1.5f);
  EXPECT_NEAR(right.x, 7.5f, 1.5f);
  for (const CVector& fist : {left, right}) {
    EXPECT_GT(fist.y, 3.0f);
    EXPECT_LT(fist.y, 9.0f);
  }
  // The left slam carries the left fist with the arm, away from where it hung.
  m->m_oModelInstance.bAnimation_PlayByName("slam_left", 0, false, 0.0f, 0.0f, true, 1.0f, -1);
  for (int i = 0; i < 30; ++i) m->m_oModelInstance.vAnimation_Process(kMechaFrame);
  EXPECT_GT((m->m_hFistLeft.ptr()->vecGetAttachmentPoint() - left).length(), 3.0f);
}

}  // namespace
