// The game's bone-simulation actor: its class as levels place it, the model taken from a
// character info variant picked with the seeded generator, and the set-up errors of a
// missing info, an info without variants and a missing named variant.
#include "game/actors/BoneSimActor.h"

#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/CharacterInfoVariant.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/anim/SkinnedModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tools/CharacterInfoWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// Places bone-simulation actors in a test game and sets them up against two character infos
// written to a temporary disc, one with three variants and one with none. A test calls place(),
// changes the actor's fields if it needs to, and then setUp(), which reads them. The global game
// pointer and the random seed are shared with other tests, so SetUp saves both and TearDown puts
// them back.
class GameBoneSimActor : public CSkinnedModelFixture {
 protected:
  void SetUp() override {
    CSkinnedModelFixture::SetUp();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    OstrelVirtualMachine::init();
    // Parents are registered before the classes derived from them: the ancestors, then the base,
    // then the actor itself.
    registerActorAncestors();
    CBoneSimActorBase::initClass(gActorClassRegistry);
    CBoneSimActor::initClass(gActorClassRegistry);
    SCharacterInfoDesc info;
    info.name = "banners";
    // The order gives the variants their indices: red 0, blue 1, green 2. They share one model, so
    // only the name tells them apart.
    for (const char* name : {"red", "blue", "green"}) {
      SCharacterVariantDesc variant;
      variant.name = name;
      variant.modelName = "figure.bfm";
      variant.parts.resize(1);
      variant.parts[0].name = "cloth";
      info.variants.push_back(variant);
    }
    // Written as .cib under data/, while the actors ask for "props\\banners.cit"; the load has to
    // map one name to the other.
    m_disc.write("data/props/banners.cib", writeCharacterInfo(info));
    SCharacterInfoDesc empty;
    empty.name = "empty";
    m_disc.write("data/props/empty.cib", writeCharacterInfo(empty));
    m_nSeed = gRandomNumber;
  }
  void TearDown() override {
    gRandomNumber = m_nSeed;
    // The level goes while its game still exists, and the old game pointer is restored only after
    // the test game is gone.
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    CCharacterInfoManager::kill();
    OstrelVirtualMachine::kill();
    CSkinnedModelFixture::TearDown();
  }
  // A listed actor of the file without simulations; not yet set up.
  CBoneSimActor* place(const char* info) {
    // The actor is handed to the game's list, and the tests do not delete it themselves.
    CBoneSimActor* actor = new CBoneSimActor;
    actor->setName("Banner");
    actor->modelInstance.setModelName("figure.bfm");
    actor->hasClothSim = 0;
    actor->hasSoftBodySim = 0;
    actor->charInfoFilename = info;
    m_poGame->addActorToList(actor);
    return actor;
  }
  // Differs from the fixture's SetUp only in case. It sets up one actor, passes its error out and
  // drops the warnings.
  static bool setUp(CActor* actor, DynamicString& error) {
    CStrList warnings;
    return actor->setup(error, warnings);
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  uint32_t m_nSeed = 0;
};

}  // namespace

TEST_F(GameBoneSimActor, LevelsPlaceItWithItsCharacterInfoProperty) {
  CEntityClassType& type = CBoneSimActor::registryEntry();
  EXPECT_EQ(gActorClassRegistry->findByClassName("CBoneSimActor"), &type);
  EXPECT_EQ(type.getParent(), &CBoneSimActorBase::registryEntry());
  EXPECT_EQ(type.getLatestVersion(), 4);
  CEntityProperty* property = type.findPropertyByTag("charInfoFilename");
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->m_type, CEntityProperty::kTypeString);
  EXPECT_TRUE(property->hasFlag(CEntityProperty::kFlagMember));
  // This actor never joins the game's list, so the pointer here owns it.
  std::unique_ptr<CEntity> made(type.getFactory()());
  CBoneSimActor* actor = static_cast<CBoneSimActor*>(made.get());
  EXPECT_STREQ(actor->m_variantName, "Random");
  EXPECT_STREQ(actor->charInfoFilename, "");
}

// An empty file name is no error, unlike the name of a file that does not exist.
TEST_F(GameBoneSimActor, WithoutACharacterInfoOnlyTheBaseSetsUp) {
  CBoneSimActor* actor = place("");
  DynamicString error;
  ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
  EXPECT_EQ(actor->m_poVariant, nullptr);
  EXPECT_EQ(actor->m_poCharInfo, nullptr);
}

TEST_F(GameBoneSimActor, TheSeededGeneratorPicksTheVariant) {
  std::set<std::string> seen;
  for (uint32_t seed : {1u, 7u, 12345u, 99999u, 424242u, 8u}) {
    // The expected index is drawn first and the seed then rewound, so set-up draws the same
    // number. This holds only while the variant is the first thing drawn after the rewind: if
    // iRand(0, 2) gives 1, the actor must get blue.
    gRandomNumber = seed;
    const int expected = iRand(0, 2);
    gRandomNumber = seed;
    CBoneSimActor* actor = place("props\\banners.cit");
    DynamicString error;
    ASSERT_TRUE(setUp(actor, error)) << static_cast<const char*>(error);
    ASSERT_NE(actor->m_poVariant, nullptr);
    EXPECT_EQ(actor->m_poVariant, actor->m_poCharInfo->getVariant(expected)) << seed;
    EXPECT_STREQ(actor->modelInstance.getModelName(), "figure.bfm");
    seen.insert(actor->m_poVariant->getName());
  }
  // Guards the choice of seeds: if all six led to one index, a pick that ignored the generator
  // could pass the loop.
  EXPECT_GT(seen.size(), 1u) << "two placed actors may show different variants";
}

TEST_F(GameBoneSimActor, MissingInfoOrVariantFailsWithItsError) {
  struct SCase {
    const char* szInfo;
    const char* szVariant;
    const char* szError;
  };
  // The first case looks only for the missing file's name in the message. An empty variant name
  // gives the same error as "Random", whereas an unknown name is quoted in its own.
  const SCase cases[] = {
      {"props\\nobody.cit", "Random", "nobody"},
      {"props\\empty.cit", "Random", "Error finding valid variant in cit file 'props\\empty.cit'"},
      {"props\\empty.cit", "", "Error finding valid variant in cit file 'props\\empty.cit'"},
      {"props\\banners.cit", "purple", "Error finding variant 'purple' in cit file 'props\\banners.cit'"},
  };
  for (const SCase& c : cases) {
    CBoneSimActor* actor = place(c.szInfo);
    actor->m_variantName = c.szVariant;
    DynamicString error;
    EXPECT_FALSE(setUp(actor, error)) << c.szInfo;
    EXPECT_NE(std::string(error).find(c.szError), std::string::npos) << static_cast<const char*>(error);
    EXPECT_EQ(actor->m_poVariant, nullptr);
  }
  // Variant names are matched without regard to case, so "BLUE" finds "blue".
  CBoneSimActor* named = place("props\\banners.cit");
  named->m_variantName = "BLUE";
  DynamicString error;
  ASSERT_TRUE(setUp(named, error)) << static_cast<const char*>(error);
  EXPECT_STREQ(named->m_poVariant->getName(), "blue");
}
