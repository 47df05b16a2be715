/*
 * Loads materials, keeps one shared reference-counted list of them and puts a chosen one on the
 * render device. A named request searches the list first and opens a file only on a miss, while
 * embedded bodies and package chunks are read straight from their stream into a new entry. Stock
 * entries carry a marker instead of a count, so they stay until the cache is killed. Dropping the
 * last reference does not free an entry: it waits for the sweep, which also closes the gaps and
 * renumbers the list. Selecting a material writes to the shared state of CMini3D, so the outcome
 * depends on the saved values there as well as on the material.
 */
#include "render/Material.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "platform/gx/GXRenderStates.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

int gDiffuseMapFlag = 1;
int gSpecMapFlag = 1;
int gBumpMapFlag = 1;
bool gRenderSphereMaps = true;

const char* const DEBUG_CHANNEL_MATERIAL = "MATERIAL";
const char* const DEBUG_CHANNEL_MODEL = "MODEL";

float CMaterial::currentTime = 0.0f;

namespace {

const char* const kMaterialFolder = "materials";
const char* const kStockMaterialNames[kStockMaterialCount] = {
    "stock\\white_diffuse", "stock\\white_self_illuminated", "stock\\black", "stock\\heinous",
    "stock\\texture_diffuse"};

// removeUnused, kill and cacheStockMaterials return at once while this is false. The load
// functions do not test it.
bool s_bMaterialCacheInitted = false;
// Slots below this count hold live entries. A slot at or above it is null or holds a spare record
// that newMaterialCacheEntry reuses.
int s_nMaterialCacheUsedCount = 0;
CMaterialCacheEntry* s_apoMaterialCacheList[CMaterialCache::kMaxEntries];
CMaterial* s_apoStockMaterialList[kStockMaterialCount];

// The stage of each texture index, in index order.
const int kMaterialTextureStages[CMaterialGen2::kTextureIndexCount] = {0, 6, 1, 10, 12, 20, 13, 21, 23, 39};

// A body that ends early would leave its fields at stale values: it is a corrupt file.
const char* const kMaterialEndOfFile = "CMaterialGen2::loadBinary - Unexpected end of file";

template <typename T>
bool readMaterialWord(CInStream& stream, T* value, String& error) {
  if (readBinary(stream, value)) return true;
  error = kMaterialEndOfFile;
  return false;
}

// The name is a fixed field of 256 bytes in the file, read whole whatever the length of the text.
// The last byte is forced to zero so that a field without a terminator still ends inside the
// buffer.
bool readMaterialTextureName(CInStream& stream, textureStruct& texture, String& error) {
  char field[CMaterialGen2::kNameSize];
  if (stream.read(field, sizeof field) != static_cast<int>(sizeof field)) {
    error = kMaterialEndOfFile;
    return false;
  }
  field[sizeof field - 1] = 0;
  texture.setName(field);
  return true;
}

// An index outside 0..9 also gives true, so a caller that needs a real slot has to test the index
// itself, as isIndexedTextureEnabled does through the null texture.
bool isMaterialSlotSwitchOn(int index) {
  switch (index) {
    case 0: case 4: case 7: return gDiffuseMapFlag != 0;
    case 1: case 5: case 8: return gSpecMapFlag != 0;
    case 2: case 6: return gBumpMapFlag != 0;
    case 9: return gRenderSphereMaps;
    default: return true;
  }
}

// A new or reused entry at the end of the list, set to defaults, with no reference yet.
CMaterialCacheEntry* newMaterialCacheEntry() {
  // This test has to come before the slot is taken, because index 1024 would lie outside the
  // array.
  if (s_nMaterialCacheUsedCount >= CMaterialCache::kMaxEntries) GTFO("Material cache full!");
  int index = s_nMaterialCacheUsedCount;
  CMaterialCacheEntry*& slot = s_apoMaterialCacheList[index];
  if (slot == nullptr) {
    slot = new (std::nothrow) CMaterialCacheEntry;
    if (slot == nullptr) GTFO("Can't allocate another material");
  }
  // A spare record still has the fields of its last use. setDefaults does not touch cacheIndex and
  // referenceCount, so both are set here as well.
  slot->setDefaults();
  slot->cacheIndex = index;
  slot->referenceCount = 0;
  ++s_nMaterialCacheUsedCount;
  return slot;
}

// A linear search over the used entries, first match wins. Embedded materials keep an empty name,
// so a request for a real name does not find them.
CMaterialCacheEntry* findCachedMaterial(const char* materialName) {
  for (int i = 0; i < s_nMaterialCacheUsedCount; ++i)
    if (__qev_stricmp(s_apoMaterialCacheList[i]->name, materialName) == 0) return s_apoMaterialCacheList[i];
  return nullptr;
}

void setMaterialName(CMaterialGen2& material, const char* materialName) {
  std::snprintf(material.name, sizeof material.name, "%s", materialName ? materialName : "");
}

// Without kExplicitAlphaTest the material's own alphaRef and alphaCompareFunc are ignored, and the
// default compare function is used with the reference the caller passes.
void putMaterialAlphaTest(const CMaterialGen2& material, int fallbackRef) {
  if (material.flags & CMaterialGen2::kExplicitAlphaTest) {
    CMini3D::setAlphaCompareFunc(static_cast<EAlphaCmpFunc>(material.alphaCompareFunc));
    CMini3D::setAlphaRef(material.alphaRef);
  } else {
    CMini3D::setAlphaCompareFunc(eAlphaCmpDefault);
    CMini3D::setAlphaRef(fallbackRef);
  }
}

// Only the colour changes between the two cases; the saved range and maximum are sent again in
// both. The colour is unpacked from 0xRRGGBB: 0x336699 gives 51, 102, 153.
void putMaterialFog(bool black) {
  uint32_t colour = black ? 0 : CMini3D::saveFogColor;
  CMini3D::setFog(static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF), CMini3D::saveFogMin, CMini3D::saveFogMax,
                  CMini3D::saveFogMaxValue);
}

}  // namespace

// CMaterialGen2 -----------------------------------------------------------------------------------

CMaterialGen2::CMaterialGen2() { setDefaults(); }

CMaterialGen2::~CMaterialGen2() {}

// Serves both the constructor and the reuse of cache records, so a new field needs its default
// here or a reused record would keep the previous material's value.
void CMaterialGen2::setDefaults() {
  cachedFlag = 0;
  geometryTypes = 63;
  flags = 0;
  // Bit 0 is clear in 6 (binary 110), so by default select takes the saved polygon type and does
  // not look at bits 1 and 2.
  polyTypeBits = 6;
  name[0] = 0;
  blendMode = 0;
  alphaCompareFunc = 0;
  alphaRef = 0;
  blendType = 0;
  cullMode = 0;
  for (int layer = 0; layer < 3; ++layer) {
    diffuseTexture[layer].setName("");
    specularTexture[layer].setName("");
    bumpTexture[layer].setName("");
  }
  extraTexture.setName("");
  sphereMapTexture.setName("");
  maxSpecularPower = 128.0f;
  embossTexelOffset = 0.01f;
  uvChannels = 0x29500;
  textureClamp = 0;
  selfIlluminationColor = 0xFFFFFFFF;
  textureTransform.reset();
}

bool CMaterialGen2::isTextureSlotSwitchedOn(int index) { return isMaterialSlotSwitchOn(index); }

FastString CMaterialGen2::getDisplayName() const {
  if (name[0] != 0) return FastString("%s", name);
  return FastString("(%s)", diffuseTexture[0].getName());
}

void CMaterialGen2::loadBinary(CInStream& stream) {
  DynamicString error;
  if (!loadBinary(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

// Fields are filled directly as they are read, so after a false return the material is a mix of
// new and earlier values. CMaterialCache::loadBinary sets such an entry back to its defaults.
bool CMaterialGen2::loadBinary(CInStream& stream, String& error) {
  uint32_t version = 0;
  if (!readMaterialWord(stream, &version, error)) return false;
  if (version != kBinaryVersion) {
    error.printf("CMaterialGen2::loadBinary - Wrong version %d.  Should be %d", static_cast<int>(version),
                 static_cast<int>(kBinaryVersion));
    return false;
  }
  if (!skipAssetBuildDependencyList(stream, error)) return false;
  // This is the order in the file, which differs from the index order of getIndexedTexture: the
  // extra texture comes tenth here but has index 3. The third bump name must be read too, or every
  // later field would be taken from the wrong place.
  textureStruct* const order[11] = {&diffuseTexture[0], &specularTexture[0], &bumpTexture[0],
                                    &diffuseTexture[1], &specularTexture[1], &bumpTexture[1],
                                    &diffuseTexture[2], &specularTexture[2], &bumpTexture[2],
                                    &extraTexture,      &sphereMapTexture};
  for (textureStruct* texture : order)
    if (!readMaterialTextureName(stream, *texture, error)) return false;
  // The chain is the layout of the body: || evaluates from left to right and stops at the first
  // failed read. Swapping two terms would swap their values without any error, because all
  // thirteen are read one after another with no tags.
  if (!readMaterialWord(stream, &blendMode, error) || !readMaterialWord(stream, &textureClamp, error) ||
      !readMaterialWord(stream, &flags, error) || !readMaterialWord(stream, &polyTypeBits, error) ||
      !readMaterialWord(stream, &maxSpecularPower, error) || !readMaterialWord(stream, &embossTexelOffset, error) ||
      !readMaterialWord(stream, &uvChannels, error) || !readMaterialWord(stream, &alphaRef, error) ||
      !readMaterialWord(stream, &alphaCompareFunc, error) || !readMaterialWord(stream, &blendType, error) ||
      !readMaterialWord(stream, &cullMode, error) || !readMaterialWord(stream, &selfIlluminationColor, error) ||
      !readMaterialWord(stream, &cachedFlag, error))
    return false;
  if (!textureTransform.loadBinary(stream, error)) return false;
  // Overrides the blend mode from the file, so it has to follow the reads of both words. A
  // material with vertex alpha then gets class 8 from getBlendClass and takes the blended path in
  // select.
  if (flags & kVertexAlpha) blendMode = 8;
  return true;
}

textureStruct* CMaterialGen2::getIndexedTexture(int index) {
  return const_cast<textureStruct*>(static_cast<const CMaterialGen2*>(this)->getIndexedTexture(index));
}

// The third bump texture has no index. Caching, selection and comparison all go through these ten
// indices, so it takes no part in them. Any other index gives null.
const textureStruct* CMaterialGen2::getIndexedTexture(int index) const {
  switch (index) {
    case 0: return &diffuseTexture[0];
    case 1: return &specularTexture[0];
    case 2: return &bumpTexture[0];
    case 3: return &extraTexture;
    case 4: return &diffuseTexture[1];
    case 5: return &specularTexture[1];
    case 6: return &bumpTexture[1];
    case 7: return &diffuseTexture[2];
    case 8: return &specularTexture[2];
    case 9: return &sphereMapTexture;
    default: return nullptr;
  }
}

int CMaterialGen2::getIndexedTextureStage(int index) {
  return index >= 0 && index < kTextureIndexCount ? kMaterialTextureStages[index] : -1;
}

// cache and select both decide by this test. A slot whose switch was off when cache ran has been
// passed over, so turning the switch on later makes select use a texture this material has not
// cached.
bool CMaterialGen2::isIndexedTextureEnabled(int index) const {
  const textureStruct* texture = getIndexedTexture(index);
  return texture != nullptr && texture->getName()[0] != 0 && isMaterialSlotSwitchOn(index);
}

bool CMaterialGen2::cache(String& error, CStrList& warnings) {
  for (int index = 0; index < kTextureIndexCount; ++index)
    if (isIndexedTextureEnabled(index) && !CMini3D::cacheTexture(getIndexedTexture(index), error, warnings))
      return false;
  return true;
}

// For callers that cannot go on without the textures: a failure stops the program. Warnings are
// collected and then dropped.
void CMaterialGen2::cacheUngracefully() {
  DynamicString error;
  CStrList warnings;
  if (!cache(error, warnings)) GTFO("Error caching material.  %s\n", static_cast<const char*>(error));
}

int CMaterialGen2::getBlendClass() const {
  return blendType == 1 || blendType == 2 || blendType == 3 ? 8 : blendMode;
}

CMaterialGen2* gLastMaterial = nullptr;

// Sets textures first, then alpha test and blending, then transform, lighting and culling. It
// raises CMini3D::blendFlag where needed but does not lower it, so a value of 1 from before
// carries over to an opaque material.
void CMaterialGen2::select() {
  if (cachedFlag == 0)
    GTFO("Material '%s' selected for rendering before being cached.", static_cast<const char*>(getDisplayName()));
  for (int index = 0; index < kTextureIndexCount; ++index) {
    int stage = kMaterialTextureStages[index];
    if (isIndexedTextureEnabled(index)) {
      CMini3D::texture(getIndexedTexture(index), stage);
      CMini3D::setTextureClamp(textureClamp, stage);
    } else {
      // Stages of unused slots are turned off explicitly, otherwise a texture bound by the
      // material before would still be drawn on them.
      CMini3D::disableTextureStage(stage);
    }
  }
  if (blendMode == 1) {
    CMini3D::blendFlag = 1;
    // The reference follows the constant alpha so that an object being faded does not drop below
    // its own alpha test: alpha 1.0 gives 248, 0.5 gives 124. The other blend modes pass 0.
    putMaterialAlphaTest(*this, static_cast<int>(248.0f * CMini3D::constantColorA));
  } else {
    if (blendMode == 8) CMini3D::blendFlag = 1;
    putMaterialAlphaTest(*this, 0);
  }
  // When the caller has locked the render states, the blend factors, fog, lighting, polygon type
  // and culling stay as they are. Textures, alpha test, specular power and the texture transform
  // are set regardless.
  if (CMini3D::allowMaterialRenderStateChanges) {
    switch (blendType) {
      case 1:
        CMini3D::blendFlag = 1;
        CMini3D::setSrcBlend(static_cast<ESourceBlend>(0));
        CMini3D::setDestBlend(0);
        putMaterialFog(false);
        break;
      case 2:
        CMini3D::blendFlag = 1;
        CMini3D::setSrcBlend(static_cast<ESourceBlend>(1));
        CMini3D::setDestBlend(1);
        putMaterialFog(true);
        break;
      case 3:
        CMini3D::blendFlag = 1;
        CMini3D::setSrcBlend(static_cast<ESourceBlend>(1));
        CMini3D::setDestBlend(5);
        putMaterialFog(true);
        break;
      case 4:
        CMini3D::blendFlag = 1;
        CMini3D::setSrcBlend(static_cast<ESourceBlend>(1));
        CMini3D::setDestBlend(4);
        putMaterialFog(false);
        break;
      default:
        // The blend factors and fog are written back from the saved values, since the material
        // selected before may have replaced them.
        CMini3D::setSrcBlend(static_cast<ESourceBlend>(CMini3D::saveSrcBlend));
        CMini3D::setDestBlend(CMini3D::saveDestBlend);
        putMaterialFog(false);
        break;
    }
  }
  if (flags & kVertexAlpha) CMini3D::blendFlag = 1;
  CMini3D::setMaxSpecularPower(maxSpecularPower);
  // With any of the low five bits set, the matrix is computed from the clock at the moment of
  // selection. An animated material therefore has to be selected again to move on.
  if (textureTransform.flags & 0x1F) {
    float matrix[8];
    textureTransform.computeTransform(CMaterial::currentTime, matrix);
    CMini3D::setTextureTransform(matrix, -1);
  } else {
    CMini3D::setTextureTransform(nullptr, -1);
  }
  if (CMini3D::allowMaterialRenderStateChanges) {
    // Full white needs no lighting, so the lights go off. The test covers all 32 bits: 0x00FFFFFF
    // takes the next branch and keeps the saved lighting.
    if ((flags & kSelfIlluminated) && selfIlluminationColor == 0xFFFFFFFF) {
      CMini3D::setLightEnable(0);
      CMini3D::setSelfIlluminationColor(1.0f, 1.0f, 1.0f);
    } else if (flags & kSelfIlluminated) {
      CMini3D::setLightEnable(CMini3D::saveLightEnable);
      // The top byte is ignored. 0xFF804020 gives about 0.50, 0.25 and 0.13 for red, green and
      // blue.
      CMini3D::setSelfIlluminationColor(((selfIlluminationColor >> 16) & 0xFF) / 255.0f,
                                        ((selfIlluminationColor >> 8) & 0xFF) / 255.0f,
                                        (selfIlluminationColor & 0xFF) / 255.0f);
    } else {
      CMini3D::setLightEnable(CMini3D::saveLightEnable);
      CMini3D::setSelfIlluminationColor(0.0f, 0.0f, 0.0f);
    }
    if (flags & kTwoSided) {
      if (blendMode > 0) CMini3D::polyFlag &= ~0x80;
      CMini3D::setCullMode(2);
    } else {
      CMini3D::polyFlag = CMini3D::savePolyType;
      CMini3D::setCullMode(CMini3D::saveCullMode);
    }
    // Bit 0 says that the material chooses its own polygon type; bit 1 then becomes 0x40 and bit 2
    // becomes 0x80, with the other bits of polyFlag kept. A value of 5 sets 0x80 and clears 0x40.
    if (polyTypeBits & 1) {
      CMini3D::polyFlag = (CMini3D::polyFlag & ~0xC0) | ((polyTypeBits & 2) ? 0x40 : 0) | ((polyTypeBits & 4) ? 0x80 : 0);
    } else {
      CMini3D::polyFlag = CMini3D::savePolyType;
    }
    // This settles the cull mode. The material's values 1..3 map to device modes 0..2, and 0 means
    // no choice of its own, which leaves it to the two-sided flag or the saved mode.
    if (cullMode >= 1 && cullMode <= 3) CMini3D::setCullMode(cullMode - 1);
    else CMini3D::setCullMode((flags & kTwoSided) ? 2 : CMini3D::saveCullMode);
  }
  if (APImode != 0) APIDLLselectMaterial(this);
  gLastMaterial = this;
}

void CMaterialGen2::selectTransparent() {
  if (blendMode != 0) select();
  else CMaterialCache::getStockMaterial(eStockMaterial_Black)->select();
}

// If either material has a name, the names alone decide, so a named and an unnamed one differ. Two
// unnamed ones are compared by their ten indexed textures and drawing fields; cachedFlag and
// geometryTypes are left out.
bool CMaterialGen2::operator==(const CMaterialGen2& other) const {
  if (name[0] != 0 || other.name[0] != 0) return __qev_stricmp(name, other.name) == 0;
  for (int index = 0; index < kTextureIndexCount; ++index)
    if (__qev_stricmp(getIndexedTexture(index)->getName(), other.getIndexedTexture(index)->getName()) != 0)
      return false;
  return blendMode == other.blendMode && textureClamp == other.textureClamp && flags == other.flags &&
         maxSpecularPower == other.maxSpecularPower && embossTexelOffset == other.embossTexelOffset &&
         uvChannels == other.uvChannels && textureTransform == other.textureTransform &&
         alphaCompareFunc == other.alphaCompareFunc && alphaRef == other.alphaRef &&
         polyTypeBits == other.polyTypeBits && blendType == other.blendType && cullMode == other.cullMode &&
         selfIlluminationColor == other.selfIlluminationColor;
}

// CMaterial -----------------------------------------------------------------------------------------

bool CMaterial::load(const char* materialName, String& error) {
  // Room for the longest name a material can hold: 255 characters, ".mtb" and the terminator make
  // 260 of the 264 bytes.
  char fileName[kNameSize + 8];
  std::snprintf(fileName, sizeof fileName, "%s.mtb", materialName);
  CInStreamFile stream;
  if (!stream.open(kMaterialFolder, fileName, eFileModeBinary)) {
    if (!stream.open(kMaterialFolder, "placeholder.bfm", eFileModeBinary)) {
      error.printf("Can't open '%s\\%s'", kMaterialFolder, fileName);
      return false;
    }
    REDTEXT(DEBUG_CHANNEL_MODEL, "MODEL: *ERROR* '%s' was NOT FOUND! - using placeholder.\n", fileName);
  }
  // This form stops the program on a corrupt body, so a false return from load means only that no
  // file could be opened.
  loadBinary(stream);
  stream.close();
  geometryTypes = 63;
  // The body holds no material name, so it is set here. It is the requested name even when the
  // placeholder file was read, which lets later requests for that name find this entry.
  setMaterialName(*this, materialName);
  return true;
}

// CMini3D's stock selections ----------------------------------------------------------------------

void CMini3D::selectWhiteDiffuseMaterial() {
  CMaterialCache::getStockMaterial(eStockMaterial_WhiteDiffuse)->select();
}

void CMini3D::selectWhiteSelfIlluminatedMaterial() {
  CMaterialCache::getStockMaterial(eStockMaterial_WhiteSelfIlluminated)->select();
}

// CMaterialCache ------------------------------------------------------------------------------------

void CMaterialCache::init() {
  // The names are loaded in the order of EStockMaterial, since getStockMaterial uses the enum
  // value as the index into the list.
  s_bMaterialCacheInitted = true;
  for (int i = 0; i < kStockMaterialCount; ++i) {
    DynamicString error;
    CMaterial* material = loadByName(kStockMaterialNames[i], 63, error);
    if (material == nullptr)
      GTFO("Can't load stock material '%s'.  %s", kStockMaterialNames[i], static_cast<const char*>(error));
    // Replaces the count of 1 that loadByName gave. addReference and removeReference test for this
    // value and leave it alone, and as it is not 0, removeUnused keeps the entry.
    static_cast<CMaterialCacheEntry*>(material)->referenceCount = CMaterialCacheEntry::kStockReferenceCount;
    s_apoStockMaterialList[i] = material;
  }
}

void CMaterialCache::kill() {
  if (!s_bMaterialCacheInitted) return;
  for (CMaterial*& stock : s_apoStockMaterialList) {
    // The marker has to become 0 before the sweep, or removeUnused would keep the stock entries
    // and the check below would stop the program.
    if (stock) static_cast<CMaterialCacheEntry*>(stock)->referenceCount = 0;
    stock = nullptr;
  }
  removeUnused(true);
  // After the sweep the used count is the number of entries whose references were not given back.
  if (s_nMaterialCacheUsedCount > 0)
    GTFO("%d materials left in the material cache.  See debug output for more info.", s_nMaterialCacheUsedCount);
  s_bMaterialCacheInitted = false;
}

void CMaterialCache::cacheStockMaterials() {
  if (!s_bMaterialCacheInitted) return;
  for (int i = 0; i < kStockMaterialCount; ++i) {
    DynamicString error;
    CStrList warnings;
    if (s_apoStockMaterialList[i] && !s_apoStockMaterialList[i]->cache(error, warnings))
      GTFO("Error caching stock material '%s'.  %s", kStockMaterialNames[i], static_cast<const char*>(error));
  }
}

// The pointer comes without a new reference, so the caller has none to return. It holds until
// kill.
CMaterial* CMaterialCache::getStockMaterial(EStockMaterial index) {
  if (index < 0 || index >= kStockMaterialCount || s_apoStockMaterialList[index] == nullptr)
    GTFO("Stock material %d is not loaded", static_cast<int>(index));
  return s_apoStockMaterialList[index];
}

// Null is the only sign of failure: when the first load fails and the placeholder succeeds, error
// still holds the text of the first attempt although an entry is returned.
CMaterial* CMaterialCache::loadByName(const char* materialName, int requestedTypes, String& error) {
  if (CMaterialCacheEntry* found = findCachedMaterial(materialName)) {
    // Any requested bit that the material lacks refuses it. With geometryTypes 63, a request for
    // 63 leaves 0 and passes, while 64 leaves 64 and fails. The test precedes addReference, so a
    // refusal changes no count.
    if (requestedTypes & ~found->geometryTypes) {
      error.printf("The material '%s' doesn't support the requested geometry types.  (Edit the material to enable "
                   "these geometry types.)",
                   materialName);
      return nullptr;
    }
    addReference(found);
    return found;
  }
  // A full cache would stop the program: the name comes from a file, which is refused.
  if (s_nMaterialCacheUsedCount >= kMaxEntries) {
    error = "Material cache full!";
    return nullptr;
  }
  CMaterialCacheEntry* entry = newMaterialCacheEntry();
  entry->referenceCount = 1;
  bool loaded = entry->load(materialName, error);
  if (!loaded) {
    DynamicString placeholderError;
    if (entry->load("placeholder", placeholderError)) {
      REDTEXT(DEBUG_CHANNEL_MATERIAL, "MATERIAL: *ERROR* '%s' was NOT FOUND! - using placeholder.\n", materialName);
      loaded = true;
    } else {
      // Whatever the caller falls back to (the white texture, a layer left undrawn), the
      // disc lacks what it asked for.
      REDTEXT(DEBUG_CHANNEL_MATERIAL, "MATERIAL: *ERROR* '%s' was NOT FOUND!\n", materialName);
    }
  }
  // The same test as for a cached material, made only now because load sets geometryTypes.
  if (loaded && (requestedTypes & ~entry->geometryTypes)) {
    error.printf("The material '%s' doesn't support the requested geometry types.  (Edit the material to enable "
                 "these geometry types.)",
                 materialName);
    loaded = false;
  }
  if (!loaded) {
    entry->setDefaults();
    // Takes the count from 1 back to 0, so that removeUnused can free the entry.
    --entry->referenceCount;
    return nullptr;
  }
  return entry;
}

CMaterial* CMaterialCache::loadByName(const char* materialName, int requestedTypes, char* errorText) {
  DynamicString error;
  CMaterial* material = loadByName(materialName, requestedTypes, error);
  if (material == nullptr && errorText != nullptr) std::strcpy(errorText, error);
  return material;
}

CMaterial* CMaterialCache::loadBinary(CInStream& stream, int requestedTypes) {
  DynamicString error;
  CMaterial* material = loadBinary(stream, requestedTypes, error);
  if (material == nullptr) GTFO("%s", static_cast<const char*>(error));
  return material;
}

// Reads either form of reference, told apart by the first byte, which is only peeked at: not zero
// starts a name, zero starts an embedded body. Named materials are shared through loadByName,
// while each embedded body gets an entry of its own.
CMaterial* CMaterialCache::loadBinary(CInStream& stream, int requestedTypes, String& error) {
  int next = stream.peek();
  if (next < 0) {
    error = "CMaterialCache::loadBinary - Unexpected end of file";
    return nullptr;
  }
  if (next != 0) {
    FastString materialName;
    if (!materialName.readBinary(stream, -4)) {
      error = "CMaterialCache::loadBinary - Unexpected end of file";
      return nullptr;
    }
    // A material holds a name of fewer than kNameSize characters: a longer one names none.
    const size_t nameLength = std::strlen(materialName);
    if (nameLength >= static_cast<size_t>(CMaterialGen2::kNameSize)) {
      error.printf("CMaterialCache::loadBinary - a material name of %zu characters, the most is %d", nameLength,
                   CMaterialGen2::kNameSize - 1);
      return nullptr;
    }
    DynamicString loadError;
    CMaterial* material = loadByName(materialName, requestedTypes, loadError);
    if (material == nullptr)
      error.printf("Can't cache material '%s'.  %s", static_cast<const char*>(materialName),
                   static_cast<const char*>(loadError));
    return material;
  }
  // The zero that marks an embedded body is a whole 32-bit word. It must be consumed here, because
  // the body's reader expects the version next.
  uint32_t zero = 0;
  if (!readBinary(stream, &zero)) {
    error = "CMaterialCache::loadBinary - Unexpected end of file";
    return nullptr;
  }
  CMaterialCacheEntry* entry = newMaterialCacheEntry();
  if (!entry->loadBinary(stream, error)) {
    // The entry goes back at once (its record stays for the next entry to reuse).
    entry->setDefaults();
    // The new entry was appended last, so lowering the count is enough to give it back: with index
    // 12 the count goes from 13 to 12, and slot 12 keeps the record for the next call.
    if (entry->cacheIndex == s_nMaterialCacheUsedCount - 1) --s_nMaterialCacheUsedCount;
    return nullptr;
  }
  entry->referenceCount = 1;
  return entry;
}

void CMaterialCache::addReference(CMaterial* material) {
  if (material == nullptr) GTFO("CMaterialCache::addReference - can't add reference to NULL material!");
  // The cast holds only for materials the cache created. One built elsewhere has no count to
  // change.
  CMaterialCacheEntry* entry = static_cast<CMaterialCacheEntry*>(material);
  if (entry->referenceCount != CMaterialCacheEntry::kStockReferenceCount) ++entry->referenceCount;
}

// At 0 the entry stays in the list with its data, and loadByName can still hand it out again,
// until removeUnused runs.
void CMaterialCache::removeReference(CMaterial* material) {
  if (material == nullptr) return;
  CMaterialCacheEntry* entry = static_cast<CMaterialCacheEntry*>(material);
  if (entry->referenceCount != CMaterialCacheEntry::kStockReferenceCount) --entry->referenceCount;
}

// The argument has no effect. Pointers to entries that are kept stay good, but their cacheIndex
// may change: if entry 1 of 0..2 is freed, entry 2 becomes 1.
void CMaterialCache::removeUnused(bool) {
  if (!s_bMaterialCacheInitted) return;
  s_nMaterialCacheUsedCount = 0;
  // Runs over all slots and not just the used ones, so that spare records above the count, which
  // have no references, are freed too.
  for (int i = 0; i < kMaxEntries; ++i) {
    CMaterialCacheEntry* entry = s_apoMaterialCacheList[i];
    s_apoMaterialCacheList[i] = nullptr;
    if (entry == nullptr) continue;
    if (entry->referenceCount == 0) {
      delete entry;
      continue;
    }
    entry->cacheIndex = s_nMaterialCacheUsedCount;
    // The write position never passes i, so an entry can be stored in the same array without
    // overwriting one not yet visited.
    s_apoMaterialCacheList[s_nMaterialCacheUsedCount++] = entry;
  }
}

void CMaterialCache::packageHandler__mat(int, const char* chunkName, CInStream& stream) {
  char materialName[96];
  std::snprintf(materialName, sizeof materialName, "%s", chunkName ? chunkName : "");
  // The extension goes before the search, because loadByName is given names without one and must
  // find this entry under the same text.
  removeExtension(materialName);
  // A material already in the cache wins, and the chunk's data is then left unread in the stream.
  if (findCachedMaterial(materialName)) return;
  CMaterialCacheEntry* entry = newMaterialCacheEntry();
  // The entry keeps a count of 0, as nobody uses it yet. A removeUnused before the first
  // loadByName would free it again.
  entry->loadBinary(stream);
  setMaterialName(*entry, materialName);
}

int CMaterialCache::getUsedCount() { return s_nMaterialCacheUsedCount; }

CMaterialCacheEntry* CMaterialCache::getEntry(int index) {
  return index >= 0 && index < s_nMaterialCacheUsedCount ? s_apoMaterialCacheList[index] : nullptr;
}

bool CMaterialCache::isInitted() { return s_bMaterialCacheInitted; }
