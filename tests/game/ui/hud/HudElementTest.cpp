// The element tree's blends and states: an immediate value ends a running blend, a
// reversed fade runs back from where it stood, a deactivated element stops its children,
// screen values combine through the ancestors, and an image switch to the same image only
// changes its alignments.
#include "game/ui/hud/HudImage.h"
#include "game/ui/hud/HudModel.h"
#include "game/ui/hud/HudRootElement.h"

#include <gtest/gtest.h>

namespace {

// Counts its process calls.
class CCountingElement : public CHudElement {
 public:
  // Counts and then passes the call on, so the element still processes as the base class does.
  void process(float seconds) override {
    ++m_nProcessed;
    CHudElement::process(seconds);
  }
  int m_nProcessed = 0;
};

TEST(HudElementTest, AnOpacitySetAtOnceEndsARunningBlend) {
  CHudElement element;
  // The arguments are the target and the seconds to reach it; the element starts opaque, so half a
  // second leaves 0.5.
  element.setOpacity(0.0f, 1.0f);
  element.process(0.5f);
  element.process(0.0f);
  EXPECT_NEAR(element.getOpacity(), 0.5f, 1e-5f);
  // A duration of zero applies the value in the call itself, with no process step needed. The
  // later step checks that the half second left of the old blend was dropped.
  element.setOpacity(0.0f, 0.0f);
  EXPECT_EQ(element.getOpacity(), 0.0f);
  element.process(0.1f);
  EXPECT_EQ(element.getOpacity(), 0.0f) << "the old blend does not come back";
}

TEST(HudElementTest, AReversedFadeTakesAsLongToReturnAsItRan) {
  CHudElement element;
  element.setOpacity(0.0f, 1.0f);
  element.process(0.25f);
  // The fade has run 0.25 of its second, from 1 down to 0.75. Although a full second is passed
  // again, only those 0.25 seconds remain for the way back, which keeps the speed the same and
  // avoids a jump.
  element.setOpacity(1.0f, 1.0f);
  EXPECT_NEAR(element.m_fOpacityTimeLeft, 0.25f, 1e-5f);
  EXPECT_NEAR(element.getOpacity(), 0.75f, 1e-5f) << "it runs back from where it stood";
  element.process(0.25f);
  element.process(0.0f);
  EXPECT_NEAR(element.getOpacity(), 1.0f, 1e-5f);
  // The same for the state's fade: a deactivation reversed after a quarter.
  element.deactivate(1.0f);
  element.process(0.25f);
  element.activate(1.0f);
  EXPECT_EQ(element.m_eState, CHudElement::eState_Activating);
  EXPECT_NEAR(element.m_fStateTimeLeft, 0.25f, 1e-5f);
}

TEST(HudElementTest, ADeactivatedElementStopsItsChildren) {
  CHudElement parent;
  CCountingElement child;
  parent.addChild(&child);
  parent.process(0.1f);
  EXPECT_EQ(child.m_nProcessed, 1);
  // With no fade time the element is inactive at once, so the next step does not reach the child
  // and its count stays at 1.
  parent.deactivate(0.0f);
  EXPECT_FALSE(parent.isActive());
  parent.process(0.1f);
  EXPECT_EQ(child.m_nProcessed, 1);
  // A fade out keeps processing until it ends.
  parent.activate(0.0f);
  // Two steps of 0.1 use up the fade and the third finds it over. The child is still processed in
  // all three, which with the one from the start makes 4.
  parent.deactivate(0.2f);
  parent.process(0.1f);
  parent.process(0.1f);
  parent.process(0.1f);
  EXPECT_FALSE(parent.isActive());
  EXPECT_EQ(child.m_nProcessed, 4);
}

// Opacities multiply, 0.5 * 0.5 * 1 = 0.25. Positions add up after scaling by the ancestors: x is
// 100 + 2 * 10 = 120 and y is 50 + 2 * 5 = 60. All the values are set with no duration, so they
// can be read without a process step.
TEST(HudElementTest, ScreenValuesCombineThroughEveryAncestor) {
  CHudElement grandparent, parent, child;
  grandparent.addChild(&parent);
  parent.addChild(&child);
  grandparent.setOpacity(0.5f, 0.0f);
  parent.setOpacity(0.5f, 0.0f);
  EXPECT_NEAR(child.getScreenOpacity(), 0.25f, 1e-6f);
  grandparent.setScale(2.0f, 0.0f);
  grandparent.setPosition(100.0f, 50.0f, 0.0f);
  parent.setPosition(10.0f, 0.0f, 0.0f);
  child.setPosition(0.0f, 5.0f, 0.0f);
  EXPECT_NEAR(child.getScreenScale(), 2.0f, 1e-6f);
  const CVector position = child.getScreenPosition();
  EXPECT_NEAR(position.x, 120.0f, 1e-4f) << "the parent's offset is scaled by the grandparent";
  EXPECT_NEAR(position.y, 60.0f, 1e-4f);
}

TEST(HudElementTest, AnImageSwitchToTheSameImageOnlyChangesTheAlignments) {
  SHudImage first{}, second{};
  CHudImage image;
  image.setImage(&first, 0.0f, eHAlign_Left, eVAlign_Top);
  image.setImage(&second, 1.0f, eHAlign_Center, eVAlign_Center);
  image.process(0.25f);
  EXPECT_NEAR(image.fPreviousWeight(), 0.75f, 1e-5f);
  // The zero duration would end a blend elsewhere, but here the image is already the current one,
  // so the duration is ignored: the first image stays as the previous one with 0.75 seconds to go.
  image.setImage(&second, 0.0f, eHAlign_Right, eVAlign_Bottom);
  EXPECT_EQ(image.m_poPrevImage, &first);
  EXPECT_NEAR(image.m_fFadeTimeLeft, 0.75f, 1e-5f) << "the cross-fade goes on";
  EXPECT_EQ(image.m_eHAlign, eHAlign_Right);
  EXPECT_EQ(image.m_eVAlign, eVAlign_Bottom);
}

TEST(HudElementTest, AModelElementWithoutAModelNeverDeactivatesOnItsOwn) {
  CHudModel model;
  model.activate(0.0f, 0.0f, 0.1f);
  // The two steps add up to a second, ten times the 0.1 given to activate, and the element must
  // still be active.
  model.process(0.5f);
  model.process(0.5f);
  EXPECT_TRUE(model.isActive());
  // The last argument is the light's index: 3 is refused with false and 2 is the highest accepted.
  EXPECT_FALSE(model.setupLight(CVector(1.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, 3)) << "three lights only";
  EXPECT_TRUE(model.setupLight(CVector(1.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, 2));
  EXPECT_EQ(model.m_avecLightColor[2].y, 0.0f);
}

TEST(HudElementTest, TheRootBuildsItsTreeWithTheCursorInactive) {
  CHudRootElement root;
  // The children are members of the root itself, so the tree is checked by address and in order.
  // The constructor alone has to build it, as reset has not been called yet.
  ASSERT_EQ(root.m_aoChildren.n(), 4);
  EXPECT_EQ(root.m_aoChildren[0], &root.m_oHudModel);
  EXPECT_EQ(root.m_aoChildren[1], &root.m_oChatBox);
  EXPECT_EQ(root.m_aoChildren[2], &root.m_oCursor);
  EXPECT_EQ(root.m_aoChildren[3], &root.m_oImage2);
  EXPECT_FALSE(root.m_oCursor.isActive());
  EXPECT_FALSE(root.m_oHudModel.isActive());
  // Being enabled is separate from being active: the cursor is enabled while its state is
  // inactive.
  EXPECT_TRUE(root.m_oCursor.m_bEnabled);
  EXPECT_EQ(root.m_oChatBox.getOpacity(), 0.0f) << "the chat box stays transparent";
  // A second reset builds the same tree, not a longer one.
  root.reset();
  EXPECT_EQ(root.m_aoChildren.n(), 4);
}

}  // namespace
