// Bitmap font files (".fnt", versions 1 to 3) read from memory, then measured, fitted and
// wrapped at a scale the input chooses. The first byte chooses the version. A version-1
// character range outside 0..255 and a version-2 character above 0x7F are deliberate
// fatal stops (with unit tests): the target writes the range line itself and keeps
// version 2's bytes below 0x80, so the fuzzer spends its time on the rest.
#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/BitFont.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Everything after the version line, as the chosen version may see it.
std::string bitmapFontFuzzText(int version, const uint8_t* data, size_t size) {
  std::string rest(reinterpret_cast<const char*>(data), size);
  std::string text = "font\n" + std::to_string(version) + "\n";
  if (version == 2)
    for (char& c : rest) c = static_cast<char>(c & 0x7F);
  if (version != 1) return text + rest;
  // Version 1: a skipped line and the spacing line from the input, then the range line
  // from its first two bytes, then the rest as character lines.
  const int low = size > 0 ? data[0] : 0, high = size > 1 ? data[1] : 0;
  rest.erase(0, size < 2 ? size : 2);
  size_t cut = rest.find('\n');
  if (cut != std::string::npos) cut = rest.find('\n', cut + 1);
  cut = cut == std::string::npos ? rest.size() : cut + 1;
  return text + rest.substr(0, cut) + "\nrange\n" + std::to_string(low < high ? low : high) + "," +
         std::to_string(low < high ? high : low) + "\n" + rest.substr(cut);
}

void measureBitmapFontFuzz(CBitFont& font, float scale) {
  static const char* const s_texts[] = {"ab cd", "A V\nwide line of text", " ", "\xC3\xA9t\xC3\xA9", ""};
  font.setScale(scale);
  char fitted[32];
  char lines[4][24];
  for (const char* text : s_texts) {
    volatile float width = font.getTextWidth(text);
    (void)width;
    int consumed = 0;
    font.fitText(text, fitted, sizeof fitted, 40, 0x2F, &consumed);
    font.wrapText(text, &lines[0][0], 4, sizeof lines[0], 60);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int version = 1 + data[0] % 3;
  // Scales from 1/16 to 16: wider ones are no font's.
  const float scale = static_cast<float>(1 + data[1]) / 16.0f;
  const std::string text = bitmapFontFuzzText(version, data + 2, size - 2);
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  CBitFont font;
  DynamicString error;
  CStrList warnings;
  if (font.loadFnt(stream, "fuzz.fnt", error, warnings)) measureBitmapFontFuzz(font, scale);
  return 0;
}
