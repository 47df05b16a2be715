// The sweep-and-prune broadphase against a brute-force box test under seeded random motion,
// its limits, its pair order and the level grid.
#include "physics/Sweep.h"

#include "physics/Body.h"
#include "physics/Physics.h"
#include "tests/physics/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using SweepPair = std::pair<dxGeom*, dxGeom*>;

// The data pointer has to be a vector of SweepPair, as collide() below passes it. Pairs are
// appended in the order they arrive and with their members unswapped, because some tests check
// both orders.
void recordSweepPair(void* data, dxGeom* o1, dxGeom* o2) {
  static_cast<std::vector<SweepPair>*>(data)->push_back({o1, o2});
}

// m_aabb holds the low and high bound of each axis in turn: x at 0 and 1, y at 2 and 3, z at 4 and
// 5. The comparisons are strict, so boxes that only share a face count as touching: a high bound
// of 1 against a low bound of 1 is not a gap.
bool boxesTouch(const dxGeom* a, const dxGeom* b) {
  for (int k = 0; k < 3; ++k) {
    if (a->m_aabb[2 * k + 1] < b->m_aabb[2 * k] || b->m_aabb[2 * k + 1] < a->m_aabb[2 * k]) return false;
  }
  return true;
}

// Both directions have to agree. A geom of category 4 still fails against one whose collide bits
// are 8, even if its own collide bits are all set.
bool masksMeet(const dxGeom* a, const dxGeom* b) {
  return (a->m_nCategoryBits & b->m_nCollideBits) && (b->m_nCategoryBits & a->m_nCollideBits);
}

// A geom without a body counts as not awake, so a static geom next to a sleeping body is a stored
// pair but not a reported one.
bool awake(const dxGeom* g) { return g->m_poBody && !(g->m_poBody->m_nFlags & BODY_DISABLED); }

class SweepRules : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    // gSweepObjects is shared by all tests of the program, so slots and pairs of an earlier test
    // are cleared before this one adds geoms.
    gSweepObjects->reset();
    m_poSpace = dSweepSpaceCreate(nullptr);
  }
  void TearDown() override {
    // The space goes first, while the slot table still knows its members: destroying it also
    // destroys geoms a test left behind and gives back their slots. The reset then clears the
    // shared state.
    SpaceDestroy(m_poSpace);
    gSweepObjects->freeQuadtree();
    gSweepObjects->reset();
    PhysicsWorldTest::TearDown();
  }

  // The box takes its position from the body it is attached to. Destroying the geom does not
  // destroy the body, so tests read m_poBody before GeomDestroy and destroy the body afterwards.
  dxGeom* boxOnBody(float x, float y, float z, float fSide) {
    dxGeom* g = CreateBox(m_poSpace, fSide, fSide, fSide);
    dxBody* b = body(x, y, z);
    GeomSetBody(g, b);
    return g;
  }

  // Slots and stored pairs are brought up to date by this call, not by moving a geom. Tests
  // therefore call it even where they ignore the returned pairs.
  std::vector<SweepPair> collide() {
    std::vector<SweepPair> pairs;
    m_poSpace->collide(&pairs, recordSweepPair);
    return pairs;
  }

  // The stored pairs must be exactly the touching pairs of geoms in the broadphase whose
  // masks meet and whose bodies differ; the reported ones those with an awake body.
  void expectMatchesBruteForce(const std::vector<dxGeom*>& geoms, const std::vector<SweepPair>& reported) {
    const CPairManager& pm = gSweepObjects->m_multiBody.m_pairs;
    std::set<std::pair<dxGeom*, dxGeom*>> expectReported, gotReported;
    int nExpected = 0;
    for (size_t i = 0; i < geoms.size(); ++i) {
      for (size_t j = i + 1; j < geoms.size(); ++j) {
        dxGeom* a = geoms[i];
        dxGeom* b = geoms[j];
        // A negative slot means the geom is outside the broadphase and has no index to ask hasPair
        // about. Such a geom adds nothing to the expected set, so reporting it would fail the
        // comparison below.
        if (a->m_nSweepSlot < 0 || b->m_nSweepSlot < 0) continue;
        // The body comparison also rules out two static geoms, since both have a null body.
        const bool bExpect = boxesTouch(a, b) && masksMeet(a, b) && a->m_poBody != b->m_poBody;
        ASSERT_EQ(pm.hasPair(a->m_nSweepSlot, b->m_nSweepSlot), bExpect) << i << " " << j;
        nExpected += bExpect ? 1 : 0;
        // Disabling a geom only stops the report; the stored pair stays and is counted in
        // nExpected.
        const bool bEnabled = (a->m_nFlags & GEOM_ENABLED) && (b->m_nFlags & GEOM_ENABLED);
        // minmax puts the two pointers in a fixed order, so both sets hold a pair in the same form
        // whichever member was reported first.
        if (bExpect && bEnabled && (awake(a) || awake(b))) expectReported.insert(std::minmax(a, b));
      }
    }
    // The loop asks only about pairs of listed geoms. The total catches leftovers, such as a pair
    // that still refers to a freed slot.
    EXPECT_EQ(pm.m_nPairCount, nExpected);
    for (const SweepPair& p : reported) gotReported.insert(std::minmax(p.first, p.second));
    EXPECT_EQ(gotReported, expectReported);
    // The set swallows repeats, so equal sizes show that no pair was reported twice.
    EXPECT_EQ(gotReported.size(), reported.size());
  }

  dxSpace* m_poSpace = nullptr;
};

}  // namespace

// Each mode builds 300 geoms, then moves some, collides and compares with the brute force for 60
// steps. The seeds are fixed so that a failing step can be repeated. The run without a level must
// come first, because the loop does not free the tree that the later modes build.
TEST_F(SweepRules, RandomMotionMatchesBruteForce) {
  // Without a level, with the full quadtree, and with one built from scattered part boxes
  // (deep nodes where they lie, none elsewhere).
  std::vector<CBoundingBox3D> parts;
  std::vector<const CBoundingBox3D*> partPointers;
  std::mt19937 partRng(31);
  // The highest start of 80 plus a width of 12 gives 92, so the parts stay inside the level bounds
  // of -100 to 100.
  std::uniform_real_distribution<float> partCoord(-95.0f, 80.0f);
  for (int i = 0; i < 30; ++i) {
    const float x = partCoord(partRng);
    const float z = partCoord(partRng);
    CBoundingBox3D box;
    box.min = CVector(x, -5, z);
    box.max = CVector(x + 12, 5, z + 7);
    parts.push_back(box);
  }
  // The addresses are taken once the vector is complete, since growing it could move the boxes and
  // leave the pointers dangling.
  for (const CBoundingBox3D& box : parts) partPointers.push_back(&box);
  for (int mode : {0, 1, 2}) {
    const bool bLevel = mode > 0;
    SCOPED_TRACE(mode == 0 ? "without a level" : mode == 1 ? "with the level grid" : "with a content-driven tree");
    if (bLevel) {
      const float level[6] = {-100, 100, -20, 20, -100, 100};
      // The flag has to be set before initQuadtree, which chooses the kind of tree by it.
      gSweepObjects->m_quadtree.m_bFullBuild = mode == 1;
      gSweepObjects->initQuadtree(level, partPointers.data(), static_cast<int>(partPointers.size()));
      if (mode == 2) {
        // Without these checks the third mode could pass on a full or nearly flat tree and test
        // nothing new.
        ASSERT_FALSE(gSweepObjects->m_quadtree.m_bFullBuild);
        ASSERT_GT(gSweepObjects->m_quadtree.m_nLevelCount, 2);
      }
    }
    std::mt19937 rng(mode == 2 ? 5353 : bLevel ? 4242 : 1717);
    std::uniform_real_distribution<float> coord(-60.0f, 60.0f);
    std::uniform_real_distribution<float> step(-3.0f, 3.0f);
    std::uniform_real_distribution<float> side(0.5f, 8.0f);
    // Both ends are included, so this covers exactly the 300 indices of geoms.
    std::uniform_int_distribution<int> pick(0, 299);
    std::vector<dxGeom*> geoms;
    int nMostPairs = 0;
    for (int i = 0; i < 300; ++i) {
      // Each draw has its own statement because C++ leaves the evaluation order of function
      // arguments open; drawing inside the call could give different scenes from the same seed.
      const float x = coord(rng);
      // Heights shrink to -12 to 12, a flat layer in which overlaps are frequent.
      const float y = coord(rng) * 0.2f;
      const float z = coord(rng);
      const float s = side(rng);
      // Indices 0, 25 and so on to 275 give 12 static boxes among the 300.
      if (i % 25 == 0) {
        dxGeom* g = CreateBox(m_poSpace, s, s, s);  // static
        GeomSetPosition(g, x, y, z);
        geoms.push_back(g);
      } else {
        geoms.push_back(boxOnBody(x, y, z, s));
      }
    }
    for (int nStep = 0; nStep < 60; ++nStep) {
      // A geom may be picked more than once in a step and others not at all, so pairs between
      // unmoved geoms have to survive as well.
      for (int m = 0; m < 120; ++m) {
        dxGeom* g = geoms[pick(rng)];
        const float dx = step(rng);
        const float dy = step(rng);
        const float dz = step(rng);
        const float* p = GeomGetPosition(g);
        GeomSetPosition(g, p[0] + dx, p[1] + dy * 0.3f, p[2] + dz);
      }
      // Every few steps: sleeps, wakes, masks, categories and disables.
      dxGeom* g = geoms[pick(rng)];
      // Over 60 steps each of the five changes comes up ten times; every sixth step has motion
      // only. Masks and the enabled state toggle, so a later pick of the same geom can undo the
      // change and bring its pairs back.
      switch (nStep % 6) {
        case 1:
          if (g->m_poBody) BodyDisable(g->m_poBody);
          break;
        case 2:
          if (g->m_poBody) BodyEnable(g->m_poBody);
          break;
        case 3:
          GeomSetCategoryBits(g, (g->m_nCategoryBits == ~0u) ? 4u : ~0u);
          GeomMoved(g);
          break;
        case 4:
          GeomSetCollideBits(g, (g->m_nCollideBits == ~0u) ? 8u : ~0u);
          break;
        case 5:
          if (GeomIsEnabled(g)) {
            GeomDisable(g);
          } else {
            GeomEnable(g);
          }
          break;
        default:
          break;
      }
      std::vector<SweepPair> reported = collide();
      // An ASSERT in the helper returns only from the helper. This wrapper passes the failure on
      // and ends the test at the first bad step.
      ASSERT_NO_FATAL_FAILURE(expectMatchesBruteForce(geoms, reported)) << "step " << nStep;
      nMostPairs = std::max(nMostPairs, gSweepObjects->m_multiBody.m_pairs.m_nPairCount);
      // Pairs arrive by high slot, then low slot.
      for (size_t i = 1; i < reported.size(); ++i) {
        // The key ignores which member came first, since that order can be swapped within a pair.
        // Slots (7, 2) followed by (3, 9) give the keys (7, 2) and (9, 3), which ascend.
        auto key = [](const SweepPair& p) {
          int a = p.first->m_nSweepSlot, b = p.second->m_nSweepSlot;
          return std::make_pair(std::max(a, b), std::min(a, b));
        };
        ASSERT_LT(key(reported[i - 1]), key(reported[i]));
      }
    }
    EXPECT_GT(nMostPairs, 50);  // the motion really makes and breaks overlaps
    for (dxGeom* g : geoms) {
      dxBody* b = g->m_poBody;
      GeomDestroy(g);
      if (b) BodyDestroy(b);
    }
    // The next mode starts with new geoms in the same shared broadphase, so nothing may be left
    // over from this one.
    EXPECT_EQ(gSweepObjects->m_nUsed, 0);
    EXPECT_EQ(gSweepObjects->m_multiBody.m_pairs.m_nPairCount, 0);
    EXPECT_EQ(gSweepObjects->m_oHeap.getUsedBytes(), 0) << "every temporary list given back";
    EXPECT_FALSE(gSweepObjects->m_oHeap.isLocked());
  }
}

TEST_F(SweepRules, ConveyorComesSecondAndStaticsNeverPair) {
  dxGeom* belt = boxOnBody(0, 0, 0, 2);
  dxGeom* crate = boxOnBody(0, 1, 0, 2);
  GeomSetMaterial(belt, static_cast<EGeomMaterial>(5));
  dxGeom* wallA = CreateBox(m_poSpace, 2, 2, 2);
  dxGeom* wallB = CreateBox(m_poSpace, 2, 2, 2);
  // The walls span 19 to 21 and 20 to 22 in x, so they do overlap; only the lack of bodies keeps
  // them from pairing.
  GeomSetPosition(wallA, 20, 0, 0);
  GeomSetPosition(wallB, 21, 0, 0);
  std::vector<SweepPair> pairs = collide();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, crate);
  EXPECT_EQ(pairs[0].second, belt);
  EXPECT_FALSE(gSweepObjects->m_multiBody.m_pairs.hasPair(wallA->m_nSweepSlot, wallB->m_nSweepSlot));
  // A world-only geom never enters.
  GeomSetCollideBits(crate, 1);
  GeomMoved(crate);
  collide();
  EXPECT_EQ(crate->m_nSweepSlot, -1);
  dxBody* b1 = belt->m_poBody;
  dxBody* b2 = crate->m_poBody;
  GeomDestroy(belt);
  GeomDestroy(crate);
  BodyDestroy(b1);
  BodyDestroy(b2);
}

TEST_F(SweepRules, RefusesBoxesThatAreNotFinite) {
  dxGeom* g = boxOnBody(0, 0, 0, 1);
  dxGeom* bad = boxOnBody(0, 0, 0, 1);
  // Every comparison with NaN is false, so an overlap test like boxesTouch would find no gap on
  // that axis. Such a box has to be refused before it is sorted or compared.
  GeomBoxSetLengths(bad, std::nanf(""), 1, 1);
  // The counter may already hold refusals from earlier tests, so only its increase is checked.
  const int nRefused = gSweepObjects->m_nRefusedBoxes;
  collide();
  EXPECT_GE(g->m_nSweepSlot, 0);
  EXPECT_EQ(bad->m_nSweepSlot, -1);
  EXPECT_EQ(gSweepObjects->m_nRefusedBoxes, nRefused + 1);
  // A geom in the broadphase that goes non-finite leaves it.
  BodySetPosition(g->m_poBody, dInfinity(), 0, 0);
  collide();
  EXPECT_EQ(g->m_nSweepSlot, -1);
  for (dxGeom* x : {g, bad}) {
    dxBody* b = x->m_poBody;
    GeomDestroy(x);
    BodyDestroy(b);
  }
}

TEST_F(SweepRules, SlotLimitAndReset) {
  std::vector<dxGeom*> geoms;
  // The loop includes the limit itself and makes one geom too many. Spheres of radius 0.1 set 1
  // apart do not overlap, so the slot limit is the only one under test.
  for (int i = 0; i <= kSweepMaxObjects; ++i) {
    dxGeom* g = CreateSphere(m_poSpace, 0.1f);
    GeomSetPosition(g, static_cast<float>(i), 0, 0);
    geoms.push_back(g);
  }
  const int nDropped = gSweepObjects->m_nDroppedObjects;
  collide();
  EXPECT_EQ(gSweepObjects->m_nUsed, kSweepMaxObjects);
  EXPECT_EQ(gSweepObjects->m_nDroppedObjects, nDropped + 1);
  // The test counts the geoms left out and does not depend on which one it is.
  int nOutside = 0;
  for (dxGeom* g : geoms) nOutside += g->m_nSweepSlot < 0 ? 1 : 0;
  EXPECT_EQ(nOutside, 1);
  // Reset clears the slots: nothing of the old geoms remains reachable, and the geoms know
  // they are out, so that they can leave their space and enter again.
  gSweepObjects->reset();
  for (int i = 0; i < kSweepMaxObjects; ++i) EXPECT_EQ(gSweepObjects->m_apoSlots[i], nullptr);
  for (dxGeom* g : geoms) EXPECT_EQ(g->m_nSweepSlot, -1);
  // Marking the geom as moved puts it up for entry again; with the table empty it is expected in
  // the lowest slot.
  GeomMoved(geoms[0]);
  collide();
  EXPECT_EQ(geoms[0]->m_nSweepSlot, 0);
  for (dxGeom* g : geoms) GeomDestroy(g);
}

// Boxes of side 2 set 1.9 apart overlap their direct neighbours by 0.1 and nothing further, so the
// contacts form the chain a, b, c, d. The only way to d leads through c.
TEST_F(SweepRules, IslandWalkWakesTheStackButStopsAtLockedBodies) {
  dxGeom* a = boxOnBody(0, 0, 0, 2);
  dxGeom* b = boxOnBody(0, 1.9f, 0, 2);
  dxGeom* c = boxOnBody(0, 3.8f, 0, 2);
  dxGeom* d = boxOnBody(0, 5.7f, 0, 2);
  // This has to run before the bodies are put to sleep: it assigns the slots and stores the pairs
  // that the walk follows.
  collide();
  for (dxGeom* g : {a, b, d}) BodyDisable(g->m_poBody);
  BodyLock(c->m_poBody);
  gSweepObjects->m_multiBody.m_nStamp += 2;
  gSweepObjects->activateIslandRecursive(a->m_nSweepSlot, false);
  EXPECT_EQ(BodyIsEnabled(a->m_poBody), 1);
  EXPECT_EQ(BodyIsEnabled(b->m_poBody), 1);
  EXPECT_EQ(BodyIsEnabled(d->m_poBody), 0);  // behind the locked body
  for (dxGeom* g : {a, b, c, d}) {
    dxBody* body = g->m_poBody;
    GeomDestroy(g);
    BodyDestroy(body);
  }
}

TEST(SweepGrid, MarkersAndQuadtree) {
  struct SCase {
    float fLength;
    int nMarkers;
    float fSpacing;
  };
  // Markers sit on both ends, so the spacing is the length over the count less one: 100 gives 3
  // markers 50 apart. At 1600, a spacing of 50 would need 33, but the count stops at 31 and the
  // spacing widens to about 53.3. A flat level gets a single marker.
  const SCase cases[] = {{1600, 31, 1600.0f / 30}, {100, 3, 50}, {0, 1, 50}};
  for (const SCase& c : cases) {
    const float level[6] = {0, c.fLength, 0, c.fLength, 0, c.fLength};
    gSweepObjects->initQuadtree(level);
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(gSweepObjects->m_octree.m_anCount[a], c.nMarkers) << c.fLength;
      EXPECT_FLOAT_EQ(gSweepObjects->m_octree.m_afSpacing[a], c.fSpacing) << c.fLength;
    }
    // Five full levels of a quadtree hold 1 + 4 + 16 + 64 + 256 = 341 nodes, whatever the size of
    // the level.
    EXPECT_EQ(gSweepObjects->m_quadtree.m_nNodeCount, 341);
    EXPECT_EQ(gSweepObjects->m_quadtree.m_nLevelCount, 5);
    gSweepObjects->freeQuadtree();
    gSweepObjects->reset();
  }
  EXPECT_EQ(sweepFloatFromKey(sweepKeyFromFloat(-3.5f)), -3.5f);
  // Raw float bits would sort negatives backwards: -2 is 0xC0000000 and -1 is 0xBF800000. The key
  // has to restore the numeric order and still convert back exactly.
  EXPECT_LT(sweepKeyFromFloat(-2.0f), sweepKeyFromFloat(-1.0f));
  EXPECT_LT(sweepKeyFromFloat(-1.0f), sweepKeyFromFloat(0.5f));
}

TEST_F(SweepRules, DestroyingTheSpaceFreesItsMembersSlots) {
  dxSpace* other = dSweepSpaceCreate(nullptr);
  dxGeom* g = CreateSphere(other, 1);
  GeomSetPosition(g, 0, 0, 0);
  // This enters the geom into the broadphase without a collide. The slots are shared between
  // spaces, so the count below covers both.
  other->cleanGeoms();
  ASSERT_GE(g->m_nSweepSlot, 0);
  const int nUsed = gSweepObjects->m_nUsed;
  SpaceDestroy(other);  // destroys g through the sweep space's own remove
  // g is gone with its space and may not be read here, so the freed slot shows only in the count.
  EXPECT_EQ(gSweepObjects->m_nUsed, nUsed - 1);
}

TEST(SweepPairs, StoreLimitDropsAndCountsAndListsStaySorted) {
  std::unique_ptr<CPairManager> pm(new CPairManager());
  pm->reset();
  pm->m_nDropped = 0;
  int nAdded = 0;
  // The loops add one pair more than the store holds. lo runs downwards, so partners below an id
  // arrive in the reverse of list order and have to be sorted in on insertion.
  for (int hi = 1; hi < 60 && nAdded <= kSweepMaxPairs; ++hi) {
    for (int lo = hi - 1; lo >= 0 && nAdded <= kSweepMaxPairs; --lo, ++nAdded) pm->addPair(hi, lo);
  }
  EXPECT_EQ(pm->m_nPairCount, kSweepMaxPairs);
  EXPECT_EQ(pm->m_nDropped, 1);
  pm->addPair(0, 1);  // already there: no change
  EXPECT_EQ(pm->m_nPairCount, kSweepMaxPairs);
  // Each list: partners below first, then above, each ascending.
  for (int id = 0; id < pm->m_nHeadCount; ++id) {
    int nLast = -1;
    // Item 0 ends a list. A pair lies on the lists of both its members, so the walk has to say
    // whose list it follows.
    for (int item = pm->m_heads[id]; item; item = pm->nextInList(id, item)) {
      const int partner = pm->partnerOf(id, item);
      EXPECT_GT(partner, nLast) << id;
      nLast = partner;
    }
  }
  // The pairs checked have 5 once as the higher and once as the lower member; 7 and 3 share no
  // member with it and must survive.
  pm->removePairsContainingId(5);
  EXPECT_FALSE(pm->hasPair(5, 3));
  EXPECT_FALSE(pm->hasPair(7, 5));
  EXPECT_TRUE(pm->hasPair(7, 3));
  pm->removePair(3, 7);
  EXPECT_FALSE(pm->hasPair(7, 3));
  pm->addPair(3, 7);  // a freed item is taken again
  EXPECT_TRUE(pm->hasPair(3, 7));
}

namespace {
struct SWorldTestRecord {
  std::vector<SweepPair> pairs;
  // Slot of the body to wake from the callback; -1 means there is none, or that it has been woken.
  int nSleeperSlot = -1;
};
void wakeSleeperDuringCollide(void* data, dxGeom* o1, dxGeom* o2) {
  SWorldTestRecord* r = static_cast<SWorldTestRecord*>(data);
  r->pairs.push_back({o1, o2});
  if (r->nSleeperSlot >= 0) {
    const int slot = r->nSleeperSlot;
    // The slot is cleared before the walk starts, so a pair reported through this callback during
    // the walk cannot start a second one.
    r->nSleeperSlot = -1;
    gSweepObjects->activateIslandRecursive(slot, true);
  }
}
}  // namespace

// The overlap of a and b exists to trigger the callback. The sleeper stands at x = 30, clear of
// both, so a pair of its own can only be with the level. It must collide once while awake to get
// the slot that the callback uses.
TEST_F(SweepRules, AnIslandWokenWithTheWorldTestMeetsTheLevelAtOnce) {
  gPhysics->initSet();
  dxGeom* a = boxOnBody(0, 0, 0, 2);
  dxGeom* b = boxOnBody(0, 1.5f, 0, 2);
  dxGeom* sleeper = boxOnBody(30, 0, 0, 2);
  collide();
  BodyDisable(sleeper->m_poBody);
  SWorldTestRecord record;
  record.nSleeperSlot = sleeper->m_nSweepSlot;
  m_poSpace->collide(&record, wakeSleeperDuringCollide);
  // Exactly two pairs: the one that triggered the wake, then the sleeper with the level, reported
  // once and within the same collide.
  ASSERT_EQ(record.pairs.size(), 2u);
  EXPECT_EQ(record.pairs[1].first, sleeper);
  EXPECT_EQ(record.pairs[1].second, odeSetID);
  EXPECT_EQ(BodyIsEnabled(sleeper->m_poBody), 1);
  for (dxGeom* g : {a, b, sleeper}) {
    dxBody* body = g->m_poBody;
    GeomDestroy(g);
    BodyDestroy(body);
  }
  gPhysics->killSet();
}

namespace {

// The leaves of a quadtree and the widths of their x-z boxes.
struct SSweepLeafStats {
  int leaves = 0;
  float widest = 0.0f;
};

void sweepCountLeaves(const CQuadtree& tree, int n, SSweepLeafStats& stats) {
  const SQuadnode& node = tree.m_poNodes[n];
  // -2 in the first child marks a leaf. Other negative entries are quarters without a node, which
  // the loop below skips.
  if (node.child[0] == -2) {
    stats.leaves++;
    // The box stores keys, low bounds at 0 to 2 and high bounds at 3 to 5. They are turned back
    // into floats first, since a difference of keys is not a length.
    stats.widest = std::max(stats.widest, sweepFloatFromKey(node.box[3]) - sweepFloatFromKey(node.box[0]));
    stats.widest = std::max(stats.widest, sweepFloatFromKey(node.box[5]) - sweepFloatFromKey(node.box[2]));
    return;
  }
  for (int16_t c : node.child) {
    if (c >= 0) sweepCountLeaves(tree, c, stats);
  }
}

}  // namespace

TEST(SweepGrid, ContentDrivenTreeSplitsWherePartsLieWithinItsLimits) {
  struct SCase {
    const char* name;
    float fLength;
    int nParts;      // boxes of 10 ft on a grid across the level, or one box in a corner
    // 0 leaves the exact depth unchecked; only the level limit then applies.
    int nLevels;
    int nLeaves;
    bool bRefused;   // the limits stopped a split
    float fWidest;   // the widest leaf
  };
  // The first case halves 200 to 100 to 50, hence three levels. In the last, 1e6 / 1024 is the
  // width after ten halvings, about 977 ft, still far above 50.
  const SCase cases[] = {
      // 200 ft with one part in the low corner: one chain of nodes down to 50 ft there, and
      // no nodes where nothing lies.
      {"one corner part", 200, 1, 3, 1, false, 50},
      {"no parts", 200, 0, 1, 1, false, 200},
      // 1600 ft covered by parts: 32 x 32 leaves of 50 ft would be 1024; the tree stops at
      // 400 and leaves wider nodes.
      {"parts everywhere", 1600, 400, 0, 400, true, 100},
      // 1e6 ft with one part: the level limit stops the descent long before 50 ft.
      {"a huge level", 1e6f, 1, CQuadtree::kMaxDynamicLevels, 1, true, 1e6f / 1024},
  };
  for (const SCase& c : cases) {
    std::vector<CBoundingBox3D> parts;
    if (c.nParts == 1) {
      CBoundingBox3D box;
      box.min = CVector(1, 0, 1);
      box.max = CVector(11, 10, 11);
      parts.push_back(box);
    }
    // The boxes leave gaps of 30 ft, narrower than a 50 ft leaf, so no such leaf would be empty
    // and splitting is wanted everywhere.
    for (int i = 0; c.nParts > 1 && i < 40 * 40; ++i) {
      CBoundingBox3D box;
      const float x = (i % 40) * 40.0f + 5.0f, z = (i / 40) * 40.0f + 5.0f;
      box.min = CVector(x, 0, z);
      box.max = CVector(x + 10, 10, z + 10);
      parts.push_back(box);
    }
    std::vector<const CBoundingBox3D*> pointers;
    for (const CBoundingBox3D& box : parts) pointers.push_back(&box);
    const float level[6] = {0, c.fLength, 0, 100, 0, c.fLength};
    const int nRefused = gSweepObjects->m_quadtree.m_nRefusedSplits;
    // Set again for each case, because freeQuadtree at the end of the loop turns it back on.
    gSweepObjects->m_quadtree.m_bFullBuild = false;
    gSweepObjects->initQuadtree(level, pointers.data(), static_cast<int>(pointers.size()));
    const CQuadtree& tree = gSweepObjects->m_quadtree;
    SSweepLeafStats stats;
    sweepCountLeaves(tree, tree.m_nRoot, stats);
    if (c.nLevels) {
      EXPECT_EQ(tree.m_nLevelCount, c.nLevels) << c.name;
    }
    EXPECT_LE(tree.m_nLevelCount, CQuadtree::kMaxDynamicLevels) << c.name;
    if (c.nParts == 1) {
      EXPECT_EQ(stats.leaves, 1) << c.name << ": one chain of splits";
      // In a single chain each level holds one node, so the two counts agree.
      EXPECT_EQ(tree.m_nNodeCount, tree.m_nLevelCount) << c.name;
    } else {
      EXPECT_LE(stats.leaves, CQuadtree::kMaxDynamicLeaves) << c.name;
      if (c.nParts > 1) {
        // A split replaces one leaf by at most four, a net gain of three, so a tree stopped by the
        // leaf limit ends just below it or on it: at least 397 for a limit of 400.
        EXPECT_GT(stats.leaves, CQuadtree::kMaxDynamicLeaves - 4) << c.name;
      }
    }
    EXPECT_EQ(tree.m_nRefusedSplits > nRefused, c.bRefused) << c.name;
    EXPECT_GE(stats.widest, c.fWidest * 0.999f) << c.name;
    int deepest = 0, leafLevelSum = 0;
    tree.getLevelInfoRecursive(tree.m_nRoot, 1, deepest, leafLevelSum);
    EXPECT_EQ(deepest, tree.m_nLevelCount) << c.name;
    // The root is level 1, so each leaf adds at least 1 to the sum.
    EXPECT_GE(leafLevelSum, stats.leaves) << c.name;
    gSweepObjects->freeQuadtree();
    EXPECT_TRUE(gSweepObjects->m_quadtree.m_bFullBuild) << "freeing selects the full build again";
    gSweepObjects->reset();
  }
}

TEST(SweepHeapRules, MisuseIsFatal) {
  CSweepHeap heap;
  // The statement runs in a child process, so its lock does not reach this heap: the check after
  // init still finds it unlocked.
  EXPECT_DEATH(
      {
        heap.lock();
        heap.alloc(8);
      },
      "Heap not initialized");
  heap.init(64, 8);
  EXPECT_DEATH(heap.alloc(8), "Heap not locked");
  EXPECT_DEATH(heap.unlock(), "Not already locked");
  heap.lock();
  EXPECT_DEATH(heap.lock(), "Already locked");
  EXPECT_DEATH(heap.alloc(72), "Out of heap memory");
  // Two blocks of 32 fill the 64 bytes exactly, so the last byte is usable and nothing is lost to
  // bookkeeping.
  void* a = heap.alloc(32);
  void* b = heap.alloc(32);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(heap.getUsedBytes(), 64);
  heap.free(a);
  heap.free(b);
  EXPECT_EQ(heap.getUsedBytes(), 0);
  heap.unlock();
  heap.init(128, 8);  // a heap with its block keeps it
  heap.lock();
  // 72 bytes would fit into 128, so running out shows that the second init left the 64-byte block
  // in place.
  EXPECT_DEATH(heap.alloc(72), "Out of heap memory");
  heap.unlock();
}
