// The render device over a recording back end: what each setter hands the back end, colour
// packing, the camera, instance levels and projection against a double-precision model,
// primitives and their statistics, 2D depth, clipping, lights, clearing and the render lock.
#include "render/Mini3D.h"

#include "RecordingBackEnd.h"
#include "render/VertexDesc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

// The device keeps its state in static members, so one test's settings would leak into the next.
// SetUp and TearDown therefore both bring it to the valid states, and each test sees only the
// back-end calls it caused itself.
class CMini3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMini3D::init();
    CRecordingBackEnd::install();
    CMini3D::setValidStates();
    // setValidStates sends calls of its own; they are dropped here so that a test can count from
    // zero.
    CRecordingBackEnd::calls().clear();
    // A frame's counters and 2D depth, as toggle leaves them, whatever ran before.
    CMini3D::stats.reset();
    // The first 2D primitive takes 2.99 from this start, which the box test relies on.
    CMini3D::z2d = 3.0f;
  }
  void TearDown() override {
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    // Cleared before setValidStates, so that a cull mode set there is not swapped. The levels
    // above are unwound first because a test may end with pushes still open.
    g_bInvertCullMode = false;
    CMini3D::setValidStates();
    CRecordingBackEnd::remove();
  }

  // A reference to the recorder's own list, so clearing it here clears the recording.
  static std::vector<SBackEndCall>& calls() { return CRecordingBackEnd::calls(); }
  static int countOf(const char* name) {
    int n = 0;
    for (const SBackEndCall& c : calls()) n += c.szName == name ? 1 : 0;
    return n;
  }
};

// Each setter with the one call it must hand over, and whether it needs the API mode.
struct SSetterCase {
  const char* szName;
  std::function<void()> fnSet;
  const char* szCall;
  // In the order the back end receives them, which can differ from the setter's: setLightColor
  // takes the light index last but it is recorded first.
  std::vector<double> afArgs;
  // When true, the setter must send nothing while APImode is 0.
  bool bNeedsAPIMode;
};

TEST_F(CMini3DTest, EverySetterHandsItsValueToTheBackEnd) {
  // Colours are compared as fractions of 255: fog blue 51 becomes 0.2, and the packed 0x00FF8000
  // becomes 1, 128/255, 0. Constant colours are recorded alpha first, so the packed RGB 0x0000FF00
  // gives 1, 0, 1, 0.
  const std::vector<SSetterCase> cases = {
      {"src blend", [] { CMini3D::setSrcBlend(static_cast<ESourceBlend>(2)); }, "setSrcBlend", {2}, false},
      {"dest blend", [] { CMini3D::setDestBlend(3); }, "setDestBlend", {3}, false},
      {"alpha ref", [] { CMini3D::setAlphaRef(77); }, "setAlphaRef", {77}, false},
      {"alpha func", [] { CMini3D::setAlphaCompareFunc(static_cast<EAlphaCmpFunc>(4)); }, "setAlphaCompareFunc", {4},
       false},
      {"depth func", [] { CMini3D::setZCmpFunc(eZCmpGreaterEqual); }, "setZCmpFunc", {4}, false},
      {"cull", [] { CMini3D::setCullMode(2); }, "enableCulling", {2}, true},
      {"opacity", [] { CMini3D::setOpacity(0.5f); }, "setOpacity", {0.5}, true},
      {"fog", [] { CMini3D::setFog(255, 0, 51, 10, 20, 0.5f); }, "setFog", {1, 0, 0.2, 10, 20, 0.5}, true},
      {"ambient", [] { CMini3D::setAmbientLight(0.25f, 0.5f, 1); }, "setAmbientLightColor", {0.25, 0.5, 1}, true},
      {"registers", [] { CMini3D::setShaderGPRAllocation(48); }, "setShaderGPRAllocation", {48}, false},
      {"specular", [] { CMini3D::setMaxSpecularPower(8); }, "setMaxSpecularPower", {8}, false},
      {"self illumination", [] { CMini3D::setSelfIlluminationColor(0.5f, 0.25f, 0); }, "setSelfIlluminationColor",
       {0.5, 0.25, 0}, false},
      {"clip plane enable", [] { CMini3D::setCustomClipPlaneEnable(1, true); }, "setCustomClipPlaneEnable", {1, 1},
       false},
      {"clip plane", [] { CMini3D::setCustomClipPlane(2, CVector(0, 1, 0), 5); }, "setCustomClipPlane",
       {2, 0, 1, 0, 5}, false},
      {"rgb floats", [] { CMini3D::setRGB(0.5f, 0.25f, 0); }, "setConstantColor", {1, 0.5, 0.25, 0}, true},
      {"argb floats", [] { CMini3D::setARGB(0.5f, 1, 0.25f, 0); }, "setConstantColor", {0.5, 1, 0.25, 0}, true},
      {"rgb packed", [] { CMini3D::setRGB(0x0000FF00u); }, "setConstantColor", {1, 0, 1, 0}, true},
      {"argb packed", [] { CMini3D::setARGB(0x00FF0000u); }, "setConstantColor", {0, 1, 0, 0}, true},
      {"light colour", [] { CMini3D::setLightColor(0.5f, 0.25f, 1, 3); }, "setLightColor", {3, 0.5, 0.25, 1}, false},
      {"omni light", [] { CMini3D::setOmniLight(CVector(1, 2, 3), 9, 0x00FF8000u); }, "setOmniLight",
       {9, 1, 128 / 255.0, 0}, false},
      {"sprite", [] { CMini3D::drawSprite(nullptr, nullptr, 6); }, "drawSprite", {6}, false},
  };
  for (int nAPIMode : {1, 0}) {
    for (const SSetterCase& c : cases) {
      // Also puts the constant colour back to opaque white, which is where the RGB cases get their
      // expected alpha of 1.
      CMini3D::setValidStates();
      APImode = nAPIMode;
      calls().clear();
      c.fnSet();
      const bool bExpected = nAPIMode != 0 || !c.bNeedsAPIMode;
      // Stops the test on a wrong count, since the checks below read calls()[0].
      ASSERT_EQ(calls().size(), bExpected ? 1u : 0u) << c.szName << " with API mode " << nAPIMode;
      if (!bExpected) continue;
      EXPECT_EQ(calls()[0].szName, c.szCall) << c.szName;
      ASSERT_EQ(calls()[0].afArgs.size(), c.afArgs.size()) << c.szName;
      for (size_t i = 0; i < c.afArgs.size(); ++i)
        EXPECT_NEAR(calls()[0].afArgs[i], c.afArgs[i], 1e-6) << c.szName << " argument " << i;
      APImode = 1;
    }
  }
}

TEST_F(CMini3DTest, RepeatedSetsAreForwardedEachTimeButFillModeOnlyOnChange) {
  for (int i = 0; i < 3; ++i) CMini3D::setAlphaRef(5);
  EXPECT_EQ(countOf("setAlphaRef"), 3);
  CMini3D::setFillMode(eFillSolid);
  EXPECT_EQ(countOf("setFillMode"), 0) << "solid is the working default";
  CMini3D::setFillMode(eFillWireframe);
  CMini3D::setFillMode(eFillWireframe);
  ASSERT_EQ(countOf("setFillMode"), 1);
  EXPECT_EQ(CMini3D::fillMode, eFillWireframe);
  // Passing the current value makes this a set without a change, whichever way lighting stands.
  CMini3D::setLightEnable(CMini3D::useLighting);
  EXPECT_EQ(countOf("enableLighting"), 0) << "lighting too is told only on change";
}

// With the flag set, modes 0 and 1 change places and 2 stays. The swapped value is both stored and
// sent, so cullMode holds what the back end uses, not what the caller asked for.
TEST_F(CMini3DTest, InvertedCullingSwapsOnlyTheTwoCullModes) {
  const struct {
    bool bInvert;
    int nMode, nStored;
  } cases[] = {{false, 0, 0}, {false, 1, 1}, {true, 0, 1}, {true, 1, 0}, {true, 2, 2}, {false, 2, 2}};
  for (const auto& c : cases) {
    g_bInvertCullMode = c.bInvert;
    calls().clear();
    CMini3D::setCullMode(c.nMode);
    EXPECT_EQ(CMini3D::cullMode, c.nStored);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].afArgs[0], c.nStored);
  }
}

TEST_F(CMini3DTest, ColourPacking) {
  // One colour is kept in several forms that must agree: floats, the packed ARGB word, scolor
  // without the alpha and gOpacity with the alpha byte alone.
  CMini3D::setARGB(0x80FF0000u);
  EXPECT_FLOAT_EQ(CMini3D::constantColorA, 128 / 255.0f);
  EXPECT_EQ(CMini3D::constantColorR, 1.0f);
  EXPECT_EQ(scolor, 0x00FF0000u);
  EXPECT_EQ(gOpacity, 128);

  // Floats are truncated after scaling by 255, not rounded.
  CMini3D::setARGB(0.5f, 1.0f, 0.25f, 0.999f);
  // 0.5 * 255 = 127.5 gives 0x7F, 0.25 * 255 = 63.75 gives 0x3F and 0.999 * 255 = 254.7 gives
  // 0xFE.
  EXPECT_EQ(CMini3D::constantColorARGB, 0x7FFF3FFEu);
  EXPECT_EQ(scolor, 0x00FF3FFEu);
  EXPECT_EQ(gOpacity, 0x7F);

  CMini3D::setRGB(0x00102030u);
  EXPECT_EQ(CMini3D::constantColorARGB, 0x7F102030u) << "setRGB keeps the alpha";
  CMini3D::setRGB(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(CMini3D::constantColorARGB, 0x7F00FF00u) << "alpha from its float, 0x7F / 255 scaled back";

  // Opacity is clamped to 0..1 before it is scaled, so 1.7 stores 1 and 255, -0.2 stores 0, and
  // 0.5 truncates to 127.
  const struct {
    float fIn, fStored;
    int nByte;
  } opacity[] = {{1.7f, 1.0f, 255}, {-0.2f, 0.0f, 0}, {0.5f, 0.5f, 127}};
  for (const auto& c : opacity) {
    // Gives every round the same low 24 bits, so a change to them by setOpacity would show.
    CMini3D::setARGB(0xFF123456u);
    CMini3D::setOpacity(c.fIn);
    EXPECT_EQ(CMini3D::constantColorA, c.fStored);
    EXPECT_EQ(CMini3D::constantColorARGB, static_cast<uint32_t>(c.nByte) << 24 | 0x123456u);
    EXPECT_EQ(scolor, 0x123456u) << "opacity leaves the colour alone";
    EXPECT_EQ(gOpacity, c.nByte);
  }

  float a, r, g, b;
  CMini3D::setARGB(0.25f, 0.5f, 0.75f, 1.0f);
  CMini3D::getARGB(&a, &r, &g, &b);
  EXPECT_EQ(a, 0.25f);
  EXPECT_EQ(b, 1.0f);

  CMini3D::setFog(0x12, 0x34, 0x56, 0, 100, 1);
  EXPECT_EQ(CMini3D::getFogColor(), 0x123456u);
  // The stored factor is 1 / (far - near), here 1 / (100 - 0).
  EXPECT_FLOAT_EQ(CMini3D::invFogMaxMin, 0.01f);
}

// A double-precision model of the device's camera and instance levels -------------------------

struct DVec {
  double x, y, z;
};

DVec dvec(const CVector& v) { return DVec{v.x, v.y, v.z}; }

struct DMat {
  double m[3][3];  // columns are the axes
  // Treats the vector as a column: result row i is the sum of m[i][j] times component j.
  DVec apply(const DVec& v) const {
    return DVec{m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

// Builds the rotation that banks about z first, then pitches about x, then turns by the heading
// about y. All zero gives the identity; a heading of 90 degrees alone takes the z axis (0, 0, 1)
// to (1, 0, 0).
DMat genMatrixD(double p, double h, double b) {
  const double sp = std::sin(p), cp = std::cos(p), sh = std::sin(h), ch = std::cos(h), sb = std::sin(b),
               cb = std::cos(b);
  return DMat{{{ch * cb + sh * sp * sb, sh * sp * cb - ch * sb, sh * cp},
               {cp * sb, cp * cb, -sp},
               {ch * sp * sb - sh * cb, sh * sb + ch * sp * cb, ch * cp}}};
}

// Widens the device's own matrix instead of computing it again, so a level built from it tests the
// stacking and not the matrix generation.
DMat dmat(const CMatrix& m) {
  DMat d;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d.m[i][j] = m.m[i][j];
  return d;
}

// Works out in plain steps what the device gets from its stacked matrices. Levels are added at the
// back of the vector as they are pushed and removed from there on a restore.
struct SCameraModel {
  DVec eye;
  DMat orientation;
  double zoomX, zoomY;
  // Object space of the current level to world, innermost first.
  std::vector<std::function<DVec(DVec)>> levels;

  // Runs from the last pushed level back to the first, because a point in the innermost space has
  // to pass through each parent in turn. The origin sits at index 0 and is therefore applied last.
  DVec toWorld(DVec p) const {
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) p = (*it)(p);
    return p;
  }
  // Multiplies the offset from the eye by the transposed orientation, which for a rotation is its
  // inverse. Only x and y are scaled by the zoom; z stays the true depth. With no rotation, the
  // eye at zero and zoomX 0.75, (2, 0, 10) becomes (1.5, 0, 10).
  DVec toCamera(const DVec& p) const {
    const DVec w = toWorld(p);
    const DVec d{w.x - eye.x, w.y - eye.y, w.z - eye.z};
    const DMat& m = orientation;
    return DVec{(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0]) * zoomX,
                (d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1]) * zoomY,
                d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]};
  }
};

void expectNear(const DVec& want, const CVector& got, double tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST_F(CMini3DTest, CameraAndInstanceLevelsMatchADoublePrecisionModel) {
  // A fixed seed, so a failing trial comes up again on the next run.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  auto draw = [&](std::uniform_real_distribution<float>& d) { return d(random); };
  auto drawVector = [&]() {
    // Drawn one by one into named values, because C++ leaves the order in which function arguments
    // are evaluated open and the components could otherwise trade places between compilers.
    const float x = draw(coordinate);
    const float y = draw(coordinate);
    const float z = draw(coordinate);
    return CVector(x, y, z);
  };
  auto drawAngles = [&]() {
    const float p = draw(angle);
    const float h = draw(angle);
    const float b = draw(angle);
    return CEulerAngles(p, h, b);
  };

  for (int trial = 0; trial < 20; ++trial) {
    SCameraModel model;
    // The window and the zoom are set before setViewOrientation, the call that sends the
    // projection built from them.
    CMini3D::setWindow(0, 0, 640, 480);
    CMini3D::setZoom(1.5f, eZoomFit);
    const CVector eye = drawVector();
    const CEulerAngles view = drawAngles();
    const CVector origin = drawVector();
    CMini3D::setViewPosition(eye);
    CMini3D::setViewOrientation(view);
    CMini3D::setOrigin(origin);
    model.eye = dvec(eye);
    model.orientation = genMatrixD(view.pitch, view.heading, view.bank);
    // Taken from the device, so this test does not check the zoom values themselves;
    // ZoomFollowsTheWindowAndThePixelAspect does that.
    model.zoomX = CMini3D::zoomX;
    model.zoomY = CMini3D::zoomY;
    const DVec o = dvec(origin);
    // The origin is a level of the model but not a push on the device. It stays in place after all
    // restores and is what level 0 is checked with.
    model.levels.push_back([o](DVec p) { return DVec{p.x + o.x, p.y + o.y, p.z + o.z}; });

    // Four nested levels, each kind of push.
    const CEulerAngles a1 = drawAngles();
    const CVector p1 = drawVector();
    CMini3D::instance(a1, p1);
    const DMat m1 = genMatrixD(a1.pitch, a1.heading, a1.bank);
    const DVec d1 = dvec(p1);
    model.levels.push_back([m1, d1](DVec p) {
      const DVec r = m1.apply(p);
      return DVec{r.x + d1.x, r.y + d1.y, r.z + d1.z};
    });

    CMatrix m2;
    m2.genMatrix(drawAngles());
    const CVector p2 = drawVector();
    // The last argument alternates between trials, and the expected point is the same for both
    // values.
    CMini3D::instance(m2, p2, trial % 2 == 0);
    const DMat dm2 = dmat(m2);
    const DVec d2 = dvec(p2);
    model.levels.push_back([dm2, d2](DVec p) {
      const DVec r = dm2.apply(p);
      return DVec{r.x + d2.x, r.y + d2.y, r.z + d2.z};
    });

    CXForm x3;
    x3.setupLocalToParent(drawVector(), drawAngles());
    CMini3D::instance(x3);
    const CXForm dx3 = x3;
    model.levels.push_back([dx3](DVec p) {
      // A CXForm is used with row vectors: its rows are the axes and row 3 is the translation, the
      // transpose of the DMat layout. Each output coordinate therefore reads down a column.
      const float(*m)[4] = dx3.m;
      return DVec{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                  p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                  p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
    });

    const CVector w4 = drawVector();
    CMini3D::translate(w4);
    const DVec d4 = dvec(w4);
    model.levels.push_back([d4](DVec p) { return DVec{p.x + d4.x, p.y + d4.y, p.z + d4.z}; });

    // The three instance calls and translate have each taken one level.
    ASSERT_EQ(CMini3D::iptr, 4);
    // Checks the deepest level first and then again after each restore, so a restore that leaves a
    // wrong matrix behind is caught on the way up.
    for (int level = 4; level >= 0; --level) {
      for (int n = 0; n < 5; ++n) {
        const CVector p = drawVector();
        const float f[3] = {p.x, p.y, p.z};
        const DVec want = model.toCamera(dvec(p));
        // The allowance grows with the coordinates, as float error does: a camera point at (0, 0,
        // 99) may be off by 2e-3 * 100 = 0.2.
        const double tolerance = 2e-3 * (1.0 + std::fabs(want.z) + std::fabs(want.x) + std::fabs(want.y));
        STVertex v;
        CMini3D::rotatePoint(f, &v);
        expectNear(want, CVector(v.x, v.y, v.z), tolerance, "camera coordinates");
        // rotateZ returns the depth alone and must agree with the full transform.
        EXPECT_NEAR(CMini3D::rotateZ(f), want.z, tolerance);
        // The projection of points in front of the camera.
        if (want.z > 1.0 && std::fabs(want.x) < want.z && std::fabs(want.y) < want.z) {
          // The centre of the 640 by 480 window is (320, 240), and y is subtracted because screen
          // rows grow downward. A point with x at half its depth lands at 320 + 160 = 480. The
          // tolerance widens for near points, where a small camera error moves the pixel further.
          EXPECT_NEAR(v.sx, 320.0 + want.x * 320.0 / want.z, 1e-2 * (1 + 320.0 / want.z)) << "screen x";
          EXPECT_NEAR(v.sy, 240.0 - want.y * 240.0 / want.z, 1e-2 * (1 + 240.0 / want.z)) << "screen y";
        }
        // The derived matrices take the level's points to the world and back.
        const DVec world = model.toWorld(dvec(p));
        const CVector w = p * *CMini3D::getObjectToWorldMatrix();
        expectNear(world, w, tolerance, "object to world");
        // Sends the device's own world point back, so the two matrices have to be inverses of each
        // other.
        expectNear(dvec(p), w * *CMini3D::getWorldToObjectMatrix(), tolerance, "world to object");
      }
      if (level > 0) {
        // The device and the model drop a level together; otherwise the next round would compare
        // different spaces.
        CMini3D::instanceRestore();
        model.levels.pop_back();
      }
    }
  }
}

TEST_F(CMini3DTest, ZoomFollowsTheWindowAndThePixelAspect) {
  CMini3D::setWindow(0, 0, 640, 360);  // 16:9 on a 640 by 480 frame buffer
  CMini3D::setZoom(1.0f, eZoomFit);
  // In every mode zoomY / zoomX equals the window's aspect: here 0.75 * 16 / 9 = 4 / 3.
  EXPECT_FLOAT_EQ(CMini3D::zoomX, 0.75f);
  EXPECT_FLOAT_EQ(CMini3D::zoomY, 4.0f / 3.0f) << "a wide window keeps the 4:3 vertical field";
  const float a = 16.0f / 9.0f;
  CMini3D::setZoom(2.0f, eZoomHorizontal);
  EXPECT_FLOAT_EQ(CMini3D::zoomX, 2.0f);
  EXPECT_FLOAT_EQ(CMini3D::zoomY, 2.0f * a);
  CMini3D::setZoom(2.0f, eZoomVertical);
  EXPECT_FLOAT_EQ(CMini3D::zoomY, 2.0f);
  EXPECT_FLOAT_EQ(CMini3D::zoomX, 2.0f / a);
  // invAspect1 is the reciprocal of zoomX: zoomX is 2 / (16 / 9) = 1.125, so this is about 0.889.
  EXPECT_FLOAT_EQ(CMini3D::invAspect1, a / 2.0f);
  CMini3D::renderToTextureFlag = 1;
  EXPECT_EQ(CMini3D::getPixelAspectRatio(), 1.0f);
  // Static state that has to be cleared by hand before the ordinary ratio is read.
  CMini3D::renderToTextureFlag = 0;
  EXPECT_FLOAT_EQ(CMini3D::getPixelAspectRatio(), 1.0f);  // 4:3 on 640 by 480

  calls().clear();
  CMini3D::setViewOrientation(kZeroEulerAngles);
  ASSERT_EQ(countOf("setProjection"), 1);
  const SBackEndCall& c = calls().back();
  EXPECT_EQ(c.afArgs[0], 0.0) << "perspective";
  EXPECT_FLOAT_EQ(c.afArgs[1], 2.0f / a);
  EXPECT_FLOAT_EQ(c.afArgs[2], 2.0f);
}

TEST_F(CMini3DTest, TheWindowIsKeptAsCornersAndSentAsAnInclusivePixelRectangle) {
  CMini3D::setWindow(10.5f, 20.0f, 300.0f, 200.9f);
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 10.5f);
  EXPECT_EQ(y2, 200.9f);
  // Edges are truncated to whole pixels and the right and bottom ones are then reduced by 1: 300
  // gives 299 and 200.9 gives 199.
  EXPECT_EQ(winX1, 10);
  EXPECT_EQ(winX2, 299);
  EXPECT_EQ(winY2, 199);
  // Half the unrounded height, negative because screen y runs downward: -(180.9) / 2 = -90.45.
  EXPECT_FLOAT_EQ(CMini3D::screenSizeY, -(200.9f - 20.0f) / 2.0f);
  ASSERT_EQ(countOf("setViewport"), 1);
  // The size counts both end pixels: 299 - 10 + 1 = 290 wide and 199 - 20 + 1 = 180 high.
  EXPECT_EQ(calls()[0].afArgs, (std::vector<double>{10, 20, 290, 180}));
}

TEST_F(CMini3DTest, TranslateAndRestoreLeaveTheLevelAsItWas) {
  CMini3D::setViewPosition(CVector(1, 2, 3));
  CMini3D::setViewOrientation(CEulerAngles(0.1f, 0.2f, 0.3f));
  CMini3D::setOrigin(CVector(0, 0, 0));
  // A copy of the camera level, which a push must leave untouched because the later restore goes
  // back to it.
  const SViewStack before = CMini3D::viewStack[0];
  CMini3D::translate(CVector(5, 0, 0));
  EXPECT_EQ(CMini3D::iptr, 1);
  CMini3D::instanceRestore();
  EXPECT_EQ(CMini3D::iptr, 0);
  EXPECT_EQ(CMini3D::vptr, &CMini3D::viewStack[0]);
  EXPECT_EQ(0, memcmp(&before, &CMini3D::viewStack[0], sizeof before));
  // A camera-level origin makes the object-to-world matrix a pure translation.
  CMini3D::setOrigin(CVector(7, 8, 9));
  const CXForm* m = CMini3D::getObjectToWorldMatrix();
  EXPECT_EQ(m->row(0).x, 1.0f);
  EXPECT_EQ(m->row(3).x, 7.0f);
  EXPECT_EQ(m->row(3).z, 9.0f);
}

TEST_F(CMini3DTest, ThePushesAndTheRestoreBeyondTheStackAreFatal) {
  EXPECT_DEATH(
      {
        for (int i = 0; i < 5; ++i) CMini3D::translate(CVector(1, 0, 0));
      },
      "Matrix overflow");
  // Restoring at the camera level is caught instead of reading before the stack.
  EXPECT_DEATH(CMini3D::instanceRestore(), "Matrix underflow");
  // The death tests above run in a child process, so the stack here is still at the camera level
  // and has room for exactly four pushes. TearDown takes them off again.
  for (int i = 0; i < 4; ++i) CMini3D::translate(CVector(1, 0, 0));
  EXPECT_EQ(CMini3D::iptr, 4) << "four nested pushes are allowed";
}

TEST_F(CMini3DTest, TheCameraGuardPutsTheCameraBack) {
  CMini3D::setViewPosition(CVector(1, 2, 3));
  // Values that no setZoom mode would give for this window, so the guard has to save the numbers
  // themselves and not a zoom and mode.
  CMini3D::setZoomValues(2, 3);
  CMini3D::setViewOrientation(CEulerAngles(0.1f, 0.2f, 0.3f));
  CMini3D::setOrigin(CVector(0, 0, 0));
  const SViewStack before = CMini3D::viewStack[0];
  {
    CSaveMini3DCamera guard;
    CMini3D::setViewPosition(CVector(9, 9, 9));
    CMini3D::setZoom(1, eZoomFit);
    CMini3D::setNearFarClippingPlane(5, 50);
    CMini3D::projectionMode = 1;
    CMini3D::setViewOrientation(CEulerAngles(1, 1, 1));
    // The last statement before the guard goes out of scope, so what is recorded afterwards comes
    // from its destructor alone.
    calls().clear();
  }
  EXPECT_EQ(CMini3D::vx, 1.0f);
  EXPECT_EQ(CMini3D::zoomY, 3.0f);
  EXPECT_EQ(CMini3D::invAspect2, 1.0f / 3.0f);
  EXPECT_EQ(CMini3D::nearClip, 1.0f);
  EXPECT_EQ(CMini3D::projectionMode, 0);
  ASSERT_EQ(countOf("setProjection"), 1) << "the back end's projection rebuilt";
  // Compared within a few float steps, not bit for bit as after a plain restore.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(CMini3D::viewStack[0].m_oViewMatrix.m[i][j], before.m_oViewMatrix.m[i][j]);
}

TEST_F(CMini3DTest, CubeMapFacesAndLightProjection) {
  CMatrix m;
  CMini3D::getOrientationForCubeMapFace(2, &m);
  // The columns are the axes: this face looks along +y, with up along -z and right along +x.
  const float want[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], want[i][j]) << i << j;

  // Light space equal to world space: a point maps to the texture by the standard rule.
  float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // With the origin at zero, object space at the camera level is world space as well.
  CMini3D::setOrigin(CVector(0, 0, 0));
  CMini3D::setWorldToLightMatrix(identity, nullptr, 1, 11);
  const CXForm* p = CMini3D::getObjectToLightMatrixWithProjection();
  const float point[4] = {2, 4, 6, 1};
  float out[4] = {0, 0, 0, 0};
  // Row vector times matrix, the order in which CXForm is used elsewhere.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) out[j] += point[i] * p->m[i][j];
  // Gives 1/6 + 1/2 = 2/3 across, and -1/3 + 1/2 = 1/6 down in the next check, where the sign
  // flips y for texture rows.
  EXPECT_FLOAT_EQ(out[0] / out[3], 0.5f * 2 / 6 + 0.5f);
  EXPECT_FLOAT_EQ(out[1] / out[3], -0.5f * 4 / 6 + 0.5f);
  // Depth runs linearly from 0 at distance 1 to 1 at distance 11 and is not divided by out[3]: (6
  // - 1) / 10 = 0.5.
  EXPECT_FLOAT_EQ(out[2], (6.0f - 1.0f) / 10.0f);
}

// Primitives, statistics and 2D --------------------------------------------------------------

TEST_F(CMini3DTest, DrawingCountsAndForwardsWithTheFrameFlags) {
  SD3DLVertex lines[5] = {};
  // One vertex makes no line, so nothing is counted or sent.
  CMini3D::lineList(lines, 1, true);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 0);
  EXPECT_EQ(countOf("lineListD3DL"), 0);
  CMini3D::lineList(lines, 5, false);
  // Five vertices taken in pairs make 2 lines with one left over, yet all 5 are counted as
  // vertices.
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 2);
  EXPECT_EQ(CMini3D::stats.m_nVertices, 5);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 1);
  CMini3D::stats.reset();
  SD3DTLVertex quads[6] = {};
  CMini3D::quadList(kSD3DTLVertexDesc, quads, 6);
  // 6 / 4 rounds down to one quad.
  EXPECT_EQ(CMini3D::stats.m_nPolygons, 1);

  CMini3D::fogFlag = 1;
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag = 0x40;
  CMini3D::setDestBlend(6);
  calls().clear();
  // Marks the current level as changed by hand, so that the next draw has to send it.
  CMini3D::newMatrixFlag = 1;
  SVertex v[3] = {};
  const unsigned short indices[3] = {0, 1, 2};
  CMini3D::polyList(v, 3, indices, 1);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].szName, "setTransform") << "the changed level goes first";
  EXPECT_EQ(CRecordingBackEnd::lastTransform(), CMini3D::vptr);
  EXPECT_EQ(calls()[1].szName, "polyListV");
  // The caller's 0x40, the base flags 0x205 and the bits added for fog and blending combine to
  // 0x36F.
  EXPECT_EQ(gPolyFlag, 0x40u | 0x205u | 8u | 0x122u);
  EXPECT_EQ(calls()[1].afArgs[2], static_cast<double>(gPolyFlag));
  EXPECT_EQ(gDestBlendFunction, 6);
  EXPECT_EQ(CMini3D::newMatrixFlag, 0);
  CMini3D::polyList(v, 3, indices, 1);
  EXPECT_EQ(countOf("setTransform"), 1) << "an unchanged level is not sent again";
  // Static fields that would otherwise reach into later tests.
  CMini3D::fogFlag = CMini3D::blendFlag = 0;
  CMini3D::polyFlag = 0xC0;
}

TEST_F(CMini3DTest, PolygonsWithoutTheBackEndAreFatal) {
  SVertex v[12] = {};
  const unsigned short indices[3] = {0, 1, 2};
  CRecordingBackEnd::remove();
  EXPECT_DEATH(CMini3D::polyList(v, 3, indices, 1), "No software rendering available");
  // The vertex count is checked before the missing back end, so 12 vertices give this message and
  // not the one above.
  EXPECT_DEATH(CMini3D::polyList(v, 12, indices, 1), "Too many verticies : 12");
  SVertexBasis basis[3] = {};
  CMini3D::polyList(basis, 3, indices, 1);  // nothing without its entry
  // Put back so that TearDown finds the recorder it expects to use and remove.
  CRecordingBackEnd::install();
}

TEST_F(CMini3DTest, BoxesDrawNearerEachTimeInTheirOwnStates) {
  CMini3D::setARGB(0x80402010u);
  CMini3D::polyFlag = 0x40;
  CMini3D::boxFill(10, 20, 10, 20);
  const SD3DTLVertex* v = reinterpret_cast<const SD3DTLVertex*>(CMini3D::tempVertexBuffer);
  // Both corners are inclusive, so a box from (10, 20) to (10, 20) covers one pixel, 10 to 11 by
  // 20 to 21.
  const float corners[4][2] = {{10, 20}, {11, 20}, {11, 21}, {10, 21}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].m_vPosition.x, corners[i][0]);
    EXPECT_EQ(v[i].m_vPosition.y, corners[i][1]);
    // Each 2D box takes the next depth, 0.01 nearer than the last, so later boxes lie in front of
    // earlier ones.
    EXPECT_FLOAT_EQ(v[i].m_vPosition.z, 2.99f);
    EXPECT_EQ(v[i].m_nDiffuse, 0x80402010u);
  }
  ASSERT_EQ(countOf("quadList"), 1);
  for (const SBackEndCall& c : calls()) {
    if (c.szName == "quadList") {
      EXPECT_EQ(c.afArgs[1], 0x204) << "own polygon flags";
    }
  }
  EXPECT_EQ(calls().back().szName, "setConstantColor");
  EXPECT_EQ(CMini3D::constantColorARGB, 0x80402010u) << "colour restored";
  EXPECT_EQ(CMini3D::polyFlag, 0x40);
  EXPECT_EQ(CMini3D::basePolyFlag, 0x205);
  CMini3D::boxFill(0, 0, 1, 1);
  // v still points into the shared vertex buffer, which now holds the second box.
  EXPECT_FLOAT_EQ(v[0].m_vPosition.z, 2.98f);

  CMini3D::boxOutline(0, 0, 9, 9);
  // Two fills came before, so the outline added four quads, one per side.
  EXPECT_EQ(countOf("quadList"), 6);
  // 200 steps of 0.01 take off 2.0, and the depth already started below 3.0, so the near plane at
  // 1 is reached within the loop.
  for (int i = 0; i < 200; ++i) CMini3D::getNext2DZ();
  EXPECT_EQ(CMini3D::getNext2DZ(), CMini3D::nearClip) << "the depth stops at the near plane";
  CMini3D::toggle();
  EXPECT_EQ(CMini3D::z2d, 3.0f);
  EXPECT_FLOAT_EQ(CMini3D::getNext2DZ(), 2.99f);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 0) << "statistics start again each frame";
  CMini3D::polyFlag = 0xC0;
}

TEST_F(CMini3DTest, ClearFollowsItsFlagBits) {
  CMini3D::setARGB(0x80112233u);
  CMini3D::setFog(0x44, 0x55, 0x66, 0, 1, 1);
  const struct {
    int nFlags;
    bool bSent;
    // 0x10 selects the constant colour and 0x20 the fog colour, with 0x10 winning when both are
    // set. 0x20 alone only picks a colour and clears nothing, while 0x10 alone does send a clear.
    uint32_t nColour;
  } cases[] = {{8, false, 0}, {0x20, false, 0}, {1, true, 0}, {0x11, true, 0x80112233u}, {0x21, true, 0x445566u},
               {0x31, true, 0x80112233u}, {2, true, 0}, {0x10, true, 0x80112233u}};
  for (const auto& c : cases) {
    calls().clear();
    CMini3D::clear(c.nFlags);
    ASSERT_EQ(calls().size(), c.bSent ? 1u : 0u) << c.nFlags;
    if (!c.bSent) continue;
    EXPECT_EQ(calls()[0].afArgs[0], c.nFlags);
    EXPECT_EQ(calls()[0].afArgs[1], c.nColour) << c.nFlags;
  }
}

TEST_F(CMini3DTest, ClippingAndSphereVisibility) {
  CMini3D::setWindow(0, 0, 640, 480);
  CMini3D::setZoom(1.0f, eZoomFit);
  CMini3D::setViewPosition(CVector(0, 0, 0));
  CMini3D::setViewOrientation(kZeroEulerAngles);
  CMini3D::setOrigin(CVector(0, 0, 0));
  calls().clear();
  EXPECT_TRUE(CMini3D::setClipping(CVector(-1, -1, 10), CVector(1, 1, 12)));
  EXPECT_EQ(CMini3D::clipFlag, 0);
  ASSERT_EQ(countOf("enableClipping"), 1);
  EXPECT_EQ(calls()[0].afArgs[0], 0.0);
  calls().clear();
  EXPECT_FALSE(CMini3D::setClipping(CVector(-1, -1, -5), CVector(1, 1, -2)));
  EXPECT_EQ(calls().size(), 0u) << "a box behind the camera sends nothing";
  // Reaches from the middle of the view out past its left side, so it is visible and needs that
  // one plane only.
  EXPECT_TRUE(CMini3D::setClipping(CVector(-20, -1, 5), CVector(0, 1, 6)));
  EXPECT_EQ(CMini3D::clipFlag, static_cast<int>(kClipLeft));

  const float ahead[3] = {0, 0, 50}, behind[3] = {0, 0, -50}, aside[3] = {100, 0, 50};
  EXPECT_TRUE(CMini3D::checkSphereVis(ahead, 1));
  EXPECT_FALSE(CMini3D::checkSphereVis(behind, 1));
  EXPECT_FALSE(CMini3D::checkSphereVis(aside, 1));
  // The centre is still outside the view, but a radius of 40 reaches back over the side plane.
  EXPECT_TRUE(CMini3D::checkSphereVis(aside, 40));

  const float onNear[3] = {0, 0, 1};
  STVertex t;
  // A marker value that shows whether rotatePoint writes the field.
  t.rhw = -1;
  CMini3D::rotatePoint(onNear, &t);
  EXPECT_EQ(t.code, static_cast<uint32_t>(kClipNear));
  EXPECT_EQ(t.rhw, -1) << "no screen position at the near plane";
  // The two calls differ exactly at the near distance: rotatePoint counts a point on the plane as
  // clipped, returnCode does not.
  EXPECT_EQ(CMini3D::returnCode(onNear), 0);

  CMini3D::setOrigin(CVector(0, 0, -10));
  // The origin is 10 units away, so a height of 2 covers 2 * 240 * 0.5 / 10 = 24 pixels times the
  // zoom. It lies behind the camera, and the result is still positive.
  EXPECT_FLOAT_EQ(CMini3D::getPixelHeight(2.0f, nullptr), 2.0f * 240.0f * 0.5f * CMini3D::zoomY / 10.0f);
  // Half way from the centre to the right edge and half way to the top, at depth 10, which gives 5
  // units each way before the zoom is divided out. The result is in world space, so the origin at
  // -10 does not enter.
  const float s[3] = {320 + 160, 240 - 120, 10};
  float w[3];
  CMini3D::screenToWorld(s, w);
  EXPECT_NEAR(w[0], 5.0f / CMini3D::zoomX, 1e-4);
  EXPECT_NEAR(w[1], 5.0f / CMini3D::zoomY, 1e-4);
  EXPECT_NEAR(w[2], 10.0f, 1e-4);
}

TEST_F(CMini3DTest, LightsAndLighting) {
  CMini3D::setLightVector(CVector(0, 0, 0), 2);
  EXPECT_FALSE(CMini3D::isLightActive(2));
  CMini3D::setLightVector(CVector(0, -3, 0), 2);
  EXPECT_TRUE(CMini3D::isLightActive(2));
  // The direction is normalised when set, while a zero vector switches the light off.
  EXPECT_EQ(CMini3D::getLightVector(2).y, -1.0f);
  EXPECT_DEATH(CMini3D::isLightActive(5), "CMini3D::isLightActive - Bad index");

  // Leaves light 0 as the only one that can add to the sum below.
  for (int n = 0; n < 5; ++n) CMini3D::setLightVector(CVector(0, 0, 0), n);
  CMini3D::setLightVector(CVector(0, 0, 1), 0);
  CMini3D::setLightColor(1, 1, 1, 0);
  CMini3D::setAmbientLight(0.5f, 0.25f, 0);
  SVertex v = {};
  // The light travels along +z and the normal faces it, so the light counts in full. The result is
  // written blue, green, red, alpha.
  v.m_vNormal = CVector(0, 0, -1);
  float out[4];
  CMini3D::lightPoint(&v, out);
  EXPECT_EQ(out[0], 1.0f) << "blue: 0 + 1";
  EXPECT_EQ(out[1], 1.0f) << "green: 0.25 + 1, clamped";
  EXPECT_EQ(out[2], 1.0f) << "red: 0.5 + 1, clamped";
  EXPECT_EQ(out[3], CMini3D::constantColorA);

  // Turned into an instance level's space.
  CMini3D::instance(CEulerAngles(0, 1.5707964f, 0), CVector(0, 0, 0));
  const CVector local = CMini3D::getLightVector(0);
  // A level turned 90 degrees by heading sees the world's z axis as its own -x, and by the same
  // turn the omni light at world (1, 0, 0) at local (0, 0, 1).
  EXPECT_NEAR(local.x, -1.0f, 1e-5);
  EXPECT_NEAR(local.z, 0.0f, 1e-5);
  CMini3D::setOmniLight(CVector(1, 0, 0), 5, 1, 1, 1);
  const CVector* omni = CMini3D::getOmniPosObjectSpace();
  EXPECT_NEAR(omni->z, 1.0f, 1e-5);
  // Written past setOmniLight, so the cached object-space position is not marked as out of date
  // and the old one is returned.
  CMini3D::wOmniPos = CVector(9, 9, 9);
  EXPECT_NEAR(CMini3D::getOmniPosObjectSpace()->z, 1.0f, 1e-5) << "transformed once until it changes";
  CMini3D::instanceRestore();
}

TEST_F(CMini3DTest, BonePaletteMovesVerticesFromTheirRestPositions) {
  CXForm bones[2];
  bones[0].identity();
  bones[1].setupLocalToParent(CVector(10, 0, 0), CEulerAngles(0, 1.5707964f, 0));
  const CVector offsets[2] = {CVector(0, 0, 0), CVector(1, 2, 3)};
  // One palette entry that refers to bone 1, so the list built from it has length 1 although two
  // bones are passed in.
  SBonePalette palette = {1, {1, 0}};
  CMini3D::setBoneMatrixPalette(bones, 2, &palette, offsets);
  ASSERT_EQ(CMini3D::theBoneCount, 1);
  const CVector v(2, 2, 3);  // one unit from the rest position along x
  // The rest offset is taken off first, leaving (1, 0, 0), and the bone then places that point.
  // The palette matrix must hold both steps in one.
  const CVector want = (v - offsets[1]) * bones[1];
  const float(*m)[4] = CMini3D::theBoneList[0].m;
  for (int j = 0; j < 3; ++j) {
    // Palette entries are stored transposed against CXForm: row j yields output coordinate j, with
    // the translation in column 3.
    const float got = m[j][0] * v.x + m[j][1] * v.y + m[j][2] * v.z + m[j][3];
    EXPECT_NEAR(got, (&want.x)[j], 1e-5) << j;
  }
  EXPECT_EQ(CMini3D::kludgeBoneCount, 2);
}

TEST_F(CMini3DTest, TheRenderLockOnlyWorksInThreadSafeMode) {
  // Saved because the owner fields are overwritten below and have to be put back for the tests
  // that follow.
  OSThread* self = CMini3D::currentOwnerThread;
  EXPECT_FALSE(CMini3D::lockMutex());
  CMini3D::releaseThreadOwnership();
  EXPECT_FALSE(CMini3D::isOkToRender());
  CMini3D::acquireThreadOwnership();
  EXPECT_TRUE(CMini3D::isOkToRender());

  CMini3D::beginThreadsafe();
  // With no default owner, giving up the lock must leave the device without an owner, which the
  // last check can then tell from this thread.
  CMini3D::defaultOwnerThread = nullptr;
  CMini3D::currentOwnerThread = nullptr;
  EXPECT_TRUE(CMini3D::lockMutex());
  // The holder may lock again, and the lock is given up only after as many unlocks.
  EXPECT_TRUE(CMini3D::lockMutex());
  CMini3D::unlockMutex();
  EXPECT_TRUE(CMini3D::isOkToRender()) << "still the holder";
  CMini3D::unlockMutex();
  EXPECT_EQ(CMini3D::currentOwnerThread, nullptr) << "back to the default owner";
  CMini3D::endThreadsafe();
  CMini3D::defaultOwnerThread = CMini3D::currentOwnerThread = self;
  EXPECT_EQ(COSFont().DrawText("text", 1, 2, 3, 4), 0);
}

TEST_F(CMini3DTest, ValidStatesPutEveryStateToItsDefault) {
  CMini3D::setAlphaRef(9);
  CMini3D::setFillMode(eFillWireframe);
  // Stays set through this test; TearDown clears it.
  g_bInvertCullMode = true;
  calls().clear();
  CMini3D::setValidStates();
  EXPECT_EQ(CMini3D::alphaRef, 0);
  EXPECT_EQ(CMini3D::fillMode, eFillSolid);
  EXPECT_EQ(CMini3D::cullMode, 1);
  EXPECT_EQ(CMini3D::farClip, 2550.0f);
  EXPECT_EQ(CMini3D::constantColorARGB, 0xFFFFFFFFu);
  // Sent once because wireframe was active; from solid, no call would be made.
  EXPECT_EQ(countOf("setFillMode"), 1);
  EXPECT_EQ(countOf("setFog"), 1);
  EXPECT_EQ(countOf("setLightColor"), 4) << "lights 1 to 4 go black";
  EXPECT_FALSE(CMini3D::isLightActive(1));
  EXPECT_NEAR(CMini3D::iLightDir[0].length(), 1.0f, 1e-5);
}

}  // namespace
