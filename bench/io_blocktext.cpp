// Block text on the main road of every level load: a generated level of 4,000 actor
// blocks (about 45,000 items) read the way a loader walks it (peek, then open the block
// or read the property's value), and written back. A plain std::istream tokenizer that
// only splits the same text into block starts, block ends and name/value pairs runs
// beside it as the yardstick.
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

const int kActors = 4000;

// Writes the level through the writer; returns the item count (starts, ends, properties).
int writeLevel(CWriter& writer) {
  DynamicString error, name, script;
  int items = 0;
  writer.beginBlock("Level", error);
  ++items;
  for (int i = 0; i < kActors; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "Actor_%05d", i);
    name = text;
    script = i % 8 == 0 ? "onTrigger()\n{\n\topen(\"door\");\n}" : "";
    int flags = i * 7, health = 100 + i % 50;
    bool enabled = i % 3 != 0;
    float mass = 1.0f + i * 0.125f;
    CVector position(i * 1.5f, -2.25f, i * 0.01f);
    CEulerAngles orientation(0.0f, i * 0.001f, 0.5f);
    writer.beginBlock(i % 5 ? "CProp" : "CTrigger", error);
    writer.write_String("name", &name, error);
    writer.write_int("flags", &flags, error);
    writer.write_int("health", &health, error);
    writer.write_bool("enabled", &enabled, error);
    writer.write_float("mass", &mass, error);
    writer.write_CVector("position", &position, error);
    writer.write_CEulerAngles("orientation", &orientation, error);
    writer.write_String("script", &script, error);
    writer.endBlock(error);
    items += 10;
  }
  writer.endBlock(error);
  return items + 1;
}

std::string makeLevel(int& items) {
  COutStreamMemory out;
  {
    CWriter writer(out);
    items = writeLevel(writer);
  }
  return std::string(out.getBuffer(), out.getLength());
}

const std::string& level(int* items = nullptr) {
  static int count = 0;
  static const std::string text = makeLevel(count);
  if (items) *items = count;
  return text;
}

void BM_ReadLevel(benchmark::State& state) {
  int items;
  const std::string& text = level(&items);
  for (auto _ : state) {
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    DynamicString error;
    FastString tag;
    int taken = 0;
    for (;;) {
      int kind = reader.peek(tag, error);
      if (kind == CReader::kItemBlockStart) {
        reader.beginBlock(nullptr, error);
      } else if (kind == CReader::kItemBlockEnd) {
        reader.endBlock(error);
      } else if (kind == CReader::kItemProperty) {
        CInStream* value = reader.beginProperty(error);
        benchmark::DoNotOptimize(value->getLength());
        reader.endProperty(error);
      } else {
        break;
      }
      ++taken;
    }
    if (taken != items) state.SkipWithError("the reader did not take every item");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ReadLevel)->Unit(benchmark::kMillisecond);

void BM_WriteLevel(benchmark::State& state) {
  int items;
  const std::string& text = level(&items);
  for (auto _ : state) {
    COutStreamMemory out;
    CWriter writer(out);
    writeLevel(writer);
    benchmark::DoNotOptimize(out.getLength());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_WriteLevel)->Unit(benchmark::kMillisecond);

// The yardstick: std::istream line by line, each line split into a block start or end
// ("<name>", "</name>") or a trimmed name and value around " = ". Multi-line values are
// taken as their lines; no escapes, no checks.
void BM_IstreamTokenizer(benchmark::State& state) {
  int items;
  const std::string& text = level(&items);
  for (auto _ : state) {
    std::istringstream in(text);
    std::string line, name, value;
    int tokens = 0;
    while (std::getline(in, line)) {
      size_t start = line.find_first_not_of(" \t\r");
      if (start == std::string::npos) continue;
      if (line[start] == '<') {
        size_t end = line.find('>', start);
        name.assign(line, start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
      } else {
        size_t equals = line.find(" = ", start);
        if (equals == std::string::npos) {
          value.assign(line, start, std::string::npos);
        } else {
          name.assign(line, start, equals - start);
          value.assign(line, equals + 3, std::string::npos);
        }
      }
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_IstreamTokenizer)->Unit(benchmark::kMillisecond);

}  // namespace
