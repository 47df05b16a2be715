// Render groups of a definition and the display-list nodes of an instance, with renderers
// of the test's own that only report their flags and boxes and count their draws.
#include "effects/LumivexEffect.h"
#include "effects/LumivexShapes.h"
#include "effects/LxbReader.h"
#include "effects/ParticleMotionModules.h"
#include "effects/QuadRenderer.h"
#include "effects/StripRenderer.h"
#include "io/MemoryStream.h"
#include "render/DisplayList.h"
#include "tools/EffectWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class CCountingRenderer : public CLumivexModule {
 public:
  CCountingRenderer(int renderOrder, unsigned int flags) : m_nFlags(flags) {
    m_flags |= kLumivexModuleRenderer;
    m_renderOrder = renderOrder;
  }
  unsigned int getDisplayListFlags() override { return m_nFlags; }
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance*) override {
    box = CBoundingBox3D(m_vCentre - CVector(1, 1, 1), m_vCentre + CVector(1, 1, 1));
  }
  void render(SDisplayListCallbackInfo*, CEffectInstance*) override { ++m_nDraws; }
  unsigned int m_nFlags;
  CVector m_vCentre = kZeroVector;
  int m_nDraws = 0;
};

// A definition of one frame whose modules are the renderers of the given keys.
std::unique_ptr<CEffect> effectOfRenderers(const std::vector<int>& keys, unsigned int flags = 2) {
  std::unique_ptr<CEffect> effect(new CEffect);
  // The definition is loaded from a file without modules rather than built by hand, because that
  // is how it gets the frame an effect must have.
  const Bytes bytes = writeEffectFile(SLxbEffect());
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  EXPECT_TRUE(effect->loadBinary(stream, error)) << static_cast<const char*>(error);
  for (int key : keys) {
    CCountingRenderer* renderer = new CCountingRenderer(key, flags);
    renderer->m_effect = effect.get();
    // The index must equal the slot in m_modules. It is read before the count is raised on the
    // next line.
    renderer->m_index = effect->m_moduleCount;
    effect->m_modules[effect->m_moduleCount++] = renderer;
  }
  // The render groups are built here, so the renderers have to be in place first. Modules added
  // later need another call.
  effect->cache();
  return effect;
}

// Copies the groups into vectors for comparison. A count of -1 ends the list, but when all groups
// are in use there is no end mark, so the loop is bounded by the array size as well.
std::vector<std::vector<int>> groupsOf(const CEffect& effect) {
  std::vector<std::vector<int>> groups;
  for (int g = 0; g < kLumivexMaxRenderGroups && effect.m_renderGroups[g].m_count >= 0; ++g)
    groups.emplace_back(effect.m_renderGroups[g].m_slots, effect.m_renderGroups[g].m_slots + effect.m_renderGroups[g].m_count);
  return groups;
}

TEST(LumivexRenderOrder, RenderersGroupByKeyWithinTheLimits) {
  EXPECT_EQ(groupsOf(*effectOfRenderers({})), std::vector<std::vector<int>>{});
  EXPECT_EQ(effectOfRenderers({})->m_renderGroups[0].m_count, -1);
  EXPECT_EQ(groupsOf(*effectOfRenderers({1, 1})), (std::vector<std::vector<int>>{{0, 1}}));
  // Groups are ordered by rising key and hold module slots, not keys: key 1 sits in slot 1 and
  // therefore comes first.
  EXPECT_EQ(groupsOf(*effectOfRenderers({2, 1})), (std::vector<std::vector<int>>{{1}, {0}}));
  // Key 1 is in slots 1 and 4, key 2 in slot 3, key 3 in slots 0 and 2. Within a group the slots
  // keep their order.
  EXPECT_EQ(groupsOf(*effectOfRenderers({3, 1, 3, 2, 1})), (std::vector<std::vector<int>>{{1, 4}, {3}, {0, 2}}));

  const auto sameKey = groupsOf(*effectOfRenderers(std::vector<int>(17, 5)));
  ASSERT_EQ(sameKey.size(), 1u);
  EXPECT_EQ(sameKey[0].size(), 16u) << "the seventeenth renderer is in no group";
  std::vector<int> distinct;
  // The keys run downwards, so slot 0 holds key 17 and slot 16 holds key 1. The last of the 16
  // groups is key 16 in slot 1, and key 17 finds no room.
  for (int key = 17; key >= 1; --key) distinct.push_back(key);
  const std::unique_ptr<CEffect> many = effectOfRenderers(distinct);
  const auto manyGroups = groupsOf(*many);
  ASSERT_EQ(manyGroups.size(), 16u);
  EXPECT_EQ(manyGroups.back(), std::vector<int>{1}) << "the highest key is left out";
  EXPECT_EQ(many->getModuleFromIndex(-1), nullptr);
  // With 17 modules the last valid index is 16, so both ends of the range are tested just outside
  // it.
  EXPECT_EQ(many->getModuleFromIndex(17), nullptr);
}

// A duplicate copies its source member by member and shares what the source points at
// (frame, shape, children); it frees none of it, so the source outlives it whole. The
// orient-with-velocity module has no copy.
TEST(LumivexDuplicateModule, EveryModuleTypeCopiesAndSharesWithoutOwning) {
  const std::unique_ptr<CEffect> effect = effectOfRenderers({});
  EXPECT_EQ(effect->createNewDuplicateModule(nullptr), nullptr);
  // A definition is itself a module, so it can be passed here, but it is refused like null.
  EXPECT_EQ(effect->createNewDuplicateModule(effect.get()), nullptr) << "the definition itself";
  // The loop starts at 1 because 0 is not a type the loader accepts for a module.
  for (int type = 1; type < kLumivexModuleTypeCount; ++type) {
    SCOPED_TRACE(type);
    std::unique_ptr<CLumivexModule> source(effect->createNewModule(type));
    ASSERT_NE(source, nullptr);
    source->m_name = "source";
    source->m_enabled = false;
    source->m_renderOrder = 7;
    source->m_index = 3;
    source->m_frame = effect->m_frames.getFrame(0);
    // The child is a plain pointer handed to the source, which frees it together with itself. If
    // the copy did the same, the child would be freed twice.
    CLumivexModule* child = effect->createNewModule(kLumivexModuleDrag);
    child->m_parent = source.get();
    source->m_children[source->m_childCount++] = child;
    if (CShapeModule* shape = dynamic_cast<CShapeModule*>(source.get())) shape->m_volume = new CLumivexSphere;
    if (CColorModule* colour = dynamic_cast<CColorModule*>(source.get())) {
      // Two keys with different values let the check below tell a real copy of the track from an
      // empty one.
      const CKeyFramedARGB::SKey keys[2] = {{0, 1, 1, 0, 0}, {1, 1, 0, 0, 1}};
      colour->m_track.setKeys(CKeyFramedARGB::kTypeLoop, keys, 2);
    }
    std::unique_ptr<CLumivexModule> copy(effect->createNewDuplicateModule(source.get()));
    if (type == kLumivexModuleOrientWithVelocity) {
      EXPECT_EQ(copy, nullptr);
      // Nothing more can be checked without a copy; source still goes out of scope normally and
      // takes its child along.
      continue;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getType(), type);
    // The mark is what separates the borrowing copy from the owning source, so it must be set on
    // the one and clear on the other.
    EXPECT_TRUE(copy->m_bDuplicate);
    EXPECT_FALSE(source->m_bDuplicate);
    EXPECT_STREQ(static_cast<const char*>(copy->m_name), "source");
    EXPECT_FALSE(copy->m_enabled);
    EXPECT_EQ(copy->m_renderOrder, 7);
    EXPECT_EQ(copy->m_index, 3);
    EXPECT_EQ(copy->m_frame, source->m_frame);
    ASSERT_EQ(copy->m_childCount, 1);
    EXPECT_EQ(copy->m_children[0], child) << "children are shared";
    if (CShapeModule* shape = dynamic_cast<CShapeModule*>(copy.get())) {
      EXPECT_EQ(shape->m_volume, static_cast<CShapeModule*>(source.get())->m_volume) << "the shape is shared";
    }
    if (CColorModule* colour = dynamic_cast<CColorModule*>(copy.get())) {
      const CKeyFramedARGB& track = static_cast<CColorModule*>(source.get())->m_track;
      ASSERT_EQ(colour->m_track.getCount(), 2);
      // Unlike the shape and the children, the keys are duplicated. Different addresses with equal
      // contents prove that neither object depends on the other's array.
      EXPECT_NE(colour->m_track.getKeys(), track.getKeys()) << "the key track is copied";
      EXPECT_EQ(colour->m_track.getKeys()[1].fB, 1.0f);
      EXPECT_EQ(colour->m_track.getType(), CKeyFramedARGB::kTypeLoop);
    }
    // The duplicate goes first; the source then frees what it owns, once.
    copy.reset();
    EXPECT_EQ(source->m_children[0], child);
  }
}

class LumivexDisplayListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_list.reset(new CDisplayList);
    m_list->reset();
    // Both clip volumes become the same cube from -50 to 50, which holds every box used in these
    // tests. Without them the outcome would depend on culling.
    const CBoundingBox3D view(CVector(-50, -50, -50), CVector(50, 50, 50));
    m_list->m_oVisibleClipVolume.setToBox(view);
    m_list->m_oMasterClipVolume.setToBox(view);
  }
  void TearDown() override { m_list->reset(); }
  // An instance of the definition, set up and processed once.
  void run(CEffect& effect, CEffectInstance& instance) {
    instance.m_effect = &effect;
    instance.m_state = INSTANCE_ACTIVE;
    instance.m_useEffectHeap = false;
    // Setup has to succeed before the instance is processed, and processing comes before it is
    // added to the list. A failed ASSERT here leaves only this helper, not the test that called
    // it.
    ASSERT_TRUE(effect.setupEffectInstance(&instance));
    effect.process(0.1f, &instance);
    effect.addToDisplayList(*m_list, &instance);
  }
  std::unique_ptr<CDisplayList> m_list;
};

TEST_F(LumivexDisplayListTest, OpaqueAndTransparentRenderersGetANodeEach) {
  const std::unique_ptr<CEffect> opaque = effectOfRenderers({1, 1}, 1);
  CEffectInstance first;
  run(*opaque, first);
  ASSERT_EQ(m_list->m_nNodeCount, 1);
  // The two lowest flag bits name the pass: 1 for opaque, 2 for transparent. Two opaque renderers
  // share a single node.
  EXPECT_EQ(m_list->m_aoNodes[0].m_nFlags & 3, 1u) << "only the opaque node";

  m_list->reset();
  const std::unique_ptr<CEffect> mixed = effectOfRenderers({1, 2}, 2);
  // The flags change after cache() has run and still take effect, so the pass is decided when the
  // instance is added to the list, not when the groups are built.
  static_cast<CCountingRenderer*>(mixed->m_modules[1])->m_nFlags = 1;
  mixed->m_sortBias = 0.5f;
  CEffectInstance second;
  run(*mixed, second);
  ASSERT_EQ(m_list->m_nNodeCount, 2);
  // The transparent node is added before the opaque one, and the indices below rely on that order.
  EXPECT_EQ(m_list->m_aoNodes[0].m_nFlags & 3, 2u);
  EXPECT_EQ(m_list->m_aoNodes[1].m_nFlags & 3, 1u);
  EXPECT_EQ(m_list->m_aoNodes[0].m_fSortBias, 0.5f);
  SDisplayListCallbackInfo info = {};
  for (int i = 0; i < 2; ++i) {
    info.poNode = &m_list->m_aoNodes[i];
    // The callback runs once for each node. A count of 1 for both renderers shows that a node
    // draws only those of its own pass; otherwise each would be drawn twice.
    effectRenderCallback(&info);
  }
  EXPECT_EQ(static_cast<CCountingRenderer*>(mixed->m_modules[0])->m_nDraws, 1);
  EXPECT_EQ(static_cast<CCountingRenderer*>(mixed->m_modules[1])->m_nDraws, 1);
}

// A quad or strip renderer of the transparent pass may ask for the node flag 0x80000000;
// the opaque node carries the transparent pass's flags with its own pass bits.
template <class TRenderer>
class CRequestingRenderer : public TRenderer {
 public:
  // The base class depends on the template parameter, so the inherited member is found only
  // through this->.
  explicit CRequestingRenderer(unsigned int flags) : m_nFlags(flags) { this->m_renderOrder = 1; }
  unsigned int getDisplayListFlags() override { return m_nFlags; }
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance*) override {
    box = CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1));
  }
  void render(SDisplayListCallbackInfo*, CEffectInstance*) override {}
  unsigned int m_nFlags;
};

TEST_F(LumivexDisplayListTest, QuadAndStripRenderersMayRequestTheNodeFlag) {
  // One row: the renderer type, whether it asks for the flag, its pass bits, and the expected
  // number of nodes and state of bit 0x80000000.
  struct SCase {
    int type;
    bool bRequest;
    unsigned int flags;
    int nodes;
    bool bFlagged;
  };
  const SCase cases[] = {
      {kLumivexModuleQuadRenderer, true, 2, 1, true},   {kLumivexModuleQuadRenderer, false, 2, 1, false},
      {kLumivexModuleStripRenderer, true, 2, 1, true},  {kLumivexModuleStripRenderer, false, 2, 1, false},
      {kLumivexModuleQuadRenderer, true, 1, 1, false},  // an opaque renderer asks nothing
  };
  for (const SCase& c : cases) {
    m_list->reset();
    std::unique_ptr<CEffect> effect = effectOfRenderers({});
    CLumivexModule* renderer;
    if (c.type == kLumivexModuleQuadRenderer) {
      // The request field is set through the concrete type before the object is stored as a plain
      // module pointer.
      CRequestingRenderer<CQuadRendererModule>* quads = new CRequestingRenderer<CQuadRendererModule>(c.flags);
      quads->m_requestNodeFlag = c.bRequest;
      renderer = quads;
    } else {
      CRequestingRenderer<CStripRendererModule>* strips = new CRequestingRenderer<CStripRendererModule>(c.flags);
      strips->m_requestNodeFlag = c.bRequest;
      renderer = strips;
    }
    renderer->m_effect = effect.get();
    renderer->m_index = 0;
    effect->m_modules[effect->m_moduleCount++] = renderer;
    // The helper already cached the definition while it was empty, so the groups are built again
    // now that the renderer is in its slot.
    effect->cache();
    CEffectInstance instance;
    run(*effect, instance);
    ASSERT_EQ(m_list->m_nNodeCount, c.nodes) << c.type << " " << c.bRequest;
    EXPECT_EQ((m_list->m_aoNodes[0].m_nFlags & 0x80000000u) != 0, c.bFlagged) << c.type << " " << c.bRequest;
  }
}

TEST_F(LumivexDisplayListTest, AGroupIsDrawnFromTheFarthestRenderer) {
  // All three share key 1 and so form one group, whose order in the definition is simply 0, 1, 2.
  const std::unique_ptr<CEffect> effect = effectOfRenderers({1, 1, 1});
  static_cast<CCountingRenderer*>(effect->m_modules[0])->m_vCentre = CVector(0, 0, 5);
  static_cast<CCountingRenderer*>(effect->m_modules[1])->m_vCentre = CVector(0, 0, 20);
  static_cast<CCountingRenderer*>(effect->m_modules[2])->m_vCentre = CVector(0, 0, 10);
  CEffectInstance instance;
  run(*effect, instance);
  ASSERT_EQ(m_list->m_nNodeCount, 1);
  // The node's user data carries the instance's own groups, already sorted by depth. With centres
  // at z = 5, 20 and 10 the order becomes slot 1, slot 2, slot 0, which lets nearer transparent
  // renderers blend over farther ones.
  const SEffectRenderData* data = static_cast<const SEffectRenderData*>(m_list->m_aoNodes[0].m_pUserData);
  ASSERT_EQ(data->m_groups[0].m_count, 3);
  EXPECT_EQ(data->m_groups[0].m_slots[0], 1);
  EXPECT_EQ(data->m_groups[0].m_slots[1], 2);
  EXPECT_EQ(data->m_groups[0].m_slots[2], 0);
  // The sorted data ends with the same -1 mark as the groups of the definition.
  EXPECT_EQ(data->m_groups[1].m_count, -1);
}

}  // namespace
