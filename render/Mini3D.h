// The immediate-mode render device. Everything is static: there is one device, and the
// whole engine talks to it through class-qualified calls. It keeps the camera, a small
// stack of instance levels that place objects relative to the camera, the derived
// matrices, the render states, the lights and the 2D depth, and forwards every state change
// to the graphics back end, so that the back end always mirrors the device. It reaches the
// back end only through its entry table (render/BackEndTable.h): an operation is called
// only when its slot is set, and most only while the back end runs (APImode).
//
// Only the thread that owns rendering may call into the device; the loading thread draws
// only between lockMutex and unlockMutex.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "render/RenderStats.h"
#include "render/ViewStack.h"

#include <cstdint>

class CActorBase;

class CStrList;
class CVertexDesc;
class String;
class textureStruct;
struct SAPITexture;
struct SAPITextureFormat;
struct OSThread;
struct SD3DLVertex;
struct SD3DTLVertex;
struct SVertex;
struct SVertexBasis;

// The numbering of these belongs to the graphics back end; 0 is each one's default (no
// blending, alpha test off) except where named.
enum ESourceBlend : int { eSrcBlendDefault = 0 };
enum EAlphaCmpFunc : int { eAlphaCmpDefault = 0 };
enum EZCmpFunc : int { eZCmpLess = 0, eZCmpLessEqual = 1, eZCmpGreaterEqual = 4 };
enum EFillMode : int { eFillPoint = 0, eFillWireframe = 1, eFillSolid = 2 };
enum EMultiTextureBlend : int { eMultiTextureBlendPlain = 0 };
// The numbering belongs to the graphics back end.
enum ETextureFilterMode : int { eTextureFilterDefault = 0 };
// 0 fits a 4:3 view into the window, 1 keeps the horizontal zoom, 2 the vertical one.
enum EZoomMethod : int { eZoomFit = 0, eZoomHorizontal = 1, eZoomVertical = 2 };

// Vertex of the device's point queries: camera position, reciprocal depth, clip code and
// screen position in pixels.
struct STVertex {
  float x, y, z;
  float rhw;
  uint32_t code;
  float sx, sy;
};

// Clip code bits of STVertex, returnCode and the clipping mask.
enum : uint32_t {
  kClipRight = 1,
  kClipLeft = 2,
  kClipTop = 4,
  kClipBottom = 8,
  kClipNear = 16,
  kClipFar = 32,
};

// A bone palette of skinned drawing: the skeleton bones whose matrices fill the device's
// matrix slots, in slot order.
struct SBonePalette {
  static constexpr int kMaxBones = 128;
  int m_count;
  int m_bones[kMaxBones];
};

// One bone of the current skeleton: three rows of rotation with the translation in the
// fourth column.
struct SBoneMatrix {
  float m[3][4];
};

// A side plane of the view volume in unscaled camera space: inward unit normal, distance.
struct SClipPlane {
  CVector normal;
  float d;
};

class CMini3D {
 public:
  static constexpr int kMaxLights = 5;
  static constexpr int kViewStackSize = 10;
  static constexpr int kMaxInstanceLevel = 4;
  static constexpr int kMaxBones = 200;
  static constexpr int kTempVertexBufferSize = 0x20000;
  static constexpr int kMaxTextureStages = 40;

  // Bits of matricesValid.
  enum : int {
    kObjectToWorldValid = 1,
    kWorldToObjectValid = 2,
    kLightProjectionValid = 8,
    kOmniPositionValid = 0x10,
  };

  // Camera and projection ------------------------------------------------------------------
  static float vx, vy, vz;  // camera position in world space
  static float vp, vh, vb;  // its pitch, heading and bank from the last orientation
  // Camera orientation as passed in, row-major; its columns are the camera's right, up
  // and forward axes in world space.
  static float vm1, vm2, vm3, vm4, vm5, vm6, vm7, vm8, vm9;
  // The inverse of the zoom-scaled camera rotation, row-major.
  static float im1, im2, im3, im4, im5, im6, im7, im8, im9;
  static float zoomX, zoomY;
  static float invAspect1, invAspect2;  // 1 / zoomX, 1 / zoomY
  static float nearClip, farClip;
  static int projectionMode;  // 0 perspective, anything else orthographic
  static CXForm cameraToWorld4x4;

  // Window and 2D --------------------------------------------------------------------------
  static float winX1, winY1, winX2, winY2;  // the viewport in pixels
  static float screenSizeX, screenSizeY;    // half the width; minus half the height
  static float screenCenterX, screenCenterY;
  static float scale2D;  // callers' screen units to pixels; always 1
  static float z2d;      // the depth handed to the next 2D primitive
  static int wideScreenFlag;  // 0 standard, 1 and 2 the wide-screen modes (set by the back end)
  static int inCubeMapRender, renderToTextureFlag, inShadowMapRender, inShadowCubeRender;

  // Instance levels: levels 0 to 4 of viewStack are used; vptr is the current one, iptr
  // its index (0 the camera level).
  static SViewStack viewStack[kViewStackSize];
  static SViewStack* vptr;
  static int iptr;

  // Derived matrices, cached under the bits of matricesValid.
  static int matricesValid;
  static CXForm objectToWorld4x4;
  static CXForm worldToObject4x4;
  static CXForm worldToLightWithProjection4x4;
  static CXForm objectToLightWithProjection4x4;
  static CXForm worldToLight4x4;
  static CVector wOmniPos, bOmniPos;
  // Set when the current level's matrices change; cleared when they reach the back end.
  static int newMatrixFlag;

  // Render states ----------------------------------------------------------------------------
  static int polyFlag;      // polygon flags of the caller
  static int basePolyFlag;  // polygon flags always added
  static ESourceBlend srcBlend;
  static int destBlendFlag;
  static int blendFlag;
  static int fogFlag;
  static int alphaRef;
  static EAlphaCmpFunc alphaCmpFunc;
  static EZCmpFunc zCmpFunc;
  static EFillMode fillMode;
  static int cullMode;
  static int clipFlag;
  static int useLighting;
  static EMultiTextureBlend mtb;
  static int m_eRenderMode;  // render mode override read by materials; always -1

  // Colour ------------------------------------------------------------------------------------
  static float constantColorA, constantColorR, constantColorG, constantColorB;
  static uint32_t constantColorARGB;

  // Fog ---------------------------------------------------------------------------------------
  static float fogRed, fogGreen, fogBlue;  // 0..1
  static float fogMin, fogMax, fogMaxValue, invFogMaxMin;

  // Lights: directions the light travels (unit, or zero when off) and colours; ambient.
  static CVector iLightDir[kMaxLights];
  static float lightRed[kMaxLights], lightGreen[kMaxLights], lightBlue[kMaxLights];
  static float ambientRed, ambientGreen, ambientBlue;

  // Where the level passes and the model and mesh renderers park render states around
  // their draws; the device itself never reads them.
  static int saveLightEnable, savePolyType, saveCullMode, saveSrcBlend, saveDestBlend, saveAlphaCompareFunc;
  static float saveFogMin, saveFogMax, saveFogMaxValue;
  static uint32_t saveFogColor;
  static bool allowMaterialRenderStateChanges;

  // Skinning: the bone matrices the back end reads (the device's own table of kMaxBones
  // once setBoneMatrixPalette has filled it), and the last palette given.
  static const SBoneMatrix* theBoneList;
  static int theBoneCount;
  static const CXForm* kludgeBoneList;
  static int kludgeBoneCount;
  static const SBonePalette* kludgeBonePalette;
  // Key under which the current skinned model's vertices are cached; 0 = do not cache.
  static int boneCacheID;

  // Scratch for callers that build vertices for one draw (128 KB, 32-byte aligned, from
  // init on); the lazily made software vertex list.
  static float* tempVertexBuffer;
  static void* vertexListAlloc;
  static void* vertexList;
  static void* vertexListT;

  // Frame, statistics and the render lock -----------------------------------------------------
  static SRenderStats stats;
  static bool demandManagedTextures;
  static bool threadSafeMode;
  static void* mutex;
  static OSThread* currentOwnerThread;
  static OSThread* defaultOwnerThread;
  // Called at the start of every toggle; tests and the movie player hook the frame's end.
  static void (*toggleCallback)();
  // Whether toggle services the controllers and the loaders (idleCheck).
  static bool idleCheckOnToggle;

  // Lifetime ------------------------------------------------------------------------------------
  // Makes the calling thread the current and the default render owner, creates the render
  // mutex, allocates tempVertexBuffer and builds the vertex descriptions. True.
  static bool init();
  // Frees tempVertexBuffer and the software vertex list.
  static void kill();
  // Starts the back end; on success the API mode goes on and every state is put to its
  // working default. False with the back end's message in error, nothing else changed.
  static bool setAcceleration(String& error);
  // Stops the back end and empties its table.
  static void restoreVideoMode();
  static void setValidStates();

  // Camera ----------------------------------------------------------------------------------------
  // The window's corners in pixels, right and bottom exclusive.
  static void setWindow(float x1, float y1, float x2, float y2);
  static void getWindow(float* x1, float* y1, float* x2, float* y2);
  static void setProjectionMode(int mode) { projectionMode = mode; }
  // Takes effect at the next setViewOrientation.
  static void setZoom(float zoom, EZoomMethod method);
  static void setFocalLength(float length, EZoomMethod method) { setZoom(length / 18.0f, method); }
  static void setZoomValues(float zx, float zy);
  // Takes effect at the next setViewOrientation; reaches the current level at setOrigin.
  static void setViewPosition(const CVector& position);
  // Both write the current level: callers set the camera with no instance level pushed.
  static void setViewOrientation(const CEulerAngles& angles);
  static void setViewOrientation(const CMatrix& orientation);
  // World space less the origin becomes the object space of the current level.
  static void setOrigin(const CVector& origin);
  static void setNearFarClippingPlane(float nearPlane, float farPlane);
  static CEulerAngles getViewOrientation() { return CEulerAngles(vp, vh, vb); }
  static void getViewOrientation(CMatrix* out);
  static CVector getViewVector() { return vptr->m_vViewPosition; }
  static CVector getOrigin() { return CVector(vx, vy, vz) - vptr->m_vViewPosition; }
  static void getExternalFrameBufferSize(float* width, float* height);
  static float getPixelAspectRatio();

  // Instance levels ----------------------------------------------------------------------------
  // Each push makes a new level for an object placed in the current one; a fifth nested
  // push is fatal ("Matrix overflow"). Every push is paired with one instanceRestore.
  static void instance(const CEulerAngles& angles, const CVector& position);
  // With useInverse the view position goes through the true inverse of the matrix, for
  // matrices that carry a scale.
  static void instance(const CMatrix& orientation, const CVector& position, bool useInverse);
  static void instance(const CXForm& xform);
  static void translate(const CVector& offset);
  // At the camera level only: level 1 becomes the object at origin with that orientation.
  static void setOriginAndInstance(const CVector& origin, const CMatrix& orientation);
  // Back to the previous level; at the camera level it is fatal ("Matrix underflow"),
  // since there is no level before it.
  static void instanceRestore();

  // Derived matrices ------------------------------------------------------------------------------
  static const CXForm* getObjectToWorldMatrix();
  static const CXForm* getWorldToObjectMatrix();
  static const CXForm* getObjectToLightMatrixWithProjection();
  // A null projection takes the standard one that maps light space to texture coordinates
  // and depth between the near and far planes.
  static void setWorldToLightMatrix(const float* worldToLight, const float* projection, float nearPlane,
                                    float farPlane);
  static void getOrientationForCubeMapFace(int face, CMatrix* out);

  // Render states ----------------------------------------------------------------------------------
  static void setSrcBlend(ESourceBlend blend);
  static void setDestBlend(int blend);
  // The caller's polygon flags (0x40 depth test, 0x80 depth write) for the next draws.
  static void setPolyType(int flags) { polyFlag = flags; }
  // Fog on (non-zero) or off for the next draws.
  static void setFogEnable(int enable) { fogFlag = enable; }
  static void setAlphaRef(int reference);
  static void setAlphaCompareFunc(EAlphaCmpFunc function);
  static void setZCmpFunc(EZCmpFunc function);
  // Tells the back end only when the mode changes.
  static void setFillMode(EFillMode mode);
  // With g_bInvertCullMode, 0 and 1 swap.
  static void setCullMode(int mode);
  // Clamped to 0..1; the constant colour's alpha.
  static void setOpacity(float alpha);
  // Fog colour 0..255 per channel, start, end and the amount reached at the end.
  static void setFog(int red, int green, int blue, float start, float end, float maximum);
  static uint32_t getFogColor();
  static void setAmbientLight(float red, float green, float blue);
  static void getAmbientLight(float* red, float* green, float* blue);
  static void setShaderGPRAllocation(int registers);
  static void setMaxSpecularPower(float power);
  static void setSelfIlluminationColor(float red, float green, float blue);
  static void setCustomClipPlaneEnable(int plane, bool enable);
  static void setCustomClipPlane(int plane, const CVector& normal, float distance);
  // Constant colour, components 0..1 (not clamped) or packed 0xAARRGGBB; setRGB keeps the
  // alpha.
  static void setRGB(float red, float green, float blue);
  static void setARGB(float alpha, float red, float green, float blue);
  static void setRGB(unsigned int rgb);
  static void setARGB(unsigned int argb);
  static void getARGB(float* alpha, float* red, float* green, float* blue);

  // Texture stages and render targets (render/TextureStages.cpp) ---------------------------
  static int renderToTextureNumber;  // render texture being drawn into
  // A texture coordinate transform may be set in the back end; true after every cache reset.
  static bool textureTransformActive;
  // The device's current texel, opacity and palette pointers; a cache reset clears them.
  static void* texture_base;
  static void* opacity_base;
  static void* texturePal;
  // Forget the stage's slot, then tell the back end.
  static void disableTextureStage(int stage);
  static void invalidateTextureStage(int stage);
  // Stock materials 0 and 1 (defined with the materials).
  static void selectWhiteDiffuseMaterial();
  static void selectWhiteSelfIlluminatedMaterial();
  // Forgets all 40 stages' slots; the back end is not called.
  static void invalidateAllTextureStages();
  static void selectWhiteTexture(int stage);
  static void selectBlackTexture(int stage);
  static void selectBlackCubeTexture(int stage);
  // Caches the stock black cube ("blackcube.tga") unless it is cached; false with the
  // error when that fails. The lighting probes cache it with their cubes.
  static bool cacheBlackCubeTexture(String& error, CStrList& warnings);
  // Copies the stock white handle; nothing for null.
  static void getWhiteTexture(textureStruct* out);
  // Caches the stock white and black textures (errors dropped).
  static void cache2DTextures();
  // Empties the cache and re-creates the render-target entries, under the render lock.
  static void resetTextureCache();
  static void createSpecialTextures();
  static void freeSpecialTextures();
  // Alpha reference 0, clamp 0 on stage 0, no texture transform, stages 12, 21, 6, 20, 23,
  // 1, 13, 22, 10 and 39 disabled, the back end's material selection cleared.
  static void setDefaultMaterialStates();
  // 0 and nothing sent when the mode is the current one; else the back end's answer.
  static int setMultiTextureBlend(EMultiTextureBlend blend);
  static void setTextureClamp(int mode, int stage);
  // Null with a negative stage clears the transform (reaching the back end only while one
  // may be set); otherwise a negative stage is stage 0.
  static void setTextureTransform(const float* matrix, int stage);
  static void setTextureFilterMode(ETextureFilterMode mode, int stage);
  // Fatal when already drawing into a texture, or without the back end's entry.
  static void beginRenderToTexture(int number, int flags);
  // Fatal when not drawing into a texture.
  static void endRenderToTexture();
  // Fatal for the texture being drawn into.
  static void selectRenderTexture(int number, int stage);
  // A rectangle of 0, 0, 0, 0 copies the current window.
  static void copyBackBufferToRenderTexture(int number, float x1, float y1, float x2, float y2,
                                            EMultiTextureBlend blend);
  // Draws the render texture as a 256 by 256 screen quad.
  static void renderRenderTextureToScreen(int number);
  static void endCubeMapRender();
  static void endShadowMapRender();
  static void endShadowCubeRender();

  // The texture cache (render/TextureCache.cpp, render/TextureFile.cpp) ---------------------
  // Selects the handle's texture into the stage; the back end hears of it only when the
  // stage held another slot. Fatal when the handle is not cached (or a stream texture has
  // no data).
  static void texture(textureStruct* handle, int stage);
  // Puts a texture made in memory into the handle's slot (taking its buffers), uploads it
  // and selects it into stage 0.
  static void memoryTexture(textureStruct* handle, SAPITexture* texture);
  // Drops the handle's reference; the texture stays cached.
  static void releaseTexture(textureStruct* handle);
  // Empties the handle's slot (the handle is then marked removed); null only forgets what
  // every stage holds.
  static void removeTextureFromCache(textureStruct* handle);
  // Cached, with no load pending.
  static bool isTextureInCache(textureStruct* handle);
  // Cached, and for a stream texture its data registered.
  static bool isTextureLoaded(textureStruct* handle);
  static bool getTextureFormat(textureStruct* handle, SAPITextureFormat* out);
  // Makes the named texture resident from "art\<name>.tex" and binds the handle; a texture
  // that cannot be loaded becomes the checker placeholder (true, with the reason in the
  // warnings). False, with error, only for a name too long or no memory for the placeholder.
  static bool cacheTexture(textureStruct* handle, String& error, CStrList& warnings);
  // cacheTexture; fatal with its error text when it fails.
  static void cacheTextureUngracefully(textureStruct* handle);
  // Stream textures: the header from the texture's file (fatal when it cannot be loaded),
  // or from a given format.
  static void cacheTextureHeader(textureStruct* handle);
  // The same without the stop: false with the error when the file cannot be loaded.
  static bool cacheTextureHeader(textureStruct* handle, String& error);
  static bool cacheTextureHeader(SAPITextureFormat* format, textureStruct* handle, String& error,
                                 CStrList& warnings);
  static void loadStreamingTexture(textureStruct* handle, uint8_t* data);
  static void freeStreamingTexture(textureStruct* handle);
  static void suspendManagedTextureCacheIO(bool suspend);

  // Drawing --------------------------------------------------------------------------------------
  // Indexed triangle lists, three indices per triangle. Without the back end's entry the
  // three plain forms are fatal (there is no software rendering); the basis form does
  // nothing.
  static void polyList(const SVertex* vertices, int vertexCount, const unsigned short* indices, int triangleCount);
  static void polyList(const SD3DLVertex* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount);
  static void polyList(const SD3DTLVertex* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount);
  static void polyList(const SVertexBasis* vertices, int vertexCount, const unsigned short* indices,
                       int triangleCount);
  // Four vertices per quad, in the layout the description names.
  static void quadList(const CVertexDesc* desc, const void* vertices, int vertexCount);
  // Strip joins consecutive vertices; otherwise they are taken in pairs. Fewer than two
  // vertices draw nothing.
  static void lineList(const SD3DLVertex* vertices, int vertexCount, bool strip);
  // One line in the constant colour.
  static void line(const CVector& a, const CVector& b);
  // 2D rectangles in pixels, corners inclusive, in the constant colour.
  static void boxFill(int x1, int y1, int x2, int y2);
  static void boxOutline(int x1, int y1, int x2, int y2);
  // Rectangles and flags are the back end's.
  static void drawSprite(const int* screenRect, const int* textureRect, int flags);
  // The depth of the next 2D primitive: each call is 0.01 nearer, down to nearClip; every
  // frame starts again at 3.
  static float getNext2DZ();
  // The per-draw globals, without drawing.
  static void setupFlags();
  // Hands the current level to the back end when it changed.
  static void loadMatrix();
  // Room for n 32-byte vertices from the first memory bank; free32 takes null.
  static void* alloc32(int n);
  static void free32(void* block);

  // Point queries (points in the current level's object space) --------------------------
  static void rotatePoint(const float* p, STVertex* out);
  static uint8_t returnCode(const float* p);
  static float rotateZ(const float* p);
  // Projected height of a size at p (null: the level's origin).
  static float getPixelHeight(float size, const float* p);
  // The percentage of the window height that the actor's box (its local box at its
  // position) covers in the current view; nothing is clipped.
  static float getScreenHeightPercent(const CActorBase* actor);
  static bool checkSphereVis(const float* centre, float radius);
  // Screen position and depth back to world space.
  static void screenToWorld(const float* s, float* out);

  // View-volume clipping: the back end clips only against the planes in the mask.
  static void disableClipping();
  static void enableClipping();
  static int getClipEnable() { return clipFlag; }
  // False, telling the back end nothing, when the box lies wholly beyond one plane;
  // otherwise the back end clips against the planes the box crosses.
  static bool setClipping(const CVector& min, const CVector& max);
  static bool setClippingWithFog(const CVector& min, const CVector& max) { return setClipping(min, max); }

  // Lights (indices 0 to 4) ---------------------------------------------------------------
  // A zero vector turns the light off.
  static void setLightVector(const CVector& direction, int n);
  // In the current level's object space.
  static CVector getLightVector(int n);
  static void setLightColor(float red, float green, float blue, int n);
  static void getLightColor(float* red, float* green, float* blue, int n);
  // An index outside 0..4 is fatal.
  static bool isLightActive(int n);
  static void setLightEnable(int enable);
  // out: blue, green, red (each at most 1) and the constant alpha.
  static void lightPoint(const SVertex* vertex, float* out);
  static void setOmniLight(const CVector& position, float radius, float red, float green, float blue);
  static void setOmniLight(const CVector& position, float radius, unsigned int rgb);
  static const CVector* getOmniPosObjectSpace();

  // Skinning ------------------------------------------------------------------------------------
  // Bone i of theBoneList moves vertices given relative to the rest position
  // offsets[palette bone i]; a palette of more than 200 bones is a caller error.
  static void setBoneMatrixPalette(const CXForm* bones, int boneCount, const SBonePalette* palette,
                                   const CVector* offsets);
  static void setLastBoneMatrixPalette(const CXForm*, int, const SBonePalette*, const CVector*) {}

  // Frame -----------------------------------------------------------------------------------
  // Ends the frame and presents it: the toggle callback, the back end's present, the idle
  // check, the frame counters, the 2D depth and the statistics.
  static void toggle();
  static void beginScene();
  static void endScene();
  // Waits until the graphics processor has done everything sent so far.
  static void finishDMA();
  // Bits 1 colour, 2 depth, 4 a third buffer; 0x10 to the constant colour, 0x20 to the fog
  // colour. Without any of 1, 2, 4 and 0x10 nothing is cleared.
  static void clear(int flags);
  // Names the scene or pass that begins, for the back end's frame trace.
  static void traceNote(const char* text);

  // Render lock: only in thread-safe mode. lockMutex is false outside it.
  static void beginThreadsafe() { threadSafeMode = true; }
  static void endThreadsafe() { threadSafeMode = false; }
  static bool lockMutex();
  static void unlockMutex();
  // The calling thread gives up every hold it has on the render lock for the length of a
  // wait (the main thread's disc reads while the loading thread draws), and takes the lock
  // back as often after it. Pause answers the count that resume takes.
  static int pauseRenderLock();
  static void resumeRenderLock(int held);
  static void acquireThreadOwnership();
  static void releaseThreadOwnership();
  static bool isOkToRender();

 private:
  static void gen4x4();
  static void pushLevel();
  static void computeSidePlanes();
  static void preamble();
  static void countDraw(int polygons, int vertices);
  static void packConstantColor();
};

// Keeps the camera for a scope: the view position and orientation, the projection mode,
// the zooms and the near and far planes (not the window). Leaving the scope puts them
// back and rebuilds the current level, the side planes and the back end's projection.
class CSaveMini3DCamera {
 public:
  CSaveMini3DCamera();
  ~CSaveMini3DCamera();
  CSaveMini3DCamera(const CSaveMini3DCamera&) = delete;
  CSaveMini3DCamera& operator=(const CSaveMini3DCamera&) = delete;

 private:
  CVector m_vPosition;
  CMatrix m_oOrientation;
  int m_nProjectionMode;
  float m_fZoomX, m_fZoomY;
  float m_fNearClip, m_fFarClip;
};

// The platform font of the bitmap fonts: this platform has none.
class COSFont {
 public:
  int DrawText(const char*, int, int, unsigned int, unsigned int) { return 0; }
  void flush() {}
};

// The window as integer pixels, right and bottom inclusive.
extern int winX1, winY1, winX2, winY2;
// The constant colour without alpha, and its alpha byte.
extern uint32_t scolor;
extern int gOpacity;
// The fog colour 0..255 per channel and packed 0x00RRGGBB.
extern int fogRed, fogGreen, fogBlue;
extern uint32_t theFogColor32;
// Swaps the two cull modes for mirrored views.
extern bool g_bInvertCullMode;
// Per-draw values the back end reads.
extern uint32_t gPolyFlag;
extern uint32_t gPolyMRGLFlag;
extern int gDestBlendFunction;
// Frames presented since start, and the texture system's frame stamp.
extern int gFrameNumber;
extern int gTextureFrame;

// The stock texture handles of the texture stages.
extern textureStruct whiteTexture;        // "white.tga"
extern textureStruct blackTexture;        // "_swatch_gray_000.tga"
extern textureStruct blackCubeTexture;    // "blackcube.tga"
extern textureStruct renderTextureList[64];  // "renderTexture%d"
extern textureStruct cubeMapList[16];        // "renderCubeMap%d"

// Render-state guards: each keeps one state of the device from its construction and puts it
// back when it ends, so a draw can change states freely and leave them as it found them
// (guards made in order are undone in reverse order).
class CSaveCullMode {
 public:
  CSaveCullMode() : m_nMode(CMini3D::cullMode) {}
  // The stored mode is already swapped for a mirrored view: swap it back before setting.
  ~CSaveCullMode() {
    CMini3D::setCullMode(g_bInvertCullMode && (m_nMode == 0 || m_nMode == 1) ? 1 - m_nMode : m_nMode);
  }
  CSaveCullMode(const CSaveCullMode&) = delete;
  CSaveCullMode& operator=(const CSaveCullMode&) = delete;

 private:
  int m_nMode;
};

class CSavePolyType {
 public:
  CSavePolyType() : m_nFlags(CMini3D::polyFlag) {}
  ~CSavePolyType() { CMini3D::setPolyType(m_nFlags); }
  CSavePolyType(const CSavePolyType&) = delete;
  CSavePolyType& operator=(const CSavePolyType&) = delete;

 private:
  int m_nFlags;
};

class CSaveDestBlend {
 public:
  CSaveDestBlend() : m_nBlend(CMini3D::destBlendFlag) {}
  ~CSaveDestBlend() { CMini3D::setDestBlend(m_nBlend); }
  CSaveDestBlend(const CSaveDestBlend&) = delete;
  CSaveDestBlend& operator=(const CSaveDestBlend&) = delete;

 private:
  int m_nBlend;
};

class CSaveFogEnable {
 public:
  CSaveFogEnable() : m_nFog(CMini3D::fogFlag) {}
  ~CSaveFogEnable() { CMini3D::setFogEnable(m_nFog); }
  CSaveFogEnable(const CSaveFogEnable&) = delete;
  CSaveFogEnable& operator=(const CSaveFogEnable&) = delete;

 private:
  int m_nFog;
};

class CSaveMultiTextureBlend {
 public:
  CSaveMultiTextureBlend() : m_eBlend(CMini3D::mtb) {}
  ~CSaveMultiTextureBlend() { CMini3D::setMultiTextureBlend(m_eBlend); }
  CSaveMultiTextureBlend(const CSaveMultiTextureBlend&) = delete;
  CSaveMultiTextureBlend& operator=(const CSaveMultiTextureBlend&) = delete;

 private:
  EMultiTextureBlend m_eBlend;
};
