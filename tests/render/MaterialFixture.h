// A disc of its own with the five stock materials, and the material cache up on it.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "render/TextureCache.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <vector>

// Fills the material cache to its last entry with embedded materials of the default
// description; the caller gives back the references it is handed.
inline std::vector<CMaterial*> fillMaterialCache() {
  CBinaryWriter body;
  writeMaterialRef(body, SModelMaterialRef());
  const Bytes embedded = body.bytes();
  std::vector<CMaterial*> filling;
  while (CMaterialCache::getUsedCount() < CMaterialCache::kMaxEntries) {
    CInStreamMemory stream(embedded.data(), static_cast<int>(embedded.size()));
    DynamicString error;
    CMaterial* material = CMaterialCache::loadBinary(stream, 4, error);
    EXPECT_NE(material, nullptr) << static_cast<const char*>(error);
    if (material == nullptr) break;
    filling.push_back(material);
  }
  return filling;
}

class CMaterialFixture : public ::testing::Test {
 protected:
  static const int kMaterialFixtureTextureSlots = 64;

  void SetUp() override {
    const char* const stock[] = {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"};
    for (const char* name : stock) {
      SMaterialWriterDesc desc;
      desc.textures[0] = std::string(name) + ".tga";
      m_disc.write(std::string("materials/stock/") + name + ".mtb", writeMaterial(desc));
    }
    // Materials cache their textures by name; the slot table must be up for them.
    initTexture(kMaterialFixtureTextureSlots);
    CMaterialCache::init();
  }
  void TearDown() override {
    CMaterialCache::kill();
    killTexture();
    CMaterial::currentTime = 0.0f;
  }
  void writeMaterialFile(const std::string& name, const SMaterialWriterDesc& desc) {
    m_disc.write("materials/" + name + ".mtb", writeMaterial(desc));
  }

  CTempDisc m_disc;
};
