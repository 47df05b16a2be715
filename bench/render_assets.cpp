// Render assets and text: wrapping a long paragraph with tagged text and with the font's
// own wrapper (characters per second), beside a wrapper that measures the whole line
// again for every byte, as a literal reading of the fitting rule would; and loading a
// model of 5,000 triangles from memory (bytes per second).
#include "core/StrList.h"
#include "core/String.h"
#include "framework/TaggedText.h"
#include "io/MemoryStream.h"
#include "render/BitFont.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/FontWriter.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Shared by the three wrappers, so that they break lines against the same limit.
const int kWrapWidth = 400;

// The same text on every run. The index goes 0, 7, 4, 2 for the first four words ("the dogs jumps
// brown"); i / 3 shifts the pattern, so it repeats after 30 words instead of 10.
std::string paragraph() {
  const char* words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dogs", "well-known", "river"};
  std::string text;
  for (int i = 0; i < 2000; ++i) {
    if (!text.empty()) text += ' ';
    text += words[(i * 7 + i / 3) % 10];
  }
  return text;
}

// Loaded on the first call and shared afterwards. The character count doubles as the "loaded"
// flag, and the stream reads from the local text, which outlives the load.
CBitFont& benchFont() {
  static CBitFont font;
  if (font.getCharCount() == 0) {
    std::string text = writeFont(describeAsciiFont(8));
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    CStrList warnings;
    font.loadFnt(stream, "bench.fnt", error, warnings);
  }
  return font;
}

void BM_TaggedTextWrap(benchmark::State& state) {
  std::string text = paragraph();
  // Tagged text breaks its elements at 127 bytes: give it sentences between tags.
  std::string tagged;
  // The cut falls every 100 bytes, even inside a word, and substr shortens the last piece.
  for (size_t i = 0; i < text.size(); i += 100) tagged += text.substr(i, 100) + "<color=FFFFFFFF>";
  CBitFont& font = benchFont();
  for (auto _ : state) {
    // A new parser each time, so its construction and destruction are timed too. It gets the font
    // before parse, which needs one to measure against the width.
    CTaggedTextParser parser;
    parser.setFont(&font);
    DynamicString error;
    bool ok = parser.parse(tagged.c_str(), kWrapWidth, error);
    benchmark::DoNotOptimize(ok);
  }
  // Counts the plain text without the 16 bytes of each tag, so the rate compares with the other
  // two wrappers.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TaggedTextWrap);

void BM_FontWrapText(benchmark::State& state) {
  std::string text = paragraph();
  // Made once outside the loop, so its allocation is not timed; each iteration overwrites it.
  std::string out(text.size() * 2, '\0');
  CBitFont& font = benchFont();
  for (auto _ : state) {
    int lines = font.wrapText2(text.c_str(), &out[0], static_cast<int>(out.size()), kWrapWidth);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_FontWrapText);

// The yardstick: every byte appended measures the whole line again.
void BM_RemeasuringWrap(benchmark::State& state) {
  std::string text = paragraph();
  CBitFont& font = benchFont();
  for (auto _ : state) {
    char line[512];
    int length = 0, lines = 0, lastSpace = -1;
    const char* p = text.c_str();
    const char* lineStart = p;
    while (*p) {
      line[length++] = *p;
      line[length] = 0;
      // length has already moved past the space, so this is the offset of the next word: 4 after
      // "the ".
      if (*p == ' ') lastSpace = length;
      // Without a space on the line there is nowhere to break, so an overlong word keeps growing
      // until one comes.
      if (font.getTextWidth(line) > kWrapWidth && lastSpace > 0) {
        // Goes back to the word that did not fit, whose bytes are then measured again on the new
        // line. The offset is at least 1, so each break moves forward and the loop ends.
        p = lineStart + lastSpace;
        lineStart = p;
        length = 0;
        lastSpace = -1;
        ++lines;
        // Skips the ++p below, as p already stands on the next line's first byte.
        continue;
      }
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RemeasuringWrap);

// The material cache needs its stock materials on a disc of its own.
void setUpMaterialDisc() {
  static bool done = false;
  if (done) return;
  done = true;
  std::filesystem::path root = std::filesystem::temp_directory_path() / "bench_render_assets_disc";
  std::filesystem::create_directories(root / "materials" / "stock");
  for (const char* name : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"}) {
    // All five stock names get the same default material.
    Bytes bytes = writeMaterial(SMaterialWriterDesc());
    std::ofstream((root / "materials" / "stock" / (std::string(name) + ".mtb")).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The files and the root must be in place before the cache's init, which looks for its stock
  // materials there.
  DVDHostSetRoot(root.string().c_str());
  CMaterialCache::init();
}

void BM_ModelLoad5000Triangles(benchmark::State& state) {
  setUpMaterialDisc();
  SModelWriterDesc desc = describeTriangleModel(5000, "");
  desc.materials[0].body.textures[0] = "wood.tga";
  Bytes bytes = writeModel(desc);
  for (auto _ : state) {
    CModel model;
    DynamicString error;
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    bool ok = model.loadHeader(stream, error);
    // The mesh data follows the header in the same stream, so the parts are read in order, each
    // from where the last one stopped. A failed header skips them all.
    for (int i = 0; ok && i < model.getRenderPartCount(); ++i) model.renderParts[i].mesh->loadData(stream);
    // A good load must also end exactly at the last byte, which catches a reader and writer that
    // disagree on the layout.
    if (!ok || stream.tell() != static_cast<int>(bytes.size())) {
      state.SkipWithError(static_cast<const char*>(error));
      // SkipWithError only marks the run as failed; the loop has to be left by hand.
      break;
    }
    benchmark::DoNotOptimize(model.renderParts[0].mesh->m_poData);
    // Freeing the model and purging the cache are inside the timed loop, so the figure covers
    // loading and release together.
    model.freeMemory();
    CMaterialCache::removeUnused(false);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ModelLoad5000Triangles);

}  // namespace
