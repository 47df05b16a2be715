// The menus' text and event paths beside libraries of the same field:
// - the translator answering 1,000 "$" keys (narrowing the key, looking it up, widening the
//   text, handing it to the kit) beside the same work with ICU's UTF-16/UTF-8 conversions
//   around the same lookup;
// - one HUD event delivered to 17 controls through the HUD wrapper and its container's list
//   beside a Boost.Signals2 signal with 17 slots doing the same work.
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/menus/FlashTranslatorImpl.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GMemoryHeap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef GAME_BENCH_ICU
#include <unicode/ustring.h>
#endif
#ifdef GAME_BENCH_SIGNALS2
#include <boost/signals2/signal.hpp>
#endif

namespace {

const int kBenchKeys = 1000;
const int kBenchTexts = 200;
const int kBenchControls = 17;

// The same lookup for both arms: 200 keys of a sorted table, found by binary search.
struct SBenchText {
  std::string szKey, szText;
};
std::vector<SBenchText>& benchTexts() {
  static std::vector<SBenchText> s_oTexts = [] {
    std::vector<SBenchText> texts;
    for (int i = 0; i < kBenchTexts; ++i) {
      char key[32], text[96];
      snprintf(key, sizeof key, "ui_bench_key_%03d", i);
      snprintf(text, sizeof text, "Menu line %d: press <WII_A> to choose, <WII_B> to go back", i);
      texts.push_back({key, text});
    }
    std::sort(texts.begin(), texts.end(), [](const SBenchText& a, const SBenchText& b) { return a.szKey < b.szKey; });
    return texts;
  }();
  return s_oTexts;
}

const char* benchFind(const char* key) {
  const std::vector<SBenchText>& texts = benchTexts();
  auto it = std::lower_bound(texts.begin(), texts.end(), key,
                             [](const SBenchText& entry, const char* k) { return std::strcmp(entry.szKey.c_str(), k) < 0; });
  return it != texts.end() && it->szKey == key ? it->szText.c_str() : key;
}

std::vector<std::u16string> benchKeys() {
  std::vector<std::u16string> keys;
  for (int i = 0; i < kBenchKeys; ++i) {
    const std::string& key = benchTexts()[(i * 7) % kBenchTexts].szKey;
    keys.push_back(u"$" + std::u16string(key.begin(), key.end()));
  }
  return keys;
}

// The kit for the translations' results.
struct SBenchKit {
  SBenchKit() { CScaleformGFx::init(0x100000, 0x100000); }
  ~SBenchKit() { CScaleformGFx::kill(); }
};

void BM_TranslateKeys(benchmark::State& state) {
  SBenchKit kit;
  const std::vector<std::u16string> keys = benchKeys();
  FlashTranslatorImpl* translator = new FlashTranslatorImpl(benchFind);
  for (auto _ : state) {
    for (const std::u16string& key : keys) {
      GFxTranslator::TranslateInfo info(key.c_str(), "field", GMemory::GetGlobalHeap());
      translator->Translate(&info);
      benchmark::DoNotOptimize(info.GetResultLength());
    }
  }
  translator->Release();
  state.SetItemsProcessed(state.iterations() * kBenchKeys);
}
BENCHMARK(BM_TranslateKeys);

#ifdef GAME_BENCH_ICU
void BM_TranslateKeysICU(benchmark::State& state) {
  SBenchKit kit;
  const std::vector<std::u16string> keys = benchKeys();
  char key8[512];
  UChar result[8192];
  for (auto _ : state) {
    for (const std::u16string& key : keys) {
      GFxTranslator::TranslateInfo info(key.c_str(), "field", GMemory::GetGlobalHeap());
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = 0;
      u_strToUTF8(key8, sizeof key8, &length, reinterpret_cast<const UChar*>(key.c_str()),
                  static_cast<int32_t>(key.size()), &status);
      if (U_FAILURE(status) || length < 2 || key8[0] != '$') continue;
      const char* text = benchFind(key8 + 1);
      int32_t wide = 0;
      u_strFromUTF8(result, 8192, &wide, text, -1, &status);
      if (U_FAILURE(status)) continue;
      info.SetResult(reinterpret_cast<const char16_t*>(result), static_cast<UPInt>(wide));
      benchmark::DoNotOptimize(info.GetResultLength());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBenchKeys);
}
BENCHMARK(BM_TranslateKeysICU);
#endif

// A control's work for an event: it adds what it is told.
class CBenchControl : public FlashControlBase {
 public:
  explicit CBenchControl(long& total) : m_rTotal(total) {}
  void vLoadControl() override {}
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float) override {}
  void vHandleEvent(const FlashEvent& event) override {
    if (event.eType == eFlashEvent_AccumulatorUpdate) m_rTotal += event.nValue1;
  }
  long& m_rTotal;
};

void BM_HudEventFanOut(benchmark::State& state) {
  long total = 0;
  // The wrapper every sender goes through, over a container of the bench's controls.
  HudWrapper hud;
  delete hud.m_poContainer;
  hud.m_poContainer = new FlashHudContainerBase;
  for (int i = 0; i < kBenchControls; ++i) hud.m_poContainer->vAddControl(new CBenchControl(total));
  FlashEvent event(eFlashEvent_AccumulatorUpdate);
  event.nValue1 = 1;
  for (auto _ : state) {
    hud.vHandleEvent(event);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HudEventFanOut);

#ifdef GAME_BENCH_SIGNALS2
void BM_HudEventFanOutSignals2(benchmark::State& state) {
  long total = 0;
  boost::signals2::signal<void(const FlashEvent&)> signal;
  for (int i = 0; i < kBenchControls; ++i)
    signal.connect([&total](const FlashEvent& event) {
      if (event.eType == eFlashEvent_AccumulatorUpdate) total += event.nValue1;
    });
  FlashEvent event(eFlashEvent_AccumulatorUpdate);
  event.nValue1 = 1;
  for (auto _ : state) {
    signal(event);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HudEventFanOutSignals2);
#endif

}  // namespace
