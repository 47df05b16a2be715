// Breaking a subtitle of ten lines into lines that fit its text field, beside a library
// of the same field:
// - the subtitles control's own breaking: words are added one by one and each candidate
//   line is measured by the vector-UI kit's text field ("textHeight"), a line ending where
//   the measure says the next word no longer fits;
// - ICU's line BreakIterator finding the break opportunities of the same text, with the
//   line widths summed from the same per-character advance the kit's own font uses, the
//   iterator made once and given the text each time.
#include "game/ui/hud/controls/SubtitlesControl.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "core/StrList.h"
#include "core/String.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/VectorMovieWriterText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef GAME_BENCH_ICU
#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#endif

namespace {

// The subtitles' line field: 420 wide, 18 high text, as the sample disc's movie has it.
const float kBenchFieldWidth = 420.0f;
const float kBenchTextSize = 18.0f;

const char kBenchSubtitle[] =
    "$The keeper crossed the courtyard at first light while the banners turned in the wind over the walls "
    "and the barrels stood in their rows beside the crates near the still pool where the lanterns of the "
    "gatehouse were going out one by one and nobody spoke a single word until the old lever by the barrels "
    "was pulled and the heavy wooden gate began to swing open toward the green field";

// A disc of one movie with the line field, the kit, the field bound as the control's
// first text field.
struct SBenchSubtitles {
  std::string szDisc;
  GFxMovieDef* poMovie = nullptr;
  GFxMovieView* poView = nullptr;
  SubtitlesControl* poControl = nullptr;

  SBenchSubtitles() {
    char pattern[] = "/tmp/bench_subtitles_XXXXXX";
    szDisc = mkdtemp(pattern);
    std::filesystem::create_directories(szDisc + "/flash/bench");
    SVmMovie movie;
    std::vector<SVmPicture> pictures;
    std::string error;
    char description[256];
    snprintf(description, sizeof description, "movie 640 480 30\ntext dt_Text box %g 24 size %g wrap multiline\n",
             kBenchFieldWidth, kBenchTextSize);
    readVectorMovieText(description, movie, pictures, error);
    const Bytes bytes = writeVectorMovie(movie);
    FILE* out = std::fopen((szDisc + "/flash/bench/Subtitles.gfx").c_str(), "wb");
    if (out != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    DVDHostSetRoot(szDisc.c_str());
    CScaleformGFx::init(0x100000, 0x100000);
    DynamicString loadError;
    CStrList warnings;
    poMovie = CScaleformGFx::load("flash\\bench\\Subtitles.swf", 2, loadError, warnings);
    if (poMovie != nullptr) poView = poMovie->CreateInstance();
    poControl = new SubtitlesControl(false);
    if (poView != nullptr) poView->GetVariable(&poControl->m_oTextLeft.aoTexts[0], "_level0.dt_Text");
    poControl->m_poActiveLayout = &poControl->m_oTextLeft;
  }
  ~SBenchSubtitles() {
    delete poControl;
    if (poView != nullptr) poView->Release();
    if (poMovie != nullptr) poMovie->Release();
    CScaleformGFx::kill();
    DVDHostWaitIdle();
    std::filesystem::remove_all(szDisc);
  }
};

int benchLineCount(const SubtitlesControl& control) {
  int lines = 0;
  while (lines < SubtitlesControl::kMaxLines && control.m_aszLines[lines][0] != 0) ++lines;
  return lines;
}

void BM_SubtitleBreak_KitMeasure(benchmark::State& state) {
  SBenchSubtitles bench;
  if (!bench.poControl->m_oTextLeft.aoTexts[0].IsObject()) {
    state.SkipWithError("the line field did not load");
    return;
  }
  for (auto _ : state) {
    bench.poControl->vBreakTextIntoLines(kBenchSubtitle);
    benchmark::DoNotOptimize(bench.poControl->m_aszLines[9][0]);
  }
  state.counters["lines"] = benchLineCount(*bench.poControl);
}
BENCHMARK(BM_SubtitleBreak_KitMeasure)->Unit(benchmark::kMicrosecond);

#ifdef GAME_BENCH_ICU
// The kit's own font: 0.6 of the size a character, 0.35 a space; 2 units of gutter a side.
const float kBenchAdvance = 0.6f * kBenchTextSize;
const float kBenchSpace = 0.35f * kBenchTextSize;
const float kBenchRoom = kBenchFieldWidth - 4.0f;

void BM_SubtitleBreak_IcuLineBreakIterator(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* iterator = icu::BreakIterator::createLineInstance(icu::Locale::getEnglish(), status);
  if (U_FAILURE(status) || iterator == nullptr) {
    state.SkipWithError("no line break iterator");
    delete iterator;
    return;
  }
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(kBenchSubtitle + 1);
  int lineStarts[SubtitlesControl::kMaxLines + 1];
  int lines = 0;
  for (auto _ : state) {
    iterator->setText(text);
    lines = 0;
    int lineStart = iterator->first(), lastBreak = lineStart;
    float width = 0.0f, widthAtBreak = 0.0f;
    lineStarts[lines++] = lineStart;
    for (int next = iterator->next(); next != icu::BreakIterator::DONE && lines <= SubtitlesControl::kMaxLines;
         next = iterator->next()) {
      // The width of the segment up to this opportunity, by the kit font's advances.
      for (int i = lastBreak; i < next; ++i) width += text.charAt(i) == u' ' ? kBenchSpace : kBenchAdvance;
      if (width > kBenchRoom && lastBreak > lineStart) {
        lineStarts[lines++] = lastBreak;
        lineStart = lastBreak;
        width -= widthAtBreak;
      }
      widthAtBreak = width;
      lastBreak = next;
    }
    benchmark::DoNotOptimize(lineStarts);
  }
  state.counters["lines"] = lines;
  delete iterator;
}
BENCHMARK(BM_SubtitleBreak_IcuLineBreakIterator)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
