// The immediate-mode render device, in the part the graphics back end relies on: the
// device's current colour, flags, lights, skeleton, view and statistics, and the frame's
// end. Everything is static: there is one device. It reaches the back end only through its
// entry table (render/BackEndTable.h).
#pragma once

#include "core/math/Vector.h"
#include "core/math/XForm.h"

#include <cstdint>

class CMatrix;
class CView;
class textureStruct;

// Frames presented since start.
extern int gFrameNumber;

// One bone of the current skeleton: three rows of rotation with the translation in the
// fourth column.
struct SBoneMatrix {
  float m[3][4];
};

class CMini3D {
 public:
  static const int kMaxLights = 5;
  static const int kTempVertexCount = 4096;  // transformed vertices of 24 bytes
  static const int kMaxTextureStages = 40;
  static const int kMaxCachedTextures = 64;

  // Render flags: depth write 0x80, depth test 0x40; alpha blending and fog switches.
  static int polyFlag;
  static int blendFlag;
  static int fogFlag;
  static int alphaRef;
  static int useLighting;
  static int wideScreenFlag;  // set by the back end: 1 in 16:9
  // Key under which the current skinned model's vertices are cached; 0 = do not cache.
  static int boneCacheID;
  static bool newMatrixFlag;
  static bool idleCheckOnToggle;
  static uint32_t frameCount;

  // The constant colour, as 0..1 floats and as one 0xAARRGGBB word.
  static float constantColorA, constantColorR, constantColorG, constantColorB;
  static int fogRed, fogGreen, fogBlue;
  static float fogMin, fogMax, fogMaxValue;
  static uint32_t constantColorARGB;

  // Counters the back end adds to: triangles, vertices, render packets.
  static int stats[4];

  static CView* vptr;
  static const SBoneMatrix* theBoneList;
  static int theBoneCount;
  // Scratch for one skinned packet's transformed vertices (4096 of 24 bytes).
  static float* tempVertexBuffer;

  // Light directions in world coordinates (zero = the light is off), the omni light's
  // position, the current object's world-to-object transform (null: no object is current)
  // and the projected light's object-to-light projection.
  static CVector lightDirection[kMaxLights];
  static CVector omniPosition;
  static const CXForm* worldToObject;
  static CXForm objectToLightProjection;

  static void (*toggleCallback)();

  static void setARGB(uint32_t argb);
  static void setARGB(float a, float r, float g, float b);
  static void getARGB(float* a, float* r, float* g, float* b);

  // A light above 4 is fatal.
  static bool isLightActive(int light);
  static CVector getLightVector(int light);
  static CVector getOmniPosObjectSpace();
  static const CXForm& getObjectToLightMatrixWithProjection();

  // The depth of the next 2D primitive; each call moves one step nearer, and every frame
  // starts again at the far end.
  static float getNext2DZ();

  // When the view changed, hands it to the back end.
  static void loadMatrix();
  static void invalidateTextureStage(int stage);
  static void setDefaultMaterialStates();

  // The render window in logical pixels; setting it sets the back end's viewport.
  static void getWindow(float* x, float* y, float* width, float* height);
  static void setWindow(float x, float y, float width, float height);
  static void setAlphaRef(int reference);
  // The back end reads polyFlag, blendFlag and fogFlag at every draw, so after a change of
  // them there is nothing further to hand over.
  static void setupFlags();
  // The opacity applied to what is drawn next (the constant colour's alpha).
  static void setOpacity(float alpha);
  // Clears the window: bit 0 colour, bit 1 depth.
  static void clear(int what);
  // Waits until the graphics processor has done everything sent so far.
  static void finishDMA();
  // Fog colour (0 to 255 each) and range.
  static void setFog(int red, int green, int blue, float minimum, float maximum, float maximumValue);
  // Rectangles are x, y, width, height: the source in texels of the texture on stage 0,
  // the destination in screen pixels.
  static void drawSprite(const int* source, const int* destination, int flags);

  // The texture cache, by record. This device keeps which textures are cached and which
  // stage holds which; the image loaders belong to the texture system and are not part of
  // it yet, so a cached texture carries no image and binding it sends nothing to the back
  // end. A full cache refuses further textures (they stay uncached).
  static void cacheTextureUngracefully(textureStruct* texture);
  static bool isTextureInCache(const textureStruct* texture);
  // Unloads the texture; null only forgets what every stage holds.
  static void removeTextureFromCache(textureStruct* texture);
  // Binds a cached texture to a stage; an uncached texture or a bad stage binds nothing.
  static void texture(textureStruct* texture, int stage);
  // The texture the device last bound to the stage, or null.
  static const textureStruct* getStageTexture(int stage);
  static void invalidateAllTextureStages();

  // Ends the frame: the toggle callback, the back end's present (which polls the RESET
  // button), the idle check (controllers, ended threads), the frame counter, and the 2D
  // depth back at the far end.
  static void toggle();

  // Loads the back end's entry table and brings the back end up (a second bring-up of an
  // initialised back end does nothing). False when the back end refuses.
  static bool init();
  // Releases the back end's textures and caches and empties the entry table: from then on
  // the device calls nothing.
  static void kill();

  // Instance levels: the origin of what is drawn at the current level, a push of a
  // rotation and position (the true inverse of the matrix when useInverse), and the pop
  // that returns to the previous level. Every push is paired with one restore.
  static void setOrigin(const CVector& origin);
  static void instance(const CMatrix& matrix, const CVector& position, bool useInverse);
  static void instanceRestore();
};
