// The table-driven state machine every actor or system with named states runs, and the
// interface its owner implements.
//
// What an event does in a state is constant data: a concrete machine class (SMTables.h)
// carries run-length tables that map (event, current state) to an action index, and
// vCallFunction turns the index into an action (change state, hand the event to the owner,
// re-run the state's set-up, or nothing). The owner gives each state its behaviour through
// the CSM_Owner hooks, posts events with bProcessEvent and steps the machine once a frame
// with vUpdate. Everything runs on the owner's thread; hooks and actions run inside the
// calls that trigger them and may re-enter the machine.
#pragma once

#include <cstdint>

class CStrList;
class String;

// The game-wide numbering of states. 0 means no state yet; the first update enters
// S_START.
enum EState : int32_t {
  S_INVALID = 0, S_START = 1, S_END = 2, S_IDLE = 3, S_WALK = 4, S_RUN = 5, S_ATTACK = 6, S_RESTARTMOTION = 7,
  S_AIBRAIN = 8, S_FOO = 9, S_ROLLFORWARD = 10, S_IDLEBLOCK = 11, S_WALKBLOCK = 12, S_RUNBLOCK = 13,
  S_GAMEPAD_IDLE = 14, S_GAMEPAD_WALK = 15, S_GAMEPAD_RUN = 16, S_JUMPTAKEOFF = 17, S_JUMPASCEND = 18,
  S_JUMPDESCEND = 19, S_JUMPLAND = 20, S_AI_IDLE = 21, S_GAMEPAD_ANIMATION = 22, S_AI = 23, S_GAMEPAD = 24,
  S_AI_AIM = 25, S_DROP = 26, S_GROUND = 27, S_EQUIP = 28, S_STOW = 29, S_HURT = 30, S_CONTROLMETHOD = 31,
  S_MELEE = 32, S_SHOOT = 33, S_DIE = 34, S_DEAD = 35, S_MELEECHASE = 36, S_AI_STALKBACK = 37,
  S_AI_STALKFORWARD = 38, S_AI_STALKLEFT = 39, S_AI_STALKRIGHT = 40, S_STUN = 41, S_STUNIDLE = 42,
  S_COUNTERATTACK = 43, S_THROW = 44, S_BLOCKED = 45, S_COUNTERED = 46, S_GOTO = 47, S_FALL = 48,
  S_AI_TAUNT = 49, S_WEAPONIZE = 50, S_DONE = 51, S_SYNCKILL = 52, S_SHIELDFOCUS = 53, S_AI_ENRAGE = 54,
  S_ENRAGED = 55, S_KNOCKDOWN = 56, S_GETUP = 57, S_COWER = 58, S_SYNC = 59, S_SYNCDAMAGE = 60, S_STUNEND = 61,
  S_WEAPONIZE_THROW = 62, S_CINEMA = 63, S_BLOCK = 64, S_AI_SHOOT = 65, S_AI_SUMMON = 66,
  S_SHIELDCLIMBLAND = 67, S_SHIELDCLIMB = 68, S_AI_BLOCKONLY = 69, S_AI_COUNTERONLY = 70,
  S_AI_MANEUVERONLY = 71, S_BLOCKIDLE = 72, S_TAUNT = 73, S_EXHAUSTED = 74, S_WOUNDED = 75,
  S_JUMPTOPOLESWING = 76, S_POLESWING = 77, S_JUMPFROMPOLESWING = 78, S_AI_MOVE = 79, S_DODGE = 80,
  S_JUMPTOSHIELDCLIMB = 81, S_DREVLINSYNC = 82, S_TEETER = 83, S_PREPAREFORJUMP = 84, S_ALERT = 85,
  S_AI_ALERT = 86, S_AI_CHASEPOS = 87, S_INACTIVE = 88, S_ELECTROCUTE = 89, S_GROUNDGAME = 90, S_SALUTE = 91,
  S_PASSIVE = 92, S_ALERTED = 93, S_RUNSTART = 94, S_RUNEND = 95, S_OCCASIONAL = 96, S_AI_OCCASIONAL = 97,
  S_AI_ALERT_SECONDARY = 98, S_STATE0 = 99, S_STATE1 = 100, S_STATE2 = 101, S_STATE0TO1 = 102,
  S_STATE1TO2 = 103, S_STATE2TO1 = 104, S_STATE1TO0 = 105, S_BERSERKERGRAB = 106, S_BERSERKERCATCH = 107,
  S_BERSERKERAIM = 108, S_BERSERKERTHROW = 109, S_STATE2TO0 = 110, S_RAILSLIDE = 111, S_ZIPLINE = 112,
  S_STATE0TO2 = 113, S_AI_COUNTER = 114, S_AI_DISCATTACKSTART = 115, S_AI_DISCATTACKTHROW = 116,
  S_AI_DISCATTACKWAIT = 117, S_AI_DISCATTACKHURT = 118, S_AI_DISCATTACKEND = 119, S_ZIPFALL = 120,
  S_AI_TRIPLEMORTARSTART = 121, S_AI_TRIPLEMORTARIDLE = 122, S_AI_TRIPLEMORTARATTACK = 123,
  S_AI_TRIPLEMORTARFALL = 124, S_AI_TRIPLEMORTARDEAD = 125, S_AI_COUNTERSTART = 126, S_AI_COUNTERATTACK = 127,
  S_AI_GROUNDPOUND = 128, S_AI_HEAVYCOMBO = 129, S_AI_SONICCANNON = 130, S_AI_JETBOOTCRUSH = 131,
  S_RECOVER = 132, S_EXHAUSTEDSTART = 133, S_AI_DASH = 134, S_ZIPLINELAND = 135, S_MORTAR = 136,
  S_MISSILE = 137, S_LASER = 138, S_IDLEOPEN = 139, S_CLOSE = 140, S_IDLECLOSED = 141, S_OPEN = 142,
  S_ANIMATION = 143, S_SONICCANNON = 144, S_CATCH = 145, S_DESIGN = 146, S_KNOCKBACK = 147,
  S_IDLEBLOCKDEFLECT = 148, S_AI_GRENADE = 149, S_AI_MORTAR = 150, S_POLESWINGREVERSE = 151,
  S_AI_GRENADEBACK = 152, S_AI_GRENADEFORWARD = 153, S_AI_GRENADELEFT = 154, S_AI_GRENADERIGHT = 155,
  S_ESCAPE = 156, S_VEXLERGAME = 157, S_KNOCKBACKTOPOINT = 158, S_SAVE = 159, S_LOAD = 160,
  S_DEVICECHANGED = 161, S_NODEVICE = 162, S_FULLDEVICE = 163, S_INVALIDDEVICE = 164,
  S_UNFORMATTEDDEVICE = 165, S_DEVICENOTREADY = 166, S_DEVICECORRUPT = 167, S_DEVICEDAMAGED = 168,
  S_DEVICEINCOMPATIBLE = 169, S_CARDCORRUPT = 170, S_TOOMANYFILES = 171, S_WIIINSSPACE = 172,
  S_WIIINSINODES = 173, S_DATAMANAGEMENT = 174, S_BLOCKANDATTACK = 175, S_INSSPACE = 176, S_INSINODES = 177,
  S_IDLE_SAVE_DISABLED = 178, S_IDLE_SAVE_ENABLED = 179, S_DATA_MANAGEMENT = 180, S_DELETE = 181,
  S_TESTCERTMESSAGES = 182, S_CORRUPTSAVE = 183, S_CREATECORRUPTSAVE = 184,
};

// The game-wide numbering of events. E_INIT is looked up when a state has just been
// entered, E_EXIT when it is about to be left and E_UPDATE once per update; the others
// mean what the tables and the owners make of them.
enum EEvent : int32_t {
  E_INIT = 0, E_EXIT = 1, E_UPDATE = 2, E_IDLE = 3, E_WALK = 4, E_RUN = 5, E_ATTACK = 6, E_ANIM_OVER = 7,
  E_AIDONE = 8, E_FOO = 9, E_ROLL_FORWARD = 10, E_BLOCK = 11, E_UNBLOCK = 12, E_GAMEPAD_IDLE = 13,
  E_GAMEPAD_WALK = 14, E_GAMEPAD_RUN = 15, E_LAND = 16, E_PEAK = 17, E_JUMP = 18, E_AI_IDLE = 19,
  E_GAMEPAD_ANIMATION = 20, E_GAMEPAD = 21, E_AI = 22, E_AI_AIM = 23, E_AI_SHOOT = 24, E_EQUIP = 25,
  E_DROP = 26, E_STOW = 27, E_HURT = 28, E_DONE = 29, E_MELEE = 30, E_SHOOT = 31, E_DIE = 32,
  E_QUEUEMELEE = 33, E_COMBO_QUEUE = 34, E_AI_STALKBACK = 35, E_AI_STALKFORWARD = 36, E_AI_STALKLEFT = 37,
  E_AI_STALKRIGHT = 38, E_STUN = 39, E_COUNTER = 40, E_THROW = 41, E_BLOCKED = 42, E_COUNTERED = 43,
  E_GOTO = 44, E_FALL = 45, E_DEAD = 46, E_AI_TAUNT = 47, E_WEAPONIZE = 48, E_SYNCDAMAGE = 49, E_SYNCKILL = 50,
  E_STUNIDLE = 51, E_SHIELD_FOCUS = 52, E_AI_ENRAGE = 53, E_ENRAGED = 54, E_KNOCKDOWN = 55, E_COWER = 56,
  E_UNCOWER = 57, E_SYNC = 58, E_WEAPONIZE_THROW = 59, E_CONTROLMETHOD = 60, E_CINEMA = 61, E_AI_SUMMON = 62,
  E_SHIELD_CLIMB = 63, E_AI_BLOCKONLY = 64, E_AI_COUNTERONLY = 65, E_AI_MANEUVERONLY = 66, E_EXHAUSTED = 67,
  E_WOUNDED = 68, E_TAUNT = 69, E_POLESWING = 70, E_AI_MOVE = 71, E_DODGE = 72, E_ACTION = 73,
  E_JUMPTOSHIELDCLIMB = 74, E_JUMPTOPOLESWING = 75, E_ACTION_RANGE = 76, E_QUEUE_ACTION = 77,
  E_DREVLINSYNC = 78, E_GROUND = 79, E_TEETER = 80, E_PREPAREFORJUMP = 81, E_GROUNDGAME = 82, E_ALERT = 83,
  E_AI_ALERT = 84, E_AI_CHASEPOS = 85, E_ACTIVATE = 86, E_DEACTIVATE = 87, E_ELECTROCUTE = 88, E_RESCUE = 89,
  E_PASSIVE = 90, E_DISABLE = 91, E_OCCASIONAL = 92, E_AI_OCCASIONAL = 93, E_AI_ALERT_SECONDARY = 94,
  E_TRANSITION = 95, E_BERSERKERCATCH = 96, E_BERSERKERGRAB = 97, E_EMPTY = 98, E_RAILSLIDE = 99,
  E_ZIPLINE = 100, E_GOTO_0 = 101, E_GOTO_1 = 102, E_GOTO_2 = 103, E_AI_COUNTER = 104, E_AI_DISCATTACK = 105,
  E_DISCHURT = 106, E_AI_TRIPLEMORTAR = 107, E_SHIELDHURT = 108, E_FAKEDEAD = 109, E_AI_GROUNDPOUND = 110,
  E_AI_HEAVYCOMBO = 111, E_AI_SONICCANNON = 112, E_AI_JETBOOTCRUSH = 113, E_EXHAUSTEDSTART = 114,
  E_AI_DASH = 115, E_HURTB = 116, E_RECOVER = 117, E_MORTAR = 118, E_MISSILE = 119, E_LASER = 120,
  E_IDLECLOSED = 121, E_IDLEOPEN = 122, E_CLOSE = 123, E_OPEN = 124, E_ANIMATION = 125, E_SONICCANNON = 126,
  E_CATCH = 127, E_DESIGN = 128, E_DESIGNON = 129, E_DESIGNOFF = 130, E_DEFLECT = 131, E_KNOCKBACK = 132,
  E_AI_GRENADE = 133, E_AI_MORTAR = 134, E_BLOCKKNOCKDOWN = 135, E_REVERSE = 136, E_BOSSSYNC = 137,
  E_STEALTHKILL = 138, E_AI_GRENADEBACK = 139, E_AI_GRENADEFORWARD = 140, E_AI_GRENADELEFT = 141,
  E_AI_GRENADERIGHT = 142, E_ESCAPE = 143, E_VEXLERGAME = 144, E_KNOCKBACKTOPOINT = 145,
  E_AI_TRIPLEMORTARIDLE = 146, E_SAVE = 147, E_LOAD = 148, E_DELETEFILE = 149, E_RTWDMS = 150, E_CWOS = 151,
  E_CWOSL = 152, E_BLOCKANDATTACK = 153, E_DISABLE_SAVE = 154, E_DATA_MANAGEMENT = 155, E_NAND_MAXBLOCKS = 156,
  E_BERSERKERCHARGE = 157, E_NAND_MAXFILES = 158, E_DELETE = 159, E_NAND_ECC_CRIT = 160,
  E_NAND_AUTHENTICATION = 161, E_PAUSE = 162, E_UNPAUSE = 163, E_RESET = 164, E_TEST_CERT = 165,
  E_CORRUPT_SAVE = 166, E_CREATE_CORRUPT_SAVE = 167,
};

const int kStateCount = 185;
const int kEventCount = 168;
// The enumerators' names, indexed by value.
extern const char* const g_aszStateNames[kStateCount];
extern const char* const g_aszEEventNames[kEventCount];
// A state's name; "S_INVALID" for a value that is no state.
const char* szStateName(int state);

// The owner's side of a machine. The hooks learn which state is concerned from the
// machine's fields: vExitState runs while the current state is still the one being left
// (the next state holds the one being entered); vPreSetupState and vSetupState run when
// the current state is already the new one (the previous state is the one just left).
class CSM_Owner {
 public:
  virtual ~CSM_Owner() {}
  virtual void vPreSetupState() {}
  virtual void vSetupState() {}
  virtual void vProcessState(float dt) {}
  virtual void vExitState() {}
  // An owner event of the tables; the answer is handed back by SM::bCustomEvent.
  virtual bool bCustomEvent(EEvent event) { return true; }
};

// One action of a machine's action list (what vCallFunction runs for an index).
struct SSM_Action {
  enum EKind : int16_t {
    eChange = 0,      // s(state)
    eCustom = 1,      // bCustomEvent(event); the answer is not used
    eReSetup = 2,     // vReSetupState()
    eNothing = 3,     // the event is consumed
    eTimedChange = 4  // s(state) while the time in state is below the limit, else nothing
  };
  EKind eKind;
  int16_t nTarget;  // the state, or the event of an owner event
  float fLimit;     // seconds, timed changes only
};

class SM {
 public:
  SM();
  // Tells every change or update still running on this machine that it is gone.
  virtual ~SM();

  // Runs action n of the concrete class; an index outside its list does nothing.
  virtual void vCallFunction(int n) = 0;
  // Points the table fields at the concrete class's constant tables.
  virtual void vInitData() {}

  // Attaches the tables and puts the machine back to no state (the next update starts it
  // from S_START; the old state gets no exit action). Both arguments are the owner's own
  // set-up arguments and are not used. Returns 1. The owner then stores m_pOwner.
  int setup(String& error, CStrList& warnings);
  // One step: counts the time and the step, starts the machine when it has no state, runs
  // the owner's vProcessState and then the E_UPDATE action.
  void vUpdate(float dt);
  // Changes to a state: nothing at all when already in it; otherwise the owner's exit hook
  // and the E_EXIT action, then the set-up hooks and the E_INIT action of the new state
  // (an enter action that changes state again completes inside this call), and the time
  // and count in state restart.
  void s(EState state);
  // Puts the machine into a state without leaving the old one (a restored save): set-up
  // hooks and E_INIT action run; time and count in state are kept.
  void vReloadState(EState state);
  // Runs the owner's set-up hooks of the current state again; nothing else.
  void vReSetupState();
  // Runs the event's action in the current state; false when the machine has no state or
  // no action for the event there (the state stays). True whenever an action ran, also
  // one that changed nothing.
  bool bProcessEvent(EEvent event);
  // The action index of the event in the current state, -1 for none.
  int16_t nGetFunctionIndex(EEvent event) const;
  // The owner's answer to the event (true without an owner).
  bool bCustomEvent(EEvent event);
  // Whether the event is known to the machine at all, whatever the state.
  bool bHasEvent(EEvent event) const;
  // Whether the event has an action in the current state.
  bool bStateHasEvent(EEvent event) const { return nGetFunctionIndex(event) >= 0; }

  // Read directly by the owners.
  CSM_Owner* m_pOwner;  // not owned
  EState m_eCurrentState;
  EState m_ePreviousState;
  EState m_eNextState;  // the target while a change is under way, else S_INVALID
  float m_fTimeInState;
  int32_t m_nUpdatesInState;
  // The constant tables (SMTables.h explains their form).
  int32_t m_nStateCount;
  const EState* m_paeState;
  int32_t m_nEventCount;
  const EEvent* m_paeEvent;
  int16_t m_nLastRun;
  const int16_t* m_panRunStart;
  const int16_t* m_panRunLength;
  const int16_t* m_panRunAction;

 protected:
  // Runs entry n of a concrete class's action list (nothing outside 0..count-1).
  void vRunAction(const SSM_Action* aoActions, int nActions, int n);

 private:
  // A hook may run a script that deletes the owner, and the owner deletes its machine:
  // each call that goes on using the machine after a hook holds one of these on its stack
  // and stops once the machine is gone. Calls nest (an action changes state inside a
  // change), so the guards form a chain and a deletion reaches all of them.
  class CLifeGuard {
   public:
    explicit CLifeGuard(SM& machine);
    ~CLifeGuard();
    bool bGone() const { return m_bGone; }

   private:
    friend class SM;
    SM* m_poMachine;
    CLifeGuard* m_poOuter;
    bool m_bGone = false;
  };

  // The owner's set-up hooks, then the E_INIT action of the state just entered; false when
  // a hook deleted the machine.
  bool enterCurrentState();
  // False when the action deleted the machine.
  bool runEventAction(EEvent event);

  CLifeGuard* m_poLifeGuard = nullptr;
  // The place of a state in the state table, as last looked up: a machine asks it for
  // every event in the state it stays in for many frames. Owners write the current state
  // directly, so the place is kept with the state and table it belongs to.
  mutable const EState* m_paeIndexedTable = nullptr;
  mutable EState m_eIndexedState = S_INVALID;
  mutable int16_t m_nIndexedState = -1;
  // Likewise the places of the events last looked up in the event table, one slot for
  // each event number modulo kEventSlots (an event the table lacks has place -1).
  static const int kEventSlots = 8;
  mutable const EEvent* m_paeIndexedEvents = nullptr;
  mutable EEvent m_aeIndexedEvent[kEventSlots] = {};
  mutable int16_t m_anIndexedEvent[kEventSlots] = {};
  // The place of the event in the event table, -1 for none.
  int16_t eventPlace(EEvent event) const;
};
