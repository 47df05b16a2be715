// The table-driven state machine: the order of the owner's hooks and the table actions in a
// change and an update, re-entry through an enter action, refused events, timed changes,
// reload and re-setup.
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/SMTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every hook with the machine's states as the hook sees them:
// "exit 3>5" (current > next), "pre 5<3" and "setup 5<3" (current < previous).
class CRecordingOwner : public CSM_Owner {
 public:
  explicit CRecordingOwner(SM& machine) : m_machine(machine) {}

  void vPreSetupState() override { note("pre", m_machine.m_eCurrentState, '<', m_machine.m_ePreviousState); }
  void vSetupState() override { note("setup", m_machine.m_eCurrentState, '<', m_machine.m_ePreviousState); }
  void vProcessState(float) override { m_log.push_back("process"); }
  void vExitState() override { note("exit", m_machine.m_eCurrentState, '>', m_machine.m_eNextState); }
  bool bCustomEvent(EEvent event) override {
    m_log.push_back(std::string("custom ") + g_aszEEventNames[event]);
    return m_bCustomAnswer;
  }

  std::vector<std::string> m_log;
  bool m_bCustomAnswer = false;

 private:
  void note(const char* hook, EState a, char link, EState b) {
    m_log.push_back(std::string(hook) + " " + std::to_string(a) + link + std::to_string(b));
  }
  SM& m_machine;
};

// A machine of a real table, set up and given its owner as an owner's set-up does.
template <class Machine>
struct SOwnedMachine {
  SOwnedMachine() : owner(machine) {
    FastString error;
    CStrList warnings;
    EXPECT_EQ(machine.setup(error, warnings), 1);
    machine.m_pOwner = &owner;
  }
  Machine machine;
  CRecordingOwner owner;
};

using Log = std::vector<std::string>;

TEST(SM, FirstUpdateStartsAndAChainedEnterActionCompletesInsideTheChange) {
  // The ally's E_INIT in S_START leads on to S_IDLE at once.
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.5f);
  const Log expected = {"exit 0>1", "pre 1<0", "setup 1<0", "exit 1>3", "pre 3<1", "setup 3<1", "process"};
  EXPECT_EQ(pelko.owner.m_log, expected);
  EXPECT_EQ(pelko.machine.m_eCurrentState, S_IDLE);
  EXPECT_EQ(pelko.machine.m_ePreviousState, S_START);
  EXPECT_EQ(pelko.machine.m_eNextState, S_INVALID);
  EXPECT_EQ(pelko.machine.m_fTimeInState, 0.0f) << "the change restarted the time of the step that ran it";
  EXPECT_EQ(pelko.machine.m_nUpdatesInState, 0);

  pelko.machine.vUpdate(0.25f);
  EXPECT_EQ(pelko.machine.m_fTimeInState, 0.25f);
  EXPECT_EQ(pelko.machine.m_nUpdatesInState, 1);
}

TEST(SM, AMachineWithoutEnterActionWaitsInStart) {
  SOwnedMachine<SM_Weapon> weapon;
  EXPECT_FALSE(weapon.machine.bProcessEvent(E_EQUIP)) << "no state yet: refused without a lookup";
  weapon.machine.vUpdate(0.1f);
  EXPECT_EQ(weapon.machine.m_eCurrentState, S_START);
  EXPECT_TRUE(weapon.machine.bProcessEvent(E_DROP));
  EXPECT_EQ(weapon.machine.m_eCurrentState, S_DROP);
  EXPECT_FALSE(weapon.machine.bProcessEvent(E_EQUIP)) << "a dropped weapon is not equipped";
  EXPECT_EQ(weapon.machine.m_eCurrentState, S_DROP);
  EXPECT_TRUE(weapon.machine.bProcessEvent(E_DONE));
  EXPECT_EQ(weapon.machine.m_eCurrentState, S_GROUND);
}

TEST(SM, ChangingToTheCurrentStateDoesNothing) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  pelko.machine.vUpdate(0.2f);
  pelko.owner.m_log.clear();
  pelko.machine.s(S_IDLE);
  EXPECT_TRUE(pelko.owner.m_log.empty());
  EXPECT_FLOAT_EQ(pelko.machine.m_fTimeInState, 0.2f) << "the time in state keeps counting";
  EXPECT_EQ(pelko.machine.m_nUpdatesInState, 1);
}

TEST(SM, EventsTheStateHasNoActionForAreRefused) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  pelko.owner.m_log.clear();
  EXPECT_FALSE(pelko.machine.bProcessEvent(E_DONE)) << "E_DONE acts only in S_SHOOT";
  EXPECT_FALSE(pelko.machine.bProcessEvent(E_DIE)) << "an event the machine does not list";
  EXPECT_TRUE(pelko.owner.m_log.empty());
  EXPECT_TRUE(pelko.machine.bHasEvent(E_DONE));
  EXPECT_FALSE(pelko.machine.bStateHasEvent(E_DONE));
  EXPECT_FALSE(pelko.machine.bHasEvent(E_DIE));
  EXPECT_EQ(pelko.machine.m_eCurrentState, S_IDLE);

  // A state the list does not hold has no actions at all.
  pelko.machine.m_eCurrentState = S_ZIPLINE;
  EXPECT_EQ(pelko.machine.nGetFunctionIndex(E_SHOOT), -1);
}

// Owners write the current state directly as well as through changes: a lookup answers
// for the state the machine is in now, however it got there.
TEST(SM, LookupsFollowTheStateHoweverItIsSet) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  const EState states[] = {S_SHOOT, S_IDLE, S_SHOOT, S_ZIPLINE, S_SHOOT, S_IDLE};
  for (EState state : states) {
    pelko.machine.m_eCurrentState = state;
    EXPECT_EQ(pelko.machine.bStateHasEvent(E_DONE), state == S_SHOOT) << g_aszStateNames[state];
  }
  // Events that share a slot of the machine's memory of event places (E_RUN and E_DONE,
  // E_ANIM_OVER and E_SHOOT), one listed and one not, asked in turns.
  pelko.machine.m_eCurrentState = S_SHOOT;
  const struct {
    EEvent event;
    int16_t action;
  } turns[] = {{E_DONE, 0}, {E_RUN, -1}, {E_DONE, 0}, {E_SHOOT, 2}, {E_ANIM_OVER, -1}, {E_SHOOT, 2}, {E_RUN, -1}};
  for (const auto& turn : turns)
    EXPECT_EQ(pelko.machine.nGetFunctionIndex(turn.event), turn.action) << g_aszEEventNames[turn.event];
  pelko.machine.s(S_SHOOT);
  EXPECT_TRUE(pelko.machine.bStateHasEvent(E_DONE));
  EXPECT_TRUE(pelko.machine.bProcessEvent(E_DONE));
  EXPECT_NE(pelko.machine.m_eCurrentState, S_SHOOT);
  EXPECT_FALSE(pelko.machine.bStateHasEvent(E_DONE));
}

TEST(SM, ReSetupActionRunsTheSetupHooksOnly) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  ASSERT_TRUE(pelko.machine.bProcessEvent(E_SHOOT));
  pelko.machine.vUpdate(0.3f);
  pelko.owner.m_log.clear();
  EXPECT_TRUE(pelko.machine.bProcessEvent(E_SHOOT)) << "E_SHOOT in S_SHOOT re-runs the state";
  const Log expected = {"pre 33<3", "setup 33<3"};
  EXPECT_EQ(pelko.owner.m_log, expected);
  EXPECT_FLOAT_EQ(pelko.machine.m_fTimeInState, 0.3f);
}

TEST(SM, ReloadEntersWithoutLeavingAndKeepsTheTime) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  pelko.machine.vUpdate(0.4f);
  pelko.owner.m_log.clear();
  pelko.machine.vReloadState(S_IDLE);
  const Log sameState = {"pre 3<3", "setup 3<3"};
  EXPECT_EQ(pelko.owner.m_log, sameState) << "reloading the current state still sets it up";
  EXPECT_FLOAT_EQ(pelko.machine.m_fTimeInState, 0.4f);

  // Reloading S_START runs its enter action, which moves on to S_IDLE.
  pelko.owner.m_log.clear();
  pelko.machine.vReloadState(S_START);
  const Log start = {"pre 1<1", "setup 1<1", "exit 1>3", "pre 3<1", "setup 3<1"};
  EXPECT_EQ(pelko.owner.m_log, start);
  EXPECT_EQ(pelko.machine.m_eCurrentState, S_IDLE);

  pelko.owner.m_log.clear();
  pelko.machine.vReSetupState();
  const Log again = {"pre 3<1", "setup 3<1"};
  EXPECT_EQ(pelko.owner.m_log, again);
}

TEST(SM, SetupAgainRestartsFromStart) {
  SOwnedMachine<SM_Pelko> pelko;
  pelko.machine.vUpdate(0.1f);
  FastString error;
  CStrList warnings;
  pelko.machine.setup(error, warnings);
  EXPECT_EQ(pelko.machine.m_eCurrentState, S_INVALID);
  pelko.owner.m_log.clear();
  pelko.machine.vUpdate(0.1f);
  EXPECT_EQ(pelko.owner.m_log.front(), "exit 0>1") << "the old state gets no exit action";
  EXPECT_EQ(pelko.machine.m_eCurrentState, S_IDLE);
}

TEST(SM, TimedChangeOnlyWithinItsLimitAndOwnerEventsGoToTheOwner) {
  SOwnedMachine<SM_Harvik> hero;
  hero.machine.vUpdate(0.1f);
  EXPECT_EQ(hero.machine.m_eCurrentState, S_RESTARTMOTION);
  ASSERT_TRUE(hero.machine.bProcessEvent(E_IDLE));
  ASSERT_TRUE(hero.machine.bProcessEvent(E_JUMP));
  ASSERT_EQ(hero.machine.m_eCurrentState, S_ROLLFORWARD);

  hero.machine.vUpdate(0.1f);
  EXPECT_TRUE(hero.machine.bProcessEvent(E_COUNTER));
  EXPECT_EQ(hero.machine.m_eCurrentState, S_COUNTERATTACK) << "0.1 s into the roll";

  hero.machine.s(S_ROLLFORWARD);
  hero.machine.vUpdate(0.125f);
  EXPECT_TRUE(hero.machine.bProcessEvent(E_COUNTER)) << "taken after the limit, but changes nothing";
  EXPECT_EQ(hero.machine.m_eCurrentState, S_ROLLFORWARD);

  hero.owner.m_log.clear();
  EXPECT_TRUE(hero.machine.bProcessEvent(E_ANIM_OVER));
  EXPECT_EQ(hero.owner.m_log, Log{"custom E_ANIM_OVER"});
  EXPECT_EQ(hero.machine.m_eCurrentState, S_ROLLFORWARD);

  hero.machine.s(S_FALL);
  hero.owner.m_log.clear();
  EXPECT_TRUE(hero.machine.bProcessEvent(E_ZIPLINE)) << "consumed while falling";
  EXPECT_TRUE(hero.owner.m_log.empty());
  EXPECT_EQ(hero.machine.m_eCurrentState, S_FALL);
}

TEST(SM, AMachineNeverSetUpHasNoActions) {
  SM_Harvik hero;
  EXPECT_EQ(hero.nGetFunctionIndex(E_INIT), -1);
  hero.vUpdate(0.1f);
  EXPECT_EQ(hero.m_eCurrentState, S_START);
  EXPECT_FALSE(hero.bProcessEvent(E_IDLE));
  EXPECT_TRUE(hero.bCustomEvent(E_ATTACK)) << "no owner: the default answer";
  hero.vCallFunction(999);
  hero.vCallFunction(-1);
  EXPECT_EQ(hero.m_eCurrentState, S_START);
}

// An owner that owns its machine, as the actors do, and is deleted by the n-th hook it runs
// (as a script run from a hook may delete it): the machine goes with it.
class CSelfDeletingOwner : public CSM_Owner {
 public:
  CSelfDeletingOwner(Log& log, int nDeleteOnHook) : m_log(log), m_nLeft(nDeleteOnHook) {
    FastString error;
    CStrList warnings;
    m_poMachine->setup(error, warnings);
    m_poMachine->m_pOwner = this;
  }
  ~CSelfDeletingOwner() override { delete m_poMachine; }

  void vPreSetupState() override { hook("pre"); }
  void vSetupState() override { hook("setup"); }
  void vProcessState(float) override { hook("process"); }
  void vExitState() override { hook("exit"); }

  SM_Pelko* m_poMachine = new SM_Pelko;

 private:
  void hook(const char* name) {
    m_log.push_back(name);
    if (--m_nLeft == 0) delete this;
  }
  Log& m_log;
  int m_nLeft;
};

TEST(SM, AHookThatDeletesTheOwnerEndsTheChangeOrUpdateThere) {
  // The first update runs seven hooks, some inside a change nested in another: the owner
  // deleted by any of them leaves the machine untouched from then on.
  const Log all = {"exit", "pre", "setup", "exit", "pre", "setup", "process"};
  for (int n = 1; n <= static_cast<int>(all.size()); ++n) {
    Log log;
    CSelfDeletingOwner* owner = new CSelfDeletingOwner(log, n);
    owner->m_poMachine->vUpdate(0.1f);
    EXPECT_EQ(log, Log(all.begin(), all.begin() + n)) << "deleted by hook " << n;
  }
  // Deleted by a change an event makes, after the update: the event's action stops too.
  Log log;
  CSelfDeletingOwner* owner = new CSelfDeletingOwner(log, 8);
  owner->m_poMachine->vUpdate(0.1f);
  owner->m_poMachine->s(S_WALK);
  EXPECT_EQ(log.back(), "exit");
  EXPECT_EQ(log.size(), 8u);
}

TEST(SM, NameTablesFollowTheEnumerations) {
  EXPECT_STREQ(g_aszStateNames[S_INVALID], "S_INVALID");
  EXPECT_STREQ(g_aszStateNames[S_CREATECORRUPTSAVE], "S_CREATECORRUPTSAVE");
  EXPECT_EQ(S_CREATECORRUPTSAVE, kStateCount - 1);
  EXPECT_STREQ(g_aszEEventNames[E_UPDATE], "E_UPDATE");
  EXPECT_STREQ(g_aszEEventNames[E_CREATE_CORRUPT_SAVE], "E_CREATE_CORRUPT_SAVE");
  EXPECT_EQ(E_CREATE_CORRUPT_SAVE, kEventCount - 1);
}

}  // namespace
