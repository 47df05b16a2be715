// The concrete state machines of the game's owners and the form of their tables.
//
// A machine's tables say, for each event in the event list, which action it has in each
// state of the state list, as runs: the event's runs (from its run start up to the next
// event's) cover the state list from its first entry, run k covering the next run-length k
// states with run action k (-1 for none). One closing run of length 0 and action 0 follows
// the last event's; the last-run index names it.
//
// Each class's tables are built once, on first use, from a readable list in SMTables.cpp
// that reads like a design table ("E_DONE: S_SHOOT, S_RUNEND 0; S_RUN 2"), and are checked
// there against the counts the list states. The arrays are shared by every machine of the
// class; a machine costs its one small object.
#pragma once

#include "game/flow/SM.h"

class String;

// The readable form of one machine's tables.
//  - szStates: the state list in table order, names apart by spaces.
//  - szActions: the action list, "N to S_X" (change state), "N owner E_X" (hand the event
//    to the owner), "N re-setup", "N nothing", "N to S_X while under T s" (a change only
//    while the time in state is below T seconds), apart by ";" and numbered from 0.
//  - szTable: one line per event of the event list, in table order, "E_X: none" or
//    "E_X: " followed by groups apart by ";", each a list of states and the action number
//    ("S_A, S_B 3"), or "every state but S_A, S_B 3" for the states not named.
// The counts are the ones the design states; the built arrays must come out with them.
struct SSM_TableSource {
  const char* szName;
  const char* szStates;
  const char* szActions;
  const char* szTable;
  int nStates;
  int nEvents;
  int nRuns;  // the closing run included
  int nActions;
};

// The built arrays of one machine class, in fixed storage: no allocation.
struct SSM_Table {
  static const int kMaxStates = 64;
  static const int kMaxEvents = 64;
  static const int kMaxRuns = 448;
  static const int kMaxActions = 64;

  int32_t nStateCount;
  EState aeState[kMaxStates];  // s_aeState
  int32_t nEventCount;
  EEvent aeEvent[kMaxEvents];  // s_aeEvent
  int16_t nLastRun;
  int16_t anRunStart[kMaxEvents];   // s_anFunctionRepeatCountStart
  int16_t anRunLength[kMaxRuns];    // s_anFunctionRepeatCount
  int16_t anRunAction[kMaxRuns];    // s_anFunctionIndex
  int32_t nActionCount;
  SSM_Action aoAction[kMaxActions];  // what vCallFunction runs
};

// Builds the arrays from the readable form; false with the reason when a name, number or
// count is wrong. The table is only meaningful after a true result.
bool SM_BuildTable(const SSM_TableSource& source, SSM_Table& table, String& error);
// The same for the program's own constant lists: a wrong list is fatal.
SSM_Table SM_MakeTable(const SSM_TableSource& source);

// A machine whose tables are built from a readable source. Adds no data.
class SM_Tabled : public SM {
 public:
  void vCallFunction(int n) override;
  void vInitData() override;

 protected:
  virtual const SSM_Table& table() const = 0;
};

// One class per table, each with its owner. tables() is the class's shared arrays, built on
// first use; source() the readable list they are built from.

// CAlliedSoldier.
class SM_AlliedSoldier : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CPelko.
class SM_Pelko : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CHarvik, the hero.
class SM_Harvik : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// the combat characters without a machine of their own.
class SM_Character : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CKolrath.
class SM_Kolrath : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CSyrelleSkorva.
class SM_Syrelle : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CTrumboltZododi.
class SM_Trumbolt : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CPOW.
class SM_POW : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CMorthaneSub.
class SM_MorthaneSub : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CDrevlin.
class SM_Drevlin : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CVexlerBot.
class SM_VexlerBot : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CWeaponBase, every weapon.
class SM_Weapon : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CMountableActor.
class SM_MountableActor : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CMultiStateSwitch and the props built on it.
class SM_MultiStateSwitch : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CDoorActor.
class SM_DoorActor : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};

// CTurretBase, every turret.
class SM_Turret : public SM_Tabled {
 public:
  static const SSM_Table& tables();
  static const SSM_TableSource& source();

 protected:
  const SSM_Table& table() const override { return tables(); }
};
