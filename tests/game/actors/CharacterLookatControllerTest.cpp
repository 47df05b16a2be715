// The look-at controller: how candidates are scored (squarely ahead, off to the side,
// behind, out of range, behind a wall, three times when talking), the list it keeps, and
// its states: nothing to look at, the best candidate, a glance at a newcomer and at
// another candidate, the script's target and the AI controller's point.
#include "game/actors/CharacterLookatController.h"

#include "core/math/MathUtil.h"
#include "game/ai/AiControllerBase.h"
#include "tests/game/actors/CharacterSightFixture.h"

#include <gtest/gtest.h>

namespace {

// An AI controller that wants its character to look at a point, when it has one.
class CLookingAiController : public CAiControllerBase {
 public:
  explicit CLookingAiController(CCharacter* owner) : CAiControllerBase(owner) {}
  // With no point to give, out is left as it was; the return value tells the caller whether to
  // read it.
  bool getWLookAtPos(CVector& out) const override {
    if (m_bHasPoint) out = m_vecPoint;
    return m_bHasPoint;
  }
  bool m_bHasPoint = false;
  CVector m_vecPoint = CVector(0, 0, 0);
};

// A looker at (20, 0, 10) facing along +z. Tests place characters around it, advance its
// controller with run(), and read back the state, the list and the current object.
class CharacterLookat : public CCharacterSightFixture {
 protected:
  void SetUp() override {
    CCharacterSightFixture::SetUp();
    gRandomNumber = 1234;
    m_poLooker = make("Looker", CVector(20, 0, 10));
    giveModel(m_poLooker);
    m_poLooker->m_nHeadBone = kSightHeadBone;
    // Comes after the model and the head bone, since init() leaves a character without a head with
    // no owner and an idle controller.
    m_poLooker->m_lookatController.init(m_poLooker);
  }
  void TearDown() override {
    // The AI controller used below is a local of its test, so the looker lets go of it before the
    // base class takes the characters down.
    m_poLooker->setAiController(nullptr);
    CCharacterSightFixture::TearDown();
  }
  CCharacterLookatController& controller() { return m_poLooker->m_lookatController; }
  // Frames of a tenth of a second.
  void run(float seconds) {
    // Steps of 0.1 do not add up exactly in floats; the margin keeps a rounding error from adding
    // a frame, so run(0.5f) makes five calls. Nothing but this controller is processed.
    for (float t = 0.0f; t < seconds - 1e-4f; t += 0.1f) controller().process(0.1f);
  }
  CActor* current() { return controller().getCurrentObject().hActor.ptr(); }
  int currentKind() { return controller().getCurrentObject().eKind; }
  // The eyes' height, where candidates are looked at.
  float eyeY() { return m_poLooker->getEyeWPos().y; }

  CCharacter* m_poLooker = nullptr;
};

TEST_F(CharacterLookat, CandidatePointsAreScoredBySquarenessRangeAndSight) {
  ASSERT_EQ(controller().getOwner(), m_poLooker) << "the figure has a head bone";
  struct SCase {
    const char* szWhat;
    CVector vecPoint;
    bool bClear;
    float fMinScore, fMaxScore;
  };
  // From the looker these are 20 feet ahead, 45 degrees to the side, 8 feet behind, and about 45
  // feet off past the wall. The result and the score are separate answers: the point behind is
  // clear yet scores 0, and the one across the wall is scored yet not clear.
  const SCase cases[] = {
      {"straight ahead", CVector(20, eyeY(), 30), true, 1.0f, 1.0f},
      {"ahead and to the side", CVector(30, eyeY(), 20), true, 0.01f, 0.99f},
      {"exactly behind", CVector(20, eyeY(), 2), true, 0.0f, 0.0f},
      {"across the wall", CVector(60, eyeY(), 30), false, 0.01f, 0.99f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    float score = -1.0f;
    EXPECT_EQ(testLookatObjectHelper(m_poLooker, c.vecPoint, score), c.bClear);
    EXPECT_GE(score, c.fMinScore);
    EXPECT_LE(score, c.fMaxScore);
  }
  float score = -1.0f;
  // This is 70.5 feet from the looker. The score keeps its -1, so the range is checked before the
  // score is written.
  EXPECT_FALSE(testLookatObjectHelper(m_poLooker, CVector(20, eyeY(), 80.5f), score)) << "beyond 70 feet";
  EXPECT_EQ(score, -1.0f) << "refused before scoring";
}

TEST_F(CharacterLookat, TheListKeepsVisibleCandidatesBestFirstAndTalkersCountThrice) {
  // Only these two get listed: Behind scores 0, Far is about 85 feet away, and Dead would be
  // nearly straight ahead but for its state.
  CCharacter* ahead = make("Ahead", CVector(20, 0, 30));
  CCharacter* aside = make("Aside", CVector(30, 0, 25));
  make("Behind", CVector(20, 0, 2));
  make("Far", CVector(75, 0, 75));
  CCharacter* dead = make("Dead", CVector(22, 0, 30));
  dead->setDeadState(CCharacter::kDeadStateDead);
  EXPECT_EQ(controller().buildObjectList(), 0) << "the best is new";
  ASSERT_EQ(controller().getObjectCount(), 2);
  EXPECT_EQ(controller().getObject(0).hActor.ptr(), ahead);
  EXPECT_EQ(controller().getObject(1).hActor.ptr(), aside);
  const float silent = controller().getObject(1).fScore;
  EXPECT_EQ(controller().buildObjectList(), -1) << "nobody new";
  EXPECT_TRUE(controller().getObject(0).bWasListed);
  aside->m_fTalkTimeLeft = 2.0f;
  controller().buildObjectList();
  ASSERT_EQ(controller().getObjectCount(), 2);
  // Tripling may or may not lift Aside above Ahead, so it is looked for in both places.
  const SLookatObject& talker = controller().getObject(0).hActor.ptr() == aside ? controller().getObject(0)
                                                                                 : controller().getObject(1);
  EXPECT_FLOAT_EQ(talker.fScore, 3.0f * silent);
}

TEST_F(CharacterLookat, StatesFromNothingToTheBestToGlancesAndBack) {
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eNone) << "nobody about";
  CCharacter* best = make("Best", CVector(20, 0, 30));
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest);
  EXPECT_EQ(current(), best);
  // Stands less squarely ahead than Best, so it draws the look by being new and not by its score.
  CCharacter* second = make("Second", CVector(32, 0, 28));
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eGlanceAtNew) << "a newcomer draws a glance";
  EXPECT_EQ(current(), second);
  run(2.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest) << "a glance lasts two seconds";
  EXPECT_EQ(current(), best);
  // Best has already been looked at for 0.5 to 1 second since the glance ended, so this run passes
  // the five seconds but stops before the next glance is two seconds old.
  run(5.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eGlance) << "after five seconds on the best";
  EXPECT_EQ(current(), second) << "with two candidates, the second";
  // Longer than the 6.5 seconds run below, so the best is still talking at the second check.
  best->m_fTalkTimeLeft = 10.0f;
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest) << "a talking best ends the glance";
  EXPECT_EQ(current(), best);
  run(6.0f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest) << "nobody looks away from a talker";
  moveTo(best, CVector(75, 0, 75));
  moveTo(second, CVector(79, 0, 79));
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eNone) << "everyone out of range";
  EXPECT_EQ(currentKind(), SLookatObject::eNone);
}

TEST_F(CharacterLookat, TheScriptsTargetAndTheAIsPointComeFirst) {
  // Other is straight ahead and Target 8 feet to the side, so on score alone Other wins; the
  // script's choice has to override that.
  CCharacter* other = make("Other", CVector(20, 0, 30));
  CCharacter* target = make("Target", CVector(28, 0, 30));
  run(0.5f);
  ASSERT_EQ(current(), other);
  m_poLooker->lookAt(target);
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eScriptTarget);
  EXPECT_EQ(current(), target);
  EXPECT_EQ(currentKind(), SLookatObject::eScriptTarget);
  m_poLooker->lookAt(nullptr);
  run(0.1f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest) << "back to the candidates";
  EXPECT_EQ(current(), other);

  CLookingAiController ai(m_poLooker);
  m_poLooker->setAiController(&ai);
  ai.m_bHasPoint = true;
  ai.m_vecPoint = CVector(25, 5, 40);
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eAIPoint);
  EXPECT_EQ(currentKind(), SLookatObject::ePoint);
  EXPECT_EQ(controller().getCurrentObject().vecPoint, CVector(25, 5, 40));
  ai.m_vecPoint = CVector(20, 5, 2);  // behind: scores 0, so the candidates again
  run(0.5f);
  EXPECT_EQ(controller().getState(), CCharacterLookatController::eBest);
}

TEST_F(CharacterLookat, ACharacterWithoutAHeadHasNoController) {
  CCharacter* plain = make("Plain", CVector(30, 0, 10));
  // No model or head bone was given, so the owner stays null and process() below leaves the
  // character's timer alone.
  plain->m_lookatController.init(plain);
  EXPECT_EQ(plain->m_lookatController.getOwner(), nullptr);
  plain->m_lookatController.process(1.0f);
  EXPECT_EQ(plain->m_fLookatTimer, 0.0f) << "an idle controller does nothing";
}

}  // namespace
