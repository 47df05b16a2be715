// The quad builders' batches and the quad renderer's draws on the recording back end:
// corners, colours, texture coordinates, fades, sorting and the render states it leaves.
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "effects/Lumivex.h"
#include "effects/LumivexVariables.h"
#include "effects/ParticleInitialModules.h"
#include "effects/QuadList.h"
#include "effects/QuadRenderer.h"
#include "render/DisplayList.h"
#include "tests/effects/ParticleRig.h"
#include "tests/render/RecordedDrawTest.h"
#include "tools/EffectWriter.h"

#include <cstring>
#include <vector>

namespace {

// The hook that SetUp installs is a lambda without captures, so it has no fixture to write to;
// this function-local static is the store the hook and the tests share. It outlives a single test,
// which is why SetUp empties it.
std::vector<SD3DLVertex>& capturedQuads() {
  static std::vector<SD3DLVertex> s_vertices;
  return s_vertices;
}

class QuadRendererTest : public CRecordedDrawTest {
 protected:
  void SetUp() override {
    CRecordedDrawTest::SetUp();
    gLumivex.init();
    capturedQuads().clear();
    // Lit quads are copied out as they reach the back end, to be read afterwards.
    gBackEnd.pAPIDLLquadList = [](const CVertexDesc* desc, const void* vertices, int n, int flags) {
      // Only vertices in the lit layout may be read as SD3DLVertex. A list in another layout is
      // still recorded as a call below, but none of its vertices are copied.
      if (desc == kSD3DLVertexDesc) {
        const SD3DLVertex* v = static_cast<const SD3DLVertex*>(vertices);
        capturedQuads().insert(capturedQuads().end(), v, v + n);
      }
      // The first argument is a vertex count, four to a quad, so the tests compare it with 4 times
      // the number of quads.
      CRecordingBackEnd::calls().push_back({"quadList", {double(n), double(flags)}});
      return 1;
    };
    CMini3D::vx = CMini3D::vy = CMini3D::vz = 0.0f;
  }
  void TearDown() override {
    gLumivex.kill();
    CRecordedDrawTest::TearDown();
  }
  // A rig of a quad renderer over particles at the positions given, of size (1, 2).
  CQuadRendererModule* rig(CParticleRig& r, const std::vector<CVector>& positions, uint32_t extra = 0) {
    CQuadRendererModule* quads = r.add<CQuadRendererModule>();
    CParticleSystemModule* carrier = r.add<CParticleSystemModule>();
    // This module is here only to ask for attributes: colour, plus the bits a test passes in
    // extra, such as 1u << kParticleLodK. The mask is set before start, ahead of the first
    // particle.
    carrier->m_attribMask = 1u << kParticleColor | extra;
    r.start();
    for (const CVector& p : positions) {
      char* particle = r.m_system->addParticle(&r.m_instance, r.pool(), 0.0f);
      r.probe().setVector(particle, kParticlePosition, p);
      // The renderer takes the size as half extents: a particle at x = 0 with size (1, 2) has its
      // corners at x = -1 and 1 and at y = -2 and 2.
      r.probe().setVector(particle, kParticleInitialSize, CVector(1.0f, 2.0f, 0.0f));
    }
    return quads;
  }
  void draw(CQuadRendererModule* quads, CParticleRig& r, int mode = eRenderModeLit) {
    SDisplayListCallbackInfo info{};
    CDisplayListNode node;
    int marker = 0;
    // render may use the node's user data for itself while it draws, so a known pointer goes in
    // here and must be there again afterwards.
    node.m_pUserData = &marker;
    info.poNode = &node;
    info.oContext.m_eRenderMode = static_cast<ERenderMode>(mode);
    quads->render(&info, &r.m_instance);
    EXPECT_EQ(node.m_pUserData, &marker) << "the node's own data is put back";
  }
};

// One burst of sparks at the effect's origin that stay put, drawn as quads in a frame
// turned toward the camera, like the disc's sparks.
SLxbEffect placedSparks() {
  SLxbEffect effect;
  // The numbers given to the emitter and module fields below are positions in this list, so its
  // order matters: burstCount = 0 picks the 4 sparks, burstInterval = 1 the time of 10, and
  // normalSpeed = 5 the speed of 0 that keeps the sparks in place.
  effect.variables = {{kLumivexFloatConstant, lxbFloats({4})},    // 0 sparks a burst
                      {kLumivexFloatConstant, lxbFloats({10})},   // 1 time between bursts
                      {kLumivexFloatConstant, lxbFloats({0.5f})}, // 2 size
                      {kLumivexFloatConstant, lxbFloats({1})},    // 3 aspect
                      {kLumivexFloatConstant, lxbFloats({5})},    // 4 lifetime
                      {kLumivexFloatConstant, lxbFloats({0})}};   // 5 speed
  effect.frames.push_back({5, lxbInts({-5, -5, 0})});
  SLxbEmitter emitter;
  emitter.burstMode = true;
  emitter.burstCount = 0;
  emitter.burstInterval = 1;
  emitter.normalSpeed = 5;
  SLxbModule system = lxbModule(1, lxbParticleSystemFields(false, 30, 0, 0), {1, 2, 3, 4});
  system.frame = 0;
  SLxbModule emit = lxbModule(2, lxbEmitterFields(emitter));
  emit.frame = 0;
  SLxbModule size = lxbModule(4, lxbInitialSizeFields(true, 3, 2, -3, -2));
  size.frame = 0;
  SLxbModule life = lxbModule(8, lxbInts({4}));
  life.frame = 0;
  SLxbQuadRenderer quads;
  quads.destBlend = 1;
  SLxbModule draw = lxbModule(16, lxbQuadRendererFields(quads));
  // The drawing module alone uses frame 1; the other four stay in frame 0.
  draw.frame = 1;
  // The placed-effect test takes m_modules[4] as the quad renderer through a static_cast, so a
  // module put in ahead of draw has to move that index too.
  effect.modules = {system, emit, size, life, draw};
  effect.root.children = {0};
  return effect;
}

TEST_F(QuadRendererTest, BuildersFlushAtTheirBounds) {
  {
    CQuadBuilder3 builder(0);
    for (int i = 0; i < 1024; ++i) {
      // x holds the quad's number and y the corner's, so the order in which corners are sent can
      // be read back from the positions.
      for (int k = 0; k < 4; ++k) builder.position(k, CVector(float(i), float(k), 0.0f));
      builder.end(kQuadEndKeep);
      if (i == 1022) {
        EXPECT_EQ(builder.getCount(), 0) << "the 1023rd quad fills the batch";
      }
    }
    // A full batch goes out by itself, but the remainder waits for allDone. Of 1024 quads, 1023
    // leave in the loop as 1023 * 4 = 4092 vertices, and the last one leaves here as 4.
    builder.allDone();
  }
  std::vector<SBackEndCall> lists = named("quadList");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].afArgs[0], 4092);
  EXPECT_EQ(lists[1].afArgs[0], 4);
  EXPECT_EQ(capturedQuads()[0].m_vPosition.y, 3.0f) << "corner 3 comes first";
  // Without this, named would return the first builder's two lists again in the second half of the
  // test.
  CRecordingBackEnd::calls().clear();
  {
    CBumpQuadBuilder3 bump(0);
    // This batch fills at 481 quads, sent as 481 * 4 = 1924 vertices. The corners are never set,
    // since only the counts are checked.
    for (int i = 0; i < 481; ++i) bump.end(kQuadEndKeep);
    EXPECT_EQ(bump.getCount(), 0);
    bump.end(kQuadEndKeep);
    // The quad being ended is discarded and the one kept before it is sent at once, as 4 vertices.
    // That leaves allDone with nothing to submit.
    bump.end(kQuadEndDropAndFlush);
    bump.allDone();
    CGenericQuadBuilder3 generic(kSParticleVertexDesc, 0);
    // The capacity depends on the vertex layout: 131072 divided by the size of one vertex, rounded
    // down.
    EXPECT_EQ(generic.getCapacity(), 131072 / kSParticleVertexDesc->m_nVertexSize);
    generic.allDone();
  }
  lists = named("quadList");
  ASSERT_EQ(lists.size(), 2u) << "an empty builder submits nothing; the dropped quad is not sent";
  EXPECT_EQ(lists[0].afArgs[0], 1924);
  EXPECT_EQ(lists[1].afArgs[0], 4);
}

TEST_F(QuadRendererTest, QuadsSpanTheirSizeAndLeaveTheStatesAsTheyFoundThem) {
  CParticleRig r;
  CQuadRendererModule* quads = rig(r, {CVector(0, 0, 5), CVector(10, 0, 5)});
  // The renderer is to use destination blend 1, so the state is set to 0 below. Cull mode 1 and
  // texture blend 7 likewise differ from the 2 and 0 used while drawing; with equal values a
  // missing restore would not show.
  quads->m_destBlend = 1;
  CMini3D::setCullMode(1);
  CMini3D::setPolyType(0xC0);
  CMini3D::setDestBlend(0);
  CMini3D::setFogEnable(1);
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(7));
  // The state calls made above are dropped, so the order checked below holds only what render
  // itself does.
  CRecordingBackEnd::calls().clear();
  draw(quads, r);
  ASSERT_EQ(capturedQuads().size(), 8u);
  // Corner 3 (+x, +y) first, then 2 (+x, -y), 1 (-x, -y) and 0 (-x, +y).
  const float corners[4][2] = {{1, 2}, {1, -2}, {-1, -2}, {-1, 2}};
  const float us[4] = {1, 1, 0, 0}, vs[4] = {0, 1, 1, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(capturedQuads()[k].m_vPosition.x, corners[k][0]);
    EXPECT_EQ(capturedQuads()[k].m_vPosition.y, corners[k][1]);
    EXPECT_EQ(capturedQuads()[k].m_vPosition.z, 5.0f);
    EXPECT_EQ(capturedQuads()[k].m_fU, us[k]);
    EXPECT_EQ(capturedQuads()[k].m_fV, vs[k]);
    EXPECT_EQ(capturedQuads()[k].m_nDiffuse, 0xFFFFFFFFu);
  }
  // Index 4 is the first corner of the second quad: its centre at x = 10 plus the half width of 1.
  EXPECT_EQ(capturedQuads()[4].m_vPosition.x, 11.0f);
  EXPECT_EQ(CMini3D::cullMode, 1);
  EXPECT_EQ(CMini3D::polyFlag, 0xC0);
  EXPECT_EQ(CMini3D::destBlendFlag, 0);
  EXPECT_EQ(CMini3D::fogFlag, 1);
  EXPECT_EQ(CMini3D::mtb, 7);
  // Set on entry, restored in reverse order after the quads: destination blend, cull mode,
  // multi-texture blend.
  std::vector<std::string> order;
  // named picks out a single kind of call, which would lose the order between kinds, so the whole
  // record is walked and filtered here.
  for (const SBackEndCall& c : CRecordingBackEnd::calls())
    if (c.szName == "setDestBlend" || c.szName == "enableCulling" || c.szName == "setMultiTextureBlend" ||
        c.szName == "quadList")
      order.push_back(c.szName + " " + std::to_string(int(c.afArgs[0])));
  const std::vector<std::string> expected = {"setMultiTextureBlend 0", "enableCulling 2", "setDestBlend 1",
                                             "quadList 8",            "setDestBlend 0",  "enableCulling 1",
                                             "setMultiTextureBlend 7"};
  EXPECT_EQ(order, expected);

  // Other passes draw no texture quads.
  capturedQuads().clear();
  draw(quads, r, eRenderModeShadowMap);
  EXPECT_TRUE(capturedQuads().empty());
  EXPECT_EQ(quads->getDisplayListFlags(), 0x42u);
  quads->m_renderInAllPasses = 1;
  // Setting m_renderInAllPasses takes the 0x40 bit out of the flags: 0x42 becomes 0x2.
  EXPECT_EQ(quads->getDisplayListFlags(), 0x2u);
  quads->m_useMaterial = true;
  EXPECT_EQ(quads->getDisplayListFlags(), 0x2u) << "no material";
}

TEST_F(QuadRendererTest, NearFadeLevelOfDetailAndFlips) {
  CParticleRig r;
  CQuadRendererModule* quads =
      rig(r, {CVector(0, 0, 0.5f), CVector(0, 0, 1.0f), CVector(0, 0, 2.0f), CVector(0, 0, 4.0f)}, 1u << kParticleLodK);
  // With a fade from 1 to 3, the particle at distance 2 gets (2 - 1) / (3 - 1) = 0.5, and 255 *
  // 0.5 is cut down to 0x7F. The one at 4 lies past the far end and is not faded. These two are
  // the quads captured, in that order.
  quads->m_nearFadeNear = 1.0f;
  quads->m_nearFadeFar = 3.0f;
  r.probe().setFloat(r.particle(3), kParticleLodK, 0.0f);
  r.probe().setColor(r.particle(3), kParticleColor, 0x80FFFFFFu);
  quads->m_lodAlphaMax = 200;
  // A chance of 100 mirrors every quad without a flag stored in the particle, so it can still be
  // set here, after the rig has started.
  quads->m_flipUChance = 100.0f;
  draw(quads, r);
  ASSERT_EQ(capturedQuads().size(), 8u) << "inside the near distance and exactly at it: not drawn";
  EXPECT_EQ(capturedQuads()[0].m_nDiffuse, 0x7FFFFFFFu) << "halfway through the fade";
  EXPECT_EQ(capturedQuads()[4].m_nDiffuse, 0xC8FFFFFFu) << "row 0 of the table, clamped to 200";
  EXPECT_EQ(capturedQuads()[0].m_fU, 0.0f) << "mirrored in u";
  EXPECT_EQ(capturedQuads()[3].m_fU, 1.0f);
  // The factor picks the row, 1.0 giving row 255, and the alpha picks the column.
  EXPECT_EQ(getLodAlpha(1.0f, 77), CLumivex::lodAlpha[255][77]);
  EXPECT_EQ(getLodAlpha(0.0f, 0), 0);
  // Only the top byte is scaled, 0x80 * 0.5 = 0x40; the colour bytes below it stay as they are.
  EXPECT_EQ(blendAlpha(0x80123456u, 0.5f), 0x40123456u);

  // Chances strictly between 0 and 100 are drawn once per particle at birth.
  for (float chance : {0.0f, 50.0f, 100.0f}) {
    CParticleRig flips;
    CQuadRendererModule* module = flips.add<CQuadRendererModule>();
    module->m_flipUChance = chance;
    flips.start();
    // Starting from a fixed random state lets the draws be repeated from run to run.
    gRandomNumber = 99;
    int mirrored = 0;
    for (int i = 0; i < 400; ++i) {
      char* p = flips.m_system->addParticle(&flips.m_instance, flips.pool(), 0.0f);
      // Bit 0 of the flags marks a particle as mirrored in u. The attribute exists only for
      // chances that need a draw, so it must be checked for before it is read.
      if (flips.m_system->hasAttrib(kParticleFlags)) mirrored += flips.probe().getInt(p, kParticleFlags) & 1;
    }
    EXPECT_EQ(flips.m_system->hasAttrib(kParticleFlags), chance == 50.0f);
    if (chance == 50.0f) {
      // About 200 of 400 are expected with a standard deviation of 10, so the bounds lie five
      // deviations away on either side.
      EXPECT_GT(mirrored, 150);
      EXPECT_LT(mirrored, 250);
    }
  }
}

TEST_F(QuadRendererTest, DepthSortOrdersAndKeepsTiesInPoolOrder) {
  SParticleDepth entries[] = {{2.0f, 0}, {5.0f, 1}, {2.0f, 2}, {-1.0f, 3}, {5.0f, 4}};
  sortParticleDepths(entries, 5, true);
  const int backToFront[] = {1, 4, 0, 2, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[i].m_index, backToFront[i]);
  // The second sort starts from the result of the first, not from the original list. Equal depths
  // still come out by rising index: 0 before 2, and 1 before 4.
  sortParticleDepths(entries, 5, false);
  const int frontToBack[] = {3, 0, 2, 1, 4};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries[i].m_index, frontToBack[i]);

  CParticleRig r;
  CQuadRendererModule* quads = rig(r, {CVector(0, 0, 3), CVector(0, 0, 9), CVector(0, 0, 6)});
  quads->m_sortMode = 1;
  quads->sortParticleList(r.pool());
  float last = 1e30f;
  for (int i = 0; i < 3; ++i) {
    const CVector p = r.vector(i, kParticlePosition);
    const float point[3] = {p.x, p.y, p.z};
    // Depth is measured along the view by rotateZ, not by world z. Each particle may be no deeper
    // than the one before it, and last starts at 1e30 so that the first one passes.
    EXPECT_LE(CMini3D::rotateZ(point), last);
    last = CMini3D::rotateZ(point);
  }

  CBoundingBox3D box;
  quads->calculateBoundingBox(box, &r.m_instance);
  // The growth is 1 + 2 = 3 on each side, so particles from z = 3 to z = 9 give a box from 0 to
  // 12.
  EXPECT_EQ(box.min.z, 0.0f);
  EXPECT_EQ(box.max.z, 12.0f) << "grown by |size x| + |size y|";
  r.probe().setVector(r.particle(0), kParticlePosition, CVector(2e6f, 0, 0));
  quads->calculateBoundingBox(box, &r.m_instance);
  EXPECT_EQ(box.max.x, 0.0f) << "too wide: a point at the origin";
  r.m_system->removeAllParticles(&r.m_instance);
  quads->calculateBoundingBox(box, &r.m_instance);
  // The empty box is inverted, its minimum above its maximum, which tells it apart from the point
  // at the origin that an overlarge box turns into.
  EXPECT_GT(box.min.x, box.max.x) << "no particles: the empty box";
}

// Placed away from the origin, with the camera elsewhere: every spark's quad is centred on
// the placement, spans twice its size and lies across the line of sight.
TEST_F(QuadRendererTest, APlacedEffectDrawsItsQuadsAtItsPlaceFacingTheCamera) {
  // The file has to be on the disc before cacheEffect runs, which is given the bare name without
  // folder or extension.
  m_disc.write("fx/placed.lxb", writeEffectFile(placedSparks()));
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(gLumivex.cacheEffect("placed", error, warnings)) << static_cast<const char*>(error);
  const LumivexHandle handle = gLumivex.startEffect("placed", 0, true);
  const CVector place(3, 1, 6), camera(-1, 2, -4);
  gLumivex.setEffectPositionAndOrientation(handle, place, CEulerAngles(0, kPi / 3, 0));
  // One step of 0.05 falls well inside the interval of 10 and the lifetime of 5, so exactly one
  // burst of four sparks is alive when the quads are drawn.
  gLumivex.process(0.05f, 0);
  CEffectInstance* instance = gLumivex.getEffectInstanceFromHandle(handle);
  ASSERT_NE(instance, nullptr);
  CEffect* effect = gLumivex.getEffect("placed");
  CQuadRendererModule* quads = static_cast<CQuadRendererModule*>(effect->m_modules[4]);
  CMini3D::getWhiteTexture(&quads->m_texture);
  CMini3D::vx = camera.x, CMini3D::vy = camera.y, CMini3D::vz = camera.z;
  SDisplayListCallbackInfo info{};
  CDisplayListNode node;
  info.poNode = &node;
  info.oContext.m_eRenderMode = eRenderModeLit;
  quads->render(&info, instance);
  // The camera goes back before the ASSERT below, which would leave the test at once on failure.
  CMini3D::vx = CMini3D::vy = CMini3D::vz = 0.0f;
  ASSERT_EQ(capturedQuads().size(), 16u) << "four sparks of four corners";
  const CVector sight = place - camera;
  for (size_t q = 0; q < capturedQuads().size(); q += 4) {
    CVector centre = kZeroVector;
    for (size_t k = 0; k < 4; ++k) centre = centre + capturedQuads()[q + k].m_vPosition * 0.25f;
    EXPECT_NEAR(distance(centre, place), 0.0f, 1e-4f) << "quad " << q / 4;
    // Corners arrive in the order 3, 2, 1, 0. The first and fourth share the top edge, so their
    // difference runs across the quad; the first and second share the right edge, so theirs runs
    // down it.
    const CVector across = capturedQuads()[q].m_vPosition - capturedQuads()[q + 3].m_vPosition;
    const CVector down = capturedQuads()[q].m_vPosition - capturedQuads()[q + 1].m_vPosition;
    // The size of 0.5 is a half extent and the aspect is 1, so both edges are 2 * 0.5 = 1 long.
    EXPECT_NEAR(across.length(), 1.0f, 1e-4f);
    EXPECT_NEAR(down.length(), 1.0f, 1e-4f);
    // An edge at right angles to the line of sight has a zero dot product with it. sight is (4,
    // -1, 10), nearly 11 long, and scales up any rounding error, hence the wider tolerance.
    EXPECT_NEAR(across.dotProduct(sight), 0.0f, 1e-3f) << "the quad faces the camera";
    EXPECT_NEAR(down.dotProduct(sight), 0.0f, 1e-3f);
  }
}

}  // namespace
