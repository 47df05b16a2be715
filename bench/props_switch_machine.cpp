// A thousand multi-state switch machines: events posted (bProcessEvent) around the
// switch's cycle (activate, done, transition, done, deactivate, done: inactive to the first
// position, on to the second and back home), and the per-frame update (vUpdate), against
// Boost.MSM machines of the same eleven states and transition table. Owners do nothing,
// so both measure the machines alone; compare the items-per-second counters.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/flow/SMTables.h"

#ifdef GAME_BENCH_MSM
#ifndef BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#define BOOST_MPL_CFG_NO_PREPROCESSED_HEADERS
#endif
// The transition table below has 22 rows, more than the 20 elements an MPL vector takes by
// default. The preprocessed headers are built for the default limits, so they are switched off
// above, and these limits must stand before the first Boost header that pulls in MPL.
#define BOOST_MPL_LIMIT_VECTOR_SIZE 30
#define BOOST_MPL_LIMIT_MAP_SIZE 30
#include <boost/msm/back/state_machine.hpp>
#include <boost/msm/front/state_machine_def.hpp>
#include <boost/msm/front/functor_row.hpp>
#endif

namespace {

const int kSwitchMachines = 1000;
// Each lap ends where it began, so every iteration starts from the same state. In the table below:
// State0, State0to1, State1, State1to2, State2, State2to0, State0.
const EEvent kSwitchCycle[] = {E_ACTIVATE, E_DONE, E_TRANSITION, E_DONE, E_DEACTIVATE, E_DONE};
// Must equal the number of events in kSwitchCycle and of posts in BM_MsmEvents: it scales the item
// counters, while the loops don't read it.
const int kSwitchCycleLength = 6;

// An owner whose hooks do nothing.
class CQuietSwitchOwner : public CSM_Owner {};

// The machines point at the owner inside this same object, so a copy's machines would still point
// into the original.
struct SSwitchMachines {
  CQuietSwitchOwner owner;
  std::vector<SM_MultiStateSwitch> machines;
  SSwitchMachines() : machines(kSwitchMachines) {
    for (SM_MultiStateSwitch& machine : machines) {
      machine.vInitData();
      machine.m_pOwner = &owner;
      machine.vUpdate(0.0f);  // S_START, then S_STATE0
    }
  }
};

void BM_SwitchEvents(benchmark::State& state) {
  SSwitchMachines set;
  int taken = 0;
  for (auto _ : state) {
    // One event goes to all the machines before the next is posted, the same visiting order as
    // postToAll: 6 x 1000 = 6000 items an iteration.
    for (EEvent event : kSwitchCycle)
      for (SM_MultiStateSwitch& machine : set.machines) taken += machine.bProcessEvent(event) ? 1 : 0;
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(state.iterations() * kSwitchCycleLength * kSwitchMachines);
}

void BM_SwitchUpdate(benchmark::State& state) {
  SSwitchMachines set;
  for (auto _ : state) {
    for (SM_MultiStateSwitch& machine : set.machines) machine.vUpdate(1.0f / 30.0f);
    // Makes the compiler treat the machines' memory as read here, so the updates' writes can't be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSwitchMachines);
}

#ifdef GAME_BENCH_MSM
// ---- The same machine in Boost.MSM ----

namespace msmf = boost::msm::front;

struct Activate {};
struct Done {};
struct Transition {};
struct Deactivate {};
struct Die {};
// No row names Update, so each post of it ends in no_transition. The empty override there replaces
// Boost.MSM's default, which asserts.
struct Update {};

struct SwitchMachineDef : msmf::state_machine_def<SwitchMachineDef> {
  struct State0 : msmf::state<> {};
  struct State1 : msmf::state<> {};
  struct State2 : msmf::state<> {};
  struct State0to1 : msmf::state<> {};
  struct State1to2 : msmf::state<> {};
  struct State2to1 : msmf::state<> {};
  struct State1to0 : msmf::state<> {};
  struct State2to0 : msmf::state<> {};
  struct Dead : msmf::state<> {};
  typedef State0 initial_state;
  // Each row is source, event, target, with no action or guard. From State2, Done and Transition
  // step back to State1; just Deactivate heads home. The in-between states leave on Done or Die
  // alone, and Dead has no row out.
  struct transition_table
      : boost::mpl::vector<
            msmf::Row<State0, Done, State0to1>, msmf::Row<State0, Activate, State0to1>,
            msmf::Row<State0, Transition, State0to1>, msmf::Row<State0, Die, Dead>,
            msmf::Row<State1, Done, State1to2>, msmf::Row<State1, Deactivate, State1to0>,
            msmf::Row<State1, Transition, State1to2>, msmf::Row<State1, Die, Dead>,
            msmf::Row<State2, Done, State2to1>, msmf::Row<State2, Deactivate, State2to0>,
            msmf::Row<State2, Transition, State2to1>, msmf::Row<State2, Die, Dead>,
            msmf::Row<State0to1, Done, State1>, msmf::Row<State0to1, Die, Dead>,
            msmf::Row<State1to2, Done, State2>, msmf::Row<State1to2, Die, Dead>,
            msmf::Row<State2to1, Done, State1>, msmf::Row<State2to1, Die, Dead>,
            msmf::Row<State1to0, Done, State0>, msmf::Row<State1to0, Die, Dead>,
            msmf::Row<State2to0, Done, State0>, msmf::Row<State2to0, Die, Dead>> {};
  // An event a state has no row for is ignored, as the table-driven machine ignores it.
  template <class FSM, class Event>
  void no_transition(const Event&, FSM&, int) {}
};
typedef boost::msm::back::state_machine<SwitchMachineDef> SwitchMachine;

struct SMsmMachines {
  std::vector<SwitchMachine> machines;
  // A machine must be started before it takes events; start() enters State0, matching the state
  // the other set's first update leads to.
  SMsmMachines() : machines(kSwitchMachines) {
    for (SwitchMachine& machine : machines) machine.start();
  }
};

// The event is a type here, chosen at compile time. Comparing with HANDLED_TRUE adds 1 for a
// transition taken and 0 for an event without a row.
template <class Event>
int postToAll(std::vector<SwitchMachine>& machines) {
  int taken = 0;
  for (SwitchMachine& machine : machines) taken += machine.process_event(Event()) == boost::msm::back::HANDLED_TRUE;
  return taken;
}

void BM_MsmEvents(benchmark::State& state) {
  SMsmMachines set;
  int taken = 0;
  for (auto _ : state) {
    // These six calls spell out kSwitchCycle, since a type can't be picked from an array in a
    // loop; change both together.
    taken += postToAll<Activate>(set.machines);
    taken += postToAll<Done>(set.machines);
    taken += postToAll<Transition>(set.machines);
    taken += postToAll<Done>(set.machines);
    taken += postToAll<Deactivate>(set.machines);
    taken += postToAll<Done>(set.machines);
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(state.iterations() * kSwitchCycleLength * kSwitchMachines);
}

void BM_MsmUpdate(benchmark::State& state) {
  SMsmMachines set;
  for (auto _ : state) {
    benchmark::DoNotOptimize(postToAll<Update>(set.machines));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSwitchMachines);
}
#endif

}  // namespace

// Benchmarks run in the order registered, so each pair's results print next to each other.
BENCHMARK(BM_SwitchEvents);
#ifdef GAME_BENCH_MSM
BENCHMARK(BM_MsmEvents);
#endif
BENCHMARK(BM_SwitchUpdate);
#ifdef GAME_BENCH_MSM
BENCHMARK(BM_MsmUpdate);
#endif
