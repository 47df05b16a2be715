// The host's side of the remote stand-in: scripts, connections and records.
//
// Script format: one frame a line; '#' starts a comment; blank lines are skipped. A line
// holds words separated by blanks, in any order:
//   left right down up plus minus a b one two z c home   buttons held this frame
//   stick=X,Y  acc=X,Y,Z  nacc=X,Y,Z                    nunchuk stick, remote and nunchuk
//                                                        accelerations
//   pointer=X,Y  dist=D                                  the pointer is on the screen there
//   remote | nunchuk | classic | identifying             what is plugged in (nunchuk)
//   disconnected                                         no remote this frame
//   noreport                                             the library has nothing new
//   error=N                                              the report's error code
//   *N                                                   the frame repeats N times
//   rest  or  -                                          nothing held (a word of its own)
// Every frame starts at rest: nothing carries over from the line before.
#include "sdk/pad/PadState.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kMaxRepeat = 100000;
const long kMaxScriptBytes = 16 * 1024 * 1024;

struct SButtonName {
  const char* szName;
  uint32_t nMask;
};

const SButtonName s_buttons[] = {
    {"left", kWPADButtonLeft}, {"right", kWPADButtonRight}, {"down", kWPADButtonDown},
    {"up", kWPADButtonUp},     {"plus", kWPADButtonPlus},   {"minus", kWPADButtonMinus},
    {"a", kWPADButtonA},       {"b", kWPADButtonB},         {"one", kWPADButtonOne},
    {"two", kWPADButtonTwo},   {"z", kWPADButtonZ},         {"c", kWPADButtonC},
    {"home", kWPADButtonHome},
};

struct SDeviceName {
  const char* szName;
  uint32_t nDevType;
};

const SDeviceName s_devices[] = {
    {"remote", kWPADDevRemote},
    {"nunchuk", kWPADDevNunchuk},
    {"classic", kWPADDevClassic},
    {"identifying", kWPADDevIdentifying},
};

void setError(char* error, int errorSize, const char* format, ...) __attribute__((format(printf, 3, 4)));
void setError(char* error, int errorSize, const char* format, ...) {
  if (!error || errorSize <= 0) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(error, static_cast<size_t>(errorSize), format, args);
  va_end(args);
}

// Reads exactly count comma-separated finite numbers and nothing more.
bool parseNumbers(const char* text, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    float value = std::strtof(text, &end);
    if (end == text || !std::isfinite(value)) return false;
    values[i] = value;
    text = end;
    if (i + 1 < count) {
      if (*text != ',') return false;
      ++text;
    }
  }
  return *text == 0;
}

bool parseInt(const char* text, long minimum, long maximum, long* value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || parsed < minimum || parsed > maximum) return false;
  *value = parsed;
  return true;
}

// Applies one word to the frame; false when the word means nothing.
bool parseWord(const std::string& word, SPadHostFrame* frame, int* repeat) {
  for (const SButtonName& button : s_buttons)
    if (word == button.szName) {
      frame->nButtons |= button.nMask;
      return true;
    }
  for (const SDeviceName& device : s_devices)
    if (word == device.szName) {
      frame->nDevType = device.nDevType;
      return true;
    }
  if (word == "rest" || word == "-") return true;
  if (word == "disconnected") {
    frame->bConnected = false;
    return true;
  }
  if (word == "noreport") {
    frame->bReport = false;
    return true;
  }
  if (word[0] == '*') {
    long count = 0;
    if (!parseInt(word.c_str() + 1, 1, kMaxRepeat, &count)) return false;
    *repeat = static_cast<int>(count);
    return true;
  }
  size_t equals = word.find('=');
  if (equals == std::string::npos) return false;
  std::string key = word.substr(0, equals);
  const char* value = word.c_str() + equals + 1;
  if (key == "stick") return parseNumbers(value, frame->fStick, 2);
  if (key == "acc") return parseNumbers(value, frame->fAcc, 3);
  if (key == "nacc") return parseNumbers(value, frame->fNunchukAcc, 3);
  if (key == "dist") return parseNumbers(value, &frame->fDist, 1);
  if (key == "pointer") {
    frame->bPointer = true;
    return parseNumbers(value, frame->fPointer, 2);
  }
  if (key == "error") {
    long code = 0;
    if (!parseInt(value, -128, 127, &code)) return false;
    frame->nError = static_cast<int32_t>(code);
    return true;
  }
  return false;
}

struct SScriptLine {
  SPadHostFrame oFrame;
  int nRepeat;
};

}  // namespace

void PADHostReset() {
  SPadState& state = padState();
  state = SPadState();
}

void PADHostQueueFrame(const SPadHostFrame& frame, int count) {
  for (int i = 0; i < count; ++i) padState().oScript.push_back(frame);
}

void PADHostSetHoldFrame(const SPadHostFrame& frame) { padState().oHold = frame; }

int PADHostQueuedFrames() { return static_cast<int>(padState().oScript.size()); }

bool PADHostParseScript(const char* text, char* error, int errorSize) {
  if (!text) {
    setError(error, errorSize, "no script");
    return false;
  }
  std::vector<SScriptLine> lines;
  long totalFrames = 0;
  int lineNumber = 0;
  const char* cursor = text;
  while (*cursor) {
    ++lineNumber;
    const char* end = std::strchr(cursor, '\n');
    std::string line = end ? std::string(cursor, end) : std::string(cursor);
    cursor = end ? end + 1 : cursor + line.size();
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);

    SScriptLine parsed{SPadHostFrame(), 1};
    bool anyWord = false;
    size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
      size_t start = at;
      while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
      if (start == at) break;
      std::string word = line.substr(start, at - start);
      for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!parseWord(word, &parsed.oFrame, &parsed.nRepeat)) {
        setError(error, errorSize, "line %d: cannot read '%.40s'", lineNumber, word.c_str());
        return false;
      }
      anyWord = true;
    }
    if (!anyWord) continue;
    totalFrames += parsed.nRepeat;
    if (totalFrames > 10L * kMaxRepeat) {
      setError(error, errorSize, "line %d: more than %d frames", lineNumber, 10 * kMaxRepeat);
      return false;
    }
    lines.push_back(parsed);
  }
  for (const SScriptLine& line : lines) PADHostQueueFrame(line.oFrame, line.nRepeat);
  return true;
}

bool PADHostLoadScript(const char* path, char* error, int errorSize) {
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    setError(error, errorSize, "cannot open '%.200s'", path ? path : "");
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t got = 0;
  bool tooLong = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
    if (static_cast<long>(text.size()) > kMaxScriptBytes) {
      tooLong = true;
      break;
    }
  }
  std::fclose(file);
  if (tooLong) {
    setError(error, errorSize, "'%.200s' is too long", path);
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    setError(error, errorSize, "'%.200s' is not text", path);
    return false;
  }
  return PADHostParseScript(text.c_str(), error, errorSize);
}

void PADHostConnect(int32_t channel, uint32_t devType) {
  if (channel < 1 || channel >= kWPADMaxControllers) return;
  padState().aChannels[channel].bConnected = true;
  padState().aChannels[channel].nDevType = devType;
}

void PADHostSetReady(bool ready) { padState().bForcedNotReady = !ready; }

int PADHostReads() { return padState().nReads; }

bool PADHostMotorOn(int32_t channel) { return padValidChannel(channel) && padState().aChannels[channel].bMotorOn; }

int PADHostMotorCommands(int32_t channel) {
  return padValidChannel(channel) ? padState().aChannels[channel].nMotorCommands : 0;
}

bool PADHostDPDEnabled(int32_t channel) {
  return padValidChannel(channel) && padState().aChannels[channel].bDPDEnabled;
}

int PADHostDisconnects(int32_t channel) {
  return padValidChannel(channel) ? padState().aChannels[channel].nDisconnects : 0;
}

int PADHostResets() { return padState().nResets; }

bool PADHostAccParam(int32_t channel, float* playRadius, float* sensitivity) {
  if (!padValidChannel(channel) || !padState().aChannels[channel].bAccParamSet) return false;
  *playRadius = padState().aChannels[channel].fAccParam[0];
  *sensitivity = padState().aChannels[channel].fAccParam[1];
  return true;
}

bool PADHostPosParam(int32_t channel, float* playRadius, float* sensitivity) {
  if (!padValidChannel(channel) || !padState().aChannels[channel].bPosParamSet) return false;
  *playRadius = padState().aChannels[channel].fPosParam[0];
  *sensitivity = padState().aChannels[channel].fPosParam[1];
  return true;
}

void* PADHostWorkMemory() { return padState().poWorkMemory; }
