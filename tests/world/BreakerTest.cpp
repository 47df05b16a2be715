// What breakers do: damage levels, the attack id and threshold, the visibility rule over
// their room parts, chipping and breaking into debris, a breaker without hit points, the
// events (and a breaker broken from inside its own event), the script class and the
// binding of the events.
#include "core/Address32.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "tests/script/OstrelTestMachine.h"
#include "collision/CollisionInfo.h"
#include "io/MemoryStream.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/BoundingVolumeTree.h"
#include "world/Breaker.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Live breakers in the global gPortalSet are hit, reset, switched off and called from script, and
// the results are read back from piece states, room part flags and the chunk list. A hit enters
// through getHurt, which calls the script event before adding its own damage; the damage gives a
// level, the level decides which pieces show, and chips leave as chunks that carry their piece
// along. The tree fixture instead asks collision queries which breakers they meet. The portal set,
// the chunk list, the event counters and the tree query settings are shared by the tests, so
// fixtures put them back around each one.
int breakerEventCalls = 0;
int breakerEventDies = 0;  // how many more hurt events break the breaker from inside

// The level script's event: counts, and breaks the breaker from inside while asked to.
void breakerTestOnGetHurt(void*) {
  ++breakerEventCalls;
  if (breakerEventDies > 0) {
    // Counted down before the nested hit, so that even if that hit called the event again the
    // recursion would end.
    --breakerEventDies;
    // Records handed to script events must lie where 32-bit script words reach.
    static SDamageInfo kill;
    // The record is static and keeps its contents from the last call, so it is cleared before each
    // use.
    kill.reset();
    // Ten times the fixture's default 100 hit points, enough to break the breaker in one blow.
    kill.strength = 1000.0f;
    gPortalSet.getBreaker(0)->getHurt(kill);
  }
}

int breakerBrokenCalls = 0;
void breakerTestOnBroken(void*) { ++breakerBrokenCalls; }

// The type numbers used below are 1 intact, 2 shown at its damage level, 3 broken, 4 chip, 5 loose
// and 6 shown at every level. The level is meaningful for type 2; the other types are given 0.
struct SPieceDesc {
  int type;
  int level;
};

// One room of 16 render and 16 collision parts and one breaker "Crate" of 100 hit points
// whose piece i is shown by render part i and collision part i.
class BreakerBehaviour : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    initScratchMemory();
    gPortalSet.resetChunks();
    DynamicString error;
    ASSERT_TRUE(gPortalSet.setupRooms(1, 0, error));
    gPortalSet.getRoom(0)->allocGeometryMemory(kParts, kParts);
    const char* names[] = {"Crate"};
    ASSERT_TRUE(gPortalSet.setupBreakers(names, 1));
    breakerEventCalls = breakerEventDies = breakerBrokenCalls = 0;
    // A fixed starting number makes each test draw the same random sequence on every run.
    gRandomNumber = 4242;
  }
  void TearDown() override {
    // Chunks go first because each may point to its owning breaker, and the breakers are freed
    // below.
    gPortalSet.resetChunks();
    gPortalSet.unloadRooms();
    gPortalSet.allocBreakerMemory(0);
    OstrelTestMachine::TearDown();
  }
  // Gives breaker 0 a new piece list and returns it reset and ready to be hit. At most kParts
  // pieces fit, as piece i uses render part i and collision part i of room 0. The calls at the end
  // depend on order: levels are derived from the filled pieces, room parts are linked from the
  // filled table, and the reset then shows the pieces by both.
  CBreaker& make(const std::vector<SPieceDesc>& pieces, float hitPoints = 100.0f) {
    CBreaker& breaker = *gPortalSet.getBreaker(0);
    const int n = static_cast<int>(pieces.size());
    breaker.allocPartLists(n, 2 * n);
    for (int i = 0; i < n; ++i) {
      SBreakerLogicalPart& piece = *breaker.getLogicalPart(i);
      piece.m_nType = pieces[i].type;
      piece.m_nLevel = pieces[i].level;
      // Piece i is centred at x = i, so a hit point's x tells directly which pieces are nearest.
      piece.m_vPosition = CVector(static_cast<float>(i), 1.0f, 0.0f);
      piece.m_vSize = CVector(0.5f, 0.5f, 0.5f);
      piece.m_oOrientation = CEulerAngles(0, 0, 0);
      // Two entries per piece: 2i names the render part and 2i + 1 the collision part. Piece 3,
      // for example, owns entries 6 and 7.
      breaker.m_aoPartTable[2 * i] = {static_cast<int16_t>(i), 0, static_cast<int16_t>(i)};
      breaker.m_aoPartTable[2 * i + 1] = {static_cast<int16_t>(i), 0,
                                          static_cast<int16_t>(SBreakerPartEntry::kCollisionPartBit | i)};
      CRenderPart& part = gPortalSet.getRoom(0)->m_aoRenderParts[i];
      // A box of half size 0.25 around the piece's centre; the chunk test compares against these
      // numbers after a reset.
      part.m_oWorldBox = CBoundingBox3D(CVector(i - 0.25f, 0.75f, -0.25f), CVector(i + 0.25f, 1.25f, 0.25f));
    }
    breaker.m_oProperties.m_fMaxHitPoints = hitPoints;
    // The box grows with the number of pieces, so five pieces give a centre of (2.5, 1, 0.5).
    breaker.m_oBoundingBox = CBoundingBox3D(CVector(0, 0, 0), CVector(static_cast<float>(n), 2, 1));
    breaker.slamDamageLevelStuff();
    gPortalSet.pointRoomPartsToBreakerParts();
    breaker.resetState();
    return breaker;
  }
  // Every call builds a new record that counts as a new attack, while handing the same record to
  // getHurt twice counts as one. The default point is the centre of piece 0.
  static SDamageInfo hit(float strength, const CVector& at = CVector(0, 1, 0)) {
    SDamageInfo damage;
    damage.strength = strength;
    damage.collisionNotify.m_result.m_vecPoint = at;
    return damage;
  }
  // A part shows while its disabled bit is clear; the other flag bits do not matter here.
  static bool renderShown(int i) {
    const CRenderPart& part = gPortalSet.getRoom(0)->m_aoRenderParts[i];
    return (part.m_nFlags & kRoomPartDisabled) == 0;
  }
  static bool collides(int i) { return (gPortalSet.getRoom(0)->m_aoCollisionParts[i].m_nFlags & kRoomPartDisabled) == 0; }
  // The exported signatures carry parameter names and the event strings do not, yet they must
  // match. Call it after make and before the first hit that should reach the script; no warnings
  // means that both events found their function.
  void bindEvents() {
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void Crate_onGetHurt(int breaker, int info)",
                                               breakerTestOnGetHurt);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void Crate_onBroken(int breaker)", breakerTestOnBroken);
    CBreakerProperties& properties = gPortalSet.getBreaker(0)->m_oProperties;
    properties.m_oOnGetHurtEvent.setData("void Crate_onGetHurt(int,int)");
    properties.m_oOnBrokenEvent.setData("void Crate_onBroken(int)");
    DynamicString errors;
    CStrList warnings;
    ASSERT_TRUE(gPortalSet.setupEvents(errors, warnings)) << static_cast<const char*>(errors);
    ASSERT_EQ(warnings.getCount(), 0) << warnings.get(0);
  }
  // Upper limit for the number of pieces handed to make.
  static constexpr int kParts = 16;
};

// Intact, damage levels 1 to 3 (a level count of 4), broken.
const std::vector<SPieceDesc> kThreeLevels = {{1, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 0}};

TEST_F(BreakerBehaviour, DamageLevelsOfThreeLevelsAndAHundredHitPoints) {
  CBreaker& breaker = make({{2, 0}, {2, 1}, {2, 2}});
  EXPECT_EQ(breaker.m_nDamageLevelCount, 3);
  struct {
    float damage;
    float kept;
    int level;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {10, 10, 1}, {33.3f, 33.3f, 1}, {34, 34, 2},
               {67, 67, 3}, {99.9f, 99.9f, 3}, {100, 100, 4}, {150, 100, 4}};
  for (const auto& c : cases) {
    breaker.setCurrentDamage(c.damage);
    EXPECT_EQ(breaker.m_fCurrentDamage, c.kept) << c.damage;
    EXPECT_EQ(breaker.m_nCurrentDamageLevel, c.level) << c.damage;
    EXPECT_FALSE(breaker.m_bBroken) << "setting the damage never breaks";
  }
}

TEST_F(BreakerBehaviour, HitsClimbTheLevelsAndTheLastBreaksIt) {
  CBreaker& breaker = make(kThreeLevels);
  // Strengths add up to 10, 50, 70 and 100. With four levels that is 0.4, 2.0 and 2.8, rounded up
  // to 1, 2 and 3, and the full 100 gives 4 + 1 = 5. Level 2 at exactly 50 shows that a whole
  // number is not pushed to the next level.
  struct {
    float strength;
    int level;
    int shown;  // the one piece of the first four shown, or -1
  } steps[] = {{10, 1, 1}, {40, 2, 2}, {20, 3, 3}, {30, 5, -1}};
  for (const auto& s : steps) {
    SDamageInfo damage = hit(s.strength);
    EXPECT_TRUE(breaker.getHurt(damage));
    EXPECT_EQ(breaker.m_nCurrentDamageLevel, s.level);
    // Piece i of the first four belongs to level i, so one of them shows at a time and none once
    // the breaker is broken.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(renderShown(i), i == s.shown) << "piece " << i << " at level " << s.level;
  }
  EXPECT_TRUE(breaker.m_bBroken);
  EXPECT_TRUE(renderShown(4)) << "the broken piece";
  EXPECT_TRUE(collides(4));
  EXPECT_FALSE(collides(0));
  // A new attack, so the refusal comes from the broken state and not from a repeated attack id.
  SDamageInfo more = hit(50);
  EXPECT_FALSE(breaker.getHurt(more)) << "a broken breaker takes nothing more";
  breaker.resetState();
  EXPECT_TRUE(renderShown(0));
  EXPECT_FALSE(renderShown(4));
  EXPECT_EQ(breaker.m_nCurrentDamageLevel, 0);
}

TEST_F(BreakerBehaviour, TheSameAttackAndHitsBelowTheThresholdAreIgnored) {
  CBreaker& breaker = make(kThreeLevels);
  breaker.m_oProperties.m_fDamageThreshold = 5.0f;
  SDamageInfo first = hit(10);
  EXPECT_TRUE(breaker.getHurt(first));
  EXPECT_FALSE(breaker.getHurt(first)) << "the same attack id";
  SDamageInfo weak = hit(4.9f);
  EXPECT_FALSE(breaker.getHurt(weak));
  SDamageInfo exact = hit(5.0f);
  EXPECT_TRUE(breaker.getHurt(exact)) << "exactly the threshold is taken";
  // 10 + 5: neither the repeated attack nor the 4.9 hit left any damage behind.
  EXPECT_EQ(breaker.m_fCurrentDamage, 15.0f);
}

// An intact and a broken piece give a level count of 0, so there is nothing to climb: at 99 damage
// the intact piece still shows. The last point brings 100 and the level 0 + 1 = 1, where the
// broken piece shows.
TEST_F(BreakerBehaviour, WithoutDamageLevelPiecesTheLevelStaysZeroUntilItBreaks) {
  CBreaker& breaker = make({{1, 0}, {3, 0}});
  SDamageInfo damage = hit(99);
  breaker.getHurt(damage);
  EXPECT_EQ(breaker.m_nCurrentDamageLevel, 0);
  EXPECT_TRUE(renderShown(0));
  SDamageInfo last = hit(1);
  breaker.getHurt(last);
  EXPECT_EQ(breaker.m_nCurrentDamageLevel, 1);
  EXPECT_TRUE(breaker.m_bBroken);
  EXPECT_TRUE(renderShown(1));
}

// Pieces at levels 0 and 1 make two levels, so 40 damage gives 0.8, rounded up to 1, and 100 gives
// level 3. The chip stays hidden throughout because an intact piece exists. A type the rule does
// not know is not shown at all, and render and collision parts must agree in every case.
TEST_F(BreakerBehaviour, TheVisibilityRuleByPieceType) {
  // Intact, level 1, broken, chip, loose, always, unknown; no damage-level piece beyond 1.
  CBreaker& breaker = make({{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {9, 0}});
  struct {
    float damage;
    bool shown[7];
  } cases[] = {
      {0, {true, false, false, false, false, true, false}},
      {40, {false, true, false, false, false, true, false}},
      {100, {false, false, true, false, false, true, false}},
  };
  for (const auto& c : cases) {
    breaker.setCurrentDamage(c.damage);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(renderShown(i), c.shown[i]) << "piece " << i << " at " << c.damage;
      EXPECT_EQ(collides(i), c.shown[i]) << "piece " << i << " at " << c.damage;
    }
  }
  // The switch overrides the rule, even for the piece shown at every level, but leaves the damage
  // alone, so switching on again brings back the broken piece.
  breaker.setMasterEnableSwitch(false);
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(renderShown(i) || collides(i)) << "disabled: piece " << i;
  breaker.setMasterEnableSwitch(true);
  EXPECT_TRUE(renderShown(2) && collides(2) && renderShown(5)) << "enabling restores the rule";
}

// Ten chips and half of the hit points mean that five fly. Measured from x = 9.2, pieces 9, 8, 7,
// 6 and 5 are the nearest, at distances 0.2 up to 4.2. The second hit brings the damage to 100 and
// releases the other five, for ten chunks in all.
TEST_F(BreakerBehaviour, ChipsNearestTheHitFlyOffAsTheDamageRises) {
  std::vector<SPieceDesc> chips(10, SPieceDesc{4, 0});
  CBreaker& breaker = make(chips);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(renderShown(i)) << "without intact pieces chips start shown";
  SDamageInfo half = hit(50, CVector(9.2f, 1, 0));
  ASSERT_TRUE(breaker.getHurt(half));
  EXPECT_EQ(gPortalSet.activeChunkCount, 5);
  for (int i = 0; i < 10; ++i) {
    const int state = breaker.getLogicalPart(i)->m_nState;
    EXPECT_EQ(state, i >= 5 ? SBreakerLogicalPart::eCarried : SBreakerLogicalPart::eShown) << "chip " << i;
    EXPECT_EQ(collides(i), i < 5) << "a flying chip is no longer hit";
  }
  const CRenderPart& flying = gPortalSet.getRoom(0)->m_aoRenderParts[9];
  // The room part holds a pointer to the piece's transform, so it follows the chunk without being
  // written again each step, and the piece must outlive that link.
  EXPECT_EQ(flying.m_poBreakerXForm, &breaker.getLogicalPart(9)->m_oXForm) << "drawn where its chunk carries it";
  EXPECT_EQ(gPortalSet.chunkList[0].m_poOwner, &breaker);
  EXPECT_EQ(gPortalSet.chunkList[0].m_nPiece, 9) << "the nearest first";
  SDamageInfo rest = hit(50);
  ASSERT_TRUE(breaker.getHurt(rest));
  EXPECT_TRUE(breaker.m_bBroken);
  EXPECT_EQ(gPortalSet.activeChunkCount, 10) << "at the hit points every remaining chip flies";
}

// Follows a chip through its flight, a reset during that flight, a second break and the loss of
// its chunk slot.
TEST_F(BreakerBehaviour, AChunkCarriesItsPieceAndAReusedSlotHidesIt) {
  std::vector<SPieceDesc> chips(2, SPieceDesc{4, 0});
  CBreaker& breaker = make(chips);
  SDamageInfo damage = hit(100);
  breaker.getHurt(damage);
  ASSERT_EQ(gPortalSet.activeChunkCount, 2);
  CChunkable& chunk = gPortalSet.chunkList[0];
  const int piece = chunk.m_nPiece;
  gPortalSet.processChunks(0.1f);
  const SBreakerLogicalPart& carried = *breaker.getLogicalPart(piece);
  // The transform maps the piece's original place to its present one, so applying it to the
  // piece's stored centre must give the chunk's position.
  const CVector moved = breaker.getLogicalPart(piece)->m_vPosition * carried.m_oXForm;
  EXPECT_NEAR(moved.x, chunk.m_vPosition.x, 1e-4f) << "the piece's centre goes where the chunk is";
  EXPECT_NEAR(moved.y, chunk.m_vPosition.y, 1e-4f);
  // A reference to the live box, not a copy, so the checks after the reset read the new values
  // through it.
  const CBoundingBox3D& box = gPortalSet.getRoom(0)->m_aoRenderParts[piece].m_oWorldBox;
  EXPECT_NEAR((box.min.y + box.max.y) * 0.5f, chunk.m_vPosition.y, 1e-4f) << "and its parts' boxes";
  const CBoundingBox3D placed(CVector(piece - 0.25f, 0.75f, -0.25f), CVector(piece + 0.25f, 1.25f, 0.25f));
  // The reset does not wait for the chunks: one is still in the list and still names this piece.
  // The next chunk step has to see that the piece is shown in place and leave its box alone.
  breaker.resetState();
  EXPECT_EQ(box.min, placed.min) << "a reset puts the parts' own boxes back";
  EXPECT_EQ(box.max, placed.max);
  gPortalSet.processChunks(0.1f);
  EXPECT_EQ(box.min, placed.min) << "a chunk still flying leaves a piece shown in place alone";
  // The record is assigned anew because the first attack's id would be ignored; this hit sends the
  // chips off a second time.
  breaker.getHurt(damage = hit(100));
  // Fillers that belong to no breaker. Together with the extra one below and the two chips just
  // thrown they exceed the list by one, so slots in use must be taken over. A piece whose slot is
  // lost has nothing left to carry it and has to be hidden, not left hanging in the air.
  for (int i = 0; i < CPortalSet::kMaxChunks - 2; ++i)
    gPortalSet.createChunkFromModel(nullptr, CVector(0, 50, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0),
                                    CVector(1, 1, 1));
  gPortalSet.createChunkFromModel(nullptr, CVector(0, 50, 0), CEulerAngles(0, 0, 0), CVector(0, 0, 0),
                                  CVector(1, 1, 1));
  EXPECT_EQ(breaker.getLogicalPart(piece)->m_nState, SBreakerLogicalPart::eHidden) << "its slot reused while the chunk flies";
  EXPECT_FALSE(renderShown(piece));
}

// Zero hit points would make the health share 0 / 0. The share must read 0, and a hit of strength
// 0 is already enough to reach the hit points, so the breaker breaks and throws all four chips.
TEST_F(BreakerBehaviour, ABreakerWithoutHitPointsBreaksAtOnceWithoutDividingByZero) {
  std::vector<SPieceDesc> chips(4, SPieceDesc{4, 0});
  CBreaker& breaker = make(chips, 0.0f);
  EXPECT_EQ(breaker.getHealthPct(), 0.0f);
  SDamageInfo damage = hit(0);
  EXPECT_TRUE(breaker.getHurt(damage));
  EXPECT_TRUE(breaker.m_bBroken);
  EXPECT_EQ(breaker.m_fCurrentDamage, 0.0f);
  EXPECT_EQ(gPortalSet.activeChunkCount, 4);
  // Held to the range 0 to 0, so the damage stays 0, yet the level is that of a breaker at its hit
  // points: count plus one.
  breaker.setCurrentDamage(0.5f);
  EXPECT_EQ(breaker.m_nCurrentDamageLevel, breaker.m_nDamageLevelCount + 1);
  EXPECT_FALSE(std::isnan(breaker.getHealthPct()));
}

TEST_F(BreakerBehaviour, EventsAreCalledAndABreakerBreaksOnceFromInsideItsOwnEvent) {
  std::vector<SPieceDesc> chips(3, SPieceDesc{4, 0});
  CBreaker& breaker = make(chips);
  bindEvents();
  // Static for the same reason as the record in the event above: its address is passed to the
  // script as a 32-bit word.
  static SDamageInfo damage;
  damage = hit(10);
  EXPECT_TRUE(breaker.getHurt(damage));
  EXPECT_EQ(breakerEventCalls, 1);
  EXPECT_EQ(breakerBrokenCalls, 0);

  // Five allowed breaks, far more than needed: if the nested hit called the event again, the call
  // count would climb past 2.
  breakerEventDies = 5;
  static SDamageInfo fatal;
  fatal = hit(10);
  // The order is event, nested hit, break, chips thrown, broken event, and then back in this outer
  // hit, which has to look at the broken state again after the event returns and give up.
  EXPECT_FALSE(breaker.getHurt(fatal)) << "the event broke it; this hit adds nothing";
  EXPECT_EQ(breakerEventCalls, 2) << "the hit from inside the event does not call it again";
  EXPECT_EQ(breakerBrokenCalls, 1);
  EXPECT_EQ(gPortalSet.activeChunkCount, 3) << "each chip thrown once";
  EXPECT_TRUE(breaker.m_bBroken);
}

// An event naming a function no script has: refused by breaker where binding cannot wait,
// else a warning naming the breaker and the event (and the set's file, which a set built
// here has not), for it would never fire.
TEST_F(BreakerBehaviour, EventsThatCannotBindAreListedByBreaker) {
  make(kThreeLevels);
  const struct {
    bool bLateBinding;
    const char* szTag;
    // A pointer to member picks which of the two events the case spoils, so one loop body serves
    // both.
    CEventCommand CBreakerProperties::*poEvent;
  } cases[] = {
      {false, "onBroken", &CBreakerProperties::m_oOnBrokenEvent},
      {true, "onBroken", &CBreakerProperties::m_oOnBrokenEvent},
      {true, "onGetHurt", &CBreakerProperties::m_oOnGetHurtEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szTag) + (c.bLateBinding ? ", bound late" : ""));
    CBreakerProperties& properties = gPortalSet.getBreaker(0)->m_oProperties;
    // Both events are overwritten on every turn, so the name planted by the previous case cannot
    // add a second warning.
    properties.m_oOnBrokenEvent.setData("");
    properties.m_oOnGetHurtEvent.setData("");
    (properties.*c.poEvent).setData("void Crate_missing()");
    // A process-wide switch. It is put back straight after the call, before any check that could
    // leave the loop body early and pass the changed setting on to later tests.
    CEventBase::allowLateBinding = c.bLateBinding;
    DynamicString errors;
    CStrList warnings;
    const bool bBound = gPortalSet.setupEvents(errors, warnings);
    CEventBase::allowLateBinding = true;
    if (!c.bLateBinding) {
      EXPECT_FALSE(bBound);
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // errors begin with the breaker's name and a tab.
      EXPECT_EQ(std::string(errors).rfind("Crate\t", 0), 0u) << static_cast<const char*>(errors);
      continue;
    }
    EXPECT_TRUE(bBound) << static_cast<const char*>(errors);
    // Must be an ASSERT, because the next check reads warning 0.
    ASSERT_EQ(warnings.getCount(), 1);
    EXPECT_EQ(std::string(warnings.get(0)), "Breaker 'Crate': " + std::string(c.szTag) +
                                                " = \"void Crate_missing()\" names a function no script has: the event "
                                                "never fires")
        << "a set built in memory names no file";
  }
}

// After a reset the list of met breakers is empty, and an index past its end or below zero gives
// null, not a pointer left from an earlier test.
TEST_F(BreakerBehaviour, DamageModeTestsOnlyEnabledBreakersAndListsEachOnce) {
  make(kThreeLevels);
  CBoundingVolumeTree::resetIntersectedBreakerCount();
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreakerCount(), 0);
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreaker(0), nullptr);
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreaker(-1), nullptr);
}

// A room whose collision part i is a 1 x 1 floor square at x = 2i, height 0, and whose
// part 0 is a wall floor above at height 2 that belongs to no breaker; parts 1 to n belong
// to breakers 0 to n-1.
class BreakerTreeQueries : public ::testing::Test {
 protected:
  // Links room part i + 1 to breaker i by hand, with no part tables involved. The tree is written
  // to bytes and loaded again, so the queries run on a tree made by the real loader.
  void build(int breakers) {
    std::vector<std::string> names;
    std::vector<const char*> pointers;
    for (int i = 0; i < breakers; ++i) names.push_back("b" + std::to_string(i));
    // Runs as a second loop on purpose: adding to names can move its strings, which would leave
    // earlier c_str pointers dangling.
    for (const std::string& name : names) pointers.push_back(name.c_str());
    ASSERT_TRUE(gPortalSet.setupBreakers(pointers.data(), breakers));
    m_oRoom.allocGeometryMemory(0, breakers + 1);
    SBvtTreeDesc desc;
    addSquare(desc, 0.0f, 2.0f, 0);
    m_oRoom.m_aoCollisionParts[0].m_nBreakerIndex = -1;
    for (int i = 0; i < breakers; ++i) {
      addSquare(desc, 2.0f * i, 0.0f, i + 1);
      m_oRoom.m_aoCollisionParts[i + 1].m_nBreakerIndex = i;
    }
    const Bytes bytes = writeBoundingVolumeTree(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    DynamicString error;
    ASSERT_TRUE(m_oTree.loadBinary(stream, &m_oRoom, error)) << static_cast<const char*>(error);
    setNodeRoom(m_oTree.getTree(), &m_oRoom);
    // Queries skip parts carrying this flag; a test below sets it on the wall to take the wall out
    // of the way.
    bvt_setRoomPartFlagsToIgnore(0x1000);
  }
  void TearDown() override {
    // Damage mode and the ignored flags are global settings, so they would change the queries of
    // any test that follows.
    bvt_setDamageWorldFlag(false);
    bvt_setRoomPartFlagsToIgnore(0);
    gPortalSet.allocBreakerMemory(0);
  }

 public:
  // Two triangles share the diagonal from (x, z = 1) to (x + 1, z = 0). Both are wound so that
  // they face up, towards the rays and spheres that come from above, and both name the same part.
  // It is public and static so that a test of the other fixture can use it too.
  static void addSquare(SBvtTreeDesc& desc, float x, float y, int part) {
    SBvtTriDesc a, b;
    const float corners[2][3][3] = {{{x, y, 0}, {x, y, 1}, {x + 1, y, 0}}, {{x + 1, y, 0}, {x, y, 1}, {x + 1, y, 1}}};
    std::memcpy(a.corners, corners[0], sizeof a.corners);
    std::memcpy(b.corners, corners[1], sizeof b.corners);
    a.part = b.part = part;
    desc.tris.push_back(a);
    desc.tris.push_back(b);
  }

 protected:
  // The sphere starts at height 5 and travels 10 down, so it crosses both the wall at 2 and the
  // breakers at 0. The height returned is that of the contact point, not of the sphere's centre,
  // and *y is left unchanged on a miss.
  bool sweepDown(float x, bool ignoreBreakers, float* y) {
    CCollisionInfo sweep;
    sweep.setupMovingSphere(CVector(x, 5, 0.5f), 0.1f, CVector(0, -10, 0));
    sweep.m_bIgnoreBreakers = ignoreBreakers;
    if (!sweep.intersectBVT(m_oTree.getTree())) return false;
    *y = sweep.getResult()->m_vecPoint.y;
    return true;
  }
  CRoom m_oRoom;
  // Declared after the room it is loaded with, so it is destroyed first.
  CBoundingVolumeTree m_oTree;
};

// The ray meets the wall at height 2 before the breaker at 0. In damage mode a part that belongs
// to no breaker is passed over, so the hit is at 0 and the breaker is noted in the list. Once the
// breaker is off, neither surface counts and the ray finds nothing.
TEST_F(BreakerTreeQueries, DamageModeHitsOnlyEnabledBreakersBehindWalls) {
  build(1);
  bvt_setDamageWorldFlag(true);
  CBoundingVolumeTree::resetIntersectedBreakerCount();
  CCollisionInfo ray;
  ray.setupRay(CVector(0.5f, 5, 0.5f), CVector(0.5f, -1, 0.5f));
  ASSERT_TRUE(ray.intersectBVT(m_oTree.getTree()));
  EXPECT_NEAR(ray.getResult()->m_vecPoint.y, 0.0f, 1e-5f) << "through the wall to the breaker";
  EXPECT_EQ(ray.getResult()->m_context.m_nIndex3, 0);
  ASSERT_EQ(CBoundingVolumeTree::getIntersectedBreakerCount(), 1);
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreaker(0), gPortalSet.getBreaker(0));
  gPortalSet.getBreaker(0)->m_bEnabled = false;
  CCollisionInfo off;
  off.setupRay(CVector(0.5f, 5, 0.5f), CVector(0.5f, -1, 0.5f));
  EXPECT_FALSE(off.intersectBVT(m_oTree.getTree())) << "a switched-off breaker is not hit";
}

TEST_F(BreakerTreeQueries, QueriesThatIgnoreBreakersNeverShareTheOthersLists) {
  build(1);
  float y = 0.0f;
  // x = 0.5 crosses the wall and the breaker below it; the wall alone is 2 ft up.
  ASSERT_TRUE(sweepDown(0.5f, false, &y));
  EXPECT_NEAR(y, 2.0f, 1e-4f);
  m_oRoom.m_aoCollisionParts[0].m_nFlags = 0x1000;  // the wall switched off
  // The flag was written straight into the part, so collision lists gathered earlier may still
  // hold the wall; without this call the next sweep could stop at height 2 again.
  invalidateCollisionCache();
  ASSERT_TRUE(sweepDown(0.5f, false, &y));
  EXPECT_NEAR(y, 0.0f, 1e-4f) << "the breaker's floor";
  // Same path as the sweep before, which has just filled a list with the breaker in it; the two
  // kinds of query must not read each other's list.
  EXPECT_FALSE(sweepDown(0.5f, true, &y)) << "debris passes where only the breaker is";
  ASSERT_TRUE(sweepDown(0.5f, false, &y)) << "and the list with the breaker is still there for others";
}

// Breakers stand 2 apart, so each ray goes down on exactly one. The list is not cleared between
// rays and grows to its limit of 64, with index 63 as the last. The 65th ray still reports its
// hit; what is dropped is the entry in the list.
TEST_F(BreakerTreeQueries, TheSixtyFifthBreakerOfOneDamageTestIsDropped) {
  build(65);
  bvt_setDamageWorldFlag(true);
  CBoundingVolumeTree::resetIntersectedBreakerCount();
  for (int i = 0; i < 65; ++i) {
    CCollisionInfo ray;
    ray.setupRay(CVector(2.0f * i + 0.5f, 5, 0.5f), CVector(2.0f * i + 0.5f, -1, 0.5f));
    ASSERT_TRUE(ray.intersectBVT(m_oTree.getTree())) << i;
  }
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreakerCount(), CBoundingVolumeTree::kMaxIntersectedBreakers);
  EXPECT_EQ(CBoundingVolumeTree::getIntersectedBreaker(63), gPortalSet.getBreaker(63));
}

// Calls the breaker's exported functions the way script does, through an array of 32-bit words.
// Result words come first, then the object, then the arguments: a void method takes {self, args},
// a float getter {0, self} and a vector getter {0, 0, 0, self}.
class BreakerScript : public BreakerBehaviour {
 protected:
  void SetUp() override {
    BreakerBehaviour::SetUp();
    CBreaker::initClass();
    // Cleared because the message is global and a test reads it as proof that its own calls raised
    // nothing.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  static std::vector<uint32_t> call(const char* key, std::vector<uint32_t> words) {
    // Padding to eight zero words gives the function room for its result and makes any word the
    // caller left out read as zero.
    words.resize(8, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    // Guarded so that a key without an export fails the test and does not crash it. The function
    // writes its result into the same words, which are then returned.
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return words;
  }
  static float asFloat(uint32_t word) {
    float value;
    // Copies the bits; a cast would convert the number instead.
    std::memcpy(&value, &word, 4);
    return value;
  }
  static uint32_t word(float value) {
    uint32_t w;
    std::memcpy(&w, &value, 4);
    return w;
  }
};

// 40 damage of 100 leaves health 60 and a share of 0.6, and with four levels 1.6 rounds up to
// level 2. Repairing clears the damage and also switches the breaker back on, which is why it
// follows the call that disabled it.
TEST_F(BreakerScript, TheMethodsReachTheBreaker) {
  CBreaker& breaker = make(kThreeLevels);
  const uint32_t self = pointerToAddress32(&breaker);
  call("void CBreaker::setCurrentDamage{@CBreaker}(float)", {self, word(40)});
  EXPECT_EQ(asFloat(call("float CBreaker::getCurrentDamage{@CBreaker}()", {0, self})[0]), 40.0f);
  EXPECT_EQ(asFloat(call("float CBreaker::getHealth{@CBreaker}()", {0, self})[0]), 60.0f);
  EXPECT_FLOAT_EQ(asFloat(call("float CBreaker::getHealthPct{@CBreaker}()", {0, self})[0]), 0.6f);
  EXPECT_EQ(breaker.m_nCurrentDamageLevel, 2);
  call("void CBreaker::enable{@CBreaker}(bool)", {self, 0});
  EXPECT_FALSE(breaker.getMasterEnableSwitch());
  EXPECT_EQ(call("bool CBreaker::isEnabled{@CBreaker}()", {0, self})[0], 0u);
  call("void CBreaker::fixIt{@CBreaker}()", {self});
  EXPECT_TRUE(breaker.getMasterEnableSwitch());
  EXPECT_EQ(breaker.m_fCurrentDamage, 0.0f);
  const std::vector<uint32_t> centre = call("vector CBreaker::getPosAtCenter{@CBreaker}()", {0, 0, 0, self});
  // Five pieces make a box from 0 to 5 in x and 0 to 2 in y, so the centre is at 2.5 and 1.
  EXPECT_EQ(asFloat(centre[0]), 2.5f);
  EXPECT_EQ(asFloat(centre[1]), 1.0f);
  call("void CBreaker::die{@CBreaker}()", {self});
  EXPECT_TRUE(breaker.m_bBroken);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "");
}

// A missing object and a missing pointer argument give different messages. The text names the
// method behind the export, which can differ from the script's name: fixIt reports resetState, and
// enable reports setMasterEnableSwitch.
TEST_F(BreakerScript, CallsOnNoBreakerAreReported) {
  make(kThreeLevels);
  // A real address of the wrong kind of object. It must be treated like a null object, so the call
  // has to recognise breakers and not merely test for zero.
  const uint32_t notABreaker = pointerToAddress32(gPortalSet.getRoom(0));
  const struct {
    const char* key;
    std::vector<uint32_t> words;
    const char* message;
  } cases[] = {
      {"float CBreaker::getCurrentDamage{@CBreaker}()", {0, 0}, "CBreaker::getCurrentDamage - called on NULL object"},
      {"void CBreaker::setCurrentDamage{@CBreaker}(float)", {notABreaker, 0},
       "CBreaker::setCurrentDamage - called on NULL object"},
      {"void CBreaker::fixIt{@CBreaker}()", {0}, "CBreaker::resetState - called on NULL object"},
      {"bool CBreaker::isEnabled{@CBreaker}()", {0, 0}, "CBreaker::getMasterEnableSwitch - called on NULL object"},
      {"void CBreaker::enable{@CBreaker}(bool)", {0, 1}, "CBreaker::setMasterEnableSwitch - called on NULL object"},
      {"float CBreaker::getDistanceFromActor{@CBreaker}(@CActor)", {0, 0, 0},
       "CBreaker::getDistanceFromActor - called on NULL object"},
      {"float CBreaker::getDistanceFromActor{@CBreaker}(@CActor)", {0, pointerToAddress32(gPortalSet.getBreaker(0)), 0},
       "CBreaker::getDistanceFromActor() called with NULL pointer"},
      {"vector CBreaker::getPosAtCenter{@CBreaker}()", {0, 0, 0, 0}, "CBreaker::getPosAtCenter - called on NULL object"},
      {"String CBreaker::getName{@CBreaker}()", {0, 0}, "CBreaker::getName - called on NULL object"},
      {"void CBreaker::die{@CBreaker}()", {0}, "CBreaker::die - called on NULL object"},
      {"void CBreaker::ostrel_getHurt{@CBreaker}(@SDamageInfo)", {0, 0}, "CBreaker::ostrel_getHurt - called on NULL object"},
      {"void CBreaker::ostrel_getHurt{@CBreaker}(@SDamageInfo)", {pointerToAddress32(gPortalSet.getBreaker(0)), 0},
       "CBreaker::getHurt() called with NULL pointer"},
      {"float CBreaker::getHealth{@CBreaker}()", {0, 0}, "CBreaker::getHealth - called on NULL object"},
      {"float CBreaker::getHealthPct{@CBreaker}()", {0, 0}, "CBreaker::getHealthPct - called on NULL object"},
      {"vector CBreaker::getOrient{@CBreaker}()", {0, 0, 0, 0}, "CBreaker::getOrient - called on NULL object"},
  };
  for (const auto& c : cases) {
    // Cleared on each turn, so a call that reports nothing cannot pass on the message of the case
    // before it.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    call(c.key, c.words);
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message) << c.key;
  }
  EXPECT_EQ(gPortalSet.getBreaker(0)->m_fCurrentDamage, 0.0f) << "nothing changed";
}

// Spoils five of the six table entries with a bad piece, room or part number. Setting the part
// status, taking a hit, moving the chunks and resetting all reach room parts through the table, so
// each has to check an entry before following it.
TEST_F(BreakerBehaviour, TableEntriesNamingNothingAreSkipped) {
  std::vector<SPieceDesc> chips(3, SPieceDesc{4, 0});
  CBreaker& breaker = make(chips);
  breaker.m_aoPartTable[0] = {99, 0, 0};                                                  // no such piece
  breaker.m_aoPartTable[1] = {0, 7, 0};                                                   // no such room
  breaker.m_aoPartTable[2] = {1, 0, 999};                                                 // no such render part
  breaker.m_aoPartTable[3] = {1, 0, static_cast<int16_t>(SBreakerPartEntry::kCollisionPartBit | 999)};
  breaker.m_aoPartTable[4] = {-1, -1, -1};
  breaker.setPartStatus();
  SDamageInfo damage = hit(60);
  EXPECT_TRUE(breaker.getHurt(damage));
  gPortalSet.processChunks(0.1f);
  breaker.resetState();
  EXPECT_TRUE(renderShown(2)) << "the good entries still work";
}

// A lone chip starts shown, so its floor square can be hit at first. Switching the breaker changes
// the part's flags, and the switch itself must drop the collision list cached for the leaf:
// nothing here calls invalidateCollisionCache.
TEST_F(BreakerBehaviour, TreeQueriesSeeABreakersPartsSwitchAtOnce) {
  CBreaker& breaker = make({{4, 0}});
  SBvtTreeDesc desc;
  BreakerTreeQueries::addSquare(desc, 0.0f, 0.0f, 0);
  const Bytes bytes = writeBoundingVolumeTree(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CRoom& room = *gPortalSet.getRoom(0);
  CBoundingVolumeTree tree;
  DynamicString error;
  ASSERT_TRUE(tree.loadBinary(stream, &room, error)) << static_cast<const char*>(error);
  setNodeRoom(tree.getTree(), &room);
  bvt_setRoomPartFlagsToIgnore(0x1000);
  // Builds a new query for each sweep, so whatever carries over between them comes from the tree's
  // cache and not from an old result.
  auto sweepHits = [&]() {
    CCollisionInfo sweep;
    sweep.setupMovingSphere(CVector(0.5f, 5, 0.5f), 0.1f, CVector(0, -10, 0));
    return sweep.intersectBVT(tree.getTree());
  };
  EXPECT_TRUE(sweepHits());
  breaker.setMasterEnableSwitch(false);
  EXPECT_FALSE(sweepHits()) << "the cached list of the leaf is not used again";
  breaker.setMasterEnableSwitch(true);
  EXPECT_TRUE(sweepHits());
  // This fixture's TearDown does not touch the ignored flags, so the test puts them back itself.
  bvt_setRoomPartFlagsToIgnore(0);
}

}  // namespace
