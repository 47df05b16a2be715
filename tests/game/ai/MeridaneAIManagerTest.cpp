// The AI brain manager's condition rows: lookups by row and by name over a table it does
// not copy, with the warnings for rows outside it, and the brain-file names init makes.
#include "game/ai/MeridaneAIManager.h"

#include "core/StrList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the manager over a three-row condition table whose functions give fixed answers, so a
// returned pointer can be compared with the row it came from. Lookups by row and by name are
// called with valid and invalid input while standard output is captured, because the warnings are
// printed there. The last test needs no conditions and follows a list of names through init.
bool aiTestYes(CActor*, CActor*) { return true; }
bool aiTestNo(CActor*, CActor*) { return false; }
float aiTestHalf(CActor*, CActor*) { return 0.5f; }

// Two rows share a name in different case: the first wins.
const SAIConditionDef s_aoAITestConditions[] = {
    {"Near", 1, aiTestYes, nullptr},
    {"Health", 0, aiTestNo, aiTestHalf},
    {"NEAR", 0, aiTestNo, nullptr},
};
// Must equal the number of rows above: the manager gets only a pointer and this count, and takes
// rows from 0 to 2 as valid.
const int kAITestRows = 3;

TEST(CMeridaneAIManagerTest, RowsAnswerFromTheTableAndRowsOutsideItWarn) {
  CMeridaneAIManager manager(s_aoAITestConditions, kAITestRows);
  EXPECT_EQ(manager.getConditionCount(), kAITestRows);
  EXPECT_STREQ(manager.szGetCondition(1), "Health");
  EXPECT_EQ(manager.pfbGetConditionFunction(0), &aiTestYes);
  EXPECT_EQ(manager.pffGetConditionScalarFunction(1), &aiTestHalf);
  EXPECT_EQ(manager.pffGetConditionScalarFunction(0), nullptr);
  EXPECT_TRUE(manager.bConditionTargetActorDependent(0));
  EXPECT_FALSE(manager.bConditionTargetActorDependent(2));

  // The two rows just outside the valid range, -1 and 3.
  for (int row : {-1, kAITestRows}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.szGetCondition(row), nullptr);
    EXPECT_EQ(manager.pfbGetConditionFunction(row), nullptr);
    EXPECT_EQ(manager.pffGetConditionScalarFunction(row), nullptr);
    EXPECT_TRUE(manager.bConditionTargetActorDependent(row)) << "a row outside the table counts as per target";
    const std::string said = testing::internal::GetCapturedStdout();
    const std::string number = std::to_string(row);
    for (const char* lookup : {"szGetCondition", "pfbGetConditionFunction", "pffGetConditionScalarFunction",
                               "bConditionTargetActorDependent"}) {
      // All four lookups print into one capture, so each warning is searched for within the text
      // rather than compared with the whole.
      const std::string warning = std::string("CMeridaneAIManager::") + lookup + ": nCondition OOB: " + number + "\n";
      EXPECT_NE(said.find(warning), std::string::npos) << warning << said;
    }
  }
}

TEST(CMeridaneAIManagerTest, ConditionsAreFoundByNameInAnyCaseFirstRowFirst) {
  CMeridaneAIManager manager(s_aoAITestConditions, kAITestRows);
  struct SCase {
    const char* name;
    int nRow;
    const char* warning;  // null: none
  };
  // "NEAR" matches row 2 exactly but still gives row 0, since the search ignores case and stops at
  // the first match. An empty name is treated like null.
  const SCase cases[] = {
      {"near", 0, nullptr},
      {"NEAR", 0, nullptr},
      {"hEaLtH", 1, nullptr},
      {"Far", -1, "CMeridaneAIManager::nGetCondition: condition invalid: Far\n"},
      {"", -1, "CMeridaneAIManager::nGetCondition: szCondition NULL\n"},
      {nullptr, -1, "CMeridaneAIManager::nGetCondition: szCondition NULL\n"},
  };
  for (const SCase& c : cases) {
    testing::internal::CaptureStdout();
    // A null name must not be streamed into the message, so a text stands in for it.
    EXPECT_EQ(manager.nGetCondition(c.name), c.nRow) << (c.name ? c.name : "(null)");
    const std::string said = testing::internal::GetCapturedStdout();
    if (c.warning != nullptr)
      EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    else
      EXPECT_EQ(said, "");
  }
}

TEST(CMeridaneAIManagerTest, InitNamesEachBrainFileByItsBaseName) {
  CMeridaneAIManager manager(s_aoAITestConditions, kAITestRows);
  CStrList names;
  names.add("active");
  names.add("data\\Ai\\Meridane\\Alert.brn");
  names.add("kolrath.aib");
  // The list is rewritten in place: directory and extension are removed and ".aib" is added, so
  // "data\\Ai\\Meridane\\Alert.brn" becomes "Alert.aib". The manager's room for brains becomes the
  // number of names, and 0 for a null list.
  manager.init(&names);
  ASSERT_EQ(names.getCount(), 3);
  EXPECT_STREQ(names.get(0), "active.aib");
  EXPECT_STREQ(names.get(1), "Alert.aib");
  EXPECT_STREQ(names.get(2), "kolrath.aib");
  EXPECT_EQ(manager.getMaxBrainDatas(), 3);
  manager.init(nullptr);
  EXPECT_EQ(manager.getMaxBrainDatas(), 0);
}

}  // namespace
