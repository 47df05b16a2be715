// The main character set up on the figure with its soft body: a knock-down into a wall
// turns it by the wall and starts the wall impact; a character placed dead starts in its
// soft body; the soft-body blend lays the animation over the simulation by
// the blend's time left and leaves that time to the frame; an AI node's signals hand over
// its next animation, release it when it has none and pass it the signal's event name; a
// press of the jump button starts one jump; its aim points follow the torso and head
// parts; a human model's first channel always tweens from the pose it leaves; and set-up
// offers the class's tweak page.
#include "anim/CharacterInfoManager.h"
#include "anim/BlendChannel.h"
#include "anim/SkeletalSimFileCache.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/XForm.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/EditorTools.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/MainCharacter.h"
#include "game/ai/AINode.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/Game.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/Sweep.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/ControlTestGame.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/PoseCompare.h"
#include "tests/game/actors/TestActors.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/SoftBodyWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The main character on the figure, whose parts, bones and hand tags are not the human's:
// it finds none and needs none.
class CFigureMainCharacter : public CMainCharacter {
 public:
  // Answering true lets set-up carry on with nothing looked up, so the key part and bone tables
  // get no entries from here. The aim point test fills in the ones it needs by hand.
  bool findParts(String&) override { return true; }
  bool findBones(char*) override { return true; }
  bool findTags(String&, CStrList&) override { return true; }
};

// A controller that counts its frames.
class CCountingController : public CAiControllerBase {
 public:
  // Stands in for the controller's thinking: a test reads the two counters to see which of the
  // calls reached it, and the character gets no orders.
  void process(float) override { ++m_nProcessed; }
  void updateTimers(float) override { ++m_nTimed; }
  int m_nProcessed = 0;
  int m_nTimed = 0;
};

// A node that records what its user tells it.
class CRecordingNode : public CAINode {
 public:
  void completionNotify(CCharacter* character) override { m_vecHeard.push_back("completed"); }
  void animationSignalNotify(CCharacter* character, const char* text) override {
    // A null text becomes a marker, because building a std::string from a null pointer is
    // undefined. Completions go into the same list, so a test can check the order across both
    // kinds of call.
    m_vecHeard.push_back(text ? text : "(no text)");
  }
  std::vector<std::string> m_vecHeard;
};

// Each test gets a control test game with button A bound to eControlAction3, running sweep,
// physics and script systems, and the figure's skeleton, soft body and character info written to
// the test disc. Those files have to be there before make() is called, because make() runs the
// character's whole set-up.
class MainCharacterFigure : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    // Emptied first so that the base fixture's game is destroyed before the next one is
    // constructed. A single reset(new ...) would construct the new game while the old one still
    // existed.
    m_poGame.reset();
    m_poGame.reset(new CControlTestGame({{eControlAction3, kButtonA}}));
    gSweepObjects->init();
    gPhysics->init();
    OstrelVirtualMachine::init();
    registerActorAncestors();
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    // The figure's skeleton with the main character's blend variables.
    SSkeletonFileDesc skeleton = gameModelSkeletonFile();
    for (const char* name : {"AimPitch", "AimHeading", "MovementSpeed", "MovementHeading", "HurtHeading",
                             "GunPoiseAimedPct", "StandPct"})
      skeleton.variables.push_back({name, 0.0f, -180.0f, 180.0f});
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(skeleton));
    SSoftBodyFileDesc ragdoll;
    // The soft body covers two of the figure's bones, the root and the spine. The names tie its
    // bones to the skeleton's, so they have to match.
    ragdoll.bones.resize(2);
    ragdoll.bones[0].name = "root";
    ragdoll.bones[1].name = "spine";
    m_disc.write("skeletal/figure.sbs", writeSoftBodyFile(ragdoll));
    SCharacterInfoDesc info;
    info.name = "figure";
    SCharacterVariantDesc variant;
    variant.name = "standard";
    variant.modelName = "figure.bfm";
    variant.parts.resize(1);
    variant.parts[0].name = "body";
    info.variants.push_back(variant);
    // Written as data/chars/figure.cib, while make() asks for the .cit name under chars. Set-up
    // succeeds only if the lookup leads from the one to the other.
    m_disc.write("data/chars/figure.cib", writeCharacterInfo(info));
  }
  void TearDown() override {
    gEd.clearQueuedRenderCalls();
    // The level goes before the character info, script machine and physics, because its characters
    // were set up on top of them. The base fixture's own tear-down comes last for the same reason.
    m_poGame->unloadLevel();
    CMainCharacter::removeTweaks();
    CCharacterInfoManager::kill();
    OstrelVirtualMachine::kill();
    gPhysics->killSet();
    gPhysics->kill();
    CSkeletalSimFileCache::reset();
    CGameModelFixture::TearDown();
  }
  // Creates a character, adds it to the game's actor list and sets it up. The name and info file
  // have to be assigned before set-up reads them. Callers don't delete the result, which stays
  // with the game until the level is unloaded.
  CFigureMainCharacter* make(const char* name) {
    CFigureMainCharacter* character = new CFigureMainCharacter;
    character->setName(name);
    character->charInfoFilename = "chars\\figure.cit";
    m_poGame->addActorToList(character);
    DynamicString error;
    CStrList warnings;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value. After a failed set-up the character is still returned, so tests check the
    // pieces they depend on.
    EXPECT_TRUE(character->setupGracefully(error, warnings)) << static_cast<const char*>(error);
    return character;
  }
  static std::vector<SPoseBone> pose(CMainCharacter& character) { return poseCopy(character.m_modelInstance); }
  // Builds an event of kind 0 whose index is the signal number. A name travels as one user data
  // entry keyed by the case-insensitive hash of "eventName"; with a null name the user data is
  // left as constructed, which is how a signal without text is made.
  static SAnimationEvent signal(int index, const char* eventName) {
    SAnimationEvent event;
    event.m_kind = 0;
    event.m_index = index;
    if (eventName) {
      // Makes room for one entry before entry 0 is written.
      event.m_userData.n(1);
      event.m_userData[0].m_nNameHash = computeStringHashIgnoreCase("eventName", 0);
      event.m_userData[0].setString(eventName);
    }
    return event;
  }
};

TEST_F(MainCharacterFigure, ACharacterPlacedDeadStartsInItsSoftBody) {
  struct SCase {
    int nDeadState;
    bool bActive;
  };
  // The dead state is changed after set-up and before startProcessing, so it is the start of
  // processing that has to act on it.
  const SCase cases[] = {{0, false}, {1, true}};
  for (const SCase& c : cases) {
    CFigureMainCharacter* character = make(c.nDeadState ? "Fallen" : "Standing");
    // Without a simulation a dead character would start with its soft body inactive, and the
    // second case would fail for the wrong reason.
    ASSERT_NE(character->m_poSoftBodySim, nullptr);
    character->m_nDeadState = c.nDeadState;
    character->startProcessing();
    EXPECT_EQ(character->isSoftBodyActive(), c.bActive) << c.nDeadState;
    // Comparing the mode test with the flag checks both directions: locked when the soft body
    // runs, and not locked when it doesn't.
    EXPECT_EQ(character->getPhysicsMode() == CCharacter::ePhysicsLocked, c.bActive) << c.nDeadState;
  }
}

// The text of the queued debug line of that name, or "" when none is queued.
std::string textQueued(const char* szName) {
  // Returns the first match, so an older line hides a newer one of the same name. The queue is
  // cleared in TearDown, which means a test has to check for absence before it causes the line to
  // be queued.
  for (int i = 0; i < gEd.getQueuedRenderCallCount(); ++i) {
    SQueuedRenderCall& call = gEd.getQueuedRenderCall(i);
    // The call is read as 2D text on the strength of its name alone, so the name passed in has to
    // be that of a text line.
    if (std::strcmp(call.m_szName, szName) == 0) return call.prim<CDisplayListPrim_Text2D>().m_szText;
  }
  return "";
}

// Each phase copies the pose the step left, then has the model pose itself from its animation and
// measures the distance between the two. The copy has to come first, since poseToAnimation
// overwrites the pose being compared.
TEST_F(MainCharacterFigure, TheSoftBodyBlendLaysTheAnimationOverTheSimulation) {
  CFigureMainCharacter* character = make("Tumbler");
  ASSERT_NE(character->m_poSoftBodySim, nullptr);
  const CVector impulse(0.0f, 40.0f, 40.0f);
  character->startSoftBodySim(&impulse, nullptr, -1);
  ASSERT_TRUE(character->isSoftBodyActive());
  const float dt = 1.0f / 30.0f;
  // The simulation alone carries the body away from the animation.
  character->m_fRagdollStopValue = 0.0f;
  // Ten steps of 1/30 are a third of a second, enough for the impulse to move the bones
  // measurably.
  for (int i = 0; i < 10; ++i) character->processSoftBodySim(dt);
  const std::vector<SPoseBone> simulated = pose(*character);
  character->m_modelInstance.poseToAnimation();
  // Guards the next phase: if simulation and animation agreed here, the closeness check under full
  // blend would pass whatever the blend did.
  ASSERT_GT(poseDistance(simulated, pose(*character)), 1e-3f) << "the simulation must differ from the animation";

  EXPECT_EQ(textQueued("Pct"), "") << "no blend, no blend line";

  // With all of the blend still to go the animation is all that shows.
  character->m_fRagdollStopValue = 1.0f;
  // Stop value and time left are both 1, so the whole blend remains and the debug line reads 100
  // percent.
  character->m_fRagdollAnimTime = 1.0f;
  character->processSoftBodySim(dt);
  EXPECT_FLOAT_EQ(character->m_fRagdollAnimTime, 1.0f) << "the frame counts the blend down, not the step";
  EXPECT_EQ(textQueued("Pct"), "Pct  100.00") << "the blend's debug line, in percent";
  const std::vector<SPoseBone> blended = pose(*character);
  character->m_modelInstance.poseToAnimation();
  EXPECT_LT(poseDistance(blended, pose(*character)), 1e-4f);
  EXPECT_TRUE(character->isSoftBodyActive());

  // With none left the simulation shows again.
  character->m_fRagdollAnimTime = 0.0f;
  // The stop value is still 1 here, unlike in the first phase where it was 0. This covers a blend
  // that has run out rather than one that was never set.
  character->processSoftBodySim(dt);
  const std::vector<SPoseBone> after = pose(*character);
  character->m_modelInstance.poseToAnimation();
  EXPECT_GT(poseDistance(after, pose(*character)), 1e-3f);
}

TEST_F(MainCharacterFigure, ANodesSignalsHandOverItsAnimationsAndReleaseIt) {
  CFigureMainCharacter* character = make("Visitor");
  // The node lives on the stack while the character lasts until TearDown, so the release checked
  // below also keeps the character from holding a dead pointer.
  CRecordingNode node;
  // Just entry 0 is filled. The first 400 signal plays it and moves the cursor to 1; the second
  // finds entry 1 empty, which completes the node and sends it to rest.
  node.m_anAnimation[0] = kGameAnimHold;
  character->m_poAINode = &node;

  const SAnimationEvent notify = signal(410, "doorOpened");
  character->processAnimationSignal(&notify);
  const SAnimationEvent unnamed = signal(410, nullptr);
  character->processAnimationSignal(&unnamed);
  const SAnimationEvent next = signal(400, nullptr);
  character->processAnimationSignal(&next);
  EXPECT_EQ(character->m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), kGameAnimHold);
  EXPECT_EQ(character->m_poAINode, &node) << "the node still has animations";
  EXPECT_EQ(node.m_nAnimationCursor, 1);

  character->processAnimationSignal(&next);  // entry 1 is empty
  EXPECT_EQ(character->m_poAINode, nullptr);
  EXPECT_EQ(node.m_nState, CAINode::eStateResting);
  EXPECT_FLOAT_EQ(node.m_fRestTimer, 5.0f);
  // Four signals leave three entries: the 400 that handed over an animation tells the node
  // nothing, while the one that found no entry reports completion.
  const std::vector<std::string> heard = {"doorOpened", "(no text)", "completed"};
  EXPECT_EQ(node.m_vecHeard, heard);

  character->processAnimationSignal(&next);  // without a node nothing happens
  EXPECT_EQ(node.m_vecHeard.size(), heard.size());
}

TEST_F(MainCharacterFigure, APressOfTheJumpButtonStartsOneJump) {
  CFigureMainCharacter* character = make("Jumper");
  character->setLocalPlayerIndex(0);
  struct SFrame {
    bool bDown;
    float fUpSpeed;
  };
  // Up, up with a press, held, let go, pressed again.
  const SFrame frames[] = {{false, 0.0f}, {true, 12.0f}, {true, 0.0f}, {false, 0.0f}, {true, 12.0f}};
  int frame = 0;
  for (const SFrame& f : frames) {
    CControlTestGame::holdButton(kButtonA, f.bDown);
    // Move state and jump velocity are cleared every frame, so a speed seen afterwards was set by
    // this frame. Without that, the 12 from the press would still show in the held frame and look
    // like a second jump.
    character->m_nMoveState = 0;
    character->m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
    character->processPlayerControls(1.0f / 30.0f, true);
    EXPECT_FLOAT_EQ(character->m_vecJumpVelocity.y, f.fUpSpeed) << frame;
    ++frame;
  }
}

TEST_F(MainCharacterFigure, WhileTheGameHoldsTheHerosControlsThePlayerNeitherAimsNorJumps) {
  CFigureMainCharacter* character = make("Held");
  character->setLocalPlayerIndex(0);
  // The allowed round comes first and proves that this input does aim and jump, which gives the
  // refused round its meaning.
  for (bool bAllowed : {true, false}) {
    m_poGame->m_bAllowHeroControls = bAllowed;
    // Letting go before holding makes a fresh press in both rounds. Otherwise the button would
    // still be down from the first round, and a held button starts no jump even when controls are
    // allowed.
    CControlTestGame::holdButton(kButtonA, false);
    CControlTestGame::holdButton(kButtonA, true);
    character->m_nMoveState = 0;
    character->m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
    character->setGunPoiseStage(CHuman::kGunPoiseAimed, 0.0f);
    // Written straight to the field, past the setter, so the frame starts from lowered. Easing
    // afterwards means the player's aim was read.
    character->m_nGunPoiseStage = CHuman::kGunPoiseLowered;
    character->processPlayerControls(1.0f / 30.0f, true);
    const int stage = bAllowed ? +CHuman::kGunPoiseEasing : +CHuman::kGunPoiseLowered;
    EXPECT_EQ(character->m_nGunPoiseStage, stage) << bAllowed;
    EXPECT_FLOAT_EQ(character->m_vecJumpVelocity.y, bAllowed ? 12.0f : 0.0f) << bAllowed;
  }
  m_poGame->m_bAllowHeroControls = true;
}

TEST_F(MainCharacterFigure, AimPointsAreTheShownTorsoAndHeadAndTheBoundsCentre) {
  CFigureMainCharacter* character = make("Target");
  // The list function is given no length, so the caller's array has to be large enough for every
  // point it may write.
  CVector points[21];
  ASSERT_EQ(character->getAimPointList(points), 1) << "no key parts found";
  const CBoundingBox3D& box = character->getBoundingBox();
  EXPECT_EQ(points[0], (box.min + box.max) * 0.5f);

  // Torso and head both use part 0, the figure's single part, so hiding that one part later
  // removes both points and the count drops from 3 to 1. The order is torso, head, then the centre
  // of the bounds.
  character->m_anKeyPart[CMainCharacter::eKeyTorso] = 0;
  character->m_anKeyPart[CMainCharacter::eKeyHead] = 0;
  character->m_anBone[CHuman::eBoneSpine2] = 1;  // the figure's spine
  character->m_anBone[CHuman::eBoneHead] = 2;    // and its arm for a head
  ASSERT_EQ(character->getAimPointList(points), 3);
  EXPECT_EQ(points[0], character->m_modelInstance.getOneMatrix(1)->extractTrans());
  EXPECT_EQ(points[1], character->m_modelInstance.getOneMatrix(2)->extractTrans());
  EXPECT_EQ(points[2], (box.min + box.max) * 0.5f);
  character->m_modelInstance.setPartStatus(0, false);
  EXPECT_EQ(character->getAimPointList(points), 1) << "hidden parts are not aimed at";
  character->m_modelInstance.setPartStatus(0, true);
}

TEST_F(MainCharacterFigure, AHumanModelsFirstChannelAlwaysTweensFromThePoseItLeaves) {
  CFigureMainCharacter* character = make("Tweener");
  struct SCase {
    bool bHuman;
    int nChannel;
    EPrevTweenPoseFlag eFlag;
  };
  const SCase cases[] = {{true, 0, PREV_TWEEN_ALWAYS}, {true, 1, PREV_TWEEN_IF_TWEENING}, {false, 0, PREV_TWEEN_IF_TWEENING}};
  for (const SCase& c : cases) {
    character->m_bHumanModel = c.bHuman;
    CAnimInfo request;
    request.m_animation = kGameAnimHold;
    request.m_channel = c.nChannel;
    // The request is changed in place, which is why the flag can be read from it after the call.
    // Only a human model on channel 0 gets PREV_TWEEN_ALWAYS; changing either condition leaves
    // PREV_TWEEN_IF_TWEENING.
    character->setAnimation(request);
    EXPECT_EQ(request.m_prevTweenPoseFlag, c.eFlag) << c.bHuman << " channel " << c.nChannel;
  }
  character->m_bHumanModel = false;
}

TEST_F(MainCharacterFigure, TheAIDrivesAFreeCharacterAndOnlyTimesABusyOne) {
  struct SCase {
    int nDeadState;
    int nProcessed;
  };
  const SCase cases[] = {{0, 1}, {1, 0}};
  for (const SCase& c : cases) {
    CFigureMainCharacter* character = make(c.nDeadState ? "Driven dead" : "Driven");
    // The character's own controller is kept and put back at the end of each round, because the
    // counting one is destroyed there while the character lives on.
    CAiControllerBase* const own = character->m_poHumanAiController;
    CCountingController controller;
    character->m_poHumanAiController = &controller;
    character->m_nDeadState = c.nDeadState;
    // Cleared first so that finding it true shows processControls set it, for the dead character
    // as well as the free one.
    character->m_bLookAtEnabled = false;
    character->processControls(1.0f / 30.0f);
    EXPECT_EQ(controller.m_nTimed, 1) << c.nDeadState;
    EXPECT_EQ(controller.m_nProcessed, c.nProcessed) << c.nDeadState;
    EXPECT_TRUE(character->m_bLookAtEnabled);
    character->m_poHumanAiController = own;
  }
}

TEST_F(MainCharacterFigure, SetUpOffersTheClassesTweaks) {
  make("Tuned");
  ASSERT_NE(gGVars, nullptr);
  for (const char* label : {"Max Player Aim Freedom Heading", "Jump Vertical", "Jump Horizontal",
                            "Jump Use Vel Override", "My Character Alpha", "Knockdown Type",
                            "Auto Cycle Knockdown Type", "Pedometer", "Pedometer Increment"})
    EXPECT_NE(gGVars->findMember("MainCharacter", label), nullptr) << label;
  gGVars->set("MainCharacter", "Jump Vertical", 10.0f, false);
  // The upward speed is 1.5 times the tweak: 10 gives 15, and 8 gives the 12 that the jump tests
  // expect.
  EXPECT_EQ(CMainCharacter::jumpVelocityFor(CMainCharacter::eJumpUp).y, 15.0f);
  // Put back because jumpVelocityFor is static and reads the tweak without a character, so a
  // changed value could reach other tests.
  gGVars->set("MainCharacter", "Jump Vertical", 8.0f, false);
}

TEST_F(MainCharacterFigure, AKnockDownIntoAWallTurnsTheCharacterByTheWall) {
  const float kWallX = 40.0f;
  const float kFloorY = 10.0f;
  const float kPi = 3.14159265f;
  std::vector<SBvtTriDesc> tris;
  addAvoidanceLevelQuad(tris, CVector(0, kFloorY, 0), CVector(80, kFloorY, 0), CVector(80, kFloorY, 80),
                        CVector(0, kFloorY, 80));
  addAvoidanceLevelQuad(tris, CVector(kWallX, kFloorY, 0), CVector(kWallX, 30, 0), CVector(kWallX, 30, 80),
                        CVector(kWallX, kFloorY, 80));
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  struct SCase {
    const char* szName;
    float fX;
    float fFacing;
    CVector vecMove;  // the frame's root motion, character space
    bool bHit;
    float fHeading;  // after
  };
  // Heading pi/2 faces +x, toward the wall at x = 40, so a forward move of 2 from 37 ends at 39,
  // close enough to hit, while from 30 it ends at 32. Both hits turn the facing by pi: pi/2
  // becomes 3pi/2, the same as -pi/2, and -pi/2 becomes pi/2. The misses keep their heading, even
  // at 38.5 when the move runs along the wall or is zero.
  const SCase cases[] = {
      {"flung forward into the wall", 37.0f, kPi / 2.0f, CVector(0, 0, 2), true, -kPi / 2.0f},
      {"flung backward into it", 37.0f, -kPi / 2.0f, CVector(0, 0, -2), true, kPi / 2.0f},
      {"short of the wall", 30.0f, kPi / 2.0f, CVector(0, 0, 2), false, kPi / 2.0f},
      {"along the wall", 38.5f, 0.0f, CVector(0, 0, 2), false, 0.0f},
      {"away from the wall", 37.0f, -kPi / 2.0f, CVector(0, 0, 2), false, -kPi / 2.0f},
      {"standing still", 38.5f, kPi / 2.0f, CVector(0, 0, 0), false, kPi / 2.0f},
  };
  // One character serves all cases, so each round has to reset its position, facing, animation and
  // root motion.
  CFigureMainCharacter* character = make("Flung");
  for (const SCase& c : cases) {
    const CVector at(c.fX, kFloorY + 0.5f, 30.0f);
    CMatrix orientation;
    orientation.genMatrix(CEulerAngles(0.0f, c.fFacing, 0.0f));
    character->setPos(&at, &orientation);
    // Starts each round from the walk, so the rest animation left by an earlier hit can't be taken
    // for a new impact.
    character->setAnimation(kGameAnimWalk, 0.0f, 0.0f, 0);
    character->m_modelInstance.m_canceledMovement = c.vecMove;
    EXPECT_EQ(character->checkHitWall(), c.bHit) << c.szName;
    // The remainder brings the difference to within pi of zero, so headings a full turn apart
    // count as equal.
    EXPECT_NEAR(std::remainder(character->getOrientation().heading - c.fHeading, 2.0f * kPi), 0.0f, 1e-4f)
        << c.szName;
    // The figure has no wall impact animations: the impact falls back to the model's first.
    EXPECT_EQ(character->m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), c.bHit ? kGameAnimRest : kGameAnimWalk)
        << c.szName;
    if (c.bHit) {
      EXPECT_NEAR(std::remainder(character->m_fHurtHeading - c.fHeading, 2.0f * kPi), 0.0f, 1e-4f) << c.szName;
    }
    EXPECT_EQ(character->getWorldPosition(), at) << c.szName << ": the sweep only looks";
  }
  // Unloads the game's level ahead of the collision triangles its character was swept against.
  // TearDown calls unloadLevel again, so a second call has to be harmless.
  m_poGame->unloadLevel();
  unloadAvoidanceLevel();
}

}  // namespace
