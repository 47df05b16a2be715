// Block text on the main road of every level load: a generated level of 4,000 actor
// blocks (about 45,000 items, 0.76 MB) and one of 40,000 (7.7 MB), read the way a loader
// walks it (peek, then open the block or read the property's value), and written back. A plain std::istream tokenizer that
// only splits the same text into block starts, block ends and name/value pairs runs
// beside it as a yardstick, and a JSON parser (when built with it) parses the same level
// written as JSON: one object per block, a string per property. The argument of every
// figure is the level's actor count.
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#ifdef GAME_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#endif

namespace {

// Writes the level through the writer; returns the item count (starts, ends, properties).
int writeLevel(CWriter& writer, int actors) {
  DynamicString error, name, script;
  int items = 0;
  writer.beginBlock("Level", error);
  ++items;
  for (int i = 0; i < actors; ++i) {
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

struct SBlockTextLevel {
  std::string text;
  int nItems = 0;
};

const SBlockTextLevel& level(int actors) {
  static std::map<int, SBlockTextLevel> s_levels;
  SBlockTextLevel& made = s_levels[actors];
  if (made.text.empty()) {
    COutStreamMemory out;
    {
      CWriter writer(out);
      made.nItems = writeLevel(writer, actors);
    }
    made.text.assign(out.getBuffer(), out.getLength());
  }
  return made;
}

void blockTextLevelSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);
}

void BM_ReadLevel(benchmark::State& state) {
  const SBlockTextLevel& made = level(static_cast<int>(state.range(0)));
  const std::string& text = made.text;
  const int items = made.nItems;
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
BENCHMARK(BM_ReadLevel)->Apply(blockTextLevelSizes);

// A loader that knows the layout: every property by name through the typed reads.
void BM_ReadLevelTyped(benchmark::State& state) {
  const SBlockTextLevel& made = level(static_cast<int>(state.range(0)));
  const std::string& text = made.text;
  const int items = made.nItems;
  for (auto _ : state) {
    CInStreamMemory in(text.data(), static_cast<int>(text.size()));
    CReader reader(in);
    DynamicString error, name, script;
    bool bOk = reader.beginBlock("Level", error);
    for (int i = 0; i < state.range(0) && bOk; ++i) {
      int flags = 0, health = 0;
      bool enabled = false;
      float mass = 0;
      CVector position;
      CEulerAngles orientation;
      bOk = reader.beginBlock(nullptr, error) && reader.read_String("name", &name, error) &&
            reader.read_int("flags", &flags, error) && reader.read_int("health", &health, error) &&
            reader.read_bool("enabled", &enabled, error) && reader.read_float("mass", &mass, error, false) &&
            reader.read_CVector("position", &position, error) &&
            reader.read_CEulerAngles("orientation", &orientation, error, false) &&
            reader.read_String("script", &script, error) && reader.endBlock(error);
      benchmark::DoNotOptimize(position);
    }
    if (!bOk || !reader.endBlock(error)) state.SkipWithError("the typed reads failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_ReadLevelTyped)->Apply(blockTextLevelSizes);

void BM_WriteLevel(benchmark::State& state) {
  const SBlockTextLevel& made = level(static_cast<int>(state.range(0)));
  const std::string& text = made.text;
  const int items = made.nItems;
  for (auto _ : state) {
    COutStreamMemory out;
    CWriter writer(out);
    writeLevel(writer, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(out.getLength());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_WriteLevel)->Apply(blockTextLevelSizes);

// The yardstick: std::istream line by line, each line split into a block start or end
// ("<name>", "</name>") or a trimmed name and value around " = ". Multi-line values are
// taken as their lines; no escapes, no checks.
void BM_IstreamTokenizer(benchmark::State& state) {
  const SBlockTextLevel& made = level(static_cast<int>(state.range(0)));
  const std::string& text = made.text;
  const int items = made.nItems;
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
BENCHMARK(BM_IstreamTokenizer)->Apply(blockTextLevelSizes);

#ifdef GAME_BENCH_RAPIDJSON
// The same level as JSON: {"Level": [{"CProp": {"name": "...", ...}}, ...]}, each value
// the text the block text holds for it (numbers as the writer formats them).
std::string makeJsonLevel(int actors) {
  std::string json = "{\n\t\"Level\": [\n";
  char line[512];
  for (int i = 0; i < actors; ++i) {
    float mass = 1.0f + i * 0.125f;
    std::snprintf(line, sizeof line,
                  "\t\t{\"%s\": {\n\t\t\t\"name\": \"Actor_%05d\",\n\t\t\t\"flags\": \"%d\",\n"
                  "\t\t\t\"health\": \"%d\",\n\t\t\t\"enabled\": \"%d\",\n\t\t\t\"mass\": \"%g\",\n"
                  "\t\t\t\"position\": \"%g, -2.25, %g\",\n\t\t\t\"orientation\": \"0, %g, 28.6479\",\n"
                  "\t\t\t\"script\": \"%s\"\n\t\t}}%s\n",
                  i % 5 ? "CProp" : "CTrigger", i, i * 7, 100 + i % 50, i % 3 != 0 ? 1 : 0, mass, i * 1.5f,
                  i * 0.01f, i * 0.001f * 57.2957763671875, i % 8 == 0 ? "onTrigger()\\n{\\n\\topen(\\\"door\\\");\\n}" : "",
                  i + 1 < actors ? "," : "");
    json += line;
  }
  json += "\t]\n}\n";
  return json;
}

const std::string& jsonLevel(int actors) {
  static std::map<int, std::string> s_json;
  std::string& json = s_json[actors];
  if (json.empty()) json = makeJsonLevel(actors);
  return json;
}

// The JSON parser builds its document of the whole level. Its allocator takes the
// document in 64 KB chunks from malloc; glibc would give the freed top of its heap back
// after each iteration and fault the pages in again in the next, so for this figure the
// heap is neither trimmed nor served by fresh mappings: what is timed is the parse.
void BM_JsonParseLevel(benchmark::State& state) {
  const std::string& json = jsonLevel(static_cast<int>(state.range(0)));
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError()) state.SkipWithError("the JSON did not parse");
    benchmark::DoNotOptimize(document.MemberCount());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_JsonParseLevel)->Apply(blockTextLevelSizes);

// The JSON parser's event reader alone, which builds nothing: the closest to a walk.
struct SJsonCountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, SJsonCountingHandler> {
  int nEvents = 0;
  bool Default() {
    ++nEvents;
    return true;
  }
};

void BM_JsonEventsLevel(benchmark::State& state) {
  const std::string& json = jsonLevel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Reader reader;
    rapidjson::StringStream stream(json.c_str());
    SJsonCountingHandler handler;
    if (!reader.Parse(stream, handler)) state.SkipWithError("the JSON did not parse");
    benchmark::DoNotOptimize(handler.nEvents);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_JsonEventsLevel)->Apply(blockTextLevelSizes);
#endif

}  // namespace
