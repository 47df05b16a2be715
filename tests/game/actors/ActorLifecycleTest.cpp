// The actor base's class type and properties, its life from construction through set-up,
// enabling and disabling to destruction, and the links it keeps to lists, the spatial
// tree, attachments and resting actors.
#include "tests/game/actors/TestActors.h"

#include "actors/Trigger.h"
#include "core/StrList.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/EntityProperty.h"
#include "io/MemoryStream.h"
#include "kits/sound/SoundKitHost.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "script/EventCondition.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {


// Takes heap-allocated test actors through construction, set-up, enabling, disabling and
// destruction, and checks the links that other structures hold to them. Tests get their actors
// from make, which records them so that TearDown can delete them; one that must die halfway
// through goes to destroy, which clears its record first. The static setUp runs the graceful
// set-up when only its success matters. Beyond the fixture's own game, the tests touch
// process-wide state such as the portal set, the hero list and the frame number, so whatever a
// test changes there must not leak into the next one.
class ActorLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { CTestActor::initClass(); }
  void TearDown() override {
    // Entries cleared by destroy are null here, and deleting null does nothing.
    for (CTestActor* actor : m_actors) delete actor;
  }
  // Actors live in the heaps, whose addresses script words can hold.
  CTestActor* make(const char* name) {
    CTestActor* actor = new CTestActor;
    actor->setName(name);
    m_actors.push_back(actor);
    return actor;
  }
  // Deletes an actor in mid-test. Its record is nulled first, otherwise TearDown would delete the
  // same actor a second time; the slot itself stays, so the vector keeps its size and order.
  void destroy(CTestActor* actor) {
    for (CTestActor*& held : m_actors)
      if (held == actor) held = nullptr;
    deleteActor(actor);
  }
  // Not the fixture's SetUp, from which it differs only in case. The error text and the warnings
  // are dropped, so a test that checks messages has to call setupGracefully itself.
  static bool setUp(CActorBase* actor) {
    DynamicString error;
    CStrList warnings;
    return actor->setupGracefully(error, warnings);
  }
  // Declared first: the actors, deleted in TearDown, may be linked into its lists.
  CTestGame m_game;
  std::vector<CTestActor*> m_actors;
};

TEST_F(ActorLifecycle, ClassTypeAndItsProperties) {
  CEntityClassType& type = CActorBase::registryEntry();
  EXPECT_STREQ(type.getName(), "CActorBase");
  EXPECT_EQ(type.getFactory(), nullptr);  // abstract
  EXPECT_EQ(type.getParent(), &CEntity::registryEntry());
  EXPECT_EQ(type.getFileVersion(), 8);
  // These two are "pos" and "orient"; the remote calls are property rows as well but are counted
  // by the next check.
  EXPECT_EQ(type.getNumNetworkProperties(), 2);
  EXPECT_EQ(type.getNetClassType()->getNumRemoteCalls(), 2) << "counted apart from the synchronised values";
  typedef CEntityProperty P;
  struct {
    const char* tag;
    int type;
    int size;
    // Bit 0x4 is set on "pos", "orient" and the two remote calls; bit 0x10 on the remote calls
    // alone.
    int flags;
  } const expected[] = {
      {"name", P::kTypeCString, 32, 0x1},
      {"levelSection", P::kTypeInt, 4, 0x3},
      {"createStatus", P::kTypeInt, 4, 0x1},
      {"sortType", P::kTypeInt, 4, 0x1},
      {"sortBias", P::kTypeFloat, 4, 0x1},
      {"castShadows", P::kTypeBool, 1, 0x1},
      {"allowRimLighting", P::kTypeBool, 1, 0x1},
      {"networked", P::kTypeBool, 1, 0x1},
      {"pos", P::kTypeVector, 12, 0x5},
      {"orient", P::kTypeEulerAngles, 12, 0x5},
      {"CActorBase_CRPC_net_warpToProxy", P::kTypeRemoteCall, 12, 0x15},
      {"CActorBase_CRPC_net_enableProxy", P::kTypeRemoteCall, 1, 0x15},
      {"processRadius", P::kTypeFloat, 4, 0x1},
      {"damageFilterEvent", P::kTypeEventCommand, 20, 0x1},
      {"restOnActorValid", P::kTypeBool, 1, 0x1},
  };
  // Fatal on a mismatch, because the loop below fetches properties by index up to 14.
  ASSERT_EQ(type.getNumProperties(), 15);
  for (int i = 0; i < 15; ++i) {
    const CEntityProperty* property = type.getPropertyByIndex(i);
    SCOPED_TRACE(expected[i].tag);
    EXPECT_STREQ(property->m_tag, expected[i].tag);
    EXPECT_EQ(property->m_type, expected[i].type);
    EXPECT_EQ(property->m_size, expected[i].size);
    EXPECT_EQ(property->m_flags, expected[i].flags);
  }
  // The static indices are places in the table above: eight rows, 0 to 7, precede "pos", so it
  // gets 8. Adding a property before it shifts all four.
  EXPECT_EQ(CActorBase::CNetVar_pos::propertyIndex, 8);
  EXPECT_EQ(CActorBase::CNetVar_orient::propertyIndex, 9);
  EXPECT_EQ(CActorBase::CRPC_net_warpToProxy::propertyIndex, 10);
  EXPECT_EQ(CActorBase::CRPC_net_enableProxy::propertyIndex, 11);
  // A subclass keeps the parent's properties first.
  EXPECT_STREQ(CTestActor::registryEntry().getPropertyByIndex(0)->m_tag, "name");
}

TEST_F(ActorLifecycle, ConstructionDefaults) {
  CTestActor* actor = make("Fresh");
  // Bits 0x10 (processing), 0x40 (created over the network) and 0x80 (cinematic control) are still
  // clear; later tests raise them on top of this 0x09.
  EXPECT_EQ(actor->getActorFlags(), 0x09u);
  EXPECT_EQ(actor->getCreateStatus(), CActorBase::kStateEnabled);
  EXPECT_EQ(actor->getSetupState(), 0);
  EXPECT_EQ(actor->getProcessPriority(), 100);
  EXPECT_EQ(actor->getProcessRadius(), 250.0f);
  EXPECT_EQ(actor->getBspNode(), -1);
  EXPECT_EQ(actor->getRoom(), -1);
  EXPECT_EQ(actor->getRestPart(), -1);
  EXPECT_TRUE(actor->getRestOnActorValid());
  EXPECT_EQ(actor->getBoundingBox().min, CVector(-4, 0, -4));
  EXPECT_EQ(actor->getBoundingBox().max, CVector(4, 8, 4));
  // The default box measures 8 feet on each axis, so the radius is half its diagonal: 0.5 *
  // sqrt(192), about 6.93.
  EXPECT_FLOAT_EQ(actor->getBoundingSphereRadius(), 0.5f * std::sqrt(3.0f * 64.0f));
  EXPECT_EQ(actor->getBoundsCenter(), CVector(0, 4, 0));
  EXPECT_EQ(actor->getDamageFilterEvent().getArgumentSize(), 8);
  EXPECT_FALSE(actor->wasVisible(0));
  // The actor already counts as enabled, yet it enters the tree only with set-up.
  EXPECT_FALSE(gPortalSet.isActorInBsp(actor));
}

// "createStatus" reads any integer: above 0 enables. It writes back 1 or 0.
TEST_F(ActorLifecycle, CreateStatusAndItsTextForm) {
  struct {
    const char* text;
    bool bRead;
    uint32_t state;
    const char* written;
  } const cases[] = {
      {"0", true, CActorBase::kStateDisabled, "0"},  {"5", true, CActorBase::kStateEnabled, "1"},
      {"1", true, CActorBase::kStateEnabled, "1"},   {"-3", true, CActorBase::kStateDisabled, "0"},
      {"abc", false, CActorBase::kStateEnabled, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A new actor for each row: the "abc" row expects the enabled state left from construction,
    // not the outcome of the row before.
    CTestActor* actor = make("Status");
    CInStreamMemory in(c.text, static_cast<int>(std::strlen(c.text)));
    DynamicString error;
    // The upper-case tag shows that the property look-up ignores case.
    EXPECT_EQ(actor->readPropertyText("CREATESTATUS", in, error), c.bRead);
    // Holds for "abc" too: text that is not a number makes the read return false without adding an
    // error message, and the state stays as it was.
    EXPECT_TRUE(error.isEmpty()) << static_cast<const char*>(error);
    EXPECT_EQ(actor->getCreateStatus(), c.state);
    COutStreamMemory out;
    ASSERT_TRUE(actor->writePropertyText("createStatus", out, error));
    // The string is built from the stream's length, so the check does not rely on a terminator in
    // the buffer.
    EXPECT_EQ(std::string(out.getBuffer(), out.getLength()), c.written);
  }
}

// The set-up state goes from 0 to 2 on success and to -1 on failure. Being disabled is not a
// failure: that row ends at 2 as well and is merely kept out of the tree. A position or an angle
// that is not finite fails with a message naming the actor and the values.
TEST_F(ActorLifecycle, SetupGracefullyRecordsItsStateAndPlacesTheActor) {
  struct {
    const char* name;
    const char* failure;
    bool bDisabled;
    CVector position;
    CEulerAngles orientation;
    bool bResult;
    int state;
    bool bInTree;
    const char* message;
  } const cases[] = {
      {"enabled", nullptr, false, CVector(1, 2, 3), CEulerAngles(0, 0, 0), true, 2, true, ""},
      {"disabled", nullptr, true, CVector(1, 2, 3), CEulerAngles(0, 0, 0), true, 2, false, ""},
      {"fails", "broken", false, CVector(1, 2, 3), CEulerAngles(0, 0, 0), false, -1, false, "broken"},
      {"nan position", nullptr, false, CVector(kNaN, 0, 0), CEulerAngles(0, 0, 0), false, -1, false,
       "CActorBase::setup - nan position has an invalid position nan,0,0"},
      {"infinite heading", nullptr, false, CVector(0, 0, 0), CEulerAngles(0, kInf, 0), false, -1, false,
       "CActorBase::setup - infinite heading has an invalid orientation 0,inf,0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTestActor* actor = make(c.name);
    // When not null, this text makes the test actor's set-up fail and comes back as the error
    // message.
    actor->m_szSetupFailure = c.failure;
    actor->setWorldPosition(c.position);
    actor->setOrientation(c.orientation);
    // Must come before set-up, which decides from the enabled state whether the actor goes into
    // the tree.
    if (c.bDisabled) actor->onEnabled(false);
    DynamicString error;
    CStrList warnings;
    EXPECT_EQ(actor->setupGracefully(error, warnings), c.bResult);
    EXPECT_STREQ(error, c.message);
    EXPECT_EQ(actor->getSetupState(), c.state);
    EXPECT_EQ(gPortalSet.isActorInBsp(actor), c.bInTree);
    // The node index and the tree's own answer have to agree: -1 outside the tree, 0 or more
    // inside.
    EXPECT_EQ(actor->getBspNode() >= 0, c.bInTree);
    if (!c.bResult) {
      // The failed actor keeps a 6-foot cube.
      EXPECT_EQ(actor->getBoundingBox().min, CVector(-3, -3, -3));
      EXPECT_EQ(actor->getBoundingBox().max, CVector(3, 3, 3));
    }
  }
}

TEST_F(ActorLifecycle, SetupUngracefullyStopsOnFailure) {
  CTestActor* actor = make("Boxy");
  actor->setupUngracefully();
  EXPECT_EQ(actor->getSetupState(), 2);
  CTestActor* broken = make("Broken");
  broken->m_szSetupFailure = "no model";
  // The death check runs in a child process, so this process carries on with the actor still to be
  // deleted in TearDown. The pattern is a regular expression, hence the escaped full stop, and has
  // to match the message letter for letter.
  EXPECT_DEATH(broken->setupUngracefully(), "Cant' setup actor Broken\\.  no model");
}

// The list-changed mark is raised only when the state really flips, whereas the frame is recorded
// on each enable call, even on an actor that is already enabled.
TEST_F(ActorLifecycle, EnableAndDisableThroughTheGameBase) {
  struct {
    const char* name;
    bool bStartEnabled;
    bool bEnable;
    uint32_t state;
    bool bInTree;
    bool bListChanged;
    bool bFrameRecorded;
  } const cases[] = {
      {"enabled, enable", true, true, CActorBase::kStateEnabled, true, false, true},
      {"enabled, disable", true, false, CActorBase::kStateDisabled, false, true, false},
      {"disabled, enable", false, true, CActorBase::kStateEnabled, true, true, true},
      {"disabled, disable", false, false, CActorBase::kStateDisabled, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTestGame& game = m_game;
    // The game is shared by all rows, so the mark left by an earlier row has to be cleared.
    game.m_bActorListChanged = false;
    CTestActor* actor = make(c.name);
    ASSERT_TRUE(setUp(actor));
    // Raises flag 0x10, which gives the check at the end of the loop something that disabling must
    // clear.
    actor->startProcessing();
    // onEnabled changes the actor without raising the game's list-changed mark; the "disabled,
    // disable" row, which expects no mark, depends on that.
    if (!c.bStartEnabled) actor->onEnabled(false);
    gFrameNumber = 1234;
    // Overwritten after set-up, so that a value of 1234 can only come from the enable call below.
    actor->setLastEnabledFrame(-1);
    actor->enable(c.bEnable);
    EXPECT_EQ(actor->getCreateStatus(), c.state);
    EXPECT_EQ(gPortalSet.isActorInBsp(actor), c.bInTree);
    EXPECT_EQ(game.m_bActorListChanged, c.bListChanged);
    EXPECT_EQ(actor->getLastEnabledFrame(), c.bFrameRecorded ? 1234 : -1);
    if (c.state == CActorBase::kStateDisabled) {
      EXPECT_EQ(actor->getActorFlags() & 0x10u, 0u);
    }
  }
  // The frame number is global; later tests should not start from 1234.
  gFrameNumber = 0;
}

// Triggers are among the classes that never talk to the sound engine.
TEST_F(ActorLifecycle, OnlyClassesWithSoundRegisterWithTheSoundEngine) {
  // Held apart from m_actors, which takes only CTestActor pointers.
  std::unique_ptr<CTrigger> trigger(new CTrigger);
  trigger->setName("TriggerOne");
  CTestActor* crate = make("CrateOne");
  EXPECT_TRUE(trigger->isOfType(CActorBase::kIgnoredList));
  // The sound kit keeps its call record only while asked, and only for this test: the
  // suite's heap-level test wants a run that keeps none.
  OSHostKeepRecords(true);
  AkHostClearCalls();
  trigger->onEnabled(true);
  crate->onEnabled(true);
  // The calls are copied out and the recording is switched off before the first assertion, so a
  // failure below cannot leave the record running for other tests.
  std::vector<std::string> calls = AkHostGetCallsStartingWith("SoundEngine::RegisterGameObj");
  AkHostClearCalls();
  OSHostKeepRecords(false);
  // Fatal, because calls[0] is read next.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("CrateOne"), std::string::npos) << calls[0];
}

// Removing any actor of a list keeps the others linked and the game base's last pointer
// right.
TEST_F(ActorLifecycle, ListLinksSurviveRemovalAnywhere) {
  // Index 0 takes away the head of the list, 1 the middle and 2 the tail; the last pointer has to
  // change only for the tail, from C to B.
  for (int removed = 0; removed < 3; ++removed) {
    SCOPED_TRACE(removed);
    CTestGame& game = m_game;
    CTestActor* actors[3] = {make("A"), make("B"), make("C")};
    for (CTestActor* actor : actors) actor->addToEndOfList(&game.m_pFirstActor, &game.m_pLastActor);
    EXPECT_EQ(actors[2]->getPrevActorInSituation(), actors[1]);
    // Nothing unlinks the actor beforehand: its destruction has to do so. The array keeps the
    // stale pointer, which the loop below skips by index.
    destroy(actors[removed]);
    std::vector<CActor*> order;
    for (CActor* actor = game.m_pFirstActor; actor; actor = actor->getNextActor()) order.push_back(actor);
    std::vector<CActor*> expected;
    for (int i = 0; i < 3; ++i)
      if (i != removed) expected.push_back(actors[i]);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(game.m_pLastActor, expected.back());
    // Empties the list for the next round. The cast holds because make created each of these
    // actors as a CTestActor.
    for (CActor* actor : expected) destroy(static_cast<CTestActor*>(actor));
    EXPECT_EQ(game.m_pFirstActor, nullptr);
  }
  CTestGame& game = m_game;
  CTestActor* only = make("Only");
  only->addToEndOfList(&game.m_pFirstActor, &game.m_pLastActor);
  // The previous link is the address of the pointer that leads to this actor; for the only actor
  // in the list that is the game's first pointer itself.
  EXPECT_EQ(only->getPrevLink(), &game.m_pFirstActor);
  destroy(only);
  EXPECT_EQ(game.m_pFirstActor, nullptr);
  EXPECT_EQ(game.m_pLastActor, nullptr);
}

// A destroyed actor leaves nothing that points at it: not the tree, its list, its parent,
// its children, its carrier, the actors resting on it, the hero list nor the set list.
TEST_F(ActorLifecycle, DestructionLeavesNoDanglingLink) {
  CTestGame& game = m_game;
  CTestActor* parent = make("Parent");
  CTestActor* older = make("Older");
  CTestActor* doomed = make("Doomed");
  CTestActor* newer = make("Newer");
  CTestActor* child = make("Child");
  CTestActor* rider = make("Rider");
  // Visits the six actors in the order they were made, which is also the list order checked at the
  // end.
  for (CTestActor* actor : m_actors) {
    ASSERT_TRUE(setUp(actor));
    actor->addToEndOfList(&game.m_pFirstActor, &game.m_pLastActor);
  }
  parent->attachActor(older);
  parent->attachActor(doomed);
  parent->attachActor(newer);  // the children: newer, doomed, older
  doomed->attachActor(child);
  rider->restOnActor(doomed, 3);
  ASSERT_EQ(doomed->getFirstRestingActor(), rider);
  gHeroList[0] = doomed;
  gHeroCount = 1;
  // The doomed actor takes slot 0, so its removal has to move the parent down from slot 1 and
  // lower the count from 2 to 1.
  game.m_apSetActors[0] = doomed;
  game.m_apSetActors[1] = parent;
  game.m_nSetActorCount = 2;
  // Counted relative to this moment, since the tree belongs to the whole process and may hold
  // other actors.
  int treeCount = gPortalSet.getBspActorCount();
  ASSERT_TRUE(gPortalSet.isActorInBsp(doomed));

  destroy(doomed);

  EXPECT_EQ(gPortalSet.getBspActorCount(), treeCount - 1);
  // Attaching puts a child at the front, so the doomed one sat between newer and older; those two
  // must now be joined directly.
  EXPECT_EQ(parent->getFirstAttachedChild(), newer);
  EXPECT_EQ(newer->getNextAttachedSibling(), older);
  EXPECT_EQ(older->getNextAttachedSibling(), nullptr);
  EXPECT_EQ(child->getAttachParent(), nullptr);
  EXPECT_EQ(rider->getRestingOn(), nullptr);
  // Kind 0 tells a rider that its resting has ended, and it must arrive exactly once. A carrier's
  // move sends kind 1 instead.
  EXPECT_EQ(rider->m_vecNoticeKinds, std::vector<int>{0});
  EXPECT_EQ(gHeroList[0], nullptr);
  EXPECT_EQ(gHeroCount, 0);
  ASSERT_EQ(game.m_nSetActorCount, 1);
  EXPECT_EQ(game.m_apSetActors[0], parent);
  std::vector<CActor*> listed;
  for (CActor* actor = game.m_pFirstActor; actor; actor = actor->getNextActor()) listed.push_back(actor);
  EXPECT_EQ(listed, (std::vector<CActor*>{parent, older, newer, child, rider}));
}

// Uses three riders because each release alters the list being emptied, and none may be passed
// over. The actors are never set up, so the release works without that.
TEST_F(ActorLifecycle, DisablingACarrierReleasesEveryRestingActor) {
  CTestActor* carrier = make("Carrier");
  CTestActor* riders[3] = {make("R1"), make("R2"), make("R3")};
  for (CTestActor* rider : riders) rider->restOnActor(carrier, 0);
  carrier->onEnabled(false);
  EXPECT_EQ(carrier->getFirstRestingActor(), nullptr);
  for (CTestActor* rider : riders) {
    EXPECT_EQ(rider->getRestingOn(), nullptr);
    EXPECT_EQ(rider->m_vecNoticeKinds, std::vector<int>{0});
  }
}

TEST_F(ActorLifecycle, ProcessRadiusTakesOnlyNonNegativeValues) {
  struct {
    float radius;
    // A refused value leaves the default of 250 in place. NaN is refused along with negative
    // numbers, while zero and infinity are accepted.
    float stored;
  } const cases[] = {{-1.0f, 250.0f}, {0.0f, 0.0f}, {kNaN, 250.0f}, {7.5f, 7.5f}, {kInf, kInf}};
  for (const auto& c : cases) {
    CTestActor* actor = make("Radius");
    actor->setProcessRadius(c.radius);
    EXPECT_EQ(actor->getProcessRadius(), c.stored) << c.radius;
  }
}

TEST_F(ActorLifecycle, DefaultAnswersOfTheVirtualInterface) {
  CTestActor* actor = make("Plain");
  CBoundingBox3D boxes[2];
  // The array has room for two boxes; the actor fills one with its own bounds and returns how many
  // it wrote.
  EXPECT_EQ(actor->getObstacleBoxCount(boxes, 2), 1);
  EXPECT_EQ(boxes[0].min, actor->getBoundingBox().min);
  EXPECT_EQ(boxes[0].max, actor->getBoundingBox().max);
  EXPECT_STREQ(actor->getTagNameForCarryHand(0), "unknown");
  // The look-at point sits a quarter foot above the origin, unlike the target point, which is the
  // centre of the bounds at (0, 4, 0).
  EXPECT_EQ(actor->getLookAtPoint(), CVector(0, 0.25f, 0));
  EXPECT_EQ(actor->getWTargetPos(), actor->getBoundsCenter());
  EXPECT_EQ(actor->getMass(), 0.0f);
  EXPECT_EQ(actor->getSaveStateSize(), 0);
  actor->startProcessing();
  actor->beginCinematControl();
  // Processing and cinematic control each own one bit: 0x09 with 0x10 and 0x80 gives 0x99, and the
  // matching end calls bring back 0x09.
  EXPECT_EQ(actor->getActorFlags(), 0x09u | 0x10u | 0x80u);
  actor->stopProcessing(eStopProcessingOutOfRange);
  actor->endCinematControl();
  EXPECT_EQ(actor->getActorFlags(), 0x09u);
  actor->onNetworkCreated(true);
  EXPECT_EQ(actor->getActorFlags(), 0x49u);
}

TEST_F(ActorLifecycle, EventsPassingTheActor) {
  CTestActor* actor = make("Caller");
  CEventCondition always("bool <actor>_check(@CActor actor)", 8);
  always.setData("true");
  EXPECT_EQ(actor->callEventConditionPassingThis(always), 1);
  CEventCondition never("bool <actor>_check(@CActor actor)", 8);
  never.setData("false");
  EXPECT_EQ(actor->callEventConditionPassingThis(never), 0);
  CEventCondition empty("bool <actor>_check(@CActor actor)", 8);
  // A condition without data counts as false, so it cannot be told from one that says "false".
  EXPECT_EQ(actor->callEventConditionPassingThis(empty), 0);
  CEventCommand nothing("void <actor>_go(@CActor actor)", 4);
  actor->callEventCommandPassingThis(nothing);  // calls nothing, reports nothing
}

TEST_F(ActorLifecycle, VisibilityFollowsTheLastFrameItWasAdded) {
  // Starts well above zero, so that an actor never added is clearly many frames old.
  gFrameNumber = 500;
  CTestActor* actor = make("Seen");
  ASSERT_TRUE(setUp(actor));
  EXPECT_FALSE(actor->wasVisible(0));
  actor->setLastVisibleFrame(gFrameNumber);
  EXPECT_TRUE(actor->wasVisible(0));
  gFrameNumber += 3;
  // Three frames have passed since 500. The argument is the greatest age still accepted,
  // inclusive: 2 is too few, 3 is enough.
  EXPECT_FALSE(actor->wasVisible(2));
  EXPECT_TRUE(actor->wasVisible(3));
  gFrameNumber = 0;
}

// With user size 0 the callback gets the caller's pointer; with a size, a private copy.
TEST_F(ActorLifecycle, BasicCallbackNodesHandOverTheCallersData) {
  CDisplayList list;
  CTestActor* actor = make("Drawn");
  actor->setWorldPosition(CVector(10, 0, 0));
  ASSERT_TRUE(setUp(actor));
  unsigned char data[16];
  // The bytes all differ and none is zero, so a shifted, shortened or cleared copy fails the
  // comparison.
  for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(i + 1);
  struct {
    int size;
    bool bTrivialReject;
  } const cases[] = {{0, true}, {16, true}, {0, false}, {16, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    CDisplayListNode* node = actor->addBasicCallbackToDisplayList(list, 1, c.size, data, c.bTrivialReject);
    ASSERT_NE(node, nullptr);
    // Any instance transform pushed for the node has to be popped again, or it would apply to
    // whatever is added next.
    EXPECT_EQ(list.m_nInstanceDepth, 0);
    // The node is centred on the bounds in the world: position (10, 0, 0) plus the local centre
    // (0, 4, 0).
    EXPECT_EQ(node->m_vCentre, CVector(10, 4, 0));
    SDisplayListCallbackInfo info{};
    info.poNode = node;
    info.poDisplayList = &list;
    // Called by hand, in place of drawing the list; the test actor keeps the data pointer it
    // receives in m_pCallbackData.
    node->m_pfnCallback(&info);
    if (c.size == 0) {
      EXPECT_EQ(actor->m_pCallbackData, data);
    } else {
      ASSERT_NE(actor->m_pCallbackData, data);
      EXPECT_EQ(std::memcmp(actor->m_pCallbackData, data, 16), 0);
    }
  }
}

TEST_F(ActorLifecycle, CreateActorOfTypeReportsUnknownClasses) {
  char error[16];
  // Fills the buffer with non-zero bytes, so that the terminator found below must have been
  // written by the call. The message is cut to at most 15 characters.
  std::memset(error, 'x', sizeof(error));
  EXPECT_EQ(createActorOfType("CNoSuchClass", error, sizeof(error)), nullptr);
  EXPECT_LT(std::strlen(error), sizeof(error));
  EXPECT_GT(std::strlen(error), 0u);
  // The caller may go without an error buffer by passing null and size 0.
  CActor* actor = createActorOfType("CTestActor", nullptr, 0);
  ASSERT_NE(actor, nullptr);
  // The factory only constructs; set-up remains the caller's task.
  EXPECT_EQ(actor->getSetupState(), 0);
  deleteActor(actor);
  deleteActor(nullptr);
}

}  // namespace
