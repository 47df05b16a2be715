// The game actor base: its class type (abstract, version 2) and level properties, the
// flag table and the team rules, turning, moving toward a point, the activation event,
// contact hand-over, run-time names and the script methods on a null object.
#include "core/Address32.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/net/NetEntityClassType.h"
#include "entity/net/NetTypes.h"
#include "game/actors/Actor.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "script/OstrelExport.h"
#include "tests/actors/PathTestFixture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A concrete game actor: counts the contact groups handed to it.
class CGameTestActor : public CActor {
 public:
  static CEntity* create() { return new CGameTestActor; }
  // The entry is a function-local static, so it is built on the first call. Naming CActor's entry
  // as parent is what lets an object created by this name carry the game actor's properties.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CGameTestActor", create, nullptr, 1, &CActor::registryEntry(), sizeof(CGameTestActor),
                                 nullptr);
    return type;
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Counting comes before the forwarding, so a default that handed the group back to this same
  // actor would show up as a count above 1.
  void notifyContact(const dxJointContactGroup* group) override {
    ++m_nContacts;
    if (m_bUseDefault) CActor::notifyContact(group);
  }
  int m_nContacts = 0;
  // When false the actor only counts and passes nothing on, which makes it the end of the chain in
  // the contact test.
  bool m_bUseDefault = true;
};

// Kept at file scope because the native function receives only its argument block and has no way
// to reach the fixture.
std::vector<std::string> s_vecActivated;

// Stands for the script function bound to the activation event: block the actor.
void gameActorTestActivated(void* block) {
  // The block starts with the actor as a 32-bit address word, not as a native pointer. It is
  // copied out with memcpy and must go through address32ToPointer before use.
  uint32_t word = 0;
  std::memcpy(&word, block, sizeof word);
  s_vecActivated.push_back(static_cast<CActorBase*>(address32ToPointer(word))->getName());
}

// The script machine and a game base of the path tests, with a concrete game actor.
class GameActor : public PathTest {
 protected:
  // The base fixture goes first, then the test class is registered so that createByClassName can
  // find it. The list of activated names outlives a single test, so it is emptied here.
  void SetUp() override {
    PathTest::SetUp();
    CGameTestActor::registryEntry().registerClass(gActorClassRegistry);
    s_vecActivated.clear();
  }
  // Name and flags are set before the actor joins the game's list and is set up. The flags are
  // switched on over a word that starts at 0, so the actor ends up with exactly the bits passed
  // in, and the default of 0 switches on nothing.
  CGameTestActor* make(const char* name, uint32_t flags = 0) {
    CGameTestActor* actor = new CGameTestActor;
    actor->setName(name);
    actor->vSetGameActorFlag(static_cast<int>(flags), true);
    m_poGame->addActorToList(actor);
    actor->setupUngracefully();
    return actor;
  }
};

TEST_F(GameActor, AbstractClassOfVersionTwoWithItsProperties) {
  CEntityClassType& type = CActor::registryEntry();
  EXPECT_STREQ(type.getName(), "CActor");
  // With no factory there is nothing to make an instance with, which is why creating "CActor" by
  // name below gives null and fills in the error text.
  EXPECT_EQ(type.getFactory(), nullptr);
  EXPECT_EQ(type.getLatestVersion(), 2);
  EXPECT_EQ(type.getParent(), &CActorBase::registryEntry());
  DynamicString error;
  EXPECT_EQ(gActorClassRegistry->createByClassName("CActor", error), nullptr) << "levels place subclasses only";
  EXPECT_STRNE(static_cast<const char*>(error), "");
  const struct {
    const char* tag;
    int type;
  } properties[] = {{"isActorActivatable", CEntityProperty::kTypeBool},
                    {"onActivateEvent", CEntityProperty::kTypeEventCommand},
                    {"m_mGameActorFlags", CEntityProperty::kTypeUnsigned}};
  for (const auto& p : properties) {
    const CEntityProperty* property = type.findPropertyByTag(p.tag);
    ASSERT_NE(property, nullptr) << p.tag;
    EXPECT_EQ(property->m_type, p.type) << p.tag;
  }
  // A subclass created by name is a game actor with the level's flags word.
  CEntity* entity = gActorClassRegistry->createByClassName("CGameTestActor", error);
  ASSERT_NE(entity, nullptr);
  CActor* actor = dynamic_cast<CActor*>(entity);
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(actor->getGameActorFlags(), 0u);
  EXPECT_FALSE(actor->isActorActivatable);
  // This actor was never added to the game's list, so the test deletes it directly.
  delete actor;
}

TEST_F(GameActor, FlagTableInScriptOrder) {
  // Values repeat in this table: 0x30 joins 0x10 and 0x20, 0x6 joins 0x2 and 0x4, and four of
  // those single bits are listed a second time. A value therefore doesn't identify one entry; only
  // the position does.
  const uint32_t expected[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x30, 0x6, 0x2, 0x4, 0x10,
                               0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};
  // Fatal on a mismatch, because the loop below indexes the 21 expected values with the table's
  // own count.
  ASSERT_EQ(ActorGlobals::kFlagNameCount, 21);
  for (int i = 0; i < ActorGlobals::kFlagNameCount; ++i) {
    EXPECT_EQ(ActorGlobals::kFlagNames[i].mValue, expected[i]) << ActorGlobals::kFlagNames[i].szName;
    // 17 is the length of the prefix "c_mGameActorFlag_", so only the prefix is compared and the
    // rest of the name is free.
    EXPECT_EQ(std::strncmp(ActorGlobals::kFlagNames[i].szName, "c_mGameActorFlag_", 17), 0);
  }
  CGameTestActor* actor = make("A", c_mGameActorFlag_EnemyA | c_mGameActorFlag_EnemyB | c_mGameActorFlag_TeamB);
  EXPECT_TRUE(actor->bGetGameActorFlag(c_mGameActorFlag_AllTeams)) << "either team bit answers";
  // Clearing with a combined mask removes both enemy bits in one call and leaves the team bit
  // alone.
  actor->vSetGameActorFlag(c_mGameActorFlag_AllEnemies, false);
  EXPECT_EQ(actor->getGameActorFlags(), static_cast<uint32_t>(c_mGameActorFlag_TeamB));
  actor->vSetGameActorFlagTargetable(true);
  actor->vSetGameActorFlagShieldTarget(true);
  actor->vSetGameActorFlagSecret(true);
  // 0x1045 is 0x1000 + 0x40 + 0x4 + 0x1, one bit for each of the four flags: the setters add to
  // the team bit that was left and do not replace the word.
  EXPECT_EQ(actor->getGameActorFlags(), 0x1045u);
}

TEST_F(GameActor, TeamRules) {
  const uint32_t A = c_mGameActorFlag_TeamA, B = c_mGameActorFlag_TeamB;
  const uint32_t EA = c_mGameActorFlag_EnemyA, EB = c_mGameActorFlag_EnemyB;
  struct SCase {
    const char* name;
    uint32_t mine, theirs;
    bool bEnemy, bTheyAreMyEnemy, bTeammate;
  };
  const SCase cases[] = {
      {"hero against villain", A | EB, B | EA, true, true, false},
      {"one-sided: enemy bits without a team", EA, A, true, false, false},
      {"enemy bits against no team", EA | EB, 0, false, false, false},
      {"no enemy bits", A, B, false, false, false},
      {"both teams is everyone's teammate", A | B, B, false, false, true},
      {"same side", A | EB, A | EB, false, false, true},
      {"only the team bits filter: other bits count for nothing", c_mGameActorFlag_Targetable | EA,
       c_mGameActorFlag_ShieldTarget, false, false, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGameTestActor* mine = make("Mine", c.mine);
    CGameTestActor* theirs = make("Theirs", c.theirs);
    EXPECT_EQ(mine->bIsEnemy(theirs), c.bEnemy);
    EXPECT_EQ(theirs->bIsEnemy(mine), c.bTheyAreMyEnemy);
    EXPECT_EQ(mine->bIsTeammate(theirs), c.bTeammate);
    // Teammates share at least one team bit, so the answer is the same from both sides, unlike the
    // enemy test.
    EXPECT_EQ(theirs->bIsTeammate(mine), c.bTeammate);
    EXPECT_FALSE(mine->bIsEnemy(nullptr));
    EXPECT_FALSE(mine->bIsTeammate(nullptr));
    EXPECT_FALSE(mine->bIsEnemy(mine));
    // An actor shares its team bits with itself, so the team cases would answer true here without
    // a separate check for the same actor.
    EXPECT_FALSE(mine->bIsTeammate(mine));
    // Both actors go before the next case makes new ones under the same names.
    deleteActor(mine);
    deleteActor(theirs);
  }
}

TEST_F(GameActor, RotateToAlignStepsTheShortWay) {
  struct SCase {
    const char* name;
    float from, to, step, expected;
  };
  // Across the seam, going from 3.0 to -3.0 differs by -6.0, which wraps to about +0.28; clamped
  // to the step of 0.1 that gives 3.1. In the last case 2 pi - 0.1 wraps to -0.1, which lies
  // within the step of 0.5 and is reached.
  const SCase cases[] = {
      {"small turn is reached", 0.0f, 0.2f, 0.5f, 0.2f},
      {"clamped to the step", 0.0f, 1.0f, 0.25f, 0.25f},
      {"clamped turning left", 0.0f, -1.0f, 0.25f, -0.25f},
      {"across the seam upward through pi", 3.0f, -3.0f, 0.1f, 3.1f},
      {"a target beyond pi is wrapped first", 0.0f, 2.0f * kPi - 0.1f, 0.5f, -0.1f},
  };
  CGameTestActor* actor = make("Turner");
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The start is set again for each case since one actor serves them all. Its pitch and bank
    // differ from the target's zeros, so turning them as well would be noticed.
    CEulerAngles start(0.2f, c.from, -0.1f);
    actor->setPosEulerAngles(nullptr, &start);
    actor->rotateToAlign(CEulerAngles(0.0f, c.to, 0.0f), c.step);
    // The difference is wrapped before it is compared, so two headings a full turn apart count as
    // equal.
    EXPECT_NEAR(wrapPi(actor->getOrientation().heading - c.expected), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(actor->getOrientation().pitch, 0.2f) << "pitch stays";
    EXPECT_FLOAT_EQ(actor->getOrientation().bank, -0.1f) << "bank stays";
  }
}

TEST_F(GameActor, TurnTowardPosition) {
  CGameTestActor* actor = make("Turner");
  const CEulerAngles ahead(0.0f, 0.0f, 0.0f);
  actor->setPosEulerAngles(nullptr, &ahead);
  actor->vTurnTowardPos(CVector(0, 0, -10), 0.0f, 1.0f);
  EXPECT_EQ(actor->getOrientation().heading, 0.0f) << "rate 0 turns nothing";
  actor->vTurnTowardPos(CVector(0, 0, -10), 1.0f, 0.0f);
  EXPECT_EQ(actor->getOrientation().heading, 0.0f) << "time step 0 turns nothing";
  // The turn allowed is rate times time step, 2.0 * 0.05 = 0.1. The target is exactly behind,
  // where both ways round are equally long, so only the size of the turn is checked and not its
  // sign.
  actor->vTurnTowardPos(CVector(0, 0, -10), 2.0f, 0.05f);
  EXPECT_NEAR(std::fabs(actor->getOrientation().heading), 0.1f, 1e-5f) << "a target behind: turned by the step";
  actor->vTurnTowardActor(nullptr, 2.0f, 0.05f);
  EXPECT_NEAR(std::fabs(actor->getOrientation().heading), 0.1f, 1e-5f) << "a null target: nothing";
  CGameTestActor* target = make("Target");
  const CVector east(10, 0, 0);
  target->setPosEulerAngles(&east, nullptr);
  // The step of 100 is far more than the turn needed, so the heading lands on the target in one
  // call: +x lies at heading pi / 2.
  actor->vTurnTowardActor(target, 100.0f, 1.0f);
  EXPECT_NEAR(actor->getOrientation().heading, kPi / 2.0f, 1e-4f);
}

TEST_F(GameActor, GoTowardsLerpAndGroundAxes) {
  bool arrived = false;
  EXPECT_EQ(CActor::vecGoTowards(CVector(1, 2, 3), CVector(9, 9, 9), 0.0f, &arrived), CVector(1, 2, 3));
  EXPECT_TRUE(arrived) << "a step of 0 counts as arrived";
  EXPECT_EQ(CActor::vecGoTowards(CVector(0, 0, 0), CVector(3, 4, 0), 10.0f, &arrived), CVector(3, 4, 0));
  EXPECT_TRUE(arrived);
  // The distance is 5 and the step 2.5, so the point gets halfway: (1.5, 2, 0). The flag was true
  // from the call before and has to be written back to false.
  const CVector part = CActor::vecGoTowards(CVector(0, 0, 0), CVector(3, 4, 0), 2.5f, &arrived);
  EXPECT_FALSE(arrived);
  EXPECT_NEAR(part.x, 1.5f, 1e-5f);
  EXPECT_NEAR(part.y, 2.0f, 1e-5f);
  // The fraction is clamped to the range 0 to 1, so -0.5 gives the start and 1.5 the end, with no
  // overshoot.
  EXPECT_EQ(CActor::vecLerp(CVector(1, 1, 1), CVector(3, 3, 3), -0.5f), CVector(1, 1, 1));
  EXPECT_EQ(CActor::vecLerp(CVector(1, 1, 1), CVector(3, 3, 3), 1.5f), CVector(3, 3, 3));
  EXPECT_EQ(CActor::vecLerp(CVector(1, 1, 1), CVector(3, 3, 3), 0.5f), CVector(2, 2, 2));

  CGameTestActor* actor = make("Axes");
  const CEulerAngles straightUp(-kPi / 2.0f, 0.3f, 0.0f);
  actor->setPosEulerAngles(nullptr, &straightUp);
  const CVector forward = actor->vecGetForwardXZ();
  // The ground vector is not stretched back to length 1. It shrinks as the actor pitches, so
  // callers can't count on a unit vector.
  EXPECT_NEAR(forward.length(), 0.0f, 1e-3f) << "pitched straight up: nothing left on the ground";
  const CEulerAngles turned(0.0f, kPi / 2.0f, 0.0f);
  actor->setPosEulerAngles(nullptr, &turned);
  EXPECT_NEAR(actor->vecGetForwardXZ().x, 1.0f, 1e-5f);
  EXPECT_NEAR(actor->vecGetRightXZ().z, -1.0f, 1e-5f);
  // Left is the body's x axis negated, so the two add up to nothing.
  EXPECT_NEAR((actor->vecGetLeft() + actor->getOrientationMatrix().getBodyXAxisInInertialSpace()).length(), 0.0f,
              1e-6f);
}

TEST_F(GameActor, ActivationFiresTheEventOncePerCall) {
  CGameTestActor* actor = make("Lever");
  actor->activate();
  EXPECT_TRUE(s_vecActivated.empty()) << "an empty event calls nothing";
  actor->onActivateEvent.setFunctionAddress(static_cast<int>(OstrelVirtualMachine::registerNative(gameActorTestActivated, 4)));
  actor->activate();
  EXPECT_EQ(s_vecActivated, std::vector<std::string>({"Lever"}));
  actor->activate();
  EXPECT_EQ(s_vecActivated.size(), 2u) << "each call fires it again; the callers check isActorActivatable";
}

// The default hand-over reaches the owner of the second geom, but never itself: calling
// the same default on the same actor again went on without end.
TEST_F(GameActor, ContactGoesToTheSecondGeomsOwnerButNeverBackToItself) {
  CGameTestActor* self = make("Self");
  CGameTestActor* other = make("Other");
  other->m_bUseDefault = false;
  dxGeom* first = CreateSphere(nullptr, 1.0f);
  dxGeom* second = CreateSphere(nullptr, 1.0f);
  dxJointContactGroup group = {{first, second}, 0, nullptr};
  GeomSetActor(second, other);
  // The qualified call skips the override, so only the default hand-over runs and self's counter
  // stays at 0.
  self->CActor::notifyContact(&group);
  EXPECT_EQ(other->m_nContacts, 1);
  GeomSetActor(second, self);
  // This time the call goes through the override: it counts once, and the default then finds self
  // as the owner of the second geom and stops.
  self->notifyContact(&group);
  EXPECT_EQ(self->m_nContacts, 1) << "handed to itself it stops";
  GeomSetActor(second, nullptr);
  self->CActor::notifyContact(&group);
  // Neither a geom without an owner nor a null group reaches anyone, so the other actor's count
  // stays at 1.
  self->CActor::notifyContact(nullptr);
  EXPECT_EQ(other->m_nContacts, 1);
  GeomDestroy(first);
  GeomDestroy(second);
}

TEST_F(GameActor, RunTimeActorsAreNumberedInOrder) {
  CGameTestActor* first = new CGameTestActor;
  CGameTestActor* second = new CGameTestActor;
  // The counter is static and may have been advanced by earlier tests, so it is read here and not
  // assumed. Numbers are taken in putInGame, not on construction, and with either value of its
  // argument.
  const int next = CActor::dynamicCreatedNameID;
  ASSERT_TRUE(first->putInGame(true));
  ASSERT_TRUE(second->putInGame(false));
  EXPECT_EQ(std::string(first->getName()), "DynamicCreated_" + std::to_string(next));
  EXPECT_EQ(std::string(second->getName()), "DynamicCreated_" + std::to_string(next + 1));
  EXPECT_TRUE(m_poGame->m_bActorListChanged);
}

// The three remote calls of a camera path come first among the game actor's own
// properties; they are network properties only, never written to level text.
TEST_F(GameActor, ItsRemoteCallsComeFirstAndNeverReachLevelText) {
  typedef CEntityProperty P;
  CEntityClassType& type = CActor::registryEntry();
  // A class's own properties are indexed after those of its parent, so the parent's count is the
  // index of the first one here.
  const int first = CActorBase::registryEntry().getNumProperties();
  const int kCall = P::kFlagMember | P::kFlagSynchronized | P::kFlagRemoteCall;
  // The sizes follow from the arguments: 8 bytes for the path handle, none for taking off, and 8 +
  // 4 + 4 = 16 for handle, speed and time. The third call has the remote call type but not the
  // remote call flag, so both are checked.
  const struct {
    const char* tag;
    int size;
    int flags;
    int index;
  } calls[] = {
      {"CActor_CRPC_net_putOnSpline", 8, kCall, CActor::CRPC_net_putOnSpline::propertyIndex},
      {"CActor_CRPC_net_takeOffSpline", 0, kCall, CActor::CRPC_net_takeOffSpline::propertyIndex},
      {"CActor_CRPC_net_setSplineSpeedAndTime", 16, P::kFlagMember | P::kFlagSynchronized,
       CActor::CRPC_net_setSplineSpeedAndTime::propertyIndex},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(calls[i].tag);
    const CEntityProperty* property = type.getPropertyByIndex(first + i);
    EXPECT_STREQ(property->m_tag, calls[i].tag);
    EXPECT_EQ(property->m_type, P::kTypeRemoteCall);
    EXPECT_EQ(property->m_size, calls[i].size);
    EXPECT_EQ(property->m_flags, calls[i].flags);
    // Each call's propertyIndex has to match its place in the table, so a property inserted ahead
    // of the calls, here or in the parent, must shift it too.
    EXPECT_EQ(calls[i].index, first + i);
  }
  EXPECT_STREQ(type.getPropertyByIndex(first + 3)->m_tag, "isActorActivatable");
  ASSERT_NE(type.getNetClassType(), nullptr);
  EXPECT_EQ(type.getNetClassType()->getAssociatedClassType(), &type);
  EXPECT_EQ(type.getNetClassType()->getNumRemoteCalls(), 3);
  EXPECT_EQ(type.getNumNetworkProperties(), CActorBase::registryEntry().getNumNetworkProperties())
      << "no synchronised value of its own";
  const std::string text = writeText(*make("Written"));
  EXPECT_EQ(text.find("CRPC"), std::string::npos) << text;
}

// Every actor of this game has local role 0: a path that carries it is only recorded.
// Another role follows the path itself, at the speed and time the call carries.
TEST_F(GameActor, ACameraPathsRemoteCallsPutTheActorOnItAndTakeItOff) {
  CCameraPathActor* path = makePath({CVector(0, 0, 0), CVector(0, 0, 10)});
  CGameTestActor* rider = make("Rider");
  // pack stores the arguments in the call object, and unpack_exec_local then runs the call on this
  // actor with what was stored.
  rider->m_putOnSplineCall.pack(NetHActor(path));
  rider->m_putOnSplineCall.unpack_exec_local();
  EXPECT_EQ(rider->getCameraPath(), path);
  EXPECT_FALSE(path->hasFollower(rider));
  rider->m_setSplineSpeedAndTimeCall.pack(NetHActor(path), 2.0f, 0.5f);
  rider->m_setSplineSpeedAndTimeCall.unpack_exec_local();
  EXPECT_FALSE(path->hasFollower(rider));
  rider->m_takeOffSplineCall.unpack_exec_local();
  EXPECT_EQ(rider->getCameraPath(), nullptr);

  rider->setLocalRole(1);
  // Nothing is packed again: the call still holds the path from before, so only the changed role
  // makes the actor a follower now.
  rider->m_putOnSplineCall.unpack_exec_local();
  ASSERT_TRUE(path->hasFollower(rider));
  rider->m_setSplineSpeedAndTimeCall.unpack_exec_local();
  EXPECT_FLOAT_EQ(path->getFollowerSpeed(rider), 2.0f);
  EXPECT_FLOAT_EQ(path->getFollowerTime(rider), 0.5f);
  rider->m_takeOffSplineCall.unpack_exec_local();
  EXPECT_FALSE(path->hasFollower(rider));
  // A call naming no path does nothing.
  rider->m_putOnSplineCall.pack(NetHActor());
  rider->m_putOnSplineCall.unpack_exec_local();
  EXPECT_EQ(path->getFollowerCount(), 0);
}

TEST_F(GameActor, NetworkPriorityTakesTheBestViewerAndIsWorseBehindOne) {
  CGameTestActor* seen = make("Seen");
  CGameTestActor* ahead = make("Ahead");    // looks along +z at the actor 100 feet on
  CGameTestActor* behind = make("Behind");  // 50 feet past the actor, looking away
  ahead->warpToEulerAngles(CVector(0, 0, -100), CEulerAngles(0, 0, 0));
  behind->warpToEulerAngles(CVector(0, 0, 50), CEulerAngles(0, 0, 0));
  SNetViewerInfo viewers;
  // With no viewers the result is the actor's base priority, which the expected values below build
  // on.
  const float base = seen->getNetworkPriority(viewers);
  // About 0.0176 for each foot, so a viewer 100 feet away adds about 1.76.
  const float perFoot = 1000.0f / (32767.0f * std::sqrt(3.0f));
  struct SCase {
    const char* szName;
    std::vector<CActor*> viewers;
    float expected;
  };
  // A lower number is better. Behind a viewer the base counts five times, so the nearer viewer
  // still loses as long as four times the base exceeds 50 feet's worth, about 0.88. The last case
  // lists the worse viewer first, so simply taking the first one would fail.
  const SCase cases[] = {
      {"ahead", {ahead}, base + 100.0f * perFoot},
      {"behind", {behind}, 5.0f * base + 50.0f * perFoot},
      {"both", {behind, ahead}, base + 100.0f * perFoot},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    viewers.m_nViewerCount = static_cast<int>(c.viewers.size());
    for (size_t i = 0; i < c.viewers.size(); ++i) viewers.m_apoViewerActors[i] = c.viewers[i];
    EXPECT_NEAR(seen->getNetworkPriority(viewers), c.expected, 1e-3f);
  }
}

TEST_F(GameActor, ANetworkCreatedActorIsPutInTheGame) {
  CGameTestActor* actor = new CGameTestActor;
  // Read before the call, since being put in the game uses up this number for the name.
  const int next = CActor::dynamicCreatedNameID;
  actor->onNetworkCreated(false);
  EXPECT_EQ(std::string(actor->getName()), "DynamicCreated_" + std::to_string(next));
  EXPECT_NE(actor->getActorFlags() & CActorBase::kFlagDynamic, 0u);
  EXPECT_EQ(m_poGame->findActorByName(actor->getName()), actor);
}

TEST_F(GameActor, ScriptMethodsOnANullObjectFailTheScript) {
  // A key spells out the whole signature, with the object's class in braces ahead of the
  // arguments, and must match the exported text exactly to be found.
  const struct {
    const char* key;
    const char* message;
  } cases[] = {
      {"void CActor::activate{@CActor}()", "CActor::activate - called on NULL object"},
      {"void CActor::vSetGameActorFlag{@CActor}(int,bool)", "CActor::vSetGameActorFlag - called on NULL object"},
      {"void CActor::vSetGameActorFlagPoleSwing{@CActor}(bool)",
       "CActor::vSetGameActorFlagPoleSwing - called on NULL object"},
      {"void CActor::vMaterialSwap{@CActor}(string,string)", "CActor::vMaterialSwap - called on NULL object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const OstrelExport* method = OstrelVirtualMachine::findExport(c.key);
    ASSERT_NE(method, nullptr);
    int bytes = 0;
    OstrelNativeFunction native = OstrelVirtualMachine::findNative(static_cast<uint32_t>(method->value), &bytes);
    ASSERT_NE(native, nullptr);
    // A block of zeros makes the object word null; the remaining arguments are zero as well.
    uint32_t block[4] = {0, 0, 0, 0};
    // The code is static and would still hold -10 from the case before, which would let a method
    // that reports nothing pass.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    native(block);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message);
  }
}

}  // namespace
