// The node mesh: one-way links and the ways back a script opens or closes, the route
// costs, the aim along a route, the current key's margin, the 256-key limit, and the
// "SiblingNumber" key text written by the level writer, read back and refused when bad.
#include "game/props/NodeMesh.h"

#include "game/actors/LinePath.h"
#include "sdk/os/OSHost.h"
#include "tests/actors/PathTestFixture.h"
#include "tools/LevelWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct SMeshKey {
  const char* name;
  CVector position;
  std::vector<int> siblings;
};

class NodeMeshTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    CLinePath::initClass(gActorClassRegistry);
    CNodeMesh::initClass(gActorClassRegistry);
  }
  void TearDown() override {
    OSHostSetOption("warnings", "0");
    PathTest::TearDown();
  }

  CNodeMesh* makeMesh(const std::vector<SMeshKey>& keys) {
    CNodeMesh* mesh = new CNodeMesh;
    mesh->setName("Route");
    mesh->setKeyCount(static_cast<int>(keys.size()));
    for (int i = 0; i < mesh->getKeyCount(); ++i) {
      CNodeMesh::SNode* node = mesh->getNode(i);
      node->keyName = keys[i].name;
      node->position = keys[i].position;
      for (size_t s = 0; s < keys[i].siblings.size(); ++s) node->anSibling[s] = keys[i].siblings[s];
    }
    m_poGame->addActorToList(mesh);
    mesh->setupUngracefully();
    return mesh;
  }

  // Runs the call with the warnings sent to stderr; returns what it printed.
  template <class F>
  static std::string warningsOf(F call) {
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    call();
    std::string out = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return out;
  }

  // The "Keys" block of a mesh with `count` keys along x, each linked to the next.
  static std::string chainText(int count) {
    std::vector<SLevelWriterLineKey> keys;
    for (int i = 0; i < count; ++i)
      keys.push_back({"Key" + std::to_string(i), {static_cast<float>(i), 0.0f, 0.0f}, {0, 0, 0}});
    SLevelWriterPathKeys path = linePathKeys("Path", keys);
    for (int i = 0; i + 1 < count; ++i) path.keys[i].properties.push_back({"SiblingNumber1", std::to_string(i + 1)});
    SLevelWriterText level;
    level.actors.push_back({"Path", "CNodeMesh", {}});
    level.pathKeys.push_back(path);
    const std::string text = writeLevelText(level);
    const size_t open = text.find("<Path>\n") + 7;
    return text.substr(open, text.find("</Path>\n") - open);
  }
};

TEST_F(NodeMeshTest, OneWayLinkOpensTheWayBackOnlyThroughEnableNavLink) {
  CNodeMesh* mesh = makeMesh({{"A", CVector(0, 0, 0), {1}}, {"B", CVector(10, 0, 0), {}}});
  CNodeMesh::SNode* a = mesh->getNode(0);
  CNodeMesh::SNode* b = mesh->getNode(1);
  EXPECT_EQ(b->anSibling[0], 0) << "the way back exists";
  EXPECT_FALSE(b->abLinkEnabled[0]) << "but it is closed";

  // The hero may walk A -> B: a goal at B reaches A.
  mesh->calcPathToPosFromPos(CVector(10, 0, 0), CVector(0, 0, 0));
  EXPECT_TRUE(mesh->m_bPathReady);
  EXPECT_FLOAT_EQ(a->fCost, 10.0f);
  EXPECT_EQ(a->poParent, b);
  EXPECT_EQ(mesh->m_poNearestKey, a);

  // A goal at A is not reached from B ...
  mesh->calcPathToPosFromPos(CVector(0, 0, 0), CVector(10, 0, 0));
  EXPECT_FLOAT_EQ(b->fCost, -1.0f);
  EXPECT_EQ(b->poParent, nullptr);
  EXPECT_TRUE(mesh->m_bGoalIsolated);

  // ... until a script opens B -> A (names matched as wildcards, without case); closing
  // A -> B in the same call cuts the first route.
  mesh->enableNavLink("b*", "?", true, false);
  EXPECT_TRUE(b->abLinkEnabled[0]);
  EXPECT_FALSE(a->abLinkEnabled[0]);
  mesh->calcPathToPosFromPos(CVector(0, 0, 0), CVector(10, 0, 0));
  EXPECT_FLOAT_EQ(b->fCost, 10.0f);
  EXPECT_EQ(b->poParent, a);
  EXPECT_FALSE(mesh->m_bGoalIsolated);
  mesh->calcPathToPosFromPos(CVector(10, 0, 0), CVector(0, 0, 0));
  EXPECT_FLOAT_EQ(a->fCost, -1.0f);
  EXPECT_EQ(a->poParent, nullptr);
}

TEST_F(NodeMeshTest, ClosingALinkBothWaysSplitsTheGraph) {
  CNodeMesh* mesh = makeMesh({{"A", CVector(0, 0, 0), {1}},
                              {"B", CVector(10, 0, 0), {0, 2}},
                              {"C", CVector(20, 0, 0), {1, 3}},
                              {"D", CVector(20, 0, 5), {2}}});
  mesh->calcPathToPosFromPos(CVector(0, 0, 0), CVector(20, 0, 5));
  EXPECT_FLOAT_EQ(mesh->getNode(3)->fCost, 25.0f);
  EXPECT_EQ(mesh->getNode(3)->poParent, mesh->getNode(2));

  mesh->enableNavLink("B", "C", false, false);
  mesh->calcPathToPosFromPos(CVector(0, 0, 0), CVector(20, 0, 5));
  EXPECT_FLOAT_EQ(mesh->getNode(1)->fCost, 10.0f);
  for (int k : {2, 3}) {
    SCOPED_TRACE(k);
    EXPECT_FLOAT_EQ(mesh->getNode(k)->fCost, -1.0f);
    EXPECT_EQ(mesh->getNode(k)->poParent, nullptr);
  }
  const std::string out = warningsOf([&] { EXPECT_EQ(mesh->getPosToPointAt(CVector(20, 0, 5), 5.0f), kZeroVector); });
  EXPECT_NE(out.find("Trying to force path to unreachable location."), std::string::npos) << out;
}

TEST_F(NodeMeshTest, PatternsMatchingNothingAndGoalsWithoutAKeyChangeNothingAndWarn) {
  CNodeMesh* mesh = makeMesh({{"A", CVector(0, 0, 0), {1}}, {"B", CVector(10, 0, 0), {}}});
  std::string out = warningsOf([&] { mesh->enableNavLink("A", "Nowhere", false, true); });
  EXPECT_NE(out.find("no key matches 'Nowhere'"), std::string::npos) << out;
  EXPECT_TRUE(mesh->getNode(0)->abLinkEnabled[0]);
  EXPECT_FALSE(mesh->getNode(1)->abLinkEnabled[0]);

  mesh->calcPathToPosFromPos(CVector(10, 0, 0), CVector(0, 0, 0));
  out = warningsOf([&] { mesh->calcPathToPosFromPos(CVector(20000, 0, 0), CVector(10, 0, 0)); });
  EXPECT_NE(out.find("near the goal"), std::string::npos) << out;
  EXPECT_FLOAT_EQ(mesh->getNode(0)->fCost, 10.0f) << "the earlier route stands";
  EXPECT_EQ(mesh->getNode(0)->poParent, mesh->getNode(1));
}

TEST_F(NodeMeshTest, AimFollowsTheRouteAndTurnsAtTheCorner) {
  CNodeMesh* mesh =
      makeMesh({{"K0", CVector(0, 0, 0), {1}}, {"K1", CVector(10, 0, 0), {2}}, {"K2", CVector(10, 0, 10), {}}});
  mesh->calcPathToPosFromPos(CVector(10, 0, 10), CVector(1, 0, 0));
  ASSERT_EQ(mesh->m_poNearestKey, mesh->getNode(0));
  // A tenth along the segment the aim lies a tenth of the segment beyond its end.
  expectNear(mesh->getPosToPointAt(CVector(1, 0, 0), 5.0f), CVector(10.1f, 0, 0));
  // Beyond the middle of the segment (and not yet 2.0 nearer K1) the current key steps on
  // to K1, which remembers K0.
  mesh->getPosToPointAt(CVector(6, 0, 0), 5.0f);
  EXPECT_EQ(mesh->m_poNearestKey, mesh->getNode(1));
  EXPECT_EQ(mesh->getNode(1)->poPrev, mesh->getNode(0));
  // Past the corner the aim runs along the second segment toward the goal.
  const CVector aim = mesh->getPosToPointAt(CVector(10, 0, 2), 5.0f);
  expectNear(aim, CVector(10, 0, 10.4f));
  // Nearest the goal's key: no route onward, the zero vector and the warning.
  const std::string out = warningsOf([&] { EXPECT_EQ(mesh->getPosToPointAt(CVector(10, 0, 10), 5.0f), kZeroVector); });
  EXPECT_EQ(mesh->m_poNearestKey, mesh->getNode(2));
  EXPECT_NE(out.find("CNodeMesh::getPosToPointAt - Trying to force path to unreachable location."), std::string::npos)
      << out;
}

TEST_F(NodeMeshTest, CurrentKeyChangesOnlyWhenAnotherIsMoreThanTwoNearer) {
  // No links: the goal is isolated, so only the current key moves.
  CNodeMesh* mesh = makeMesh({{"K0", CVector(0, 0, 0), {}}, {"K1", CVector(10, 0, 0), {}}});
  mesh->calcPathToPosFromPos(CVector(10, 0, 0), CVector(0, 0, 0));
  EXPECT_TRUE(mesh->m_bGoalIsolated);
  struct SCase {
    float x;
    int key;
  } const cases[] = {{5.5f, 0}, {6.0f, 0}, {6.1f, 1}, {4.0f, 1}, {3.9f, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(mesh->getPosToPointAt(CVector(c.x, 0, 0), 5.0f), kZeroVector);
    EXPECT_EQ(mesh->m_poNearestKey, mesh->getNode(c.key));
  }
}

TEST_F(NodeMeshTest, TwoHundredFiftySixKeysLoadButAimAtNothingAndMoreAreRefused) {
  CNodeMesh full;
  DynamicString error;
  ASSERT_TRUE(readText(full, chainText(256), error)) << static_cast<const char*>(error);
  ASSERT_EQ(full.getKeyCount(), 256);
  EXPECT_EQ(full.getNode(254)->anSibling[0], 255);
  full.initializeNodeMesh();
  full.calcPathToPosFromPos(CVector(255, 0, 0), CVector(0, 0, 0));
  EXPECT_FLOAT_EQ(full.getNode(0)->fCost, 255.0f);
  EXPECT_EQ(full.getPosToPointAt(CVector(0, 0, 0), 5.0f), kZeroVector);

  CNodeMesh over;
  EXPECT_FALSE(readText(over, chainText(257), error));
  EXPECT_NE(std::string(static_cast<const char*>(error)).find("Invalid key count 257"), std::string::npos)
      << static_cast<const char*>(error);
}

TEST_F(NodeMeshTest, SiblingTextRoundTripsAndBadSiblingsAreRefusedOrSkipped) {
  CNodeMesh* mesh = makeMesh({{"A", CVector(0, 0, 0), {1, 2}}, {"B", CVector(10, 0, 0), {}}, {"C", CVector(0, 0, 9), {}}});
  const std::string text = writeText(*mesh);
  // Key 0's links up to and including the first empty slot.
  EXPECT_NE(text.find("SiblingNumber2 = 2\n\t\t\tSiblingNumber3 = -1\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("SiblingNumber4"), std::string::npos) << text;
  CNodeMesh copy;
  DynamicString error;
  ASSERT_TRUE(readText(copy, text, error)) << static_cast<const char*>(error);
  EXPECT_EQ(copy.getNode(0)->anSibling[1], 2);
  EXPECT_EQ(copy.getNode(1)->anSibling[0], 0) << "the way back was added at set-up";

  struct SCase {
    const char* line;
    const char* error;
  } const cases[] = {
      {"SiblingNumber0 = 1", "Invalid sibling 'SiblingNumber0'"},
      {"SiblingNumber9 = 1", "Invalid sibling 'SiblingNumber9'"},
      {"SiblingNumberX = 1", "Invalid sibling 'SiblingNumberX'"},
      {"SiblingNumber0001x = 1", "Invalid sibling 'SiblingNumber0001x'"},
      {"SiblingNumber4294967297 = 1", "Invalid sibling 'SiblingNumber4294967297'"},
      {"SiblingNumber1 = one", "Error reading key 0"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.line);
    CNodeMesh bad;
    EXPECT_FALSE(readText(bad, std::string("<Keys>\nKeyCount = 1\n<Key_0>\n") + c.line + "\n</Key_0>\n</Keys>\n", error));
    EXPECT_NE(std::string(static_cast<const char*>(error)).find(c.error), std::string::npos)
        << static_cast<const char*>(error);
  }

  // A link to a key the mesh does not have is dropped with a warning at set-up.
  CNodeMesh* dangling = nullptr;
  const std::string out = warningsOf([&] { dangling = makeMesh({{"A", CVector(0, 0, 0), {7, 1}}, {"B", CVector(1, 0, 0), {}}}); });
  EXPECT_NE(out.find("links to missing key 7"), std::string::npos) << out;
  EXPECT_EQ(dangling->getNode(0)->anSibling[0], -1);
  EXPECT_EQ(dangling->getNode(0)->anSibling[1], 1);
}

}  // namespace
