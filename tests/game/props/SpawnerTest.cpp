// The spawner: keys spawn their actors on activation, each actor's end (destroyed,
// disabled, or reported dead) marks its key done with OneDone, the last one raises
// AllDone; killing recycles silently; bad keys refuse the set-up.
#include "tests/game/props/ScriptNullCall.h"
#include "tests/game/props/SpawnerFixture.h"

#include "entity/ActorBase.h"
#include "script/OstrelVirtualMachine.h"

#include <functional>

namespace {

using Events = std::vector<std::string>;

// One row of the table. keys is the number of keys the spawner gets; events, state and doneCount
// are compared after act returns with no frame run in between, so a row that needs a frame calls
// process itself.
struct SSpawnerCase {
  const char* name;
  int keys;
  // Runs after the set-up and a first activation.
  std::function<void(CSpawner&, CTestGameBase&)> act;
  Events events;
  int state;
  int doneCount;
};

TEST_F(SpawnerFixture, ActivationAndTheEndsOfItsActorsAsATable) {
  const SSpawnerCase cases[] = {
      {"one key: its actor destroyed gives OneDone (0, 1), then AllDone", 1,
       [](CSpawner& s, CTestGameBase&) {
         // Deleting the actor and then running one frame lets the spawner find the key's actor
         // gone. In "one 0 1" the first number is the key and the second the number of keys done
         // so far.
         deleteActor(s.poGetActor(0));
         s.process(0.0f);
       },
       {"one 0 1", "all"}, CSpawner::eSpawnerDone, 1},
      {"a disabled actor is done at the next frame", 2,
       [](CSpawner& s, CTestGameBase& game) {
         game.enableActor(s.poGetActor(1), false);
         // Disabling raises nothing by itself; the event comes out of the next process call,
         // unlike the broadcast row below, which needs no frame.
         EXPECT_TRUE(spawnerEvents().empty());
         s.process(0.0f);
       },
       {"one 1 1"}, CSpawner::eSpawnerActive, 1},
      {"vKill recycles the living and raises nothing", 2, [](CSpawner& s, CTestGameBase&) { s.vKill(); }, {},
       CSpawner::eSpawnerDone, 2},
      {"vActivate while active changes nothing", 2,
       [](CSpawner& s, CTestGameBase&) {
         CActor* before = s.poGetActor(0);
         s.vActivate();
         EXPECT_EQ(s.poGetActor(0), before);
       },
       {}, CSpawner::eSpawnerActive, 0},
      {"a broadcast death marks its key done at once", 2,
       [](CSpawner& s, CTestGameBase&) { CSpawner::vBroadcastActorDone(s.poGetActor(0)); }, {"one 0 1"},
       CSpawner::eSpawnerActive, 1},
      {"a broadcast of nothing marks nothing", 1, [](CSpawner&, CTestGameBase&) { CSpawner::vBroadcastActorDone(nullptr); },
       {}, CSpawner::eSpawnerActive, 0},
  };
  for (const SSpawnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    spawnerEvents().clear();
    CSpawner* s = makeSpawner(c.keys);
    ASSERT_TRUE(setUp(s));
    s->vActivate();
    ASSERT_TRUE(s->bActive());
    for (int i = 0; i < c.keys; ++i) ASSERT_NE(s->poGetActor(i), nullptr);
    c.act(*s, m_game);
    EXPECT_EQ(spawnerEvents(), c.events);
    EXPECT_EQ(s->getSpawnerState(), c.state);
    EXPECT_EQ(s->getDoneCount(), c.doneCount);
    // The rows share one test, so the fixture is taken down and set up by hand: the spawner and
    // its grunts are deleted and the script machine restarted. The last SetUp is matched by the
    // TearDown that gtest runs itself.
    TearDown();
    SetUp();
  }
}

TEST_F(SpawnerFixture, SetUpPrewarmsTheRecyclerAndActivationReusesIt) {
  CSpawner* s = makeSpawner(2);
  ASSERT_TRUE(setUp(s));
  EXPECT_FALSE(s->bActive());
  EXPECT_FALSE(s->bDone());
  // Each key's actor is parked before the next key spawns, which takes it back: one
  // actor of the class was made, set up and parked.
  EXPECT_EQ(countRecycled(), 1);
  EXPECT_EQ(countListed("CSpawnTestGrunt"), 0);
  EXPECT_EQ(s->nGetActs(eActSpawned), 0) << "the pre-warmed actors never played";
  EXPECT_FALSE(s->bDidJob());
  s->vActivate();
  EXPECT_EQ(s->nGetActs(eActSpawned), 2) << "each key's actor let into play";
  EXPECT_EQ(countRecycled(), 0);
  EXPECT_EQ(countListed("CSpawnTestGrunt"), 2);
  CActor* a = s->poGetActor(1);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(a->getActorFlags() & CActorBase::kFlagDynamic);
  EXPECT_FLOAT_EQ(a->getWorldPosition().x, 2.0f);
  // Killed, the actors go back and a second activation takes them again.
  s->vKill();
  // Both actors were alive together, so two are parked now, against the one that the set-up left
  // by reusing it key after key.
  EXPECT_EQ(countRecycled(), 2);
  s->vActivate();
  EXPECT_TRUE(s->bActive());
  EXPECT_EQ(countRecycled(), 0);
  EXPECT_EQ(s->getDoneCount(), 0);
}

TEST_F(SpawnerFixture, ForcedActivationRespawnsOnlyTheDoneKeys) {
  CSpawner* s = makeSpawner(2);
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  CActor* keep = s->poGetActor(1);
  deleteActor(s->poGetActor(0));
  s->process(0.0f);
  EXPECT_EQ(s->getDoneCount(), 1);
  // The spawner is still active, with key 0 done and key 1 alive: the forced call fills the empty
  // key and must not replace the living actor.
  s->vForceActivate();
  EXPECT_NE(s->poGetActor(0), nullptr);
  EXPECT_EQ(s->poGetActor(1), keep);
  EXPECT_EQ(s->getDoneCount(), 0);
}

TEST_F(SpawnerFixture, TheSetupEventOfAKeyGetsItsActor) {
  CSpawner* s = makeSpawner(2);
  // The events are not cleared between set-up and activation, so the single "setup" expected also
  // shows that pre-warming key 1 does not raise its event.
  s->getSpawnerKey(1)->oSetupEvent.setData("void spawnerSetup(int)");
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  EXPECT_EQ(spawnerEvents(), Events{"setup"});
}

TEST_F(SpawnerFixture, KeysResizeWithThePathBetweenSetUps) {
  CSpawner* s = makeSpawner(1);
  ASSERT_TRUE(setUp(s));
  s->setKeyCount(3);
  // Key 0 keeps the name makeSpawner gave it; the two added keys need one before the second
  // set-up, which refuses a key with no class.
  for (int i = 1; i < 3; ++i) s->getSpawnerKey(i)->keyName = "CSpawnTestGrunt";
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  for (int i = 0; i < 3; ++i) EXPECT_NE(s->poGetActor(i), nullptr) << i;
  for (int i = 0; i < 3; ++i) CSpawner::vBroadcastActorDone(s->poGetActor(i));
  EXPECT_EQ(spawnerEvents(), (Events{"one 0 1", "one 1 2", "one 2 3", "all"}));
}

TEST_F(SpawnerFixture, KeysOutsideTheRangeAnswerNothing) {
  CSpawner* s = makeSpawner(1);
  ASSERT_TRUE(setUp(s));
  s->vActivate();
  EXPECT_EQ(s->poGetActor(-1), nullptr);
  EXPECT_EQ(s->poGetActor(1), nullptr);
  // Indexes past either end are ignored rather than counted: with one key, 0 is the sole valid
  // index.
  s->vSetActorDone(5);
  s->vKillActor(-3);
  EXPECT_EQ(s->getDoneCount(), 0);
  EXPECT_TRUE(spawnerEvents().empty());
}

TEST_F(SpawnerFixture, AKeyNamingNoClassRefusesTheSetUp) {
  std::string message;
  CSpawner* s = makeSpawner(2);
  s->getSpawnerKey(1)->keyName = "CNoSuchActor";
  EXPECT_FALSE(setUp(s, &message));
  EXPECT_NE(message.find("key 1 names no actor class 'CNoSuchActor'"), std::string::npos) << message;
  // An empty class name is refused as an unknown one is; both refused spawners stay in the game's
  // list, from which TearDown deletes them.
  CSpawner* nameless = makeSpawner(1, "");
  EXPECT_FALSE(setUp(nameless, &message));
  EXPECT_NE(message.find("key 0"), std::string::npos) << message;
}

TEST_F(SpawnerFixture, ScriptMethodsOnNothingReportTheirNames) {
  // Pairs of an export key and the message expected for a null object. poGetActor reports itself
  // as ostrel_poGetActor, not under its script name.
  const char* const keys[][2] = {
      {"void CSpawner::vActivate{@CSpawner}()", "CSpawner::vActivate - called on NULL object"},
      {"void CSpawner::vForceActivate{@CSpawner}()", "CSpawner::vForceActivate - called on NULL object"},
      {"void CSpawner::vKill{@CSpawner}()", "CSpawner::vKill - called on NULL object"},
      {"bool CSpawner::bActive{@CSpawner}()", "CSpawner::bActive - called on NULL object"},
      {"bool CSpawner::bDone{@CSpawner}()", "CSpawner::bDone - called on NULL object"},
      {"@CActor CSpawner::poGetActor{@CSpawner}(int)", "CSpawner::ostrel_poGetActor - called on NULL object"},
  };
  expectNullCallMessages(keys);
}

}  // namespace
