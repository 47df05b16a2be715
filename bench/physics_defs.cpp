// Physics definition loading: a generated ".phys2b" of 64 definitions (each of 8
// components with neighbours, 16 logical parts with masses, 16 render parts and 16 box
// collision parts) and 16 property records, read by the file reader with all its checks,
// in MB/s. A JSON parser (when built with it) reads the same description written as JSON
// and walks every value out of its document; a third benchmark runs both on every
// iteration and reports JSON time / our time as "ratio" (above 1: ours is faster).
#include "core/String.h"
#include "io/MemoryStream.h"
#include "physics/PhysicsObjectDef.h"
#include "tools/PhysicsDefWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#ifdef GAME_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// Builds one made-up description in memory, turns it into binary bytes and into JSON text, and
// times reading each back. Both forms come from the same function, which gives the same result on
// every call, so the two readers work on equal content. The bytes and the text are kept in
// function-local statics, and each benchmark fetches them before its loop, so writing them is not
// timed. Every iteration reads from scratch and checks the definition count against this constant.
const int kBenchDefinitions = 64;
const int kBenchComponents = 8;
const int kBenchParts = 16;
const int kBenchProperties = 16;

SPhysFileDesc benchPhysDesc() {
  SPhysFileDesc desc;
  desc.models = {"props\\crate", "props\\crate_gibs"};
  // The JSON writer puts out this first set only, so a second one added here would reach the
  // binary file but not the text.
  desc.gibSets = {{{1, 0}, {1, 1}, {1, 2}}};
  for (int d = 0; d < kBenchDefinitions; ++d) {
    SPhysDefinitionDesc def;
    def.name = "object_" + std::to_string(d);
    // Definitions share the property records in turn: 0, 16, 32 and 48 all use record 0.
    def.propertiesIndex = d % kBenchProperties;
    for (int c = 0; c < kBenchComponents; ++c) {
      SPhysComponentDesc component;
      component.kind = c % 2;
      // Each definition after the first names the one before it, so a name always refers to an
      // earlier record: object_5 points to object_4, and object_0 to nothing.
      if (d > 0 && c == 1) component.subDefinition = "object_" + std::to_string(d - 1);
      component.hitPoints = 10.0f + c;
      // Odd components use set 0, the only one there is; even ones carry -1 instead of an index.
      component.gibSetIndex = c % 2 ? 0 : -1;
      // The components form a ring: 0 gets {1, 7} and 7 gets {0, 6}. Adding the count before
      // taking the remainder keeps component 0 from giving -1. The JSON writer reads exactly two
      // entries, so this list must not become shorter.
      component.neighbours = {(c + 1) % kBenchComponents, (c + kBenchComponents - 1) % kBenchComponents};
      def.components.push_back(component);
    }
    for (int p = 0; p < kBenchParts; ++p) {
      SPhysLogicalPartDesc logical;
      // Sixteen parts over eight components puts two on each: parts 0 and 8 both belong to
      // component 0.
      logical.componentIndex = p % kBenchComponents;
      logical.mass.mass = 1.0f + p;
      def.logicalParts.push_back(logical);
      def.renderParts.push_back({p, 0, p % 4});
      SPhysCollisionPartDesc collision;
      collision.logicalPartIndex = p;
      collision.geom.offset[1] = 0.25f * p;
      def.collisionParts.push_back(collision);
    }
    def.mass.mass = 40.0f;
    desc.records.push_back(def);
  }
  // The size must match the divisor used for propertiesIndex above, so that indices 0 to 15 all
  // have a record.
  desc.properties.resize(kBenchProperties);
  for (SPhysPropertiesDesc& p : desc.properties) {
    p.names[0] = "crate_hit";
    p.names[1] = "wood_splinters";
    p.soundName7 = "crate_break";
    p.burnEffectName = "fire_small";
  }
  return desc;
}

const Bytes& benchPhysBytes() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and repeated runs of a benchmark reuse the same bytes.
  static const Bytes bytes = writePhysicsDefFile(benchPhysDesc());
  return bytes;
}

bool loadBenchPhys(const Bytes& bytes) {
  // The stream and the file object are new on each call, so their construction and destruction are
  // part of the measured time.
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CPhysicsFile file;
  DynamicString error;
  return file.loadBinary(stream, error) && file.getDefinitionCount() == kBenchDefinitions;
}

void BM_PhysicsDefLoad(benchmark::State& state) {
  const Bytes& bytes = benchPhysBytes();
  for (auto _ : state)
    if (!loadBenchPhys(bytes)) state.SkipWithError("the file did not load");
  // The library divides this total by the elapsed time to show bytes per second.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PhysicsDefLoad)->Unit(benchmark::kMicrosecond);

#ifdef GAME_BENCH_RAPIDJSON

void appendJsonMass(std::string& out, const SPhysMassDesc& mass) {
  char text[160];
  // %g gives at most 12 characters for a float, as in -1.17549e-38, so seven values and 38
  // characters of fixed text come to 122 and fit the buffer.
  std::snprintf(text, sizeof text, "{\"mass\":%g,\"centre\":[%g,%g,%g],\"inertia\":[%g,%g,%g]}", mass.mass,
                mass.centre[0], mass.centre[1], mass.centre[2], mass.inertia[0], mass.inertia[1], mass.inertia[2]);
  out += text;
}

// Appends the text piece by piece, putting a comma before every element but the first. Only model
// names are escaped, so the other strings in the description must hold no quotes or backslashes.
std::string benchPhysJson() {
  const SPhysFileDesc desc = benchPhysDesc();
  std::string out = "{\"versions\":[7,4,5],\"models\":[";
  for (size_t i = 0; i < desc.models.size(); ++i) {
    std::string escaped;
    // JSON needs a backslash doubled: props\crate has to be written props\\crate, because \c is
    // not a valid escape and the parse would fail.
    for (char c : desc.models[i]) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    out += (i ? ",\"" : "\"") + escaped + "\"";
  }
  out += "],\"gibSets\":[[";
  for (size_t i = 0; i < desc.gibSets[0].size(); ++i)
    out += (i ? ",[" : "[") + std::to_string(desc.gibSets[0][i].first) + "," +
           std::to_string(desc.gibSets[0][i].second) + "]";
  out += "]],\"definitions\":[";
  // Shared by the formatted pieces below. snprintf cuts a piece off at 255 characters, which would
  // break the JSON, so longer names or added fields may need more room.
  char text[256];
  for (size_t d = 0; d < desc.records.size(); ++d) {
    const SPhysDefinitionDesc& def = desc.records[d];
    out += (d ? ",{\"name\":\"" : "{\"name\":\"") + def.name + "\",\"propertiesIndex\":" +
           std::to_string(def.propertiesIndex) + ",\"components\":[";
    for (size_t c = 0; c < def.components.size(); ++c) {
      const SPhysComponentDesc& k = def.components[c];
      std::snprintf(text, sizeof text,
                    "%s{\"kind\":%d,\"sub\":\"%s\",\"flags\":%d,\"hitPoints\":%g,\"properties\":%d,\"extra1\":%d,"
                    "\"extra2\":%d,\"gibSet\":%d,\"neighbours\":[%d,%d]}",
                    c ? "," : "", k.kind, k.subDefinition.c_str(), k.flags, k.hitPoints, k.componentPropertiesIndex,
                    k.extraValue1, k.extraValue2, k.gibSetIndex, k.neighbours[0], k.neighbours[1]);
      out += text;
    }
    out += "],\"logicalParts\":[";
    for (size_t p = 0; p < def.logicalParts.size(); ++p) {
      const SPhysLogicalPartDesc& l = def.logicalParts[p];
      // The piece stops after the "mass" key; appendJsonMass supplies the value and the brace
      // appended after it closes the part.
      std::snprintf(text, sizeof text, "%s{\"kind\":%d,\"component\":%d,\"value\":%d,\"mass\":", p ? "," : "", l.kind,
                    l.componentIndex, l.partValue);
      out += text;
      appendJsonMass(out, l.mass);
      out += "}";
    }
    out += "],\"renderParts\":[";
    for (size_t p = 0; p < def.renderParts.size(); ++p) {
      const SPhysRenderPartDesc& r = def.renderParts[p];
      std::snprintf(text, sizeof text, "%s[%d,%d,%d]", p ? "," : "", r.logicalPartIndex, r.modelIndex,
                    r.modelPartIndex);
      out += text;
    }
    out += "],\"collisionParts\":[";
    for (size_t p = 0; p < def.collisionParts.size(); ++p) {
      const SPhysCollisionPartDesc& c = def.collisionParts[p];
      const SGeomInfoDesc& g = c.geom;
      std::snprintf(text, sizeof text,
                    "%s{\"logical\":%d,\"model\":%d,\"handle\":%d,\"kind\":%d,\"offset\":[%g,%g,%g],"
                    "\"size\":[%g,%g,%g],\"rotation\":[%g,%g,%g,%g,%g,%g,%g,%g,%g],\"ground\":%d,\"material\":%d}",
                    p ? "," : "", c.logicalPartIndex, c.modelIndex, c.collisionPartHandle, g.kind, g.offset[0],
                    g.offset[1], g.offset[2], g.size[0], g.size[1], g.size[2], g.rotation[0][0], g.rotation[0][1],
                    g.rotation[0][2], g.rotation[1][0], g.rotation[1][1], g.rotation[1][2], g.rotation[2][0],
                    g.rotation[2][1], g.rotation[2][2], g.groundType, g.material);
      out += text;
    }
    // Closes the collision parts, then leaves "mass" open for appendJsonMass in the same way as
    // the logical parts do.
    std::snprintf(text, sizeof text, "],\"defValue\":%g,\"defValue2\":%d,\"mass\":", def.defValue, def.defValue2);
    out += text;
    appendJsonMass(out, def.mass);
    out += "}";
  }
  out += "],\"properties\":[";
  for (size_t i = 0; i < desc.properties.size(); ++i) {
    const SPhysPropertiesDesc& p = desc.properties[i];
    out += i ? ",{\"names\":[" : "{\"names\":[";
    for (size_t n = 0; n < p.names.size(); ++n) out += (n ? ",\"" : "\"") + p.names[n] + "\"";
    // Leaves three levels open, the "more" array, the "game" object and the record itself, which
    // the "]}}" after the loops closes.
    std::snprintf(text, sizeof text,
                  "],\"values\":[%g,%g,%g,%g,%g,%g],\"flags\":%d,\"sound7\":\"%s\",\"effect3\":\"%s\","
                  "\"game\":{\"values\":[%g,%g,%g,%g],\"flags\":%u,\"effects\":[\"%s\",\"%s\",\"%s\",\"%s\"],"
                  "\"name\":\"%s\",\"more\":[",
                  p.baseValue1, p.gibChance, p.limitValue, p.baseValue3, p.gravityScale, p.baseValue4, p.propertyFlags,
                  p.soundName7.c_str(), p.effectName3.c_str(), p.damageThreshold, p.value2, p.value4, p.value6,
                  p.flags, p.effectName1.c_str(), p.effectName2.c_str(), p.burnEffectName.c_str(),
                  p.explosionEffectName.c_str(), p.name5.c_str());
    out += text;
    for (size_t v = 0; v < p.explosionValues.size(); ++v) out += (v ? "," : "") + std::to_string(p.explosionValues[v]);
    // Every value here gets a leading comma, which is valid only because explosionValues has
    // already put at least one element in the array.
    for (float value : p.shakeValues) out += "," + std::to_string(value);
    out += "]}}";
  }
  out += "]}";
  return out;
}

const std::string& benchPhysJsonText() {
  // Made once and kept, like the binary bytes, so the JSON benchmark and the ratio share one text.
  static const std::string text = benchPhysJson();
  return text;
}

// Every number and string out of the document, as a loader would take them.
double walkJson(const rapidjson::Value& value) {
  // Numbers add their value and strings their length, so the sum depends on each of them. Arrays
  // and objects recurse; booleans and nulls add 0, and member names are not counted.
  if (value.IsNumber()) return value.GetDouble();
  if (value.IsString()) return static_cast<double>(value.GetStringLength());
  double sum = 0.0;
  if (value.IsArray())
    for (const auto& element : value.GetArray()) sum += walkJson(element);
  if (value.IsObject())
    for (const auto& member : value.GetObject()) sum += walkJson(member.value);
  return sum;
}

// The parser at its best: its values go to one buffer reused by every parse, as a loader
// reading many files would keep it, so the comparison is of parsing and not of the heap.
char s_aBenchJsonValues[8 << 20];

bool parseBenchJson(const std::string& text) {
  // Each call starts again at the beginning of the static buffer and overwrites the previous
  // document, so two parses must not be in use at once. Declared before the document, the
  // allocator is also destroyed after it.
  rapidjson::MemoryPoolAllocator<> values(s_aBenchJsonValues, sizeof s_aBenchJsonValues);
  rapidjson::Document document(&values, 1 << 16);
  document.Parse(text.c_str(), text.size());
  // Must come before the lookup below, which needs a parsed object with a "definitions" member.
  if (document.HasParseError()) return false;
  // Using the sum keeps the compiler from dropping the walk as dead code.
  benchmark::DoNotOptimize(walkJson(document));
  return document["definitions"].Size() == kBenchDefinitions;
}

void BM_PhysicsDefJson(benchmark::State& state) {
  const std::string& text = benchPhysJsonText();
  for (auto _ : state)
    if (!parseBenchJson(text)) state.SkipWithError("the JSON did not parse");
  // The rate is over the length of the JSON text, not of the binary file, so the two MB/s figures
  // do not compare directly; the ratio does that.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_PhysicsDefJson)->Unit(benchmark::kMicrosecond);

// Both on every iteration: how many times longer the JSON description takes to read.
void BM_PhysicsDefRatio(benchmark::State& state) {
  const Bytes& bytes = benchPhysBytes();
  const std::string& text = benchPhysJsonText();
  double oursSeconds = 0.0, jsonSeconds = 0.0;
  for (auto _ : state) {
    // Three clock readings bound two intervals: t1 ends the binary load and starts the JSON parse.
    // The time the library reports for this benchmark covers both together.
    const auto t0 = std::chrono::steady_clock::now();
    const bool bOurs = loadBenchPhys(bytes);
    const auto t1 = std::chrono::steady_clock::now();
    const bool bJson = parseBenchJson(text);
    const auto t2 = std::chrono::steady_clock::now();
    if (!bOurs || !bJson) state.SkipWithError("a description did not load");
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    jsonSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  // A ratio of total times, not a mean of per-iteration ratios: 2 s of JSON against 0.5 s of ours
  // gives 4. The test avoids dividing by zero when nothing was timed.
  state.counters["ratio"] = oursSeconds > 0.0 ? jsonSeconds / oursSeconds : 0.0;
  state.counters["phys2b_bytes"] = static_cast<double>(bytes.size());
  state.counters["json_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_PhysicsDefRatio)->Unit(benchmark::kMicrosecond);

#endif

}  // namespace
