// The level's global water: an endless horizontal sheet at the water height whose surface
// moves with a precomputed animation of height frames from the level's ".wdf" file. Around
// the camera it is a grid of 31 by 31 patches of 40 feet (16 cells of 2.5 feet) at five
// levels of detail, with seams stitched where a patch meets a coarser neighbour; beyond
// the grid a flat skirt reaches to the horizon. The same data answers height queries.
//
// The water file: "WDF2", two unused ints, the frame count F, the frame size N (a power of
// two up to 128), the feet per sample unit, then F frames of N rows (z) of N signed bytes
// (x). Main thread only.
#pragma once

#include "core/math/Vector.h"
#include "render/VertexDesc.h"

#include <cstdint>

class CDisplayList;
class CDisplayListScene;
class CInStream;
class CMaterial;
class CMatrix;
class CStrList;
class CVisibilityCamera;
class String;

struct SWaterPatch {
  int m_nTriangleCount;
  uint16_t* m_pnIndices;  // three per triangle
};

struct SPatchInfo {
  int m_nLevel;  // 0 coarsest to 4 finest
  int m_nFlags;  // edges meeting a coarser neighbour: 1 first column, 2 last row, 4 last column, 8 first row
  int m_nVisible;
};

class CWater {
 public:
  static const int kMaxFrameSize = 128;
  static const int kGridSize = 31;       // patches per side of the grid
  static const int kPatchCells = 16;     // cells per patch side
  static const int kLevels = 5;
  static const int kSkirtSide = 21;      // skirt vertices per side
  static const int kSkirtTriangleCapacity = 800;
  static constexpr float kCellSize = 2.5f;

  CWater();
  ~CWater();
  CWater(const CWater&) = delete;
  CWater& operator=(const CWater&) = delete;

  // Reads "sets\<set name>.wdf"; false with the error ("Can't open %s.") when it cannot be
  // opened, else the stream form's result.
  bool loadBinary(const char* setName, String& error);
  // False with the error for a wrong magic, a frame size that is not a power of two from
  // 1 to 128, a negative frame count, and frames cut short; nothing is kept then. A file of
  // no frames is still water.
  bool loadBinary(CInStream& stream, String& error);
  void allocMemory(int frameCount, int frameSize);
  void freeMemory();
  // freeMemory, then the two materials go back to the material cache.
  void kill();
  // The set's water material and "water_refract_mask", looked up and their textures
  // cached; false with the error at the first that fails. A set without a water material
  // name holds neither.
  bool cache(String& error, CStrList& warnings);
  CMaterial* getWaterMaterial() const { return m_poWaterMaterial; }
  CMaterial* getRefractMaskMaterial() const { return m_poRefractMaskMaterial; }
  // Builds the 80 patch index lists, the level distances and the skirt.
  void setupGeometry();
  // One patch's index list for a level (0 to 4) and its edge flags; the triangle count.
  static int buildPatch(SWaterPatch* patch, int level, int flags);
  // The next stored frame, back to the first after the last.
  void process(float dt);
  void setHeight(float height, float = 0.0f) { m_fHeight = height; }
  float getHeightLevel() const { return m_fHeight; }
  // False when water is not present; else the surface height under the point (when out
  // is given).
  bool getHeight(const CVector& point, float* out) const;
  // The surface height under the point, interpolated between the four samples around it
  // (the water height itself for a file of no frames); the lowest y of the set's bounds
  // when water is not present or nothing is loaded.
  float getDynamicHeight(const CVector* point) const;
  // The grid's first patch, each patch's level, visibility and seam flags for a camera
  // (kGridSize² records, row by row).
  void choosePatches(const CVisibilityCamera& camera, SPatchInfo* patches);
  // The stored sample of the current frame at cell (x, z), wrapped into the frame.
  int sample(int x, int z) const;

  // The set has water and this object is enabled.
  bool isPresent() const;
  // The (2^level + 1)² vertices of patch (patchX, patchZ), row by row, for the device's
  // camera: wave heights, normals flattening with distance from the camera cell, the
  // reflection texture coordinates and the water colour with a Fresnel alpha. The count
  // (none for a level outside 0 to 4).
  int fillPatchVertices(int patchX, int patchZ, int level, SVertexBasis* out) const;
  // Draws the water for the scene's camera: the reflection texture, the patches chosen
  // around the camera, then the skirt; nothing while drawing into a texture or with the
  // water switch off. Every device state it changes is restored.
  void render(CDisplayList& list, CDisplayListScene* scene);
  // Render texture 0 gets the reflection: the sky of the first visible room that shows it,
  // mirrored in the water plane (a flat grey without one, or from below the water), then
  // blurred downward by stacked copies. The scene's camera goes back to the device.
  void setupFakeReflectionRenderTexture(CDisplayList& list, CDisplayListScene* scene);
  // Draws the visible patches of the grid (the device lit by the set's water light, the
  // reflection in render texture 0) and then the skirt. The grid's outer border is flat.
  void renderWaterWii(SPatchInfo* patches);
  // The skirt at the origin, in the water colour, its opacity the Fresnel term of the
  // camera's height over the water.
  void renderStillWater(CVector* origin);
  // One horizontal quad around the camera, 1280 feet each way, at the water height plus
  // the offset, in the colour (0xAARRGGBB), its texture repeating every scale feet.
  void renderPlane(unsigned int colour, float offset, float scale);
  // The planes seen against the sky: above the water a fog-coloured plane; under it a
  // black additive plane and a fog-coloured screen quad, then the depth cleared.
  void renderOverSkyBox();
  const SWaterPatch& getPatch(int level, int flags) const { return pat[level][flags]; }
  int getFrameCount() const { return m_nFrameCount; }
  int getFrameSize() const { return m_nFrameSize; }
  int getCurrentFrame() const { return m_nCurrentFrame; }
  int getSkirtTriangleCount() const { return m_nSkirtTriangleCount; }
  const SVertex* getSkirtVertices() const { return m_pSkirtVertices; }
  const uint16_t* getSkirtIndices() const { return m_pnSkirtIndices; }
  int getFirstPatchX() const { return m_nFirstPatchX; }
  int getFirstPatchZ() const { return m_nFirstPatchZ; }

  static int8_t* precomp;
  static float pcMult;
  static SWaterPatch* pat[kLevels];
  static float lodLevel[kLevels];

  uint8_t m_bEnabled;

 private:
  void releaseMaterials();
  // The named material with one reference and its textures cached; false with the error.
  static bool cacheWaterMaterial(const char* name, CMaterial** out, String& error, CStrList& warnings);

  int m_nSkirtVertexCount;
  int m_nSkirtTriangleCount;
  SVertex* m_pSkirtVertices;
  uint16_t* m_pnSkirtIndices;
  int m_nCameraCellX, m_nCameraCellZ;
  float m_fHeight;
  int m_nCurrentFrame;
  int m_nFrameCount;
  int m_nFrameSize;
  int m_nFirstPatchX, m_nFirstPatchZ;
  CMaterial* m_poWaterMaterial;
  CMaterial* m_poRefractMaskMaterial;
};

// The Fresnel reflectance of water for the cosine of the view angle (squared refractive
// index 1.7768888), with the engine's fast square root.
float waterFresnel(float c);

// Reflects the camera in the plane y = height (position and the axes' y components) and
// makes that the device's view.
void setMirrorView(CVector& position, CMatrix& orientation, float height);

extern CWater ourWater;
extern CWater* gWater;
// Turns all water drawing off when 0.
extern uint8_t gRenderGlobalWater;
