// The hero's machine as one case table: for every state of the machine and every event of its
// event list, what the event does there (a change of state, the owner's event, the state set
// up again, nothing, or a refusal), with the counter window of the forward roll.
#include "core/StrList.h"
#include "core/String.h"
#include "game/flow/SMTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// What each state accepts, written state by state ("E_X S_Y" a change, "E_X owner E_Z" the
// owner's event, "E_X again" the state set up again, "E_X ignored" taken without effect,
// "E_X S_Y under T" a change only while the state is younger than T seconds, "common" the
// reactions nearly every state shares). An event a state does not name is refused.
const char kHarvikCommonReactions[] =
    "E_SYNC S_SYNC; E_BOSSSYNC S_SYNC; E_DIE S_DIE; E_SONICCANNON S_SONICCANNON; E_VEXLERGAME S_VEXLERGAME; "
    "E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; E_RESET S_RESTARTMOTION";

// The moves from standing or moving on the ground that most ground states share.
#define HARVIK_GROUND_MOVES                                                                                         \
  "E_ATTACK S_ATTACK; E_THROW S_THROW; E_SHIELD_FOCUS S_SHIELDFOCUS; E_COUNTER S_COUNTERATTACK; E_ACTION owner "   \
  "E_ACTION; E_JUMP S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; " \
  "E_HURT S_HURT; E_ELECTROCUTE S_ELECTROCUTE; "
// These macros are string literals joined to their neighbours by the compiler. Each one that can
// stand in the middle of a row ends in a semicolon and a space, without which its last entry would
// run into the next.
#define HARVIK_WEAPONIZE_AND_PATHS \
  "E_WEAPONIZE S_WEAPONIZE; E_WEAPONIZE_THROW S_WEAPONIZE_THROW; E_RAILSLIDE S_RAILSLIDE; E_ZIPLINE S_ZIPLINELAND; "
// Hits taken behind the shield: a knock-down only throws him back, and it takes the special block
// event to floor him. E_KNOCKBACK is left out on purpose of the macro, since S_IDLEBLOCK turns it
// into a deflection while the other three blocking states refuse it.
#define HARVIK_BLOCK_HITS "E_KNOCKDOWN S_KNOCKBACK; E_BLOCKKNOCKDOWN S_KNOCKDOWN; "
// Hits taken without the shield: both events floor him, so S_KNOCKBACK is reached only through the
// blocking entries.
#define HARVIK_KNOCKED "E_KNOCKDOWN S_KNOCKDOWN; E_KNOCKBACK S_KNOCKDOWN; "
#define HARVIK_LEDGE "E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_TEETER S_TEETER; E_FALL S_FALL; "
// The common reactions without E_SYNC and E_BOSSSYNC, for states that refuse to be synchronised or
// name E_SYNC themselves. It has no closing separator and so must end its row, and it cannot be
// used beside "common", because its five events would then be named twice.
#define HARVIK_RESTARTS                                                                                           \
  "E_DIE S_DIE; E_SONICCANNON S_SONICCANNON; E_VEXLERGAME S_VEXLERGAME; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; " \
  "E_RESET S_RESTARTMOTION"

// One state with its entries in the small language described above, separated by semicolons;
// harvikReadRow turns the text into one outcome for each event.
struct SHarvikStateRow {
  EState eState;
  const char* szAccepts;
};

// The rows stand in the order of the machine's own state list, which the test checks, so a new
// state needs its row at the same place. For example, S_KNOCKBACK names E_ANIM_OVER and "common",
// which makes 1 + 7 = 8 accepted events; all the rest are expected to be refused.
const SHarvikStateRow kHarvikStateRows[] = {
    {S_START, "E_INIT S_RESTARTMOTION"},
    {S_END, ""},
    {S_RESTARTMOTION,
     "E_FALL S_FALL; E_IDLE S_IDLE; E_WALK S_WALK; E_RUN S_RUN; E_DIE S_DIE; E_RAILSLIDE S_RAILSLIDE; E_ZIPLINE "
     "S_ZIPLINELAND; E_SONICCANNON S_SONICCANNON; E_VEXLERGAME S_VEXLERGAME; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT"},
    {S_IDLE, HARVIK_LEDGE "E_OCCASIONAL S_OCCASIONAL; E_WALK S_WALK; E_RUN S_RUN; E_BLOCK S_IDLEBLOCK; "
         HARVIK_GROUND_MOVES HARVIK_KNOCKED HARVIK_WEAPONIZE_AND_PATHS "E_CATCH S_CATCH; common"},
    {S_WALK, HARVIK_LEDGE "E_IDLE S_IDLE; E_RUN S_RUN; E_BLOCK S_WALKBLOCK; " HARVIK_GROUND_MOVES HARVIK_KNOCKED
         HARVIK_WEAPONIZE_AND_PATHS "E_CATCH S_CATCH; common"},
    {S_RUN, HARVIK_LEDGE "E_IDLE S_IDLE; E_WALK S_WALK; E_BLOCK S_RUNBLOCK; " HARVIK_GROUND_MOVES HARVIK_KNOCKED
         HARVIK_WEAPONIZE_AND_PATHS "E_CATCH S_CATCH; common"},
    {S_IDLEBLOCK, HARVIK_LEDGE "E_WALK S_WALKBLOCK; E_RUN S_RUNBLOCK; E_UNBLOCK S_IDLE; E_DEFLECT S_IDLEBLOCKDEFLECT; "
         HARVIK_GROUND_MOVES HARVIK_BLOCK_HITS "E_KNOCKBACK S_IDLEBLOCKDEFLECT; " HARVIK_WEAPONIZE_AND_PATHS "common"},
    {S_IDLEBLOCKDEFLECT, "E_ANIM_OVER S_IDLEBLOCK; " HARVIK_LEDGE
         "E_WALK S_WALKBLOCK; E_RUN S_RUNBLOCK; E_UNBLOCK S_IDLE; " HARVIK_GROUND_MOVES HARVIK_BLOCK_HITS
             HARVIK_WEAPONIZE_AND_PATHS "common"},
    {S_WALKBLOCK, HARVIK_LEDGE "E_IDLE S_IDLEBLOCK; E_RUN S_RUNBLOCK; E_UNBLOCK S_WALK; " HARVIK_GROUND_MOVES
         HARVIK_BLOCK_HITS HARVIK_WEAPONIZE_AND_PATHS "common"},
    {S_RUNBLOCK, HARVIK_LEDGE "E_IDLE S_IDLEBLOCK; E_WALK S_WALKBLOCK; E_UNBLOCK S_RUN; " HARVIK_GROUND_MOVES
         HARVIK_BLOCK_HITS HARVIK_WEAPONIZE_AND_PATHS "common"},
    {S_ATTACK,
     "E_ANIM_OVER S_RESTARTMOTION; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_ATTACK owner E_COMBO_QUEUE; "
     "E_SHIELD_FOCUS owner E_SHIELD_FOCUS; E_COUNTER S_COUNTERATTACK; E_ACTION owner E_ACTION_RANGE; E_JUMP "
     "S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; E_HURT owner "
     "E_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED "common"},
    {S_THROW,
     "E_ANIM_OVER S_RESTARTMOTION; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_ATTACK S_ATTACK; E_COUNTER "
     "S_COUNTERATTACK; E_ACTION owner E_ACTION_RANGE; E_JUMP S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; "
     "E_JUMPTOPOLESWING S_JUMPTOPOLESWING; E_HURT S_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED
     "E_CATCH S_CATCH; common"},
    {S_SHIELDFOCUS,
     "E_ANIM_OVER S_RESTARTMOTION; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_ATTACK owner E_ATTACK; E_THROW "
     "S_THROW; E_HURT S_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED "E_PAUSE owner E_ATTACK; common"},
    {S_COUNTERATTACK,
     "E_ANIM_OVER S_RESTARTMOTION; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_ATTACK owner E_COMBO_QUEUE; "
     "E_COUNTER S_COUNTERATTACK; E_HURT S_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_PREPAREFORJUMP,
     "E_JUMP S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; common"},
    {S_ROLLFORWARD,
     "E_ANIM_OVER owner E_ANIM_OVER; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_LAND S_JUMPLAND; E_ATTACK owner "
     "E_COMBO_QUEUE; E_COUNTER S_COUNTERATTACK under 0.125; E_ACTION owner E_QUEUE_ACTION; E_PREPAREFORJUMP "
     "S_PREPAREFORJUMP; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; "
     "E_SHIELD_CLIMB S_SHIELDCLIMB; " HARVIK_KNOCKED "E_RAILSLIDE S_RAILSLIDE; E_ZIPLINE S_ZIPLINELAND; common"},
    {S_JUMPTAKEOFF, "E_ANIM_OVER S_JUMPASCEND; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; common"},
    {S_JUMPASCEND, "E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_LAND S_JUMPLAND; E_PEAK S_JUMPDESCEND; common"},
    {S_JUMPDESCEND, "E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_LAND S_JUMPLAND; common"},
    {S_JUMPLAND,
     "E_ANIM_OVER S_RESTARTMOTION; E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_ATTACK S_ATTACK; E_COUNTER "
     "S_COUNTERATTACK; E_ACTION owner E_ACTION; E_JUMP S_ROLLFORWARD; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; E_HURT "
     "S_HURT; " HARVIK_KNOCKED HARVIK_WEAPONIZE_AND_PATHS "common"},
    {S_JUMPTOSHIELDCLIMB,
     "E_ANIM_OVER S_FALL; E_ATTACK owner E_COMBO_QUEUE; E_ACTION owner E_QUEUE_ACTION; E_SHIELD_CLIMB S_SHIELDCLIMB; "
     HARVIK_KNOCKED "common"},
    {S_SHIELDCLIMB,
     "E_ACTION owner E_ACTION; E_JUMP S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING "
     "S_JUMPTOPOLESWING; common"},
    {S_JUMPTOPOLESWING,
     "E_ATTACK owner E_COMBO_QUEUE; E_ACTION owner E_QUEUE_ACTION; E_POLESWING S_POLESWING; " HARVIK_KNOCKED "common"},
    {S_POLESWING,
     "E_ANIM_OVER S_JUMPFROMPOLESWING; E_REVERSE S_POLESWINGREVERSE; E_ACTION owner E_QUEUE_ACTION; E_JUMP "
     "S_ROLLFORWARD; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; common"},
    {S_POLESWINGREVERSE, "E_ANIM_OVER S_POLESWING; E_ACTION owner E_QUEUE_ACTION; common"},
    {S_JUMPFROMPOLESWING, "E_ANIM_OVER S_FALL; E_LAND S_JUMPLAND; common"},
    {S_TEETER, "E_ANIM_OVER S_RESTARTMOTION; " HARVIK_GROUND_MOVES HARVIK_KNOCKED "common"},
    {S_FALL,
     "E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_LAND S_JUMPLAND; E_ACTION owner E_ACTION; " HARVIK_KNOCKED
     "E_RAILSLIDE S_RAILSLIDE; E_ZIPLINE ignored; common"},
    {S_ZIPFALL,
     "E_GAMEPAD_ANIMATION S_GAMEPAD_ANIMATION; E_LAND S_JUMPLAND; E_RAILSLIDE S_RAILSLIDE; E_ZIPLINE ignored; common"},
    {S_GAMEPAD_ANIMATION, "E_IDLE S_IDLE; E_WALK S_WALK; E_RUN S_RUN; common"},
    {S_HURT,
     "E_ANIM_OVER S_RESTARTMOTION; E_BLOCK S_RESTARTMOTION; E_HURT again; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED
     "common"},
    {S_ELECTROCUTE, "E_ANIM_OVER S_RESTARTMOTION; E_ELECTROCUTE again; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_KNOCKBACK, "E_ANIM_OVER S_RESTARTMOTION; common"},
    {S_KNOCKDOWN, "E_ANIM_OVER S_GROUND; " HARVIK_RESTARTS},
    {S_GROUND, "E_ANIM_OVER S_GETUP; E_DEAD S_DEAD; common"},
    {S_GETUP, "E_ANIM_OVER S_RESTARTMOTION; " HARVIK_KNOCKED "common"},
    {S_DIE, "E_ANIM_OVER S_DEAD; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; E_RESET S_RESTARTMOTION"},
    // S_START leads straight on to S_RESTARTMOTION: the hero starts over.
    {S_DEAD, "E_ANIM_OVER S_START; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; E_RESET S_RESTARTMOTION"},
    {S_WEAPONIZE, "E_ANIM_OVER S_RESTARTMOTION; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_WEAPONIZE_THROW, "E_ANIM_OVER S_RESTARTMOTION; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_SYNC,
     "E_ANIM_OVER S_RESTARTMOTION; E_GROUND S_GROUND; E_HURT S_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED
         HARVIK_RESTARTS},
    {S_RAILSLIDE,
     "E_ANIM_OVER S_RESTARTMOTION; E_FALL S_FALL; E_ATTACK owner E_ATTACK; E_SYNC S_SYNC; E_ACTION owner E_ACTION; "
     "E_JUMP S_ROLLFORWARD; E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; E_HURT "
     "S_HURT; E_ELECTROCUTE S_ELECTROCUTE; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_ZIPLINELAND, "E_ANIM_OVER S_ZIPLINE; E_HURT S_HURT; " HARVIK_RESTARTS},
    {S_ZIPLINE,
     "E_ANIM_OVER S_RESTARTMOTION; E_FALL S_ZIPFALL; E_SYNC S_SYNC; E_ACTION S_ZIPFALL; E_JUMP S_ROLLFORWARD; "
     "E_JUMPTOSHIELDCLIMB S_JUMPTOSHIELDCLIMB; E_JUMPTOPOLESWING S_JUMPTOPOLESWING; E_HURT S_HURT; E_ELECTROCUTE "
     "S_ELECTROCUTE; " HARVIK_KNOCKED HARVIK_RESTARTS},
    {S_SONICCANNON,
     "E_ANIM_OVER S_RESTARTMOTION; E_VEXLERGAME S_VEXLERGAME; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; E_RESET "
     "S_RESTARTMOTION"},
    {S_VEXLERGAME,
     "E_ANIM_OVER S_RESTARTMOTION; E_VEXLERGAME again; E_KNOCKBACKTOPOINT S_KNOCKBACKTOPOINT; E_RESET "
     "S_RESTARTMOTION"},
    {S_KNOCKBACKTOPOINT, "E_ANIM_OVER S_GROUND; E_RESET S_RESTARTMOTION"},
    {S_CATCH, "E_ANIM_OVER S_RESTARTMOTION; " HARVIK_LEDGE HARVIK_GROUND_MOVES HARVIK_KNOCKED HARVIK_WEAPONIZE_AND_PATHS
                  "common"},
    {S_OCCASIONAL, "E_ANIM_OVER S_IDLE; " HARVIK_LEDGE "E_WALK S_WALK; E_RUN S_RUN; E_BLOCK S_IDLEBLOCK; "
                       HARVIK_GROUND_MOVES HARVIK_KNOCKED HARVIK_WEAPONIZE_AND_PATHS "E_CATCH S_CATCH; common"},
};

#undef HARVIK_GROUND_MOVES
#undef HARVIK_WEAPONIZE_AND_PATHS
#undef HARVIK_BLOCK_HITS
#undef HARVIK_KNOCKED
#undef HARVIK_LEDGE
#undef HARVIK_RESTARTS

// One expected outcome.
struct SHarvikOutcome {
  // eRefused is the starting value, so an event that the row does not name is refused without
  // further work. The reader also relies on it to notice an event named twice.
  enum EKind { eRefused, eTo, eOwner, eAgain, eIgnored, eToWhileYoung };
  EKind eKind = eRefused;
  // The kind decides which name table this number indexes: states for eTo and eToWhileYoung,
  // events for eOwner. The other kinds leave it at 0 and it must not be read for them.
  int nTarget = 0;  // the state, or the owner's event
  // Seconds in the state during which the change is still allowed; used by eToWhileYoung alone.
  float fWindow = 0.0f;
};

// The name tables are indexed by enum value, so the position found here can be cast straight to
// EState or EEvent. An unknown word gives -1, which the callers turn into a test failure.
int harvikFindName(const std::string& word, const char* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (word == names[i]) return i;
  return -1;
}

// Splits at blanks and drops empty words, so leading or doubled blanks do no harm. "E_COUNTER
// S_COUNTERATTACK under 0.125" gives four words.
std::vector<std::string> harvikWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // The added blank closes the last word, which would otherwise never be pushed.
  for (char c : text + " ") {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// The outcome of every event in the state; a malformed row fails the test.
void harvikReadRow(const char* szAccepts, SHarvikOutcome (&outcomes)[kEventCount]) {
  std::string text = szAccepts;
  // The shared reactions are put in as text before the splitting, so they are parsed and checked
  // for duplicates like any other entry. The lower-case word cannot match inside an event or state
  // name, as those are in capitals; 6 is its length.
  size_t common = text.find("common");
  if (common != std::string::npos) text.replace(common, 6, kHarvikCommonReactions);
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(';', begin);
    // The last entry has no semicolon after it. It runs to the end of the text, and begin then
    // moves past the size and ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> words = harvikWords(text.substr(begin, end - begin));
    begin = end + 1;
    // A closing separator leaves a piece of blanks only, which is no entry.
    if (words.empty()) continue;
    const int event = harvikFindName(words[0], g_aszEEventNames, kEventCount);
    // A fatal assertion can only return from a void function, which is why the outcomes come back
    // through the array parameter.
    ASSERT_GE(event, 0) << words[0];
    SHarvikOutcome& outcome = outcomes[event];
    // Two entries for one event would let the later one quietly win, so a row that mixes
    // overlapping macros fails here.
    ASSERT_EQ(outcome.eKind, SHarvikOutcome::eRefused) << words[0] << " named twice";
    // "again" and "ignored" make two words, just like a plain change of state. They have to be
    // tested first, or they would be looked up as state names and fail.
    if (words.size() == 2 && words[1] == "again") {
      outcome.eKind = SHarvikOutcome::eAgain;
    } else if (words.size() == 2 && words[1] == "ignored") {
      outcome.eKind = SHarvikOutcome::eIgnored;
    } else if (words.size() == 3 && words[1] == "owner") {
      outcome.eKind = SHarvikOutcome::eOwner;
      // An owner entry names the event passed on, which may differ from the one received: in
      // S_ATTACK, E_ATTACK reaches the owner as E_COMBO_QUEUE.
      outcome.nTarget = harvikFindName(words[2], g_aszEEventNames, kEventCount);
      ASSERT_GE(outcome.nTarget, 0) << words[2];
    } else {
      ASSERT_TRUE(words.size() == 2 || (words.size() == 4 && words[2] == "under")) << text;
      // Two words are an unconditional change and four are one with a time limit. "E_COUNTER
      // S_COUNTERATTACK under 0.125" becomes eToWhileYoung with S_COUNTERATTACK as target and
      // 0.125 as window.
      outcome.eKind = words.size() == 2 ? SHarvikOutcome::eTo : SHarvikOutcome::eToWhileYoung;
      outcome.nTarget = harvikFindName(words[1], g_aszStateNames, kStateCount);
      ASSERT_GE(outcome.nTarget, 0) << words[1];
      if (words.size() == 4) outcome.fWindow = std::stof(words[3]);
    }
  }
}

// Counts what the machine asks of its owner.
class CHarvikTableOwner : public CSM_Owner {
 public:
  void vSetupState() override { ++m_nSetups; }
  void vExitState() override { ++m_nExits; }
  // Notes the event and answers that it was taken; the check expects bProcessEvent to report owner
  // entries as accepted.
  bool bCustomEvent(EEvent event) override {
    m_aeCustom.push_back(event);
    return true;
  }
  int m_nSetups = 0;
  int m_nExits = 0;
  std::vector<EEvent> m_aeCustom;
};

// A fresh machine put straight into the state, its time in state given.
struct SHarvikTableMachine {
  // The owner is attached after setup, and the state and age are written directly instead of being
  // reached by events. No entry or exit is run on the way, so the owner's counters are still zero
  // when the tested event arrives.
  SHarvikTableMachine(EState state, float fAge) {
    FastString error;
    CStrList warnings;
    machine.setup(error, warnings);
    machine.m_pOwner = &owner;
    machine.m_eCurrentState = state;
    machine.m_fTimeInState = fAge;
  }
  // The machine keeps a pointer to the owner beside it, so this pair must stay where it was built;
  // a copied machine would go on reporting to the first owner.
  SM_Harvik machine;
  CHarvikTableOwner owner;
};

// Checks one event in one state at the age given against its expected outcome.
void harvikCheckCase(EState state, EEvent event, const SHarvikOutcome& outcome, float fAge) {
  SCOPED_TRACE(std::string(g_aszStateNames[state]) + " + " + g_aszEEventNames[event] + " at " + std::to_string(fAge) +
               " s");
  // Every case gets a new machine, so a change made by one event cannot influence the next.
  SHarvikTableMachine m(state, fAge);
  const bool accepted = m.machine.bProcessEvent(event);
  // An ignored event counts as accepted, and so does one that comes after its time window; only an
  // event without an entry is refused.
  EXPECT_EQ(accepted, outcome.eKind != SHarvikOutcome::eRefused);
  // The starting expectation is that nothing happens: same state, no set-up, no owner event.
  // Refused and ignored events keep it, which is why the switch leaves them to the default.
  EState expected = state;
  int setups = 0;
  std::vector<EEvent> custom;
  switch (outcome.eKind) {
    case SHarvikOutcome::eTo:
      expected = static_cast<EState>(outcome.nTarget);
      break;
    case SHarvikOutcome::eToWhileYoung:
      // The limit itself is outside the window: with 0.125, an age of 0.1 changes the state and an
      // age of exactly 0.125 does not.
      if (fAge < outcome.fWindow) expected = static_cast<EState>(outcome.nTarget);
      break;
    case SHarvikOutcome::eOwner:
      custom.push_back(static_cast<EEvent>(outcome.nTarget));
      break;
    case SHarvikOutcome::eAgain:
      // Setting the state up again calls the owner's set-up once but no exit, because the state is
      // never left.
      setups = 1;
      break;
    default:
      break;
  }
  // Entering S_START runs its own entry at once.
  const bool restart = expected == S_START && state != S_START;
  // S_START passes straight on to S_RESTARTMOTION, so the machine is never seen resting in it.
  // From S_DEAD, E_ANIM_OVER therefore gives two set-ups and two exits, one pair for each step.
  if (restart) expected = S_RESTARTMOTION;
  if (expected != state) setups = restart ? 2 : 1;
  EXPECT_EQ(m.machine.m_eCurrentState, expected);
  EXPECT_EQ(m.owner.m_nSetups, setups);
  // Each change leaves one state before it enters the next, so exits equal set-ups. Where the
  // state stays the same there must be none, even when it was set up again.
  EXPECT_EQ(m.owner.m_nExits, expected != state ? setups : 0);
  // Comparing the whole list also catches an owner event sent twice, or one sent along with a
  // change of state.
  EXPECT_EQ(m.owner.m_aeCustom, custom);
}

TEST(SM_HarvikTest, EveryEventInEveryStateDoesWhatTheStateTableSays) {
  const SSM_Table& table = SM_Harvik::tables();
  // The loop indexes the rows by the machine's state count, so the sizes must agree before it
  // starts.
  ASSERT_EQ(table.nStateCount, static_cast<int>(sizeof(kHarvikStateRows) / sizeof(kHarvikStateRows[0])));
  int changes = 0, refusals = 0;
  for (int s = 0; s < table.nStateCount; ++s) {
    const SHarvikStateRow& row = kHarvikStateRows[s];
    ASSERT_EQ(table.aeState[s], row.eState) << "the rows follow the machine's state list";
    // Made anew for every state, so that all events start as refused and no entry carries over
    // from the row before.
    SHarvikOutcome outcomes[kEventCount];
    harvikReadRow(row.szAccepts, outcomes);
    for (int e = 0; e < kEventCount; ++e) {
      const EEvent event = static_cast<EEvent>(e);
      const SHarvikOutcome& outcome = outcomes[e];
      if (outcome.eKind == SHarvikOutcome::eToWhileYoung) {
        // Two ages inside the window, one exactly on its limit and one well past it. The other
        // kinds do not depend on the age and are checked at 0 only.
        for (float fAge : {0.0f, 0.1f, outcome.fWindow, 0.5f}) harvikCheckCase(row.eState, event, outcome, fAge);
      } else {
        harvikCheckCase(row.eState, event, outcome, 0.0f);
      }
      // Each comparison adds 0 or 1. Only unconditional changes count as changes here; the timed
      // one, the owner's events and the repeats go into neither sum.
      changes += outcome.eKind == SHarvikOutcome::eTo;
      refusals += outcome.eKind == SHarvikOutcome::eRefused;
    }
  }
  // A table that silently accepted nothing, or everything, would not get here unnoticed.
  EXPECT_GT(changes, 500);
  // The first 49 is the number of rows. The bound holds only if fewer than 49 * 49 events are
  // accepted in all, that is, fewer than 49 per state on average.
  EXPECT_GT(refusals, 49 * (kEventCount - 49));
}

}  // namespace
