// The map console: rooms go dark by script, numbers outside 1 to 4 do nothing, and the
// central room lights with the activate event once, on the first frame all four are dark.
#include "game/props/MegaMap.h"

#include "core/Address32.h"
#include "tests/game/props/PuzzlePropFixture.h"
#include "tests/game/props/ScriptNullCall.h"

namespace {

// Sets up a map console and checks how its four rooms go dark and how its central room lights.
// Rooms are switched off with disableRoom(), directly or through the script call, which changes
// the parts shown on the model. The activation waits for process(), which finds all four rooms
// dark and then lights the centre and raises the event. lights() reads the result from the model,
// and the base fixture collects the events.
class MegaMapTest : public CPuzzlePropFixture {
 protected:
  CMegaMap* makeMap() {
    CMegaMap* m = make<CMegaMap>("Map");
    m->modelFileName = "map.bfm";
    return m;
  }
  CMegaMap* map() { return started(makeMap()); }
  // The parts of rooms 1 to 4 and the central room, shown or not.
  static std::vector<bool> lights(CMegaMap* m) {
    const CDeformableModelInstance* model = m->poGetGameModelInstance();
    std::vector<bool> out;
    // The parts are consecutive, two for each room and then the central one. Room 2, for example,
    // is entries 2 and 3 of the result, and the last entry is the centre.
    for (int part = kMapRoom1Bulb; part < kMapPartCount; ++part) out.push_back(model->getPartStatus(part));
    return out;
  }
};

TEST_F(MegaMapTest, SetUpLightsEveryRoomButTheCentralOne) {
  CMegaMap* m = makeMap();
  EXPECT_EQ(m->activationType, CMultiStateSwitch::eActivationScript);
  EXPECT_EQ(m->m_nInitialState, 1);
  started(m);
  EXPECT_EQ(lights(m), std::vector<bool>({true, true, true, true, true, true, true, true, false}));
  EXPECT_FALSE(m->m_bMegaRoomLit);
  EXPECT_NE(m->getCurrState(), 1) << "its states do nothing: the initial one is never entered";
}

TEST_F(MegaMapTest, RoomsGoDarkOneByOneAndOtherNumbersDoNothing) {
  const struct {
    int room;
    std::vector<bool> lit;
  } cases[] = {
      {0, {true, true, true, true, true, true, true, true, false}},
      {5, {true, true, true, true, true, true, true, true, false}},
      {-1, {true, true, true, true, true, true, true, true, false}},
      {2, {true, true, false, false, true, true, true, true, false}},
      {2, {true, true, false, false, true, true, true, true, false}},
      {4, {true, true, false, false, true, true, false, false, false}},
  };
  // One map goes through all the cases, so the rooms add up: room 2 is still dark when room 4
  // follows, and asking for room 2 twice changes nothing.
  CMegaMap* m = map();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.room);
    m->disableRoom(c.room);
    m->process(kFrame);
    EXPECT_EQ(lights(m), c.lit);
  }
  EXPECT_TRUE(switchEvents().empty());
}

TEST_F(MegaMapTest, TheCentralRoomLightsOnceOnTheFrameAfterTheLastRoomGoesDark) {
  CMegaMap* m = map();
  const uint32_t self = pointerToAddress32(m);
  // The rooms go in mixed order, since the activation depends on how many are dark and not on
  // their sequence.
  for (int room : {3, 1, 4}) scriptCall("void CMegaMap::disableRoom{@CMegaMap}(int)", {self, static_cast<uint32_t>(room)});
  m->process(kFrame);
  EXPECT_TRUE(switchEvents().empty());
  EXPECT_EQ(m->nGetActs(eActShowed), 3) << "each room it showed going dark";
  m->disableRoom(2);
  EXPECT_TRUE(switchEvents().empty()) << "not before the frame";
  EXPECT_EQ(m->nGetActs(eActTriggered), 0);
  EXPECT_FALSE(m->m_bMegaRoomLit);
  m->process(kFrame);
  EXPECT_TRUE(m->m_bMegaRoomLit);
  EXPECT_TRUE(lights(m).back());
  EXPECT_EQ(raised(), std::vector<int>({kRecordZero}));
  // Room 2 is already dark and the centre is lit, so neither this call nor the second of frames
  // after it may raise the event or count an act again.
  m->disableRoom(2);
  run(m, 1.0f);
  EXPECT_EQ(raised(), std::vector<int>({kRecordZero})) << "once";
  EXPECT_EQ(m->nGetActs(eActTriggered), 1);
  EXPECT_EQ(m->nGetActs(eActShowed), 4) << "a room already dark shows nothing new";
  // A new set-up lights the rooms again.
  started(m);
  EXPECT_EQ(lights(m), std::vector<bool>({true, true, true, true, true, true, true, true, false}));
}

TEST_F(MegaMapTest, EveryQueryMeetsItsBoxAndNullObjectsAreReported) {
  CMegaMap* m = map();
  for (int purpose : {0, 1, 2, 4, 5, 7, 8}) {
    SCOPED_TRACE(purpose);
    CCollisionInfo query;
    downRay(query, m, purpose, nullptr);
    // A value other than 0 goes in first, so the 0 below must have been written by the query.
    query.m_context.m_nSurface = 9;
    EXPECT_TRUE(m->collideWithMe(query));
    EXPECT_EQ(query.m_context.m_nSurface, 0);
  }
  const char* const keys[][2] = {
      {"void CMegaMap::disableRoom{@CMegaMap}(int)", "CMegaMap::disableRoom - called on NULL object"}};
  expectNullCallMessages(keys);
}

}  // namespace
