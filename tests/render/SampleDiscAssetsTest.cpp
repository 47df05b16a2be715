// The sample disc's material, model and font, as the build assembles them.
#include "core/StrList.h"
#include "core/String.h"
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
