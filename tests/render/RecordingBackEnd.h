// A graphics back end that only records: every entry the render device calls appends the
// operation's name and its arguments, so that tests can see exactly what reached the back
// end and in which order. Installing it replaces the device's entry table and turns the API
// mode on; removing it empties the table and turns the mode off. Header only: the render
// tests and the render benchmark share it.
#pragma once

#include "render/BackEndTable.h"
#include "render/ViewStack.h"

#include <cstdint>
#include <string>
#include <vector>

// One call that reached the back end. Arguments are widened to double so that one vector can hold
// ints, flags and colours; a 32-bit colour fits a double exactly. Pointer arguments are never
// stored as such.
struct SBackEndCall {
  std::string szName;
  // In the order of the rec() call in install(), which leaves pointers out: polyListV with 4
  // vertices, 2 triangles and flags 0 gives {4, 2, 0}. CRecordingDeviceFixture::trianglesDrawn()
  // relies on the triangle count being at index 1.
  std::vector<double> afArgs;
};

class CRecordingBackEnd {
 public:
  // A function-local static gives all users of the header one shared list without a source file to
  // define it.
  static std::vector<SBackEndCall>& calls() {
    static std::vector<SBackEndCall> s_oCalls;
    return s_oCalls;
  }
  // When false, calls are only counted (for benchmarks).
  static bool& keep() {
    // Neither install() nor remove() resets this, so whoever sets it to false must set it back, or
    // later tests find an empty list.
    static bool s_bKeep = true;
    return s_bKeep;
  }
  // Rises on every rec() call, kept or not, and is not zeroed by install() or remove(); measure
  // with the difference of two readings.
  static long& count() {
    static long s_nCount = 0;
    return s_nCount;
  }
  // Holds the pointer only, not a copy of the level, so what it points to may have changed by the
  // time a test reads it.
  static const SViewStack*& lastTransform() {
    static const SViewStack* s_poLevel = nullptr;
    return s_poLevel;
  }

  static void install() {
    SBackEndEntries& t = gBackEnd;
    // Starting from a fresh table keeps entries of an earlier back end from surviving. It also
    // wipes anything set before, so acceptTextures() and a test's own entries must come after
    // install().
    t = SBackEndEntries();
    t.pAPIDLLtoggle = [] { return rec("toggle", {}); };
    t.pAPIDLLfinishDMA = [] { return rec("finishDMA", {}); };
    t.pAPIDLLbeginScene = [] { return rec("beginScene", {}); };
    t.pAPIDLLendScene = [] { return rec("endScene", {}); };
    // Ints need the explicit cast, as int to double is a narrowing conversion inside braces; float
    // to double widens and needs none.
    t.pAPIDLLclear = [](int f, uint32_t c) { return rec("clear", {double(f), double(c)}); };
    t.pAPIDLLsetViewport = [](int x, int y, int w, int h) {
      rec("setViewport", {double(x), double(y), double(w), double(h)});
    };
    t.pAPIDLLsetProjection = [](int k, float x, float y, float n, float f) {
      rec("setProjection", {double(k), x, y, n, f});
    };
    t.pAPIDLLsetOpacity = [](float a) { return rec("setOpacity", {a}); };
    t.pAPIDLLsetConstantColor = [](float a, float r, float g, float b) {
      return rec("setConstantColor", {a, r, g, b});
    };
    t.pAPIDLLsetAmbientLightColor = [](float r, float g, float b) { return rec("setAmbientLightColor", {r, g, b}); };
    t.pAPIDLLsetLightColor = [](int n, float r, float g, float b) {
      return rec("setLightColor", {double(n), r, g, b});
    };
    t.pAPIDLLsetTransform = [](const SViewStack* level) {
      lastTransform() = level;
      return rec("setTransform", {});
    };
    t.pAPIDLLsetTextureTransform = [](const float* m, int stage) {
      // Only the presence of a matrix is recorded: 0 for null, 1 otherwise.
      return rec("setTextureTransform", {m == nullptr ? 0.0 : 1.0, double(stage)});
    };
    // The four mesh entries share the prefix "polyList" and the same argument order, because
    // trianglesDrawn() finds them by that prefix.
    t.pAPIDLLpolyListV = [](const void*, int n, const uint16_t*, int tri, int f) {
      return rec("polyListV", {double(n), double(tri), double(f)});
    };
    t.pAPIDLLpolyListD3DL = [](const void*, int n, const uint16_t*, int tri, int f) {
      return rec("polyListD3DL", {double(n), double(tri), double(f)});
    };
    t.pAPIDLLpolyListD3DTL = [](const void*, int n, const uint16_t*, int tri, int f) {
      return rec("polyListD3DTL", {double(n), double(tri), double(f)});
    };
    t.pAPIDLLpolyListBasis = [](const void*, int n, const uint16_t*, int tri, int f) {
      return rec("polyListBasis", {double(n), double(tri), double(f)});
    };
    t.pAPIDLLquadList = [](const CVertexDesc*, const void*, int n, int f) {
      return rec("quadList", {double(n), double(f)});
    };
    t.pAPIDLLlineListD3DL = [](const SD3DLVertex*, int n, int f, bool strip) {
      return rec("lineListD3DL", {double(n), double(f), strip ? 1.0 : 0.0});
    };
    t.pAPIDLLenableCulling = [](int m) { return rec("enableCulling", {double(m)}); };
    t.pAPIDLLenableClipping = [](bool on) { return rec("enableClipping", {on ? 1.0 : 0.0}); };
    t.pAPIDLLdisableTextureStage = [](int s) { rec("disableTextureStage", {double(s)}); };
    t.pAPIDLLsetTextureClamp = [](int m, int s) { return rec("setTextureClamp", {double(m), double(s)}); };
    t.pAPIDLLsetFog = [](float r, float g, float b, float s, float e, float m) {
      return rec("setFog", {r, g, b, s, e, m});
    };
    t.pAPIDLLenableLighting = [](int on) { return rec("enableLighting", {double(on)}); };
    t.pAPIDLLsetOmniLight = [](float rad, float r, float g, float b) { return rec("setOmniLight", {rad, r, g, b}); };
    t.pAPIDLLsetMultiTextureBlend = [](int m) { return rec("setMultiTextureBlend", {double(m)}); };
    t.pAPIDLLsetSelfIlluminationColor = [](float r, float g, float b) {
      return rec("setSelfIlluminationColor", {r, g, b});
    };
    t.pAPIDLLsetAlphaRef = [](int r) { return rec("setAlphaRef", {double(r)}); };
    t.pAPIDLLsetAlphaCompareFunc = [](int f) { return rec("setAlphaCompareFunc", {double(f)}); };
    t.pAPIDLLsetSrcBlend = [](int f) { return rec("setSrcBlend", {double(f)}); };
    t.pAPIDLLsetDestBlend = [](int f) { return rec("setDestBlend", {double(f)}); };
    t.pAPIDLLsetZCmpFunc = [](int f) { return rec("setZCmpFunc", {double(f)}); };
    t.pAPIDLLsetMaxSpecularPower = [](float p) { return rec("setMaxSpecularPower", {p}); };
    t.pAPIDLLdrawSprite = [](const int*, const int*, int f) { rec("drawSprite", {double(f)}); };
    t.pAPIDLLsetFillMode = [](int m) { return rec("setFillMode", {double(m)}); };
    t.pAPIDLLsetShaderGPRAllocation = [](int n) { rec("setShaderGPRAllocation", {double(n)}); };
    t.pAPIDLLsetCustomClipPlaneEnable = [](int p, bool on) {
      rec("setCustomClipPlaneEnable", {double(p), on ? 1.0 : 0.0});
    };
    t.pAPIDLLsetCustomClipPlane = [](int p, const float* n, float d) {
      // The normal is copied out component by component, so n must point to three floats and the
      // record does not depend on them afterwards.
      rec("setCustomClipPlane", {double(p), n[0], n[1], n[2], d});
    };
    APImode = 1;
    calls().clear();
  }

  // Textures reach the back end as handle 1 without being recorded (the stock
  // materials' textures are uploaded when first selected).
  static void acceptTextures() {
    // These entries bypass rec(), so they change neither calls() nor count(). Every allocation
    // returns the same handle, so textures cannot be told apart by it.
    gBackEnd.pAPIDLLallocateTexture = [](const SAPITextureFormat*, int) { return 1; };
    gBackEnd.pAPIDLLuploadTexture = [](int, const SAPITexture*) { return 1; };
    gBackEnd.pAPIDLLselectTexture = [](int, int) { return 1; };
  }

  // Leaves no usable back end behind: a fixture that goes on drawing must load a table and set
  // APImode again, as CRecordedDrawTest::TearDown() does.
  static void remove() {
    APImode = 0;
    gBackEnd = SBackEndEntries();
    calls().clear();
  }

 private:
  // Counting comes before the keep() test, so benchmarks get a count with no list growing. The
  // result 1 is what most entries pass on to the device; the void ones drop it.
  static int rec(const char* name, std::vector<double> args) {
    ++count();
    if (keep()) calls().push_back(SBackEndCall{name, std::move(args)});
    return 1;
  }
};
