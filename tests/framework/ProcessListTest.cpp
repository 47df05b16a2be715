// The process list on a level of rooms: who runs is decided by the walking distance of the
// actor's rooms from the hero, by what the cameras see, and, for characters, by the table
// of the characters nearest to the hero.
#include "game/actors/Character.h"
#include "game/flow/GameView.h"
#include "tests/framework/LevelFixture.h"
#include "tests/world/SetLoadFixture.h"

#include <memory>
#include <string>

namespace {

const int kProcessGridCells = 2;
const float kProcessGridCellSize = 100.0f;
const int kNearTable = CGameBase::kMaxNearCharacters;

class CCountingCharacter : public CCharacter {
 public:
  void process(float dt) override { ++m_nProcessed; }
  int m_nProcessed = 0;
};

class CProcessListTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    // Two by two by two rooms of 100 feet, each next to the rooms it shares a face with.
    SSetFixtureDesc desc = describeSetGrid(kProcessGridCells, kProcessGridCellSize);
    for (int z = 0; z < kProcessGridCells; ++z)
      for (int y = 0; y < kProcessGridCells; ++y)
        for (int x = 0; x < kProcessGridCells; ++x) {
          std::vector<int32_t>& next = desc.rooms[room(x, y, z)].adjacentRooms;
          next = {room(1 - x, y, z), room(x, 1 - y, z), room(x, y, 1 - z)};
        }
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
    m_poPreviousView = gGameViewList[0];
    m_nPreviousViewCount = gGameViewCount;
    m_poView.reset(new CGameView);
    m_poView->m_nSeenRoomCount = 0;
    gGameViewList[0] = m_poView.get();
    gGameViewCount = 1;
  }
  void TearDown() override {
    gGameViewList[0] = m_poPreviousView;
    gGameViewCount = m_nPreviousViewCount;
    game().setHero(nullptr, 0);
    CLevelFixture::TearDown();
    gPortalSet.unloadRooms();
  }
  static int room(int x, int y, int z) { return setGridRoom(kProcessGridCells, x, y, z); }
  // A small actor in the middle of the room, listed in the level and allowed to process.
  template <class T>
  T* place(const char* name, int x, int y, int z, float radius, uint32_t extraFlags = 0) {
    T* actor = new T;
    actor->setName(name);
    actor->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
    const CVector at((x + 0.5f) * kProcessGridCellSize, (y + 0.5f) * kProcessGridCellSize,
                     (z + 0.5f) * kProcessGridCellSize);
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    actor->setPosEulerAngles(&at, &angles);
    actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagMayProcess | extraFlags);
    actor->setProcessRadius(radius);
    game().addActorToList(actor);
    return actor;
  }
  bool isListed(const CActor* actor) const {
    for (int i = 0; i < m_poGame->getProcessCount(); ++i)
      if (m_poGame->getProcessActor(i) == actor) return true;
    return false;
  }

  std::unique_ptr<CGameView> m_poView;
  CGameView* m_poPreviousView = nullptr;
  int m_nPreviousViewCount = 0;
};

// From the hero's point in the middle of room (0, 0, 0): a face neighbour's nearest point
// is 50 feet away, two rooms on 100 feet, the far corner 150 feet.
TEST_F(CProcessListTest, ActorsRunWhenTheirRoomIsWithinTheirRadiusOrSeen) {
  CCountingCharacter* hero = place<CCountingCharacter>("Hero", 0, 0, 0, 250.0f);
  CRecordingActor* near = place<CRecordingActor>("Near", 1, 0, 0, 60.0f);
  CRecordingActor* far = place<CRecordingActor>("Far", 1, 1, 1, 60.0f);
  CRecordingActor* seen = place<CRecordingActor>("Seen", 0, 1, 1, 60.0f);
  CRecordingActor* reaching = place<CRecordingActor>("Reaching", 1, 1, 1, 150.0f);
  CRecordingActor* always = place<CRecordingActor>("Always", 1, 1, 1, 0.0f, CActorBase::kFlagAlwaysProcess);
  game().buildSetActorList();
  ASSERT_TRUE(game().setHero(hero, 0));
  game().buildActorProcessList();
  EXPECT_EQ(game().getProcessActor(0), hero) << "the hero heads the near characters";
  EXPECT_TRUE(isListed(near)) << "50 feet away, radius 60";
  EXPECT_FALSE(isListed(far)) << "150 feet away, radius 60";
  EXPECT_FALSE(isListed(seen)) << "100 feet away and not seen yet";
  EXPECT_TRUE(isListed(reaching)) << "150 feet away, radius 150";
  EXPECT_TRUE(isListed(always));
  EXPECT_EQ(game().getProcessCount(), 4);

  m_poView->m_anSeenRooms[0] = room(0, 1, 1);
  m_poView->m_nSeenRoomCount = 1;
  game().buildActorProcessList();
  EXPECT_TRUE(isListed(seen)) << "a camera sees its room";
  game().processActorProcessList();
  EXPECT_EQ(seen->m_nProcessed, 1);
  EXPECT_EQ(hero->m_nProcessed, 1);
  EXPECT_EQ(far->m_nProcessed, 0);

  // Leaving the range stops an actor that was processing.
  m_poView->m_nSeenRoomCount = 0;
  game().buildActorProcessList();
  EXPECT_FALSE(isListed(seen));
  EXPECT_EQ(seen->getActorFlags() & CActorBase::kFlagProcessing, 0u);
}

// The table holds the hero and the 127 nearest characters: a farther one is neither listed
// nor started; a nearer one takes the farthest one's place and stops it.
TEST_F(CProcessListTest, TheNearCharacterTableHoldsOneHundredAndTwentyEight) {
  CCountingCharacter* hero = place<CCountingCharacter>("Hero", 0, 0, 0, 250.0f);
  std::vector<CCountingCharacter*> crowd;
  for (int i = 1; i < kNearTable; ++i) {
    crowd.push_back(place<CCountingCharacter>(("C" + std::to_string(i)).c_str(), 0, 0, 0, 250.0f));
    const CVector at(50.0f + 0.25f * i, 50.0f, 50.0f);
    const CEulerAngles angles(0.0f, 0.0f, 0.0f);
    crowd.back()->setPosEulerAngles(&at, &angles);
  }
  CCountingCharacter* farther = place<CCountingCharacter>("Farther", 0, 0, 0, 250.0f);
  const CVector farAway(50.0f, 90.0f, 50.0f);
  const CEulerAngles angles(0.0f, 0.0f, 0.0f);
  farther->setPosEulerAngles(&farAway, &angles);
  CCountingCharacter* dead = place<CCountingCharacter>("Dead", 0, 0, 0, 250.0f);
  dead->setDeadState(CCharacter::kDeadStateDead);
  game().buildSetActorList();
  ASSERT_TRUE(game().setHero(hero, 0));
  game().buildActorProcessList();
  EXPECT_EQ(game().getCharacterCount(), kNearTable + 2);
  ASSERT_EQ(game().getNearCharacterCount(), kNearTable);
  EXPECT_EQ(game().getNearCharacter(0), hero);
  EXPECT_FALSE(isListed(farther)) << "the 129th, farther than every listed one";
  EXPECT_EQ(farther->getActorFlags() & CActorBase::kFlagProcessing, 0u);
  EXPECT_TRUE(isListed(dead)) << "a dead character runs as any other actor";
  EXPECT_EQ(game().getProcessCount(), kNearTable + 1);
  CCountingCharacter* last = crowd.back();
  EXPECT_NE(last->getActorFlags() & CActorBase::kFlagProcessing, 0u);

  CCountingCharacter* nearer = place<CCountingCharacter>("Nearer", 0, 0, 0, 250.0f);
  const CVector close(50.0f, 50.0f, 50.1f);
  nearer->setPosEulerAngles(&close, &angles);
  game().buildSetActorList();
  game().buildActorProcessList();
  EXPECT_EQ(game().getNearCharacterCount(), kNearTable);
  EXPECT_TRUE(isListed(nearer));
  EXPECT_FALSE(isListed(last)) << "the farthest listed one gave its place";
  EXPECT_EQ(last->getActorFlags() & CActorBase::kFlagProcessing, 0u);
  EXPECT_EQ(game().getNearCharacter(0), hero) << "the hero keeps its entry";
}

}  // namespace
