// The game base's reset of its caches, step by step: each cache holds one entry that no level
// holds any more (a texture, an effect, a model, a font, a deformable model, a skeleton, an
// animation file, a soft-body file, a cinematic, a material, a subtitle set, a character info,
// a physics definition file), the video screens' manager lists a screen, the debug draw queue
// a line, the back end its special textures, and the sound engine has cached sounds to drop;
// one reset leaves each of them empty.
#include "actors/VideoToTextureGizmo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/DeformableModelCache.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/SkeletalSimFileCache.h"
#include "anim/SkeletonCache.h"
#include "core/CString.h"
#include "effects/Lumivex.h"
#include "framework/EditorTools.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "framework/subtitles/SubtitleCache.h"
#include "io/MemoryStream.h"
#include "kits/sound/SoundKitHost.h"
#include "physics/PhysicsObjectDef.h"
#include "platform/gx/RenderTextures.h"
#include "platform/sound/SoundEngine.h"
#include "render/BackEndTable.h"
#include "render/BitFont.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/ModelInstance.h"
#include "render/ParticleFx.h"
#include "render/SpecialTextures.h"
#include "tests/framework/LevelFixture.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/EffectWriter.h"
#include "tools/MaterialWriter.h"
#include "tools/SoundBankWriter.h"
#include "tools/TextureWriter.h"

#include <string>

namespace {

class CGameBaseCacheResetTest : public CLevelFixture {
 public:
  // What the texture cache and the video screens' manager are given to hold.
  textureStruct m_oTexture;
  CVideoToTextureGizmo m_oScreen;

 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse", "probe"})
      m_disc.write(std::string("materials/") + (std::string(name) == "probe" ? "" : "stock/") + name + ".mtb",
                   writeMaterial(SMaterialWriterDesc()));
    m_disc.write("art/probe.tex", writeTextureFile(STextureFileDesc()));
    m_disc.write("fx/probe.lxb", writeEffectFile(SLxbEffect()));
    m_disc.write("skeletal/probe.sbs", "soft body");
    m_disc.write("sound/GeneratedSoundBanks/Wii/Init.bnk", writeSoundBank("Init.bnk", {}));
    m_disc.write("sound/GeneratedSoundBanks/Wii/Global.bnk", writeSoundBank("Global.bnk", {}));
    ASSERT_TRUE(game().init());
    CMaterialCache::init();
    gLumivex.init();
    ASSERT_TRUE(gSound->init(nullptr, false));
    // The back end's special textures, made and freed as the game makes and frees them.
    DynamicString error;
    loadDLL(error);
    gSpecialTextures.m_nCount = 1;
    gSpecialTextures.m_anWidth[0] = gSpecialTextures.m_anHeight[0] = 64;
  }
  void TearDown() override {
    gSpecialTextures.m_nCount = 0;
    CMini3D::freeSpecialTextures();
    unloadDLL();
    gVideoToTextureGizmoManager->reset();
    gSound->kill();
    gLumivex.kill();
    game().kill();
    CMaterialCache::kill();
    CLevelFixture::TearDown();
  }
};

// One step of the reset: what puts an entry in its cache, and how many it holds.
struct SCacheResetStep {
  const char* szStep;
  void (*pfnFill)(CGameBaseCacheResetTest& test);
  int (*pfnHeld)(CGameBaseCacheResetTest& test);
};

// The caches that give out an empty entry of their own: one entry nobody holds.
template <auto pfnAlloc>
void cacheResetAlloc(CGameBaseCacheResetTest&) {
  DynamicString error;
  EXPECT_NE(pfnAlloc(error), nullptr) << static_cast<const char*>(error);
}

template <auto pfnCount>
int cacheResetCount(CGameBaseCacheResetTest&) {
  return pfnCount();
}

int cacheResetMaterialsNamed(const char* szName) {
  int count = 0;
  for (int i = 0; i < CMaterialCache::getUsedCount(); ++i)
    count += __qev_stricmp(CMaterialCache::getEntry(i)->name, szName) == 0 ? 1 : 0;
  return count;
}

int cacheResetTextureSlotsNamed(const char* szName) {
  int count = 0;
  for (int i = 1; i < slotCountUsed; ++i) count += __qev_stricmp(slotList[i].m_szName, szName) == 0 ? 1 : 0;
  return count;
}

const SCacheResetStep kCacheResetSteps[] = {
    {"physics definitions",
     [](CGameBaseCacheResetTest&) { physicsFileCacheList[physicsFileCacheCount++] = new CPhysicsFile; },
     [](CGameBaseCacheResetTest&) { return physicsFileCacheCount; }},
    {"character infos",
     [](CGameBaseCacheResetTest&) {
       SCharacterInfoDesc info;
       info.name = "probe";
       const Bytes bytes = writeCharacterInfo(info);
       CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
       CCharacterInfoManager::packageHandler__cib(0, "probe.cib", stream);
     },
     cacheResetCount<&CCharacterInfoManager::getCount>},
    {"texture cache",
     [](CGameBaseCacheResetTest& test) {
       test.m_oTexture.setName("probe.tga");
       DynamicString error;
       CStrList warnings;
       EXPECT_TRUE(CMini3D::cacheTexture(&test.m_oTexture, error, warnings)) << static_cast<const char*>(error);
     },
     [](CGameBaseCacheResetTest&) { return cacheResetTextureSlotsNamed("probe.tga"); }},
    {"effect cache",
     [](CGameBaseCacheResetTest&) {
       DynamicString error;
       CStrList warnings;
       EXPECT_TRUE(gFx.cacheEffect("probe", error, warnings)) << static_cast<const char*>(error);
     },
     [](CGameBaseCacheResetTest&) { return gLumivex.getCachedEffectCount(); }},
    {"models", cacheResetAlloc<&CModelCache::allocFromCache>, cacheResetCount<&CModelCache::getUsedCount>},
    {"fonts", cacheResetAlloc<&CFontCache::allocFromCache>, cacheResetCount<&CFontCache::getUsedCount>},
    {"deformable models", cacheResetAlloc<&CDeformableModelCache::allocFromCache>,
     cacheResetCount<&CDeformableModelCache::getUsedCount>},
    {"skeletons", cacheResetAlloc<&CSkeletonCache::allocFromCache>, cacheResetCount<&CSkeletonCache::getUsedCount>},
    {"animation files", cacheResetAlloc<&CSkeletalAnimationFileCache::allocFromCache>,
     cacheResetCount<&CSkeletalAnimationFileCache::getUsedCount>},
    {"soft-body and cloth files",
     [](CGameBaseCacheResetTest&) {
       CInStreamMemory stream(nullptr, 0);
       DynamicString error;
       EXPECT_TRUE(CSkeletalSimFileCache::cache("probe.sbs", stream, error)) << static_cast<const char*>(error);
     },
     cacheResetCount<&CSkeletalSimFileCache::getCount>},
    {"cinematics",
     [](CGameBaseCacheResetTest&) { gStreamingCinematList[gStreamingCinematCount++] = new CStreamingCinemat; },
     [](CGameBaseCacheResetTest&) { return gStreamingCinematCount; }},
    {"materials",
     [](CGameBaseCacheResetTest&) {
       DynamicString error;
       CMaterial* material = CMaterialCache::loadByName("probe", 0, error);
       EXPECT_NE(material, nullptr) << static_cast<const char*>(error);
       CMaterialCache::removeReference(material);
     },
     [](CGameBaseCacheResetTest&) { return cacheResetMaterialsNamed("probe"); }},
    // The sound engine keeps nothing a test can count but the kit's calls: its prepared
    // events go (and the scripts' cached sounds with them) only when it is asked.
    {"sound banks", [](CGameBaseCacheResetTest&) { AkHostClearCalls(); },
     [](CGameBaseCacheResetTest&) {
       return AkHostGetCallsStartingWith("SoundEngine::ClearPreparedEvents").empty() ? 1 : 0;
     }},
    {"video screens",
     [](CGameBaseCacheResetTest& test) { gVideoToTextureGizmoManager->m_oGizmos.add(&test.m_oScreen); },
     [](CGameBaseCacheResetTest&) { return gVideoToTextureGizmoManager->m_oGizmos.getCount(); }},
    {"debug shapes",
     [](CGameBaseCacheResetTest&) { gEd.queueLine(CVector(0, 0, 0), CVector(1, 0, 0), 0xffffffffu, 100, "probe"); },
     [](CGameBaseCacheResetTest&) { return gEd.getQueuedRenderCallCount(); }},
    {"special textures", [](CGameBaseCacheResetTest&) { CMini3D::createSpecialTextures(); },
     [](CGameBaseCacheResetTest&) { return renderTextureCount; }},
    {"subtitles",
     cacheResetAlloc<&CSubtitleCache::allocFromCache>,
     [](CGameBaseCacheResetTest&) { return CSubtitleCache::cacheUsedCount; }},
};

TEST_F(CGameBaseCacheResetTest, EachCacheLetsGoOfWhatNoLevelHolds) {
  ASSERT_EQ(sizeof(kCacheResetSteps) / sizeof(kCacheResetSteps[0]), 17u);
  for (const SCacheResetStep& step : kCacheResetSteps) {
    step.pfnFill(*this);
    EXPECT_GT(step.pfnHeld(*this), 0) << step.szStep << " holds its entry before the reset";
  }
  game().resetCaches();
  for (const SCacheResetStep& step : kCacheResetSteps)
    EXPECT_EQ(step.pfnHeld(*this), 0) << step.szStep << " still held after the reset";
}

}  // namespace
