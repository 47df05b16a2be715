#include "tools/RandomPadScript.h"

#include <cstdio>

namespace {

// splitmix64: small, fixed by its definition, so a seed means the same script everywhere.
class CPadScriptRandom {
 public:
  explicit CPadScriptRandom(uint64_t seed) : m_nState(seed) {}
  uint64_t next() {
    uint64_t z = (m_nState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. count - 1.
  int below(int count) { return static_cast<int>(next() % static_cast<uint64_t>(count)); }
  // True one time in count.
  bool oneIn(int count) { return below(count) == 0; }
  // lowest .. highest, both included.
  int between(int lowest, int highest) { return lowest + below(highest - lowest + 1); }

 private:
  uint64_t m_nState;
};

struct SPadScriptButtonOdds {
  const char* szWord;
  int nOneIn;
};

// The play buttons often; the pause and menu buttons now and then, so the game is mostly
// played rather than paused.
const SPadScriptButtonOdds s_padScriptButtons[] = {
    {"left", 8}, {"right", 8}, {"down", 8}, {"up", 8}, {"a", 5},     {"b", 4},
    {"z", 7},    {"c", 8},     {"plus", 40}, {"minus", 50}, {"one", 70}, {"two", 70},
};

const int kPadScriptRepeats[] = {1, 2, 3, 5, 10, 30};

// A number of thousandths (or hundredths) as a decimal, the sign before the whole part.
void appendFixed(std::string& line, int value, int decimals) {
  const int scale = decimals == 3 ? 1000 : 100;
  const int magnitude = value < 0 ? -value : value;
  char text[80];
  snprintf(text, sizeof text, decimals == 3 ? "%s%d.%03d" : "%s%d.%02d", value < 0 ? "-" : "", magnitude / scale,
           magnitude % scale);
  line += text;
}

void appendValues(std::string& line, const char* key, CPadScriptRandom& random, int count, int lowest, int highest,
                  int decimals) {
  if (!line.empty()) line += ' ';
  line += key;
  line += '=';
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ',';
    appendFixed(line, random.between(lowest, highest), decimals);
  }
}

void appendWord(std::string& line, const char* word) {
  if (!line.empty()) line += ' ';
  line += word;
}

}  // namespace

std::string writeRandomPadScript(uint64_t seed, int frames) {
  CPadScriptRandom random(seed);
  std::string script;
  char text[80];
  snprintf(text, sizeof text, "# random play, seed %llu, %d frames\n", static_cast<unsigned long long>(seed),
           frames > 0 ? frames : 0);
  script += text;
  for (int left = frames; left > 0;) {
    std::string line;
    for (const SPadScriptButtonOdds& button : s_padScriptButtons) {
      if (random.oneIn(button.nOneIn)) appendWord(line, button.szWord);
    }
    // The nunchuk stick anywhere up to its rim (a script may not push it past), the
    // accelerations within a hard shake.
    if (random.oneIn(2)) appendValues(line, "stick", random, 2, -1000, 1000, 3);
    if (random.oneIn(4)) appendValues(line, "acc", random, 3, -400, 400, 2);
    if (random.oneIn(8)) appendValues(line, "nacc", random, 3, -400, 400, 2);
    if (random.oneIn(5)) appendValues(line, "pointer", random, 2, -1500, 1500, 3);
    if (random.oneIn(20)) appendValues(line, "dist", random, 1, 30, 470, 2);
    if (random.oneIn(60)) appendWord(line, "noreport");
    if (random.oneIn(100)) appendWord(line, "disconnected");
    if (random.oneIn(200)) {
      snprintf(text, sizeof text, "error=%d", -random.between(1, 4));
      appendWord(line, text);
    }
    if (random.oneIn(200)) appendWord(line, random.oneIn(2) ? "classic" : "remote");
    if (line.empty()) line = "rest";
    int repeat = kPadScriptRepeats[random.below(static_cast<int>(sizeof kPadScriptRepeats / sizeof(int)))];
    if (repeat > left) repeat = left;
    if (repeat > 1) {
      snprintf(text, sizeof text, " *%d", repeat);
      line += text;
    }
    script += line;
    script += '\n';
    left -= repeat;
  }
  return script;
}
