// A convex hull against spheres, capsules and planes, and rays against hulls: the face,
// edge and vertex cases as tables, and seeded spheres and capsules against the depth a
// fine search over directions finds.
#include "collision/CollideConvex.h"
#include "collision/CollisionInfo.h"
#include "tests/collision/ConvexTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Runs hull queries against spheres, capsules, planes and rays on hand-computed cases, then
// compares random hulls with an independent depth search. In the table tests each case resets the
// shared query, makes one call, and checks both its return value and what it left in m_results.
// The reset has to come first, because one query and one result list serve the whole table. The
// seeded test describes the shape by a support function, lets roundBruteDepth minimise the overlap
// over many directions, and holds the reported depths and normals to that figure.
class ConvexRoundTests : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void reset() {
    m_query.setDefaults();
    // The list starts with 0 results in use and room for 12, so the last number must not exceed
    // the size of m_results.
    m_query.setResultList(m_results, 0, 12);
  }
  // Every result has the normal and the depth; the points are found among them.
  void expectContacts(const char* name, int contacts, const CVector& normal, float depth, const CVector* points) {
    // A failed ASSERT leaves only this helper, so the caller goes on with its next case. It also
    // keeps the loops below from reading results that were not written.
    ASSERT_EQ(m_query.getResultCount(), contacts) << name;
    for (int i = 0; i < contacts; ++i) {
      EXPECT_LT((m_results[i].m_vecNormal - normal).length(), 1e-4f) << name;
      EXPECT_NEAR(m_results[i].m_fDepth, depth, 1e-3f) << name;
      bool found = false;
      // The order of the results is left open. As the counts are equal and the expected points lie
      // far more than the tolerance apart, finding each one also rules out a stray extra point.
      for (int k = 0; k < contacts; ++k) found |= (m_results[k].m_vecPoint - points[i]).length() < 1e-3f;
      EXPECT_TRUE(found) << name << " misses point " << i;
    }
  }
  CCollisionInfo m_query;
  SCollisionResult m_results[12];
};

SCollisionSphere roundSphere(const CVector& c, float r) {
  SCollisionSphere s{};
  s.setup(&c.x, r);
  return s;
}

SCollisionCapsule roundCapsule(const CVector& a, const CVector& b, float r) {
  SCollisionCapsule c{};
  c.setup(&a.x, &b.x, r);
  return c;
}

// Must stay above kRoundDiag, which divides by it: namespace constants set up at run time are
// initialised in the order of their definition.
const float kRoundR3 = std::sqrt(3.0f);
const CVector kRoundDiag = CVector(1, 1, 1) * (1.0f / kRoundR3);

}  // namespace

TEST_F(ConvexRoundTests, SpheresAgainstAUnitCube) {
  SConvexTestCube cube(CVector(0, 0, 0), 1.0f);
  const CVector v(0.5f, 0.5f, 0.5f);
  const float s2 = std::sqrt(2.0f);
  struct {
    const char* name;
    CVector centre;
    float radius;
    int result;
    // Points from the sphere towards the hull, the way the hull would move to get free. A sphere
    // on top of the cube therefore expects (0, -1, 0).
    CVector normal;
    // Radius minus the distance to the hull for a centre outside: in the edge case the centre is
    // 0.4 from the edge, so 0.5 - 0.4 = 0.1. For a centre inside, the way out to the face is added
    // instead: 0.2 up to the top face plus the radius 0.2 gives 0.4.
    float depth;
    // Lies on the hull's surface, not the sphere's: the face case expects y = 0.5 although the
    // sphere reaches down to 0.4.
    CVector point;
  } const cases[] = {
      // Inside: only the centre line and the faces count; the top face wins.
      {"centre inside", CVector(0, 0.3f, 0), 0.2f, 1, CVector(0, -1, 0), 0.4f, CVector(0, 0.5f, 0)},
      {"on a face 0.1 deep", CVector(0, 0.8f, 0), 0.4f, 1, CVector(0, -1, 0), 0.1f, CVector(0, 0.5f, 0)},
      {"on an edge 0.1 deep", CVector(0, 0.5f + 0.4f / s2, 0.5f + 0.4f / s2), 0.5f, 1,
       CVector(0, -1, -1) * (1.0f / s2), 0.1f, CVector(0, 0.5f, 0.5f)},
      {"on a vertex 0.1 deep", v + kRoundDiag * 0.4f, 0.5f, 1, -kRoundDiag, 0.1f, v},
      {"off a face by 0.1", CVector(0, 1.0f, 0), 0.4f, 0, kZeroVector, 0.0f, kZeroVector},
      {"off a vertex by 0.1", v + kRoundDiag * 0.6f, 0.5f, 0, kZeroVector, 0.0f, kZeroVector},
  };
  for (const auto& c : cases) {
    reset();
    // With at most one contact per sphere, the expected return value doubles as the expected
    // number of results.
    EXPECT_EQ(m_query.convexHullPenetrateSphere(cube.hull, roundSphere(c.centre, c.radius)), c.result) << c.name;
    expectContacts(c.name, c.result, c.normal, c.depth, &c.point);
  }
}

TEST_F(ConvexRoundTests, CapsulesAgainstAHull) {
  // The top face is at y = 5 and wide enough that the capsules over it stay clear of its edges. A
  // lying axis at 5.2 with radius 0.25 reaches down to 4.95, which is 0.05 deep.
  SConvexTestCube block(CVector(0, 0, 0), 10.0f);
  SConvexTestCube cube(CVector(0, 0, 0), 1.0f);
  const CVector v(0.5f, 0.5f, 0.5f);
  const CVector down(0, -1, 0);
  struct {
    const char* name;
    const SCollisionConvexHull* hull;
    CVector a, b;
    float radius;
    int contacts;
    CVector normal;
    float depth;
    // Only the first `contacts` entries are compared, so a row may list fewer than two. In the
    // face cases they lie on the capsule's surface (y = 4.95), in the edge and vertex cases on the
    // hull.
    CVector points[2];
  } const cases[] = {
      // The biased centre line (0.07) loses to the face (0.05); the lower surface line
      // clipped to the face gives both ends.
      {"lying flat on a face 0.05 deep", &block.hull, CVector(-1, 5.2f, 0), CVector(1, 5.2f, 0), 0.25f, 2, down,
       0.05f, {CVector(-1, 4.95f, 0), CVector(1, 4.95f, 0)}},
      {"standing on a face 0.05 deep", &block.hull, CVector(0, 5.2f, 0), CVector(0, 7, 0), 0.25f, 1, down, 0.05f,
       {CVector(0, 4.95f, 0)}},
      {"end on a vertex 0.1 deep", &cube.hull, v + kRoundDiag * 0.4f, v + kRoundDiag * 2.0f, 0.5f, 1, -kRoundDiag,
       0.1f, {v}},
      {"lying across an edge 0.1 deep", &cube.hull, CVector(-1, 0.5f + 0.3f / std::sqrt(2.0f), 0.5f + 0.3f / std::sqrt(2.0f)),
       CVector(1, 0.5f + 0.3f / std::sqrt(2.0f), 0.5f + 0.3f / std::sqrt(2.0f)), 0.4f, 1,
       CVector(0, -1, -1) * (1.0f / std::sqrt(2.0f)), 0.1f, {CVector(-0.5f, 0.5f, 0.5f)}},
      {"above a face by 0.1", &block.hull, CVector(-1, 5.35f, 0), CVector(1, 5.35f, 0), 0.25f, 0, kZeroVector, 0.0f,
       {}},
  };
  for (const auto& c : cases) {
    reset();
    // The return value only tells hit from miss: the lying capsule leaves two results and still
    // returns 1.
    EXPECT_EQ(m_query.convexHullPenetrateCapsule(*c.hull, roundCapsule(c.a, c.b, c.radius)), c.contacts > 0 ? 1 : 0)
        << c.name;
    expectContacts(c.name, c.contacts, c.normal, c.depth, c.points);
  }
}

TEST_F(ConvexRoundTests, PlanesUnderAHull) {
  const float s2 = std::sqrt(2.0f);
  CVector cornerDown[3], edgeDown[3];
  // Turns the cube's (-,-,-) corner straight down. With side 30 that corner is 15 * sqrt(3), about
  // 25.98, from the centre, so a centre at about 14.98 puts it at y = -11.
  convexTestRotation(-kRoundDiag, CVector(0, -1, 0), cornerDown);
  // An eighth of a turn about z brings an edge parallel to z to the bottom, 0.5 * sqrt(2) below
  // the centre of a unit cube. Lowering the centre by a further 0.05 gives the expected depth.
  convexTestAxisAngle(CVector(0, 0, 1), 0.78539816f, edgeDown);
  struct {
    const char* name;
    CVector centre;
    float side;
    // Null leaves the cube aligned with the axes.
    const CVector* rows;
    int contacts;
    float depth;
    CVector points[4];
  } const cases[] = {
      {"bottom face 0.1 deep", CVector(0, 0.4f, 0), 1.0f, nullptr, 4, 0.1f,
       {CVector(-0.5f, -0.1f, -0.5f), CVector(0.5f, -0.1f, -0.5f), CVector(-0.5f, -0.1f, 0.5f),
        CVector(0.5f, -0.1f, 0.5f)}},
      {"an edge 0.05 deep", CVector(0, 0.5f * s2 - 0.05f, 0), 1.0f, edgeDown, 2, 0.05f,
       {CVector(0, -0.05f, -0.5f), CVector(0, -0.05f, 0.5f)}},
      {"a corner 11 deep, the centre in front", CVector(0, 15 * kRoundR3 - 11, 0), 30.0f, cornerDown, 1, 11.0f,
       {CVector(0, -11, 0)}},
      {"the centre behind the plane", CVector(0, -0.1f, 0), 1.0f, nullptr, 0, 0.0f, {}},
      {"apart", CVector(0, 0.6f, 0), 1.0f, nullptr, 0, 0.0f, {}},
  };
  for (const auto& c : cases) {
    reset();
    SConvexTestCube cube(c.centre, c.side, c.rows);
    // The plane is y = 0 facing up. The expected normal is the plane's own, and the points are the
    // hull's, so each lies at y = -depth.
    EXPECT_EQ(m_query.convexHullPenetratePlane(cube.hull, CVector(0, 1, 0), 0.0f), c.contacts > 0 ? 1 : 0) << c.name;
    expectContacts(c.name, c.contacts, CVector(0, 1, 0), c.depth, c.points);
  }
}

TEST_F(ConvexRoundTests, RaysAgainstAHull) {
  SConvexTestCube cube(CVector(0, 0, 0), 1.0f);
  struct {
    const char* name;
    CVector start, end;
    // Acts as the limit of the search, as a fraction of the way from start to end: the downward
    // ray would hit at 0.45, so a limit of 0.4 turns the same ray into a miss.
    float t;  // T before the test
    int result;
    CVector point, normal;
    float hitT;
  } const cases[] = {
      {"down onto the top", CVector(0, 5, 0), CVector(0, -5, 0), CCollisionInfo::kStartT, 1, CVector(0, 0.5f, 0),
       CVector(0, 1, 0), 0.45f},
      {"slanting into a side", CVector(-2.5f, 0.2f, 0), CVector(1.5f, 0.2f, 0.4f), CCollisionInfo::kStartT, 1,
       CVector(-0.5f, 0.2f, 0.2f), CVector(-1, 0, 0), 0.5f},
      {"starting inside", CVector(0, 0, 0), CVector(0, -5, 0), CCollisionInfo::kStartT, 0, kZeroVector, kZeroVector,
       0},
      {"beyond T", CVector(0, 5, 0), CVector(0, -5, 0), 0.4f, 0, kZeroVector, kZeroVector, 0},
      {"passing beside", CVector(-5, 0.7f, 0), CVector(5, 0.7f, 0), CCollisionInfo::kStartT, 0, kZeroVector,
       kZeroVector, 0},
      {"pointing away", CVector(0, 1, 0), CVector(0, 5, 0), CCollisionInfo::kStartT, 0, kZeroVector, kZeroVector, 0},
  };
  for (const auto& c : cases) {
    reset();
    m_query.setupRay(c.start, c.end);
    m_query.setResultList(m_results, 0, 12);
    // Set after the set-up calls, so that the case's own limit is what the query sees.
    m_query.m_fT = c.t;
    EXPECT_EQ(m_query.rayIntersectConvexHull(m_query.getRay(), cube.hull), c.result) << c.name;
    ASSERT_EQ(m_query.getResultCount(), c.result) << c.name;
    if (!c.result) {
      // A miss has to leave the limit as it was, since a later test with the same query would be
      // cut off by it.
      EXPECT_FLOAT_EQ(m_query.m_fT, c.t) << c.name;
      continue;
    }
    // A hit pulls the limit in to the hit. The slanting ray covers 4 in x and meets x = -0.5 after
    // 2 of them, hence 0.5, by which point z has reached 0.2.
    EXPECT_NEAR(m_query.m_fT, c.hitT, 1e-5f) << c.name;
    EXPECT_LT((m_results[0].m_vecPoint - c.point).length(), 1e-4f) << c.name;
    EXPECT_EQ(m_results[0].m_vecNormal, c.normal) << c.name;
    EXPECT_NEAR(m_results[0].m_fT, c.hitT, 1e-5f) << c.name;
  }
  // Keep-best with a full list of better results: no slot, a warning, nothing changed.
  reset();
  m_query.setupRay(CVector(0, 5, 0), CVector(0, -5, 0));
  // One result in use out of one slot makes the list full. Its T of 0.2 is nearer than the 0.45
  // this ray would give, so it must survive.
  m_query.setResultList(m_results, 1, 1);
  m_query.m_bKeepBest = true;
  m_results[0].reset();
  m_results[0].m_fT = 0.2f;
  EXPECT_EQ(m_query.rayIntersectConvexHull(m_query.getRay(), cube.hull), 0);
  EXPECT_FLOAT_EQ(m_results[0].m_fT, 0.2f);
}

namespace {

// The least over a fine spiral of directions n of how far the hull must move along n to
// leave the shape whose support along a direction is `support`: an upper bound of the
// depth within a few thousandths of it.
template <class TSupport>
float roundBruteDepth(const SCollisionConvexHull& hull, TSupport support, CVector* normal) {
  const int count = 20000;
  float best = 1e30f;
  for (int i = 0; i < count; ++i) {
    // Even steps in z give each direction an equal share of the sphere's surface. Taking the
    // middle of each step keeps z strictly between -1 and 1 (the first is 0.99995), so the square
    // root below never gets a negative number.
    const float z = 1.0f - 2.0f * (i + 0.5f) / count;
    const float r = std::sqrt(1.0f - z * z);
    const float phi = 2.39996323f * i;
    const CVector n(r * std::cos(phi), r * std::sin(phi), z);
    // The shape's reach along n plus the hull's reach against n is the overlap along n. For the
    // sphere at y = 0.8 with radius 0.4 over the unit cube, n = (0, -1, 0) gives -0.4 + 0.5 = 0.1.
    // A negative sum means n separates the two.
    const float d = support(n) + convexTestMax(hull, -n);
    if (d < best) {
      best = d;
      if (normal) *normal = n;
    }
  }
  return best;
}

}  // namespace

TEST_F(ConvexRoundTests, SeededSpheresAndCapsulesAgainstADirectionSearch) {
  std::mt19937 rng(125);
  std::uniform_real_distribution<float> coord(-1.8f, 1.8f);
  std::uniform_real_distribution<float> radius(0.1f, 0.8f);
  std::uniform_real_distribution<float> angle(-3.14159265f, 3.14159265f);
  std::uniform_int_distribution<int> sides(3, 8);
  int overlapping = 0, found = 0;
  for (int i = 0; i < 240; ++i) {
    CVector rows[3];
    const float a = angle(rng);
    // One draw per statement: the order in which arguments are evaluated is unspecified, so
    // drawing inside the CVector call could shuffle the numbers between compilers.
    const float ax = coord(rng);
    const float ay = coord(rng);
    const float az = coord(rng);
    CVector axis(ax, ay, az);
    // A draw close to zero length has no usable direction and would be divided by almost nothing,
    // so a fixed axis replaces it.
    axis = axis.length() > 1e-3f ? axis * (1.0f / axis.length()) : CVector(0, 1, 0);
    convexTestAxisAngle(axis, a, rows);
    const int n = sides(rng);
    const float hullRadius = radius(rng) + 0.3f;
    const float hullHalf = radius(rng) + 0.2f;
    SConvexTestHull hull(n, hullRadius, hullHalf, CVector(0, 0, 0), rows);
    const float px = coord(rng);
    const float py = coord(rng);
    const float pz = coord(rng);
    const float qx = coord(rng);
    const float qy = coord(rng);
    const float qz = coord(rng);
    const float r = radius(rng);
    const CVector p(px, py, pz);
    const CVector q = p + CVector(qx, qy, qz) * 0.5f;
    const bool isCapsule = i % 2 == 1;
    // The farther end of the centre line along d, plus the radius. It holds only for unit d, as
    // the radius is not scaled. A sphere uses p for both ends.
    auto support = [&](const CVector& d) { return std::fmax(p * d, (isCapsule ? q : p) * d) + r; };
    CVector normal;
    const float depth = roundBruteDepth(hull.hull, support, &normal);
    reset();
    const int got = isCapsule ? m_query.convexHullPenetrateCapsule(hull.hull, roundCapsule(p, q, r))
                              : m_query.convexHullPenetrateSphere(hull.hull, roundSphere(p, r));
    if (std::fabs(depth) < 0.01f) continue;  // within the search's reach of touching
    // One separating direction proves the pair apart, so any reported hit here is an error.
    if (depth < 0.0f) {
      EXPECT_EQ(got, 0) << i << " apart by " << -depth;
      continue;
    }
    ++overlapping;
    // A missed overlap is only counted here; the comparison of found with overlapping at the end
    // fails for it.
    if (!got) continue;
    ++found;
    ASSERT_GT(m_query.getResultCount(), 0) << i;
    float deepest = 0.0f;
    // The true depth is the least over all directions, so a wrong normal shows up as a larger
    // overlap along it. An upper limit is therefore enough for each normal, while the depth is
    // checked on the deepest contact alone, as a capsule may report shallower ones beside it.
    for (int k = 0; k < m_query.getResultCount(); ++k) {
      const SCollisionResult& res = m_results[k];
      deepest = std::fmax(deepest, res.m_fDepth);
      // Moving the hull along the contact normal by the depth frees it.
      EXPECT_LT(support(res.m_vecNormal) + convexTestMax(hull.hull, -res.m_vecNormal), depth + 0.01f + 0.01f * depth)
          << i << (isCapsule ? " capsule" : " sphere") << " normal";
    }
    EXPECT_NEAR(deepest, depth, 0.01f + 0.02f * depth) << i << (isCapsule ? " capsule" : " sphere");
  }
  // Keeps the test from passing on a run where hardly any pair overlaps.
  EXPECT_GT(overlapping, 40);
  EXPECT_EQ(found, overlapping) << "overlapping pairs that gave no contacts";
}
