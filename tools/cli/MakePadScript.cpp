// make_pad_script <file> <seed> <frames>
// Writes a random pad script of that many frames for monkey play (--padscript=FILE). The
// same seed and frame count give the same file, so a run that failed can be played again.
#include "tools/RandomPadScript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A whole decimal number from lowest to highest, nothing after it.
bool readNumber(const char* text, unsigned long long highest, unsigned long long* value) {
  if (text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  errno = 0;
  *value = strtoull(text, &end, 10);
  return errno == 0 && *end == 0 && *value <= highest;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long seed = 0;
  unsigned long long frames = 0;
  if (argc != 4 || !readNumber(argv[2], UINT64_MAX, &seed) || !readNumber(argv[3], 100000, &frames)) {
    fprintf(stderr, "usage: %s <file> <seed, a whole number> <frames, 0 to 100000>\n", argv[0]);
    return 2;
  }
  const std::string script = writeRandomPadScript(seed, static_cast<int>(frames));
  FILE* file = fopen(argv[1], "wb");
  if (!file) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  const bool written = fwrite(script.data(), 1, script.size(), file) == script.size();
  if (fclose(file) != 0 || !written) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
