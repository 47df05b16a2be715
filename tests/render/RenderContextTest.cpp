// The render context's draw loops over a recording back end: which materials are selected,
// which batches reach the back end and with which clip planes, pass by pass; the options,
// the blend modes and the basic lights.
#include "render/RenderContext.h"

#include "RecordingBackEnd.h"
#include "anim/BonePacket.h"
#include "anim/Morph.h"
#include "render/BasicLightInfo.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "tests/render/MaterialFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the loops did, in order: "select N" (the material of specular power N), "clip on"
// (all or some clip planes switched on) and "draw N" (one packet-list call of N packets).
// Every packet-list call loads the level's matrix first, which the recording entry re-arms,
// so each call shows as one transform load followed by its packet count.
struct SRenderEvent {
  std::string szName;
  // The running draw counter at the moment of the event, not the size of this draw. The size comes
  // from subtracting it from the next event's value.
  long nDrawsBefore;
};

// Static because the back end entries are lambdas without captures and cannot reach the fixture.
// SetUp() and both draw helpers clear it.
std::vector<SRenderEvent>& renderEvents() {
  static std::vector<SRenderEvent> s_oEvents;
  return s_oEvents;
}

// The matrix is loaded before the packets are counted, so a "draw" event carries the total from
// before its own packets.
void noteRenderEvent(const std::string& name) { renderEvents().push_back({name, CMini3D::stats.m_nDrawCalls}); }

std::vector<std::string> renderSummary() {
  std::vector<SRenderEvent> events = renderEvents();
  // The closing event gives the last draw a successor to subtract from. With draws noted at 0 and
  // 256 and the end at 300, the result is "draw 256" and "draw 44".
  events.push_back({"end", CMini3D::stats.m_nDrawCalls});
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    const std::string& name = events[i].szName;
    if (name == "draw") {
      const long n = events[i + 1].nDrawsBefore - events[i].nDrawsBefore;
      // A matrix load with no packets after it yields 0 and is left out.
      if (n > 0) out.push_back("draw " + std::to_string(n));
    } else if (name != "clip off") {
      // "clip off" is not reported, but it stays in the event list and so still closes the
      // interval of the draw before it.
      out.push_back(name);
    }
  }
  return out;
}

using RenderSummary = std::vector<std::string>;

// Where place() puts a mesh relative to the view that SetUp() establishes.
enum EBoxPlace { eInside, eCrossing, eOutside };

// The passes that draw with a stock material need the material cache up.
class CRenderContextTest : public CMaterialFixture {
 protected:
  // The order matters: install() rewrites the whole table, so the entries replaced below must
  // follow it, and the counters and events are cleared after the device calls so that set-up
  // leaves no trace in the first summary.
  void SetUp() override {
    CMaterialFixture::SetUp();
    CMaterialCache::cacheStockMaterials();
    CMini3D::init();
    CRecordingBackEnd::install();
    CMini3D::setValidStates();
    // The boxes in place() are chosen for this view: the viewer at the origin, looking along
    // positive z. Changing it changes which meshes count as inside, crossing or outside.
    CMini3D::setWindow(0, 0, 640, 480);
    CMini3D::setZoom(1.0f, eZoomFit);
    CMini3D::setViewPosition(CVector(0, 0, 0));
    CMini3D::setViewOrientation(kZeroEulerAngles);
    CMini3D::setOrigin(CVector(0, 0, 0));
    // Replaces the recording entry, so transforms appear in renderEvents() and no longer in
    // calls() or lastTransform(). Setting the flag again makes the next packet-list call load the
    // matrix too; without it, consecutive batches would merge into one "draw".
    gBackEnd.pAPIDLLsetTransform = [](const SViewStack*) {
      CMini3D::newMatrixFlag = 1;
      noteRenderEvent("draw");
      return 1;
    };
    gBackEnd.pAPIDLLenableClipping = [](bool on) {
      noteRenderEvent(on ? "clip on" : "clip off");
      return 1;
    };
    CRecordingBackEnd::acceptTextures();
    // The specular power serves as the material's name in the summary. The cast to int makes it
    // print as "1" rather than "1.000000".
    gBackEnd.pAPIDLLsetMaxSpecularPower = [](float power) {
      noteRenderEvent("select " + std::to_string(static_cast<int>(power)));
      return 1;
    };
    CMini3D::newMatrixFlag = 1;
    CMini3D::stats.reset();
    renderEvents().clear();
    for (int i = 0; i < 4; ++i) {
      m_aoMaterials[i].cachedFlag = 1;
      // Powers start at 1 while the tests' material indices start at 0, so index 2 shows up as
      // "select 3".
      m_aoMaterials[i].maxSpecularPower = static_cast<float>(i + 1);
    }
    m_oContext.reset();
  }
  void TearDown() override {
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    // A global that one test switches on; it is cleared before the states are reset so that the
    // mirroring does not carry over into later tests.
    g_bInvertCullMode = false;
    CMini3D::setValidStates();
    CRecordingBackEnd::remove();
    // The materials are members of the fixture and die with it, so a remembered pointer to one of
    // them would dangle in the next test.
    gLastMaterial = nullptr;
    CMaterialFixture::TearDown();
  }

  static void place(CMesh& mesh, EBoxPlace where) {
    switch (where) {
      case eInside:
        mesh.boundingBox = CBoundingBox3D(CVector(-1, -1, 10), CVector(1, 1, 12));
        break;
      case eCrossing:
        // At depth 5 to 6 the box reaches from the middle of the view out to x = -20, past its
        // left edge, so it is neither wholly inside nor wholly outside.
        mesh.boundingBox = CBoundingBox3D(CVector(-20, -1, 5), CVector(0, 1, 6));
        break;
      case eOutside:
        // Wholly behind the viewer, at z from -5 to -2.
        mesh.boundingBox = CBoundingBox3D(CVector(-1, -1, -5), CVector(1, 1, -2));
        break;
    }
  }

  // Draws meshes placed as given, mesh i with material index materials[i], in the mode.
  RenderSummary drawMeshes(int mode, const std::vector<EBoxPlace>& places, const std::vector<int>& materials,
                bool withTransforms = false) {
    const size_t n = places.size();
    std::vector<CMesh> meshes(n);
    // The lists hold pointers into vectors that get their full size up front and never grow, so
    // the pointers stay valid for the call.
    std::vector<CMesh*> meshList(n);
    std::vector<CMaterial*> materialList(n);
    // Identity matrices leave the boxes where place() put them. Handing over the array instead of
    // null is what makes the meshes placed ones.
    std::vector<CXForm> transforms(n, kXFormIdentity);
    for (size_t i = 0; i < n; ++i) {
      place(meshes[i], places[i]);
      meshList[i] = &meshes[i];
      // Needs one index from 0 to 3 for each mesh; neither the length nor the range is checked.
      materialList[i] = &m_aoMaterials[materials[i]];
    }
    // The mode arrives as an int so that tests can also pass values such as -1.
    m_oContext.m_eRenderMode = static_cast<ERenderMode>(mode);
    // Only the events are cleared, not the draw counter, which keeps running across calls. The
    // summary uses differences, so that does not disturb it.
    renderEvents().clear();
    m_oContext.renderMesh(meshList.data(), materialList.data(), static_cast<int>(n),
                          withTransforms ? transforms.data() : nullptr);
    return renderSummary();
  }

  // The skinned counterpart of drawMeshes(). The packets are default-constructed and have no
  // placement, so the list of materials alone sets their number.
  RenderSummary drawPackets(int mode, const std::vector<int>& materials) {
    const size_t n = materials.size();
    std::vector<CBonePacket> packets(n);
    std::vector<CBonePacket*> packetList(n);
    std::vector<CMaterial*> materialList(n);
    for (size_t i = 0; i < n; ++i) {
      packetList[i] = &packets[i];
      materialList[i] = &m_aoMaterials[materials[i]];
    }
    m_oContext.m_eRenderMode = static_cast<ERenderMode>(mode);
    renderEvents().clear();
    m_oContext.renderBoneMesh(packetList.data(), materialList.data(), static_cast<int>(n));
    return renderSummary();
  }

  // The context lives as long as the test, so successive draws in one test reuse it and also show
  // whether one pass leaves something behind for the next.
  SRenderContext m_oContext;
  CMaterial m_aoMaterials[4];  // selected as "select 1" to "select 4"
};

// A batch closes at 256 meshes, so 300 split into 256 and 44. The second batch keeps the material
// and needs no new select, and the cheap shadow pass selects none at all.
TEST_F(CRenderContextTest, ThreeHundredMeshesOfOneMaterialTakeTwoBatches) {
  const std::vector<EBoxPlace> places(300, eInside);
  const std::vector<int> materials(300, 0);
  EXPECT_EQ(drawMeshes(eRenderModeLit, places, materials), (RenderSummary{"select 1", "draw 256", "draw 44"}));
  EXPECT_EQ(drawMeshes(eRenderModeCheapShadow, places, materials), (RenderSummary{"draw 256", "draw 44"}));
  EXPECT_EQ(drawMeshes(eRenderModeLightAccumulate, places, materials), (RenderSummary{"select 1", "draw 256", "draw 44"}));
}

TEST_F(CRenderContextTest, ABatchNeedsTheClipPlanesOnceOneMemberCrossesTheView) {
  // The crossing mesh switches clipping on in its test; the batch is drawn with all
  // planes on; the mesh outside joins untested.
  EXPECT_EQ(drawMeshes(eRenderModeLit, {eInside, eCrossing, eOutside}, {0, 0, 0}),
            (RenderSummary{"select 1", "clip on", "clip on", "draw 3"}));
  EXPECT_EQ(CMini3D::getClipEnable(), 0) << "clipping is off after the batch";
  // Here the last mesh is tested and dropped, unlike above: the batch holds only a mesh wholly
  // inside, so it does not need the clip planes yet.
  EXPECT_EQ(drawMeshes(eRenderModeRaw, {eOutside, eInside, eOutside}, {0, 0, 0}), (RenderSummary{"draw 1"}));
}

// The expected summary for a single unplaced mesh wholly outside the view, drawn with material 0
// in the given mode.
struct SOutsideCase {
  int nMode;
  RenderSummary oExpected;
};

// Selection comes before the clip test, so the lit passes report "select 1" even though nothing is
// drawn. The shadow casters select a stock material of power 128 instead of the mesh's own.
TEST_F(CRenderContextTest, AMeshWhollyOutsideIsDroppedOnlyInThePassesWithClipTests) {
  const std::vector<SOutsideCase> cases = {
      {eRenderModeLit, {"select 1"}},
      {eRenderModeBasicLit, {"select 1"}},
      {eRenderModeShadowMap, {}},
      {eRenderModeRaw, {}},
      {eRenderModeShadowCasters, {"select 128"}},
      {eRenderModeLightAccumulate, {"select 1", "draw 1"}},
      {eRenderModeFastLightAccumulate, {"select 1", "draw 1"}},
      {eRenderModeCheapShadow, {"draw 1"}},
      {eRenderModeAmbientOcclusion, {"draw 1"}},
      {eRenderModeNormalsAndDepth, {"draw 1"}},
      {eRenderModeMotionBlur, {"draw 1"}},
  };
  for (const SOutsideCase& c : cases)
    EXPECT_EQ(drawMeshes(c.nMode, {eOutside}, {0}), c.oExpected) << "mode " << c.nMode;
  // Placed meshes in the same passes: the clip test also runs in 16 to 18.
  EXPECT_EQ(drawMeshes(eRenderModeAmbientOcclusion, {eOutside}, {0}, true), RenderSummary{});
  // The mesh outside is dropped without stopping the loop: the one after it is still drawn.
  EXPECT_EQ(drawMeshes(eRenderModeMotionBlur, {eOutside, eInside}, {0, 0}, true), (RenderSummary{"draw 1"}));
  // The cheap shadow pass draws the outside mesh even when it is placed.
  EXPECT_EQ(drawMeshes(eRenderModeCheapShadow, {eOutside}, {0}, true), (RenderSummary{"draw 1"}));
}

// renderMesh() passes over these modes silently, including values outside the enum's range. The
// skinned loop differs: it stops the program on 5 and 20.
TEST_F(CRenderContextTest, PassesWithoutStaticGeometryDrawNothing) {
  for (int mode : {2, 5, 6, 7, 10, 13, 15, 20, -1})
    EXPECT_EQ(drawMeshes(mode, {eInside, eInside}, {0, 1}), RenderSummary{}) << "mode " << mode;
}

TEST_F(CRenderContextTest, MaterialsAreSelectedOnChangeAndSplitBatches) {
  // Meshes are taken in list order and not sorted by material, so the last mesh needs material 0
  // selected a second time.
  EXPECT_EQ(drawMeshes(eRenderModeLit, {eInside, eInside, eInside, eInside}, {0, 0, 1, 0}),
            (RenderSummary{"select 1", "draw 2", "select 2", "draw 1", "select 1", "draw 1"}));
  // With transforms each mesh is drawn by itself, yet the second one still reuses the selected
  // material. The outside mesh has its material selected before the clip test drops it.
  EXPECT_EQ(drawMeshes(eRenderModeLit, {eInside, eInside, eOutside}, {0, 0, 1}, true),
            (RenderSummary{"select 1", "draw 1", "draw 1", "select 2"}))
      << "placed meshes: one draw each, selection only on change, the one outside not drawn";
}

// The materials get their classes here: index 0 stays in class 0, index 1 is in class 1, and
// indices 2 and 3 are transparent, one through its blend type and the other through its blend
// mode.
TEST_F(CRenderContextTest, AlphaClassesDecideWhatTheDepthPassesKeep) {
  m_aoMaterials[1].blendMode = 1;  // class 1: kept, but another class than 0
  m_aoMaterials[2].blendType = 3;  // class 8 whatever its blend mode
  m_aoMaterials[3].blendMode = 8;
  const std::vector<EBoxPlace> four(4, eInside);
  // Shadow map and depth pre-pass split where the class changes; the shadow casters do
  // not; transparent meshes are skipped.
  EXPECT_EQ(drawMeshes(eRenderModeShadowMap, four, {0, 1, 2, 0}), (RenderSummary{"draw 1", "draw 1", "draw 1"}));
  // A skipped mesh does not close the batch: the meshes before and after it share class 0, so the
  // three are drawn together.
  EXPECT_EQ(drawMeshes(eRenderModeDepthPrepass, four, {0, 3, 0, 0}), (RenderSummary{"draw 3"}));
  EXPECT_EQ(drawMeshes(eRenderModeShadowCasters, four, {0, 1, 2, 0}), (RenderSummary{"select 128", "draw 3"}));
  // The classes run 0, 1, skipped, 1: the change from 0 to 1 splits, and the skipped mesh lets
  // both class 1 meshes share a batch.
  EXPECT_EQ(drawMeshes(eRenderModeNormalsAndDepth, four, {0, 1, 3, 1}), (RenderSummary{"draw 1", "draw 2"}));
  // Ambient occlusion keeps class 0 only: a blend-type-3 material counts as transparent.
  EXPECT_EQ(drawMeshes(eRenderModeAmbientOcclusion, four, {0, 1, 2, 0}), (RenderSummary{"draw 2"}));
}

TEST_F(CRenderContextTest, TheLitLoopPutsTheDeviceStatesBack) {
  g_bInvertCullMode = true;
  CMini3D::setCullMode(0);  // mirrored: 1 in force
  // With mirroring on, setCullMode(0) leaves 1 in cullMode. Putting that 1 back through the
  // mirroring setter would give 0, which the comparison after the draw would catch.
  const int cull = CMini3D::cullMode;
  // The three colour bytes 10, 20 and 30 are 0x0A, 0x14 and 0x1E, which getFogColor() returns
  // packed with red highest.
  CMini3D::setFog(10, 20, 30, 5, 50, 0.75f);
  CMini3D::setLightEnable(1);
  CMini3D::polyFlag = 0xC0;
  drawMeshes(eRenderModeLit, {eInside}, {0});
  EXPECT_EQ(CMini3D::cullMode, cull) << "the mode in force comes back, not its mirror";
  EXPECT_EQ(CMini3D::getFogColor(), 0x0A141Eu);
  EXPECT_EQ(CMini3D::fogMax, 50.0f);
  EXPECT_EQ(CMini3D::useLighting, 1);
  EXPECT_EQ(CMini3D::polyFlag, 0xC0);
  EXPECT_FALSE(CMini3D::allowMaterialRenderStateChanges);
  // The loop must forget its last material, or a later draw could take it as still selected.
  EXPECT_EQ(gLastMaterial, nullptr);
}

TEST_F(CRenderContextTest, SkinnedPacketsAreDrawnInRunsOfOneMaterial) {
  EXPECT_EQ(drawPackets(eRenderModeLit, {0, 0, 1, 0}),
            (RenderSummary{"select 1", "draw 2", "select 2", "draw 1", "select 1", "draw 1"}));
  m_aoMaterials[1].blendType = 1;  // transparent
  // A skipped packet ends the run here: the packet after it gets a draw of its own although the
  // material is the same as before. The static loop would have joined them.
  EXPECT_EQ(drawPackets(eRenderModeShadowMap, {0, 0, 1, 0}), (RenderSummary{"draw 2", "draw 1"}));
  EXPECT_EQ(drawPackets(eRenderModeShadowCasters, {0, 1}), (RenderSummary{"select 128", "draw 1"}));
  // The depth pre-pass selects the material only when it has a blend mode, else black.
  m_aoMaterials[2].blendMode = 1;
  // (The stock black material has the default specular power, 128.)
  EXPECT_EQ(drawPackets(eRenderModeDepthPrepass, {0, 1, 2}),
            (RenderSummary{"select 128", "draw 1", "select 3", "draw 1"}));
  // The raw pass ignores materials altogether: the transparent one is drawn too, and all four
  // packets form one run.
  EXPECT_EQ(drawPackets(eRenderModeRaw, {0, 1, 2, 0}), (RenderSummary{"draw 4"}));
  // These modes return without drawing, unlike 5 and 20, which end the program.
  for (int mode : {13, 14, 15, 16}) EXPECT_EQ(drawPackets(mode, {0, 1}), RenderSummary{}) << "mode " << mode;
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(7));
  drawPackets(eRenderModeLit, {0});
  EXPECT_EQ(CMini3D::mtb, 7) << "the multi-texture blend comes back";
}

// EXPECT_DEATH runs its statement in a child process, so the test process survives and can go on
// to the next check. The text is matched as a regular expression against what the child writes to
// stderr.
TEST_F(CRenderContextTest, TheSkinnedLoopStopsOnMorphsAndUnknownPasses) {
  EXPECT_DEATH(drawPackets(5, {0}), "FIXME! unhandled render mode = 5");
  EXPECT_DEATH(drawPackets(20, {0}), "FIXME! unhandled render mode = 20");
  CBonePacket packet;
  SMorph morph = {1, nullptr};
  EXPECT_DEATH(m_oContext.renderBoneMeshMorph(&packet, &m_aoMaterials[0], &morph),
               "Morph targets not enabled.  Define ENABLE_DFM_MORPH_TARGETS");
}

// Options and blend modes -------------------------------------------------------------------

struct SLightingModeCase {
  // The mode is passed in as a number and nStored is what m_eLightingMode must hold afterwards;
  // they differ for values the setter does not accept.
  int nMode;
  int nStored;
  bool bBasic, bFull, bFilter, bProbe;
};

// Modes 3, 4 and -7 are not accepted and fall back to mode 0 together with its switches.
TEST(RenderOptions, LightingModesSetTheirSwitches) {
  const std::vector<SLightingModeCase> cases = {
      {0, 0, false, true, true, false},  {1, 1, true, false, false, false}, {2, 2, true, false, false, false},
      {5, 5, false, false, true, true},  {3, 0, false, true, true, false},  {4, 0, false, true, true, false},
      {-7, 0, false, true, true, false},
  };
  for (const SLightingModeCase& c : cases) {
    SRenderOptions o;
    o.setDefaults();
    o.m_bPostEffects = false;
    // A value that none of the modes leaves in place: the setter writes 2 over it in every case
    // listed, while the post-effects flag set just before must survive.
    o.m_nRenderGeneration = 9;
    o.setLightingMode(static_cast<ELightingMode>(c.nMode));
    EXPECT_EQ(o.m_eLightingMode, c.nStored) << c.nMode;
    EXPECT_EQ(o.m_bBasicLighting, c.bBasic) << c.nMode;
    EXPECT_EQ(o.m_bFullLighting, c.bFull) << c.nMode;
    EXPECT_EQ(o.m_bFilterFlaggedLights, c.bFilter) << c.nMode;
    EXPECT_EQ(o.m_bProbeAmbient, c.bProbe) << c.nMode;
    EXPECT_EQ(o.m_nRenderGeneration, 2);
    EXPECT_TRUE(o.m_bGatherLights);
    EXPECT_FALSE(o.m_bPostEffects) << "other fields keep their values";
  }
  SRenderOptions d;
  d.setDefaults();
  EXPECT_TRUE(d.m_bPortalVisibility);
  EXPECT_EQ(d.m_nCollisionDisplayOption, 1);
  EXPECT_EQ(d.m_fReservedScale, 0.5f);
  EXPECT_EQ(d.m_nReservedCount, 128);
}

// The light and the options change step by step and earlier settings stay, so the order of the
// checks matters. A non-zero method first appears once the actor flag and the shadow flag are set
// and switch A is cleared.
TEST(RenderOptions, ShadowMethodsOfLights) {
  CBasicLightInfo light;
  light.setDefaults();
  SRenderOptions o;
  o.setDefaults();
  EXPECT_EQ(o.getLightShadowMethod(&light), 0) << "lights nothing";
  light.m_nLightActorFlag = 1;
  EXPECT_EQ(o.getLightShadowMethod(&light), 0) << "casts nothing";
  light.m_nCastSetShadows = 1;
  EXPECT_EQ(o.getLightShadowMethod(&light), 0) << "render switch A is set after setDefaults";
  light.m_nRenderSwitchA = 0;
  EXPECT_EQ(o.getLightShadowMethod(&light), 3);
  // The same light gets method 3 under the default generation and method 1 under generation 1.
  o.m_nRenderGeneration = 1;
  EXPECT_EQ(o.getLightShadowMethod(&light), 1);
  light.m_eLightType = static_cast<ELightType>(4);
  EXPECT_EQ(o.getLightShadowMethod(&light), 0);
  light.m_eLightType = static_cast<ELightType>(5);
  o.setLightingMode(eLightingBasicDirectional);
  EXPECT_EQ(o.getLightShadowMethod(&light), 0);
}

TEST(RenderContextOptions, ResetAndBlendModes) {
  SRenderContext c;
  // Filling the object with a non-zero pattern makes sure that the zeros and nulls checked below
  // were written by reset() and were not there by chance.
  std::memset(static_cast<void*>(&c), 0x5A, sizeof c);
  c.reset();
  EXPECT_EQ(c.m_eRenderMode, 0);
  EXPECT_EQ(c.m_poLight, nullptr);
  EXPECT_EQ(c.m_poMainLight, nullptr);
  EXPECT_EQ(c.m_poMirrorGizmo, nullptr);
  const int gen2[6] = {59, 59, 60, 60, 41, 41};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.m_aeGeometryBlendModes[i], gen2[i]);
  EXPECT_EQ(c.m_eEffectStripBlendMode, 55);
  EXPECT_EQ(c.m_eShadowMapBlendMode, 0);
  EXPECT_EQ(c.m_oOptions.m_eLightingMode, 0);
  SRenderOptions basic;
  basic.setDefaults();
  basic.setLightingMode(eLightingUnlit);
  // Assigned after setLightingMode(), which writes 2 into the generation itself. The value 7 shows
  // that the unlit mode sets its blend modes whatever the generation.
  basic.m_nRenderGeneration = 7;
  c.m_eShadowMapBlendMode = static_cast<EMultiTextureBlend>(3);
  c.setRenderOptions(basic);
  // The first four entries held 59 or 60 before, so they prove the rewrite; the last two were
  // already 41.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.m_aeGeometryBlendModes[i], 41);
  EXPECT_EQ(c.m_eShadowMapBlendMode, 3) << "not touched";
  basic.setLightingMode(eLightingFull);
  // Full lighting with generation 1 leaves the array alone. Had the 2 from setLightingMode()
  // stayed, this would be a different case, so the order of these two lines counts.
  basic.m_nRenderGeneration = 1;
  c.setRenderOptions(basic);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.m_aeGeometryBlendModes[i], 41) << "other paths keep the modes";
}

TEST_F(CRenderContextTest, BasicLightingProgramsTwoLightsAndTheAmbient) {
  SRenderOptions o;
  o.setDefaults();
  CMini3D::setLightEnable(0);
  m_oContext.setRenderOptions(o);
  // Cleared after the options are set, so that the single call expected below can only come from
  // applyBasicLightingState().
  CRecordingBackEnd::calls().clear();
  m_oContext.applyBasicLightingState();
  ASSERT_EQ(CRecordingBackEnd::calls().size(), 1u) << "mode 0 only enables lighting";
  EXPECT_EQ(CRecordingBackEnd::calls()[0].szName, "enableLighting");
  o.setLightingMode(eLightingUnlit);
  m_oContext.setRenderOptions(o);
  m_oContext.applyBasicLightingState();
  // Mode 0 switched lighting on just before, so a 0 here shows that the unlit mode turns it off
  // itself.
  EXPECT_EQ(CMini3D::useLighting, 0) << "unlit leaves lighting off";
  // Directions are stored normalised: a y component of -1 in a vector of length 1.5 becomes about
  // -0.667.
  EXPECT_NEAR(CMini3D::iLightDir[0].y, -1.0f / 1.5f, 1e-6);
  // Likewise an x component of -1 over a length of sqrt(1.89), about 1.375, gives about -0.727.
  EXPECT_NEAR(CMini3D::iLightDir[1].x, -1.0f / std::sqrt(1.89f), 1e-6);
  EXPECT_FLOAT_EQ(CMini3D::lightRed[1], 0.52f);
  EXPECT_EQ(CMini3D::lightRed[2], 0.0f);
  EXPECT_FALSE(CMini3D::isLightActive(4));
  EXPECT_FLOAT_EQ(CMini3D::ambientGreen, 0.4f);
}

}  // namespace
