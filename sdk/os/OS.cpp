// Reports, host options and the calls that end the process.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include "sdk/gx/GXPicture.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& options() {
  static std::vector<std::pair<std::string, std::string>> s_options;
  return s_options;
}

// The values of options that another value stands in front of: an earlier one of an option
// the command line gives again, and the environment's of one the command line gives. The
// lookup puts each through the reader's rule as it does the value in use.
std::vector<std::pair<std::string, std::string>>& shadowedOptions() {
  static std::vector<std::pair<std::string, std::string>> s_shadowed;
  return s_shadowed;
}

OSHostExitHook s_exitHook = nullptr;
OSResetCallback s_resetCallback = nullptr;
OSPowerCallback s_powerCallback = nullptr;
volatile bool s_resetHeld = false;
std::atomic<bool> s_keepRecords{false};

std::atomic<bool> s_bRunFailed{false};

[[noreturn]] void endProcess(EOSHostExit kind, const char* title, const char* text, int code) {
  if (code == 0) code = OSHostRunStatus();
  if (s_exitHook) s_exitHook(kind, text);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n%s%s", title, text, (*text && text[std::strlen(text) - 1] != '\n') ? "\n" : "");
  std::fflush(stderr);
  // The frames already shown and the recording are written before the process goes; one
  // that cannot be written ends it over its option instead (status 2), with the reason.
  GXHostFinishWrites();
#ifdef GAME_FUZZ_BUILD
  // A fatal stop is what the fuzzer hunts: a crash it keeps the input of.
  if (kind == kOSHostExitFatal) std::abort();
#endif
  _exit(code);
}

}  // namespace

void DCFlushRange(void* start, uint32_t length) {
  if (length == 0) return;
  // Touch both ends: a range outside the caller's memory shows up here, as on the console.
  volatile const uint8_t* bytes = static_cast<volatile const uint8_t*>(start);
  (void)bytes[0];
  (void)bytes[length - 1];
}

void OSInit() {
  const char* clock = OSHostGetOption("clock", nullptr, [](const char* value, std::string& need) {
    if (std::strcmp(value, "real") == 0 || std::strcmp(value, "manual") == 0) return true;
    need = "needs \"real\" or \"manual\"";
    return false;
  });
  if (!clock || std::strcmp(clock, "real") == 0) return;
  // From the console's power-on, not from however long the host took to get here: the
  // random seed and the retrace's phase are read from the clock. (The start-up stamp read
  // before this is only kept, never measured from.)
  OSHostUseManualClock(0);
}

void OSReport(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

namespace {

const char* s_szHelpNotes = nullptr;

// The list --help prints: how options are given, then each option, a line each.
[[noreturn]] void printOptionsAndEnd(const char* program, const SOSHostOption* known, int knownCount) {
  const char* slash = program ? std::strrchr(program, '/') : nullptr;
  std::printf("usage: %s [--name=value ...]; the environment's GAME_NAME=value gives an option too\n",
              slash ? slash + 1 : (program ? program : "game"));
  for (int k = 0; k < knownCount; ++k) {
    const std::string form = std::string("--") + known[k].szName + (known[k].szValue ? "=" : "[=0|1]") +
                             (known[k].szValue ? known[k].szValue : "");
    std::printf("  %-24s %s\n", form.c_str(), known[k].szWhat);
  }
  if (s_szHelpNotes) std::fputs(s_szHelpNotes, stdout);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

void OSHostSetHelpNotes(const char* szNotes) { s_szHelpNotes = szNotes; }

namespace {

// The option as the command line (or a test) set it; null when it is not set.
const char* givenOption(const char* name) {
  for (const auto& option : options())
    if (option.first == name) return option.second.c_str();
  return nullptr;
}

// The option as the environment gives it: --name is GAME_NAME there (options read before
// main, during static initialisation, can only come from it); null when it does not.
const char* environmentOption(const char* name) {
  char variable[96] = "GAME_";
  size_t length = 5;
  for (const char* c = name; *c && length + 1 < sizeof variable; ++c)
    variable[length++] = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : (*c == '-' ? '_' : *c);
  variable[length] = 0;
  return std::getenv(variable);
}

void setOption(const char* name, const char* value);

std::vector<std::string> shadowedValues(const char* name) {
  std::vector<std::string> values;
  for (const auto& option : shadowedOptions())
    if (option.first == name) values.push_back(option.second);
  return values;
}

}  // namespace

void OSHostSetOptions(int argc, char** argv, const SOSHostOption* known, int knownCount) {
  shadowedOptions().clear();
  // Asked for the options, the run does nothing else, whatever else is given.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0) printOptionsAndEnd(argv[0], known, knownCount);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* name = std::strncmp(arg, "--", 2) == 0 ? arg + 2 : nullptr;
    const char* equals = name ? std::strchr(name, '=') : nullptr;
    const std::string key = name ? (equals ? std::string(name, equals - name) : std::string(name)) : std::string();
    const SOSHostOption* option = nullptr;
    for (int k = 0; k < knownCount && !option; ++k)
      if (key == known[k].szName) option = &known[k];
    if (!option) {
      // A mistyped option would otherwise leave the run on its default without a word.
      std::string text = std::string("host option ") + arg + ": ";
      text += name ? "is not an option of this program" : "is not an option (--name=value)";
      for (int k = 0; k < knownCount; ++k) text += std::string(k ? ", --" : "; the options are --") + known[k].szName;
      endProcess(kOSHostExitOption, "*** bad host option ***", text.c_str(), 2);
    }
    if (!equals && option->szValue) {
      const std::string need = std::string("needs its value, as --") + key + "=" + option->szValue;
      std::string text = std::string("host option ") + arg + ": " + need;
      endProcess(kOSHostExitOption, "*** bad host option ***", text.c_str(), 2);
    }
    if (const char* earlier = givenOption(key.c_str())) shadowedOptions().emplace_back(key, earlier);
    setOption(key.c_str(), equals ? equals + 1 : "1");
  }
  for (int k = 0; k < knownCount; ++k) {
    const char* environment = environmentOption(known[k].szName);
    if (environment && givenOption(known[k].szName)) shadowedOptions().emplace_back(known[k].szName, environment);
  }
  // A switch may be read only late in a run (the warnings at the first warning): it is
  // checked now, from the command line or the environment. So is an empty value: read as
  // no option at all, it would leave the run on the default folder or file without a word.
  for (int k = 0; k < knownCount; ++k) {
    const SOSHostOption& option = known[k];
    OSHostGetOption(option.szName, nullptr, [&option](const char* value, std::string& need) {
      if (!option.szValue && std::strcmp(value, "0") != 0 && std::strcmp(value, "1") != 0)
        need = "is a switch: needs 0 or 1 (given bare, 1)";
      else if (option.szValue && !*value)
        need = std::string("needs its value, as --") + option.szName + "=" + option.szValue;
      else
        return true;
      return false;
    });
  }
}

namespace {
// Counts the changes of the command line's options, for readers that keep an answer.
std::atomic<uint32_t> s_nOptionsGeneration{0};
}  // namespace

void OSHostSetOption(const char* name, const char* value) {
  // A value set in place of the command line's stands alone.
  auto& shadowed = shadowedOptions();
  for (auto option = shadowed.begin(); option != shadowed.end();)
    option = option->first == name ? shadowed.erase(option) : option + 1;
  setOption(name, value);
}

namespace {

void setOption(const char* name, const char* value) {
  auto& list = options();
  for (auto option = list.begin(); option != list.end(); ++option) {
    if (option->first != name) continue;
    if (value)
      option->second = value;
    else
      list.erase(option);
    s_nOptionsGeneration.fetch_add(1, std::memory_order_release);
    return;
  }
  if (value) list.emplace_back(name, value);
  s_nOptionsGeneration.fetch_add(1, std::memory_order_release);
}

}  // namespace

const char* OSHostGetOption(const char* name, const char* fallback, const OSHostOptionRule& rule) {
  const char* value = givenOption(name);
  if (!value) value = environmentOption(name);
  if (!value || !rule) return value ? value : fallback;
  std::vector<std::string> values = shadowedValues(name);
  values.emplace_back(value);
  std::string need;
  for (const std::string& given : values)
    if (!rule(given.c_str(), need)) OSHostRefuseOption(name, given.c_str(), need.c_str());
  return value;
}

uint32_t OSHostOptionsGeneration() { return s_nOptionsGeneration.load(std::memory_order_acquire); }

bool OSHostReadDecimal(const char* text, int64_t highest, int64_t* value) {
  // Decimal digits only: "010" or "0x10" would otherwise be read as 8 or 16, and a value
  // with anything after it or past the range silently as something else.
  bool digits = text != nullptr && *text != 0 && (text[0] != '0' || text[1] == 0);
  int64_t number = 0;
  for (const char* c = text; digits && *c; ++c) {
    digits = *c >= '0' && *c <= '9' && number <= highest;
    number = number * 10 + (*c - '0');
  }
  if (!digits || number > highest) return false;
  *value = number;
  return true;
}

int OSHostGetOptionInt(const char* name, int fallback) { return OSHostGetOptionIntInRange(name, fallback, 0, INT32_MAX); }

int OSHostGetOptionIntInRange(const char* name, int fallback, int lowest, int highest) {
  // The range the option takes is what it needs, whatever is wrong with the value: a sign,
  // a letter or a number past it. The value in use is read last, so its number is the one kept.
  int64_t value = 0;
  const char* text = OSHostGetOption(name, nullptr, [&](const char* given, std::string& need) {
    if (OSHostReadDecimal(given, highest, &value) && value >= lowest) return true;
    char range[96];
    std::snprintf(range, sizeof range, "needs a whole number from %d to %d, in decimal", lowest, highest);
    need = range;
    return false;
  });
  return text ? static_cast<int>(value) : fallback;
}

void OSHostRefuseOption(const char* name, const char* value, const char* need) {
  char text[1024];
  std::snprintf(text, sizeof text, "host option --%s=%.200s: %s", name, value ? value : "", need);
  endProcess(kOSHostExitOption, "*** bad host option ***", text, 2);
}

void OSHostRefuseSetting(const char* name, const char* value, const char* need) {
  char text[512];
  std::snprintf(text, sizeof text, "host setting %s=%.200s: %s", name, value ? value : "", need);
  endProcess(kOSHostExitOption, "*** bad host option ***", text, 2);
}

void OSHostFailRun(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  s_bRunFailed.store(true, std::memory_order_relaxed);
  // What the game printed so far comes first, so the reason stands after it.
  std::fflush(stdout);
  const size_t length = std::strlen(text);
  std::fprintf(stderr, "*** run failed (status %d) ***\n%s%s", kOSHostRunFailedStatus, text,
               (length && text[length - 1] != '\n') ? "\n" : "");
  std::fflush(stderr);
}

int OSHostRunStatus() { return s_bRunFailed.load(std::memory_order_relaxed) ? kOSHostRunFailedStatus : 0; }

void OSHostKeepRecords(bool keep) { s_keepRecords.store(keep, std::memory_order_relaxed); }
bool OSHostRecordsKept() { return s_keepRecords.load(std::memory_order_relaxed); }

// Buttons -----------------------------------------------------------------------------------

OSResetCallback OSSetResetCallback(OSResetCallback callback) {
  OSResetCallback old = s_resetCallback;
  s_resetCallback = callback;
  return old;
}

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback) {
  OSPowerCallback old = s_powerCallback;
  s_powerCallback = callback;
  return old;
}

uint32_t OSGetResetButtonState() { return s_resetHeld ? 1u : 0u; }

void OSHostSetResetButton(bool held) {
  s_resetHeld = held;
  if (held && s_resetCallback) s_resetCallback();
}

void OSHostPressPowerButton() {
  if (s_powerCallback) s_powerCallback();
}

// Calls that never return -------------------------------------------------------------------

void OSHostSetExitHook(OSHostExitHook hook) { s_exitHook = hook; }

void OSFatal(GXColor foreground, GXColor background, const char* message) {
  // The screen a player would see, as a picture when pictures are drawn.
  GXHostShowFatalScreen(foreground, background, message ? message : "");
  endProcess(kOSHostExitFatal, "*** fatal screen ***", message ? message : "", 1);
}

void OSRestart(uint32_t resetCode) {
  char text[64];
  std::snprintf(text, sizeof text, "reset code %u", resetCode);
  endProcess(kOSHostExitRestart, "*** restart ***", text, 0);
}

void OSShutdownSystem() { endProcess(kOSHostExitShutdown, "*** power off ***", "", 0); }

void OSReturnToMenu() { endProcess(kOSHostExitMenu, "*** return to menu ***", "", 0); }

void OSReturnToDataManager() { endProcess(kOSHostExitMenu, "*** return to the data management screen ***", "", 0); }
