/*
 * Sets up the console's graphics processor and video output, keeps the viewport, projection and
 * view matrices, and presents frames. APIDLLinit picks the video mode, allocates the FIFO and two
 * display buffers, then has setupGX put the processor into its starting state. At the end of a
 * frame APIDLLtoggle queues the FIFO position where its drawing ends; the breakpoint interrupt
 * there marks the frame ready, and the next retrace interrupt puts its buffer on screen. The frame
 * queue is shared with those interrupts, so the main thread changes it only with interrupts off.
 */
#include "platform/gx/GXDevice.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "framework/GameBase.h"
#include "platform/Startup.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXPrimitives.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/GXTevProgram.h"
#include "platform/gx/SkinnedVertexCache.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"
#include "render/ViewStack.h"
#include "sdk/os/OSInterrupt.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"

#include <cstring>

int PIXX = 640, PIXY = 480;
float efbSizeX = 640.0f, efbSizeY = 480.0f;
float efbSizeXNormal = 640.0f, efbSizeYNormal = 480.0f, efbSizeXOversized = 640.0f, efbSizeYOversized = 480.0f;
int EFBX = 640, EFBY = 480;
float scaleX = 1.0f, scaleY = 1.0f, screenScaleX = 1.0f, screenScaleY = 1.0f;
int windowX1 = 0, windowY1 = 0, pixelsX = 640, pixelsY = 480;
int logicalWinX1 = 0, logicalWinY1 = 0, logicalWinXS = 640, logicalWinYS = 480;
float zMin = 1.0f, zMax = 8192.0f;
int desiredProjectionMode = 0;
Mtx44 perspectiveProjectionMatrix, orthoProjectionMatrix, screenSpaceOrthoProjectionMatrix;
Mtx posMatrix[2];
Mtx nrmMatrix[2];
bool reloadMatrices = true;
bool forceStateChanges = false;
OSMutex renderMutex;
int enableVSync = 1;
int currentFrameNumber = 0;
std::atomic<int> lastFrameRendered{-1};

namespace {

const uint32_t kFifoSize = 2097152;
const OSTime kFrameQueueSleep = OS_TIMER_CLOCK / 5000;  // 200 microseconds
// The largest 24-bit depth, 2^24 - 1.
const uint32_t kFarDepth = 16777215;

// One queued frame: the FIFO position where its drawing ends, the display buffer it is copied to
// and its number.
struct SFrameInfo {
  void* poWritePos;
  int nFrameBuffer;
  int nFrame;
};

GXRenderModeObj mode;
int overScanY = 16;
bool rendgcInitialized = false;
void* fifoBuffer = nullptr;
GXFifoObj fifoObj;
void* frameBuffer[2] = {nullptr, nullptr};
int frameBufferSize = 0;

// The frame queue, shared with the breakpoint and retrace callbacks.
SFrameInfo frameInfoList[2];
// Top is the slot the next frame is written to, bottom the oldest queued frame. Both wrap at 2, so
// equal indices mean either empty or full; framesInQueue tells which.
int frameInfoQueueTop = 0;
int frameInfoQueueBottom = 0;
std::atomic<int> framesInQueue{0};
int nextFrameBufferToCopyTo = 1;
std::atomic<int> nextFrameBufferToDisplay{0};
std::atomic<bool> frameReadyForDisplay{false};
// True while no breakpoint is armed, so that the next queued frame has to arm its own.
std::atomic<bool> shouldSetBreakpoint{true};
uint32_t lastRetraceCount = 0;

// When 1, the copy to the display buffer also clears the embedded frame buffer, and APIDLLclear
// does nothing.
int quickClear = 0;
bool oversizeEFBActive = false;
bool oversizeEFBUsedThisFrame = false;

void identity(Mtx m) {
  memset(m, 0, sizeof(Mtx));
  m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

// The inverse transpose of the 3 by 3 part (identity when it cannot be inverted).
void inverseTranspose(const Mtx in, Mtx out) {
  // Signed cofactors: the cyclic indices build the sign in, so no separate factor of -1 is needed.
  // Cofactors divided by the determinant are already the inverse transpose. For example, the
  // diagonal 1, 1, -1 has cofactors -1, -1, 1 and determinant -1, and comes out unchanged.
  float c[3][3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      int r1 = (r + 1) % 3, r2 = (r + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      c[r][k] = in[r1][k1] * in[r2][k2] - in[r1][k2] * in[r2][k1];
    }
  }
  float det = in[0][0] * c[0][0] + in[0][1] * c[0][1] + in[0][2] * c[0][2];
  if (det == 0.0f) {
    identity(out);
    return;
  }
  memset(out, 0, sizeof(Mtx));
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) out[r][k] = c[r][k] / det;
  }
}

// Maps the 640 by 480 logical coordinates covered by the viewport to clip space, y pointing down.
// For the full screen (l 0, r 640, t 0, b 480) x = 0 gives -1 and x = 640 gives 1, while y = 0
// gives 1 and y = 480 gives -1. It depends on the window, the scales and zMin/zMax, so whatever
// changes one of them must call it again. The window must not be empty, nor zMin equal zMax.
void buildScreenSpaceMatrix() {
  float l = windowX1 / scaleX;
  float r = (windowX1 + pixelsX) / scaleX;
  float t = windowY1 / scaleY;
  float b = (windowY1 + pixelsY) / scaleY;
  Mtx44& m = screenSpaceOrthoProjectionMatrix;
  memset(m, 0, sizeof m);
  m[0][0] = 2.0f / (r - l);
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  m[2][2] = -zMin / (zMax - zMin);
  m[2][3] = zMax * m[2][2];
  m[3][3] = 1.0f;
}

void setCopyFilter() { GXSetCopyFilter(mode.aa, mode.sample_pattern, 1, mode.vfilter); }

void chooseMode() {
  // Progressive output needs all three: the digital cable, a progressive scan mode and the user's
  // console setting. VI_PAL ignores the result and stays interlaced.
  bool progressive = VIGetDTVStatus() == 1 && VIGetScanMode() == VI_PROGRESSIVE && SCGetProgressiveMode() == 1;
  uint32_t format = VIGetTvFormat();
  const GXRenderModeObj* stock;
  overScanY = 16;
  bool interlacedEurgb60 = false;
  if (format == VI_PAL) {
    stock = &GXPal528IntDf;
    overScanY = 0;
  } else if (format == VI_EURGB60) {
    stock = progressive ? &GXEurgb60Hz480ProgSoft : &GXEurgb60Hz480IntDf;
    if (progressive) overScanY = 0;
    interlacedEurgb60 = !progressive;
  } else if (format == VI_MPAL) {
    stock = progressive ? &GXMpal480ProgSoft : &GXMpal480IntDf;
  } else {
    stock = progressive ? &GXNtsc480Prog : &GXNtsc480IntDf;
  }
  GXAdjustForOverscan(stock, &mode, 0, static_cast<uint16_t>(overScanY));
  mode.viWidth = 640;
  if (SCGetAspectRatio() == SC_ASPECT_RATIO_16x9) {
    // Widening by 20 and moving left by 10 keeps the picture centred: a span of 40 to 680 becomes
    // 30 to 690.
    mode.viWidth = static_cast<uint16_t>(mode.viWidth + 20);
    mode.viXOrigin = static_cast<uint16_t>(mode.viXOrigin - 10);
  }
  if (interlacedEurgb60) mode.viXOrigin = static_cast<uint16_t>(mode.viXOrigin + 8);
  VIConfigure(&mode);
}

// The scales turn logical 640 by 480 coordinates into frame buffer pixels. A viewport already set
// keeps its old pixels until APIDLLsetViewport is called again.
void setSizes(float width, float height) {
  efbSizeX = width;
  efbSizeY = height;
  scaleX = width / 640.0f;
  scaleY = height / 480.0f;
}

// Interrupt context: the processor has executed the oldest queued frame's drawing.
void gxBreakPtCallback() {
  if (framesInQueue == 0) {
    GXDisableBreakPt();
    return;
  }
  const SFrameInfo& info = frameInfoList[frameInfoQueueBottom];
  nextFrameBufferToDisplay = info.nFrameBuffer;
  lastFrameRendered = info.nFrame;
  // Raised after the buffer index is stored, since the retrace callback reads the index once it
  // sees this flag.
  frameReadyForDisplay = true;
  frameInfoQueueBottom = (frameInfoQueueBottom + 1) % 2;
  --framesInQueue;
  if (framesInQueue > 0) {
    shouldSetBreakpoint = false;
    // A second frame is already waiting, so its breakpoint is armed here; the cleared flag keeps
    // writeEndOfFrame from arming it again.
    GXEnableBreakPt(frameInfoList[frameInfoQueueBottom].poWritePos);
  } else {
    shouldSetBreakpoint = true;
    GXDisableBreakPt();
  }
}

// Interrupt context: the finished frame goes on screen at this retrace.
void viPreRetraceCallback(uint32_t) {
  if (!frameReadyForDisplay) return;
  VISetNextFrameBuffer(frameBuffer[nextFrameBufferToDisplay]);
  VIFlush();
  // Keeps later retraces from setting the same buffer again until another frame is finished.
  frameReadyForDisplay = false;
}

// Queues the finished frame, waits until at most one is pending, arms its breakpoint if the
// callback has not, and only then writes the copy to the display buffer. The copy therefore lies
// behind the breakpoint in the FIFO.
void writeEndOfFrame() {
  int buffer = nextFrameBufferToCopyTo;
  if (quickClear) {
    setRenderStates(0x81, kWiiVertexPrelit, nullptr);
    // The copy clears to the fog colour at the farthest depth, ready for the next frame's drawing.
    GXSetCopyClear(fogColor, kFarDepth);
  }
  if (framesInQueue == 2) GTFO("Frame queue is full!\n");
  // Pushes out the commands the CPU still holds, so that the write position read below lies behind
  // all of this frame's drawing.
  GXFlush();
  GXFifoObj* fifo = GXGetCPUFifo();
  if (fifo == nullptr) GTFO("Failed to get CPU fifo!");
  void* readPos = nullptr;
  void* writePos = nullptr;
  GXGetFifoPtrs(fifo, &readPos, &writePos);

  // The count is raised before the slot is filled, so the breakpoint callback must not run until
  // both are done.
  BOOL enabled = OSDisableInterrupts();
  SFrameInfo& info = frameInfoList[frameInfoQueueTop];
  frameInfoQueueTop = (frameInfoQueueTop + 1) % 2;
  int queued = ++framesInQueue;
  info.poWritePos = writePos;
  info.nFrameBuffer = buffer;
  info.nFrame = currentFrameNumber;
  nextFrameBufferToCopyTo = 1 - nextFrameBufferToCopyTo;
  OSRestoreInterrupts(enabled);
  if (queued > 2) GTFO("Frame queue overflow");

  // The CPU runs at most one frame ahead of the processor.
  while (framesInQueue >= 2) OSSleepTicks(kFrameQueueSleep);

  enabled = OSDisableInterrupts();
  // Arms the breakpoint only if the callback has not dealt with this frame. Frame 0 finds the flag
  // true and lastFrameRendered -1, so it arms. If frame 1 is queued behind frame 0, the callback
  // for frame 0 arms it and the flag is false. If frame 1 has finished as well, the flag is true
  // again but lastFrameRendered is 1, and a breakpoint there would lie behind the processor.
  // Interrupts stay off so that the answer cannot change before the arming.
  if (shouldSetBreakpoint && lastFrameRendered != currentFrameNumber) {
    shouldSetBreakpoint = false;
    GXEnableBreakPt(writePos);
  }
  OSRestoreInterrupts(enabled);

  GXCopyDisp(frameBuffer[buffer], quickClear ? 1 : 0);
  GXFlush();
  ++currentFrameNumber;
}

}  // namespace

void setupScreen() { APIDLLinit(); }

int APIDLLinit(char*) { return APIDLLinit(); }

int APIDLLinit() {
  if (rendgcInitialized) return 1;
  // The screen stays black until setupGX has filled both display buffers.
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
  rendgcInitialized = true;
  chooseMode();

  PIXX = 640;
  PIXY = 480;
  efbSizeXNormal = efbSizeXOversized = mode.fbWidth;
  efbSizeYNormal = efbSizeYOversized = mode.efbHeight;
  setSizes(efbSizeXNormal, efbSizeYNormal);
  EFBX = static_cast<int>(efbSizeX);
  EFBY = static_cast<int>(efbSizeY);
  screenScaleX = scaleX;
  screenScaleY = scaleY;

  fifoBuffer = ourMalloc(kFifoSize);
  if (fifoBuffer == nullptr) GTFO("Out of memory");
  // Two bytes a pixel, with each line rounded up to 16 pixels: 640 by 480 takes 614400 bytes.
  frameBufferSize = ((mode.fbWidth + 15) & ~15) * mode.xfbHeight * 2;
  for (void*& buffer : frameBuffer) {
    buffer = ourMemAlign2(64, frameBufferSize);
    if (buffer == nullptr) GTFO("Out of memory");
    memset(buffer, 0, frameBufferSize);
  }
  initSkeletalRenderCache();
  // Needed before setupGX(true), which presents two frames through APIDLLtoggle and so locks this
  // mutex; the display buffers must exist by then too.
  OSInitMutex(&renderMutex);
  setupGX(true);
  VISetBlack(0);
  VIFlush();
  return 1;
}

// Puts the processor and the remembered state back to their starting values. A full setup also
// rebuilds the FIFO, empties the frame queue and presents two frames; otherwise the FIFO and the
// queue are left as they are.
void setupGX(bool full) {
  if (full) {
    // A new FIFO forgets what the old one held: let the processor finish it first, so
    // that every queued frame has reached its breakpoint and left the queue.
    if (GXGetCPUFifo() != nullptr) GXDrawDone();
    GXInit(fifoBuffer, kFifoSize);
    GXInitFifoBase(&fifoObj, fifoBuffer, kFifoSize);
    GXInitFifoPtrs(&fifoObj, fifoBuffer, fifoBuffer);
    // The CPU is held once the FIFO contains 2080768 bytes and goes on when it has drained to
    // 1966080.
    GXInitFifoLimits(&fifoObj, kFifoSize - 16 * 1024, kFifoSize - 128 * 1024);
    GXSetCPUFifo(nullptr);
    // Attaching the same FIFO to both sides lets the processor read commands while the CPU is
    // still writing more.
    GXSetGPFifo(&fifoObj);
    GXSetCPUFifo(&fifoObj);
    GXSetBreakPtCallback(gxBreakPtCallback);
    VISetPreRetraceCallback(viPreRetraceCallback);
    BOOL enabled = OSDisableInterrupts();
    framesInQueue = 0;
    frameInfoQueueTop = frameInfoQueueBottom = 0;
    shouldSetBreakpoint = true;
    OSRestoreInterrupts(enabled);
  }
  resetTextureStages();
  for (int i = 0; i < 2; ++i) {
    identity(posMatrix[i]);
    identity(nrmMatrix[i]);
  }
  identity(texMat3x4);
  clearSkeletalRenderCache();
  setupVertexDescs();

  windowX1 = windowY1 = 0;
  pixelsX = static_cast<int>(efbSizeX);
  pixelsY = static_cast<int>(efbSizeY);
  desiredProjectionMode = 0;
  APIDLLsetViewport(0, 0, PIXX, PIXY);

  GXSetDispCopySrc(0, 0, mode.fbWidth, mode.efbHeight);
  GXSetDispCopyDst(mode.fbWidth, mode.xfbHeight);
  GXSetDispCopyYScale(static_cast<float>(mode.xfbHeight) / static_cast<float>(mode.efbHeight));
  GXSetColorUpdate(1);
  GXSetAlphaUpdate(1);
  setCopyFilter();
  if (mode.aa) {
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
    GXSetDither(0);
  } else {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  }
  GXSetDispCopyGamma(GX_GM_1_0);
  VISetGamma(10);
  GXSetNumChans(1);
  // Each table leaves the colours in place and puts one of them into alpha: blue, green, then red.
  // A texture environment stage can so use a single colour channel as its alpha.
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_BLUE);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_GREEN);
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_RED);

  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0);
  GXSetCullMode(GX_CULL_BACK);
  GXSetClipMode(GX_CLIP_ENABLE);
  lastAlphaRef = 0;
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  // Depth is tested before texturing, which suits the alpha compare above because that one rejects
  // nothing.
  GXSetZCompLoc(1);
  zCompare = GX_LEQUAL;

  CMini3D::invalidateTextureStage(0);
  CMini3D::wideScreenFlag = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? 1 : 0;
  setRenderStates(0xC1, kWiiVertexPrelit, nullptr);

  // Two presents with the clearing copy on fill both display buffers. The first still shows what
  // the frame buffer held and clears it; the second shows the cleared picture.
  if (full) {
    int previous = quickClear;
    quickClear = 1;
    APIDLLtoggle();
    APIDLLtoggle();
    quickClear = previous;
  }
}

int wiiReInit(bool full) {
  setupGX(full);
  // The processor's state has just been reset, so the next state setting must be sent even where
  // it equals the remembered one.
  forceStateChanges = true;
  return 1;
}

int APIDLLkill() {
  // The processor may still be reading textures and skinned vertices, so it has to finish before
  // the caches below are dropped.
  GXDrawDone();
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
  APIDLLresetTextureCache();
  killSkeletalRenderCache();
  return 1;
}

int APIDLLtoggle() {
  OSLockMutex(&renderMutex);
  checkTheDamnResetButton2();
  writeEndOfFrame();
  if (enableVSync) {
    // Waits only if no retrace has passed since the last present, so a late frame is not held for
    // another one; an antialiased mode waits regardless.
    if (mode.aa || VIGetRetraceCount() == lastRetraceCount) VIWaitForRetrace();
    // The 30 Hz lock needs two retraces between presents. With the last at 100 and the count still
    // 100, the wait above brings 101 and this one 102; a frame that arrives at 102 waits for
    // neither. The unsigned difference stays right when the counter wraps.
    if (!mode.field_rendering && gLockTo30Hz && VIGetRetraceCount() - lastRetraceCount < 2) VIWaitForRetrace();
  }
  lastRetraceCount = VIGetRetraceCount();
  // Takes the last frame the processor has finished, not the current number: frames after it may
  // still be reading their vertices.
  ageSkeletalRenderCache(lastFrameRendered);
  OSUnlockMutex(&renderMutex);
  oversizeEFBUsedThisFrame = false;
  return 1;
}

int APIDLLfinishDMA() {
  GXDrawDone();
  return 1;
}

int APIDLLbeginScene() { return 1; }
int APIDLLendScene() { return 1; }

// Clears by drawing a quad over the viewport. Flag 1 clears colour; without it, colour and alpha
// writes are off while the quad is drawn. The colour is read as red, green and blue bytes from bit
// 16 down, so 0xFF8000 gives 1.0, 0.502 and 0; its top byte is ignored. Returns 0 when nothing is
// drawn.
int APIDLLclear(int flags, uint32_t colour) {
  if (quickClear || flags == 0) return 0;
  APIDLLsetConstantColor(1.0f, ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         (colour & 0xFF) / 255.0f);
  APIDLLenableLighting(0);
  setRenderStates((flags & 2) ? 0x80 : 0, kWiiVertexPrelit, nullptr);
  if (!(flags & 1)) {
    GXSetColorUpdate(0);
    GXSetAlphaUpdate(0);
  }
  // The whole viewport, wherever it starts.
  float x0 = windowX1 / scaleX;
  float y0 = windowY1 / scaleY;
  // Just short of zMax, so that rounding cannot push the quad past the far plane and clip it.
  renderQuad(x0, y0, x0 + pixelsX / scaleX, y0 + pixelsY / scaleY, 0.99999f * zMax, 0.0f, 0.0f, 1.0f, 1.0f,
             nullptr);
  GXSetColorUpdate(1);
  GXSetAlphaUpdate(1);
  // The quad changed the colour and lighting without CMini3D knowing; both go back to what it has
  // on record.
  CMini3D::setARGB(CMini3D::constantColorARGB);
  APIDLLenableLighting(CMini3D::useLighting != 0);
  return 1;
}

// Takes logical coordinates and truncates to pixels: at a vertical scale of 448/480, y = 100
// becomes 93. The window values are stored first because loadDeviceViewport and
// buildScreenSpaceMatrix read them.
void APIDLLsetViewport(int x, int y, int width, int height) {
  int x1 = static_cast<int>(x * scaleX);
  int y1 = static_cast<int>(y * scaleY);
  int w = static_cast<int>(width * scaleX);
  int h = static_cast<int>(height * scaleY);
  logicalWinX1 = x;
  logicalWinY1 = y;
  logicalWinXS = width;
  logicalWinYS = height;
  windowX1 = x1;
  windowY1 = y1;
  pixelsX = w;
  pixelsY = h;
  loadDeviceViewport();
  identity(posMatrix[1]);
  // Screen-space depth is given as positive, while the processor looks along negative z.
  posMatrix[1][2][2] = -1.0f;
  inverseTranspose(posMatrix[1], nrmMatrix[1]);
  buildScreenSpaceMatrix();
  reloadMatrices = true;
}

void APIDLLsetProjection(int kind, float xScale, float yScale, float nearZ, float farZ) {
  zMin = nearZ;
  zMax = farZ;
  // With the perspective matrix the near plane lands at -1 and the far plane at 0. For 1 and 8192,
  // z = -1 gives 1/8191 - 8192/8191 = -1, and z = -8192 gives 0. nearZ and farZ must differ.
  float a = -nearZ / (farZ - nearZ);
  float b = -(farZ * nearZ) / (farZ - nearZ);
  const Mtx44 perspective = {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, a, b}, {0, 0, -1, 0}};
  const Mtx44 ortho = {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, a, b}, {0, 0, 0, 1}};
  memcpy(perspectiveProjectionMatrix, perspective, sizeof perspective);
  memcpy(orthoProjectionMatrix, ortho, sizeof ortho);
  buildScreenSpaceMatrix();
  // Both matrices are filled whatever the kind; a kind other than 1 selects perspective.
  desiredProjectionMode = kind == 1 ? 1 : 0;
  loadDesiredProjection();
}

// Loads the view of a stack level; a null level keeps the current one. The engine keeps
// translation in row 3, the processor in column 3, so the matrix is transposed: w[3][0] ends up in
// posMatrix[0][0][3]. The third row is then negated to look along negative z, and the normal
// matrix is derived after that so that it includes the flip.
int APIDLLsetTransform(const SViewStack* level) {
  if (level == nullptr) return 1;
  const float(*w)[4] = level->m_oUnscaledViewMatrix.m;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) posMatrix[0][j][i] = w[i][j];
  }
  for (int i = 0; i < 4; ++i) posMatrix[0][2][i] = -posMatrix[0][2][i];
  inverseTranspose(posMatrix[0], nrmMatrix[0]);
  GXSetCurrentMtx(GX_PNMTX0);
  directionalLightsChanged |= 0xF;
  reloadMatrices = true;
  return 1;
}

void setQuickClear(bool on) { quickClear = on ? 1 : 0; }
bool getQuickClear() { return quickClear == 1; }

float gWiiRendDOFStrength = 0.0f, gWiiRendDOFNearBlurry = 0.0f, gWiiRendDOFNearFocus = 0.0f,
      gWiiRendDOFFarFocus = 0.0f, gWiiRendDOFFarBlurry = 0.0f;

void wiiRendBeginOversizeEFBMode() {
  oversizeEFBActive = true;
  setSizes(efbSizeXOversized, efbSizeYOversized);
  // Applies the same logical viewport again so that its pixels follow the new scales.
  APIDLLsetViewport(logicalWinX1, logicalWinY1, logicalWinXS, logicalWinYS);
}

void wiiRendEndOversizeEFBMode() {
  // An end without a begin must not reset the viewport and material states.
  if (!oversizeEFBActive) return;
  oversizeEFBUsedThisFrame = true;
  oversizeEFBActive = false;
  setSizes(efbSizeXNormal, efbSizeYNormal);
  CMini3D::setDefaultMaterialStates();
  APIDLLsetViewport(0, 0, PIXX, PIXY);
  APIDLLsetConstantColor(1.0f, 1.0f, 1.0f, 1.0f);
  APIDLLenableLighting(0);
  setRenderStates(0, kWiiVertexPrelit, nullptr);
  CMini3D::setARGB(CMini3D::constantColorARGB);
  APIDLLenableLighting(CMini3D::useLighting != 0);
  setCopyFilter();
  GXSetCurrentMtx(GX_PNMTX0);
  loadDesiredProjection();
  GXSetNumIndStages(0);
  GXSetTevDirect(GX_TEVSTAGE0);
}

namespace {

// The kits draw in a pixel view of their own (viewport, scissor and projection over the
// whole frame buffer): after them the device's view goes back, or the next scene would
// be drawn through the kit's.
void restoreDeviceAfterKit() {
  forceStateChanges = true;
  setupVertexDescs();
  loadDeviceViewport();
  loadDesiredProjection();
}

}  // namespace

void resetWiiStatesForScaleform() { restoreDeviceAfterKit(); }

void resetWiiStatesForBink() { restoreDeviceAfterKit(); }

void* getOffScreenFrameBuffer() {
  // The buffer not being scanned out; if the video output shows neither of the two, the first.
  return VIGetCurrentFrameBuffer() == frameBuffer[0] ? frameBuffer[1] : frameBuffer[0];
}

GXRenderModeObj* getGXRenderModeObj() { return &mode; }

void loadDeviceViewport() {
  // Field rendering shifts the viewport to suit the coming field. That matters only on the screen,
  // so drawing into a render texture takes the plain viewport.
  if (mode.field_rendering && curRenderTextureSlot < 0) {
    GXSetViewportJitter(windowX1, windowY1, pixelsX, pixelsY, 0.0f, 1.0f, VIGetNextField());
  } else {
    GXSetViewport(windowX1, windowY1, pixelsX, pixelsY, 0.0f, 1.0f);
  }
  GXSetScissor(windowX1, windowY1, pixelsX, pixelsY);
  GXSetScissorBoxOffset(0, 0);
}

void loadDesiredProjection() {
  if (desiredProjectionMode == 1) {
    GXSetProjection(orthoProjectionMatrix, GX_ORTHOGRAPHIC);
  } else {
    GXSetProjection(perspectiveProjectionMatrix, GX_PERSPECTIVE);
  }
}
// From 0 to 2; the breakpoint interrupt may lower it right after the read.
int getFramesInQueue() { return framesInQueue; }
