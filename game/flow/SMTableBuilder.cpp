// Builds a machine's run arrays from its readable list (SMTables.h gives the form).
#include "core/Fatal.h"
#include "core/String.h"
#include "game/flow/SMTables.h"

#include <cstdlib>
#include <cstring>

namespace {

// A word of a list: a run of characters other than blanks, commas and line ends.
struct SSMWord {
  // Points into the source list and has no terminator, so it is valid only while that text lives
  // and is printed with "%.*s".
  const char* p;
  int n;

  // The check of text[n] refuses a longer name: "S_RUN" matches the first five characters of
  // "S_RUNEND", but text[5] is 'E'. A shorter text already differs at its terminator, so text[n]
  // is not read past its end.
  bool is(const char* text) const { return std::strncmp(p, text, n) == 0 && text[n] == 0; }
};

// Leaves room above the 64 states: "every state but", 64 names and an action number make 68 words.
const int kSMMaxWords = 80;

// Commas count as blanks, so "S_SHOOT, S_RUNEND 0" splits into three words.
bool smIsBlank(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; }

// Splits [begin, end) into words; the count, or -1 when there are more than max.
int smSplitWords(const char* begin, const char* end, SSMWord* words, int max) {
  int count = 0;
  const char* p = begin;
  while (p < end) {
    while (p < end && smIsBlank(*p)) ++p;
    // Trailing blanks end the text without adding an empty word.
    if (p >= end) break;
    const char* start = p;
    while (p < end && !smIsBlank(*p)) ++p;
    // Tested only once a further word has been found, so exactly max words still fit.
    if (count == max) return -1;
    words[count++] = SSMWord{start, static_cast<int>(p - start)};
  }
  return count;
}

// The end of the piece that starts at p: the next separator or the text's end.
const char* smPieceEnd(const char* p, const char* end, char separator) {
  while (p < end && *p != separator) ++p;
  return p;
}

// The index found is cast to EState or EEvent by the callers, so the name arrays must stay in the
// order of those enums.
int smFindName(const SSMWord& word, const char* const* names, int count) {
  for (int i = 0; i < count; ++i)
    if (word.is(names[i])) return i;
  return -1;
}

// A whole non-negative decimal number, else -1.
int smNumber(const SSMWord& word) {
  // Five digits at most keep the value within 99999, so the sum below cannot overflow; the callers
  // then check it against the table's limits.
  if (word.n == 0 || word.n > 5) return -1;
  int value = 0;
  for (int i = 0; i < word.n; ++i) {
    if (word.p[i] < '0' || word.p[i] > '9') return -1;
    value = value * 10 + (word.p[i] - '0');
  }
  return value;
}

// A positive decimal number of seconds ("0.125"), else -1.
float smSeconds(const SSMWord& word) {
  char text[16];
  // At most 15 characters, which leaves a place for the terminator that strtof needs and a word
  // lacks.
  if (word.n == 0 || word.n >= static_cast<int>(sizeof(text))) return -1.0f;
  std::memcpy(text, word.p, word.n);
  text[word.n] = 0;
  char* rest = nullptr;
  const float value = std::strtof(text, &rest);
  // The whole word must have been consumed, so "2x" is refused, and so are zero and negative
  // values.
  return rest == text + word.n && value > 0.0f ? value : -1.0f;
}

// Turns an enum value into its index in this table's own state list, which is the index that runs
// and per-state actions use; -1 when the machine does not list the state.
int smStatePosition(const SSM_Table& table, EState state) {
  for (int i = 0; i < table.nStateCount; ++i)
    if (table.aeState[i] == state) return i;
  return -1;
}

bool smReadStates(const SSM_TableSource& source, SSM_Table& table, String& error) {
  SSMWord words[kSMMaxWords];
  const char* end = source.szStates + std::strlen(source.szStates);
  const int count = smSplitWords(source.szStates, end, words, kSMMaxWords);
  // A count of -1 from the splitter (more than 80 words) and a count of 65 to 80 both end in the
  // same message.
  if (count < 0 || count > SSM_Table::kMaxStates) {
    error.printf("%s: more than %d states", source.szName, SSM_Table::kMaxStates);
    return false;
  }
  table.nStateCount = count;
  for (int i = 0; i < count; ++i) {
    const int state = smFindName(words[i], g_aszStateNames, kStateCount);
    if (state < 0 || smStatePosition(table, static_cast<EState>(state)) >= 0) {
      error.printf("%s: state '%.*s' unknown or listed twice", source.szName, words[i].n, words[i].p);
      return false;
    }
    table.aeState[i] = static_cast<EState>(state);
  }
  return true;
}

// Takes the words after the action's number. A false result may leave the action half filled,
// which does no harm because the whole build is then given up.
bool smReadAction(const SSMWord* words, int count, SSM_Action& action) {
  action = SSM_Action{SSM_Action::eNothing, 0, 0.0f};
  if (count == 1 && words[0].is("re-setup")) {
    action.eKind = SSM_Action::eReSetup;
    return true;
  }
  if (count == 1 && words[0].is("nothing")) return true;
  if (count == 2 && words[0].is("owner")) {
    const int event = smFindName(words[1], g_aszEEventNames, kEventCount);
    action.eKind = SSM_Action::eCustom;
    action.nTarget = static_cast<int16_t>(event);
    return event >= 0;
  }
  // Two words are a plain change; six are the timed one. In "to S_RUN while under 0.5 s" word 1 is
  // the state, word 4 the limit and the other words must match exactly.
  if ((count == 2 || count == 6) && words[0].is("to")) {
    const int state = smFindName(words[1], g_aszStateNames, kStateCount);
    action.eKind = SSM_Action::eChange;
    action.nTarget = static_cast<int16_t>(state);
    if (count == 2) return state >= 0;
    action.eKind = SSM_Action::eTimedChange;
    action.fLimit = smSeconds(words[4]);
    return state >= 0 && words[2].is("while") && words[3].is("under") && action.fLimit > 0.0f && words[5].is("s");
  }
  return false;
}

bool smReadActions(const SSM_TableSource& source, SSM_Table& table, String& error) {
  table.nActionCount = 0;
  const char* end = source.szActions + std::strlen(source.szActions);
  // Each pass ends with p on the separator, and ++p steps over it. A ";" as the very last
  // character therefore adds nothing, while an empty piece between two separators has no number
  // and is refused.
  for (const char* p = source.szActions; p < end; ++p) {
    const char* pieceEnd = smPieceEnd(p, end, ';');
    SSMWord words[kSMMaxWords];
    const int count = smSplitWords(p, pieceEnd, words, kSMMaxWords);
    const int number = count > 0 ? smNumber(words[0]) : -1;
    // The number must equal the count read so far, which rules out gaps, repeats and the -1 of a
    // bad number. The range test stands before the call because aoAction[number] is only valid
    // after it.
    if (number != table.nActionCount || number >= SSM_Table::kMaxActions ||
        !smReadAction(words + 1, count - 1, table.aoAction[number])) {
      error.printf("%s: action %d is not \"N to S_X\", \"N owner E_X\", \"N re-setup\", \"N nothing\" or "
                   "\"N to S_X while under T s\" numbered in order",
                   source.szName, table.nActionCount);
      return false;
    }
    table.nActionCount += 1;
    p = pieceEnd;
  }
  return true;
}

// Fills one event's action per state from the groups of its line's body.
bool smReadEventActions(const SSM_TableSource& source, const SSM_Table& table, const SSMWord& event,
                        const char* body, const char* end, int16_t* actions, String& error) {
  // -1 marks a state without an action, and is also how the overlap check below knows a state is
  // still free.
  for (int i = 0; i < table.nStateCount; ++i) actions[i] = -1;
  SSMWord words[kSMMaxWords];
  if (smSplitWords(body, end, words, kSMMaxWords) == 1 && words[0].is("none")) return true;
  for (const char* p = body; p < end; ++p) {
    const char* groupEnd = smPieceEnd(p, end, ';');
    const int count = smSplitWords(p, groupEnd, words, kSMMaxWords);
    // The last word is the action number, and at least one word must stand before it. A group with
    // too many words has count -1 and fails here as well.
    const int action = count >= 2 ? smNumber(words[count - 1]) : -1;
    if (action < 0 || action >= table.nActionCount) {
      error.printf("%s: %.*s: a group does not end with an action number of the list", source.szName, event.n,
                   event.p);
      return false;
    }
    // For "every state but S_A, S_B 3" the count is 6, the names are words 3 and 4 and the action
    // is 3. For "S_A, S_B 3" the names start at word 0.
    const bool bAllBut = count >= 4 && words[0].is("every") && words[1].is("state") && words[2].is("but");
    const int first = bAllBut ? 3 : 0;
    bool named[SSM_Table::kMaxStates] = {};
    for (int w = first; w < count - 1; ++w) {
      const int state = smFindName(words[w], g_aszStateNames, kStateCount);
      // A known state that this machine does not list is refused just like an unknown name.
      const int position = state < 0 ? -1 : smStatePosition(table, static_cast<EState>(state));
      if (position < 0) {
        error.printf("%s: %.*s: '%.*s' is not in the state list", source.szName, event.n, event.p, words[w].n,
                     words[w].p);
        return false;
      }
      named[position] = true;
    }
    for (int i = 0; i < table.nStateCount; ++i) {
      // One test serves both forms: a plain group skips the states it did not name, an "every
      // state but" group skips those it did.
      if (named[i] == bAllBut) continue;
      // Groups may not overlap, so their order within a line does not matter. A name repeated
      // inside one group only sets its flag again.
      if (actions[i] >= 0) {
        error.printf("%s: %.*s: state %s is given two actions", source.szName, event.n, event.p,
                     g_aszStateNames[table.aeState[i]]);
        return false;
      }
      actions[i] = static_cast<int16_t>(action);
    }
    p = groupEnd;
  }
  return true;
}

// runs is both the number of runs stored and the index of the next one; it moves on only when the
// run was stored.
bool smAddRun(const SSM_TableSource& source, SSM_Table& table, int& runs, int length, int action, String& error) {
  if (runs == SSM_Table::kMaxRuns) {
    error.printf("%s: more than %d runs", source.szName, SSM_Table::kMaxRuns);
    return false;
  }
  table.anRunLength[runs] = static_cast<int16_t>(length);
  table.anRunAction[runs] = static_cast<int16_t>(action);
  runs += 1;
  return true;
}

bool smReadTable(const SSM_TableSource& source, SSM_Table& table, String& error) {
  table.nEventCount = 0;
  int runs = 0;
  const char* end = source.szTable + std::strlen(source.szTable);
  for (const char* p = source.szTable; p < end; ++p) {
    const char* lineEnd = smPieceEnd(p, end, '\n');
    const char* colon = smPieceEnd(p, lineEnd, ':');
    // Two places are enough to tell one event name from several: a second or third word makes the
    // count differ from 1, and the line is refused.
    SSMWord name[2];
    const int count = smSplitWords(p, colon, name, 2);
    const int event = count == 1 ? smFindName(name[0], g_aszEEventNames, kEventCount) : -1;
    // colon equals lineEnd when the line has no colon. The limit is checked here, before anything
    // is written at index nEventCount.
    if (event < 0 || colon == lineEnd || table.nEventCount == SSM_Table::kMaxEvents) {
      error.printf("%s: table line %d is not \"E_X: ...\" with a known event", source.szName, table.nEventCount + 1);
      return false;
    }
    int16_t actions[SSM_Table::kMaxStates];
    if (!smReadEventActions(source, table, name[0], colon + 1, lineEnd, actions, error)) return false;
    table.aeEvent[table.nEventCount] = static_cast<EEvent>(event);
    // Taken before this event's runs are added, so it is the index of the first of them.
    table.anRunStart[table.nEventCount] = static_cast<int16_t>(runs);
    table.nEventCount += 1;
    // Joins neighbouring states with equal actions, -1 included. Actions -1, -1, 4, 4, 4, -1 give
    // lengths 2, 3, 1 with actions -1, 4, -1; the lengths of one event always add up to
    // nStateCount.
    for (int i = 0; i < table.nStateCount;) {
      int length = 1;
      while (i + length < table.nStateCount && actions[i + length] == actions[i]) ++length;
      if (!smAddRun(source, table, runs, length, actions[i], error)) return false;
      i += length;
    }
    p = lineEnd;
  }
  // The closing run needs a place too, so at most 447 runs can describe events.
  if (!smAddRun(source, table, runs, 0, 0, error)) return false;
  table.nLastRun = static_cast<int16_t>(runs - 1);
  return true;
}

}  // namespace

// The order matters: actions must be counted before table lines can refer to them, and states must
// be placed before lines can name them. The first reader that fails stops the rest, so the error
// is that reader's.
bool SM_BuildTable(const SSM_TableSource& source, SSM_Table& table, String& error) {
  std::memset(&table, 0, sizeof(table));
  if (!smReadStates(source, table, error) || !smReadActions(source, table, error) ||
      !smReadTable(source, table, error))
    return false;
  const int runs = table.nLastRun + 1;
  // Catches a list that reads well but is not the intended one, for instance with an event line
  // left out or a state moved so that the runs split differently.
  if (table.nStateCount != source.nStates || table.nEventCount != source.nEvents || runs != source.nRuns ||
      table.nActionCount != source.nActions) {
    error.printf("%s: built %d states, %d events, %d runs and %d actions where %d, %d, %d and %d are stated",
                 source.szName, table.nStateCount, table.nEventCount, runs, table.nActionCount, source.nStates,
                 source.nEvents, source.nRuns, source.nActions);
    return false;
  }
  return true;
}

SSM_Table SM_MakeTable(const SSM_TableSource& source) {
  SSM_Table table;
  FastString error;
  if (!SM_BuildTable(source, table, error)) GTFO("State machine tables: %s", static_cast<const char*>(error));
  return table;
}

// n is an index into this class's action list, the same number the runs hold.
void SM_Tabled::vCallFunction(int n) {
  const SSM_Table& built = table();
  vRunAction(built.aoAction, built.nActionCount, n);
}

// Hands the machine pointers into the shared arrays, without copying them, so the object behind
// table() must outlive the machine.
void SM_Tabled::vInitData() {
  const SSM_Table& built = table();
  m_nStateCount = built.nStateCount;
  m_paeState = built.aeState;
  m_nEventCount = built.nEventCount;
  m_paeEvent = built.aeEvent;
  m_nLastRun = built.nLastRun;
  m_panRunStart = built.anRunStart;
  m_panRunLength = built.anRunLength;
  m_panRunAction = built.anRunAction;
}
