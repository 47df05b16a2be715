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
  // The capacity is fixed here, before any class registers.
  CProjectClassRegistryTest() : m_oRegistry(kActorClassRegistryCapacity) {}
  // The order matters: the two base classes go in first, the count is taken next, and only then do
  // the project's classes follow. Counting any later would shift every position the tests work out
  // from m_nBaseCount.
  void SetUp() override {
    OstrelTestMachine::SetUp();
    CEntity::initClass(&m_oRegistry);
    CActorBase::initClass(&m_oRegistry);
    m_nBaseCount = m_oRegistry.getCount();
    registerProjectClasses(&m_oRegistry);
  }

  // Finds a class's place by comparing pointers along the registry, so it answers for this exact
  // type object and not for one that merely has the same name. The place doubles as the order of
  // registration.
  int indexOf(const CEntityClassType* type) const {
    for (int i = 0; i < m_oRegistry.getCount(); ++i)
      if (m_oRegistry.findByIndex(i) == type) return i;
    // No valid place is negative, so a type that is not in this registry can't match an expected
    // position.
    return -1;
  }

  CEntityClassTypeRegistry m_oRegistry;
  // Number of classes registered before the project's own, which makes it the index of the first
  // project class as well.
  int m_nBaseCount = 0;
};

// Walks the class table and then the engine class table with one running position, so a missing,
// extra or swapped class shows up as a wrong index or a wrong final count.
TEST_F(CProjectClassRegistryTest, BuiltClassesRegisterInTheTablesOrderEachAfterItsParent) {
  ASSERT_EQ(kProjectClassCount, 181);
  EXPECT_STREQ(gProjectClassTable[0].szName, "CActor");
  ASSERT_NE(gProjectClassTable[0].pfnInitClass, nullptr);

  // Only entries that have an init function move this on. With a base count of 2, if entries 0 and
  // 2 were built and entry 1 were not, entry 2 would be expected at index 3, with no gap left for
  // entry 1.
  int nPosition = m_nBaseCount;
  for (int i = 0; i < kProjectClassCount; ++i) {
    const SProjectClassEntry& entry = gProjectClassTable[i];
    CEntityClassType* type = m_oRegistry.findByClassName(entry.szName);
    // A null function marks a class that is listed but not built. Its name must then be absent
    // from the registry, and the position stays where it is.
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
    // Every project class needs a parent, and the next check dereferences it, so a null one ends
    // the test here.
    ASSERT_NE(parent, nullptr) << entry.szName;
    // Registration order is index order, so a smaller index means the parent was already there
    // when the child registered.
    EXPECT_LT(indexOf(parent), indexOf(type)) << entry.szName << " registers before its parent " << parent->getName();
  }
  // These classes carry on from the position the first loop reached, so they must follow the last
  // built project class directly.
  for (int i = 0; i < kPlaceableEngineClassCount; ++i) {
    const CEntityClassType* type = m_oRegistry.findByClassName(gPlaceableEngineClassTable[i].szName);
    ASSERT_NE(type, nullptr) << gPlaceableEngineClassTable[i].szName;
    EXPECT_EQ(indexOf(type), nPosition++) << "after the game's list";
  }
  // The position is now the base count plus every class found through the two tables, so a larger
  // registry would hold a class that neither table names.
  EXPECT_EQ(m_oRegistry.getCount(), nPosition) << "nothing outside the tables registers";
}

// Compares properties index by index: a class must hold the actor's properties first, in the same
// order, with any of its own after them.
TEST_F(CProjectClassRegistryTest, EveryClassHasTheActorsPropertiesWithTheirTags) {
  CEntityClassType& actor = CActor::registryEntry();
  // With no properties the inner loop would never run and the test would pass without comparing
  // anything.
  ASSERT_GT(actor.getNumProperties(), 0);
  // Starts past the base classes, which are not actors, and runs to the end, so the engine classes
  // registered after the game's list are held to the same rule.
  for (int i = m_nBaseCount; i < m_oRegistry.getCount(); ++i) {
    CEntityClassType* type = m_oRegistry.findByIndex(i);
    ASSERT_TRUE(type->isOfTypeHash(actor.getHash())) << type->getName();
    // Keeps the inner loop in range, since it reads this class's properties by the actor's
    // indices.
    ASSERT_GE(type->getNumProperties(), actor.getNumProperties()) << type->getName();
    for (int p = 0; p < actor.getNumProperties(); ++p) {
      const CEntityProperty* own = actor.getPropertyByIndex(p);
      const CEntityProperty* inherited = type->getPropertyByIndex(p);
      EXPECT_STREQ(inherited->m_tag, own->m_tag) << type->getName();
      // An equal offset means the property sits at the same place in the derived object as in the
      // actor.
      EXPECT_EQ(inherited->m_offset, own->m_offset) << type->getName();
    }
  }
}

// The classes a level the game plays may name, in the order the game registers them: its
// list of 181, then the AI's spline paths and nodes. Every other class a level could name
// (the vehicle base and the vehicles built on it, the fog volume, the render gizmos, the
// wind actor) is left out, so that no level of the game can place one; the programs that play
// the levels placing them register them for their own runs.
const char* const kGameClassNames[] = {
    "CActor", "CFlyingCameraHero", "CBarrier", "COrvantaBarrier", "CBoneSimActorBase", "CBoneSimActor", "CBoxTest",
    "CCharacterBase", "CCharacter", "CAnimatedActor", "CCinematicSkeletonModel", "CEmitter", "CFixedJointActor",
    "CGlass", "CLiteBulb", "CPhysicsObjectBase", "CPhysicsObject", "CExplosivePhysicsObject", "CFallingPhysicsObject",
    "CLineTrap", "CSplinePath", "CCameraPathActor", "CPlatform", "CProp", "CDeflectiveProp", "CAnimatedModel",
    "CSpinner", "CSoundEmitter", "CTrigger", "CWaterActorBase", "CWaterActor", "CWayPoint", "CFocusPlatform",
    "CWeaponBase", "CAdvancedRifle", "CAssassinSword", "CBaton", "CGaussRifle", "CSyrelleGrenade", "CMeleeBerserker",
    "CMeleeHarvik", "CMeleeHarvikFoot", "CMeleeEnraged", "CMeleeEnragedFriendly", "CBerserkerEnraged",
    "CBerserkerEnragedFriendly", "CMeleeTrumbolt", "CMeleeDirerEreduze", "CMeleeStrongGrunt", "CMeleeStrongEnraged",
    "CMeleeDrevlin", "CMeleeThrowBody", "CMeleeVexlerBot", "CMeleeVexlerMecha", "CGunKolrath", "CGunSyrelle",
    "CGunTrumboltGrenade", "CGunMorthaneSub", "CGunSonicCannon", "CGunDrevlin", "CLuger", "CMP40", "CThompson",
    "CAreaOfEffect", "CAreaOfEffect_AdvancedGrunt", "CAreaOfEffect_Berserker", "CAreaOfEffect_KolrathGroundPound",
    "CAreaOfEffect_KolrathJetBootCrush", "CAreaOfEffect_Syrelle", "CAreaOfEffect_SyrelleGrenade",
    "CAreaOfEffect_Mortar", "CAreaOfEffect_TrumboltGrenade", "CAreaOfEffect_TrumboltMortar",
    "CAreaOfEffect_MorthaneSub", "CAreaOfEffect_Drevlin", "CAreaOfEffect_DrevlinWounded",
    "CAreaOfEffect_VexlerArtillery", "CAreaOfEffect_VexlerCavalry", "CAreaOfEffect_VexlerSpotlight", "CShotBase",
    "CShotKolrath", "CShotSyrelleDisc", "CTrumboltGrenade", "CMachineTurretShot", "CHeatSeekingTurretShot",
    "CAdvancedRifleShot", "CGunSyrelleShot", "CGunMorthaneSubShot", "CGunSonicCannonShot", "CGunDrevlinShot",
    "CLugerShot", "CMP40Shot", "CRocketTurretShot", "CMountableActorShot", "CGaussRifleShot", "CTurretBase",
    "CMachineTurret", "CMortarTurret", "CLaserTurret", "CRocketTurret", "CHeatSeekingTurret", "CProjectile_Base",
    "CBeamBase", "CTurretLaserBeam", "CBeamMorthaneSub", "CBeamDrevlin", "CBeamVexlerMecha", "CBeamVexlerSpotlight",
    "CPickup", "CPickupChallenge", "CPickupExperience", "CPickupFocus", "CPickupHealth", "CPickupRelic",
    "CPickupInvincible", "CPickupInvisible", "CPickupSonicBlast", "CBCCharacter", "CHarvik", "CShield",
    "CAICharacter", "CGrunt", "CAdvancedGrunt", "CAlliedSoldier", "CBatonGrunt", "CBerserker", "CPelko", "CCommander",
    "CSkorvaAssassin", "CKolrath", "CSyrelleSkorva", "CTrumboltZododi", "CPOW", "CMorthaneSubBase", "CMorthaneSub",
    "CMorthaneSubPart", "CScriptedCharacter", "CDirerEreduze", "CStrongGrunt", "CDrevlin", "CDrevlinSimple",
    "CVexlerBot", "CVexlerMechaBase", "CVexlerMecha", "CMountableActor", "CAnimatedSwitch", "CMultiStateSwitch",
    "CFloorLever", "CToggleTimerButton", "CPressurePlate", "CArmoredCase", "CDispenser", "CPowerBox", "CSteamValve",
    "CMorthaneBomb", "CWallSpeaker", "CLaserReceiver", "CSonicPylon", "CProtectiveBars", "CRelicChest",
    "CSerumStation", "CMegaMap", "CUlbrekVexlerTVBase", "CUlbrekVexlerTV", "CVexlerChallenge", "CVexlerTarget",
    "CDoorActor", "CIronDoor", "CLinePath", "CBerserkerNodeGroup", "CSpawner", "CSpawnerAI", "CScriptedPath",
    "CColorCurve", "CColorCurveHDR", "CMissionIndicator", "CNodeMesh", "CMovingPlatformPath", "CMovingPlatform",
    "CShieldTarget", "CWwiseEnvironment", "CAiSplinePath", "CAINode",
};

// Holds the registry against a list of names written out by hand, so a change to the class table
// that keeps itself consistent still fails here until the list is changed too.
TEST_F(CProjectClassRegistryTest, TheGameRegistersItsListOfClassesAndNoOther) {
  // Pins the array's length to the literal bound of the loop below, which would otherwise read
  // past its end if a name were removed. Adding a class means changing 183 in all three places.
  ASSERT_EQ(static_cast<int>(sizeof(kGameClassNames) / sizeof(kGameClassNames[0])), 183);
  // Has to stop the test on a mismatch, because the loop dereferences the result of each lookup by
  // index.
  ASSERT_EQ(m_oRegistry.getCount() - m_nBaseCount, 183);
  for (int i = 0; i < 183; ++i)
    EXPECT_STREQ(m_oRegistry.findByIndex(m_nBaseCount + i)->getName(), kGameClassNames[i]) << "at " << i;
  // The count and the names above already leave no room for these classes; looking them up by name
  // makes a failure say which one got in.
  for (const char* szName : {"CVehicle", "CBoat", "CPhysBallActor", "CVolFog", "CRTTGizmo", "CMirrorGizmo",
                             "CVideoToTextureGizmo", "CWindActor"})
    EXPECT_EQ(m_oRegistry.findByClassName(szName), nullptr) << szName;
}

// Needs the script machine but no class registry, as the script classes' init functions take no
// argument.
class ProjectScriptClasses : public OstrelTestMachine {};

// Runs the init functions in table order, as the array base has to be declared before the classes
// that build on it.
TEST_F(ProjectScriptClasses, TheArrayBaseIsDeclaredBeforeItsElementClasses) {
  ASSERT_EQ(kProjectScriptClassCount, 4);
  EXPECT_STREQ(gProjectScriptClassTable[0].szName, "CScriptArrayBase");
  for (int i = 0; i < kProjectScriptClassCount; ++i) {
    gProjectScriptClassTable[i].pfnInitClass();
    // The key for the first entry is "sizeof(CScriptArrayBase)". Finding an export under that key
    // is the sign that the init function declared its class to the machine.
    const std::string key = std::string("sizeof(") + gProjectScriptClassTable[i].szName + ")";
    EXPECT_NE(OstrelVirtualMachine::findExport(key.c_str()), nullptr) << key;
  }
}

}  // namespace
