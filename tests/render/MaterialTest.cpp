/*
 * Checks materials on their own and in the cache. The first part reads a material body and checks
 * its fields, its comparison rules and the stops on damaged data. The cache part runs on a disc
 * with five stock materials, which fill entries 0 to 4, so the first material a test loads becomes
 * entry 5. A lookup by name that succeeds hands out a reference; the tests give theirs back, and
 * removeUnused then drops the entries nobody holds. Before a material can be selected for drawing
 * it has to be cached, after which select writes texture stages and global blend states.
 */
#include "render/Material.h"

#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "tests/render/MaterialFixture.h"
#include "tests/render/RenderFixtureText.h"
#include "tools/PackageWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Loads over whatever the caller's material already holds, so a test can see which fields the
// loader leaves alone.
void readMaterialBody(const Bytes& bytes, CMaterialGen2& material) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  material.loadBinary(stream);
}

}  // namespace

TEST(MaterialGen2, DefaultsAndBlendClass) {
  CMaterialGen2 material;
  EXPECT_EQ(material.geometryTypes, 63);
  EXPECT_EQ(material.polyTypeBits, 6u);
  EXPECT_EQ(material.uvChannels, 0x29500u);
  EXPECT_EQ(material.maxSpecularPower, 128.0f);
  EXPECT_EQ(material.selfIlluminationColor, 0xFFFFFFFFu);
  struct SCase {
    int blendMode, blendType, blendClass;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {8, 0, 8}, {0, 1, 8}, {0, 2, 8}, {0, 3, 8}, {0, 4, 0}};
  for (const SCase& c : cases) {
    material.blendMode = c.blendMode;
    material.blendType = c.blendType;
    EXPECT_EQ(material.getBlendClass(), c.blendClass) << c.blendMode << "/" << c.blendType;
  }
}

TEST(MaterialGen2, BodyFieldsInFileOrder) {
  SMaterialWriterDesc desc;
  desc.dependencies = {"textures\\a.tga", "b"};
  // The names show the order in the file: diffuse, specular and bump for each of three layers, so
  // index 3 is the second diffuse and 8 the third bump, then the extra texture at 9 and the sphere
  // map at 10.
  for (int i = 0; i < 11; ++i) desc.textures[i] = "tex" + std::to_string(i);
  desc.blendMode = 1;
  desc.textureClamp = 3;
  desc.flags = 0x200001;
  desc.polyTypeBits = 7;
  desc.maxSpecularPower = 32.0f;
  desc.embossTexelOffset = 0.5f;
  desc.uvChannels = 0x15;
  desc.alphaRef = 100;
  desc.alphaCompareFunc = 4;
  desc.blendType = 2;
  desc.cullMode = 3;
  desc.selfIlluminationColor = 0x123456;
  desc.cachedFlag = 9;
  desc.transform.frameColumns = 5;
  Bytes bytes = writeMaterial(desc);
  CMaterialGen2 material;
  // The body carries no name; whoever loads the material sets it, and the loader must not wipe it.
  std::strcpy(material.name, "kept");
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  material.loadBinary(stream);
  // The loader has to stop exactly at the end of the body, because embedded materials are followed
  // by more data in the same stream.
  EXPECT_EQ(stream.tell(), static_cast<int>(bytes.size()));
  EXPECT_STREQ(material.name, "kept");
  EXPECT_STREQ(material.diffuseTexture[0].getName(), "tex0");
  EXPECT_STREQ(material.specularTexture[0].getName(), "tex1");
  EXPECT_STREQ(material.bumpTexture[0].getName(), "tex2");
  EXPECT_STREQ(material.diffuseTexture[1].getName(), "tex3");
  EXPECT_STREQ(material.bumpTexture[2].getName(), "tex8");
  EXPECT_STREQ(material.extraTexture.getName(), "tex9");
  EXPECT_STREQ(material.sphereMapTexture.getName(), "tex10");
  EXPECT_EQ(material.blendMode, 1);
  EXPECT_EQ(material.textureClamp, 3);
  EXPECT_EQ(material.flags, 0x200001u);
  EXPECT_EQ(material.polyTypeBits, 7u);
  EXPECT_EQ(material.maxSpecularPower, 32.0f);
  EXPECT_EQ(material.embossTexelOffset, 0.5f);
  EXPECT_EQ(material.uvChannels, 0x15u);
  EXPECT_EQ(material.alphaRef, 100);
  EXPECT_EQ(material.alphaCompareFunc, 4);
  EXPECT_EQ(material.blendType, 2);
  EXPECT_EQ(material.cullMode, 3);
  EXPECT_EQ(material.selfIlluminationColor, 0x123456u);
  EXPECT_EQ(material.cachedFlag, 9u);
  EXPECT_EQ(material.textureTransform.frameColumns, 5);
  // Vertex alpha forces the vertex-alpha blend.
  desc.flags = 0x80000;
  desc.blendMode = 0;
  // The file says mode 0, but flag 0x80000 turns it into 8 while loading.
  readMaterialBody(writeMaterial(desc), material);
  EXPECT_EQ(material.blendMode, 8);
}

TEST(MaterialGen2, DisplayNameAndEquality) {
  CMaterialGen2 a, b;
  a.diffuseTexture[0].setName("brick.tga");
  // Without a name, the diffuse texture in brackets stands in for it.
  EXPECT_STREQ(a.getDisplayName(), "(brick.tga)");
  b.diffuseTexture[0].setName("BRICK.tga");
  b.cachedFlag = 1;                    // not compared
  b.bumpTexture[2].setName("ignored");  // not compared
  // Unnamed materials are compared by their contents, and texture names without regard to case.
  EXPECT_TRUE(a == b);
  b.alphaRef = 3;
  EXPECT_FALSE(a == b);
  std::strcpy(a.name, "Wall");
  std::strcpy(b.name, "wall");
  // alphaRef still differs here, 3 against the default, but once both have names it is no longer
  // looked at.
  EXPECT_TRUE(a == b);  // named: the names alone decide
  EXPECT_STREQ(a.getDisplayName(), "Wall");
}

namespace {

void readMaterialBytes(const Bytes& bytes) {
  CMaterialGen2 material;
  readMaterialBody(bytes, material);
}

}  // namespace

TEST(MaterialGen2DeathTest, WrongVersionAndEveryTruncationStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SMaterialWriterDesc desc;
  // The message prints the version in decimal: 393242 is the 0x0006001A used below.
  desc.version = 7;
  EXPECT_DEATH(readMaterialBytes(writeMaterial(desc)),
               quoteForDeathTest("CMaterialGen2::loadBinary - Wrong version 7.  Should be 393242"));
  desc.version = 0x0006001A;
  Bytes whole = writeMaterial(desc);
  // The texture names follow at this offset, eleven of 256 bytes, 2816 in all, and the numbers
  // come after them. So names + 300 cuts into the second name and names + 2816 + 10 into the third
  // number.
  const int names = 4 + 20;  // version and an empty dependency list
  // In the version, in the texture names, in the numbers, in the transform.
  for (int cut : {2, names + 300, names + 2816 + 10})
    EXPECT_DEATH(readMaterialBytes(firstBytes(whole, cut)), "CMaterialGen2::loadBinary - Unexpected end of file")
        << cut;
  // Twelve bytes hold the version and 8 of the 20 bytes of the dependency list, so the error comes
  // from the code that skips the list.
  EXPECT_DEATH(readMaterialBytes(firstBytes(whole, 12)), "Corrupt skipping asset build dependency list");
  // This is 56 bytes past the names, far enough that the transform's own reader reports the end.
  EXPECT_DEATH(readMaterialBytes(firstBytes(whole, names + 2872)), "Unexpected end of file reading a 2D transform");
}

using MaterialCache = CMaterialFixture;

TEST_F(MaterialCache, StockMaterialsAreNeverCounted) {
  DynamicString error;
  // The lookup ignores case and takes the backslash for the folder separator, so it finds the
  // stock entry already loaded instead of making a second one.
  CMaterial* stock = CMaterialCache::loadByName("Stock\\White_Diffuse", 1, error);
  ASSERT_EQ(stock, CMaterialCache::getStockMaterial(eStockMaterial_WhiteDiffuse));
  // Materials handed out by the cache are really cache entries, which makes this cast valid; it
  // would not be for a CMaterial made elsewhere.
  auto* entry = static_cast<CMaterialCacheEntry*>(stock);
  // -999 marks an entry outside the counting. Adding and removing references leave it as it is,
  // and removeUnused does not take it for unused.
  EXPECT_EQ(entry->referenceCount, -999);
  CMaterialCache::addReference(stock);
  CMaterialCache::removeReference(stock);
  EXPECT_EQ(entry->referenceCount, -999);
  CMaterialCache::removeUnused(false);
  EXPECT_EQ(CMaterialCache::getUsedCount(), 5);
}

TEST_F(MaterialCache, LoadByNameCountsAndRemoveUnusedCompacts) {
  SMaterialWriterDesc desc;
  writeMaterialFile("wall", desc);
  writeMaterialFile("floor", desc);
  DynamicString error;
  CMaterial* wall = CMaterialCache::loadByName("wall", 1, error);
  CMaterial* floor = CMaterialCache::loadByName("floor", 1, error);
  ASSERT_TRUE(wall && floor);
  // A name already cached gives the same entry and one more reference, so wall needs two releases
  // below.
  EXPECT_EQ(CMaterialCache::loadByName("WALL", 1, error), wall);
  EXPECT_EQ(static_cast<CMaterialCacheEntry*>(wall)->referenceCount, 2);
  EXPECT_STREQ(wall->name, "wall");
  CMaterialCache::removeReference(wall);
  CMaterialCache::removeReference(wall);
  CMaterialCache::removeUnused(false);
  ASSERT_EQ(CMaterialCache::getUsedCount(), 6);
  // Floor moves down from entry 6 to the gap at 5. Its pointer stays good, so holders are not
  // disturbed, but an index kept from before the clean-up would be stale; cacheIndex is brought up
  // to date.
  EXPECT_EQ(CMaterialCache::getEntry(5), floor);
  EXPECT_EQ(static_cast<CMaterialCacheEntry*>(floor)->cacheIndex, 5);
  CMaterialCache::removeReference(floor);
}

// Names come from files (a character's variants name theirs): a name that no longer fits
// is refused with the reason, while names already cached are still found.
TEST_F(MaterialCache, AFullCacheRefusesANewNameInsteadOfStopping) {
  SMaterialWriterDesc desc;
  writeMaterialFile("wall", desc);
  writeMaterialFile("floor", desc);
  DynamicString error;
  CMaterial* wall = CMaterialCache::loadByName("wall", 1, error);
  ASSERT_NE(wall, nullptr);
  const std::vector<CMaterial*> filling = fillMaterialCache();
  ASSERT_EQ(CMaterialCache::getUsedCount(), CMaterialCache::kMaxEntries);
  // The file is on the disc, so the refusal can only come from the lack of room.
  EXPECT_EQ(CMaterialCache::loadByName("floor", 1, error), nullptr);
  EXPECT_STREQ(error, "Material cache full!");
  // This takes a second reference on wall, hence the two releases at the end.
  EXPECT_EQ(CMaterialCache::loadByName("wall", 1, error), wall);
  for (CMaterial* material : filling) CMaterialCache::removeReference(material);
  CMaterialCache::removeReference(wall);
  CMaterialCache::removeReference(wall);
  CMaterialCache::removeUnused(false);
}

namespace {

// What the call printed on the warning channel.
template <class F>
std::string materialWarningsOf(F call) {
  // gtest allows one stderr capture at a time, so the call must not start another. The option goes
  // back to off so that later tests stay quiet.
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  call();
  std::string printed = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  return printed;
}

}  // namespace

// Whatever the caller then draws instead, a material the disc lacks is named on the warning
// channel (a level's check fails on it).
TEST_F(MaterialCache, MissingFilesFallBackOrFail) {
  DynamicString error;
  std::string warned = materialWarningsOf([&] { EXPECT_EQ(CMaterialCache::loadByName("nothing", 1, error), nullptr); });
  EXPECT_STREQ(error, "Can't open 'materials\\nothing.mtb'");
  EXPECT_THAT(warned, ::testing::HasSubstr("[MATERIAL] Material.cpp("));
  EXPECT_THAT(warned, ::testing::HasSubstr("MATERIAL: *ERROR* 'nothing' was NOT FOUND!\n"));
  // The failed entry is emptied: nobody finds it by name again, and it goes at the next
  // clean-up.
  EXPECT_EQ(CMaterialCache::getUsedCount(), 6);
  EXPECT_STREQ(CMaterialCache::getEntry(5)->name, "");
  CMaterialCache::removeUnused(false);
  EXPECT_EQ(CMaterialCache::getUsedCount(), 5);
  // The overload for a plain character buffer has to report the same message.
  char errorText[512];
  EXPECT_EQ(CMaterialCache::loadByName("nothing", 1, errorText), nullptr);
  EXPECT_STREQ(errorText, "Can't open 'materials\\nothing.mtb'");
  CMaterialCache::removeUnused(false);
  // "placeholder.bfm" stands in for a missing file, under the requested name.
  SMaterialWriterDesc placeholder;
  placeholder.alphaRef = 77;
  m_disc.write("materials/placeholder.bfm", writeMaterial(placeholder));
  CMaterial* stand = nullptr;
  warned = materialWarningsOf([&] { stand = CMaterialCache::loadByName("missing", 1, error); });
  ASSERT_NE(stand, nullptr);
  EXPECT_THAT(warned, ::testing::HasSubstr("MODEL: *ERROR* 'missing.mtb' was NOT FOUND! - using placeholder."));
  // A material that is there warns of nothing.
  writeMaterialFile("wall", SMaterialWriterDesc());
  CMaterial* wall = nullptr;
  // The empty string also shows that the warnings from the earlier captures do not carry over.
  EXPECT_EQ(materialWarningsOf([&] { wall = CMaterialCache::loadByName("wall", 1, error); }), "");
  ASSERT_NE(wall, nullptr);
  CMaterialCache::removeReference(wall);
  EXPECT_STREQ(stand->name, "missing");
  EXPECT_EQ(stand->alphaRef, 77);
  CMaterialCache::removeReference(stand);
}

TEST_F(MaterialCache, GeometryTypesAreChecked) {
  writeMaterialFile("wall", SMaterialWriterDesc());
  DynamicString error;
  CMaterial* wall = CMaterialCache::loadByName("wall", 1, error);
  ASSERT_NE(wall, nullptr);
  // The types are bits: the material now offers 1 and the next call asks for 2. The check applies
  // to a material already in the cache too, not just when its file is read.
  wall->geometryTypes = 1;
  EXPECT_EQ(CMaterialCache::loadByName("wall", 2, error), nullptr);
  EXPECT_STREQ(error,
               "The material 'wall' doesn't support the requested geometry types.  (Edit the material to enable these "
               "geometry types.)");
  // One release, for the one load that succeeded.
  CMaterialCache::removeReference(wall);
}

TEST_F(MaterialCache, PackageChunksHoldNoReference) {
  SMaterialWriterDesc desc;
  desc.alphaRef = 5;
  std::vector<SPackageWriterChunk> chunks = {{"_mat", "wall.mtb", writeMaterial(desc)}};
  // The same name with a different alphaRef, so the value found later tells which of the two
  // chunks was kept.
  desc.alphaRef = 6;
  chunks.push_back({"_mat", "wall.mtb", writeMaterial(desc)});
  Bytes package = writePackage(chunks);
  // The handlers are registered globally, so the list is emptied before the test and again after
  // it.
  clearPackageLoadHandlers();
  addPackageLoadHandler("_mat", CMaterialCache::packageHandler__mat);
  CInStreamMemory stream(package.data(), static_cast<int>(package.size()));
  char error[512] = "";
  ASSERT_TRUE(loadPackage(stream, error)) << error;
  clearPackageLoadHandlers();
  ASSERT_EQ(CMaterialCache::getUsedCount(), 6);
  CMaterialCacheEntry* wall = CMaterialCache::getEntry(5);
  // The chunk's name loses its extension, so that loadByName finds the entry under the plain name.
  EXPECT_STREQ(wall->name, "wall");
  EXPECT_EQ(wall->alphaRef, 5);  // the second chunk is ignored
  // Loading a package makes nobody an owner: a removeUnused at this point would drop the material.
  // The loadByName below takes the first reference.
  EXPECT_EQ(wall->referenceCount, 0);
  DynamicString loadError;
  EXPECT_EQ(CMaterialCache::loadByName("wall", 1, loadError), wall);
  CMaterialCache::removeReference(wall);
  CMaterialCache::removeUnused(false);
  EXPECT_EQ(CMaterialCache::getUsedCount(), 5);
}

TEST_F(MaterialCache, EmbeddedReferencesByNameOrBody) {
  writeMaterialFile("wall", SMaterialWriterDesc());
  CBinaryWriter out;
  // A reference starts with a name. If there is one, the material is looked up by it; an empty
  // one, written below as length 0, means that the body follows in the stream.
  out.putString("wall", 4);
  out.put32(0);
  SMaterialWriterDesc body;
  body.textures[0] = "inline.tga";
  writeMaterialBody(out, body);
  CInStreamMemory stream(out.bytes().data(), static_cast<int>(out.size()));
  // Both calls read from the one stream in turn, so the first has to stop exactly behind its name
  // or the second would start in the wrong place.
  CMaterial* named = CMaterialCache::loadBinary(stream, 1);
  CMaterial* embedded = CMaterialCache::loadBinary(stream, 1);
  EXPECT_STREQ(named->name, "wall");
  EXPECT_STREQ(embedded->getDisplayName(), "(inline.tga)");
  EXPECT_EQ(static_cast<CMaterialCacheEntry*>(embedded)->referenceCount, 1);
  EXPECT_EQ(stream.tell(), static_cast<int>(out.size()));
  CMaterialCache::removeReference(named);
  CMaterialCache::removeReference(embedded);
}

// A reference whose name no material can hold is refused with the loader's error (a
// fuzzed one of 3000 characters once overran the message it was quoted in).
TEST_F(MaterialCache, AReferenceNameLongerThanAMaterialHoldsIsRefused) {
  const struct {
    size_t nLength;
    const char* szError;
  } cases[] = {
      {255, "Can't cache material '"},
      {256, "CMaterialCache::loadBinary - a material name of 256 characters, the most is 255"},
      {3000, "CMaterialCache::loadBinary - a material name of 3000 characters, the most is 255"},
  };
  for (const auto& c : cases) {
    CBinaryWriter out;
    out.putString(std::string(c.nLength, 'n'), 4);
    CInStreamMemory stream(out.bytes().data(), static_cast<int>(out.size()));
    DynamicString error;
    EXPECT_EQ(CMaterialCache::loadBinary(stream, 1, error), nullptr) << c.nLength;
    // rfind from position 0 is a test for a beginning; the first message goes on with the long
    // name, which is not spelled out here.
    EXPECT_EQ(std::string(error).rfind(c.szError, 0), 0u) << static_cast<const char*>(error);
  }
}

TEST_F(MaterialCache, CacheAndSelectPutTexturesOnTheirStages) {
  SMaterialWriterDesc desc;
  desc.textures[0] = "d0.tga";
  // Index 3 is the second diffuse texture and 10 the sphere map, in the order of the material
  // file.
  desc.textures[3] = "d1.tga";
  desc.textures[10] = "sphere.tga";
  desc.textures[8] = "bump2.tga";  // kept, never used
  writeMaterialFile("wall", desc);
  DynamicString error;
  CStrList warnings;
  CMaterial* wall = CMaterialCache::loadByName("wall", 1, error);
  ASSERT_TRUE(wall->cache(error, warnings)) << static_cast<const char*>(error);
  // Caching passes over the third bump texture although the file names one, so it takes up no
  // slot.
  EXPECT_FALSE(CMini3D::isTextureInCache(&wall->bumpTexture[2]));
  wall->select();
  // Slot 0 stands for no texture, so the comparisons below would prove little without this.
  ASSERT_GT(wall->diffuseTexture[0].m_nSlot, 0);
  EXPECT_EQ(currentSlot[0], wall->diffuseTexture[0].m_nSlot);
  EXPECT_EQ(currentSlot[12], wall->diffuseTexture[1].m_nSlot);
  EXPECT_EQ(currentSlot[39], wall->sphereMapTexture.m_nSlot);
  // The material has no texture for this stage; select writes 0 there instead of leaving what the
  // last material put in.
  EXPECT_EQ(currentSlot[6], 0);
  // With diffuse maps switched off, the two diffuse stages are emptied and the sphere map stays.
  // The flag is global, so it goes back on before anything is checked.
  gDiffuseMapFlag = 0;
  wall->select();
  gDiffuseMapFlag = 1;
  EXPECT_EQ(currentSlot[0], 0);
  EXPECT_EQ(currentSlot[12], 0);
  EXPECT_EQ(currentSlot[39], wall->sphereMapTexture.m_nSlot);
  for (textureStruct* texture : {&wall->diffuseTexture[0], &wall->diffuseTexture[1], &wall->sphereMapTexture})
    CMini3D::removeTextureFromCache(texture);
  CMaterialCache::removeReference(wall);
}

TEST_F(MaterialCache, SelectSetsBlendAndAlphaStates) {
  struct SCase {
    int blendMode, blendType;
    uint32_t flags;
    // The first four are what select should leave behind. The material's own alphaRef is 50
    // throughout, yet it shows up only in the last row, where flag 0x400000 asks for the alpha
    // test.
    int src, dest, blendFlag, alphaRef;
  } cases[] = {
      {1, 0, 0, 0, 0, 1, 124},          // alpha reference from half the constant alpha
      {8, 0, 0, 0, 0, 1, 0},
      {0, 2, 0, 1, 1, 1, 0},            // additive
      {0, 3, 0, 1, 5, 1, 0},
      {0, 4, 0, 1, 4, 1, 0},
      {0, 0, 0x400000, 0, 0, 0, 50},    // explicit alpha test
  };
  CMaterialGen2 material;
  // Set by hand in place of a call to cache, since select stops the program on a material that was
  // not cached.
  material.cachedFlag = 1;
  material.alphaRef = 50;
  CMini3D::allowMaterialRenderStateChanges = true;
  for (const SCase& c : cases) {
    material.blendMode = c.blendMode;
    material.blendType = c.blendType;
    material.flags = c.flags;
    // Cleared for each case, so that blending left on by the one before cannot pass for this one's
    // result.
    CMini3D::blendFlag = 0;
    CMini3D::constantColorA = 0.5f;
    material.select();
    EXPECT_EQ(static_cast<int>(CMini3D::srcBlend), c.src) << c.blendMode << "/" << c.blendType;
    EXPECT_EQ(CMini3D::destBlendFlag, c.dest) << c.blendMode << "/" << c.blendType;
    EXPECT_EQ(CMini3D::blendFlag, c.blendFlag) << c.blendMode << "/" << c.blendType;
    EXPECT_EQ(CMini3D::alphaRef, c.alphaRef) << c.blendMode << "/" << c.blendType;
  }
  // Both are globals that other tests draw with.
  CMini3D::constantColorA = 1.0f;
  CMini3D::blendFlag = 0;
}

namespace {

void selectUncached() {
  CMaterialGen2 material;
  // The name is there for the message, which quotes it to tell which material was at fault.
  std::strcpy(material.name, "raw");
  material.select();
}

}  // namespace

TEST(MaterialDeathTest, SelectBeforeCacheAndAddReferenceToNullStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(selectUncached(), "Material 'raw' selected for rendering before being cached.");
  EXPECT_DEATH(CMaterialCache::addReference(nullptr),
               "CMaterialCache::addReference - can't add reference to NULL material!");
}
