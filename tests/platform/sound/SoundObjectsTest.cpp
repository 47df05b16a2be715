/*
 * Checks which kit object each sound is posted on and what the engine tells the kit about that
 * object. Three ranges show in the recorded ids: 7 to 38 are shared and taken in turn, a
 * registered actor gets 39 plus its slot, and a non-actor 679 plus its slot. A start given a
 * registered object uses that object's id; any other start takes the next shared one. Further
 * tests cover environments, switches, the listener and markers, which come from the kit's thread
 * and are handed to actors by a later process().
 */
#include "tests/platform/sound/SoundTestDisc.h"

#include "core/math/EulerAngles.h"
#include "entity/ActorBase.h"
#include "kits/sound/AkSoundEngine.h"
#include "platform/sound/WwiseEnvironment.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

class CListeningActor : public CActorBase {
 public:
  void soundMarkerCallback(const char* label) override { m_vecLabels.push_back(label); }
  std::vector<std::string> m_vecLabels;
};

class SoundObjectsTest : public CSoundTest {
 protected:
  void SetUp() override {
    CSoundTest::SetUp();
    startEngine();
    ASSERT_TRUE(m_oShot.find("Shot"));
  }
  // The round-robin object the next sound without an object of its own takes.
  uint32_t nextRoundRobin() {
    HSoundInstance instance = m_oShot.start();
    std::string post = AkHostGetCallsStartingWith("SoundEngine::PostEvent").back();
    // The event id begins at index 23, so a search from 24 finds the space after it and the object
    // id follows: from "SoundEngine::PostEvent 812 12 4" this reads 12 and returns 13. After 38
    // the turn goes back to 7. The call itself uses up one turn by starting a sound.
    uint32_t nObject = static_cast<uint32_t>(std::stoul(post.substr(post.find(' ', 24) + 1)));
    return nObject == 38 ? 7 : nObject + 1;
  }
  HSound m_oShot;
};

TEST_F(SoundObjectsTest, ActorsKeepOneSlotAndGetItsIdBack) {
  CActorBase first, second;
  EXPECT_TRUE(gSound->registerActorGameObject(&first, "first"));
  // A second registration of the same actor succeeds without a kit call, and the name "again" goes
  // unused.
  EXPECT_TRUE(gSound->registerActorGameObject(&first, "again"));
  EXPECT_TRUE(gSound->registerActorGameObject(&second, "second"));
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::RegisterGameObj"),
            (std::vector<std::string>{"SoundEngine::RegisterGameObj 39 first",
                                      "SoundEngine::RegisterGameObj 40 second"}));
  gSound->unregisterActorGameObject(&first);
  EXPECT_FALSE(AkHostIsGameObjectRegistered(39));
  CActorBase third;
  // Takes the freed 39 rather than 41, the next unused id.
  EXPECT_TRUE(gSound->registerActorGameObject(&third, "third"));
  EXPECT_TRUE(AkHostIsGameObjectRegistered(39));
}

// Actors come and go in any order, the table nearly full and then full: each new one takes
// the lowest free slot, a registered one keeps its object, a gone one gives it back, and
// every registered actor's sounds still find their own object.
TEST_F(SoundObjectsTest, ActorsComingAndGoingTakeTheLowestFreeSlotAndFindTheirOwn) {
  const int kActors = CSoundEngine::kMaxActorObjects + 40;
  std::vector<std::unique_ptr<CActorBase>> actors;
  for (int n = 0; n < kActors; ++n) actors.emplace_back(new CActorBase);
  // The test's own model of the table: slotOf gives an actor's slot and holder a slot's actor, -1
  // meaning none. Both must change together, or the expected ids below drift from the engine's.
  std::vector<int> slotOf(kActors, -1);
  std::vector<int> holder(CSoundEngine::kMaxActorObjects, -1);
  std::mt19937 rng(77u);
  for (int step = 0; step < 6000; ++step) {
    const int n = static_cast<int>(rng() % kActors);
    AkHostClearCalls();
    if (rng() % 3 != 0) {
      int lowest = -1;
      for (int slot = 0; slot < CSoundEngine::kMaxActorObjects && lowest < 0; ++slot)
        if (holder[slot] < 0) lowest = slot;
      const bool bHeld = slotOf[n] >= 0;
      // An actor that already holds a slot is accepted even when the table is full; a new one
      // needs a free slot.
      ASSERT_EQ(gSound->registerActorGameObject(actors[n].get(), "a"), bHeld || lowest >= 0) << "step " << step;
      if (!bHeld && lowest >= 0) {
        slotOf[n] = lowest;
        holder[lowest] = n;
        EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::RegisterGameObj"),
                  (std::vector<std::string>{"SoundEngine::RegisterGameObj " + std::to_string(39 + lowest) + " a"}))
            << "step " << step;
      } else {
        // Reached by a repeated registration and by a refused one; neither may reach the kit.
        EXPECT_TRUE(AkHostGetCalls().empty()) << "step " << step;
      }
    } else {
      gSound->unregisterActorGameObject(actors[n].get());
      if (slotOf[n] >= 0) {
        EXPECT_FALSE(AkHostIsGameObjectRegistered(39u + static_cast<uint32_t>(slotOf[n]))) << "step " << step;
        holder[slotOf[n]] = -1;
        slotOf[n] = -1;
      }
    }
    // A registered actor's sound plays on its own object.
    const int probe = static_cast<int>(rng() % kActors);
    // An actor without a slot would be posted on a shared object, so only those with a slot in the
    // model are probed.
    if (slotOf[probe] >= 0) {
      m_oShot.start(actors[probe].get());
      EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::PostEvent").back(),
                eventLine("Shot", 39u + static_cast<uint32_t>(slotOf[probe]), 4))
          << "step " << step;
    }
  }
  for (auto& actor : actors) gSound->unregisterActorGameObject(actor.get());
}

TEST_F(SoundObjectsTest, AFullActorTableRefusesAndTellsTheKitNothing) {
  std::vector<std::unique_ptr<CActorBase>> actors;
  for (int n = 0; n < CSoundEngine::kMaxActorObjects; ++n) {
    actors.emplace_back(new CActorBase);
    ASSERT_TRUE(gSound->registerActorGameObject(actors.back().get(), "a"));
  }
  AkHostClearCalls();
  CActorBase extra;
  EXPECT_FALSE(gSound->registerActorGameObject(&extra, "extra"));
  EXPECT_TRUE(AkHostGetCalls().empty());
  // Its sounds take shared objects.
  uint32_t nExpected = nextRoundRobin();
  // nextRoundRobin() has just used a turn, so the extra actor's sound must land on the very next
  // shared object.
  m_oShot.start(&extra);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::PostEvent").back(), eventLine("Shot", nExpected, 4));
}

TEST_F(SoundObjectsTest, NonActorObjectsAndTheirFullTable) {
  // Plain ints serve as keys because only their addresses matter; the vector is sized once so that
  // these stay valid.
  std::vector<int> objects(CSoundEngine::kMaxNonActorObjects + 1);
  for (int n = 0; n < CSoundEngine::kMaxNonActorObjects; ++n) {
    ASSERT_TRUE(gSound->registerNonActorGameObject(&objects[n], "effect"));
  }
  EXPECT_FALSE(gSound->registerNonActorGameObject(&objects.back(), "one too many"));
  EXPECT_EQ(gSound->getGameObjectIDForNonActor(&objects[3]), 682u);
  EXPECT_EQ(gSound->getGameObjectIDForNonActor(&objects.back()), CSoundEngine::kNoObject);
  AkHostClearCalls();
  gSound->setPositionAndOrientationForNonActorGameObject(&objects[3], CVector(1, 2, 3), CVector(0, 0, 1));
  // The refused object has no id, so moving it sends nothing and only the first call is recorded.
  gSound->setPositionAndOrientationForNonActorGameObject(&objects.back(), CVector(1, 2, 3), CVector(0, 0, 1));
  EXPECT_EQ(AkHostGetCalls(), (std::vector<std::string>{"SoundEngine::SetPosition 682 1 2 3 0 0 1"}));
  m_oShot.start(&objects[3]);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::PostEvent").back(), eventLine("Shot", 682, 4));
  // A non-actor key does not stop sounds.
  AkHostClearCalls();
  gSound->stopAllInstances(&objects[3], false);
  EXPECT_TRUE(AkHostGetCalls().empty());
  for (int& object : objects) gSound->unregisterNonActorGameObject(&object);
  EXPECT_FALSE(AkHostIsGameObjectRegistered(682));
}

TEST_F(SoundObjectsTest, SoundsWithoutAnObjectTakeTheSharedObjectsInTurn) {
  uint32_t nFirst = nextRoundRobin();
  std::vector<std::string> expected;
  for (int n = 0; n < 33; ++n) {
    // Shifts the ids to 0..31, adds the turn and wraps: from nFirst 38, turn 0 gives 7 + 31 % 32 =
    // 38 and turn 1 gives 7 + 32 % 32 = 7. With 33 starts the first object comes round again.
    uint32_t nObject = 7 + (nFirst - 7 + static_cast<uint32_t>(n)) % 32;
    expected.push_back(eventLine("Shot", nObject, 4));
  }
  AkHostClearCalls();
  for (int n = 0; n < 33; ++n) m_oShot.start();
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::PostEvent"), expected);
}

TEST_F(SoundObjectsTest, PositionalSoundsMoveTheirObject) {
  CActorBase actor;
  actor.setWorldPosition(CVector(5, 0, 0));
  ASSERT_TRUE(gSound->registerActorGameObject(&actor, "actor"));
  AkHostClearCalls();
  m_oShot.start(CVector(1, 2, 3), &actor);
  // Environments and position go to the kit before the post, so the sound begins in the right
  // place. The position is the given point, not the actor's own 5 0 0.
  EXPECT_EQ(AkHostGetCalls(), (std::vector<std::string>{"SoundEngine::SetGameObjectEnvironmentsValues 39 0",
                                                        "SoundEngine::SetPosition 39 1 2 3 0 1 0",
                                                        eventLine("Shot", 39, 0)}));
  frame();  // the frame puts the object back at the actor
  AkSoundPosition position;
  ASSERT_TRUE(AkHostGetGameObjectPosition(39, position));
  EXPECT_EQ(position.Position.X, 5.0f);
  uint32_t nShared = nextRoundRobin();
  const CVector point(7, 8, 9);
  m_oShot.start(&point, nullptr);
  ASSERT_TRUE(AkHostGetGameObjectPosition(nShared, position));
  EXPECT_EQ(position.Position.Z, 9.0f);
}

TEST_F(SoundObjectsTest, SwitchesParametersAndStatesFollowTheirActors) {
  CActorBase registered, stranger;
  ASSERT_TRUE(gSound->registerActorGameObject(&registered, "registered"));
  AkHostClearCalls();
  EXPECT_TRUE(gSound->setSwitch("Surface", "Metal", &registered));
  EXPECT_FALSE(gSound->setSwitch("Surface", "Metal", nullptr));
  EXPECT_FALSE(gSound->setSwitch("Surface", "Metal", &stranger));
  EXPECT_FALSE(gSound->setSwitch(nullptr, "Metal", &registered));
  gSound->setParameter("Speed", 3.0f, &registered);
  // An unregistered actor's parameter still goes out, with the largest 32-bit value in place of an
  // object id, whereas setSwitch() returns false and sends nothing.
  gSound->setParameter("Speed", 4.0f, &stranger);
  gSound->setState("Level", "Night");
  gSound->setState(nullptr, "Night");
  std::vector<std::string> expected = {"SoundEngine::SetSwitch Surface Metal 39", "SoundEngine::SetRTPCValue Speed 3 39",
                                       "SoundEngine::SetRTPCValue Speed 4 4294967295",
                                       "SoundEngine::SetState Level Night"};
  EXPECT_EQ(AkHostGetCalls(), expected);
}

TEST_F(SoundObjectsTest, StopAllInstancesStopsAnActorsSoundsOrEverySound) {
  CActorBase actor;
  ASSERT_TRUE(gSound->registerActorGameObject(&actor, "actor"));
  HSoundInstance mine = m_oShot.start(&actor);
  HSoundInstance shared = m_oShot.start();
  gSound->stopAllInstances(&actor, true);
  EXPECT_FALSE(AkHostIsPlaying(mine.getPlayingId()));
  EXPECT_TRUE(AkHostIsPlaying(shared.getPlayingId()));
  gSound->stopAllInstances(nullptr, true);
  EXPECT_FALSE(AkHostIsPlaying(shared.getPlayingId()));
}

TEST_F(SoundObjectsTest, TheListenerFacesAlongItsAngles) {
  CVector position(1, 2, 3);
  CEulerAngles facing(0.0f, 1.5707964f, 0.0f);  // heading a quarter turn: +Z turns to +X
  gSound->setListener(&position, nullptr, &facing, 3);
  std::vector<std::string> calls = AkHostGetCalls();
  ASSERT_EQ(calls.size(), 1u);
  // Only the start of the line and the position are compared: the cosine of 1.5707964 is not
  // exactly 0, so the facing's other parts have no neat text.
  EXPECT_EQ(calls[0].substr(0, 36), "SoundEngine::SetListenerPosition 0 1");
  EXPECT_NE(calls[0].find(" 1 2 3"), std::string::npos);
}

TEST_F(SoundObjectsTest, MarkersReachOnlyRegisteredLiveActors) {
  CListeningActor actor;
  ASSERT_TRUE(gSound->registerActorGameObject(&actor, "actor"));
  HSound loop;
  ASSERT_TRUE(loop.find("Loop"));
  HSoundInstance instance = loop.start(&actor);
  AkHostQueueMarker(instance.getPlayingId(), "footstep");
  frame();
  frame();
  EXPECT_EQ(actor.m_vecLabels, (std::vector<std::string>{"footstep"}));

  // A key that is not an actor never has an actor's operation called on it.
  int notAnActor = 0;
  // The test passes here by not crashing: treating this int as an actor would make a virtual call
  // through memory that holds no object of that class.
  HSoundInstance other = loop.start(&notAnActor);
  AkHostQueueMarker(other.getPlayingId(), "ignored");
  frame();
  frame();

  // An actor destroyed while its marker is on the way is not reached.
  std::unique_ptr<CListeningActor> doomed(new CListeningActor);
  ASSERT_TRUE(gSound->registerActorGameObject(doomed.get(), "doomed"));
  HSoundInstance last = loop.start(doomed.get());
  AkHostQueueMarker(last.getPlayingId(), "late");
  // These two calls raise the marker report but do not deliver it; that takes the next process(),
  // by which time the actor is gone.
  gSound->process(0.0f);
  AkHostWaitIdle();
  doomed.reset();
  frame();
  EXPECT_EQ(actor.m_vecLabels.size(), 1u);
}

TEST_F(SoundObjectsTest, EnvironmentsOfTheVolumesAroundThePointReachTheKit) {
  CWwiseEnvironment cave;
  cave.setWorldPosition(CVector(0, 0, 0));
  strcpy(cave.m_szEnvironment1Name, "Cave");
  cave.m_nEnvironment1Ratio = 0.75f;
  // The second name is not set and is left out, so the kit gets a count of 2. Drip keeps the
  // default ratio of 1.
  strcpy(cave.m_szEnvironment3Name, "Drip");
  ASSERT_TRUE(gSound->registerEnvironmentObject(&cave));
  CActorBase actor;
  ASSERT_TRUE(gSound->registerActorGameObject(&actor, "actor"));
  AkHostClearCalls();
  m_oShot.start(CVector(1, 1, 1), &actor);
  // Outside the volume the kit is sent a count of 0, so the object does not keep the values of the
  // first start.
  m_oShot.start(CVector(100, 1, 1), &actor);
  std::string cave_ = std::to_string(AK::SoundEngine::GetIDFromString("Cave"));
  std::string drip = std::to_string(AK::SoundEngine::GetIDFromString("Drip"));
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::SetGameObjectEnvironmentsValues"),
            (std::vector<std::string>{"SoundEngine::SetGameObjectEnvironmentsValues 39 2 " + cave_ + ":0.75 " + drip + ":1",
                                      "SoundEngine::SetGameObjectEnvironmentsValues 39 0"}));
  EXPECT_EQ(cave.nGetActs(eActSounded), 1) << "the sound started inside it, not the one outside";
}

TEST_F(SoundObjectsTest, TheEnvironmentTableRefusesAnEleventhVolume) {
  std::vector<std::unique_ptr<CWwiseEnvironment>> volumes;
  for (int n = 0; n < CSoundEngine::kMaxEnvironments; ++n) {
    volumes.emplace_back(new CWwiseEnvironment);
    ASSERT_TRUE(gSound->registerEnvironmentObject(volumes.back().get()));
  }
  // A volume already in the full table is accepted, as it needs no second place.
  EXPECT_TRUE(gSound->registerEnvironmentObject(volumes[4].get()));
  CWwiseEnvironment extra;
  EXPECT_FALSE(gSound->registerEnvironmentObject(&extra));
  volumes[4].reset();  // leaves the table
  EXPECT_TRUE(gSound->registerEnvironmentObject(&extra));
}

// The kit's thread reports while the main thread destroys the instances and actors the
// reports are for: nothing may reach them once they are gone (run under the sanitizers).
TEST_F(SoundObjectsTest, ReportsRacingTheirOwnersDestructionAreDroppedSafely) {
  AkHostSetFrameStep(5);
  AkHostSetEventDuration(m_oShot.getEventId(), 10);
  HSound loop;
  ASSERT_TRUE(loop.find("Loop"));
  for (int round = 0; round < 200; ++round) {
    std::unique_ptr<HSoundInstance> instance(new HSoundInstance);
    std::unique_ptr<CListeningActor> actor(new CListeningActor);
    ASSERT_TRUE(gSound->registerActorGameObject(actor.get(), "racer"));
    m_oShot.startNotified(CVector(0, 0, 0), *instance, actor.get());
    HSoundInstance marked = loop.start(actor.get());
    AkHostQueueMarker(marked.getPlayingId(), "m");
    gSound->process(0.0f);  // the kit's thread starts reporting now
    // No AkHostWaitIdle() here, unlike frame(): the kit's thread may still be at work when the
    // owners go. Odd rounds run one more process(), so that destruction also falls at a later
    // stage of the reporting.
    if (round % 2) gSound->process(0.0f);
    instance.reset();
    actor.reset();
    // Loop has no end of its own, so it would play on through all later rounds; the handle can
    // still stop it after its actor is gone.
    marked.stop();
    // The kit's thread may fall behind this loop; a game frame is far slower.
    if (round % 40 == 39) AkHostWaitIdle();
  }
  // Brings in the reports still on the way, so that one for a dead owner would show before the
  // test ends.
  frame();
  frame();
  EXPECT_EQ(gSound->getDroppedNoticeCount(), 0);
}

}  // namespace
