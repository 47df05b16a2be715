// Breakable glass: the clipping passes, the web, the shared piece pool, the pieces' flight,
// landing and drawing, the fan tables, and what breaks a pane.
#include "actors/Glass.h"
#include "collision/CollisionInfo.h"
#include "collision/CollisionNotify.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "game/flow/DamageInfo.h"
#include "io/MemoryStream.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/DisplayList.h"
#include "render/VertexDesc.h"
#include "tests/actors/WorldActorFixture.h"
#include "tests/render/RecordingBackEnd.h"

#include <memory>
#include <set>
#include <vector>

namespace {

SGlassOutline glassOutline(std::initializer_list<CVector> points) {
  SGlassOutline outline;
  for (const CVector& p : points) outline.m_avPoints[outline.m_nCount++] = p;
  return outline;
}

}  // namespace

TEST(GlassClipTest, EachPassKeepsItsSideAndMarksTheCut) {
  // A 2 x 2 square from (0, 0) to (2, 2).
  const SGlassOutline square =
      glassOutline({CVector(0, 0, 0), CVector(2, 0, 0), CVector(2, 2, 0), CVector(0, 2, 0)});
  struct SCase {
    const char* pass;
    float value;
    int count;
    int edgeFlag;
    float minX, maxX, minY, maxY;
  };
  const SCase cases[] = {
      {"right", 1.0f, 4, 1, 0, 1, 0, 2},   // keep x <= 1: cut in two
      {"left", 1.0f, 4, 1, 1, 2, 0, 2},    // keep x >= 1
      {"top", 0.5f, 4, 1, 0, 2, 0, 0.5f},  // keep y <= 0.5
      {"bot", 0.5f, 4, 1, 0, 2, 0.5f, 2},  // keep y >= 0.5
      {"right", 3.0f, 4, 0, 0, 2, 0, 2},   // wholly inside: unchanged, not an edge piece
      {"left", 3.0f, 0, 0, 0, 0, 0, 0},    // wholly outside: nothing
      {"top", 2.0f, 4, 0, 0, 2, 0, 2},     // on the line counts as inside
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.pass) + " " + std::to_string(c.value));
    SGlassOutline out;
    const std::string pass = c.pass;
    if (pass == "left") out.clipLeft(square, c.value);
    if (pass == "right") out.clipRight(square, c.value);
    if (pass == "top") out.clipTop(square, c.value);
    if (pass == "bot") out.clipBot(square, c.value);
    ASSERT_EQ(out.m_nCount, c.count);
    EXPECT_EQ(out.m_nEdgeFlag, c.edgeFlag);
    for (int i = 0; i < out.m_nCount; ++i) {
      EXPECT_GE(out.m_avPoints[i].x, c.minX - 1e-6f);
      EXPECT_LE(out.m_avPoints[i].x, c.maxX + 1e-6f);
      EXPECT_GE(out.m_avPoints[i].y, c.minY - 1e-6f);
      EXPECT_LE(out.m_avPoints[i].y, c.maxY + 1e-6f);
    }
  }
  // A triangle with one corner past the line becomes a quad: the kept corner's edges end
  // at the two intersections, interpolated on the line.
  const SGlassOutline triangle = glassOutline({CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 4, 0)});
  SGlassOutline cut;
  cut.clipRight(triangle, 2.0f);
  ASSERT_EQ(cut.m_nCount, 4);
  EXPECT_EQ(cut.m_avPoints[1], CVector(2, 0, 0));
  EXPECT_EQ(cut.m_avPoints[2], CVector(2, 2, 0));
}

TEST(GlassFanTest, TheFanTablesCoverBothSidesOfThreeToSixSides) {
  EXPECT_EQ(SPiece::fanIndices(2), nullptr);
  EXPECT_EQ(SPiece::fanIndices(7), nullptr);
  const unsigned short expected4[] = {0, 1, 2, 0, 2, 3, 7, 6, 4, 6, 5, 4};
  const unsigned short* four = SPiece::fanIndices(4);
  ASSERT_NE(four, nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(four[i], expected4[i]) << i;
  for (int n = 3; n <= 6; ++n) {
    SCOPED_TRACE(n);
    const unsigned short* table = SPiece::fanIndices(n);
    const int triangles = 2 * (n - 2);
    std::set<int> front, back;
    for (int t = 0; t < triangles; ++t) {
      for (int k = 0; k < 3; ++k) {
        const int index = table[3 * t + k];
        ASSERT_LT(index, 2 * n);
        (t < n - 2 ? front : back).insert(index);
      }
    }
    // The front fan uses only the front copies, the back fan only the back ones, all of them.
    EXPECT_EQ(static_cast<int>(front.size()), n);
    EXPECT_EQ(*front.rbegin(), n - 1);
    EXPECT_EQ(static_cast<int>(back.size()), n);
    EXPECT_EQ(*back.begin(), n);
  }
}

class CGlassTest : public CWorldActorFixture {
 protected:
  void SetUp() override {
    CWorldActorFixture::SetUp();
    initScratchMemory();
    gSweepObjects->init();
    gPhysics->init();
    CGlass::initClass(gActorClassRegistry);
    CGlass::clearPool();
  }
  void TearDown() override {
    CWorldActorFixture::TearDown();
    CGlass::clearPool();
    gPhysics->killSet();
    gPhysics->kill();
    killScratchMemory();
  }
  // A 4 x 4 pane at the origin facing z, set up, without textures.
  CGlass* makePane(const char* name, int rings = 16, int radials = 24) {
    CGlass* glass = place<CGlass>(name, CVector(0, 0, 0));
    glass->m_oGlassTexture.setName("");
    glass->m_oReflectionMap.setName("");
    glass->m_iRingCount = rings;
    glass->m_iRadialCount = radials;
    setUp(glass);
    return glass;
  }
  static int ownedSlots(const CGlass* owner) {
    int n = 0;
    for (const SPiece& piece : CGlass::pieceList) n += piece.m_poOwner == owner ? 1 : 0;
    return n;
  }
  static int listed(const CGlass* glass) {
    int n = 0;
    for (SPiece* list : {glass->getFallingList(), glass->getEdgeList()})
      for (SPiece* p = list; p; p = p->m_poNext) ++n;
    return n;
  }
};

TEST_F(CGlassTest, RingAndRadialCountsAreHeldToTheWeb) {
  struct SCase {
    int rings, radials, wantRings, wantRadials;
  };
  const SCase cases[] = {{16, 24, 16, 24}, {32, 48, 32, 48}, {40, 60, 32, 48}, {0, -3, 1, 1}};
  for (const SCase& c : cases) {
    CGlass* glass = makePane("Pane", c.rings, c.radials);
    EXPECT_EQ(glass->m_iRingCount, c.wantRings);
    EXPECT_EQ(glass->m_iRadialCount, c.wantRadials);
    gRandomNumber = 99;
    glass->shatter(CVector(0.3f, 2.1f, 0.0f));
    // Every piece the web made is a 3- to 6-sided cell of the pane.
    for (SPiece* list : {glass->getFallingList(), glass->getEdgeList()}) {
      for (SPiece* p = list; p; p = p->m_poNext) {
        EXPECT_GE(p->m_nVertexCount, 3);
        EXPECT_LE(p->m_nVertexCount, 6);
        for (int i = 0; i < p->m_nVertexCount; ++i) {
          EXPECT_LE(std::fabs(p->m_avOutline[i].x), 2.0f + 1e-4f);
          EXPECT_GE(p->m_avOutline[i].y, -1e-4f);
          EXPECT_LE(p->m_avOutline[i].y, 4.0f + 1e-4f);
        }
      }
    }
  }
}

TEST_F(CGlassTest, ThePoolOf128IsTakenOverOldestFirstAndADestroyedPaneLeavesIt) {
  CGlass* first = makePane("First");
  CGlass* second = makePane("Second");
  gRandomNumber = 7;
  first->shatter(CVector(0, 2, 0));
  // A hit in the middle with 16 rings of 24 radials makes more pieces than the pool holds.
  EXPECT_EQ(ownedSlots(first), CGlass::kPoolSize);
  EXPECT_EQ(listed(first), CGlass::kPoolSize);
  const int next = CGlass::nextPiece;
  second->shatter(CVector(1, 1, 0));
  const int made = ownedSlots(second);
  ASSERT_GT(made, 0);
  // The second web took the slots after the first web's last, cyclically.
  EXPECT_EQ(CGlass::pieceList[next].m_poOwner, second) << "the oldest slot goes first";
  EXPECT_EQ(ownedSlots(first) + ownedSlots(second), CGlass::kPoolSize);
  EXPECT_EQ(listed(first), ownedSlots(first)) << "taken pieces leave their old pane's lists";
  // A pane that goes away gives its slots back: no later web hands them to it again.
  second->deleteThis();
  EXPECT_EQ(ownedSlots(second), 0);
  CGlass* third = makePane("Third");
  EXPECT_EQ(listed(first), 0) << "a pane's set-up clears the pool and the lists that led into it";
  gRandomNumber = 3;
  third->shatter(CVector(0, 2, 0));
  EXPECT_EQ(ownedSlots(third), CGlass::kPoolSize);
}

TEST_F(CGlassTest, WithoutAFloorPiecesFallUntilTheirLifeEnds) {
  CGlass* glass = makePane("Pane", 2, 4);
  glass->shatter(CVector(0, 2, 0));
  EXPECT_FLOAT_EQ(glass->getShardFloorHeight(), CGlass::kNoFloor);
  EXPECT_TRUE(glass->isBroken());
  EXPECT_FALSE(glass->getActorFlags() & CActor::kFlagCollides);
  EXPECT_TRUE(glass->getActorFlags() & CActor::kFlagMayProcess);
  for (int frame = 0; frame < 400 && glass->isEnabled(); ++frame) {
    for (SPiece* p = glass->getFallingList(); p; p = p->m_poNext) ASSERT_GT(p->m_fLife, -0.1f);
    glass->process(1.0f / 30.0f);
  }
  EXPECT_EQ(listed(glass), 0);
  EXPECT_FALSE(glass->isEnabled()) << "a pane with no pieces left disables itself";
}

TEST_F(CGlassTest, APieceThatDropsLittleBouncesAndOneThatDropsFarSmashes) {
  CGlass* glass = makePane("Pane");
  glass->m_fFloorHeight = 0.0f;
  struct SCase {
    float createdAt;  // world height of the piece's creation centre
    bool smashes;
  };
  for (const SCase& c : {SCase{1.0f, false}, SCase{3.0f, true}}) {
    SCOPED_TRACE(c.createdAt);
    SPiece piece;
    piece.clear();
    piece.m_nVertexCount = 3;
    piece.m_avOutline[0] = CVector(-0.5f, 0, 0);
    piece.m_avOutline[1] = CVector(0.5f, 0, 0);
    piece.m_avOutline[2] = CVector(0, 1, 0);
    piece.m_vecCentre = CVector(0, 0.2f, 0);
    piece.computeVertexList(glass->m_vecGlassSize);
    piece.m_vecCentre = CVector(0, 0.2f, 0);
    piece.m_vecCreationCentre = CVector(0, c.createdAt, 0);
    piece.m_vecVelocity = CVector(1, -10, 0);
    piece.m_oSpin = CEulerAngles(0, 0, 2);
    piece.m_fLife = 2.0f;
    piece.m_poOwner = glass;
    ASSERT_TRUE(piece.process(0.1f, 1000.0f));
    if (c.smashes) {
      EXPECT_EQ(piece.m_fLife, 0.0f);
      EXPECT_FALSE(piece.process(0.1f, 1000.0f)) << "finished on the next update";
    } else {
      EXPECT_FLOAT_EQ(piece.m_vecVelocity.x, -0.5f);
      EXPECT_FLOAT_EQ(piece.m_vecVelocity.y, 5.0f);
      EXPECT_FLOAT_EQ(piece.m_oSpin.bank, -1.5f);
      EXPECT_GT(piece.m_fLife, 0.0f);
    }
    // Either way it lies on the floor, not under it.
    for (int i = 0; i < 3; ++i) EXPECT_GE(glass->pieceToWorld(piece, piece.m_aoVertices[i].m_vPosition).y, -1e-4f);
  }
}

TEST_F(CGlassTest, PiecesWaitForTheShatterFront) {
  CGlass* glass = makePane("Pane");
  SPiece piece;
  piece.clear();
  piece.m_fDistFromImpact = 3.0f;
  piece.m_fLife = 2.0f;
  piece.m_vecVelocity = CVector(1, 0, 0);
  piece.m_poOwner = glass;
  EXPECT_TRUE(piece.process(0.1f, 2.0f));
  EXPECT_EQ(piece.m_vecCentre, CVector(0, 0, 0));
  EXPECT_EQ(piece.m_fLife, 2.0f);
}

TEST_F(CGlassTest, ItShattersOnceAndOnlyForWhatMayBreakIt) {
  CGlass* glass = makePane("Pane", 2, 4);
  glass->m_oEventToRaiseWhenBroken.setData(recorderKey(1).c_str());
  setUp(glass);
  CActor* walker = place<CCharacter>("Walker", CVector(0, 0, 1));
  CActor* crate = place<CActor>("Crate", CVector(0, 0, 1));
  SCollisionNotify bump;
  bump.m_partner.m_poActor = walker;
  bump.m_result.m_vecPoint = CVector(0, 1, 0);
  EXPECT_EQ(glass->convertCollisionToDamage(1, &bump), 0) << "a character walking into it";
  EXPECT_FALSE(glass->isBroken());
  EXPECT_FALSE(glass->bHasActed());
  glass->m_nBreakOnCharCollision = 1;
  SCollisionNotify hits[2] = {bump, bump};
  hits[0].m_partner.m_poActor = crate;
  glass->m_nBreakOnCharCollision = 0;
  EXPECT_EQ(glass->convertCollisionToDamage(2, hits), 1) << "a body does break it";
  EXPECT_TRUE(glass->isBroken());
  EXPECT_EQ(raised(), std::vector<int>{1});
  const int pieces = listed(glass);
  glass->shatter(CVector(0, 3, 0));
  SDamageInfo damage;
  EXPECT_TRUE(glass->getHurt(damage));
  EXPECT_TRUE(damage.damageTaken);
  EXPECT_EQ(listed(glass), pieces) << "a broken pane does not break again";
  EXPECT_EQ(raised(), std::vector<int>{1});
  EXPECT_EQ(glass->nGetActs(eActBlew), 1) << "it burst once";

  CGlass* other = makePane("Other", 2, 4);
  other->m_nBreakOnCharCollision = 1;
  EXPECT_EQ(other->convertCollisionToDamage(1, &bump), 1) << "characters break it when the pane says so";
}

TEST_F(CGlassTest, LineOfSightPassesAnIntactPaneAndTheCameraStopsAtIt) {
  CGlass* glass = makePane("Pane", 2, 4);
  struct SCase {
    int purpose;
    int obstacleType;
    bool hit;
  };
  const SCase cases[] = {{1, 0, false}, {4, 0, true}, {0, 0, true}, {12, 0, false}, {12, 1, true}, {12, 3, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.purpose);
    glass->m_nObstacleType = c.obstacleType;
    CCollisionInfo ray;
    ray.setDefaults();
    ray.setupRay(CVector(0, 2, 5), CVector(0, 2, -5));
    ray.m_nPurpose = c.purpose;
    EXPECT_EQ(glass->collideWithMe(ray), c.hit);
  }
  EXPECT_TRUE(glass->isAIObstacle(nullptr));
  glass->shatter(CVector(0, 2, 0));
  CCollisionInfo ray;
  ray.setDefaults();
  ray.setupRay(CVector(0, 2, 5), CVector(0, 2, -5));
  ray.m_nPurpose = 4;
  EXPECT_FALSE(glass->collideWithMe(ray)) << "a shattered pane is never hit";
}

TEST_F(CGlassTest, TheGlassSizeKeyReadsAndWrites) {
  CGlass* glass = place<CGlass>("Pane", CVector(0, 0, 0));
  const char text[] = "3, 2.5, 1";
  CInStreamMemory value(text, static_cast<int>(sizeof(text) - 1));
  DynamicString error;
  ASSERT_TRUE(glass->readPropertyText("glassSize", value, error));
  EXPECT_EQ(glass->m_vecGlassSize, CVector(3, 2.5f, 1));
  glass->m_oGlassTexture.setName("");
  glass->m_oReflectionMap.setName("");
  CStrList warnings;
  ASSERT_TRUE(glass->setup(error, warnings));
  EXPECT_FLOAT_EQ(glass->m_vecGlassSize.z, 0.1f) << "the thickness is fixed";
  EXPECT_GE(warnings.find("No Gen2 texture provided for actor Pane."), 0) << "an empty texture name is a warning";
}

// A pane without width or height is never hit, so it could never break: refused, the pane
// left as it was.
TEST_F(CGlassTest, AGlassSizeOfNoWidthOrHeightIsRefused) {
  CGlass* glass = place<CGlass>("Pane", CVector(0, 0, 0));
  const struct {
    const char* szValue;
    const char* szError;
  } cases[] = {
      {"0, 2, 1", "glassSize 0, 2: a pane needs a width and a height above 0"},
      {"3, 0, 1", "glassSize 3, 0: a pane needs a width and a height above 0"},
      {"-3, 2, 1", "glassSize -3, 2: a pane needs a width and a height above 0"},
      {"3, -0.5, 1", "glassSize 3, -0.5: a pane needs a width and a height above 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szValue);
    CInStreamMemory value(c.szValue, static_cast<int>(std::strlen(c.szValue)));
    DynamicString error;
    EXPECT_FALSE(glass->readPropertyText("glassSize", value, error));
    EXPECT_STREQ(error, c.szError);
    EXPECT_EQ(glass->m_vecGlassSize, CVector(4, 4, 0.1f));
  }
}

namespace {

// What reached the back end's tangent-basis draws: each draw's cull mode and the colours of
// its vertices.
struct SGlassDraw {
  int nCull;
  std::vector<uint32_t> anColours;
};
std::vector<SGlassDraw> s_glassDraws;

}  // namespace

// A shattered pane's pieces, drawn through the pane's display-list node over the recording
// back end: the lit pass at the pane's opacity, the reflection pass at 0.5, each times the
// piece's life (a fresh piece's 2 doubles it, up to 1). Tangent-basis vertices are drawn in
// their own colour, alpha included, so that is where the fade must be; and each piece's front
// and back copies are culled by their winding, so that one of them shows, not both blended
// over each other.
TEST_F(CGlassTest, PiecesAreDrawnOnceAndFadeWithTheirLife) {
  // Textures the disc lacks: placeholders stand in for them.
  CGlass* glass = place<CGlass>("Pane", CVector(0, 0, 0));
  glass->m_oGlassTexture.setName("glass.tga");
  glass->m_oReflectionMap.setName("reflect.tga");
  glass->m_iRingCount = 2;
  glass->m_iRadialCount = 4;
  glass->m_fOpacity = 0.3f;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(glass->setup(error, warnings)) << static_cast<const char*>(error);
  glass->shatter(CVector(0, 2, 0));
  SPiece* piece = glass->getEdgeList();
  ASSERT_NE(piece, nullptr);
  // One piece left, on the edge list.
  glass->m_poFallingList = nullptr;
  piece->m_poNext = nullptr;

  CRecordingBackEnd::install();
  CRecordingBackEnd::acceptTextures();
  CMini3D::setValidStates();
  gBackEnd.pAPIDLLpolyListBasis = [](const void* vertices, int count, const uint16_t*, int, int) {
    SGlassDraw draw{CMini3D::cullMode, {}};
    for (int i = 0; i < count; ++i) draw.anColours.push_back(static_cast<const SVertexBasis*>(vertices)[i].m_nDiffuse);
    s_glassDraws.push_back(draw);
    return 1;
  };
  std::unique_ptr<CDisplayList> list(new CDisplayList);
  struct SCase {
    float life;
    uint32_t litAlpha, reflectionAlpha;  // trunc(255 x opacity x life), at most 255
  };
  const SCase cases[] = {{2.0f, 153, 255}, {1.0f, 76, 127}, {0.25f, 19, 31}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.life);
    piece->m_fLife = c.life;
    list->reset();
    CDisplayListNode* node = glass->addToDisplayList(*list);
    ASSERT_NE(node, nullptr);
    SDisplayListCallbackInfo info = {};
    info.poNode = node;
    info.poDisplayList = list.get();
    CMini3D::setCullMode(1);
    s_glassDraws.clear();
    node->m_pfnCallback(&info);
    ASSERT_EQ(s_glassDraws.size(), 2u) << "the piece in each pass";
    const uint32_t alphas[2] = {c.litAlpha, c.reflectionAlpha};
    for (int pass = 0; pass < 2; ++pass) {
      const SGlassDraw& draw = s_glassDraws[pass];
      EXPECT_EQ(draw.nCull, 0) << "back faces culled";
      ASSERT_EQ(static_cast<int>(draw.anColours.size()), 2 * piece->m_nVertexCount);
      for (uint32_t colour : draw.anColours) EXPECT_EQ(colour, alphas[pass] << 24 | 0xFFFFFFu) << "pass " << pass;
    }
    EXPECT_EQ(CMini3D::cullMode, 1) << "the cull mode as it was";
  }
  CRecordingBackEnd::remove();
}
