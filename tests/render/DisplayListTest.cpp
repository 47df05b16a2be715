// The display list: its limits, the user-data arena, culling of boxes against the visible
// and master volumes at their edges, shadow casters, the instance stack, owners, 2D nodes,
// scenes and chained callbacks.
#include "render/DisplayList.h"

#include "core/math/ConvexPolyhedron.h"
#include "entity/ActorBase.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The half edge also fixes the bounding sphere that the cull tests work with: a box with half 1
// has a sphere of radius sqrt(3), about 1.732.
CBoundingBox3D box(const CVector& centre, float half) {
  return CBoundingBox3D(centre - CVector(half, half, half), centre + CVector(half, half, half));
}

// The callbacks do nothing, because the tests look at the stored nodes; their addresses serve to
// fill a node and to be compared with what it holds.
void draw(SDisplayListCallbackInfo*) {}
void draw2D(SDisplayListCallbackInfo2D*) {}

class CDisplayListTest : public ::testing::Test {
 protected:
  // One list, made on first use, serves every test in the fixture. What a test writes into it can
  // therefore reach the next one, which is why both SetUp and TearDown reset it.
  static CDisplayList& list() {
    static std::unique_ptr<CDisplayList> s_poList(new CDisplayList);
    return *s_poList;
  }
  void SetUp() override { list().reset(); }
  void TearDown() override { list().reset(); }
};

TEST_F(CDisplayListTest, NodesAnd2DNodesStopAtTheirLimits) {
  CDisplayList& l = list();
  const CBoundingBox3D b = box(CVector(0, 0, 0), 1);
  // ASSERT stops the loop at the first refused node, so a broken limit gives one failure instead
  // of thousands.
  for (int i = 0; i < CDisplayList::kMaxNodes; ++i) ASSERT_NE(l.addNodeNoTrivialReject(b, draw, 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(l.addNodeNoTrivialReject(b, draw, 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(l.addNode(b, draw, 1, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(l.m_nNodeCount, 2048);
  // The layers run downwards from 256 to 1, so a list that sorted by layer while adding would not
  // have 256 in its first entry.
  for (int i = 0; i < CDisplayList::kMax2DNodes; ++i) ASSERT_NE(l.addNode2D(draw2D, 0, nullptr, 256 - i), nullptr);
  EXPECT_EQ(l.addNode2D(draw2D, 0, nullptr, 0), nullptr);
  EXPECT_EQ(l.m_n2DNodeCount, 256);
  EXPECT_EQ(l.m_ao2DNodes[0].m_nLayer, 256) << "kept in the order added";
  l.reset();
  EXPECT_EQ(l.m_nNodeCount, 0);
  EXPECT_EQ(l.m_n2DNodeCount, 0);
}

TEST_F(CDisplayListTest, UserDataIsCopiedIntoTheArenaInStepsOfEight) {
  CDisplayList& l = list();
  const char text[13] = "twelve chars";
  // Twelve characters and the terminator make 13 bytes, which round up to 16. The node must point
  // at the arena's copy, so that the caller's buffer need not outlive the call.
  CDisplayListNode* n = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 1, nullptr, 13, text);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(l.m_nUserDataUsed, 16);
  EXPECT_NE(n->m_pUserData, static_cast<const void*>(text));
  EXPECT_STREQ(static_cast<const char*>(n->m_pUserData), text);
  // A size with a null source reserves room without copying. The block starts 16 bytes after the
  // first one, where the rounded size ended, and brings the total to 24.
  CDisplayListNode* reserved = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 1, nullptr, 8, nullptr);
  EXPECT_EQ(reserved->m_pUserData, static_cast<uint8_t*>(n->m_pUserData) + 16);
  int value = 7;
  // With a size of 0 the arena is left alone, so the total stays at 24 and the caller must keep
  // the value alive for as long as the node is used.
  CDisplayListNode2D* n2 = l.addNode2D(draw2D, 0, &value, 3);
  EXPECT_EQ(n2->m_pUserData, &value) << "no size: the caller's pointer";
  EXPECT_EQ(l.m_nUserDataUsed, 24);
  l.reset();
  EXPECT_EQ(l.m_nUserDataUsed, 0);

  // This leaves exactly one step of eight. The next call fills it, and a request for a single byte
  // after that is rounded up to 8 and ends the program. The death test runs its statement in a
  // child process, so the list here is unchanged by it.
  l.allocUserData(CDisplayList::kArenaSize - 8);
  EXPECT_NE(l.allocUserData(8), nullptr) << "reaching the end exactly is allowed";
  EXPECT_EQ(l.m_nUserDataUsed, CDisplayList::kArenaSize);
  EXPECT_DEATH(l.allocUserData(1), "CDisplayList::allocUserData - Can't allocate 8 more bytes");
}

// A frustum looking down +z from the origin: |x| <= z, |y| <= z, 0 <= z <= 100 (base
// corners in box-corner order).
void setFrustum(CClipVolume& volume) {
  // The four base corners come first, with x changing fastest and then y, and the apex is last.
  const CVector points[5] = {CVector(-100, -100, 100), CVector(100, -100, 100), CVector(-100, 100, 100),
                             CVector(100, 100, 100), CVector(0, 0, 0)};
  CConvexPolyhedron pyramid;
  pyramid.setToPyramidFrustum(points);
  // A failed ASSERT in a helper leaves only the helper; the calling test would go on with a volume
  // that was not set up.
  ASSERT_TRUE(volume.setup(pyramid));
}

TEST_F(CDisplayListTest, BoxesAtTheFrustumsEdgesAreKeptOrCulled) {
  CDisplayList& l = list();
  setFrustum(l.m_oVisibleClipVolume);
  // The right side is the plane x = z, and a box is culled when even its nearest corner lies
  // beyond it. With half 1, the centre (53, 0, 50) has its nearest corner at x = 52, z = 51, which
  // is outside. The centre (52, 0, 50) has it at x = 51, z = 51, exactly on the plane, and is
  // kept.
  const struct {
    CVector vCentre;
    float fHalf;
    bool bKept;
    const char* szWhy;
  } cases[] = {
      {CVector(0, 0, 50), 1, true, "in the middle"},
      {CVector(50.5f, 0, 50), 1, true, "straddling the right side"},
      {CVector(53, 0, 50), 1, false, "just beyond the right side"},
      {CVector(52, 0, 50), 1, true, "a corner on the right side"},
      {CVector(0, -53, 50), 1, false, "just below the bottom"},
      {CVector(0, 0, 100.5f), 1, true, "straddling the far plane"},
      {CVector(0, 0, 102), 1, false, "beyond the far plane"},
      {CVector(0, 0, -2), 1, false, "behind the eye"},
      {CVector(60, 60, 60), 0.5f, true, "inside the corner"},
  };
  for (const auto& c : cases) {
    // Kept nodes pile up over the cases, so each case compares with the count just before it.
    const int before = l.m_nNodeCount;
    CDisplayListNode* n = l.addNode(box(c.vCentre, c.fHalf), draw, 1, nullptr, 0, nullptr);
    EXPECT_EQ(n != nullptr, c.bKept) << c.szWhy;
    EXPECT_EQ(l.m_nNodeCount, before + (c.bKept ? 1 : 0)) << c.szWhy;
    // checkBox must agree with addNode without adding anything: it gives back the flags passed in
    // for a kept box and 0 for a culled one.
    EXPECT_EQ(l.checkBox(box(c.vCentre, c.fHalf), 3), c.bKept ? 3 : 0) << c.szWhy;
  }
}

TEST_F(CDisplayListTest, ShadowCastersOutsideTheViewAreKeptInsideTheMasterVolume) {
  CDisplayList& l = list();
  l.m_oVisibleClipVolume.setToBox(CBoundingBox3D(CVector(-10, -10, -10), CVector(10, 10, 10)));
  l.m_oMasterClipVolume.setToBox(CBoundingBox3D(CVector(-100, -100, -100), CVector(100, 100, 100)));
  const CVector outside(50, 0, 0);
  EXPECT_EQ(l.addNode(box(outside, 1), draw, 1, nullptr, 0, nullptr), nullptr) << "drawn only, out of view";
  // Flags 5 are 1 and 4 together. Out of view the node loses bit 1 but keeps bit 4, since the box
  // at x = 50 is still inside the master volume.
  CDisplayListNode* caster = l.addNode(box(outside, 1), draw, 5, nullptr, 0, nullptr);
  ASSERT_NE(caster, nullptr);
  EXPECT_EQ(caster->m_nFlags, 4u | kNodeEmptyInstanceStack) << "kept as a caster only";
  // With 0x800 set as well, a box out of view is not dropped: bit 1 is exchanged for bit 8 and
  // 0x800 stays, so 0x801 becomes 0x808. The mask leaves the flags above the low twelve bits out
  // of the comparison.
  CDisplayListNode* cheap = l.addNode(box(outside, 1), draw, 0x801, nullptr, 0, nullptr);
  ASSERT_NE(cheap, nullptr);
  EXPECT_EQ(cheap->m_nFlags & 0xFFF, 0x808u);
  CDisplayListNode* seen = l.addNode(box(CVector(0, 0, 0), 1), draw, 5, nullptr, 0, nullptr);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen->m_nFlags & 7, 5u);

  // The caster's sphere against the master slabs: touching a face from outside rejects.
  const float r = std::sqrt(3.0f);
  EXPECT_EQ(l.addNode(box(CVector(100 + r, 0, 0), 1), draw, 4, nullptr, 0, nullptr), nullptr);
  // Here the box itself starts at about x = 100.72, outside the volume, but its sphere reaches
  // 0.01 past the face. It is kept because casters are judged by the sphere and not by the box.
  EXPECT_NE(l.addNode(box(CVector(100 + r - 0.01f, 0, 0), 1), draw, 4, nullptr, 0, nullptr), nullptr);
  // The sphere at 200 comes no nearer than x = 195, while the one at 104 reaches in to x = 99.
  EXPECT_FALSE(l.checkSphere(CVector(200, 0, 0), 5, 0));
  EXPECT_TRUE(l.checkSphere(CVector(104, 0, 0), 5, 0));
}

TEST_F(CDisplayListTest, TheInstanceStackPlacesBoxesAndIsCaughtAtBothEnds) {
  CDisplayList& l = list();
  CDisplayListNode* n = l.addNodeNoTrivialReject(box(CVector(2, 0, 0), 1), draw, 1, nullptr, 0, nullptr);
  EXPECT_TRUE(n->m_nFlags & kNodeEmptyInstanceStack);
  EXPECT_EQ(n->m_oOrientation.m[0][0], 1.0f);
  EXPECT_EQ(n->m_vCentre.x, 2.0f);
  EXPECT_FLOAT_EQ(n->m_fRadius, std::sqrt(3.0f));

  l.translate(CVector(1, 0, 0));
  n = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 1, nullptr, 0, nullptr);
  EXPECT_FALSE(n->m_nFlags & kNodeEmptyInstanceStack);
  EXPECT_EQ(n->m_vCentre.x, 1.0f);
  EXPECT_EQ(n->m_vOrigin.x, 1.0f);

  // Placed at (0, 0, 5) of the translated frame and turned a quarter about y, so that
  // the object's forward axis is the world's +x.
  CMatrix quarter;
  quarter.genMatrix(CEulerAngles(0, 1.5707964f, 0));
  // The new placement applies inside the earlier translation. The box's local z of 2 turns into +x
  // and is added to the translation's 1, giving x = 3, while z comes from the placement's 5.
  l.instance(CVector(0, 0, 5), quarter);
  n = l.addNodeNoTrivialReject(box(CVector(0, 0, 2), 0.5f), draw, 1, nullptr, 0, nullptr);
  EXPECT_NEAR(n->m_vCentre.x, 1.0f + 2.0f, 1e-5);
  EXPECT_NEAR(n->m_vCentre.z, 5.0f, 1e-5);
  EXPECT_NEAR(n->m_oOrientation.m[2][0], 1.0f, 1e-6) << "rotation rows: the forward row is +x";
  CXForm lift;
  lift.setupTranslate(CVector(0, 3, 0));
  l.instance(lift);
  EXPECT_EQ(l.m_nInstanceDepth, 3);
  // Three levels are the most the stack holds, so even a translation by zero fails. The attempt
  // happens in the child process, so the depth here is still 3 and three restores bring it back to
  // 0.
  EXPECT_DEATH(l.translate(CVector(0, 0, 0)), "Instance stack overflow");
  for (int i = 0; i < 3; ++i) l.instanceRestore();
  EXPECT_EQ(l.m_nInstanceDepth, 0);
  EXPECT_DEATH(l.instanceRestore(), "Nothing to restore");
}

class CSortedActor : public CActorBase {
 public:
  // The values differ from those of a node without an owner, so the test can tell that they were
  // taken from the actor.
  CSortedActor() {
    m_nSortType = 3;
    m_fSortBias = 1.5f;
    m_bAllowRimLighting = true;
  }
};

TEST_F(CDisplayListTest, AnOwnerGivesOnlyItsSortingAndRimLighting) {
  CDisplayList& l = list();
  CSortedActor actor;
  CDisplayListNode* n = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 2, &actor, 0, nullptr);
  EXPECT_EQ(n->m_nSortType, 3);
  EXPECT_EQ(n->m_fSortBias, 1.5f);
  // Comparing the whole flag word also shows that the owner adds no flag other than rim lighting.
  EXPECT_EQ(n->m_nFlags, 2u | kNodeEmptyInstanceStack | kNodeRimLighting);
  EXPECT_EQ(n->m_nRoom, -1);
  EXPECT_EQ(n->m_pfnCallback, &draw);
  n = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 2, nullptr, 0, nullptr);
  EXPECT_EQ(n->m_nSortType, 0);
  EXPECT_EQ(n->m_nFlags & kNodeRimLighting, 0u);
}

TEST_F(CDisplayListTest, ScenesKeepTheirOrderAndClipVolumesAcrossReset) {
  CDisplayList& l = list();
  CDisplayListScene* scenes = l.m_aoScenes;
  const int kinds[3] = {kSceneShadow, kSceneMain, kSceneRenderToTexture};
  for (int i = 0; i < 3; ++i) {
    scenes[i].m_nKind = kinds[i];
    scenes[i].m_nCubeFace = i;
    scenes[i].m_oClipVolume.setToBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1)));
    // The order table points at the scenes back to front, so entry 0 is scene 2. This separates
    // the order of drawing from the order of storage.
    l.m_apoSceneOrder[i] = &scenes[2 - i];
  }
  l.m_nSceneCount = 3;
  EXPECT_EQ(l.m_apoSceneOrder[0]->m_nKind, kSceneRenderToTexture);
  EXPECT_EQ(l.m_apoSceneOrder[2]->m_nKind, kSceneShadow);
  l.reset();
  EXPECT_EQ(l.m_nSceneCount, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scenes[i].m_nKind, 0);
    EXPECT_EQ(scenes[i].m_nCubeFace, -1);
    EXPECT_EQ(scenes[i].m_oClipVolume.m_nSlabs, 3) << "a scene's clip volume outlives the reset";
  }

  // Each scene culls against its own portal clip volume.
  CDisplayListNode* n = l.addNodeNoTrivialReject(box(CVector(5, 0, 0), 1), draw, 1, nullptr, 0, nullptr);
  scenes[0].m_oVisibility.m_oVisibleVolume.setToBox(CBoundingBox3D(CVector(-2, -2, -2), CVector(2, 2, 2)));
  scenes[1].m_oVisibility.m_oVisibleVolume.setUnrestricted();
  EXPECT_TRUE(scenes[0].cullNodeFast(*n));
  EXPECT_TRUE(scenes[0].cullNode(*n));
  // Under the moon the level's rooms take no part: the slabs decide alone.
  scenes[1].m_bMoonLit = true;
  EXPECT_FALSE(scenes[1].cullNode(*n));
  // The box starts at x = 4, beyond the face at 3.3, but the sphere starts at 3.27. The fast test
  // looks at the sphere alone and so keeps the node.
  scenes[0].m_oVisibility.m_oVisibleVolume.setToBox(CBoundingBox3D(CVector(-2, -2, -2), CVector(3.3f, 2, 2)));
  EXPECT_FALSE(scenes[0].cullNodeFast(*n)) << "the sphere reaches in";
  // The list is shared between tests, so the narrow volume must not stay behind in this scene.
  scenes[0].m_oVisibility.m_oVisibleVolume.setUnrestricted();
}

int s_nChained = 0;
void chained(SDisplayListCallbackInfo* info) {
  s_nChained = *static_cast<int*>(info->poNode->m_pUserData);
  // Clearing the pointer makes the restore visible: without it, the test could not tell a chain
  // that puts the value back from one in which nothing had disturbed it.
  info->poNode->m_pUserData = nullptr;
}

TEST_F(CDisplayListTest, AChainCallsTheInnerCallbackAndRestoresTheUserValue) {
  CDisplayList& l = list();
  int inner = 42, outer = 1;
  CDisplayListNode* n = l.addNodeNoTrivialReject(box(CVector(0, 0, 0), 1), draw, 1, nullptr, 0, &outer);
  SDisplayListChainData chain{chained, &inner};
  SDisplayListCallbackInfo info = {};
  info.poNode = n;
  // The chain puts &inner in the node for the length of the inner call, so chained reads 42, and
  // then puts &outer back.
  chain.chain(&info);
  EXPECT_EQ(s_nChained, 42);
  EXPECT_EQ(n->m_pUserData, &outer);
}

}  // namespace
