// The owners' machines: every table builds from its readable list into the stated number
// of runs, the weapon's arrays are exactly the documented ones, and a table of
// (event, state) cases per owner gives the documented action.
#include "core/String.h"
#include "game/flow/SMTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the state machine tables from three sides: the sizes and run layout of the listed
// machines, the exact arrays of one small machine, and single events sent to live machines. A
// table is grouped by event: anRunStart gives an event's first run, and each run pairs a number of
// consecutive states with one action index. The live machines come from makeMachine, which finds
// them by their names in kMachines and shares them between cases. The last test gives
// SM_BuildTable short broken sources and looks for the reason in its error text.
struct SMachineCase {
  const char* name;
  // A function rather than a table, so a table is asked for when a test runs and not while this
  // array is being initialised.
  const SSM_Table& (*tables)();
  // The run count includes the closing run of length 0, so the last run's index is one less: 10
  // runs for SM_Weapon give nLastRun 9.
  int states, events, runs, actions;
};

// The order matters: makeMachine uses a name's position here as the index into its own array. A
// new machine needs a row here, an object and a pointer at the same position there, and a larger
// loop bound.
const SMachineCase kMachines[] = {
    {"SM_AlliedSoldier", SM_AlliedSoldier::tables, 9, 8, 26, 9},
    {"SM_Pelko", SM_Pelko::tables, 4, 3, 8, 3},
    {"SM_Harvik", SM_Harvik::tables, 49, 49, 412, 58},
    {"SM_Character", SM_Character::tables, 53, 57, 318, 53},
    {"SM_Kolrath", SM_Kolrath::tables, 22, 23, 81, 21},
    {"SM_Syrelle", SM_Syrelle::tables, 31, 27, 122, 30},
    {"SM_Trumbolt", SM_Trumbolt::tables, 25, 23, 90, 24},
    {"SM_POW", SM_POW::tables, 9, 6, 22, 7},
    {"SM_MorthaneSub", SM_MorthaneSub::tables, 7, 6, 22, 5},
    {"SM_Drevlin", SM_Drevlin::tables, 24, 24, 89, 23},
    {"SM_VexlerBot", SM_VexlerBot::tables, 16, 16, 63, 14},
    {"SM_Weapon", SM_Weapon::tables, 5, 3, 10, 3},
    {"SM_MountableActor", SM_MountableActor::tables, 5, 6, 14, 3},
    {"SM_MultiStateSwitch", SM_MultiStateSwitch::tables, 11, 6, 27, 9},
    {"SM_DoorActor", SM_DoorActor::tables, 12, 5, 40, 9},
    {"SM_Turret", SM_Turret::tables, 7, 8, 23, 5},
};

TEST(SMTables, EveryMachineBuildsItsStatedRuns) {
  for (const SMachineCase& c : kMachines) {
    SCOPED_TRACE(c.name);
    const SSM_Table& table = c.tables();
    EXPECT_EQ(table.nStateCount, c.states);
    EXPECT_EQ(table.nEventCount, c.events);
    EXPECT_EQ(table.nLastRun, c.runs - 1);
    EXPECT_EQ(table.nActionCount, c.actions);
    EXPECT_EQ(table.aeState[0], S_START);
    EXPECT_EQ(table.aeState[1], S_END);
    // The closing run, and each event's runs cover the state list once.
    EXPECT_EQ(table.anRunLength[table.nLastRun], 0);
    EXPECT_EQ(table.anRunAction[table.nLastRun], 0);
    for (int e = 0; e < table.nEventCount; ++e) {
      // An event's runs stop where the next event's begin; the last event has no successor and
      // stops at the closing run. For SM_Weapon the third event takes runs 6 to 8, whose lengths
      // 3, 1 and 1 cover its 5 states.
      const int end = e + 1 < table.nEventCount ? table.anRunStart[e + 1] : table.nLastRun;
      int covered = 0;
      for (int k = table.anRunStart[e]; k < end; ++k) {
        // The sum below would not notice an empty run, so it is ruled out here; length 0 belongs
        // to the closing run.
        EXPECT_GT(table.anRunLength[k], 0);
        covered += table.anRunLength[k];
      }
      // The index e is only a place in this machine's list, so the name is looked up through
      // aeEvent.
      EXPECT_EQ(covered, table.nStateCount) << g_aszEEventNames[table.aeEvent[e]];
    }
  }
}

TEST(SMTables, WeaponArraysAreTheDocumentedOnes) {
  const SSM_Table& weapon = SM_Weapon::tables();
  const std::vector<int> states(weapon.aeState, weapon.aeState + weapon.nStateCount);
  EXPECT_EQ(states, (std::vector<int>{S_START, S_END, S_EQUIP, S_DROP, S_GROUND}));
  const std::vector<int> events(weapon.aeEvent, weapon.aeEvent + weapon.nEventCount);
  EXPECT_EQ(events, (std::vector<int>{E_EQUIP, E_DROP, E_DONE}));
  EXPECT_EQ(std::vector<int>(weapon.anRunStart, weapon.anRunStart + 3), (std::vector<int>{0, 2, 6}));
  // Lengths count along the state list above. E_DROP starts at run 2 with 1, 1, 1, 2: S_START and
  // S_EQUIP give action 1, S_END gives none, and the last run of two joins S_DROP and S_GROUND,
  // which give none either.
  EXPECT_EQ(std::vector<int>(weapon.anRunLength, weapon.anRunLength + 10),
            (std::vector<int>{1, 4, 1, 1, 1, 2, 3, 1, 1, 0}));
  // Here -1 means no action, while 0 is a real action index. The closing run also holds 0, so its
  // length tells it apart, not its action.
  EXPECT_EQ(std::vector<int>(weapon.anRunAction, weapon.anRunAction + 10),
            (std::vector<int>{0, -1, 1, -1, 1, -1, -1, 2, -1, 0}));
  EXPECT_EQ(weapon.nLastRun, 9);
}

// One lookup: the machine in a state, the event, the action index expected (-1 none) and,
// when it changes state, where it leads.
struct SLookupCase {
  const char* machine;
  EState state;
  EEvent event;
  // An action of 0 or more with S_INVALID beside it is an event that is taken but leaves the state
  // as it was.
  int action;
  EState leadsTo;  // S_INVALID: no change expected
};

// The machines are static, so the caller must not delete the result, and a later case with the
// same name gets the same object with whatever state the earlier one left.
SM* makeMachine(const char* name) {
  static SM_AlliedSoldier allied;
  static SM_Pelko pelko;
  static SM_Harvik harvik;
  static SM_Character character;
  static SM_Kolrath kolrath;
  static SM_Syrelle syrelle;
  static SM_Trumbolt trumbolt;
  static SM_POW pow;
  static SM_MorthaneSub morthane;
  static SM_Drevlin drevlin;
  static SM_VexlerBot vexler;
  static SM_Weapon weapon;
  static SM_MountableActor mountable;
  static SM_MultiStateSwitch multiSwitch;
  static SM_DoorActor door;
  static SM_Turret turret;
  SM* const machines[] = {&allied, &pelko, &harvik, &character, &kolrath, &syrelle, &trumbolt, &pow,
                          &morthane, &drevlin, &vexler, &weapon, &mountable, &multiSwitch, &door, &turret};
  // The bound is written out and must match the length of both arrays.
  for (int i = 0; i < 16; ++i)
    if (std::string(kMachines[i].name) == name) return machines[i];
  // A misspelt name in a lookup case ends here, and the caller's ASSERT_NE stops the test before
  // the pointer is used.
  return nullptr;
}

const SLookupCase kLookups[] = {
    {"SM_AlliedSoldier", S_START, E_INIT, 0, S_IDLE},
    {"SM_AlliedSoldier", S_RUN, E_GOTO, 5, S_INVALID},
    {"SM_AlliedSoldier", S_RUNSTART, E_DONE, 1, S_RUN},
    {"SM_AlliedSoldier", S_DESIGN, E_DISABLE, -1, S_INVALID},
    {"SM_Pelko", S_SHOOT, E_DONE, 0, S_IDLE},
    {"SM_Harvik", S_START, E_INIT, 0, S_RESTARTMOTION},
    {"SM_Harvik", S_IDLE, E_EXIT, -1, S_INVALID},
    {"SM_Harvik", S_IDLE, E_COMBO_QUEUE, -1, S_INVALID},
    {"SM_Harvik", S_IDLEBLOCK, E_DEFLECT, 23, S_IDLEBLOCKDEFLECT},
    {"SM_Harvik", S_IDLE, E_ZIPLINE, 52, S_ZIPLINELAND},
    {"SM_Harvik", S_ZIPFALL, E_ZIPLINE, 53, S_INVALID},
    {"SM_Harvik", S_ATTACK, E_HURT, 43, S_INVALID},
    {"SM_Harvik", S_OCCASIONAL, E_RESET, 0, S_RESTARTMOTION},
    {"SM_Harvik", S_KNOCKBACKTOPOINT, E_KNOCKBACKTOPOINT, -1, S_INVALID},
    {"SM_Harvik", S_VEXLERGAME, E_VEXLERGAME, 44, S_INVALID},
    {"SM_Harvik", S_OCCASIONAL, E_PAUSE, -1, S_INVALID},
    {"SM_Character", S_AI, E_ENRAGED, 24, S_ENRAGED},
    {"SM_Character", S_CINEMA, E_ENRAGED, 23, S_ENRAGED},
    {"SM_Character", S_HURT, E_HURT, 9, S_INVALID},
    {"SM_Character", S_MELEE, E_HURT, 10, S_HURT},
    {"SM_Character", S_DEAD, E_DONE, 8, S_DONE},
    {"SM_Character", S_GAMEPAD_RUN, E_KNOCKBACKTOPOINT, 52, S_KNOCKBACKTOPOINT},
    {"SM_Character", S_AI, E_EMPTY, -1, S_INVALID},
    {"SM_Kolrath", S_GAMEPAD, E_GAMEPAD_WALK, 20, S_GAMEPAD_RUN},
    {"SM_Kolrath", S_EXHAUSTED, E_AI_HEAVYCOMBO, 15, S_AI_HEAVYCOMBO},
    {"SM_Syrelle", S_GAMEPAD_IDLE, E_GAMEPAD_WALK, 29, S_GAMEPAD_RUN},
    {"SM_Syrelle", S_AI_DISCATTACKWAIT, E_DONE, 4, S_AI_DISCATTACKEND},
    {"SM_Trumbolt", S_GAMEPAD, E_GAMEPAD_RUN, 23, S_GAMEPAD_WALK},
    {"SM_Trumbolt", S_SYNCKILL, E_STUN, -1, S_INVALID},
    {"SM_POW", S_ALERT, E_RESCUE, 6, S_GETUP},
    {"SM_MorthaneSub", S_IDLEOPEN, E_CLOSE, 4, S_CLOSE},
    {"SM_Drevlin", S_GAMEPAD_IDLE, E_GAMEPAD_RUN, 22, S_GAMEPAD_RUN},
    {"SM_Drevlin", S_BLOCK, E_DONE, 1, S_BLOCKIDLE},
    {"SM_VexlerBot", S_GAMEPAD_IDLE, E_GAMEPAD_RUN, 13, S_GAMEPAD_WALK},
    {"SM_VexlerBot", S_MELEECHASE, E_MELEE, 0, S_CONTROLMETHOD},
    {"SM_Weapon", S_EQUIP, E_DROP, 1, S_DROP},
    {"SM_MountableActor", S_SHOOT, E_IDLE, 1, S_IDLE},
    {"SM_MountableActor", S_IDLE, E_EXIT, -1, S_INVALID},
    {"SM_MultiStateSwitch", S_STATE1, E_DEACTIVATE, 6, S_STATE1TO0},
    {"SM_MultiStateSwitch", S_DEAD, E_DONE, -1, S_INVALID},
    {"SM_MultiStateSwitch", S_DEAD, E_DIE, -1, S_INVALID},
    {"SM_DoorActor", S_STATE0TO1, E_GOTO_0, 0, S_STATE0},
    {"SM_DoorActor", S_STATE1TO0, E_GOTO_0, -1, S_INVALID},
    {"SM_DoorActor", S_STATE0, E_GOTO_0, -1, S_INVALID},
    {"SM_DoorActor", S_STATE2TO0, E_GOTO_2, 5, S_STATE2},
    {"SM_Turret", S_DIE, E_DONE, 1, S_DEAD},
    {"SM_Turret", S_SHOOT, E_DEACTIVATE, 2, S_INACTIVE},
};

TEST(SMTables, EventsInStatesLeadWhereTheTablesSay) {
  FastString error;
  for (const SLookupCase& c : kLookups) {
    SCOPED_TRACE(std::string(c.machine) + " " + g_aszStateNames[c.state] + " " + g_aszEEventNames[c.event]);
    SM* machine = makeMachine(c.machine);
    ASSERT_NE(machine, nullptr);
    machine->vInitData();
    // Written directly and after vInitData, so the case starts from its own state and no change,
    // with its enter action, is run on the way.
    machine->m_eCurrentState = c.state;
    // Asked before the event is processed, since processing may move the machine and the answer
    // would then be for another state.
    EXPECT_EQ(machine->nGetFunctionIndex(c.event), c.action);
    EXPECT_EQ(machine->bProcessEvent(c.event), c.action >= 0);
    EXPECT_EQ(machine->m_eCurrentState, c.leadsTo == S_INVALID ? c.state : c.leadsTo);
  }
}

TEST(SMTables, ABadListIsRefusedWithItsReason) {
  struct SBadCase {
    SSM_TableSource source;
    // Only a fragment of the message, so the rest of its wording can change freely.
    const char* reason;
  };
  // Each source breaks one rule. In the last, S_START forms one run, S_END without an action a
  // second, and the closing run a third, so the stated 4 is refused with "3 runs".
  const SBadCase cases[] = {
      {{"unknown state", "S_START S_END S_NOPE", "0 to S_END", "E_INIT: S_START 0\n", 3, 1, 3, 1}, "S_NOPE"},
      {{"two actions", "S_START S_END", "0 to S_END", "E_INIT: S_START 0; S_START 0\n", 2, 1, 3, 1}, "two actions"},
      {{"action out of list", "S_START S_END", "0 to S_END", "E_INIT: S_START 1\n", 2, 1, 3, 1}, "action number"},
      {{"state not listed", "S_START S_END", "0 to S_END", "E_INIT: S_IDLE 0\n", 2, 1, 3, 1}, "not in the state list"},
      {{"actions out of order", "S_START S_END", "1 to S_END", "E_INIT: S_START 0\n", 2, 1, 3, 1}, "numbered"},
      {{"bad action", "S_START S_END", "0 leap S_END", "E_INIT: S_START 0\n", 2, 1, 3, 1}, "numbered"},
      {{"unknown event", "S_START S_END", "0 to S_END", "E_NOPE: S_START 0\n", 2, 1, 3, 1}, "known event"},
      {{"wrong count", "S_START S_END", "0 to S_END", "E_INIT: S_START 0\n", 2, 1, 4, 1}, "3 runs"},
  };
  for (const SBadCase& c : cases) {
    SCOPED_TRACE(c.source.szName);
    // A fresh table and error for each case keep an earlier message from satisfying the search
    // below.
    SSM_Table table;
    FastString error;
    EXPECT_FALSE(SM_BuildTable(c.source, table, error));
    // Refusal alone is not enough: a source turned down for a different rule would pass the check
    // above.
    EXPECT_NE(std::string(error).find(c.reason), std::string::npos) << static_cast<const char*>(error);
  }
}

}  // namespace
