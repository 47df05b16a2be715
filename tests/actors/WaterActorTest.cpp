// The water surface actor: grid sizes and what setup refuses, the wave step, heights,
// floating bodies, damage splashes, the level text keys, and the drawing's blocks.
#include "actors/WaterActorBase.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionKernel.h"
#include "render/Mini3D.h"
#include "tests/actors/WorldActorFixture.h"

#include <cstring>

// These tests place a water patch, set its fields, run setup and then act on it with a wave step,
// a body, a hit, a script condition or a drawing call, comparing the outcome with numbers worked
// out by hand. The fields go in before setup, because setup derives the grid, cell sizes and
// starting heights from them. The heights live in two grids, current and previous, measured around
// m_fCalmH, and many tests write a cell directly to create a known disturbance. The fixture starts
// scratch memory and physics for each test, and makeBody records its bodies so that TearDown can
// destroy them while the physics world still exists.
class CWaterActorTest : public CWorldActorFixture {
 protected:
  void SetUp() override {
    CWorldActorFixture::SetUp();
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    CWaterActorBase::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    for (dxBody* body : m_bodies) {
      // A body and its geoms are destroyed separately, geoms first. The next link is read before
      // GeomDestroy, because g must not be touched afterwards.
      for (dxGeom* g = body->m_poFirstGeom; g;) {
        dxGeom* next = g->m_poBodyNext;
        GeomDestroy(g);
        g = next;
      }
      BodyDestroy(body);
    }
    m_bodies.clear();
    CWorldActorFixture::TearDown();
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
  }
  // A 10 x 2 x 10 patch at the origin, not reflective (no texture to cache).
  CWaterActorBase* makeWater(int columns = 8, int rows = 8, float amplitude = 0.0f) {
    CWaterActorBase* water = place<CWaterActorBase>("Pool", CVector(0, 0, 0));
    water->m_nMaxWaterX = columns;
    water->m_nMaxWaterZ = rows;
    // The default amplitude of 0 leaves every cell at the calm height, so a test that changes one
    // cell knows exactly what all the others hold.
    water->m_fInitRandDH = amplitude;
    water->m_nIsReflective = 0;
    return water;
  }
  // Hands back setup's result and its error text instead of failing the test, for the cases where
  // a refusal is expected. The message is written on success too, so the pointer must be valid.
  static bool trySetUp(CActor* actor, std::string* message) {
    DynamicString error;
    CStrList warnings;
    const bool ok = actor->setup(error, warnings);
    *message = static_cast<const char*>(error);
    return ok;
  }
  // A box body of the mass at the position, enabled, its box up to date.
  dxBody* makeBody(const CVector& position, float mass, float side = 1.0f) {
    dxBody* body = BodyCreate(gPhysics->m_poWorld);
    Mass m;
    // The mass given is the total, not a density, so a different side changes the inertia but not
    // the weight.
    MassSetBoxTotal(&m, mass, side, side, side);
    BodySetMass(body, &m);
    dxGeom* box = CreateBox(gPhysics->m_poSpace, side, side, side);
    // The geom is tied to the body before the body is moved, so the box takes the body's position.
    GeomSetBody(box, body);
    BodySetPosition(body, position.x, position.y, position.z);
    BodyEnable(body);
    // No physics step runs between here and the checks, so the bounds are refreshed by hand;
    // otherwise a search by box would look in the old place.
    box->computeAABB();
    m_bodies.push_back(body);
    return body;
  }
  // Bodies the fixture has to destroy, together with their geoms.
  std::vector<dxBody*> m_bodies;
};

TEST_F(CWaterActorTest, GridSizesRoundUpToEightsAndBadValuesFailSetup) {
  struct SCase {
    int columns, rows, state;
    bool ok;
    int wantColumns, wantRows;
  };
  // 10 columns become 16, 1 row becomes 8 and 17 columns become 24, while 24 rows stay as they
  // are. A zero or negative size fails, and so does a state outside 0 to 3. The wanted sizes of
  // failing cases are never read.
  const SCase cases[] = {
      {10, 8, 0, true, 16, 8}, {8, 1, 3, true, 8, 8}, {17, 24, 2, true, 24, 24},
      {0, 8, 0, false, 0, 0},  {8, -8, 0, false, 0, 0}, {8, 8, 4, false, 0, 0}, {8, 8, -1, false, 0, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows) + " state " + std::to_string(c.state));
    CWaterActorBase* water = makeWater(c.columns, c.rows);
    water->m_nState = c.state;
    std::string error;
    ASSERT_EQ(trySetUp(water, &error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find("CWaterActorBase::setup"), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(water->m_nColumns, c.wantColumns);
    EXPECT_EQ(water->m_nRows, c.wantRows);
    // The cell width comes from the rounded count, not the requested one: 10 columns asked for
    // give 10 / 16 = 0.625 ft, not 1 ft.
    EXPECT_FLOAT_EQ(water->m_fCellWidth, 10.0f / static_cast<float>(c.wantColumns));
  }
}

TEST_F(CWaterActorTest, ShadowFactorsReadWriteAndTooManyFailSetup) {
  CWaterActorBase* water = makeWater(8, 8);
  std::string values;
  // One factor per cell of the 8 x 8 grid, one to a line, all 1 except index 5, so a shifted or
  // reordered read would show.
  for (int k = 0; k < 64; ++k) values += (k == 5 ? "0.25" : "1") + std::string("\n");
  DynamicString error;
  {
    CInStreamMemory in(values.data(), static_cast<int>(values.size()));
    // The key is in capitals here and in mixed case below: matching ignores case.
    ASSERT_TRUE(water->readPropertyText("WATERSHADOW", in, error)) << static_cast<const char*>(error);
  }
  std::string message;
  ASSERT_TRUE(trySetUp(water, &message)) << message;
  EXPECT_FLOAT_EQ(water->getShadow()[5], 0.25f) << "setup keeps the level's factors";
  EXPECT_FLOAT_EQ(water->getShadow()[6], 1.0f);

  // 66 factors for 64 cells. Reading accepts them all; the count is held against the grid only in
  // setup, which then names the key in its error.
  CWaterActorBase* crowded = makeWater(8, 8);
  const std::string more = values + "0.5\n0.5\n";
  CInStreamMemory in(more.data(), static_cast<int>(more.size()));
  ASSERT_TRUE(crowded->readPropertyText("waterShadow", in, error));
  EXPECT_FALSE(trySetUp(crowded, &message));
  EXPECT_NE(message.find("waterShadow"), std::string::npos) << message;
}

TEST_F(CWaterActorTest, TheOldColourKeysSetOneChannelEach) {
  CWaterActorBase* water = makeWater();
  // Each channel starts with a different value, so a write to the wrong byte shows. Red 255
  // replaces 0x11 and blue 1 replaces 0x33, while alpha 0x80 and green 0x22 stay.
  water->m_nColor = 0x80112233u;
  DynamicString error;
  for (const char* pair : {"waterR=255", "waterB=1"}) {
    // Splits the pair at the equals sign: the value is what follows it, the key what precedes it.
    const std::string text = std::strchr(pair, '=') + 1;
    const std::string key(pair, std::strchr(pair, '='));
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(water->readPropertyText(key.c_str(), in, error));
  }
  EXPECT_EQ(water->m_nColor, 0x80FF2201u);
  // A channel is one byte: a larger number is refused, not cut to its low byte.
  for (const char* text : {"256", "-1"}) {
    CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
    EXPECT_FALSE(water->readPropertyText("waterG", in, error));
    EXPECT_NE(std::string(static_cast<const char*>(error)).find("outside 0 to 255"), std::string::npos) << error;
  }
  // Green is still 0x22, so a refused value leaves the colour untouched.
  EXPECT_EQ(water->m_nColor, 0x80FF2201u);
}

TEST_F(CWaterActorTest, AWaveStepOnAFlatPatchSpreadsAPokeAsTheEquationSays) {
  CWaterActorBase* water = makeWater(8, 8, 0.0f);
  setUp(water);
  const float calm = water->m_fCalmH;
  // Only the current grid is raised. The previous one stays calm, so the step sees a cell that
  // rose by 1 since the last step: twice the current offset less the previous one gives the 2 in
  // the expected height.
  water->getHeights()[water->cellIndex(3, 3)] = calm + 1.0f;
  const float dt = 1.0f / 30.0f;
  water->waveStep(dt);
  // c = (400 / 30 / 128)^2, k = 0.1 / 30; the poked cell moves on at its speed of 1 per
  // step and loses 4c to its neighbours, each neighbour gains c; amplitude 0 damps all.
  const float c = (400.0f * dt / 128.0f) * (400.0f * dt / 128.0f);
  // With these numbers c is about 0.01085 and k about 0.00333, so the poked cell ends near 1.950
  // above calm and each direct neighbour near 0.0108.
  const float k = 0.1f * dt;
  EXPECT_NEAR(water->getHeights()[water->cellIndex(3, 3)] - calm, (2.0f - 4.0f * c) * (1.0f - k), 1e-4f);
  EXPECT_NEAR(water->getHeights()[water->cellIndex(4, 3)] - calm, c * (1.0f - k), 1e-5f);
  EXPECT_NEAR(water->getHeights()[water->cellIndex(3, 2)] - calm, c * (1.0f - k), 1e-5f);
  // One step reaches only the four direct neighbours, so a cell two away on both axes has not
  // moved.
  EXPECT_FLOAT_EQ(water->getHeights()[water->cellIndex(5, 5)], calm);
  EXPECT_FLOAT_EQ(water->getPrevHeights()[water->cellIndex(3, 3)], calm + 1.0f) << "the grids swap";
  EXPECT_FLOAT_EQ(water->getHeights()[water->cellIndex(0, 3)], calm) << "the border stays calm";
}

TEST_F(CWaterActorTest, AGoldenWaveStepOnASeededGrid) {
  // The seed has to be set before setup, which draws the starting heights.
  gRandomNumber = 20260;
  CWaterActorBase* water = makeWater(8, 8, 0.5f);
  setUp(water);
  const float calm = water->m_fCalmH;
  // The start: interior cells within the amplitude, the border calm, both grids alike.
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const float h = water->getHeights()[water->cellIndex(i, j)];
      // Equal grids mean the surface starts with no speed; the first step is driven by the height
      // differences alone.
      EXPECT_EQ(h, water->getPrevHeights()[water->cellIndex(i, j)]);
      if (i == 0 || j == 0 || i == 7 || j == 7) {
        EXPECT_EQ(h, calm);
      }
      EXPECT_LE(std::fabs(h - calm), 0.5f);
    }
  }
  for (int step = 0; step < 3; ++step) water->waveStep(1.0f / 30.0f);
  // Pinned from a run of this seed: any change to the draws or the step shows here.
  const struct {
    int i, j;
    float height;
  } golden[] = {{1, 1, 128.2809f}, {3, 4, 127.6988f}, {6, 6, 128.2643f}, {4, 2, 127.6118f}};
  // These are grid heights, not offsets from calm, and the tolerance is far smaller than the waves
  // themselves.
  for (const auto& g : golden)
    EXPECT_NEAR(water->getHeights()[water->cellIndex(g.i, g.j)], g.height, 2e-3f) << g.i << ", " << g.j;
}

TEST_F(CWaterActorTest, WaterHeightIsTheCellsAndStopsAboveAndOutside) {
  CWaterActorBase* water = makeWater(8, 8);
  setUp(water);
  water->getHeights()[water->cellIndex(4, 4)] = water->m_fCalmH + 0.5f;
  float height = 0.0f;
  // Cells are 10 / 8 = 1.25 ft wide, so x = 0.1 lies (0.1 + 5) / 1.25 = 4.08 cells in, which is
  // cell 4, and z likewise. The result is a world height: the calm level is taken off and the
  // patch stands at y = 0.
  ASSERT_TRUE(water->getWaterHeight(CVector(0.1f, 0.0f, 0.1f), &height));
  EXPECT_FLOAT_EQ(height, 0.5f);
  // The box is 2 ft high about the origin, so its top is at 1 and the limit at 6. A null result
  // pointer is allowed when only the yes or no matters.
  EXPECT_TRUE(water->getWaterHeight(CVector(0, 5.9f, 0), nullptr));
  EXPECT_FALSE(water->getWaterHeight(CVector(0, 6.1f, 0), nullptr)) << "more than 5 ft above the box top";
  EXPECT_FALSE(water->getWaterHeight(CVector(0, -21.5f, 0), nullptr));
  EXPECT_FALSE(water->getWaterHeight(CVector(5.0f, 0, 0), nullptr)) << "the far edge is outside";
  // The near edge belongs to the patch and the far edge does not, so x runs from -5 up to but not
  // including 5.
  EXPECT_TRUE(water->getWaterHeight(CVector(-5.0f, 0, 0), nullptr));
}

TEST_F(CWaterActorTest, ALightBodyFloatsAndAHeavyOneSinksWithDamping) {
  CWaterActorBase* water = makeWater(8, 8);
  setUp(water);
  // At rest with its centre 0.05 ft above the surface, the lift is exactly 2g x 0.5.
  dxBody* light = makeBody(CVector(1, 0.05f, 1), 0.001f);
  CVector force, torque;
  ASSERT_TRUE(water->makeBodyFloat(light, 1.0f, 0.55f, &force, &torque, true, 0.0f, 0.0f, 0.0f));
  // 0.001 x 64 x 0.5 = 0.032, which is the body's own weight at a gravity of 32, so it hangs in
  // balance.
  EXPECT_NEAR(force.y, 0.001f * 32.0f, 1e-6f);
  // Not buoyant: no lift, only the vertical damping.
  dxBody* heavy = makeBody(CVector(-1, -0.5f, -1), 2.0f);
  BodySetLinearVel(heavy, 0.0f, -3.0f, 0.0f);
  ASSERT_TRUE(water->makeBodyFloat(heavy, 1.0f, 0.55f, &force, &torque, false, 0.0f, 0.0f, 0.0f));
  // The damping opposes the fall: mass 2 x 8 x a speed of 3 gives 48 upwards.
  EXPECT_NEAR(force.y, 2.0f * 8.0f * 3.0f, 1e-3f);
  EXPECT_NEAR(force.x, 0.0f, 1e-6f);
  // Out of the water: nothing.
  dxBody* above = makeBody(CVector(0, 3, 0), 0.001f);
  EXPECT_FALSE(water->makeBodyFloat(above, 1.0f, 0.55f, &force, &torque, true, 0.0f, 0.0f, 0.0f));

  // Through the frame's walk: the light body in the water gets an upward external force.
  dxBody* crate = makeBody(CVector(2, -0.3f, 2), 0.001f);
  water->setLastVisibleFrame(gFrameNumber);
  // No body is passed in here; the walk finds them itself. The forces can be read back afterwards
  // because no physics step has run to consume them.
  water->simPhysicsBodiesOnWater(1.0f / 30.0f);
  EXPECT_GT(crate->m_vecExtForce[1], 0.0f);
  EXPECT_EQ(above->m_vecExtForce[1], 0.0f);
  // The count goes by frames, not bodies: the light body floats here as well as the crate, yet it
  // is one.
  EXPECT_EQ(water->nGetActs(eActHeld), 1) << "one frame that bore a body up";
}

// The patch's waves run only in frames it was seen, and only those count as its surface
// moving; lifted on a script's condition it moves as an actor besides.
TEST_F(CWaterActorTest, ItsSurfaceMovesInTheFramesItWasSeen) {
  CWaterActorBase* water = makeWater(8, 8);
  setUp(water);
  water->process(1.0f / 30.0f);
  EXPECT_FALSE(water->bHasActed()) << "never seen";
  for (int frame = 0; frame < 3; ++frame) {
    water->setLastVisibleFrame(gFrameNumber);
    water->process(1.0f / 30.0f);
  }
  // The patch is flat, so no height changes, and each seen frame still counts as one of movement.
  EXPECT_EQ(water->nGetActs(eActMoved), 3);
  EXPECT_EQ(water->nGetActs(eActHeld), 0) << "nothing in it to bear up";
}

TEST_F(CWaterActorTest, DamageSplashesTheCellAndItsNeighbours) {
  CWaterActorBase* water = makeWater(8, 8);
  setUp(water);
  const float calm = water->m_fCalmH;
  SDamageInfo damage;
  damage.strength = 10.0f;
  // This point lies in cell (4, 4), by the same 1.25 ft cells as in the height test.
  damage.collisionNotify.m_result.m_vecPoint = CVector(0.1f, 0.0f, 0.1f);
  ASSERT_TRUE(water->getHurt(damage));
  EXPECT_TRUE(damage.damageTaken);
  const float* h = water->getHeights();
  // Checked without a wave step in between, so the hit itself writes the heights.
  EXPECT_NE(h[water->cellIndex(4, 4)], calm);
  EXPECT_NE(h[water->cellIndex(5, 5)], calm) << "diagonal neighbours";
  EXPECT_EQ(h[water->cellIndex(6, 4)], calm) << "two cells away";
  damage.collisionNotify.m_result.m_vecPoint = CVector(7.0f, 0.0f, 0.0f);
  EXPECT_FALSE(water->getHurt(damage)) << "outside the patch";
}

TEST_F(CWaterActorTest, BothConditionsTrueMoveThePatchDown) {
  CWaterActorBase* water = makeWater(8, 8);
  water->m_fHeightDelta = 2.0f;
  water->m_fParam = 1.0f;
  water->m_nState = CWaterActorBase::eWaterUp;
  water->m_oMoveUpCondition.setData("true");
  water->m_oMoveDownCondition.setData("true");
  setUp(water);
  water->process(0.25f);
  EXPECT_EQ(water->m_nState, CWaterActorBase::eWaterMovingDown);
  EXPECT_FLOAT_EQ(water->m_fParam, 0.75f);
  // The height runs with m_fParam from -2 at 0 to the start at 1: -2 + 0.75 x 2 = -0.5.
  EXPECT_FLOAT_EQ(water->getWorldPosition().y, -0.5f) << "the base height is the start less the delta";
  // Three of these steps bring m_fParam from 0.75 to 0. After the fourth the patch still rests at
  // the bottom, although the up condition holds as well.
  for (int i = 0; i < 4; ++i) water->process(0.25f);
  EXPECT_EQ(water->m_nState, CWaterActorBase::eWaterDown);
  EXPECT_FLOAT_EQ(water->getWorldPosition().y, -2.0f);
}

TEST_F(CWaterActorTest, DrawingBuildsBlocksOfNineByNineThatWrapAtTheFarEdge) {
  CWaterActorBase* water = makeWater(16, 16);
  setUp(water);
  water->getHeights()[water->cellIndex(0, 0)] = water->m_fCalmH + 1.0f;
  SWaterRenderRecord record;
  water->fillRenderRecord(&record);
  SVertex vertices[CWaterActorBase::kBlockVertices];
  ASSERT_EQ(CWaterActorBase::buildBlockVertices(record, 8, 8, CWaterActorBase::eRenderPassBase, vertices), 81);
  const SVertex& last = vertices[80];
  EXPECT_FLOAT_EQ(last.m_vPosition.x, 5.0f);
  EXPECT_FLOAT_EQ(last.m_vPosition.z, 5.0f);
  EXPECT_FLOAT_EQ(last.m_vPosition.y, 1.0f) << "the last vertex repeats cell (0, 0)";
  EXPECT_EQ(last.m_vNormal, CVector(0, 1, 0)) << "flat on the grid's outer edge";
  EXPECT_FLOAT_EQ(last.m_fU, 1.0f);
  // Vertex 10 is one cell in on both axes of the block. 1 / 8 = 0.125 shows that the coordinates
  // run from 0 to 1 across each block, not across the patch, which would give 9 / 16.
  EXPECT_FLOAT_EQ(vertices[10].m_fU, 0.125f);
  EXPECT_FLOAT_EQ(vertices[10].m_fV, 0.125f);
  const unsigned short* full = CWaterActorBase::fullBlockIndices();
  // Rows are 9 vertices apart, so the first cell has corners 0, 1, 9 and 10, split into two
  // triangles along the diagonal from 0 to 10.
  const unsigned short firstCell[6] = {10, 1, 0, 9, 10, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(full[i], firstCell[i]);
  unsigned short indices[3 * CWaterActorBase::kBlockTriangles];
  // The result counts triangles, two for each of 8 x 8 cells; the buffer needs three indices for
  // each.
  EXPECT_EQ(CWaterActorBase::buildBlockIndices(record, 0, 0, indices), 128);
}

TEST_F(CWaterActorTest, ACircularPatchDropsTheCellsOutsideItsEllipse) {
  CWaterActorBase* water = makeWater(8, 8);
  water->m_nCircleFlag = 1;
  setUp(water);
  SWaterRenderRecord record;
  water->fillRenderRecord(&record);
  unsigned short indices[3 * CWaterActorBase::kBlockTriangles];
  // Cell centres at +-0.125 .. +-0.875 of the half sizes: rows of 4, 6, 8, 8, 8, 8, 6, 4.
  EXPECT_EQ(CWaterActorBase::buildBlockIndices(record, 0, 0, indices), 2 * 52);
  // Vertex 0 is used by the corner cell alone, so its absence proves that cell was dropped. The
  // cell's centre is at 0.875 on both axes, and 0.766 + 0.766 is more than 1.
  for (int t = 0; t < 2 * 52 * 3; ++t) EXPECT_NE(indices[t], 0) << "the corner cell (0, 0) is gone";
  // A stretched patch keeps the same cells: the ellipse follows the rectangle.
  water->m_vecSize = CVector(20, 2, 5);
  water->fillRenderRecord(&record);
  // Setup ran with the old size, so the record's cell sizes are set by hand to match the new one:
  // 2.5 by 0.625 ft.
  record.m_fCellWidth = 20.0f / 8.0f;
  record.m_fCellDepth = 5.0f / 8.0f;
  EXPECT_EQ(CWaterActorBase::buildBlockIndices(record, 0, 0, indices), 2 * 52);
}
