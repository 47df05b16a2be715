// The focus platform: the hero inside its capsule is told every frame and the effect runs;
// above the capsule, or with no hero, nothing; the effect stops the frame he leaves.
#include "game/props/FocusPlatform.h"

#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "tests/game/props/PropFixture.h"

namespace {

// Supplies a platform at a fixed place and heading, and a way to move the hero that also resets
// what the platform tells him.
class FocusPlatformTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    CFocusPlatform::initClass(gActorClassRegistry);
  }
  // The pose is set before setup() because the capsule is built there and does not follow later
  // moves. The heading of 1.25 is an easily recognised value that the hero should receive.
  CFocusPlatform* platform() {
    CFocusPlatform* p = static_cast<CFocusPlatform*>(CFocusPlatform::create());
    p->setName("Circle");
    const CVector at(4, 0, 6);
    const CEulerAngles facing(0.0f, 1.25f, 0.0f);
    p->setPosEulerAngles(&at, &facing);
    m_poGame->addActorToList(p);
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(p->setup(error, warnings)) << static_cast<const char*>(error);
    return p;
  }
  // Clears the flag so that finding it set afterwards proves the next process() call did it.
  void placeHero(const CVector& at) {
    m_poHero->setPos(&at, nullptr);
    m_poHero->m_bFocusOnPlatformThisFrame = false;
  }
};

// The hero stands 0.5 from the centre. One frame before the loop and three inside it give the four
// acts counted at the end; the frame above the capsule adds none.
TEST_F(FocusPlatformTest, TheHeroInsideIsToldEveryFrameAndTheEffectRunsWhileHeStays) {
  CFocusPlatform* p = platform();
  EXPECT_FLOAT_EQ(CFocusPlatform::s_fTimePerFocus, 0.5f);
  placeHero(CVector(4.5f, 0, 6));
  p->process(kFrame);
  EXPECT_TRUE(m_poHero->m_bFocusOnPlatformThisFrame);
  EXPECT_FLOAT_EQ(m_poHero->m_fFocusRechargeInterval, 0.5f);
  EXPECT_FLOAT_EQ(m_poHero->m_fFocusPlatformHeading, 1.25f);
  ASSERT_TRUE(p->bEffectActive());
  const int effect = p->m_nEffect;
  for (int frame = 0; frame < 3; ++frame) {
    // Reset by hand so that each pass shows the platform setting it anew.
    m_poHero->m_bFocusOnPlatformThisFrame = false;
    p->process(kFrame);
    EXPECT_TRUE(m_poHero->m_bFocusOnPlatformThisFrame) << "frame " << frame;
    EXPECT_EQ(p->m_nEffect, effect) << "one effect while he stays";
  }
  placeHero(CVector(4.5f, 10.0f, 6));
  p->process(kFrame);
  EXPECT_FALSE(m_poHero->m_bFocusOnPlatformThisFrame) << "above the capsule";
  EXPECT_EQ(p->m_nEffect, 0) << "released the frame he leaves";
  EXPECT_EQ(p->nGetActs(eActTriggered), 4) << "an act for each frame it gave him focus, none for the frame he left";
}

TEST_F(FocusPlatformTest, AHeroFarAwayOrNoHeroAtAllGetsNothing) {
  CFocusPlatform* p = platform();
  placeHero(CVector(20, 0, 6));
  p->process(kFrame);
  EXPECT_FALSE(m_poHero->m_bFocusOnPlatformThisFrame);
  EXPECT_EQ(p->m_nEffect, 0);
  gHeroList[0] = nullptr;
  p->process(kFrame);
  // Put back straight after the frame because the hero list is global and shared with other code.
  gHeroList[0] = m_poHero;
  EXPECT_EQ(p->m_nEffect, 0);
  EXPECT_FALSE(p->bHasActed());
}

// The platform is moved 36 units away while the hero stands at the old place, and he still gets
// focus.
TEST_F(FocusPlatformTest, TheCapsuleStaysWhereTheSetUpBuiltIt) {
  CFocusPlatform* p = platform();
  const CVector moved(40, 0, 6);
  p->setPos(&moved, nullptr);
  placeHero(CVector(4.5f, 0, 6));
  p->process(kFrame);
  EXPECT_TRUE(m_poHero->m_bFocusOnPlatformThisFrame);
}

}  // namespace

namespace {

TEST_F(FocusPlatformTest, ItDrawsItsModelAndGivesTheTransformBack) {
  // Never set up, so it must return null and leave the list's instance depth at zero.
  CFocusPlatform bare;
  CDisplayList empty;
  EXPECT_EQ(bare.addToDisplayList(empty), nullptr) << "no model before set-up";
  EXPECT_EQ(empty.m_nInstanceDepth, 0);

  CFocusPlatform* p = platform();
  // Each frame gets a fresh list, and a depth of 0 afterwards means that whatever the draw pushed
  // was popped again.
  for (int frame = 0; frame < 6; ++frame) {
    CDisplayList list;
    EXPECT_NE(p->addToDisplayList(list), nullptr);
    EXPECT_EQ(list.m_nInstanceDepth, 0);
  }
  EXPECT_TRUE(p->wasVisible(0));
}

}  // namespace
