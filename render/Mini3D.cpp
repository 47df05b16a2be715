/*
 * Keeps the renderer's state in static members (camera, matrix stack, render states, colours,
 * lights, 2D depth) and passes it on through the back end's table of entries. The camera setters
 * fill the current view level, the instance calls push levels that combine an object's transform
 * with it, and instanceRestore goes back down. A change to a level ends in gen4x4, which rebuilds
 * its matrices and marks the derived ones stale; those are made again only when asked for. The
 * list draws count themselves, send a changed transform, build the polygon flags and then call
 * their entry. Order matters for the camera: window, then zoom, position and clip distances, then
 * orientation, which bakes the earlier ones in.
 */
#include "render/Mini3D.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/ActorBase.h"
#include "platform/Thread.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXEntries.h"
#include "platform/gx/GXRenderStates.h"
#include "render/BackEndTable.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"
#include "sdk/os/OS.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace {

const float kFirst2DZ = 3.0f;
// getNext2DZ steps the 2D depth down from 3 towards the near plane, so with a near clip of 1 there
// are about 200 distinct depths in a frame.
const float k2DZStep = 0.01f;
const int kSoftwareVertexListSize = 640;

// The view volume's side planes in unscaled camera space, through the eye.
SClipPlane s_oRightClipPlane, s_oLeftClipPlane, s_oTopClipPlane, s_oBotClipPlane;

// Shared output of setBoneMatrixPalette: theBoneList points here, so the next call with a palette
// overwrites the matrices of the one before. A palette may hold at most kMaxBones entries.
SBoneMatrix s_aoBoneMatrices[CMini3D::kMaxBones];

// Nesting depth of the render lock's holder.
int s_nLockCount = 0;
// The locks this thread really took: the thread-safe mode may end between a lock and its
// unlock, and an unlock skipped then left the device locked by a thread that had gone.
thread_local int tl_nRenderLocksHeld = 0;
// Threads waiting to take the render lock.
std::atomic<int> s_nRenderLockWaiters{0};

// The 2D helpers draw untextured until the stock white texture is cached.
void selectWhiteOrNoTexture() {
  if (CMini3D::isTextureInCache(&whiteTexture)) {
    CMini3D::selectWhiteTexture(0);
  } else {
    CMini3D::disableTextureStage(0);
  }
}

// Callers count on this not returning: pushLevel, for one, would go on to index past the end of
// the stack. The message goes in as an argument of "%s", so a percent sign in it is not read as a
// format.
[[noreturn]] void mini3DFatal(const char* message) {
  gtfoSourceFile = "mini3d";
  gtfoSourceLine = 0;
  reallyGTFO("%s", message);
}

// CMatrix::genMatrix, taking a zero angle as sine 0 and cosine 1 without evaluating them.
CMatrix rotationOf(const CEulerAngles& e) {
  float sp = 0.0f, cp = 1.0f, sh = 0.0f, ch = 1.0f, sb = 0.0f, cb = 1.0f;
  if (e.pitch != 0.0f) {
    sp = std::sin(e.pitch);
    cp = std::cos(e.pitch);
  }
  if (e.heading != 0.0f) {
    sh = std::sin(e.heading);
    ch = std::cos(e.heading);
  }
  if (e.bank != 0.0f) {
    sb = std::sin(e.bank);
    cb = std::cos(e.bank);
  }
  CMatrix m;
  // The columns are the object's axes in the outer space. With heading alone at 90 degrees (sh 1,
  // ch 0) the third column is (1, 0, 0): the object's z axis points along +x.
  m.m[0][0] = ch * cb + sh * sp * sb;
  m.m[0][1] = sh * sp * cb - ch * sb;
  m.m[0][2] = sh * cp;
  m.m[1][0] = cp * sb;
  m.m[1][1] = cp * cb;
  m.m[1][2] = -sp;
  m.m[2][0] = ch * sp * sb - sh * cb;
  m.m[2][1] = sh * sb + ch * sp * cb;
  m.m[2][2] = ch * cp;
  return m;
}

// The rotation rows of a level's view matrix.
typedef float TRotation[3][3];

void getRotation(const CXForm& x, TRotation r) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = x.m[i][j];
}

// out := a times b (3 by 3); out may not be a or b.
void multiply3x3(const float a[3][3], const float b[3][3], TRotation out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

// The level's view matrix from its rotation; the translation row is made by gen4x4.
void setRotation(SViewStack& level, const TRotation r) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) level.m_oViewMatrix.m[i][j] = r[i][j];
    // The fourth column stays zero, so a point's translation comes from row 3 alone.
    level.m_oViewMatrix.m[i][3] = 0.0f;
  }
}

// Camera coordinates of a point of the current level's object space.
CVector toCamera(const float* p) {
  // The view matrix has the zoom in its x and y columns, so the results can be compared with z
  // directly: with zoomX 2, a point 5 to the right at depth 10 comes out as x 10, exactly on the
  // right edge.
  return CVector(p[0], p[1], p[2]) * CMini3D::vptr->m_oViewMatrix;
}

// The translation row of a view matrix whose rotation rows are set: -(v . column j).
void setTranslationRow(CXForm& x, const CVector& v) {
  // Chosen so that the point v itself lands on the origin of camera space. With an identity
  // rotation and v = (0, 0, 5), row 3 is (0, 0, -5) and a point at z 5 gets depth 0.
  for (int j = 0; j < 3; ++j) x.m[3][j] = -(v.x * x.m[0][j] + v.y * x.m[1][j] + v.z * x.m[2][j]);
  x.m[3][3] = 1.0f;
}

// Truncates instead of rounding, so 0.5 gives 127. Only the low eight bits are kept, so a channel
// has to lie within 0 to 1 to come through unchanged.
uint32_t byteOf(float channel) { return static_cast<uint32_t>(static_cast<int>(255.0f * channel)) & 0xFF; }

// Width over height of one pixel: the display's shape times the frame's height over its width. A
// 640 by 480 frame on a 4:3 display gives 1. Renders into cube maps, textures and shadow maps take
// their pixels as square, whatever the display is.
float pixelAspect() {
  if (CMini3D::inCubeMapRender || CMini3D::renderToTextureFlag || CMini3D::inShadowMapRender) return 1.0f;
  float display = 4.0f / 3.0f;
  if (CMini3D::wideScreenFlag == 1) display *= 1.03125f * (4.0f / 3.0f);
  else if (CMini3D::wideScreenFlag == 2) display *= 1.03125f * 0.9f;
  return display * static_cast<float>(PIXY) / static_cast<float>(PIXX);
}

void setClipPlane(SClipPlane& plane, float x, float y, float z) {
  // The normals point into the view volume and are made unit length, because checkSphereVis
  // compares the plane equation with a radius and so needs a true distance. The planes pass
  // through the eye, hence d is 0.
  plane.normal = CVector(x, y, z);
  plane.normal.normalize();
  plane.d = 0.0f;
}

// The side bits of a point query: camera x and y against the limit, |z| in perspective and
// 1 in orthographic projection.
uint32_t sideCode(const CVector& c, float limit) {
  // The comparisons are strict, so a point exactly on an edge counts as inside.
  uint32_t code = 0;
  if (c.x > limit) code |= kClipRight;
  if (c.x < -limit) code |= kClipLeft;
  if (c.y > limit) code |= kClipTop;
  if (c.y < -limit) code |= kClipBottom;
  return code;
}

}  // namespace

// Camera and projection.
float CMini3D::vx = 0.0f, CMini3D::vy = 0.0f, CMini3D::vz = 0.0f;
float CMini3D::vp = 0.0f, CMini3D::vh = 0.0f, CMini3D::vb = 0.0f;
// The camera's rotation as it was given, without the zoom. getViewOrientation hands these back, so
// saving and restoring an orientation does not apply the zoom a second time.
float CMini3D::vm1 = 0.0f, CMini3D::vm2 = 0.0f, CMini3D::vm3 = 0.0f, CMini3D::vm4 = 0.0f, CMini3D::vm5 = 0.0f,
      CMini3D::vm6 = 0.0f, CMini3D::vm7 = 0.0f, CMini3D::vm8 = 0.0f, CMini3D::vm9 = 0.0f;
// Inverse of the zoomed rotation, made by setViewOrientation. It takes camera coordinates back to
// world axes in screenToWorld and getObjectToWorldMatrix.
float CMini3D::im1 = 0.0f, CMini3D::im2 = 0.0f, CMini3D::im3 = 0.0f, CMini3D::im4 = 0.0f, CMini3D::im5 = 0.0f,
      CMini3D::im6 = 0.0f, CMini3D::im7 = 0.0f, CMini3D::im8 = 0.0f, CMini3D::im9 = 0.0f;
float CMini3D::zoomX = 1.0f, CMini3D::zoomY = 1.0f;
// Reciprocals of zoomX and zoomY. gen4x4 uses them to take the zoom out of the view matrix again,
// so they have to change together with the zoom.
float CMini3D::invAspect1 = 1.0f, CMini3D::invAspect2 = 1.0f;
float CMini3D::nearClip = 1.0f, CMini3D::farClip = 1600.0f;
// 0 is perspective; other values are orthographic.
int CMini3D::projectionMode = 0;
CXForm CMini3D::cameraToWorld4x4 = kXFormIdentity;

// Window and 2D.
float CMini3D::winX1 = 0.0f, CMini3D::winY1 = 0.0f, CMini3D::winX2 = 640.0f, CMini3D::winY2 = 480.0f;
// Half the window's size. The height is negative because camera y points up and screen y down: a
// 640 by 480 window gives 320 and -240.
float CMini3D::screenSizeX = 320.0f, CMini3D::screenSizeY = -240.0f;
float CMini3D::screenCenterX = 320.0f, CMini3D::screenCenterY = 240.0f;
float CMini3D::scale2D = 1.0f;
float CMini3D::z2d = kFirst2DZ;
int CMini3D::wideScreenFlag = 0;
int CMini3D::inCubeMapRender = 0, CMini3D::renderToTextureFlag = 0, CMini3D::inShadowMapRender = 0,
    CMini3D::inShadowCubeRender = 0;

// Until the camera is first set, level 0 looks down +z from the world origin.
SViewStack CMini3D::viewStack[CMini3D::kViewStackSize] = {{kXFormIdentity, CVector(0.0f, 0.0f, 0.0f), kXFormIdentity}};
SViewStack* CMini3D::vptr = &CMini3D::viewStack[0];
// Index of the current level. vptr must point at viewStack[iptr], so the two are moved together.
int CMini3D::iptr = 0;

// One bit for each derived value that is up to date. gen4x4 and instanceRestore clear them all,
// since the values depend on the current level; a new light clears only the bit that depends on
// it.
int CMini3D::matricesValid = 0;
CXForm CMini3D::objectToWorld4x4 = kXFormIdentity;
CXForm CMini3D::worldToObject4x4 = kXFormIdentity;
CXForm CMini3D::worldToLightWithProjection4x4 = kXFormIdentity;
CXForm CMini3D::objectToLightWithProjection4x4 = kXFormIdentity;
CXForm CMini3D::worldToLight4x4 = kXFormIdentity;
CVector CMini3D::wOmniPos(0.0f, 0.0f, 0.0f);
CVector CMini3D::bOmniPos(0.0f, 0.0f, 0.0f);
// Set when the back end has to get the transform again. It starts at 1 so that the first draw
// sends one.
int CMini3D::newMatrixFlag = 1;

// Render states.
int CMini3D::polyFlag = 0xC0;
int CMini3D::basePolyFlag = 0x205;
ESourceBlend CMini3D::srcBlend = eSrcBlendDefault;
int CMini3D::destBlendFlag = 0;
int CMini3D::blendFlag = 0;
int CMini3D::fogFlag = 0;
int CMini3D::alphaRef = 0;
EAlphaCmpFunc CMini3D::alphaCmpFunc = eAlphaCmpDefault;
EZCmpFunc CMini3D::zCmpFunc = eZCmpLessEqual;
EFillMode CMini3D::fillMode = eFillSolid;
int CMini3D::cullMode = 0;
int CMini3D::clipFlag = 0;
int CMini3D::useLighting = 1;
EMultiTextureBlend CMini3D::mtb = eMultiTextureBlendPlain;
int CMini3D::m_eRenderMode = -1;

// Colour and fog.
float CMini3D::constantColorA = 1.0f, CMini3D::constantColorR = 1.0f, CMini3D::constantColorG = 1.0f,
      CMini3D::constantColorB = 1.0f;
// The same colour packed with alpha in the top byte. Code that changes the four floats must bring
// this, scolor and gOpacity up to date as well.
uint32_t CMini3D::constantColorARGB = 0xFFFFFFFF;
float CMini3D::fogRed = 0.0f, CMini3D::fogGreen = 0.0f, CMini3D::fogBlue = 0.0f;
float CMini3D::fogMin = 0.0f, CMini3D::fogMax = 1600.0f, CMini3D::fogMaxValue = 1.0f,
      CMini3D::invFogMaxMin = 1.0f / 1600.0f;

// Lights: light 0 white, the others black.
CVector CMini3D::iLightDir[CMini3D::kMaxLights];
float CMini3D::lightRed[CMini3D::kMaxLights] = {1.0f};
float CMini3D::lightGreen[CMini3D::kMaxLights] = {1.0f};
float CMini3D::lightBlue[CMini3D::kMaxLights] = {1.0f};
float CMini3D::ambientRed = 0.5f, CMini3D::ambientGreen = 0.5f, CMini3D::ambientBlue = 0.5f;

int CMini3D::saveLightEnable = 0, CMini3D::savePolyType = 0, CMini3D::saveCullMode = 0, CMini3D::saveSrcBlend = 0,
    CMini3D::saveDestBlend = 0, CMini3D::saveAlphaCompareFunc = 0;
float CMini3D::saveFogMin = 0.0f, CMini3D::saveFogMax = 0.0f, CMini3D::saveFogMaxValue = 0.0f;
uint32_t CMini3D::saveFogColor = 0;
// Off until a pass has saved the device state that materials change: before that the save
// slots hold nothing a material could go back to.
bool CMini3D::allowMaterialRenderStateChanges = false;

const SBoneMatrix* CMini3D::theBoneList = nullptr;
int CMini3D::theBoneCount = 0;
// The caller's own pointers, not copies: the bones and the palette must stay alive for as long as
// these are read.
const CXForm* CMini3D::kludgeBoneList = nullptr;
int CMini3D::kludgeBoneCount = 0;
const SBonePalette* CMini3D::kludgeBonePalette = nullptr;
int CMini3D::boneCacheID = 0;

float* CMini3D::tempVertexBuffer = nullptr;
// Owns the block. vertexList and vertexListT are set to the same address, so only this one is
// freed.
void* CMini3D::vertexListAlloc = nullptr;
void* CMini3D::vertexList = nullptr;
void* CMini3D::vertexListT = nullptr;

SRenderStats CMini3D::stats = {0, 0, 0, 0, 0, 0};
bool CMini3D::demandManagedTextures = false;
bool CMini3D::threadSafeMode = false;
void* CMini3D::mutex = nullptr;
OSThread* CMini3D::currentOwnerThread = nullptr;
OSThread* CMini3D::defaultOwnerThread = nullptr;
void (*CMini3D::toggleCallback)() = nullptr;
bool CMini3D::idleCheckOnToggle = true;

// Whole-number copies of the window with inclusive right and bottom edges: a window 640 wide from
// 0 is kept as 0 and 639.
int winX1 = 0, winY1 = 0, winX2 = 639, winY2 = 479;
uint32_t scolor = 0x00FFFFFF;
int gOpacity = 255;
int fogRed = 0, fogGreen = 0, fogBlue = 0;
uint32_t theFogColor32 = 0;
bool g_bInvertCullMode = false;
uint32_t gPolyFlag = 0;
uint32_t gPolyMRGLFlag = 0;
int gDestBlendFunction = 0;
int gFrameNumber = 0;
int gTextureFrame = 0;

// Lifetime ---------------------------------------------------------------------------------

bool CMini3D::init() {
  // The thread that calls this becomes the default owner, to which unlockMutex gives the device
  // back when the last lock goes. The null checks let a second call keep the existing mutex and
  // buffer.
  currentOwnerThread = defaultOwnerThread = getCurrentThread();
  if (mutex == nullptr) mutex = createMutex();
  if (tempVertexBuffer == nullptr)
    tempVertexBuffer = static_cast<float*>(ourMemAlign(32, kTempVertexBufferSize));
  initVertexDescs();
  return true;
}

// The pointers are cleared because init and noSoftwareRendering allocate only when they find null.
// The mutex is kept, and a later init uses it again.
void CMini3D::kill() {
  ourFree(tempVertexBuffer);
  tempVertexBuffer = nullptr;
  ourFree(vertexListAlloc);
  vertexListAlloc = vertexList = vertexListT = nullptr;
}

// APImode goes up only once the accelerator has started, since drawPolyList and traceNote take a
// nonzero value as leave to call the back end. On failure the function returns before any state is
// set.
bool CMini3D::setAcceleration(String& error) {
  if (!initAccelerator(nullptr, error)) return false;
  APImode = 1;
  setValidStates();
  initTextureHeap();
  return true;
}

// Clears APImode first, so that drawPolyList and traceNote no longer reach for the back end while
// it is being shut down.
void CMini3D::restoreVideoMode() {
  APImode = 0;
  killAccelerator();
}

// The order counts: setZoom reads the window's shape, and setViewOrientation multiplies the zoom
// into the view matrix and sends the projection with the clip distances.
void CMini3D::setValidStates() {
  projectionMode = 0;
  nearClip = 1.0f;
  farClip = 2550.0f;
  setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
  setZoom(1.0f, eZoomFit);
  setAmbientLight(0.5f, 0.5f, 0.5f);
  vx = vy = vz = 0.0f;
  setViewOrientation(kZeroEulerAngles);
  // setViewOrientation does not touch the level's view position and has just run gen4x4 with the
  // old one, so the position is set here and the matrices are made once more.
  vptr->m_vViewPosition = CVector(vx, vy, vz);
  gen4x4();
  setLightVector(CVector(-1.0f, -1.0f, 1.0f), 0);
  for (int n = 1; n < kMaxLights; ++n) {
    setLightColor(0.0f, 0.0f, 0.0f, n);
    // A zero direction is what marks a light as unused: isLightActive tests for it, and lightPoint
    // gets a dot product of 0 and adds nothing.
    iLightDir[n] = CVector(0.0f, 0.0f, 0.0f);
  }
  setFog(0, 0, 0, 100.0f, 1000.0f, 1.0f);
  setOpacity(1.0f);
  setAlphaRef(0);
  setAlphaCompareFunc(eAlphaCmpDefault);
  setDestBlend(0);
  setSrcBlend(eSrcBlendDefault);
  blendFlag = 0;
  setMultiTextureBlend(eMultiTextureBlendPlain);
  fogFlag = 0;
  setFillMode(eFillSolid);
  // Gives what setCullMode(0) would: mode 0, or 1 while culling is inverted.
  cullMode = g_bInvertCullMode ? 1 : 0;
  callBackEnd(gBackEnd.pAPIDLLenableCulling, cullMode);
  setTextureClamp(0, 0);
  setTextureTransform(nullptr, -1);
  setZCmpFunc(eZCmpLessEqual);
  setARGB(1.0f, 1.0f, 1.0f, 1.0f);
}

// Camera -----------------------------------------------------------------------------------

void CMini3D::setWindow(float x1, float y1, float x2, float y2) {
  // Inside the class the plain names are the float members and the names with :: the integer
  // globals. The zoom is not adjusted here, so after a change of the window's shape setZoom has to
  // be called again, and the orientation set after it.
  winX1 = x1 * scale2D;
  winY1 = y1 * scale2D;
  winX2 = x2 * scale2D;
  winY2 = y2 * scale2D;
  screenSizeX = (winX2 - winX1) / 2.0f;
  screenSizeY = -(winY2 - winY1) / 2.0f;
  screenCenterX = winX1 + (winX2 - winX1) / 2.0f;
  screenCenterY = winY1 + (winY2 - winY1) / 2.0f;
  ::winX1 = static_cast<int>(winX1);
  ::winY1 = static_cast<int>(winY1);
  ::winX2 = static_cast<int>(winX2) - 1;
  ::winY2 = static_cast<int>(winY2) - 1;
  // The globals are inclusive, so 1 is added to get sizes: 0 to 639 is a width of 640.
  callBackEnd(gBackEnd.pAPIDLLsetViewport, ::winX1, ::winY1, ::winX2 - ::winX1 + 1, ::winY2 - ::winY1 + 1);
}

void CMini3D::getWindow(float* x1, float* y1, float* x2, float* y2) {
  *x1 = winX1;
  *y1 = winY1;
  *x2 = winX2;
  *y2 = winY2;
}

void CMini3D::setZoom(float zoom, EZoomMethod method) {
  const float a = pixelAspect() * (winX2 - winX1) / (winY2 - winY1);
  if (method == eZoomHorizontal) {
    zoomX = zoom;
    zoomY = zoom * a;
  } else if (method == eZoomVertical) {
    zoomY = zoom;
    zoomX = zoom / a;
  } else {
    // A view wider than 4:3 keeps the height a 4:3 view would show and gains at the sides. For a
    // 1280 by 720 window with square pixels a is 16/9, so zoom 1 becomes 0.75; zoomY is then 0.75
    // * 16/9 = 1.333, the value a 4:3 window gets.
    if (a > 4.0f / 3.0f) zoom = zoom * (4.0f / 3.0f) / a;
    zoomX = zoom;
    zoomY = zoom * a;
  }
  // The view matrix still holds the former zoom until setViewOrientation runs. gen4x4 divides by
  // these reciprocals, so the orientation has to be set before anything else calls gen4x4.
  invAspect1 = 1.0f / zoomX;
  invAspect2 = 1.0f / zoomY;
}

void CMini3D::setZoomValues(float zx, float zy) {
  zoomX = zx;
  zoomY = zy;
  invAspect1 = 1.0f / zx;
  invAspect2 = 1.0f / zy;
}

// Only stores the position. Call it before setViewOrientation, which copies it into
// cameraToWorld4x4, and follow with setOrigin or setOriginAndInstance, which turn it into a
// level's view position.
void CMini3D::setViewPosition(const CVector& position) {
  vx = position.x;
  vy = position.y;
  vz = position.z;
}

void CMini3D::setViewOrientation(const CEulerAngles& angles) {
  CMatrix m;
  m.genMatrix(angles);
  setViewOrientation(m);
}

void CMini3D::setViewOrientation(const CMatrix& m) {
  // The angles are kept only as a readable copy. The matrices below are built from m itself, so
  // nothing is lost on the way through angles.
  const CEulerAngles pbh = m.extractPBH();
  vp = pbh.pitch;
  vh = pbh.heading;
  vb = pbh.bank;
  vm1 = m.m[0][0], vm2 = m.m[0][1], vm3 = m.m[0][2];
  vm4 = m.m[1][0], vm5 = m.m[1][1], vm6 = m.m[1][2];
  vm7 = m.m[2][0], vm8 = m.m[2][1], vm9 = m.m[2][2];
  // Points are row vectors, so scaling a column scales one camera coordinate: column 0 gets zoomX,
  // column 1 zoomY, and depth stays in world units.
  float r[3][3];
  for (int i = 0; i < 3; ++i) {
    r[i][0] = m.m[i][0] * zoomX;
    r[i][1] = m.m[i][1] * zoomY;
    r[i][2] = m.m[i][2];
  }
  setRotation(*vptr, r);
  float inv[3][3];
  // The zoom makes this more than a pure rotation, so its transpose would not undo it and a full
  // inverse is needed. Both zooms must be nonzero.
  adjugateOverDeterminant(r, determinant3x3(r), inv);
  im1 = inv[0][0], im2 = inv[0][1], im3 = inv[0][2];
  im4 = inv[1][0], im5 = inv[1][1], im6 = inv[1][2];
  im7 = inv[2][0], im8 = inv[2][1], im9 = inv[2][2];
  for (int i = 0; i < 3; ++i) cameraToWorld4x4.setRow(i, CVector(inv[i][0], inv[i][1], inv[i][2]));
  cameraToWorld4x4.setRow(3, CVector(vx, vy, vz));
  gen4x4();
  computeSidePlanes();
  // The back end gets the near and far distances here along with the zoom, so a change to any of
  // them reaches it with the next orientation.
  callBackEnd(gBackEnd.pAPIDLLsetProjection, projectionMode != 0 ? 1 : 0, zoomX, zoomY, nearClip, farClip);
}

void CMini3D::setOrigin(const CVector& origin) {
  // Level 0 then takes coordinates relative to origin. With the camera at x 1000 and the origin at
  // 990 the view position is 10, and getObjectToWorldMatrix finds the origin again as 1000 - 10.
  vptr->m_vViewPosition = CVector(vx, vy, vz) - origin;
  gen4x4();
}

// The point queries use the new distances at once; the back end sees them at the next
// setViewOrientation.
void CMini3D::setNearFarClippingPlane(float nearPlane, float farPlane) {
  nearClip = nearPlane;
  farClip = farPlane;
}

void CMini3D::getViewOrientation(CMatrix* out) {
  const float v[9] = {vm1, vm2, vm3, vm4, vm5, vm6, vm7, vm8, vm9};
  std::memcpy(out->m, v, sizeof v);
}

void CMini3D::getExternalFrameBufferSize(float* width, float* height) {
  *width = static_cast<float>(EFBX);
  *height = static_cast<float>(EFBY);
}

float CMini3D::getPixelAspectRatio() { return pixelAspect(); }

// Must run after a change to the current level's rotation rows or view position. It completes the
// translation row, makes the copy without zoom, and has the transform sent again and the derived
// matrices rebuilt on demand.
void CMini3D::gen4x4() {
  newMatrixFlag = 1;
  matricesValid = 0;
  SViewStack& level = *vptr;
  setTranslationRow(level.m_oViewMatrix, level.m_vViewPosition);
  CXForm& unscaled = level.m_oUnscaledViewMatrix;
  for (int i = 0; i < 3; ++i) {
    // Takes the zoom out again: with zoomX 2 the column was doubled and is now multiplied by 0.5.
    // The translation row has to be made afresh afterwards, as it depends on these columns.
    unscaled.m[i][0] = level.m_oViewMatrix.m[i][0] * invAspect1;
    unscaled.m[i][1] = level.m_oViewMatrix.m[i][1] * invAspect2;
    unscaled.m[i][2] = level.m_oViewMatrix.m[i][2];
    unscaled.m[i][3] = 0.0f;
  }
  setTranslationRow(unscaled, level.m_vViewPosition);
}

// Without zoom the right edge of the view lies at x = z / zoomX. With zoomX 2 the right plane's
// normal runs along (-1, 0, 0.5), and the point (5, 0, 10) gives -5 + 5 = 0, just on the edge.
void CMini3D::computeSidePlanes() {
  setClipPlane(s_oRightClipPlane, -1.0f, 0.0f, invAspect1);
  setClipPlane(s_oLeftClipPlane, 1.0f, 0.0f, invAspect1);
  setClipPlane(s_oTopClipPlane, 0.0f, -1.0f, invAspect2);
  setClipPlane(s_oBotClipPlane, 0.0f, 1.0f, invAspect2);
}

// Instance levels ----------------------------------------------------------------------------

void CMini3D::pushLevel() {
  // Only moves to the new level. Its contents are left over from earlier use, so the caller has to
  // fill in both the rotation and the view position and then call gen4x4.
  if (++iptr > kMaxInstanceLevel) mini3DFatal("Matrix overflow");
  vptr = &viewStack[iptr];
}

// The new level sees the object at position p with axes the columns of m: view position
// m^T (v - p) and rotation m^T R.
void CMini3D::instance(const CEulerAngles& angles, const CVector& position) {
  instance(rotationOf(angles), position, false);
}

void CMini3D::instance(const CMatrix& m, const CVector& position, bool useInverse) {
  // Stays valid across pushLevel, which moves vptr but leaves the entries of the stack where they
  // are.
  const SViewStack& from = *vptr;
  pushLevel();
  const CVector d = from.m_vViewPosition - position;
  // For a matrix with scale the transpose is not the inverse, and the view position needs the true
  // inverse. If m scales by 2, an offset of 10 outside is 5 in object units, where the transpose
  // would give 20. The rotation rows come from the transpose in both cases.
  if (useInverse) {
    CMatrix n = m;
    n.invert();
    vptr->m_vViewPosition = n.xformB2I(d);
  } else {
    vptr->m_vViewPosition = m.xformI2B(d);
  }
  float mt[3][3], r[3][3], out[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) mt[i][j] = m.m[j][i];
  getRotation(from.m_oViewMatrix, r);
  multiply3x3(mt, r, out);
  setRotation(*vptr, out);
  gen4x4();
}

void CMini3D::instance(const CXForm& xf) {
  const SViewStack& from = *vptr;
  pushLevel();
  const CVector d = from.m_vViewPosition - xf.extractTrans();
  // Here the rows of xf are the object's axes, so the dot products do the work of the transpose
  // and the product below takes xf as it is. This holds for rotations without scale.
  vptr->m_vViewPosition = CVector(xf.row(0) * d, xf.row(1) * d, xf.row(2) * d);
  float x[3][3], r[3][3], out[3][3];
  getRotation(xf, x);
  getRotation(from.m_oViewMatrix, r);
  multiply3x3(x, r, out);
  setRotation(*vptr, out);
  gen4x4();
}

void CMini3D::translate(const CVector& offset) {
  const SViewStack& from = *vptr;
  pushLevel();
  *vptr = from;
  // The axes do not change, so the level is copied whole and only the eye moves, the opposite way
  // to the object.
  vptr->m_vViewPosition = from.m_vViewPosition - offset;
  gen4x4();
}

void CMini3D::setOriginAndInstance(const CVector& origin, const CMatrix& m) {
  const SViewStack& camera = viewStack[0];
  // Starts again from the camera at level 1 instead of pushing, so deeper levels are dropped and a
  // single instanceRestore leads back to level 0. The view position comes from vx, vy and vz, not
  // from a setOrigin made earlier.
  iptr = 1;
  vptr = &viewStack[1];
  vptr->m_vViewPosition = m.xformI2B(CVector(vx, vy, vz) - origin);
  float mt[3][3], r[3][3], out[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) mt[i][j] = m.m[j][i];
  getRotation(camera.m_oViewMatrix, r);
  multiply3x3(mt, r, out);
  setRotation(*vptr, out);
  gen4x4();
}

void CMini3D::instanceRestore() {
  if (iptr <= 0) mini3DFatal("Matrix underflow");
  --iptr;
  vptr = &viewStack[iptr];
  // The lower level's matrices are still whole, so gen4x4 is not needed. Only what was derived
  // from the level just left, and the transform last sent, are out of date.
  newMatrixFlag = 1;
  matricesValid = 0;
}

// Derived matrices ------------------------------------------------------------------------------

const CXForm* CMini3D::getObjectToWorldMatrix() {
  if (matricesValid & kObjectToWorldValid) return &objectToWorld4x4;
  const CVector eye(vx, vy, vz);
  const CVector& v = vptr->m_vViewPosition;
  // At level 0 the object axes are the world axes, and only an origin given to setOrigin can set
  // the two apart.
  if (iptr == 0) {
    objectToWorld4x4 = kXFormIdentity;
    objectToWorld4x4.setRow(3, eye - v);
  } else {
    // R (object to camera) then the camera's inverse back to world.
    float r[3][3], out[3][3];
    // Both factors carry the zoom, r multiplied in and inv divided out, so it cancels and the
    // product is the object's own rotation.
    const float inv[3][3] = {{im1, im2, im3}, {im4, im5, im6}, {im7, im8, im9}};
    getRotation(vptr->m_oViewMatrix, r);
    multiply3x3(r, inv, out);
    for (int i = 0; i < 3; ++i) objectToWorld4x4.setRow(i, CVector(out[i][0], out[i][1], out[i][2]));
    // v is the eye in object space, so -v leads from the eye to the object's origin; turned to
    // world axes and added to the eye it gives the object's position.
    objectToWorld4x4.setRow(3, eye + objectToWorld4x4.rotate(-v));
  }
  matricesValid |= kObjectToWorldValid;
  return &objectToWorld4x4;
}

const CXForm* CMini3D::getWorldToObjectMatrix() {
  if (matricesValid & kWorldToObjectValid) return &worldToObject4x4;
  if (iptr == 0) {
    worldToObject4x4 = kXFormIdentity;
    worldToObject4x4.setRow(3, vptr->m_vViewPosition - CVector(vx, vy, vz));
  } else {
    // Asking through the getter brings objectToWorld4x4 up to date first, and it stays cached for
    // later calls.
    invertMatrix3x4(&worldToObject4x4.m[0][0], &getObjectToWorldMatrix()->m[0][0]);
  }
  matricesValid |= kWorldToObjectValid;
  return &worldToObject4x4;
}

void CMini3D::setWorldToLightMatrix(const float* worldToLight, const float* projection, float nearPlane,
                                    float farPlane) {
  float standard[16];
  if (projection == nullptr) {
    const float range = farPlane - nearPlane;
    // Maps the light's view to texture coordinates for row vectors. After the divide by w, which
    // is z, x = z gives 1 and x = -z gives 0, while y is flipped so that y = z gives 0. The third
    // value is (z - near) / range before the divide: near 1, far 11 and z 6 give 0.5. The two
    // distances must differ.
    const float p[16] = {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f / range, 1.0f,
                         0.0f, 0.0f, -nearPlane / range, 0.0f};
    std::memcpy(standard, p, sizeof standard);
    projection = standard;
  }
  matrixMult(&worldToLightWithProjection4x4.m[0][0], worldToLight, projection);
  std::memcpy(worldToLight4x4.m, worldToLight, sizeof worldToLight4x4.m);
  // Only the product with the projection depends on the light, so the object and world matrices
  // keep their bits.
  matricesValid &= ~kLightProjectionValid;
}

const CXForm* CMini3D::getObjectToLightMatrixWithProjection() {
  if (matricesValid & kLightProjectionValid) return &objectToLightWithProjection4x4;
  matrixMult(&objectToLightWithProjection4x4.m[0][0], &getObjectToWorldMatrix()->m[0][0],
             &worldToLightWithProjection4x4.m[0][0]);
  matricesValid |= kLightProjectionValid;
  return &objectToLightWithProjection4x4;
}

void CMini3D::getOrientationForCubeMapFace(int face, CMatrix* out) {
  // Faces run +x, -x, +y, -y, +z, -z, and face must be 0 to 5.
  static const CVector s_aoFaces[6] = {CVector(1, 0, 0), CVector(-1, 0, 0), CVector(0, 1, 0),
                                       CVector(0, -1, 0), CVector(0, 0, 1), CVector(0, 0, -1)};
  const CVector& d = s_aoFaces[face];
  out->setBodyZAxisInInertialSpace(d);
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  // Looking straight up or down, the direction has no horizontal part to take the side axis from,
  // and the other branch would divide by zero. So x is fixed at (1, 0, 0), and the +y face gets
  // (0, 0, -1) as its up axis.
  if (h < 0.0001f) {
    out->setBodyXAxisInInertialSpace(CVector(1.0f, 0.0f, 0.0f));
    out->setBodyYAxisInInertialSpace(CVector(0.0f, 0.0f, -d.y));
  } else {
    out->setBodyXAxisInInertialSpace(CVector(d.z / h, 0.0f, -d.x / h));
    out->setBodyYAxisInInertialSpace(CVector(-d.x * d.y / h, h, -d.y * d.z / h));
  }
}

// Render states -------------------------------------------------------------------------------

void CMini3D::setSrcBlend(ESourceBlend blend) {
  srcBlend = blend;
  callBackEndAlways(gBackEnd.pAPIDLLsetSrcBlend, static_cast<int>(blend));
}

void CMini3D::setDestBlend(int blend) {
  destBlendFlag = blend;
  callBackEndAlways(gBackEnd.pAPIDLLsetDestBlend, blend);
}

void CMini3D::setAlphaRef(int reference) {
  alphaRef = reference;
  callBackEndAlways(gBackEnd.pAPIDLLsetAlphaRef, reference);
}

void CMini3D::setAlphaCompareFunc(EAlphaCmpFunc function) {
  alphaCmpFunc = function;
  callBackEndAlways(gBackEnd.pAPIDLLsetAlphaCompareFunc, static_cast<int>(function));
}

void CMini3D::setZCmpFunc(EZCmpFunc function) {
  zCmpFunc = function;
  callBackEndAlways(gBackEnd.pAPIDLLsetZCmpFunc, static_cast<int>(function));
}

void CMini3D::setFillMode(EFillMode mode) {
  // Unlike the blend and alpha setters, this sends nothing when the value repeats. fillMode
  // therefore has to agree with the device, and code that changes the device directly must update
  // it too.
  if (mode == fillMode) return;
  fillMode = mode;
  callBackEndAlways(gBackEnd.pAPIDLLsetFillMode, static_cast<int>(mode));
}

void CMini3D::setCullMode(int mode) {
  // cullMode keeps the mode after the swap. Passing it back in while culling is inverted would
  // swap it again.
  if (g_bInvertCullMode && (mode == 0 || mode == 1)) mode = 1 - mode;
  cullMode = mode;
  callBackEnd(gBackEnd.pAPIDLLenableCulling, mode);
}

void CMini3D::setOpacity(float alpha) {
  alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
  constantColorA = alpha;
  callBackEnd(gBackEnd.pAPIDLLsetOpacity, alpha);
  gOpacity = static_cast<int>(255.0f * alpha);
  // Replaces only the alpha byte, so the colour bytes stay exactly as they were packed.
  constantColorARGB = (constantColorARGB & 0x00FFFFFF) | static_cast<uint32_t>(gOpacity) << 24;
}

void CMini3D::setFog(int red, int green, int blue, float start, float end, float maximum) {
  fogRed = red / 255.0f;
  fogGreen = green / 255.0f;
  fogBlue = blue / 255.0f;
  fogMin = start;
  fogMax = end;
  fogMaxValue = maximum;
  ::fogRed = red;
  ::fogGreen = green;
  ::fogBlue = blue;
  theFogColor32 = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue);
  callBackEnd(gBackEnd.pAPIDLLsetFog, red / 255.0f, green / 255.0f, blue / 255.0f, start, end, maximum);
  // Makes the next draw send the transform again after a change of fog.
  newMatrixFlag = 1;
  // Fog gained per unit of depth: 100 to 1000 with maximum 1 gives 1/900. start and end must
  // differ.
  invFogMaxMin = maximum / (end - start);
}

uint32_t CMini3D::getFogColor() { return theFogColor32; }

void CMini3D::setAmbientLight(float red, float green, float blue) {
  ambientRed = red;
  ambientGreen = green;
  ambientBlue = blue;
  callBackEnd(gBackEnd.pAPIDLLsetAmbientLightColor, red, green, blue);
}

void CMini3D::getAmbientLight(float* red, float* green, float* blue) {
  if (red != nullptr) *red = ambientRed;
  if (green != nullptr) *green = ambientGreen;
  if (blue != nullptr) *blue = ambientBlue;
}

void CMini3D::setShaderGPRAllocation(int registers) {
  callBackEndAlways(gBackEnd.pAPIDLLsetShaderGPRAllocation, registers);
}

void CMini3D::setMaxSpecularPower(float power) { callBackEndAlways(gBackEnd.pAPIDLLsetMaxSpecularPower, power); }

void CMini3D::setSelfIlluminationColor(float red, float green, float blue) {
  callBackEndAlways(gBackEnd.pAPIDLLsetSelfIlluminationColor, red, green, blue);
}

void CMini3D::traceNote(const char* text) {
  if (APImode != 0) APIDLLtraceNote(text);
}

void CMini3D::setCustomClipPlaneEnable(int plane, bool enable) {
  callBackEndAlways(gBackEnd.pAPIDLLsetCustomClipPlaneEnable, plane, enable);
}

void CMini3D::setCustomClipPlane(int plane, const CVector& normal, float distance) {
  const float n[3] = {normal.x, normal.y, normal.z};
  callBackEndAlways(gBackEnd.pAPIDLLsetCustomClipPlane, plane, static_cast<const float*>(n), distance);
}

void CMini3D::packConstantColor() {
  constantColorARGB = byteOf(constantColorA) << 24 | byteOf(constantColorR) << 16 | byteOf(constantColorG) << 8 |
                      byteOf(constantColorB);
  gOpacity = static_cast<int>(constantColorARGB >> 24);
  scolor = constantColorARGB & 0x00FFFFFF;
}

void CMini3D::setRGB(float red, float green, float blue) { setARGB(constantColorA, red, green, blue); }

void CMini3D::setARGB(float alpha, float red, float green, float blue) {
  constantColorA = alpha;
  constantColorR = red;
  constantColorG = green;
  constantColorB = blue;
  callBackEnd(gBackEnd.pAPIDLLsetConstantColor, alpha, red, green, blue);
  packConstantColor();
}

void CMini3D::setRGB(unsigned int rgb) { setARGB(rgb | (constantColorARGB & 0xFF000000)); }

void CMini3D::setARGB(unsigned int argb) {
  // The packed value is stored as given below instead of being repacked from these floats, since
  // dividing by 255 and truncating back could lose a step.
  constantColorA = ((argb >> 24) & 0xFF) / 255.0f;
  constantColorR = ((argb >> 16) & 0xFF) / 255.0f;
  constantColorG = ((argb >> 8) & 0xFF) / 255.0f;
  constantColorB = (argb & 0xFF) / 255.0f;
  callBackEnd(gBackEnd.pAPIDLLsetConstantColor, constantColorA, constantColorR, constantColorG, constantColorB);
  constantColorARGB = argb;
  scolor = argb & 0x00FFFFFF;
  gOpacity = static_cast<int>(argb >> 24);
}

void CMini3D::getARGB(float* alpha, float* red, float* green, float* blue) {
  *alpha = constantColorA;
  *red = constantColorR;
  *green = constantColorG;
  *blue = constantColorB;
}

// Texture stages live in render/TextureStages.cpp, the cache in render/TextureCache.cpp.

// Drawing ---------------------------------------------------------------------------------------

void CMini3D::preamble() {
  // Must run before an entry gets gPolyFlag. With the starting values 0xC0 | 0x205 gives 0x2C5;
  // fog makes that 0x2CD, and blending without fog 0x3E7.
  gPolyMRGLFlag = 0;
  gPolyFlag = static_cast<uint32_t>(polyFlag | basePolyFlag);
  if (fogFlag) gPolyFlag |= 8;
  if (blendFlag) gPolyFlag |= 0x122;
  gDestBlendFunction = destBlendFlag;
}

void CMini3D::setupFlags() { preamble(); }

void CMini3D::countDraw(int polygons, int vertices) {
  stats.m_nPolygons += polygons;
  stats.m_nVertices += vertices;
  stats.m_nDrawCalls += 1;
}

void CMini3D::loadMatrix() {
  // Sends the transform only when something has set the flag since the last draw, so several draws
  // at one level share one upload.
  if (!newMatrixFlag) return;
  newMatrixFlag = 0;
  callBackEnd(gBackEnd.pAPIDLLsetTransform, static_cast<const SViewStack*>(vptr));
}

namespace {

// The plain polygon forms have no software path: without the back end's entry they stop.
[[noreturn]] void noSoftwareRendering(int vertexCount) {
  if (CMini3D::vertexListAlloc == nullptr) {
    CMini3D::vertexListAlloc = ourMemAlign(32, kSoftwareVertexListSize);
    if (CMini3D::vertexListAlloc == nullptr) mini3DFatal("CMini3D::allocVertexList - Out of memory!");
    CMini3D::vertexList = CMini3D::vertexListAlloc;
    CMini3D::vertexListT = CMini3D::vertexListAlloc;
  }
  gtfoSourceFile = "mini3d";
  gtfoSourceLine = 0;
  if (vertexCount > 10) reallyGTFO("CMini3D::polyList - Too many verticies : %d", vertexCount);
  reallyGTFO("CMini3D::polyList - No software rendering available");
}

template <typename TEntry>
void drawPolyList(TEntry entry, const void* vertices, int vertexCount, const unsigned short* indices,
                  int triangleCount, bool fatalWithout) {
  // Without a back end entry the call either stops the program or leaves out the draw, as
  // fatalWithout says. By then the draw has already been counted.
  if (APImode == 0 || entry == nullptr) {
    if (fatalWithout) noSoftwareRendering(vertexCount);
    return;
  }
  entry(vertices, vertexCount, indices, triangleCount, static_cast<int>(gPolyFlag));
}

}  // namespace

void CMini3D::polyList(const SVertex* vertices, int vertexCount, const unsigned short* indices, int triangleCount) {
  countDraw(triangleCount, vertexCount);
  loadMatrix();
  preamble();
  drawPolyList(gBackEnd.pAPIDLLpolyListV, vertices, vertexCount, indices, triangleCount, true);
}

void CMini3D::polyList(const SD3DLVertex* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount) {
  countDraw(triangleCount, vertexCount);
  loadMatrix();
  preamble();
  drawPolyList(gBackEnd.pAPIDLLpolyListD3DL, vertices, vertexCount, indices, triangleCount, true);
}

void CMini3D::polyList(const SD3DTLVertex* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount) {
  countDraw(triangleCount, vertexCount);
  loadMatrix();
  preamble();
  drawPolyList(gBackEnd.pAPIDLLpolyListD3DTL, vertices, vertexCount, indices, triangleCount, true);
}

void CMini3D::polyList(const SVertexBasis* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount) {
  countDraw(triangleCount, vertexCount);
  loadMatrix();
  preamble();
  drawPolyList(gBackEnd.pAPIDLLpolyListBasis, vertices, vertexCount, indices, triangleCount, false);
}

// Four vertices make one quad, counted as one polygon: 8 vertices add 2.
void CMini3D::quadList(const CVertexDesc* desc, const void* vertices, int vertexCount) {
  countDraw(vertexCount / 4, vertexCount);
  loadMatrix();
  preamble();
  callBackEnd(gBackEnd.pAPIDLLquadList, desc, vertices, vertexCount, static_cast<int>(gPolyFlag));
}

void CMini3D::lineList(const SD3DLVertex* vertices, int vertexCount, bool strip) {
  // Fewer than two vertices make no line, so the call ends before the statistics or the transform
  // are touched.
  if (vertexCount < 2) return;
  countDraw(vertexCount / 2, vertexCount);
  loadMatrix();
  setupFlags();
  callBackEnd(gBackEnd.pAPIDLLlineListD3DL, vertices, vertexCount, static_cast<int>(gPolyFlag), strip);
}

namespace {

// The constant colour around a primitive whose vertices already carry it: opaque white, so
// that it is not applied twice.
struct SWhiteConstantColor {
  float a, r, g, b;
  SWhiteConstantColor() {
    CMini3D::getARGB(&a, &r, &g, &b);
    CMini3D::setARGB(0xFFFFFFFFu);
  }
  ~SWhiteConstantColor() { CMini3D::setARGB(a, r, g, b); }
};

}  // namespace

void CMini3D::line(const CVector& a, const CVector& b) {
  setDefaultMaterialStates();
  selectWhiteOrNoTexture();
  // line and boxFill share this buffer, so its vertices last only until the next of these calls.
  // It exists only between init and kill.
  SD3DLVertex* v = reinterpret_cast<SD3DLVertex*>(tempVertexBuffer);
  const CVector ends[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    v[i].m_vPosition = ends[i];
    v[i].m_fRhw = 0.0f;
    v[i].m_nDiffuse = constantColorARGB;
    v[i].m_nSpecular = 0;
    v[i].m_fU = v[i].m_fV = 0.5f;
  }
  // Has to come after the vertices are filled: they take constantColorARGB, which this turns to
  // opaque white until the function ends.
  SWhiteConstantColor white;
  lineList(v, 2, true);
}

void CMini3D::boxFill(int x1, int y1, int x2, int y2) {
  // Takes the next 2D depth, so a later box lies in front of an earlier one.
  const float z = getNext2DZ();
  const float rhw = 1.0f / z;
  SD3DTLVertex* v = reinterpret_cast<SD3DTLVertex*>(tempVertexBuffer);
  // x2 and y2 are inclusive pixels, hence the + 1: a box from 10 to 10 spans 10 to 11 and is one
  // pixel wide.
  const float corners[4][2] = {{static_cast<float>(x1), static_cast<float>(y1)},
                               {static_cast<float>(x2 + 1), static_cast<float>(y1)},
                               {static_cast<float>(x2 + 1), static_cast<float>(y2 + 1)},
                               {static_cast<float>(x1), static_cast<float>(y2 + 1)}};
  for (int i = 0; i < 4; ++i) {
    v[i].m_vPosition = CVector(corners[i][0], corners[i][1], z);
    v[i].m_fRhw = rhw;
    v[i].m_nDiffuse = constantColorARGB;
    v[i].m_nSpecular = 0;
    v[i].m_fU = v[i].m_fV = 0.5f;
  }
  setDefaultMaterialStates();
  selectWhiteOrNoTexture();
  // preamble joins both flags into gPolyFlag, so both are replaced for this quad and put back
  // after it. The inner block ends the white colour as soon as the quad is drawn.
  const int savedPolyFlag = polyFlag;
  const int savedBasePolyFlag = basePolyFlag;
  polyFlag = 0;
  basePolyFlag = 0x204;
  {
    SWhiteConstantColor white;
    quadList(kSD3DTLVertexDesc, v, 4);
  }
  polyFlag = savedPolyFlag;
  basePolyFlag = savedBasePolyFlag;
}

void CMini3D::boxOutline(int x1, int y1, int x2, int y2) {
  // Each edge is a one-pixel box with a 2D depth step of its own, and the corner pixels belong to
  // two edges.
  boxFill(x1, y1, x2, y1);
  boxFill(x1, y2, x2, y2);
  boxFill(x1, y1, x1, y2);
  boxFill(x2, y1, x2, y2);
}

void CMini3D::drawSprite(const int* screenRect, const int* textureRect, int flags) {
  // Sets only the flags: sprites are not counted in the statistics, and a waiting transform is
  // left for the next list draw.
  preamble();
  callBackEndAlways(gBackEnd.pAPIDLLdrawSprite, screenRect, textureRect, flags);
}

float CMini3D::getNext2DZ() {
  // The first call in a frame gives 2.99. Once the near plane is reached, further calls return the
  // same depth, so a shape is not pushed in front of it and clipped away; toggle starts again at
  // 3.
  z2d -= k2DZStep;
  if (z2d < nearClip) z2d = nearClip;
  return z2d;
}

// n counts blocks of 32 bytes, so 4 asks for 128 bytes.
void* CMini3D::alloc32(int n) { return ourMemAlign(32, n * 32); }

void CMini3D::free32(void* block) { ourFree(block); }

// Point queries -----------------------------------------------------------------------------

void CMini3D::rotatePoint(const float* p, STVertex* out) {
  const CVector c = toCamera(p);
  out->x = c.x;
  out->y = c.y;
  out->z = c.z;
  if (projectionMode == 0) {
    uint32_t code = sideCode(c, std::fabs(c.z));
    // A point exactly on the near plane counts as clipped here, while returnCode lets it pass.
    if (c.z <= nearClip) code |= kClipNear;
    out->code = code;
    // rhw, sx and sy are written only for a point inside the view, so the caller must look at code
    // first. In a 640 wide window, x 5 at depth 10 gives sx = 320 + 5 * 320 / 10 = 480.
    if (c.z > nearClip && code == 0) {
      out->rhw = 1.0f / c.z;
      out->sx = screenCenterX + c.x * screenSizeX * out->rhw;
      out->sy = screenCenterY + c.y * screenSizeY * out->rhw;
    }
  } else {
    uint32_t code = sideCode(c, 1.0f);
    if (c.z < nearClip) code |= kClipNear;
    out->code = code;
    if (code == 0) {
      out->rhw = 1.0f / c.z;
      out->sx = screenCenterX + c.x * screenSizeX;
      out->sy = screenCenterY + c.y * screenSizeY;
    }
  }
}

uint8_t CMini3D::returnCode(const float* p) {
  const CVector c = toCamera(p);
  // The limit is the depth itself in perspective, as the zoom is already in x and y. The far plane
  // is not tested.
  uint32_t code = sideCode(c, projectionMode == 0 ? std::fabs(c.z) : 1.0f);
  if (c.z < nearClip) code |= kClipNear;
  return static_cast<uint8_t>(code);
}

float CMini3D::rotateZ(const float* p) { return toCamera(p).z; }

float CMini3D::getPixelHeight(float size, const float* p) {
  // screenSizeY is negative, so the sign is turned. With 480 lines, zoomY 1, size 2 and distance
  // 10, h is 240 and the result 24.
  const float h = size * -screenSizeY * 0.5f * zoomY;
  if (projectionMode != 0) return h;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Null stands for the origin of the current level. The distance is held at the near plane or
  // beyond, so a point at the eye does not divide by zero.
  float d = std::fabs(rotateZ(p != nullptr ? p : origin));
  if (d < nearClip) d = nearClip;
  return h / d;
}

float CMini3D::getScreenHeightPercent(const CActorBase* actor) {
  const CBoundingBox3D& box = actor->getBoundingBox();
  const CVector centre = actor->getWorldPosition() + (box.min + box.max) * 0.5f;
  const float extent = (box.max.y - box.min.y) * 0.5f;
  // World coordinates, so the current level must take those. Both points need to lie in front of
  // the eye for the divides by depth below.
  const CVector top = centre + CVector(0.0f, extent, 0.0f), bottom = centre - CVector(0.0f, extent, 0.0f);
  const CVector a = toCamera(&top.x), b = toCamera(&bottom.x);
  const float upper = screenCenterY + a.y * screenSizeY / a.z;
  const float lower = screenCenterY + b.y * screenSizeY / b.z;
  // Screen y grows downwards, so lower minus upper is positive. In a window of 480 lines, 120 and
  // 360 give 50.
  return 100.0f * (lower - upper) / (2.0f * -screenSizeY);
}

bool CMini3D::checkSphereVis(const float* centre, float radius) {
  const CVector c = toCamera(centre);
  if (c.z + radius < nearClip || c.z - radius > farClip) return false;
  // Takes the zoom out, because the radius is in world units and the side planes were made for
  // unzoomed coordinates. The test errs towards visible: a sphere outside near a corner may still
  // pass all the planes.
  const CVector q(c.x * invAspect1, c.y * invAspect2, c.z);
  for (const SClipPlane* plane : {&s_oRightClipPlane, &s_oLeftClipPlane, &s_oTopClipPlane, &s_oBotClipPlane})
    if (plane->normal * q + plane->d < -radius) return false;
  return true;
}

void CMini3D::screenToWorld(const float* s, float* out) {
  const float z = s[2];
  // Undoes rotatePoint for a depth given in s[2]. With sx 480 and depth 10 in a 640 wide window,
  // (480 - 320) / 320 * 10 gives camera x 5 again.
  float a = (s[0] - screenCenterX) / screenSizeX;
  float b = (s[1] - screenCenterY) / screenSizeY;
  if (projectionMode == 0) {
    a *= z;
    b *= z;
  }
  // Works from the camera alone, so the result is in world space whatever the current level is.
  out[0] = vx + a * im1 + b * im4 + z * im7;
  out[1] = vy + a * im2 + b * im5 + z * im8;
  out[2] = vz + a * im3 + b * im6 + z * im9;
}

// Clipping -----------------------------------------------------------------------------------

void CMini3D::disableClipping() {
  clipFlag = 0;
  callBackEnd(gBackEnd.pAPIDLLenableClipping, false);
}

void CMini3D::enableClipping() {
  clipFlag = 0x1F;
  callBackEnd(gBackEnd.pAPIDLLenableClipping, true);
}

bool CMini3D::setClipping(const CVector& min, const CVector& max) {
  clipFlag = 0;
  uint32_t all = 0x3F;
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick the corner: 5 takes max.x, min.y and max.z.
    const float p[3] = {k & 1 ? max.x : min.x, k & 2 ? max.y : min.y, k & 4 ? max.z : min.z};
    const CVector c = toCamera(p);
    uint32_t code = 0;
    if (c.z < nearClip) code |= kClipNear;
    if (c.z > farClip) code |= kClipFar;
    if (c.x > c.z) code |= kClipRight;
    if (c.x < -c.z) code |= kClipLeft;
    if (c.y > c.z) code |= kClipTop;
    if (c.y < -c.z) code |= kClipBottom;
    clipFlag |= static_cast<int>(code);
    // A bit survives only if all eight corners lie beyond that plane, and then the box cannot be
    // seen. A box outside without one such plane is still accepted. On false the back end's
    // clipping is left as it was.
    all &= code;
  }
  if (all != 0) return false;
  // This back end switches clipping as a whole: any plane the box crosses turns it on.
  callBackEnd(gBackEnd.pAPIDLLenableClipping, clipFlag != 0);
  return true;
}

// Lights ---------------------------------------------------------------------------------------

void CMini3D::setLightVector(const CVector& direction, int n) {
  const float length = direction.length();
  // A zero direction cannot be normalized and is kept as zero, which switches the light off.
  iLightDir[n] = length == 0.0f ? CVector(0.0f, 0.0f, 0.0f) : direction * (1.0f / length);
}

CVector CMini3D::getLightVector(int n) {
  // At level 0 the object axes are the world axes; at other levels the direction is turned into
  // object space so it can be used with the object's normals.
  if (iptr == 0) return iLightDir[n];
  return getWorldToObjectMatrix()->rotate(iLightDir[n]);
}

void CMini3D::setLightColor(float red, float green, float blue, int n) {
  lightRed[n] = red;
  lightGreen[n] = green;
  lightBlue[n] = blue;
  callBackEndAlways(gBackEnd.pAPIDLLsetLightColor, n, red, green, blue);
}

void CMini3D::getLightColor(float* red, float* green, float* blue, int n) {
  if (red != nullptr) *red = lightRed[n];
  if (green != nullptr) *green = lightGreen[n];
  if (blue != nullptr) *blue = lightBlue[n];
}

bool CMini3D::isLightActive(int n) {
  if (n < 0 || n >= kMaxLights) mini3DFatal("CMini3D::isLightActive - Bad index");
  const CVector& v = iLightDir[n];
  return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f;
}

void CMini3D::setLightEnable(int enable) {
  if (enable == useLighting) return;
  useLighting = enable;
  callBackEndAlways(gBackEnd.pAPIDLLenableLighting, enable);
}

void CMini3D::lightPoint(const SVertex* vertex, float* out) {
  // The order is blue, green, red, alpha.
  out[0] = ambientBlue;
  out[1] = ambientGreen;
  out[2] = ambientRed;
  out[3] = constantColorA;
  for (int i = 0; i < kMaxLights; ++i) {
    const CVector dir = getLightVector(i);
    const float d = vertex->m_vNormal * dir;
    // The direction is the way the light travels, so a surface facing it has a negative dot
    // product, and subtracting adds light. Normal (0, 1, 0) under direction (0, -1, 0) gives -1: a
    // white light brings ambient 0.5 to 1.5, held to 1 below.
    if (d < 0.0f) {
      out[0] -= d * lightBlue[i];
      out[1] -= d * lightGreen[i];
      out[2] -= d * lightRed[i];
    }
  }
  for (int i = 0; i < 3; ++i)
    if (out[i] > 1.0f) out[i] = 1.0f;
}

void CMini3D::setOmniLight(const CVector& position, float radius, float red, float green, float blue) {
  wOmniPos = position;
  // The position is turned into object space only when getOmniPosObjectSpace is asked for it; the
  // back end gets just the radius and colour here.
  matricesValid &= ~kOmniPositionValid;
  callBackEndAlways(gBackEnd.pAPIDLLsetOmniLight, radius, red, green, blue);
}

void CMini3D::setOmniLight(const CVector& position, float radius, unsigned int rgb) {
  setOmniLight(position, radius, ((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f);
}

const CVector* CMini3D::getOmniPosObjectSpace() {
  if (!(matricesValid & kOmniPositionValid)) {
    transformVectorBy4x4Matrix(bOmniPos, wOmniPos, &getWorldToObjectMatrix()->m[0][0]);
    matricesValid |= kOmniPositionValid;
  }
  return &bOmniPos;
}

void CMini3D::setBoneMatrixPalette(const CXForm* bones, int boneCount, const SBonePalette* palette,
                                   const CVector* offsets) {
  if (palette != nullptr) {
    ++stats.m_nBonePalettes;
    theBoneList = s_aoBoneMatrices;
    theBoneCount = palette->m_count;
    for (int i = 0; i < palette->m_count; ++i) {
      // Slot i of the output belongs to bone k of the skeleton, and the offsets are indexed by the
      // bone, not by the slot.
      const int k = palette->m_bones[i];
      const CXForm& bone = bones[k];
      const CVector& o = offsets[k];
      for (int j = 0; j < 3; ++j) {
        const CVector column(bone.m[0][j], bone.m[1][j], bone.m[2][j]);
        SBoneMatrix& out = s_aoBoneMatrices[i];
        out.m[j][0] = column.x;
        out.m[j][1] = column.y;
        out.m[j][2] = column.z;
        // The bone's columns become rows, with the offset folded into the fourth value, so that a
        // point has its offset taken off before it is turned and moved. With no rotation, a bone
        // at x 5 and an offset of 2, x becomes x + 3.
        out.m[j][3] = bone.m[3][j] - o * column;
      }
    }
  }
  // Kept with or without a palette. Without one, theBoneList still shows the matrices of the last
  // call that had one.
  kludgeBoneList = bones;
  kludgeBoneCount = boneCount;
  kludgeBonePalette = palette;
}

// Frame --------------------------------------------------------------------------------------

void CMini3D::toggle() {
  // Runs before the reset at the end, so the callback can still read the finished frame's
  // statistics.
  if (toggleCallback != nullptr) toggleCallback();
  demandManagedTextures = false;
  callBackEnd(gBackEnd.pAPIDLLtoggle);
  if (idleCheckOnToggle) idleCheck();
  ++gFrameNumber;
  ++gTextureFrame;
  z2d = kFirst2DZ;
  stats.reset();
}

void CMini3D::beginScene() { callBackEnd(gBackEnd.pAPIDLLbeginScene); }

void CMini3D::endScene() { callBackEnd(gBackEnd.pAPIDLLendScene); }

void CMini3D::finishDMA() { callBackEnd(gBackEnd.pAPIDLLfinishDMA); }

void CMini3D::clear(int flags) {
  // Flag 0x20 only chooses the fog colour and clears nothing by itself. 0x10 takes the constant
  // colour and wins over 0x20; with neither the colour is 0.
  if ((flags & (1 | 2 | 4 | 0x10)) == 0) return;
  uint32_t colour = 0;
  if (flags & 0x10) {
    colour = constantColorARGB;
  } else if (flags & 0x20) {
    colour = byteOf(fogRed) << 16 | byteOf(fogGreen) << 8 | byteOf(fogBlue);
  }
  callBackEnd(gBackEnd.pAPIDLLclear, flags, colour);
}

// Render lock ----------------------------------------------------------------------------------

bool CMini3D::lockMutex() {
  if (!threadSafeMode) return false;
  // Raised before blocking, so that pauseRenderLock in the holding thread can see that someone
  // waits.
  ++s_nRenderLockWaiters;
  ::lockMutex(mutex);
  --s_nRenderLockWaiters;
  // Only the outermost lock takes ownership. The count is changed only with the mutex held, and
  // nesting needs a mutex that its holder may lock again.
  if (s_nLockCount == 0) currentOwnerThread = getCurrentThread();
  ++s_nLockCount;
  ++tl_nRenderLocksHeld;
  return true;
}

void CMini3D::unlockMutex() {
  if (tl_nRenderLocksHeld == 0) return;
  --tl_nRenderLocksHeld;
  // Count and owner are put right before the mutex is released, since another thread may take it
  // and change them straight after.
  if (--s_nLockCount == 0) currentOwnerThread = defaultOwnerThread;
  ::unlockMutex(mutex);
}

int CMini3D::pauseRenderLock() {
  // Copied first because unlockMutex lowers the thread's own count; a loop against the live value
  // would stop halfway. The result is what resumeRenderLock needs to restore the same depth.
  const int held = tl_nRenderLocksHeld;
  for (int i = 0; i < held; ++i) unlockMutex();
  // A thread waiting for the lock (the loading thread, due to draw a frame) takes it before
  // this one goes on: a host mutex would as likely hand it straight back to this thread when
  // it asks again after a short read, and the loading screen would stand still.
  if (held > 0)
    while (s_nRenderLockWaiters.load() > 0) OSYieldThread();
  return held;
}

void CMini3D::resumeRenderLock(int held) {
  // If the thread-safe mode has ended in the meantime nothing is taken, and the matching unlocks
  // then find a count of zero and do nothing.
  for (int i = 0; i < held; ++i) lockMutex();
}

void CMini3D::acquireThreadOwnership() { currentOwnerThread = getCurrentThread(); }

void CMini3D::releaseThreadOwnership() { currentOwnerThread = nullptr; }

bool CMini3D::isOkToRender() { return getCurrentThread() == currentOwnerThread; }

// The camera guard ---------------------------------------------------------------------------

CSaveMini3DCamera::CSaveMini3DCamera()
    : m_vPosition(CMini3D::vx, CMini3D::vy, CMini3D::vz),
      m_nProjectionMode(CMini3D::projectionMode),
      m_fZoomX(CMini3D::zoomX),
      m_fZoomY(CMini3D::zoomY),
      m_fNearClip(CMini3D::nearClip),
      m_fFarClip(CMini3D::farClip) {
  // Reads the rotation without zoom; the zoom is saved on its own and multiplied in again on
  // restoring.
  CMini3D::getViewOrientation(&m_oOrientation);
}

CSaveMini3DCamera::~CSaveMini3DCamera() {
  // The orientation comes last because setViewOrientation reads the position, zoom, projection
  // mode and clip distances and sends them on. It writes to the current level, so the guard should
  // end at the level where it began.
  CMini3D::setViewPosition(m_vPosition);
  CMini3D::projectionMode = m_nProjectionMode;
  CMini3D::setZoomValues(m_fZoomX, m_fZoomY);
  CMini3D::nearClip = m_fNearClip;
  CMini3D::farClip = m_fFarClip;
  CMini3D::setViewOrientation(m_oOrientation);
}
