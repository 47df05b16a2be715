// The game's class registration: the classes built so far register in the game's one
// order, each after its parent, and every one of them inherits the game actor's
// properties.
#include "game/flow/InitClassProjectSpecific.h"

#include "entity/ActorBase.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Actor.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A registry of its own, laid out as the game's start-up leaves it before the project's
// classes: the entity base and the actor base first.
class CProjectClassRegistryTest : public OstrelTestMachine {
 protected:
  CProjectClassRegistryTest() : m_oRegistry(kActorClassRegistryCapacity) {}
  void SetUp() override {
    OstrelTestMachine::SetUp();
    CEntity::initClass(&m_oRegistry);
    CActorBase::initClass(&m_oRegistry);
    m_nBaseCount = m_oRegistry.getCount();
    registerProjectClasses(&m_oRegistry);
  }

  int indexOf(const CEntityClassType* type) const {
    for (int i = 0; i < m_oRegistry.getCount(); ++i)
      if (m_oRegistry.findByIndex(i) == type) return i;
    return -1;
  }

  CEntityClassTypeRegistry m_oRegistry;
  int m_nBaseCount = 0;
};

TEST_F(CProjectClassRegistryTest, BuiltClassesRegisterInTheTablesOrderEachAfterItsParent) {
  ASSERT_EQ(kProjectClassCount, 181);
  EXPECT_STREQ(gProjectClassTable[0].szName, "CActor");
  ASSERT_NE(gProjectClassTable[0].pfnInitClass, nullptr);

  int nPosition = m_nBaseCount;
  for (int i = 0; i < kProjectClassCount; ++i) {
    const SProjectClassEntry& entry = gProjectClassTable[i];
    CEntityClassType* type = m_oRegistry.findByClassName(entry.szName);
    if (entry.pfnInitClass == nullptr) {
      EXPECT_EQ(type, nullptr) << entry.szName << " has no class yet";
      continue;
    }
    // The entry's function registers the class of the entry's name, at the next place.
    ASSERT_NE(type, nullptr) << entry.szName;
    EXPECT_STREQ(type->getName(), entry.szName);
    EXPECT_EQ(indexOf(type), nPosition) << entry.szName;
    ++nPosition;
    const CEntityClassType* parent = type->getParent();
    ASSERT_NE(parent, nullptr) << entry.szName;
    EXPECT_LT(indexOf(parent), indexOf(type)) << entry.szName << " registers before its parent " << parent->getName();
  }
  for (int i = 0; i < kPlaceableEngineClassCount; ++i) {
    const CEntityClassType* type = m_oRegistry.findByClassName(gPlaceableEngineClassTable[i].szName);
    ASSERT_NE(type, nullptr) << gPlaceableEngineClassTable[i].szName;
    EXPECT_EQ(indexOf(type), nPosition++) << "after the game's list";
  }
  EXPECT_EQ(m_oRegistry.getCount(), nPosition) << "nothing outside the tables registers";
}

TEST_F(CProjectClassRegistryTest, EveryClassHasTheActorsPropertiesWithTheirTags) {
  CEntityClassType& actor = CActor::registryEntry();
  ASSERT_GT(actor.getNumProperties(), 0);
  for (int i = m_nBaseCount; i < m_oRegistry.getCount(); ++i) {
    CEntityClassType* type = m_oRegistry.findByIndex(i);
    ASSERT_TRUE(type->isOfTypeHash(actor.getHash())) << type->getName();
    ASSERT_GE(type->getNumProperties(), actor.getNumProperties()) << type->getName();
    for (int p = 0; p < actor.getNumProperties(); ++p) {
      const CEntityProperty* own = actor.getPropertyByIndex(p);
      const CEntityProperty* inherited = type->getPropertyByIndex(p);
      EXPECT_STREQ(inherited->m_tag, own->m_tag) << type->getName();
      EXPECT_EQ(inherited->m_offset, own->m_offset) << type->getName();
    }
  }
}

// The boat and the ball have factories, and nothing in the game makes one: a level the game
// plays cannot name either.
TEST_F(CProjectClassRegistryTest, TheBoatAndTheBallAreNotRegistered) {
  for (const char* szName : {"CBoat", "CPhysBallActor"}) EXPECT_EQ(m_oRegistry.findByClassName(szName), nullptr) << szName;
  EXPECT_NE(m_oRegistry.findByClassName("CVehicle"), nullptr) << "the vehicle they are built on is";
}

class ProjectScriptClasses : public OstrelTestMachine {};

TEST_F(ProjectScriptClasses, TheArrayBaseIsDeclaredBeforeItsElementClasses) {
  ASSERT_EQ(kProjectScriptClassCount, 4);
  EXPECT_STREQ(gProjectScriptClassTable[0].szName, "CScriptArrayBase");
  for (int i = 0; i < kProjectScriptClassCount; ++i) {
    gProjectScriptClassTable[i].pfnInitClass();
    const std::string key = std::string("sizeof(") + gProjectScriptClassTable[i].szName + ")";
    EXPECT_NE(OstrelVirtualMachine::findExport(key.c_str()), nullptr) << key;
  }
}

}  // namespace
