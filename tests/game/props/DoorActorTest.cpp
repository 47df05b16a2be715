// Doors: the script methods against the shield and the states, lock-down, the automatic
// opening near the hero and the close timer, the type-1 cinematic, a go-to in a
// transition, and the saved state with every truncation refused.
#include "game/props/DoorActor.h"

#include "core/Address32.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"
#include "physics/core/CollisionKernel.h"
#include "io/MemoryStream.h"
#include "tests/game/props/PropFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A door with a shield effect, as level doors of the iron kind have.
class CTestDoor : public CDoorActor {
 public:
  // The name is given in the constructor so that it is in place before makeDoor or a test calls
  // setup().
  CTestDoor() { m_szShieldEffect = "shield"; }
  // Lets a test pose a bone by hand and then refresh the collision geoms without running a process
  // frame in between.
  void placeGeoms() { updateGeoms(); }
  // There is no range check, so part must be a valid index. It counts the same way as the model's
  // part list: the swing test reads geom 0 and model part 0 as the same leaf.
  dxGeom* partGeom(int part) const { return m_apoGeom[part]; }
  CDeformableModelInstance& model() { return m_oModelInstance; }
};

// Bones root and leaf; the positions' idles and the six moves (31 frames), and the slow
// cinematic.
SSkeletonFileDesc doorSkeletonFile() {
  // The second list holds parents: root has none (-1) and leaf hangs from bone 0, which makes the
  // leaf bone 1 wherever an index is needed.
  SSkeletonFileDesc file = skeletonOfBones({"root", "leaf"}, {-1, 0});
  file.animations.push_back(hierarchyNode("rest", {rawNode("rest", "none.ani")}, 0));
  for (const char* name : {"idle_a", "idle_b", "idle_c"}) file.animations.push_back(gameModelNode(name, "walk.ani", -3));
  // The moves share one motion file, so they last equally long and differ just by name. That is
  // why a test that cares which move is playing has to ask for it by name.
  for (const char* name : {"trans_ab", "trans_ba", "trans_ac", "trans_ca", "trans_bc", "trans_cb", "camera_sync_slow"})
    file.animations.push_back(gameModelNode(name, "walk.ani", -2));
  return file;
}

// Starts from the shared figure model and replaces whatever refers to its bones or parts, so that
// the result fits the two-bone door skeleton. The lists must agree: two bone offsets, a palette of
// bones 0 and 1, and a packet that names part 0, the single part left.
SDeformableModelDesc doorModelFile() {
  SDeformableModelDesc model = figureDeformableModelFile();
  model.skeletonName = "door.skl";
  model.boneOffsets = {{{0, 0, 0}}, {{0, 0, 0}}};
  // The box hangs on bone 1 and is 4 wide, 4 high and 0.4 thick. Its y runs from 0 to 4, so its
  // centre is at (0, 2, 0) and not on the bone; a geom that took over just the bone's position
  // would be misplaced.
  model.parts = {{"leaf_col", 1, {{-2.0f, 0, -0.2f, 2.0f, 4.0f, 0.2f}}}};
  model.tags.clear();
  model.palettes = {{0, 1}};
  model.lods[0].packets[0].parts = {0};
  return model;
}

// Puts the door's skeleton and model on the fixture's disc and supplies the helpers that build,
// run and save a door.
class DoorActorTest : public CPropFixture {
 protected:
  void SetUp() override {
    CPropFixture::SetUp();
    m_disc.write("skeletal/door.skb", writeSkeletonFile(doorSkeletonFile()));
    m_disc.write("skeletal/door.bfm", writeDeformableModel(doorModelFile()));
    // Far outside the opening range, so a door at the origin stays put until a test brings the
    // hero closer or calls the door itself.
    m_poHero->setWorldPosition(CVector(0, 0, 100));
  }

  // A door in the given state at the origin, set up and started.
  CTestDoor* makeDoor(int initialState, bool bShield, int doorType = CDoorActor::eDoorNoCinematic) {
    // The fields are filled in before setup(), and one frame is processed after it, so callers
    // receive a door that already rests in its initial state.
    CTestDoor* door = new CTestDoor;
    door->setName("Door");
    door->modelFileName = "door.bfm";
    door->m_nInitialState = initialState;
    door->shieldInitOn = bShield;
    door->doorType = doorType;
    m_poGame->addActorToList(door);
    DynamicString error;
    CStrList warnings;
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer. The streamed error text shows why a set-up failed.
    EXPECT_TRUE(door->setup(error, warnings)) << static_cast<const char*>(error);
    door->process(kFrame);
    return door;
  }
  // Frames until the door settles in the state (at most two seconds); whether it did.
  bool runUntil(CDoorActor* door, EState state) {
    // The state is tested before each frame, so a door already there costs no frame. A move lasts
    // 31 frames, so the limit of 60 leaves room for one move but not for two in a row.
    for (int i = 0; i < 60 && door->eGetState() != state; ++i) door->process(kFrame);
    return door->eGetState() == state;
  }
  // The length is passed explicitly because the saved bytes contain zeros, which would cut the
  // string short if it were built from the pointer alone.
  static std::string saved(CDoorActor* door) {
    COutStreamMemory out;
    door->saveState(out);
    return std::string(out.getBuffer(), out.getLength());
  }
};

// The same open() call is made twice with just shieldOff() in between, so the shield is shown to
// be what held the door. The shield's geom must go at once, without a processed frame.
TEST_F(DoorActorTest, OpenWithTheShieldUpDoesNothing) {
  CTestDoor* door = makeDoor(1, true);
  ASSERT_EQ(door->eGetState(), S_STATE1);
  EXPECT_TRUE(door->bIsShieldOn());
  EXPECT_TRUE(door->bShieldGeomEnabled());
  door->open();
  EXPECT_EQ(door->eGetState(), S_STATE1);
  door->shieldOff();
  EXPECT_FALSE(door->bShieldGeomEnabled());
  door->open();
  EXPECT_EQ(door->eGetState(), S_STATE1TO2);
  EXPECT_TRUE(runUntil(door, S_STATE2));
  EXPECT_TRUE(door->bIsAllOpen());
}

// The door goes from state 2 straight to 0 without stopping in 1. bIsLockedDown() is checked last
// because it is to hold once the door is down and the shield is up.
TEST_F(DoorActorTest, LockDownOnAnOpenDoorPortsItDownAndRaisesTheShieldThere) {
  CTestDoor* door = makeDoor(2, false);
  ASSERT_EQ(door->eGetState(), S_STATE2);
  door->LockDown();
  EXPECT_EQ(door->eGetState(), S_STATE2TO0);
  EXPECT_FALSE(door->bIsShieldOn()) << "not before it gets there";
  ASSERT_TRUE(runUntil(door, S_STATE0));
  EXPECT_TRUE(door->bIsShieldOn());
  EXPECT_TRUE(door->bIsLockedDown());
}

// The reverse of the lock-down: the shield stays up for the whole move from 0 to 2 and is dropped
// on arrival, so the test looks at it both before and after runUntil.
TEST_F(DoorActorTest, AllOpenDropsTheShieldWhenTheDoorIsOpen) {
  CTestDoor* door = makeDoor(0, true);
  ASSERT_TRUE(door->bIsLockedDown());
  door->allOpen();
  EXPECT_EQ(door->eGetState(), S_STATE0TO2);
  EXPECT_TRUE(door->bIsShieldOn());
  ASSERT_TRUE(runUntil(door, S_STATE2));
  EXPECT_FALSE(door->bIsShieldOn());
  EXPECT_TRUE(door->bLightsOn()) << "leaving the port-down opening lights it";
}

// No frame is processed between the two events, so the jump from S_STATE0TO2 to S_STATE1 has to
// happen inside bProcessEvent itself, with no closing move in between.
TEST_F(DoorActorTest, AGoToClosedDuringAnOpeningFromPortDownEndsClosedAtOnce) {
  CTestDoor* door = makeDoor(0, false);
  door->stateMachine().bProcessEvent(E_GOTO_2);
  ASSERT_EQ(door->eGetState(), S_STATE0TO2);
  door->stateMachine().bProcessEvent(E_GOTO_1);
  EXPECT_EQ(door->eGetState(), S_STATE1);
}

TEST_F(DoorActorTest, TheHeroInRangeKeepsItOpenAndItClosesOnceHeHasGone) {
  CTestDoor* door = makeDoor(1, false);
  // Half a second is 15 frames at the rate runUntil counts with (60 frames in two seconds). The 30
  // frames run below therefore outlast the timer twice over, and the door is due to close as soon
  // as the hero leaves.
  door->m_fResetTime = 0.5f;
  m_poHero->setWorldPosition(CVector(0, 0, 3));
  door->process(kFrame);
  EXPECT_EQ(door->eGetState(), S_STATE1TO2) << "the hero within 5 feet opens it";
  ASSERT_TRUE(runUntil(door, S_STATE2));
  for (int i = 0; i < 30; ++i) door->process(kFrame);
  EXPECT_EQ(door->eGetState(), S_STATE2) << "past the timer, the hero still near";
  m_poHero->setWorldPosition(CVector(0, 0, 30));
  door->process(kFrame);
  EXPECT_EQ(door->eGetState(), S_STATE2TO1) << "the first frame without him";
  EXPECT_TRUE(runUntil(door, S_STATE1));
}

// Checks two separate obstacles with the hero in range. First the shield alone holds the door;
// then the automatic opening is switched off before the shield drops, so no frame runs with both
// obstacles gone.
TEST_F(DoorActorTest, AShieldedOrScriptedDoorDoesNotOpenForTheHero) {
  CTestDoor* shielded = makeDoor(1, true);
  m_poHero->setWorldPosition(CVector(0, 0, 3));
  for (int i = 0; i < 3; ++i) shielded->process(kFrame);
  EXPECT_EQ(shielded->eGetState(), S_STATE1);
  shielded->setAutoOpenFlag(false);
  shielded->shieldOff();
  for (int i = 0; i < 3; ++i) shielded->process(kFrame);
  EXPECT_EQ(shielded->eGetState(), S_STATE1);
}

TEST_F(DoorActorTest, ATypeOneDoorPlaysItsCinematicOnceRememberedAcrossASave) {
  CTestDoor* door = makeDoor(1, false, CDoorActor::eDoorCinematicOnce);
  m_poHero->setWorldPosition(CVector(0, 0, 0.05f));
  door->process(kFrame);
  ASSERT_EQ(door->eGetState(), S_STATE1TO2);
  EXPECT_TRUE(door->bHasCinematicFired());
  // A plain opening would settle in S_STATE2. The cinematic returns to S_STATE1, so the save below
  // is taken from a closed door whose fired flag is set.
  ASSERT_TRUE(runUntil(door, S_STATE1)) << "the cinematic ends back closed";
  // The hero must be away before the second door is processed, or his presence could open it and
  // spoil the check that it loaded as closed.
  m_poHero->setWorldPosition(CVector(0, 0, 50));

  const std::string state = saved(door);
  // This door has never played the cinematic itself, so a set flag after loadState can have come
  // just from the saved bytes. The load follows setup() and precedes the first frame.
  CTestDoor* reloaded = new CTestDoor;
  reloaded->setName("Door2");
  reloaded->modelFileName = "door.bfm";
  reloaded->doorType = CDoorActor::eDoorCinematicOnce;
  reloaded->shieldInitOn = false;
  m_poGame->addActorToList(reloaded);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(reloaded->setup(error, warnings));
  CInStreamMemory in(state.data(), static_cast<int>(state.size()));
  ASSERT_TRUE(reloaded->loadState(in, error)) << static_cast<const char*>(error);
  reloaded->process(kFrame);
  EXPECT_EQ(reloaded->eGetState(), S_STATE1);
  EXPECT_TRUE(reloaded->bHasCinematicFired());
  reloaded->open();
  EXPECT_TRUE(reloaded->poGetGameModelInstance()->bAnimation_PlayingByName("trans_ab", 0))
      << "the second opening plays the plain move";
  EXPECT_FALSE(reloaded->poGetGameModelInstance()->bSync_IsSyncing());
}

TEST_F(DoorActorTest, SavedStateRoundTripsAndEveryTruncationIsRefused) {
  CTestDoor* door = makeDoor(0, true);
  const std::string state = saved(door);
  ASSERT_EQ(static_cast<int>(state.size()), door->getSaveStateSize());
  // Four bytes of state, one for the shield and one for the cinematic flag.
  ASSERT_EQ(state.size(), 6u);
  EXPECT_EQ(state[0], static_cast<char>(S_STATE0)) << "little-endian";
  EXPECT_EQ(state[4], 1) << "the shield";
  // Indexed by how many bytes the stream holds, which decides the field that fails. With 0 to 3
  // bytes the state is incomplete; with 4 the state reads but the shield is missing; with 5 just
  // the cinematic flag is.
  const char* const messages[] = {"m_eLoadedState", "m_eLoadedState", "m_eLoadedState", "m_eLoadedState",
                                  "bShieldOn", "m_bHasCinematicFired"};
  for (size_t n = 0; n < state.size(); ++n) {
    CInStreamMemory in(state.data(), static_cast<int>(n));
    DynamicString error;
    EXPECT_FALSE(door->loadState(in, error)) << n;
    EXPECT_EQ(std::string(error), std::string("CDoorActor::loadState - error reading ") + messages[n]) << n;
  }
  std::string bad = state;
  // The length stays at 6, so this refusal comes from the value and not from a short read.
  bad[0] = 7;
  CInStreamMemory in(bad.data(), static_cast<int>(bad.size()));
  DynamicString error;
  EXPECT_FALSE(door->loadState(in, error)) << "a state the door's machine does not have";
}

// bIsAllOpen() is true here in state 1 with the shield down, and the first test finds it true in
// state 2 as well, so it must not be read as "in state 2".
TEST_F(DoorActorTest, PortDownAndUpFollowTheTable) {
  CTestDoor* door = makeDoor(1, false);
  EXPECT_TRUE(door->bIsAllOpen());
  EXPECT_FALSE(door->bIsPortDown());
  door->portOn();
  EXPECT_EQ(door->eGetState(), S_STATE1TO0);
  ASSERT_TRUE(runUntil(door, S_STATE0));
  EXPECT_TRUE(door->bIsPortDown());
  door->portOff();
  EXPECT_EQ(door->eGetState(), S_STATE0TO1);
}

}  // namespace

namespace {

TEST_F(DoorActorTest, ScriptMethodsActAndANullDoorReports) {
  CActor::initClass(gActorClassRegistry);
  CAnimatedActor::initClass(gActorClassRegistry);
  CDoorActor::initClass(gActorClassRegistry);
  CTestDoor* door = makeDoor(1, true);
  const uint32_t self = pointerToAddress32(door);
  // A method with a result takes one extra word ahead of the object, which is why self comes
  // second here and first in the void calls below.
  EXPECT_EQ(scriptCall("bool CDoorActor::bIsShieldOn{@CDoorActor}()", {0, self}), 1u);
  scriptCall("void CDoorActor::shieldOff{@CDoorActor}()", {self});
  EXPECT_FALSE(door->bIsShieldOn());
  scriptCall("void CDoorActor::open{@CDoorActor}()", {self});
  EXPECT_EQ(door->eGetState(), S_STATE1TO2);
  // Pairs of script key and expected report. They mix void and bool results and calls with and
  // without an argument, since the null check has to work for each shape.
  const char* const keys[][2] = {
      {"void CDoorActor::shieldOn{@CDoorActor}()", "CDoorActor::shieldOn - called on NULL object"},
      {"bool CDoorActor::bIsLockedDown{@CDoorActor}()", "CDoorActor::bIsLockedDown - called on NULL object"},
      {"void CDoorActor::setDoorOpenTimer{@CDoorActor}(float)", "CDoorActor::setDoorOpenTimer - called on NULL object"},
      {"void CDoorActor::disableCinemaCam{@CDoorActor}(bool)", "CDoorActor::disableCinemaCam - called on NULL object"},
  };
  for (const auto& k : keys) EXPECT_EQ(nullCall(k[0]), k[1]);
}

TEST_F(DoorActorTest, OpeningSendsTheOpeningEventWithTheDoorAndNoActor) {
  // Built by hand instead of through makeDoor because the event text has to be set before setup().
  CTestDoor* door = new CTestDoor;
  door->setName("Door");
  door->modelFileName = "door.bfm";
  door->m_nInitialState = 1;
  door->shieldInitOn = false;
  door->doorOpeningEvent.setData(" void switchRecord0(int,int) ; ");
  m_poGame->addActorToList(door);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(door->setup(error, warnings)) << static_cast<const char*>(error);
  door->process(kFrame);
  door->open();
  // No frame is processed after open(), so the event must be sent by the call itself, and exactly
  // once.
  ASSERT_EQ(switchEvents().size(), 1u);
  EXPECT_EQ(switchEvents()[0].trigger, pointerToAddress32(door));
  EXPECT_EQ(switchEvents()[0].actor, 0u);
}

}  // namespace

namespace {

// Walks through three cases: closed with the shield up is dark, closed with it down is lit, and
// ported down is dark again. A frame is processed before each reading, so the glow has had a
// chance to follow the lights.
TEST_F(DoorActorTest, TheIronDoorGlowsExactlyWhileItsLightsAreOn) {
  CIronDoor* door = static_cast<CIronDoor*>(CIronDoor::create());
  door->setName("Iron");
  door->modelFileName = "door.bfm";
  door->m_nInitialState = 1;
  // With automatic opening off, just the calls below move the door. The shield is not set here, so
  // finding it up shows the class's own default.
  door->autoOpen = false;
  m_poGame->addActorToList(door);
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(door->setup(error, warnings)) << static_cast<const char*>(error);
  door->process(kFrame);
  EXPECT_TRUE(door->bIsShieldOn()) << "the shock wall";
  EXPECT_FALSE(door->bLightsOn());
  EXPECT_FALSE(door->bGlowing());
  door->shieldOff();
  door->process(kFrame);
  EXPECT_TRUE(door->bLightsOn()) << "closed with the shield down may be passed";
  EXPECT_TRUE(door->bGlowing());
  door->portOn();
  door->process(kFrame);
  ASSERT_TRUE(runUntil(door, S_STATE0));
  door->process(kFrame);
  EXPECT_FALSE(door->bLightsOn());
  EXPECT_FALSE(door->bGlowing());
}

// The leaf's collision box follows the leaf: swung a quarter turn on its bone, every corner
// of its part box placed on the bone is a corner of its geom, so an open door leaves its
// doorway free where the leaf stood shut.
TEST_F(DoorActorTest, TheLeafsCollisionBoxSwingsWithTheLeaf) {
  CTestDoor* door = makeDoor(1, false);
  CMatrix swing;
  swing.genMatrix(CEulerAngles(kHalfPi, 0, 0));
  // Bone 1 is the leaf, the bone that the part box hangs on. No frame is processed after this, so
  // placeGeoms() works from exactly this pose.
  door->model().setBoneOrientInCanonicalBodySpace(1, swing);
  door->placeGeoms();
  dxGeom* geom = door->partGeom(0);
  ASSERT_NE(geom, nullptr);
  const float* centre = GeomGetPosition(geom);
  const float* R = GeomGetRotation(geom);
  float lengths[3];
  GeomBoxGetLengths(geom, lengths);
  std::vector<CVector> geomCorners;
  // The three low bits of i choose the sign on each axis. For lengths 4, 4 and 0.4, i = 5 (binary
  // 101) gives the local corner (2, -2, 0.2).
  for (int i = 0; i < 8; ++i) {
    const float local[3] = {(i & 1 ? 0.5f : -0.5f) * lengths[0], (i & 2 ? 0.5f : -0.5f) * lengths[1],
                            (i & 4 ? 0.5f : -0.5f) * lengths[2]};
    CVector world(centre[0], centre[1], centre[2]);
    // The rotation is stored as three rows of four floats, so the rows begin at 0, 4 and 8 and the
    // fourth entry of each is skipped.
    world.x += R[0] * local[0] + R[1] * local[1] + R[2] * local[2];
    world.y += R[4] * local[0] + R[5] * local[1] + R[6] * local[2];
    world.z += R[8] * local[0] + R[9] * local[1] + R[10] * local[2];
    geomCorners.push_back(world);
  }
  const SDeformableModelPart& part = *door->model().getModelPtr()->part(0);
  CXForm toBody;
  toBody.identity();
  door->model().getBoneCanonicalToBodyMatrix(part.m_bone, &toBody);
  for (int i = 0; i < 8; ++i) {
    // The expected corner goes from bone to body space through toBody, then to the world by the
    // door's orientation and position. This path uses no geom data, so it checks the geom
    // independently.
    const CVector placed =
        door->getWorldPosition() + door->getOrientationMatrix().xformB2I(part.m_box.corner(i) * toBody);
    float nearest = 1e9f;
    // The two sets of corners need not be in the same order, so each placed corner is matched with
    // the nearest geom corner.
    for (const CVector& corner : geomCorners) nearest = std::min(nearest, (corner - placed).length());
    EXPECT_LT(nearest, 1e-3f) << "corner " << i << " of the swung leaf";
  }
}

}  // namespace
