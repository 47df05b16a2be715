// Font kerning files (".kern") read beside a font of the printable ASCII characters and
// two accented ones, then used to measure, fit and wrap texts made of the kerned tokens.
// A count that does not match the lines, a token longer than the reader's buffer or an
// amount that is no number stops the game by design ("Error reading font kerning table",
// which a unit test checks), and random bytes find one at once; so the input is read as a
// kerning file leniently (a byte-order mark, the count line, then a token and a pair
// count, and that many token and amount lines) and written again well-formed by the
// format writer. The sample disc's file reads as it stands.
#include "core/StrList.h"
#include "core/String.h"
#include "fuzz/ScratchFolder.h"
#include "io/MemoryStream.h"
#include "render/BitFont.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/FontWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The reader keeps 15 bytes of a token: longer ones are a fatal stop, left out here.
const size_t kKerningFuzzTokenBytes = 15;

struct SKerningFuzzInput {
  std::vector<std::string> lines;
  size_t at = 1;  // past the count line
  bool next(std::string& token, std::string& rest) {
    if (at >= lines.size()) return false;
    const std::string& line = lines[at++];
    const size_t space = line.find(' ');
    token.clear();
    for (char c : line.substr(0, space))
      if (c != 0 && token.size() < kKerningFuzzTokenBytes) token += c;
    rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    return true;
  }
};

std::string kerningFuzzFile(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const bool bBom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
  SKerningFuzzInput in;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    in.lines.push_back(text.substr(start, end - start));
  in.lines.push_back(text.substr(start));
  std::vector<SKernBlockDesc> blocks;
  std::string token, rest;
  while (in.next(token, rest)) {
    SKernBlockDesc block;
    block.left = token;
    long pairs = std::strtol(rest.c_str(), nullptr, 10);
    for (; pairs > 0 && in.next(token, rest); --pairs) block.pairs.push_back({token, std::strtof(rest.c_str(), nullptr)});
    blocks.push_back(block);
  }
  return writeKerning(blocks, bBom);
}

struct SKerningFuzzDisc : SScratchFolder {
  std::string font;
  SKerningFuzzDisc() : SScratchFolder("/tmp/font_kerning_fuzz.") {
    makeFolder("data");
    DVDHostSetRoot(path.c_str());
    SFontDesc desc = describeAsciiFont(6);
    for (const char* accented : {"\xC3\xA9", "\xE2\x82\xAC"}) {
      desc.chars.push_back(desc.chars.back());
      desc.chars.back().text = accented;
    }
    font = writeFont(desc);
  }
};

void measureKernedFuzzTexts(CBitFont& font, const std::vector<std::string>& texts) {
  char fitted[32];
  char lines[4][24];
  for (const std::string& text : texts) {
    volatile float width = font.getTextWidth(text.c_str());
    (void)width;
    int consumed = 0;
    font.fitText(text.c_str(), fitted, sizeof fitted, 40, CBitFont::kFitCutWhenNoBreak, &consumed);
    font.wrapText(text.c_str(), &lines[0][0], 4, sizeof lines[0], 30);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SKerningFuzzDisc s_disc;
  const std::string kerning = kerningFuzzFile(data, size);
  s_disc.writeFile("data/fuzz.kern", kerning.data(), kerning.size());
  CInStreamMemory stream(s_disc.font.data(), static_cast<int>(s_disc.font.size()));
  CBitFont font;
  DynamicString error;
  CStrList warnings;
  if (!font.loadFnt(stream, "fuzz.fnt", error, warnings)) return 0;
  // Every token of the file against every other, and the file itself as one text.
  std::vector<std::string> texts = {"AVAToWA", "\xC3\xA9\xE2\x82\xAC\xC3\xA9", kerning};
  std::string joined;
  for (size_t at = 0, end; at < kerning.size(); at = end + 1) {
    end = kerning.find_first_of(" \n", at);
    if (end == std::string::npos) end = kerning.size();
    joined += kerning.substr(at, end - at);
  }
  texts.push_back(joined);
  measureKernedFuzzTexts(font, texts);
  return 0;
}
