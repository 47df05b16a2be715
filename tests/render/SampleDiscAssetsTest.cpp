// The sample disc's material, model and font, as the build assembles them.
#include "core/StrList.h"
#include "core/String.h"
#include "render/APITexture.h"
#include "render/BitFont.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "render/TextureCache.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/TestPaths.h"
#include "tests/platform/gx/GXTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The disc's textures go to the real back end.
class SampleDiscAssets : public CGXBackEndTest {};

TEST_F(SampleDiscAssets, TheCrateAndTheFontLoad) {
  std::string previous = DVDHostGetRoot();
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  CMaterialCache::init();
  CModelCache::init();
  {
    CModelInstance crate;
    crate.setModelName("crate");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(crate.cache(error, warnings, false)) << static_cast<const char*>(error);
    const CModel* model = crate.getModelPtr();
    EXPECT_EQ(model->getRenderPartCount(), 1);
    EXPECT_EQ(model->renderParts[0].mesh->m_nFaceCount, 12);
    EXPECT_EQ(model->collisionPartCount, 1);
    EXPECT_STREQ(model->materialPal[0]->name, "crate");
    CXForm top;
    EXPECT_TRUE(crate.getTagToBodyMatrix("top", &top));
  }
  CModelCache::kill();
  CMaterialCache::kill();
  CMini3D::resetTextureCache();
  CBitFont font;
  font.loadFnt("sample.fnt");
  EXPECT_EQ(font.getCharCount(), 94);
  EXPECT_EQ(font.getSpaceWidth(), 8);
  EXPECT_EQ(font.getCharInfo("A")->findKernTo("V"), -0.25f);
  DVDHostSetRoot(previous.c_str());
}

// The game's fonts sit in a folder of "data" and name their pages by that path: each page
// must load from the disc (not the stand-in for a missing texture) and hold every glyph's
// rectangle, or the text draws as bars of the stand-in's checks.
TEST_F(SampleDiscAssets, TheGameFontsFindTheirPages) {
  std::string previous = DVDHostGetRoot();
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  for (const char* name : {"ui\\font_folioBold_28.fnt", "ui\\font_debug.fnt"}) {
    SCOPED_TRACE(name);
    CBitFont font;
    font.loadFnt(name);
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(font.cache(error, warnings)) << static_cast<const char*>(error);
    EXPECT_EQ(warnings.getCount(), 0) << (warnings.getCount() > 0 ? warnings[0] : "");
    SAPITextureFormat format = {};
    ASSERT_TRUE(CMini3D::getTextureFormat(&font.getPage(0), &format));
    EXPECT_EQ(format.m_nWidth, 256);
    for (const char* letter : {"H", "g", "~"}) {
      const SChar* c = font.getCharInfo(letter);
      ASSERT_NE(c, nullptr) << letter;
      EXPECT_LE(c->u1, 1.0f) << letter;
      EXPECT_LE(c->v1, 1.0f) << letter;
      EXPECT_LT(c->u0, c->u1) << letter;
    }
  }
  CMini3D::resetTextureCache();
  DVDHostSetRoot(previous.c_str());
}
