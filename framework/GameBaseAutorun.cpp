// Automation: a command file on the disc drives the run; a log and a recovery file in the
// output folder record it.
#include "framework/GameBase.h"

#include "core/CString.h"
#include "core/Heap.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "framework/DevOutput.h"
#include "framework/GlobalVarTable.h"
#include "io/InStreamFile.h"
#include "io/OutStreamFile.h"
#include "script/OstrelExport.h"
#include "script/OstrelThread.h"
#include "script/OstrelVirtualMachine.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The command file is opened by this bare name, while the two logs go through makeDevOutputPath
// first, so reading and writing happen in different places.
const char* const kAutorunFilename = "autorun.txt";
const char* const kAutorunLogFilename = "autorun.log";
const char* const kAutorunRecoveryLogFilename = "auto_recovery.log";
const char* const kAutorunWarningChannel = "AUTORUN";
// Buffer sizes, counting the closing NUL: a line holds up to 1023 characters, a name or tag 63, a
// value 255. Text that is longer is refused, not cut.
const int kAutorunLineSize = 1024;
const int kAutorunNameSize = 64;
const int kAutorunTagSize = 64;
const int kAutorunValueSize = 256;

// The text sits in the static buffer of asctime, so use it before the next call. It ends in a line
// end, as the fallback does, which is why the log messages built with it are followed by an empty
// line.
const char* autorunTimeText() {
  time_t now = time(nullptr);
  const char* text = asctime(localtime(&now));
  return text ? text : "?\n";
}

// One line of the command file: 1 read, 0 at the end, -1 a line that does not fit or holds
// a NUL byte (which would end the line's text early, hiding what follows).
int readAutorunLine(CInStream& stream, char* line, int size) {
  // An empty line gives 1 with an empty text, so 0 is left to mean the end. A last line without a
  // line end still counts: "a\nb" and "a\nb\n" are both two lines.
  int length = 0;
  int c = stream.getChar();
  if (c < 0) return 0;
  bool bBad = false;
  while (c >= 0 && c != '\n') {
    // A bad line is still read up to its line end. Stopping early would make the rest of it look
    // like the next line and shift the line numbers that recovery and the skipping in
    // processAutorunFile depend on.
    if (length < size - 1 && c != 0) line[length++] = static_cast<char>(c);
    else bBad = true;
    c = stream.getChar();
  }
  line[length] = 0;
  return bBad ? -1 : 1;
}

// Declared ahead because checkAutorunLines needs it, while the command table it searches can only
// follow the handlers further down.
bool isAutorunCommandName(const char* name);

// Everything from the first "//" on goes, even inside quotes; then the outer blanks.
void stripAutorunLine(char* line) {
  // Example: "  wait(time=2) // pause" ends up as "wait(time=2)". A line that is all comment or
  // blanks becomes empty, which the callers take as nothing to do.
  if (char* comment = strstr(line, "//")) *comment = 0;
  char* start = line;
  while (isspace(static_cast<unsigned char>(*start))) ++start;
  size_t length = strlen(start);
  while (length > 0 && isspace(static_cast<unsigned char>(start[length - 1]))) --length;
  // Source and target are parts of the same buffer and may overlap, which memcpy does not allow.
  memmove(line, start, length);
  line[length] = 0;
}

// Stops at the NUL at the latest, but knows of no other end: a caller working on part of a line
// needs a non-blank character at the end of that part.
const char* skipAutorunBlanks(const char* p) {
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// Copies [begin, end) without its outer blanks; false when it does not fit in size.
bool copyTrimmedAutorunText(char* out, int size, const char* begin, const char* end) {
  // This relies on end pointing at a non-blank character or the NUL, otherwise begin could run
  // past it. The callers keep to that: their ends are '(', ',', '=', ')' or the end of the line.
  begin = skipAutorunBlanks(begin);
  while (end > begin && isspace(static_cast<unsigned char>(end[-1]))) --end;
  // Equal to size is already too long, since the NUL needs a byte. On false, out is left
  // untouched.
  if (end - begin >= size) return false;
  memcpy(out, begin, static_cast<size_t>(end - begin));
  out[end - begin] = 0;
  return true;
}

// Reads the parameters between the parentheses (already cut off).
bool parseAutorunParameters(const char* p, const char* end, CStrList& tags, CStrList& values) {
  // Nothing but blanks between the parentheses means no parameters, which is valid.
  if (skipAutorunBlanks(p) >= end) return true;
  for (;;) {
    const char* tagEnd = p;
    while (tagEnd < end && *tagEnd != ',' && *tagEnd != '=') ++tagEnd;
    char tag[kAutorunTagSize];
    // Like "%[^,=]": nothing read, or more than fits, is a syntax error.
    if (tagEnd == p || tagEnd - p >= kAutorunTagSize) return false;
    // The result can be ignored: the test above has already limited the untrimmed length to what
    // fits.
    copyTrimmedAutorunText(tag, kAutorunTagSize, p, tagEnd);
    char value[kAutorunValueSize] = "";
    p = tagEnd;
    if (p < end && *p == '=') {
      p = skipAutorunBlanks(p + 1);
      if (p < end && *p == '"') {
        // The search stops at end, so a closing quote has to come before the last parenthesis.
        // Commas and blanks inside the quotes are kept as they are.
        const char* close = static_cast<const char*>(memchr(p + 1, '"', static_cast<size_t>(end - p - 1)));
        if (!close || close - p - 1 >= kAutorunValueSize) return false;
        memcpy(value, p + 1, static_cast<size_t>(close - p - 1));
        value[close - p - 1] = 0;
        p = skipAutorunBlanks(close + 1);
        // After a closing quote just a comma or the end may follow, so a="x"y is a syntax error.
        if (p < end && *p != ',') return false;
      } else {
        const char* valueEnd = p;
        while (valueEnd < end && *valueEnd != ',') ++valueEnd;
        if (!copyTrimmedAutorunText(value, kAutorunValueSize, p, valueEnd)) return false;
        p = valueEnd;
      }
    }
    tags.add(tag);
    values.add(value);
    if (p >= end) return true;
    // If the comma was the last character before the parenthesis, the next round finds an empty
    // tag and fails: (a=1,) is a syntax error.
    ++p;  // the comma
  }
}

}  // namespace

// Expects a line already stripped by stripAutorunLine and a name buffer of at least
// kAutorunNameSize bytes. Splits at the first '(' and leaves what is inside to
// parseAutorunParameters. The lists and the name are emptied first, so nothing from the previous
// line stays behind.
bool CGameBase::parseBatchCommandLine(const char* line, char* name, CStrList& tags, CStrList& values) {
  tags.removeAll();
  values.removeAll();
  name[0] = 0;
  const char* open = line;
  while (*open && *open != '(') ++open;
  // Like "%[^(]" into 64 bytes: an empty or over-long name is a syntax error.
  if (open == line || open - line >= kAutorunNameSize) return false;
  copyTrimmedAutorunText(name, kAutorunNameSize, line, open);
  // The parentheses may be left out: "exitGame" is the same command as "exitGame()".
  if (!*open) return name[0] != 0;
  // The closing parenthesis is looked for from the end of the line, so a value may contain
  // parentheses itself: call(signature=void *go()) yields the value "void *go()".
  const char* close = open + strlen(open);
  while (close > open + 1 && isspace(static_cast<unsigned char>(close[-1]))) --close;
  if (close == open + 1 || close[-1] != ')') return false;
  return name[0] != 0 && parseAutorunParameters(open + 1, close - 1, tags, values);
}

// Appends, so the entries of earlier runs stay. The file is opened and closed again on each call
// and is not held open between entries. Text beyond 4095 characters is cut, and when the path or
// the open fails the entry is dropped without notice.
void CGameBase::updateAutorunLog(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char path[kMaxPath];
  if (!makeDevOutputPath(path, kAutorunLogFilename)) return;
  COutStreamFile log;
  if (!log.open(path, "at")) return;
  log.write(text, static_cast<int>(strlen(text)));
  log.close();
}

// Common end of a run, good or bad. It resets the line and the state, so callers that still want
// to report the line, or leave a state other than 0, must do the first before and the second after
// this call.
void CGameBase::exitAutorunMode() {
  m_nAutorunLine = -1;
  m_nAutorunState = 0;
  updateAutorunLog("Autorun log closed %s\n", autorunTimeText());
  char path[kMaxPath];
  if (makeDevOutputPath(path, kAutorunRecoveryLogFilename)) {
    COutStreamFile recovery;
    // Opening for writing empties the file. The next enterAutorunMode then finds no number in it
    // and starts from the first line.
    if (recovery.open(path, "wt")) recovery.close();
  }
  m_bAutorunActive = 0;
}

void CGameBase::noteAutorunFault(int line, const char* reason) {
  // One line (the line ends of a refusal with its syntax become blanks); reason may be the
  // fault itself.
  char text[400];
  // The copy comes first because processAutorunFile passes m_szAutorunFault itself as the reason,
  // and that is the buffer written at the end.
  snprintf(text, sizeof text, "%s", reason);
  for (char* c = text; *c; ++c)
    if (*c == '\n') *c = ' ';
  for (size_t length = strlen(text); length > 0 && text[length - 1] == ' '; --length) text[length - 1] = 0;
  DynamicString fault;
  fault = text;
  appendFilePlace(fault, kAutorunFilename, line);
  snprintf(m_szAutorunFault, sizeof m_szAutorunFault, "%s", static_cast<const char*>(fault));
}

// Logs the fault, keeps it in m_szAutorunFault and ends the run, in that order. The reason comes
// without a line end, which the log format adds. The result is false in all cases, so that a check
// can return this call directly.
bool CGameBase::failAutorunFile(int line, const char* reason) {
  updateAutorunLog("%s(%d) : %s\n", kAutorunFilename, line, reason);
  noteAutorunFault(line, reason);
  exitAutorunMode();
  return false;
}

bool CGameBase::checkAutorunLines(CInStream& commands, int& nLines) {
  char line[kAutorunLineSize];
  char name[kAutorunNameSize];
  CStrList tags;
  CStrList values;
  int nCommands = 0;
  for (;;) {
    int read = readAutorunLine(commands, line, sizeof line);
    if (read == 0) break;
    // Blank and comment lines count too, since processAutorunFile skips by the same numbering.
    ++nLines;
    if (read < 0)
      return failAutorunFile(nLines, "Failed to read line (longer than 1023 characters, or holding a NUL byte).");
    stripAutorunLine(line);
    if (!line[0]) continue;
    if (!parseBatchCommandLine(line, name, tags, values)) return failAutorunFile(nLines, "Syntax error.");
    if (tags.getCount() != values.getCount()) return failAutorunFile(nLines, "Tag-value count mismatch.");
    if (!isAutorunCommandName(name)) {
      // Room enough: a name has at most 63 characters, and the text around it with the NUL takes
      // 20.
      char reason[kAutorunNameSize + 32];
      snprintf(reason, sizeof reason, "Unknown command '%s'.", name);
      return failAutorunFile(nLines, reason);
    }
    ++nCommands;
  }
  // A file of blanks and comments would leave the run to the title screen for good.
  if (nCommands == 0) return failAutorunFile(0, "No command in the file, only blank lines and comments.");
  return true;
}

// Just tries the open. A file that would fail checkAutorunLines still gives true.
bool CGameBase::isAutorunFileOnDisc() const {
  CInStreamFile commands;
  return commands.open(kAutorunFilename, eFileModeText);
}

// Returns true when there is a checked file with lines left to run. The number of lines to skip
// comes from the recovery file, and m_bAutorunActive is set last, after the other ways out are
// behind. On false after a failed check, m_szAutorunFault tells why; with no command file it is
// empty.
bool CGameBase::enterAutorunMode() {
  m_szAutorunFault[0] = 0;
  CInStreamFile commands;
  if (!commands.open(kAutorunFilename, eFileModeText)) return false;
  m_nAutorunLine = -1;
  updateAutorunLog("Autorun log opened %s\n", autorunTimeText());
  char revision[128];
  formatRevisionInfo(revision, sizeof revision);
  updateAutorunLog("%s", revision);
  int nLines = 0;
  if (!checkAutorunLines(commands, nLines)) return false;
  m_nAutorunLine = 0;
  m_nAutorunState = 0;
  char path[kMaxPath];
  if (!makeDevOutputPath(path, kAutorunRecoveryLogFilename)) {
    updateAutorunLog("Failed to open file '%s' for writing", kAutorunRecoveryLogFilename);
    exitAutorunMode();
    return false;
  }
  if (FILE* recovery = fopen(path, "r")) {
    int c;
    // The first line is the notice written further down; the number follows on the second. A file
    // emptied by exitAutorunMode has neither, and the count becomes 0.
    while ((c = fgetc(recovery)) != EOF && c != '\n') {
    }
    if (fscanf(recovery, "%d", &m_nAutorunLine) != 1) m_nAutorunLine = 0;
    fclose(recovery);
  }
  // A negative count cannot come from this program: it is not trusted either.
  if (m_nAutorunLine > nLines || m_nAutorunLine < 0) {
    updateAutorunLog("%s(%d) : Failed to recover. Skipping autorun.\n", kAutorunFilename, m_nAutorunLine);
    REDTEXT(kAutorunWarningChannel, "%s names line %d of %s, which has %d: the command file is skipped (delete %s "
            "in the output folder to run it again)", kAutorunRecoveryLogFilename, m_nAutorunLine, kAutorunFilename,
            nLines, kAutorunRecoveryLogFilename);
    exitAutorunMode();
    return false;
  }
  if (m_nAutorunLine == nLines) {
    updateAutorunLog("%s(%d) : Failed to execute autorun file.\n", kAutorunFilename, m_nAutorunLine);
    REDTEXT(kAutorunWarningChannel, "Interrupted runs in this output folder began every line of %s: nothing is left "
            "to run (delete %s in the output folder to run it again)", kAutorunFilename, kAutorunRecoveryLogFilename);
    exitAutorunMode();
    return false;
  }
  // Each command is marked begun before it runs: a run that was cut off carries on after
  // the command it was in, which may be what cut it off. Said, so that a shorter run is
  // not taken for a whole one.
  if (m_nAutorunLine > 0) {
    updateAutorunLog("%s(%d) : Resuming after an interrupted run, as %s in the output folder says. Delete it to run "
                     "the whole file.\n", kAutorunFilename, m_nAutorunLine + 1, kAutorunRecoveryLogFilename);
    REDTEXT(kAutorunWarningChannel, "%s resumes at line %d after an interrupted run, as %s in the output folder says "
            "(delete it to run the whole file)", kAutorunFilename, m_nAutorunLine + 1, kAutorunRecoveryLogFilename);
  }
  COutStreamFile recovery;
  if (recovery.open(path, "wt")) {
    recovery.printf("Please do not delete this file\n%d", m_nAutorunLine + 1);
    recovery.close();
  }
  m_bAutorunActive = 1;
  return true;
}

// Meant to be called again and again. Each call first settles what the last command left waiting,
// then runs commands until one of them needs the caller or time. The result tells the caller what
// to do: 1 or 4 to call again later, 2 to load the level in gLevelToLoad, 3 to unload, 8 to exit,
// 0 when the file is done, -1 on a failure.
int CGameBase::processAutorunFile() {
  // Outside a run the last state is given back: 8 after exitGame, so that the request to exit
  // stands, and 0 after other ends through exitAutorunMode.
  if (!isInAutorunMode()) return m_nAutorunState;
  switch (m_nAutorunState) {
    case 1:
      if (m_bGameLoopRunning) {
        // Example: a wait of 1 second with steps of 0.25 leaves 0.75, 0.5 and 0.25, and the fourth
        // call reaches 0 and goes on to the next command. Without a running game loop the wait is
        // over at once.
        m_autorunArg -= m_fDt;
        if (m_autorunArg > 0.0f) return 1;
      }
      break;
    case 4: {
      int slot = OstrelVirtualMachine::findThreadByHandle(m_nAutorunThreadHandle);
      // The thread counts as running while its handle is found and its position is not negative. A
      // finished one that still has a slot is killed before the next command starts.
      if (slot >= 0 && OstrelVirtualMachine::threadList[slot].position >= 0) return 4;
      if (slot >= 0) OstrelVirtualMachine::killThread(slot);
      m_nAutorunThreadHandle = 0;
      break;
    }
    case 8:
      return 8;
    // Level requests are reset to 0 before they are returned, so finding one of these values here
    // means the order of calls was broken.
    case -1: case 2: case 3: case 5: case 6: case 9:
      updateAutorunLog("Unexpected order of operations. Internal error.");
      exitAutorunMode();
      return -1;
    default:
      break;
  }
  // Cleared before the next commands run, so a name in here after the call comes from a loadLevel
  // of this call. The caller has to use it before calling again.
  gLevelToLoad[0] = 0;
  CInStreamFile commands;
  if (!commands.open(kAutorunFilename, eFileModeText)) {
    updateAutorunLog("%s(%d) : Failed to open file", kAutorunFilename, -1);
    exitAutorunMode();
    return -1;
  }
  char line[kAutorunLineSize];
  for (int i = 0; i < m_nAutorunLine; ++i) {
    if (readAutorunLine(commands, line, sizeof line) <= 0) {
      updateAutorunLog("%s(%d) : Failed to read from file", kAutorunFilename, i + 1);
      exitAutorunMode();
      return -1;
    }
  }
  char name[kAutorunNameSize];
  CStrList tags;
  CStrList values;
  for (;;) {
    // Counted before reading, so that the number is the one of the current line, starting at 1, in
    // the log and in a fault, and blank lines are included.
    ++m_nAutorunLine;
    int read = readAutorunLine(commands, line, sizeof line);
    if (read == 0) {
      exitAutorunMode();
      return 0;
    }
    if (read < 0) {
      updateAutorunLog("%s(%d) : Failed to read next command.\n", kAutorunFilename, m_nAutorunLine);
      exitAutorunMode();
      return -1;
    }
    stripAutorunLine(line);
    if (!line[0]) continue;
    // The file was checked on entry; a file changed since then fails here as a command.
    if (!parseBatchCommandLine(line, name, tags, values)) name[0] = 0;
    updateAutorunLog("%s(%d) : Processing command '%s'\n", kAutorunFilename, m_nAutorunLine, name);
    m_nAutorunState = executeAutorunCommand(name, tags, values);
    switch (m_nAutorunState) {
      case 0:
        // Commands that are done at once are followed by the next one within the same call.
        continue;
      case 1:
        if (m_bGameLoopRunning && m_autorunArg > 0.0f) return 1;
        continue;
      case 2:
      case 3: {
        int result = m_nAutorunState;
        // Back to 0 before returning, or the next call would take the finished request for an
        // error in the first switch.
        m_nAutorunState = 0;
        return result;
      }
      case 4:
        // The state stays 4, and later calls poll the thread in the first switch.
        return 1;
      case 8:
        exitAutorunMode();
        // Set after exitAutorunMode, which puts the state to 0.
        m_nAutorunState = 8;
        return 8;
      case 9:
        m_nAutorunState = -1;
        return -1;
      default: {
        // refuseAutorunCommand has left the reason in m_szAutorunFault. The place is added while
        // m_nAutorunLine still holds the line; exitAutorunMode sets it to -1.
        noteAutorunFault(m_nAutorunLine, m_szAutorunFault);
        exitAutorunMode();
        return -1;
      }
    }
  }
}

// For faults that end the run. The reason goes to the log and to m_szAutorunFault, and the -1
// leads processAutorunFile to its default case. Handlers that merely log a fault and return 0 let
// the run go on with the next line.
int CGameBase::refuseAutorunCommand(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(m_szAutorunFault, sizeof m_szAutorunFault, format, args);
  va_end(args);
  updateAutorunLog("%s", m_szAutorunFault);
  return -1;
}

namespace {

// The result becomes m_nAutorunState: 0 done, 1 wait for m_autorunArg seconds, 2 load a level, 3
// unload it, 4 wait for the script thread, 8 exit, -1 refused.
typedef int (*AutorunCommandFunction)(CGameBase& game, CStrList& tags, CStrList& values);

bool isAutorunTag(CStrList& tags, int index, const char* tag) { return __qev_stricmp(tags.get(index), tag) == 0; }

// Loads nothing itself: it leaves the name in gLevelToLoad, and the 2 passes the request on to the
// caller of processAutorunFile.
int autorunLoadLevel(CGameBase& game, CStrList& tags, CStrList& values) {
  if (tags.getCount() != 1) {
    return game.refuseAutorunCommand("Expecting 1 parameter for command 'loadLevel'.\n");
  }
  if (!isAutorunTag(tags, 0, "levelname")) {
    return game.refuseAutorunCommand("Invalid tag. Syntax is 'loadLevel(levelname=<filename>'.\n");
  }
  if (!values.get(0)[0])
    return game.refuseAutorunCommand("No level named. Syntax is 'loadLevel(levelname=<filename>'.\n");
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", values.get(0));
  game.updateAutorunLog("\tLoading level->%s\n", gLevelToLoad);
  return 2;
}

int autorunUnloadLevel(CGameBase& game, CStrList& tags, CStrList&) {
  if (tags.getCount() != 0) {
    return game.refuseAutorunCommand("Expecting no parameter for command 'unloadLevel'.\n");
  }
  game.updateAutorunLog("\tLevel Unloaded\n\n");
  // The unloading itself is up to the caller that receives the 3.
  return 3;
}

int autorunWait(CGameBase& game, CStrList& tags, CStrList& values) {
  if (tags.getCount() != 1) {
    return game.refuseAutorunCommand("Expecting 1 parameter for command 'wait'.\n");
  }
  if (!isAutorunTag(tags, 0, "time")) {
    return game.refuseAutorunCommand("Invalid tag. Syntax is 'wait(time=<seconds>'.\n");
  }
  // A number of seconds, whole, finite and not below 0: a wait of "nan" or of -5 would end at once.
  const char* text = values.get(0);
  char* end = nullptr;
  const float seconds = strtof(text, &end);
  // Refuses an empty value (nothing was read), "5s" (text left over) and "1e50" (too large for a
  // float, so infinite). "2.5" and "0" pass, and 0 goes on without waiting.
  if (end == text || *skipAutorunBlanks(end) || !std::isfinite(seconds) || seconds < 0.0f) {
    return game.refuseAutorunCommand("Invalid value parameter (%s): a number of seconds, 0 or more. Syntax is "
                                     "'wait(time=<seconds>'.\n", text);
  }
  game.m_autorunArg = seconds;
  return 1;
}

int autorunSkipFirstMIP(CGameBase& game, CStrList& tags, CStrList& values) {
  if (tags.getCount() != 1) {
    return game.refuseAutorunCommand("Expecting 1 parameter for command 'skipFirstMIP'.\n");
  }
  if (!isAutorunTag(tags, 0, "value")) {
    return game.refuseAutorunCommand("Invalid tag. Syntax is 'skipFirstMIP(value=<0|1>)'.\n");
  }
  int value = 0;
  if (sscanf(values.get(0), "%d", &value) != 1) {
    return game.refuseAutorunCommand("Invalid value parameter. Syntax is 'skipFirstMIP(value=<0|1>)'.\n");
  }
  // Any number other than 0 switches it on, so 2 works like 1.
  gForceSkipFirstMIP = value != 0;
  return 0;
}

int autorunCall(CGameBase& game, CStrList& tags, CStrList& values) {
  const char* const kSyntax = "Syntax is call(signature=void *()).\n";
  if (tags.getCount() != 1) {
    return game.refuseAutorunCommand("Expecting 1 parameter for command 'call'.\n%s", kSyntax);
  }
  if (!isAutorunTag(tags, 0, "signature")) {
    return game.refuseAutorunCommand("Invalid token '%s' in command 'call'.\n%s", tags.get(0), kSyntax);
  }
  const char* signature = values.get(0);
  if (!simplePatternMatch("void *()", signature, false)) {
    return game.refuseAutorunCommand("Function prototype needs to match 'void *(@* *)'.\n%s", kSyntax);
  }
  const OstrelExport* function = OstrelVirtualMachine::findExport(signature);
  if (!function) {
    return game.refuseAutorunCommand("Failed to function '%s' in script.\n%s", signature, kSyntax);
  }
  if (function->kind == OstrelExport::eKindNative) {
    return game.refuseAutorunCommand(
        "Failed call to Native Ostrel function %s. 'call' may only be used with script functions.\n", signature);
  }
  DynamicString error;
  // Kinds other than code leave the slot at -1 and end in the same refusal as a thread that could
  // not be created.
  int slot = function->kind == OstrelExport::eKindCode
                 ? OstrelVirtualMachine::createThread(function->value, 0, nullptr, error)
                 : -1;
  if (slot < 0) {
    return game.refuseAutorunCommand("Failed to start a thread to execute function '%s' in script.\n", signature);
  }
  // The handle is kept, not the slot: processAutorunFile looks the slot up again on each poll.
  game.m_nAutorunThreadHandle = OstrelVirtualMachine::threadList[slot].handle;
  return 4;
}

int autorunDumpProfile(CGameBase& game, CStrList&, CStrList&) {
  game.updateAutorunLog("dumpProfile requested, but ENABLE_PROFILE is not defined!\n");
  return 0;
}

// A fault here is logged and answered with 0, so a wrong variable name does not end the run,
// unlike the refusals above. The three tags must come in the order category, label, value; upper
// and lower case don't matter.
int autorunSetGlobalVariable(CGameBase& game, CStrList& tags, CStrList& values) {
  const char* const kSyntax = "Syntax is setGlobalVariable(category=<category>, label=<label>, value=<value>).\n";
  if (tags.getCount() != 3) {
    game.updateAutorunLog("Expecting 3 parameters for command 'setGlobalVariable'.\n");
    game.updateAutorunLog("%s", kSyntax);
    return 0;
  }
  if (!isAutorunTag(tags, 0, "category") || !isAutorunTag(tags, 1, "label") || !isAutorunTag(tags, 2, "value")) {
    game.updateAutorunLog("Parse error. Possibly a spelling mistake.\n");
    game.updateAutorunLog("%s", kSyntax);
    return 0;
  }
  const char* category = values.get(0);
  const char* label = values.get(1);
  const char* text = values.get(2);
  CGlobalVariable* variable = gGVars ? gGVars->findMember(category, label) : nullptr;
  if (!variable) {
    game.updateAutorunLog("Failed to find global variable by name '%s'.\n", label);
    return 0;
  }
  float value = 0.0f;
  switch (variable->nType) {
    // Written directly as an int, because the float used for the other types can't hold all ints:
    // 16777217 would become 16777216. As this way does not go through set, the callback is called
    // here.
    case eGlobalVarInt: {
      int number = 0;
      if (sscanf(text, "%d", &number) != 1) {
        game.updateAutorunLog("Failed to parse value parameter %s='%s'. Required to be a int.\n", label, text);
        return 0;
      }
      *static_cast<int*>(variable->poVariable) = number;
      if (variable->poCallback) variable->poCallback(variable);
      return 0;
    }
    case eGlobalVarFloat:
      if (sscanf(text, "%f", &value) != 1) {
        game.updateAutorunLog("Failed to parse value parameter %s='%s'. Required to be a float.\n", label, text);
        return 0;
      }
      break;
    case eGlobalVarBool:
      if (__qev_stricmp(text, "yes") == 0) value = 1.0f;
      else if (__qev_stricmp(text, "no") == 0) value = 0.0f;
      else {
        game.updateAutorunLog("Failed to parse value parameter %s='%s'. Required to be either 'yes' or 'no'.\n",
                              label, text);
        return 0;
      }
      break;
    default:
      game.updateAutorunLog("Undefined global variable type '%s'.\n", label);
      return 0;
  }
  gGVars->set(category, label, value, false);
  return 0;
}

// Parameters are reported but don't stop the exit.
int autorunExitGame(CGameBase& game, CStrList& tags, CStrList&) {
  if (tags.getCount() != 0) {
    game.updateAutorunLog("Expecting no parameters for command 'exitGame'.\n");
    game.updateAutorunLog("Syntax is exitGame().\n");
  }
  return 8;
}

// The optional "filename" of the report commands; false when the command is malformed.
bool readAutorunReportName(CGameBase& game, const char* command, CStrList& tags, CStrList& values,
                           const char** filename) {
  *filename = nullptr;
  if (tags.getCount() > 1) {
    game.updateAutorunLog("Expecting no more than 1 parameter for command '%s'.\n", command);
  } else if (tags.getCount() == 1 && !isAutorunTag(tags, 0, "filename")) {
    game.updateAutorunLog("Invalid token '%s' in command '%s'.\n", tags.get(0), command);
  } else {
    // Left null when no name was given, which tells the command to use its own default. The name
    // comes from values, so use it while that list is unchanged.
    if (tags.getCount() == 1) *filename = values.get(0);
    return true;
  }
  game.updateAutorunLog("Syntax is %s([filename=<filename>]).\n", command);
  return false;
}

int autorunDumpMemoryReport(CGameBase& game, CStrList& tags, CStrList& values) {
  const char* filename = nullptr;
  if (!readAutorunReportName(game, "dumpMemoryReport", tags, values, &filename)) return 0;
  // Declared outside the if, since filename may point to it until the end of the function. For a
  // level named arena the default is automation\mem_arena.txt.
  char defaultName[kMaxPath];
  if (!filename) {
    snprintf(defaultName, sizeof defaultName, "automation\\mem_%s.txt", game.getLevelName());
    filename = defaultName;
  }
  char path[kMaxPath];
  if (!makeDevOutputPath(path, filename)) {
    game.updateAutorunLog("Refused file name '%s': reports stay inside the output folder.\n", filename);
    return 0;
  }
  // The folders in the path have to exist before the open, which the default name with its
  // subfolder depends on.
  makeDevOutputFolders(path);
  COutStreamFile report;
  if (!report.open(path, "wt")) {
    game.updateAutorunLog("Failed to open file '%s' for writing.\n", filename);
    return 0;
  }
  game.getMemoryUsageReport(report, false);
  dumpHeapStats(&gOurHeap, kHeapStatsSummary, &report);
  game.getMemoryUsageReport(report, true);
  report.close();
  return 0;
}

int autorunDumpMemoryUsageSummary(CGameBase& game, CStrList& tags, CStrList& values) {
  const char* filename = nullptr;
  // The parameters are still checked, so a malformed command gets its syntax message instead of
  // this one.
  if (readAutorunReportName(game, "dumpMemoryUsageSummary", tags, values, &filename))
    game.updateAutorunLog(
        "dumpMemoryUsageSummary command is only supported when __MEMDBG__ is defined. Command ignored.\n");
  return 0;
}

int autorunDumpMemoryUsageDetail(CGameBase& game, CStrList& tags, CStrList& values) {
  const char* filename = nullptr;
  if (readAutorunReportName(game, "dumpMemoryUsageDetail", tags, values, &filename))
    game.updateAutorunLog(
        "dumpMemoryUsageDetail command is only supported when __MEMDBG__ is defined. Command ignored.\n");
  return 0;
}

int autorunSetReportTime(CGameBase& game, CStrList&, CStrList&) {
  game.updateAutorunLog(
      "setReportTime command is only supported on XBOX2 or W32 platforms.  Please implement elsewhere if desired.  "
      "Command ignored.\n");
  return 0;
}

// Ties a command name to its handler. An entry in the table is enough for a new command, as both
// the check on entry and the execution search it; its handler must return one of the values
// processAutorunFile handles.
struct SAutorunCommand {
  const char* szName;
  AutorunCommandFunction poFunction;
};

const SAutorunCommand kAutorunCommands[] = {
    {"loadLevel", autorunLoadLevel},
    {"unloadLevel", autorunUnloadLevel},
    {"wait", autorunWait},
    {"skipFirstMIP", autorunSkipFirstMIP},
    {"call", autorunCall},
    {"dumpProfile", autorunDumpProfile},
    {"setGlobalVariable", autorunSetGlobalVariable},
    {"exitGame", autorunExitGame},
    {"dumpMemoryReport", autorunDumpMemoryReport},
    {"dumpMemoryUsageSummary", autorunDumpMemoryUsageSummary},
    {"dumpMemoryUsageDetail", autorunDumpMemoryUsageDetail},
    {"setReportTime", autorunSetReportTime},
};

// Ignores upper and lower case, so "LoadLevel" finds loadLevel. The result points into the
// constant table and stays valid; null means there is no such command.
const SAutorunCommand* findAutorunCommand(const char* name) {
  for (const SAutorunCommand& command : kAutorunCommands)
    if (__qev_stricmp(name, command.szName) == 0) return &command;
  return nullptr;
}

bool isAutorunCommandName(const char* name) { return findAutorunCommand(name) != nullptr; }

}  // namespace

int CGameBase::executeAutorunCommand(const char* name, CStrList& tags, CStrList& values) {
  if (const SAutorunCommand* command = findAutorunCommand(name)) return command->poFunction(*this, tags, values);
  // checkAutorunLines has already refused unknown names, so this is reached when the file changed
  // after entry, for instance with the empty name set for a line that no longer parses.
  return refuseAutorunCommand("Unknown command '%s'.\n", name);
}
