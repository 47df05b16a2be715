// The host's side of the remote stand-in: scripts, connections and records.
//
// Script format: one frame a line; '#' starts a comment; blank lines are skipped. A line
// holds words separated by blanks, in any order:
//   left right down up plus minus a b one two z c home   buttons held this frame
//   stick=X,Y  acc=X,Y,Z  nacc=X,Y,Z                    nunchuk stick (each axis -1..1), remote and nunchuk
//                                                        accelerations
//   pointer=X,Y  dist=D                                  the pointer is on the screen there
//   remote | nunchuk | classic | identifying             what is plugged in (nunchuk)
//   disconnected                                         no remote this frame
//   noreport                                             the library has nothing new
//   error=N                                              the report's error code
//   *N                                                   the frame repeats N times
//   rest  or  -                                          nothing held (a word of its own)
// Every frame starts at rest: nothing carries over from the line before.
// Limits: a word of at most 63 characters, *N up to 100,000, at most 100,000 lines with
// words and 1,000,000 frames in a script, and a file of at most 16 MiB.
#include "sdk/pad/PadState.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kMaxRepeat = 100000;
const int kMaxScriptLines = 100000;
const long kMaxScriptFrames = 10L * kMaxRepeat;
const long kMaxScriptBytes = 16 * 1024 * 1024;
const int kMaxWordLength = 63;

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

// Applies one word to the frame; false when the word means nothing, or, with the reason
// in *why, when its value is out of range.
bool parseWord(const char* word, SPadHostFrame* frame, int* repeat, const char** why) {
  for (const SButtonName& button : s_buttons)
    if (std::strcmp(word, button.szName) == 0) {
      frame->nButtons |= button.nMask;
      return true;
    }
  for (const SDeviceName& device : s_devices)
    if (std::strcmp(word, device.szName) == 0) {
      frame->nDevType = device.nDevType;
      return true;
    }
  if (std::strcmp(word, "rest") == 0 || std::strcmp(word, "-") == 0) return true;
  if (std::strcmp(word, "disconnected") == 0) {
    frame->bConnected = false;
    return true;
  }
  if (std::strcmp(word, "noreport") == 0) {
    frame->bReport = false;
    return true;
  }
  if (word[0] == '*') {
    long count = 0;
    if (!parseInt(word + 1, 1, kMaxRepeat, &count)) return false;
    *repeat = static_cast<int>(count);
    return true;
  }
  const char* equals = std::strchr(word, '=');
  if (equals == nullptr) return false;
  size_t keyLength = static_cast<size_t>(equals - word);
  auto isKey = [&](const char* key) { return std::strlen(key) == keyLength && std::strncmp(word, key, keyLength) == 0; };
  const char* value = equals + 1;
  if (isKey("stick")) {
    if (!parseNumbers(value, frame->fStick, 2)) return false;
    // A real stick reaches no further: a larger value would walk the hero out of the world.
    for (float axis : frame->fStick)
      if (!(axis >= -1.0f && axis <= 1.0f)) {
        *why = "a stick axis must lie within -1..1";
        return false;
      }
    return true;
  }
  if (isKey("acc")) return parseNumbers(value, frame->fAcc, 3);
  if (isKey("nacc")) return parseNumbers(value, frame->fNunchukAcc, 3);
  if (isKey("dist")) return parseNumbers(value, &frame->fDist, 1);
  if (isKey("pointer")) {
    frame->bPointer = true;
    return parseNumbers(value, frame->fPointer, 2);
  }
  if (isKey("error")) {
    long code = 0;
    if (!parseInt(value, -128, 127, &code)) return false;
    frame->nError = static_cast<int32_t>(code);
    return true;
  }
  return false;
}

// One pass over a script: checks every line and counts its lines with words and its
// frames; with a queue it also appends them (the caller has made room for them).
bool parseScript(const char* text, CPadScript* queue, int* lineCount, long* frameCount, char* error, int errorSize) {
  *lineCount = 0;
  *frameCount = 0;
  int lineNumber = 0;
  for (const char* cursor = text; *cursor;) {
    ++lineNumber;
    const char* lineEnd = std::strchr(cursor, '\n');
    if (!lineEnd) lineEnd = cursor + std::strlen(cursor);
    const char* hash = static_cast<const char*>(std::memchr(cursor, '#', static_cast<size_t>(lineEnd - cursor)));
    const char* wordsEnd = hash ? hash : lineEnd;

    SPadHostFrame frame;
    int repeat = 1;
    bool anyWord = false;
    for (const char* at = cursor; at < wordsEnd;) {
      while (at < wordsEnd && std::isspace(static_cast<unsigned char>(*at))) ++at;
      const char* start = at;
      while (at < wordsEnd && !std::isspace(static_cast<unsigned char>(*at))) ++at;
      if (start == at) break;
      char word[kMaxWordLength + 1];
      size_t length = static_cast<size_t>(at - start);
      bool fits = length <= static_cast<size_t>(kMaxWordLength);
      if (!fits) length = kMaxWordLength;
      for (size_t i = 0; i < length; ++i) word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(start[i])));
      word[length] = 0;
      const char* why = nullptr;
      if (!fits || !parseWord(word, &frame, &repeat, &why)) {
        if (why) setError(error, errorSize, "line %d: '%.40s': %s", lineNumber, word, why);
        else setError(error, errorSize, "line %d: cannot read '%.40s'", lineNumber, word);
        return false;
      }
      anyWord = true;
    }
    cursor = *lineEnd ? lineEnd + 1 : lineEnd;
    if (!anyWord) continue;
    if (++*lineCount > kMaxScriptLines) {
      setError(error, errorSize, "line %d: more than %d lines with frames", lineNumber, kMaxScriptLines);
      return false;
    }
    *frameCount += repeat;
    if (*frameCount > kMaxScriptFrames) {
      setError(error, errorSize, "line %d: more than %ld frames", lineNumber, kMaxScriptFrames);
      return false;
    }
    if (queue) queue->append(frame, repeat);
  }
  return true;
}

}  // namespace

CPadScript& CPadScript::operator=(CPadScript&& other) noexcept {
  if (this != &other) {
    ::operator delete(m_poRuns);
    m_poRuns = other.m_poRuns;
    m_nCapacity = other.m_nCapacity;
    m_nFirst = other.m_nFirst;
    m_nEnd = other.m_nEnd;
    m_nFrames = other.m_nFrames;
    other.m_poRuns = nullptr;
    other.m_nCapacity = other.m_nFirst = other.m_nEnd = 0;
    other.m_nFrames = 0;
  }
  return *this;
}

CPadScript::~CPadScript() { ::operator delete(m_poRuns); }

bool CPadScript::reserve(int32_t runs) {
  if (runs < 0) return false;
  if (runs <= m_nCapacity - m_nEnd) return true;
  int64_t live = m_nEnd - m_nFirst;
  int64_t needed = live + runs;
  int64_t capacity = m_nCapacity > 16 ? m_nCapacity : 16;
  while (capacity < needed) capacity *= 2;
  if (capacity > INT32_MAX) capacity = needed;
  if (capacity > INT32_MAX) return false;
  SPadScriptRun* runsNow = m_poRuns;
  if (capacity != m_nCapacity) {
    runsNow = static_cast<SPadScriptRun*>(
        ::operator new(sizeof(SPadScriptRun) * static_cast<size_t>(capacity), std::nothrow));
    if (!runsNow) return false;
  }
  // The used-up runs go: the live ones move to the front.
  if (live > 0)
    std::memmove(static_cast<void*>(runsNow), m_poRuns + m_nFirst, sizeof(SPadScriptRun) * static_cast<size_t>(live));
  if (runsNow != m_poRuns) ::operator delete(m_poRuns);
  m_poRuns = runsNow;
  m_nCapacity = static_cast<int32_t>(capacity);
  m_nFirst = 0;
  m_nEnd = static_cast<int32_t>(live);
  return true;
}

bool CPadScript::append(const SPadHostFrame& frame, int32_t count) {
  if (count <= 0) return true;
  if (!reserve(1)) return false;
  std::memcpy(static_cast<void*>(&m_poRuns[m_nEnd].oFrame), &frame, sizeof frame);
  m_poRuns[m_nEnd].nCount = count;
  ++m_nEnd;
  m_nFrames += count;
  return true;
}

bool CPadScript::append(const CPadScript& other) {
  if (!reserve(other.m_nEnd - other.m_nFirst)) return false;
  for (int32_t run = other.m_nFirst; run < other.m_nEnd; ++run) append(other.m_poRuns[run].oFrame, other.m_poRuns[run].nCount);
  return true;
}

SPadHostFrame CPadScript::takeFront() {
  SPadScriptRun& run = m_poRuns[m_nFirst];
  SPadHostFrame frame = run.oFrame;
  --m_nFrames;
  if (--run.nCount == 0 && ++m_nFirst == m_nEnd) m_nFirst = m_nEnd = 0;
  return frame;
}

void PADHostReset() {
  SPadState& state = padState();
  state = SPadState();
}

bool PADHostQueueFrame(const SPadHostFrame& frame, int count) { return padState().oScript.append(frame, count); }

void PADHostSetHoldFrame(const SPadHostFrame& frame) { padState().oHold = frame; }

int PADHostQueuedFrames() {
  int64_t frames = padState().oScript.frames();
  return frames > INT32_MAX ? INT32_MAX : static_cast<int>(frames);
}

namespace {

// Parses the script and appends its frames to queue; with no queue it is only checked.
bool parseScriptInto(const char* text, CPadScript* queue, char* error, int errorSize) {
  int lines = 0;
  long frames = 0;
  // Checked whole first, so a bad line appends nothing; then room for every line is
  // made at once, so the appending cannot fail halfway.
  if (!parseScript(text, nullptr, &lines, &frames, error, errorSize)) return false;
  if (!queue) return true;
  if (!queue->reserve(lines)) {
    setError(error, errorSize, "no memory for %d lines of frames", lines);
    return false;
  }
  return parseScript(text, queue, &lines, &frames, error, errorSize);
}

}  // namespace

bool PADHostParseScript(const char* text, char* error, int errorSize) {
  if (!text) {
    setError(error, errorSize, "no script");
    return false;
  }
  return parseScriptInto(text, &padState().oScript, error, errorSize);
}

bool padReadScriptFile(const char* path, CPadScript* queue, char* error, int errorSize) {
  // Not blocking: a FIFO or a device would otherwise hold the run at the opening, before
  // it can be refused as no file.
  int fd = path ? open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : -1;
  if (fd < 0) {
    setError(error, errorSize, "cannot open '%.200s'", path ? path : "");
    return false;
  }
  // The size is checked before anything is read, so a huge file costs nothing.
  struct stat info;
  const char* refusal = nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) refusal = "is not a file";
  else if (info.st_size > kMaxScriptBytes) refusal = "is longer than 16 MiB";
  if (refusal) {
    close(fd);
    setError(error, errorSize, "'%.200s' %s", path, refusal);
    return false;
  }
  size_t size = static_cast<size_t>(info.st_size);
  char* text = new (std::nothrow) char[size + 1];
  if (!text) {
    close(fd);
    setError(error, errorSize, "no memory to read '%.200s'", path);
    return false;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, text + got, size - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  text[got] = 0;
  bool ok = false;
  if (got != size) setError(error, errorSize, "cannot read '%.200s'", path);
  else if (std::memchr(text, 0, got) != nullptr) setError(error, errorSize, "'%.200s' is not text", path);
  else ok = parseScriptInto(text, queue, error, errorSize);
  delete[] text;
  return ok;
}

bool PADHostLoadScript(const char* path, char* error, int errorSize) {
  return padReadScriptFile(path, &padState().oScript, error, errorSize);
}

bool PADHostCheckScript(const char* path, char* error, int errorSize) {
  return padReadScriptFile(path, nullptr, error, errorSize);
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
