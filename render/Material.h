// Materials: how a mesh is drawn. Up to ten textures on fixed stages, how the result
// blends with the frame, alpha testing, culling, self-illumination, the highest specular
// power, an animated texture transform and the switches the back end reads.
//
// Materials come from ".mtb" files in "materials", from "_mat" package chunks, or
// embedded in model files, and live in one cache of at most 1024 reference-counted
// entries. Five stock materials are loaded at start-up and never counted nor freed.
#pragma once

#include "core/String.h"
#include "render/TextureStruct.h"
#include "render/WaveformControl.h"

#include <cstdint>

class CInStream;
class CStrList;
class CMaterialGen2;
class CMaterialGen3;

// Render switches that may turn a texture slot off; all on by default.
extern int gDiffuseMapFlag;
extern int gSpecMapFlag;
extern int gBumpMapFlag;
extern bool gRenderSphereMaps;

extern const char* const DEBUG_CHANNEL_MATERIAL;
extern const char* const DEBUG_CHANNEL_MODEL;

enum EStockMaterial : int {
  eStockMaterial_WhiteDiffuse = 0,
  eStockMaterial_WhiteSelfIlluminated = 1,
  eStockMaterial_Black = 2,
  eStockMaterial_Heinous = 3,
  eStockMaterial_TextureDiffuse = 4,
  kStockMaterialCount = 5,
};

class CMaterialBase {
 public:
  virtual ~CMaterialBase() {}
  virtual CMaterialGen2* getAsMaterialGen2() { return nullptr; }
  virtual CMaterialGen3* getAsMaterialGen3() { return nullptr; }
  virtual FastString getDisplayName() const = 0;
};

class CMaterialGen2 : public CMaterialBase {
 public:
  static constexpr uint32_t kBinaryVersion = 0x0006001A;
  static constexpr int kTextureIndexCount = 10;
  static constexpr int kNameSize = 256;

  // Bits of flags.
  enum : uint32_t {
    kSelfIlluminated = 0x1,
    kFoliageLighting = 0x10000,
    kVertexAlpha = 0x80000,
    kVertexColor = 0x100000,
    kTwoSided = 0x200000,
    kExplicitAlphaTest = 0x400000,
  };

  uint32_t cachedFlag;
  int geometryTypes;
  uint32_t flags;
  uint32_t polyTypeBits;
  char name[kNameSize];
  int blendMode;
  int alphaCompareFunc;
  int alphaRef;
  int blendType;
  int cullMode;
  textureStruct diffuseTexture[3];
  textureStruct specularTexture[3];
  textureStruct bumpTexture[3];  // the third is kept but never used
  textureStruct extraTexture;
  textureStruct sphereMapTexture;
  float maxSpecularPower;
  float embossTexelOffset;
  uint32_t uvChannels;
  int textureClamp;
  uint32_t selfIlluminationColor;
  C2DTransform textureTransform;

  CMaterialGen2();
  // The device's texture cache knows textures by their record: a record that goes must
  // leave it.
  ~CMaterialGen2() override;
  CMaterialGen2* getAsMaterialGen2() override { return this; }
  CMaterialGen3* getAsMaterialGen3() override { return nullptr; }
  // The name, or "(" + the layer-0 diffuse texture's name + ")" for an unnamed material.
  FastString getDisplayName() const override;

  void setDefaults();
  // Whether the renderer's global switches draw texture slot index (slots 0, 4, 7 the
  // diffuse switch, 1, 5, 8 the specular one, 2, 6 the bump one, 9 the sphere maps, 3
  // always).
  static bool isTextureSlotSwitchedOn(int index);
  // Reads a material body from its version on; the name is left alone. A wrong version,
  // and a body that ends early, stop the program.
  void loadBinary(CInStream& stream);
  // The same, false with that message instead of stopping.
  bool loadBinary(CInStream& stream, String& error);
  // Caches the textures of the enabled slots in index order; the first failure is
  // returned (later slots are not tried).
  bool cache(String& error, CStrList& warnings);
  void cacheUngracefully();
  // Makes the material current on the render device; fatal before cache has run.
  void select();
  // select, or stock material 2 for an opaque material.
  void selectTransparent();
  bool operator==(const CMaterialGen2& other) const;

  // 8 when blendType is 1, 2 or 3, otherwise blendMode: at most 1 draws in the opaque
  // pass, anything else in the transparent one.
  int getBlendClass() const;
  // The texture of an index 0..9 with its stage; whether the slot is named and on.
  textureStruct* getIndexedTexture(int index);
  const textureStruct* getIndexedTexture(int index) const;
  static int getIndexedTextureStage(int index);
  bool isIndexedTextureEnabled(int index) const;
};

class CMaterial : public CMaterialGen2 {
 public:
  // Opens "materials\<name>.mtb" (or "materials\placeholder.bfm" instead) and reads it.
  // False with "Can't open 'materials\<file>'" when neither opens.
  bool load(const char* materialName, String& error);

  // Animation clock of the texture transforms, in seconds.
  static float currentTime;
};

class CMaterialCacheEntry : public CMaterial {
 public:
  static constexpr int kStockReferenceCount = -999;
  int cacheIndex = -1;
  int referenceCount = 0;
};

class CMaterialCache {
 public:
  static constexpr int kMaxEntries = 1024;

  // Loads the five stock materials; fatal when one is missing.
  static void init();
  // Frees everything; fatal when references remain.
  static void kill();
  static void cacheStockMaterials();
  static CMaterial* getStockMaterial(EStockMaterial index);
  // The cached material with one new reference, loaded when needed; null with the error.
  static CMaterial* loadByName(const char* materialName, int geometryTypes, String& error);
  static CMaterial* loadByName(const char* materialName, int geometryTypes, char* errorText);
  // A material reference inside another file (a name or an embedded body); never null.
  static CMaterial* loadBinary(CInStream& stream, int geometryTypes);
  // The same for a file that is outside input: null with the reason (a material that
  // cannot be cached, a body with a wrong version or one that ends early) instead of
  // stopping. A refused body takes no entry.
  static CMaterial* loadBinary(CInStream& stream, int geometryTypes, String& error);
  static void addReference(CMaterial* material);
  static void removeReference(CMaterial* material);
  // Frees every entry without references; the others move to the front in their order.
  static void removeUnused(bool unused);
  static void packageHandler__mat(int tag, const char* chunkName, CInStream& stream);

  static int getUsedCount();
  static CMaterialCacheEntry* getEntry(int index);
  static bool isInitted();
};

// The material selected last; the texture cache's reset and the material-state reset
// clear it.
extern CMaterialGen2* gLastMaterial;
