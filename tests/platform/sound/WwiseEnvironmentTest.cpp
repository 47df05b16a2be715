// The placed sound environment volume: its class entry, set-up into the sound engine's
// table, its saved enabled flag, and a volume read from level text giving its
// environments to a sound started inside it.
#include "platform/sound/WwiseEnvironment.h"

#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/TestGameBase.h"
#include "tests/platform/sound/SoundTestDisc.h"
#include "tools/LevelWriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The engine started, the script machine up (classes export to it), the volume's class
// registered after the actor classes, and a game that owns the placed volumes.
class WwiseEnvironmentTest : public CSoundTest {
 protected:
  WwiseEnvironmentTest() : m_oRegistry(8) {}
  void SetUp() override {
    CSoundTest::SetUp();
    OstrelVirtualMachine::init();
    startEngine();
    // The global game is remembered before the test game is made, so that TearDown can put it back
    // for the tests that follow.
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    // Base classes are registered before the classes derived from them: the volume's entry takes
    // CActor's entry as its parent and starts with its properties.
    CEntity::initClass(&m_oRegistry);
    CActorBase::initClass(&m_oRegistry);
    CActor::initClass(&m_oRegistry);
    CWwiseEnvironment::initClass(&m_oRegistry);
  }
  // Runs in the reverse order of SetUp. The level is unloaded while the game, the script machine
  // and the engine are all still up, since the placed volumes go with it.
  void TearDown() override {
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    OstrelVirtualMachine::kill();
    CSoundTest::TearDown();
  }

  // A volume owned by the game, at the position, not yet set up.
  CWwiseEnvironment* place(const char* name, const CVector& position) {
    CWwiseEnvironment* volume = new CWwiseEnvironment;
    volume->setName(name);
    volume->setWorldPosition(position);
    // From here the game owns the volume. Callers keep a plain pointer, valid until TearDown
    // unloads the level, and must not delete it.
    m_poGame->addActorToList(volume);
    return volume;
  }
  static bool setUpVolume(CWwiseEnvironment* volume) {
    DynamicString error;
    CStrList warnings;
    const bool bSetUp = volume->setup(error, warnings);
    // EXPECT and not ASSERT, because a GoogleTest ASSERT can only return from a void function. The
    // result is returned so that the caller can stop with its own ASSERT.
    EXPECT_TRUE(bSetUp) << static_cast<const char*>(error);
    return bSetUp;
  }
  // The environment lists the kit got for a shot at the point on a fresh game object:
  // the count, then "id:ratio" for each (the game object left out).
  std::vector<std::string> environmentsAt(const CVector& point) {
    HSound shot;
    EXPECT_TRUE(shot.find("Shot"));
    CActorBase listener;
    EXPECT_TRUE(gSound->registerActorGameObject(&listener, "listener"));
    // Cleared after the registration and just before the start, so that the calls read below come
    // from this one shot.
    AkHostClearCalls();
    shot.start(point, &listener);
    std::vector<std::string> lists;
    for (const std::string& call : AkHostGetCallsStartingWith("SoundEngine::SetGameObjectEnvironmentsValues ")) {
      // Finds the space after the call's name, then the one after the game object, and keeps the
      // rest. For example "SoundEngine::SetGameObjectEnvironmentsValues 7 1 99:0.5" gives "1
      // 99:0.5".
      const size_t nObjectEnd = call.find(' ', call.find(' ') + 1);
      lists.push_back(call.substr(nObjectEnd + 1));
    }
    return lists;
  }
  static std::string environmentId(const char* name) {
    return std::to_string(AK::SoundEngine::GetIDFromString(name));
  }

  CEntityClassTypeRegistry m_oRegistry;
  CGameBase* m_poPreviousGame = nullptr;
  std::unique_ptr<CTestGameBase> m_poGame;
};

TEST_F(WwiseEnvironmentTest, TheClassEntryHasTheActorsPropertiesThenTheVolumesOwn) {
  CEntityClassType* type = m_oRegistry.findByClassName("CWwiseEnvironment");
  ASSERT_EQ(type, &CWwiseEnvironment::registryEntry());
  EXPECT_EQ(CWwiseEnvironment::fileVersion, 35);
  EXPECT_EQ(type->getParent(), &CActor::registryEntry());
  EXPECT_EQ(type->getNetClassType(), nullptr);
  EXPECT_NE(OstrelVirtualMachine::findExport("sizeof(CWwiseEnvironment)"), nullptr);
  // The factory hands over a new object, which the unique_ptr deletes when the test ends.
  std::unique_ptr<CEntity> made(type->getFactory()());
  ASSERT_NE(dynamic_cast<CWwiseEnvironment*>(made.get()), nullptr);
  EXPECT_EQ(static_cast<CWwiseEnvironment*>(made.get())->getClassType(), type);

  CEntityClassType& actor = CActor::registryEntry();
  const int nInherited = actor.getNumProperties();
  // The inherited properties keep their indices and the volume's own follow them. With 20
  // inherited ones, shape would be at index 20 and m_nEnvironment4Ratio at 29.
  ASSERT_EQ(type->getNumProperties(), nInherited + 10);
  for (int i = 0; i < nInherited; ++i)
    EXPECT_STREQ(type->getPropertyByIndex(i)->m_tag, actor.getPropertyByIndex(i)->m_tag) << i;
  typedef CEntityProperty P;
  struct SOwnProperty {
    const char* tag;
    int type;
    int size;
  };
  // Sizes are in bytes: 12 for a vector's three floats, 64 for a name with its terminating zero.
  // Two properties for the shape and a name and ratio for each of four slots make the 10 counted
  // above.
  const SOwnProperty own[] = {{"shape", P::kTypeInt, 4},
                              {"triggerSize", P::kTypeVector, 12},
                              {"m_szEnvironment1Name", P::kTypeCString, 64},
                              {"m_nEnvironment1Ratio", P::kTypeFloat, 4},
                              {"m_szEnvironment2Name", P::kTypeCString, 64},
                              {"m_nEnvironment2Ratio", P::kTypeFloat, 4},
                              {"m_szEnvironment3Name", P::kTypeCString, 64},
                              {"m_nEnvironment3Ratio", P::kTypeFloat, 4},
                              {"m_szEnvironment4Name", P::kTypeCString, 64},
                              {"m_nEnvironment4Ratio", P::kTypeFloat, 4}};
  for (int i = 0; i < 10; ++i) {
    const CEntityProperty* property = type->getPropertyByIndex(nInherited + i);
    EXPECT_STREQ(property->m_tag, own[i].tag);
    EXPECT_EQ(property->m_type, own[i].type) << own[i].tag;
    EXPECT_EQ(property->m_size, own[i].size) << own[i].tag;
  }
  CWwiseEnvironment volume;
  EXPECT_EQ(volume.shape, 0);
  EXPECT_EQ(volume.triggerSize, CVector(10, 10, 9));
  EXPECT_STREQ(volume.m_szEnvironment4Name, "");
  EXPECT_EQ(volume.m_nEnvironment4Ratio, 1.0f);
}

// codePoint gives 0 for a point inside, and 1 or -1 for one outside, depending on the side.
// Neither volume is set up here, so the answer must come from the shape, size and position alone.
TEST_F(WwiseEnvironmentTest, PointsInsideTheBoxOrTheCylinder) {
  CWwiseEnvironment* box = place("Box", CVector(0, 0, 0));
  CWwiseEnvironment* cylinder = place("Cylinder", CVector(0, 0, 0));
  cylinder->shape = 1;
  struct SCase {
    CVector point;
    int nBox;
    int nCylinder;
  };
  // The default size of 10, 10, 9 reaches 5 either way in x, 4.5 either way in z, and from 0 to 10
  // in y. The corner point (4.9, 0, 4.4) is thus inside the box, but about 6.6 from the axis and
  // so outside the cylinder of radius 5. The top has a small tolerance: 10.005 still counts as
  // inside, 10.02 does not.
  const SCase cases[] = {{CVector(4.9f, 0, 4.4f), 0, 1},   {CVector(0, 10.005f, 0), 0, 0},
                         {CVector(0, 10.02f, 0), 1, 1},    {CVector(5.1f, 1, 0), 1, 1},
                         {CVector(-5.1f, 1, 0), -1, -1},   {CVector(3, 1, 0), 0, 0},
                         {CVector(-4.9f, 1, -4.4f), 0, -1}};
  for (const SCase& c : cases) {
    EXPECT_EQ(box->codePoint(c.point), c.nBox) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(cylinder->codePoint(c.point), c.nCylinder) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST_F(WwiseEnvironmentTest, SetUpBoundsTheVolumeAndRegistersItWithTheEngine) {
  CWwiseEnvironment* volume = place("Hall", CVector(20, 0, 0));
  volume->triggerSize = CVector(4, 3, 2);
  std::strcpy(volume->m_szEnvironment2Name, "Hall");
  volume->m_nEnvironment2Ratio = 0.5f;
  // The point lies inside the volume, yet the list has a count of 0 and no pairs: placing a volume
  // is not enough for the engine to find it.
  EXPECT_EQ(environmentsAt(CVector(20, 1, 0)), (std::vector<std::string>{"0"}))
      << "not registered before set-up";
  ASSERT_TRUE(setUpVolume(volume));
  EXPECT_EQ(volume->getActorFlags() & (CActorBase::kFlagListedForRendering | CActorBase::kFlagMayProcess), 0u);
  // The box is relative to the volume's position, so the 20 in x does not appear. Width and depth
  // are halved around the centre, while the height runs up from 0: a size of 4, 3, 2 gives -2 to
  // 2, 0 to 3 and -1 to 1.
  EXPECT_EQ(volume->getBoundingBox().min, CVector(-2, 0, -1));
  EXPECT_EQ(volume->getBoundingBox().max, CVector(2, 3, 1));
  // Only the second slot was given a name, so the count is 1 and the first slot takes no place in
  // the list.
  EXPECT_EQ(environmentsAt(CVector(21, 1, 0)),
            (std::vector<std::string>{"1 " + environmentId("Hall") + ":0.5"}));
  m_poGame->enableActor(volume, false);
  EXPECT_EQ(environmentsAt(CVector(21, 1, 0)).back(),
            "1 " + environmentId("Hall") + ":0.5")
      << "a disabled volume still gives its environments";
}

TEST_F(WwiseEnvironmentTest, TheEnabledFlagRoundTripsAndEveryShortReadIsRefused) {
  CWwiseEnvironment* volume = place("Cave", CVector(0, 0, 0));
  ASSERT_TRUE(setUpVolume(volume));
  ASSERT_TRUE(volume->isEnabled());
  const int nSize = volume->getSaveStateSize();
  // The qualified call bypasses the override and gives the base class's size, to which the volume
  // adds one byte for its flag.
  ASSERT_EQ(nSize, volume->CActor::getSaveStateSize() + 1);
  // Four spare bytes follow the record, and all are filled with 0xee, so a write past the
  // announced size would show.
  std::vector<uint8_t> saved(static_cast<size_t>(nSize) + 4, 0xee);
  COutStreamMemory out(saved.data(), nSize);
  volume->saveState(out);
  EXPECT_EQ(saved[static_cast<size_t>(nSize) - 1], 1) << "the last byte: enabled";
  EXPECT_EQ(saved[static_cast<size_t>(nSize)], 0xee) << "nothing past the size";

  // The saved record says enabled. Disabling the volume first makes the two states differ, so a
  // refused load that still applied the flag would be noticed.
  m_poGame->enableActor(volume, false);
  // Cuts the record at each length from 0 to one byte short. The same message is expected even
  // where the cut falls in the base class's part, so callers see one error for a short record.
  for (int nCut = 0; nCut < nSize; ++nCut) {
    CInStreamMemory in(saved.data(), nCut);
    DynamicString error;
    EXPECT_FALSE(volume->loadState(in, error)) << nCut;
    EXPECT_STREQ(static_cast<const char*>(error), "CWwiseEnvironment::loadState - error reading bIsEnabled") << nCut;
    EXPECT_FALSE(volume->isEnabled()) << "nothing applied from a failed load";
  }
  CInStreamMemory in(saved.data(), nSize);
  DynamicString error;
  ASSERT_TRUE(volume->loadState(in, error)) << static_cast<const char*>(error);
  EXPECT_TRUE(volume->isEnabled());
}

TEST_F(WwiseEnvironmentTest, AVolumeReadFromLevelTextGivesItsEnvironmentsToASoundInside) {
  SLevelWriterText level;
  // Only slots 1 and 4 are filled, and slot 4 is given no ratio, so it must keep the default of 1.
  level.actors.push_back({"Cavern", "CWwiseEnvironment",
                          {{"shape", "1"},
                           {"triggerSize", "6, 4, 6"},
                           {"m_szEnvironment1Name", "\"Cave\""},
                           {"m_nEnvironment1Ratio", "0.25"},
                           {"m_szEnvironment4Name", "\"Drip\""}}});
  const std::string text = writeLevelText(level);
  const size_t nOpen = text.find("<Cavern>");
  ASSERT_NE(nOpen, std::string::npos) << text;
  // Cuts the volume's own block out of the level text. The closing tag has nine characters, and
  // the tenth takes in the one that follows it.
  const std::string block = text.substr(nOpen, text.find("</Cavern>") + 10 - nOpen);
  CWwiseEnvironment* volume = place("Cavern", CVector(50, 0, 50));
  CInStreamMemory in(block.data(), static_cast<int>(block.size()));
  CReader reader(in);
  DynamicString error;
  // The block has to be opened before the volume reads its properties and closed afterwards.
  // Closing it also shows that readText stopped at the right place.
  ASSERT_TRUE(reader.beginBlock("Cavern", error)) << static_cast<const char*>(error);
  ASSERT_TRUE(volume->readText(reader, error)) << static_cast<const char*>(error);
  ASSERT_TRUE(reader.endBlock(error)) << static_cast<const char*>(error);
  EXPECT_EQ(volume->triggerSize, CVector(6, 4, 6));
  ASSERT_TRUE(setUpVolume(volume));

  const std::string cave = environmentId("Cave");
  const std::string drip = environmentId("Drip");
  // The point is about 1.4 from the axis, within the radius of 3, and 2 up out of a height of 4.
  // The pairs come in slot order, with the unnamed slots 2 and 3 left out.
  EXPECT_EQ(environmentsAt(CVector(51, 2, 51)),
            (std::vector<std::string>{"2 " + cave + ":0.25 " + drip + ":1"}));
  // 2.9 from the centre along both x and z is inside the half width of 3, but about 4.1 from the
  // axis.
  EXPECT_EQ(environmentsAt(CVector(52.9f, 2, 52.9f)),
            (std::vector<std::string>{"0"}))
      << "in the box's corner, outside the cylinder";
}

}  // namespace
