// Brain files from the writer, read by the manager: limits and bad values are warned
// about and made safe, and a file that is cut short or whose structure is damaged is
// refused whole.
#include "tests/game/ai/BrainFixture.h"

#include "core/StrList.h"
#include "tests/sdk/dvd/TempDisc.h"

namespace {

class MeridaneAIBrainDataTest : public CBrainFixture {};

// Two actions with a condition each and a weight adjust: every field of the format.
SBrainFileDesc twoActionBrain() {
  SBrainFileDesc brain;
  brain.nDefaultAction = 1;
  SBrainActionDesc attack = CBrainFixture::action("Attack", 2.0f, 1.0f, 0.5f);
  attack.conditions = {{"Far", 1, 0.75f}, {"half", 0, 2.0f}};
  attack.weightAdjusts = {{1, 0.25f}};
  SBrainActionDesc idle = CBrainFixture::action("Idle", 1.0f);
  idle.fWeightInitial = 3.0f;
  idle.conditions = {{"Yes", 1, 1.0f}};
  brain.actions = {attack, idle};
  return brain;
}

TEST_F(MeridaneAIBrainDataTest, EveryFieldIsReadInFileOrder) {
  ASSERT_TRUE(read(writeBrainFile(twoActionBrain()), "data\\Ai\\Meridane\\Two.aib"));
  const SAIBrainData* data = m_poManager->poGetBrainData("two");
  ASSERT_NE(data, nullptr) << "named by the file's base name, found in any case";
  EXPECT_STREQ(data->m_pszName, "Two");
  ASSERT_EQ(data->m_nActions, 2);
  EXPECT_EQ(data->m_nDefaultAction, 1);
  const SAIAction& attack = data->m_paoAction[0];
  EXPECT_STREQ(attack.m_pszAction, "Attack");
  EXPECT_EQ(attack.m_fWeightMax, 2.0f);
  EXPECT_EQ(attack.m_fWeightInitial, 2.0f);
  EXPECT_EQ(attack.m_fUseCost, 1.0f);
  EXPECT_EQ(attack.m_fRegrowth, 0.5f);
  ASSERT_EQ(attack.m_nConditions, 2);
  EXPECT_EQ(attack.m_paoCondition[0].m_nCondition, 3);
  EXPECT_TRUE(attack.m_paoCondition[0].m_bExpected);
  EXPECT_EQ(attack.m_paoCondition[0].m_fValue, 0.75f);
  EXPECT_EQ(attack.m_paoCondition[1].m_nCondition, 2) << "names match ignoring case";
  EXPECT_FALSE(attack.m_paoCondition[1].m_bExpected);
  ASSERT_EQ(attack.m_nWeightAdjusts, 1);
  EXPECT_EQ(attack.m_paoWeightAdjust[0].m_nAction, 1);
  EXPECT_EQ(attack.m_paoWeightAdjust[0].m_fValue, 0.25f);
  EXPECT_EQ(data->m_paoAction[1].m_fWeightInitial, 1.0f) << "the initial weight is kept at most the maximum";
  EXPECT_EQ(data->nGetAction("IDLE"), 1);
  EXPECT_EQ(data->nGetAction(""), -1);
  EXPECT_EQ(data->nGetAction(nullptr), -1);
  EXPECT_EQ(data->nGetAction("Run"), -1);

  const std::string again = said([&] { EXPECT_FALSE(read(writeBrainFile(twoActionBrain()), "TWO", true)); });
  EXPECT_NE(again.find("CMeridaneAIManager::vReadFile_Binary(TWO): already read\n"), std::string::npos) << again;
  const std::string missing = said([&] { EXPECT_EQ(m_poManager->poGetBrainData("three"), nullptr); });
  EXPECT_NE(missing.find("CMeridaneAIManager::poGetBrainData: brain name invalid: three\n"), std::string::npos);
  const std::string empty = said([&] { EXPECT_EQ(m_poManager->poGetBrainData(""), nullptr); });
  EXPECT_NE(empty.find("CMeridaneAIManager::poGetBrainData: brain name empty\n"), std::string::npos);
}

// Values the reader corrects, each with its warning; the rest of the brain stays.
TEST_F(MeridaneAIBrainDataTest, OutOfRangeValuesAreMadeSafeWithAWarning) {
  struct SCase {
    const char* szWhat;
    std::function<void(SBrainFileDesc&)> edit;
    std::function<void(const SAIBrainData&)> check;
    const char* szWarning;
  };
  const SCase cases[] = {
      {"a condition the table lacks is -1",
       [](SBrainFileDesc& b) { b.actions[1].conditions[0].szName = "Nowhere"; },
       [](const SAIBrainData& d) { EXPECT_EQ(d.m_paoAction[1].m_paoCondition[0].m_nCondition, -1); },
       "CMeridaneAIManager::nGetCondition: condition invalid: Nowhere\n"},
      {"an empty condition name is -1",
       [](SBrainFileDesc& b) { b.actions[1].conditions[0].szName = ""; },
       [](const SAIBrainData& d) { EXPECT_EQ(d.m_paoAction[1].m_paoCondition[0].m_nCondition, -1); },
       "CMeridaneAIManager::nGetCondition: szCondition NULL\n"},
      {"a weight adjust past the actions is dropped",
       [](SBrainFileDesc& b) { b.actions[0].weightAdjusts = {{17, 1.0f}, {-1, 1.0f}, {0, 1.0f}, {2, 1.0f}}; },
       [](const SAIBrainData& d) {
         const SAIAction& a = d.m_paoAction[0];
         ASSERT_EQ(a.m_nWeightAdjusts, 4);
         EXPECT_EQ(a.m_paoWeightAdjust[0].m_nAction, -1);
         EXPECT_EQ(a.m_paoWeightAdjust[1].m_nAction, -1);
         EXPECT_EQ(a.m_paoWeightAdjust[2].m_nAction, 0);
         EXPECT_EQ(a.m_paoWeightAdjust[3].m_nAction, -1);
       },
       "SAIAction::vInitialize(Case): weight adjust of Attack names action 17 outside 0-1; dropped (in Case)\n"},
      {"a default action past the actions is none",
       [](SBrainFileDesc& b) { b.nDefaultAction = 2; },
       [](const SAIBrainData& d) { EXPECT_EQ(d.m_nDefaultAction, -1); },
       "CMeridaneAIManager::vReadFile_Binary(Case): default action 2 outside 0-1; none (in Case)\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    SBrainFileDesc brain = twoActionBrain();
    c.edit(brain);
    bool bAdded = false;
    const std::string text = said([&] { bAdded = read(writeBrainFile(brain), "Case"); });
    ASSERT_TRUE(bAdded) << text;
    c.check(*m_poManager->getBrainData(0));
    EXPECT_NE(text.find(c.szWarning), std::string::npos) << text;
  }
}

// Whatever the cut, nothing is half read: the brain is refused with a warning and the
// manager holds no record of it.
TEST_F(MeridaneAIBrainDataTest, ACutAtEveryByteIsRefused) {
  const Bytes whole = writeBrainFile(twoActionBrain());
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    bool bAdded = true;
    const std::string text = said([&] { bAdded = read(Bytes(whole.begin(), whole.begin() + cut), "Cut"); });
    EXPECT_FALSE(bAdded);
    EXPECT_EQ(m_poManager->getBrainDataCount(), 0);
    EXPECT_NE(text.find("CMeridaneAIManager::vReadFile_Binary(Cut): "), std::string::npos) << text;
  }
  EXPECT_TRUE(read(whole, "Cut")) << "trailing bytes aside, the whole file reads";
}

// Damage to the structure (counts, the ends of names, values that are no numbers, names
// that never end) refuses the brain; a flip that only changes a value leaves a brain within
// its limits. Either way nothing is read outside the file or the records.
TEST_F(MeridaneAIBrainDataTest, FlippedBytesAreRefusedOrReadWithinLimits) {
  const Bytes whole = writeBrainFile(twoActionBrain());
  int refused = 0;
  for (size_t at = 0; at < whole.size(); ++at) {
    SCOPED_TRACE(at);
    Bytes flipped = whole;
    flipped[at] ^= 0xFF;
    bool bAdded = false;
    said([&] { bAdded = read(flipped, "Flip"); });
    if (!bAdded) {
      ++refused;
      EXPECT_EQ(m_poManager->getBrainDataCount(), 0);
      continue;
    }
    const SAIBrainData& data = *m_poManager->getBrainData(0);
    ASSERT_LE(data.m_nActions, MERIDANEAI_MAXACTIONSPERBRAIN);
    EXPECT_GE(data.m_nDefaultAction, -1);
    EXPECT_LT(data.m_nDefaultAction, data.m_nActions);
    for (int a = 0; a < data.m_nActions; ++a)
      for (int k = 0; k < data.m_paoAction[a].m_nWeightAdjusts; ++k) {
        EXPECT_GE(data.m_paoAction[a].m_paoWeightAdjust[k].m_nAction, -1);
        EXPECT_LT(data.m_paoAction[a].m_paoWeightAdjust[k].m_nAction, data.m_nActions);
      }
  }
  EXPECT_GT(refused, 0);
  // The structure bytes: the action count and the first action's two counts.
  for (size_t at : {size_t(0), size_t(31), size_t(35)}) {
    Bytes flipped = whole;
    flipped[at] ^= 0xFF;
    said([&] { EXPECT_FALSE(read(flipped, "Flip")) << "byte " << at; });
  }
}

TEST_F(MeridaneAIBrainDataTest, CountsBeyondTheFileAndEndlessNamesAreRefused) {
  struct SCase {
    const char* szWhat;
    std::function<void(SBrainFileDesc&)> edit;
    const char* szWarning;
  };
  const SCase cases[] = {
      {"more conditions than bytes",
       [](SBrainFileDesc& b) {
         b.actions[1].bOverrideCounts = true;
         b.actions[1].nConditionCountOverride = 0x7FFFFFFF;
         b.actions[1].nWeightAdjustCountOverride = 0;
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): conditions 2147483647 exceed the file (in Bad)\n"},
      {"more weight adjusts than bytes",
       [](SBrainFileDesc& b) {
         b.actions[1].bOverrideCounts = true;
         b.actions[1].nConditionCountOverride = 1;
         b.actions[1].nWeightAdjustCountOverride = 1000;
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): weight adjusts 1000 exceed the file (in Bad)\n"},
      {"more actions than bytes",
       [](SBrainFileDesc& b) {
         b.bOverrideActionCount = true;
         b.nActionCountOverride = 5;
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): actions 5 exceed the file (in Bad)\n"},
      // An action count outside what a brain holds: none of its actions, or only its first,
      // would be played.
      {"a negative action count",
       [](SBrainFileDesc& b) {
         b.bOverrideActionCount = true;
         b.nActionCountOverride = -3;
         b.nDefaultAction = -1;
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): action count -3 outside 0-17 (in Bad)\n"},
      {"a random action count",
       [](SBrainFileDesc& b) {
         b.bOverrideActionCount = true;
         b.nActionCountOverride = -1794203442;
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): action count -1794203442 outside 0-17 (in Bad)\n"},
      {"20 actions where a brain holds 17",
       [](SBrainFileDesc& b) {
         b.actions.clear();
         for (int i = 0; i < 20; ++i) b.actions.push_back(action("Action" + std::to_string(i), 1.0f));
       },
       "CMeridaneAIManager::vReadFile_Binary(Bad): action count 20 outside 0-17 (in Bad)\n"},
      {"a name too long", [](SBrainFileDesc& b) { b.actions[0].szName = std::string(64, 'n'); },
       "CMeridaneAIManager::vReadFile_Binary(Bad): a name is too long (in Bad)\n"},
      {"a weight that is no number", [](SBrainFileDesc& b) { b.actions[0].fWeightMax = std::nanf(""); },
       "CMeridaneAIManager::vReadFile_Binary(Bad): a value is not a number (in Bad)\n"},
      {"an endless value", [](SBrainFileDesc& b) { b.actions[1].conditions[0].fValue = INFINITY; },
       "CMeridaneAIManager::vReadFile_Binary(Bad): a value is not a number (in Bad)\n"},
      // A negative count leaves the list after it nowhere to be found: what follows would be
      // read in the wrong place, so the brain is refused, whether or not the list is there.
      {"a negative condition count",
       [](SBrainFileDesc& b) {
         SBrainActionDesc& last = b.actions[1];
         last.bOverrideCounts = true;
         last.nConditionCountOverride = -2;
         last.nWeightAdjustCountOverride = 0;
         last.conditions.clear();
       },
       "SAIAction::vInitialize(Idle): nConditions OOB: -2 (in Bad)\n"},
      {"a negative weight-adjust count, its list in place",
       [](SBrainFileDesc& b) {
         b.actions[0].bOverrideCounts = true;
         b.actions[0].nConditionCountOverride = 2;
         b.actions[0].nWeightAdjustCountOverride = -452984832;
       },
       "SAIAction::vInitialize(Attack): nWeightAdjusts OOB: -452984832 (in Bad)\n"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    SBrainFileDesc brain = twoActionBrain();
    c.edit(brain);
    bool bAdded = true;
    const std::string text = said([&] { bAdded = read(writeBrainFile(brain), "Bad"); });
    EXPECT_FALSE(bAdded);
    EXPECT_NE(text.find(c.szWarning), std::string::npos) << text;
  }
  SBrainFileDesc longest = twoActionBrain();
  longest.actions[0].szName = std::string(kMeridaneAIMaxNameLength, 'n');
  EXPECT_TRUE(read(writeBrainFile(longest), "Longest")) << "a name of the longest length reads";
}

// Start-up: the names become files in the brain folder; a missing or bad one is warned
// about and the rest are read.
TEST_F(MeridaneAIBrainDataTest, InitReadsTheNamedFilesAndWarnsOfMissingOrBadOnes) {
  CTempDisc disc;
  disc.write("data/Ai/Meridane/active.aib", writeBrainFile(twoActionBrain()));
  const Bytes whole = writeBrainFile(twoActionBrain());
  disc.write("data/Ai/Meridane/alert.aib", Bytes(whole.begin(), whole.begin() + 20));
  CStrList names;
  names.add("active");
  names.add("Folder\\alert.brn");
  names.add("missing");
  const std::string text = said([&] { m_poManager->init(&names); });
  EXPECT_STREQ(names.get(1), "alert.aib");
  EXPECT_EQ(m_poManager->getMaxBrainDatas(), 3);
  ASSERT_EQ(m_poManager->getBrainDataCount(), 1);
  EXPECT_NE(m_poManager->poGetBrainData("Active"), nullptr);
  EXPECT_NE(text.find("CMeridaneAIManager::vReadFile_Binary(alert): actions 2 exceed the file (in data\\Ai\\Meridane\\alert.aib)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CMeridaneAIManager::vReadFile_Binary(missing): unable to open data\\Ai\\Meridane\\missing.aib\n"),
            std::string::npos)
      << text;
  // Each brain not read keeps its warning for the actors given it to report.
  EXPECT_STREQ(m_poManager->szUnreadReason("Alert"),
               "CMeridaneAIManager::vReadFile_Binary(alert): actions 2 exceed the file (in data\\Ai\\Meridane\\alert.aib)");
  EXPECT_STREQ(m_poManager->szUnreadReason("missing"),
               "CMeridaneAIManager::vReadFile_Binary(missing): unable to open data\\Ai\\Meridane\\missing.aib");
  EXPECT_EQ(m_poManager->szUnreadReason("active"), nullptr);

  // A brain over the loaded data decides, so the scratch was made after reading.
  CActor owner;
  CMeridaneAIBrain brain(&owner, "active");
  brain.vDetermineActionAndTargetActor(&owner);
  EXPECT_GE(brain.m_nCurrentAction, 0);

  m_poManager->init(nullptr);
  EXPECT_EQ(m_poManager->getBrainDataCount(), 0) << "a loose disc without staging lists no brain files";
}

// The sample disc's brains, as the game reads them at start-up.
TEST_F(MeridaneAIBrainDataTest, TheSampleDiscBrainsLoad) {
  CTempDisc keep;  // restores the disc root afterwards
  DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
  CStrList names;
  for (const char* name : {"active", "alert", "passive", "kolrath"}) names.add(name);
  said([&] { m_poManager->init(&names); });
  ASSERT_EQ(m_poManager->getBrainDataCount(), 4);
  const SAIBrainData* active = m_poManager->poGetBrainData("active");
  ASSERT_NE(active, nullptr);
  // Idle first, then the gunman's shot and the officer's shout.
  ASSERT_EQ(active->m_nActions, 3);
  EXPECT_STREQ(active->m_paoAction[1].m_pszAction, "Shoot");
  EXPECT_EQ(active->m_paoAction[1].m_nConditions, 2);
  EXPECT_STREQ(active->m_paoAction[2].m_pszAction, "Enrage");
  EXPECT_EQ(active->m_paoAction[2].m_nConditions, 2);
  const SAIAction& idle = active->m_paoAction[0];
  EXPECT_STREQ(idle.m_pszAction, "Idle");
  EXPECT_EQ(idle.m_fWeightMax, 1.0f);
  EXPECT_EQ(idle.m_fWeightInitial, 1.0f);
  EXPECT_EQ(idle.m_fUseCost, 0.0f);
  EXPECT_EQ(idle.m_fRegrowth, 1.0f);
  ASSERT_EQ(idle.m_nConditions, 1);
  EXPECT_EQ(idle.m_paoCondition[0].m_nCondition, -1) << "this table has no \"Hero\"";
  EXPECT_TRUE(idle.m_paoCondition[0].m_bExpected);
  EXPECT_EQ(idle.m_paoCondition[0].m_fValue, 1.0f);
  EXPECT_NE(m_poManager->poGetBrainData("passive"), nullptr);
  EXPECT_NE(m_poManager->poGetBrainData("alert"), nullptr);
  EXPECT_NE(m_poManager->poGetBrainData("kolrath"), nullptr) << "the jet-boot boss's first brain";
}

}  // namespace
