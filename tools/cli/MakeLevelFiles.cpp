// Makes a disc's level scripts and packages from their descriptions:
//   make_level_files <disc folder>
// Run after the other disc tools, since packages carry the banks, models and skeletons
// they made.
//
// "<name>.ostrel.txt" becomes the script program "<name>.ostrel" beside it: one line per
// function, "function <prototype>", each a function the program exports, followed by its
// body's lines "call <native prototype> [<number>...] \"<string>\" [<number>...]" (the native
// called with the numbers before the string as its first arguments, then the string, then the
// numbers after it, each an int or a float as the prototype declares it, the rest zero; for a
// native that returns nothing and takes the string first, the string also stands in the
// block's first word) and "callactor <native prototype> \"<class> <actor>\""
// (the native called with the level's actor of that declaration as its first argument, a
// method native's further arguments zero).
// "<name>.pkg.txt" becomes the package "<name>.pkg" beside it: one line per chunk,
// "bank <name> <file>" (a sound bank, its size first), "chunk <tag> <name> <file>" or
// "simfile <tag> <name> <file>" (a cloth or soft-body file, its version and size first),
// the file relative to the disc folder.
// "<name>.bst.txt" becomes the geometry set "<name>.bst" beside it, one keyword a line:
//   ambient <r g b> | fog <r g b> <begin end maximum> | material <name> |
//   room <name> <min x y z> <max x y z> [outdoor] [sky] [simple] (simple: seen whenever
//   it is in view, without portals) | sees <room> (the last room's potentially visible
//   set) | collision <name> <min x y z> <max x y z> (a collision part of the last room) |
//   doorway <room> <room> <x y z>... (its corners) |
//   nav <row of cells: '.' none, a letter a cell of that part> (one row per line, z
//   growing; cell (x, z) spans x..x+1, z..z+1 at height 0) |
//   slab <material> <min x y z> <max x y z> <texture repeat size> [<cell size>] (a box of
//   the last room's vertex-lit geometry) |
//   floor <material> <x0 z0> <x1 z1> <y> <texture repeat size> [<cell size>] (its top
//   face alone) | roof <material> <x0 x1> <z0 z1> <eave y> <ridge y> <texture repeat size> |
//   sun <direction x y z> <r g b> | lamp <name> <x y z> <range> <RRGGBB> <falloff texture>
//   (a light of the last room; both are baked into the geometry's vertex colours with
//   the ambient light) |
//   skydome <model> <opacity> | skyclouds <texture> <opacity> <height> <half size>
//   <drift x z> (sky layers) | water <height> <r g b> <opacity> (the global water, with
//   a gently rippling "<name>.wdf" beside the set)
// The partition cuts every room after the first out of the first by its box's faces.
// "#" starts a comment. Descriptions are removed from the disc.
#include "script/OstrelOpcodes.h"
#include "tools/ClothWriter.h"
#include "tools/OstrelWriter.h"
#include "tools/PackageWriter.h"
#include "tools/MeshBuilder.h"
#include "tools/SetWriter.h"
#include "tools/TexturePainter.h"
#include "tools/WaterWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool hasSuffix(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Calls handle(keyword, rest of the line's words, line number) for every line that is not
// blank or a comment; false at the first line the handler refuses.
template <class Handle>
bool forEachLine(const fs::path& path, Handle handle) {
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (!handle(keyword, words, number)) return false;
  }
  return true;
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The numbers written before or after a call's string, as the argument words of the
// native's prototype from the first argument given: an int, or a float where the prototype
// says "float". False when there are more numbers than arguments or a word is no number.
bool scriptCallNumbers(const std::string& native, const std::string& text, size_t firstArgument,
                       std::vector<uint32_t>& words) {
  const size_t open = native.find('('), close = native.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::vector<std::string> types;
  std::istringstream list(native.substr(open + 1, close - open - 1));
  for (std::string type; std::getline(list, type, ',');) types.push_back(type);
  std::istringstream numbers(text);
  for (std::string word; numbers >> word;) {
    const size_t argument = words.size() + firstArgument;
    if (argument >= types.size()) return false;
    char* end = nullptr;
    uint32_t stored = 0;
    if (types[argument].find("float") != std::string::npos) {
      const float value = std::strtof(word.c_str(), &end);
      std::memcpy(&stored, &value, sizeof stored);
    } else {
      stored = static_cast<uint32_t>(std::strtol(word.c_str(), &end, 10));
    }
    if (end == nullptr || *end != '\0') return false;
    words.push_back(stored);
  }
  return true;
}

// A function's body: for each "call" line, the string is put in the native's argument
// block (after its return word) and the native is called; then the function returns.
bool makeScript(const fs::path& description, const fs::path& target) {
  std::string program = target.stem().string();
  COstrelWriter writer;
  struct SCall {
    std::string native;
    int string;
    std::string actor;  // the actor's declaration for "callactor", else empty
    std::vector<uint32_t> numbers;  // the arguments after the string, as stored words
    std::vector<uint32_t> leading;  // the arguments before the string
  };
  std::vector<std::pair<std::string, std::vector<SCall>>> functions;
  std::vector<std::string> strings;
  bool bOk = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    std::string rest;
    std::getline(words, rest);
    rest.erase(0, rest.find_first_not_of(' '));
    if (keyword == "function" && !rest.empty()) {
      functions.push_back({rest, {}});
      return true;
    }
    const size_t quote = rest.find('"');
    const size_t closing = quote == std::string::npos ? quote : rest.find('"', quote + 1);
    if ((keyword == "call" || keyword == "callactor") && !functions.empty() && quote != std::string::npos &&
        quote > 0 && closing != std::string::npos) {
      const size_t paren = rest.rfind(')', quote);
      const size_t nativeEnd = paren == std::string::npos ? quote : paren + 1;
      std::string native = rest.substr(0, nativeEnd);
      native.erase(native.find_last_not_of(' ') + 1);
      const std::string quoted = rest.substr(quote + 1, closing - quote - 1);
      std::vector<uint32_t> numbers, leading;
      if (!scriptCallNumbers(native, rest.substr(nativeEnd, quote - nativeEnd), 0, leading) ||
          !scriptCallNumbers(native, rest.substr(closing + 1), leading.size() + 1, numbers) ||
          (keyword == "callactor" && (!numbers.empty() || !leading.empty()))) {
        fprintf(stderr, "%s:%d: the numbers after the string do not fit \"%s\"\n", description.string().c_str(),
                number, native.c_str());
        return false;
      }
      if (keyword == "callactor") {
        functions.back().second.push_back({native, -1, quoted, {}, {}});
        return true;
      }
      strings.push_back(quoted);
      functions.back().second.push_back({native, static_cast<int>(strings.size()) - 1, "", numbers, leading});
      return true;
    }
    fprintf(stderr, "%s:%d: expected \"function <prototype>\" or \"call <native prototype> \"<string>\"\"\n",
            description.string().c_str(), number);
    return false;
  });
  if (!bOk) return false;
  const int kBlock = 8;  // the native's argument block in the caller's frame
  writer.setDataSize(4 * static_cast<int>(strings.size()));
  for (const std::string& text : strings) writer.addString(text);
  std::vector<std::pair<int, int>> dataWords;
  for (const auto& function : functions) {
    const int address = writer.here();
    for (const SCall& call : function.second) {
      if (!call.actor.empty()) {
        // The actor's reference is its exported global's address, fixed up when the level
        // loads; a native without a result takes it as the block's first word.
        const int argument = call.native.rfind("void ", 0) == 0 ? 0 : 4;
        const int move = writer.emit(eOpMOV, ostrelFrame16(kBlock + argument), ostrelImm32(0));
        writer.addFixup('D', call.actor, {{move + 2, 32}});
        // The arguments after the actor are zero (a vector's three words at most), not
        // what an earlier call left in the frame.
        if (call.native.find("()") == std::string::npos && call.native.find("(@") == std::string::npos)
          for (int word = 1; word <= 3; ++word) writer.emit(eOpMOV, ostrelFrame16(kBlock + argument + 4 * word), ostrelImm32(0));
      } else if (!call.leading.empty()) {
        // Arguments before the string: each word in its place, after the result word when
        // there is one.
        const int first = kBlock + (call.native.compare(0, 5, "void ") == 0 ? 0 : 4);
        const int count = static_cast<int>(call.leading.size());
        for (int i = 0; i < count; ++i)
          writer.emit(eOpMOV, ostrelFrame16(first + 4 * i), ostrelImm32(call.leading[static_cast<size_t>(i)]));
        const int move = writer.emit(eOpMOV, ostrelFrame16(first + 4 * count), ostrelAbs32(4 * call.string));
        dataWords.push_back({move + 2, 32});
        for (size_t i = 0; i < call.numbers.size(); ++i)
          writer.emit(eOpMOV, ostrelFrame16(first + 4 * (count + 1 + static_cast<int>(i))), ostrelImm32(call.numbers[i]));
      } else {
        const int move = writer.emit(eOpMOV, ostrelFrame16(kBlock + 4), ostrelAbs32(4 * call.string));
        dataWords.push_back({move + 2, 32});
        // A native that returns nothing takes its first argument at the block's start; the
        // string goes there too, so both kinds of native find it.
        if (call.native.compare(0, 5, "void ") == 0) {
          const int first = writer.emit(eOpMOV, ostrelFrame16(kBlock), ostrelAbs32(4 * call.string));
          dataWords.push_back({first + 2, 32});
        }
        // The arguments after the string, after the result word when there is one.
        const int after = kBlock + (call.native.compare(0, 5, "void ") == 0 ? 4 : 8);
        for (size_t i = 0; i < call.numbers.size(); ++i)
          writer.emit(eOpMOV, ostrelFrame16(after + 4 * static_cast<int>(i)), ostrelImm32(call.numbers[i]));
      }
      const int native = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(kBlock));
      writer.addFixup('N', call.native, {{native + 1, 32}});
    }
    writer.emit(eOpRET);
    writer.addExport('C', static_cast<uint32_t>(address), function.first);
  }
  if (!dataWords.empty()) writer.addFixup('D', "__" + program + "_data", dataWords);
  writer.addInitFunction(program);
  return writeFile(target, writer.text());
}

bool readDiscFile(const fs::path& disc, const std::string& name, Bytes& out) {
  std::ifstream in(disc / name, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool makePackage(const fs::path& disc, const fs::path& description, const fs::path& target) {
  std::vector<SPackageWriterChunk> chunks;
  bool bRead = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    SPackageWriterChunk chunk;
    std::string file;
    bool bOk = false;
    if (keyword == "bank" && (words >> chunk.name >> file)) {
      chunk.tag = "_bnk";
      Bytes bank;
      bOk = readDiscFile(disc, file, bank);
      uint32_t size = static_cast<uint32_t>(bank.size());
      for (int shift = 0; shift < 32; shift += 8) chunk.data.push_back(static_cast<uint8_t>(size >> shift));
      chunk.data.insert(chunk.data.end(), bank.begin(), bank.end());
    } else if (keyword == "chunk" && (words >> chunk.tag >> chunk.name >> file)) {
      bOk = chunk.tag.size() == 4 && readDiscFile(disc, file, chunk.data);
    } else if (keyword == "simfile" && (words >> chunk.tag >> chunk.name >> file)) {
      Bytes text;
      bOk = chunk.tag.size() == 4 && readDiscFile(disc, file, text);
      if (bOk) chunk = simFileChunk(chunk.tag, chunk.name, std::string(text.begin(), text.end()));
    }
    if (!bOk) {
      fprintf(stderr,
              "%s:%d: expected \"bank <name> <file>\", \"chunk <tag> <name> <file>\" or \"simfile <tag> <name> "
              "<file>\" naming a disc file\n",
              description.string().c_str(), number);
      return false;
    }
    chunks.push_back(chunk);
    return true;
  });
  if (!bRead) return false;
  Bytes bytes = writePackage(chunks);
  return writeFile(target, std::string(bytes.begin(), bytes.end()));
}

bool readSetBox(std::istringstream& words, SetBox& box) {
  for (float& value : box)
    if (!(words >> value)) return false;
  return box[0] <= box[3] && box[1] <= box[4] && box[2] <= box[5];
}

int findSetRoom(const SSetFileDesc& set, const std::string& name) {
  for (size_t r = 0; r < set.rooms.size(); ++r)
    if (set.rooms[r].name == name) return static_cast<int>(r);
  return -1;
}

int findSetMaterial(const SSetFileDesc& set, const std::string& name) {
  for (size_t m = 0; m < set.materials.size(); ++m)
    if (set.materials[m].name == name) return static_cast<int>(m);
  return -1;
}

// What the geometry keywords gather beyond the set itself: the light baked into the
// geometry and the water file.
struct SSetSceneDesc {
  std::vector<SMeshLightDesc> lights;
  bool water = false;
  // The rooms each room sees by name, named once every room is read.
  std::vector<std::pair<size_t, std::string>> sees;
};

// The last room's vertex-lit part of the material, made on its first use.
SMeshWriterDesc* roomMesh(SSetFileDesc& set, const std::string& materialName) {
  const int material = findSetMaterial(set, materialName);
  if (set.rooms.empty() || material < 0) return nullptr;
  for (SSetRenderPartDesc& part : set.rooms.back().renderParts)
    if (part.materialIndex == material) return &part.mesh;
  SSetRenderPartDesc part;
  part.materialIndex = static_cast<int16_t>(material);
  part.name = materialName;
  part.type = 2;  // vertex-lit
  set.rooms.back().renderParts.push_back(part);
  return &set.rooms.back().renderParts.back().mesh;
}

bool readSetGeometryLine(const std::string& keyword, std::istringstream& words, SSetFileDesc& set,
                         SSetSceneDesc& scene) {
  if (keyword == "sees") {
    std::string name;
    if (set.rooms.empty() || !(words >> name)) return false;
    scene.sees.emplace_back(set.rooms.size() - 1, name);
    return true;
  }
  if (keyword == "slab") {
    std::string material;
    SetBox box;
    SMeshSurfaceDesc surface;
    if (!(words >> material) || !readSetBox(words, box) || !(words >> surface.uvSize) || surface.uvSize <= 0.0f)
      return false;
    if (!(words >> surface.cellSize)) surface.cellSize = 1e30f;
    SMeshWriterDesc* mesh = roomMesh(set, material);
    if (mesh == nullptr || surface.cellSize <= 0.0f) return false;
    addMeshBox(*mesh, box, surface);
    return true;
  }
  if (keyword == "floor") {
    std::string material;
    float x0, z0, x1, z1, y;
    SMeshSurfaceDesc surface;
    if (!(words >> material >> x0 >> z0 >> x1 >> z1 >> y >> surface.uvSize) || surface.uvSize <= 0.0f || x0 >= x1 ||
        z0 >= z1)
      return false;
    if (!(words >> surface.cellSize)) surface.cellSize = 1e30f;
    SMeshWriterDesc* mesh = roomMesh(set, material);
    if (mesh == nullptr || surface.cellSize <= 0.0f) return false;
    addMeshBox(*mesh, {{x0, y, z0, x1, y, z1}}, surface, 1 << 3);
    return true;
  }
  if (keyword == "panel") {
    std::string material;
    float x0, z0, x1, z1, y0, y1;
    if (!(words >> material >> x0 >> z0 >> x1 >> z1 >> y0 >> y1) || y0 >= y1) return false;
    SMeshWriterDesc* mesh = roomMesh(set, material);
    if (mesh == nullptr) return false;
    SMeshSurfaceDesc surface;
    surface.uvSize = y1 - y0;
    addMeshQuad(*mesh, {{{{x0, y0, z0}}, {{x1, y0, z1}}, {{x1, y1, z1}}, {{x0, y1, z0}}}}, surface);
    return true;
  }
  if (keyword == "roof") {
    std::string material;
    float x0, x1, z0, z1, eave, ridge;
    SMeshSurfaceDesc surface;
    if (!(words >> material >> x0 >> x1 >> z0 >> z1 >> eave >> ridge >> surface.uvSize) || surface.uvSize <= 0.0f)
      return false;
    SMeshWriterDesc* mesh = roomMesh(set, material);
    if (mesh == nullptr) return false;
    addMeshGableRoof(*mesh, x0, x1, z0, z1, eave, ridge, surface);
    return true;
  }
  if (keyword == "sun") return readMeshSunLight(words, scene.lights);
  if (keyword == "lamp") {
    SSetLightDesc light;
    std::string colour;
    uint32_t rgba = 0;
    if (set.rooms.empty() || !(words >> light.name >> light.position[0] >> light.position[1] >> light.position[2] >>
                               light.range >> colour >> light.falloffTexture) ||
        light.range <= 0.0f || !readTextureColour(colour, &rgba))
      return false;
    light.type = 1;  // omni
    light.colour = rgba >> 8;
    light.extent = {{2 * light.range, 2 * light.range, 2 * light.range}};
    set.rooms.back().lights.push_back(static_cast<int32_t>(set.lights.size()));
    light.rooms.push_back(static_cast<int32_t>(set.rooms.size() - 1));
    set.lights.push_back(light);
    SMeshLightDesc baked;
    baked.directional = false;
    baked.vector = light.position;
    baked.range = light.range;
    for (int c = 0; c < 3; ++c) baked.colour[c] = static_cast<float>((rgba >> (24 - 8 * c)) & 0xFF) / 255.0f;
    scene.lights.push_back(baked);
    return true;
  }
  if (keyword == "skydome") {
    SSkyLayerDesc layer;
    layer.kind = 1;
    layer.position[1] = 0.0f;
    if (!(words >> layer.model >> layer.opacity)) return false;
    set.sky.layers.push_back(layer);
    return true;
  }
  if (keyword == "skyclouds") {
    SSkyLayerDesc layer;
    layer.kind = 3;
    float height = 0;
    if (!(words >> layer.texture >> layer.opacity >> height >> layer.size[0] >> layer.translating[3] >>
          layer.translating[5]))
      return false;
    layer.size[1] = layer.size[0];
    layer.translating[1] = height;
    layer.translating[6] = layer.size[0];  // wraps within its own size
    layer.fadeDistance = 4 * layer.size[0];
    set.sky.layers.push_back(layer);
    return true;
  }
  if (keyword == "water") {
    float red, green, blue;
    if (!(words >> set.waterHeight >> red >> green >> blue >> set.waterOpacity)) return false;
    set.waterColour = {{static_cast<int32_t>(red), static_cast<int32_t>(green), static_cast<int32_t>(blue)}};
    set.waterPresent = 1;
    scene.water = true;
    return true;
  }
  return false;
}

// The partition: every room after the first is cut out of the first by the six faces of
// its box, in room order; whatever lies outside them all is the first room's.
int addPartitionNode(SSetFileDesc& set, size_t room, int face) {
  SSetBspNodeDesc node;
  node.box = set.rooms[0].box;
  const int index = static_cast<int>(set.bsp.nodes.size());
  if (room >= set.rooms.size() || face == 6) {
    node.room = static_cast<int16_t>(room >= set.rooms.size() ? 0 : room);
    set.bsp.nodes.push_back(node);
    return index;
  }
  const int axis = face / 2;
  const bool high = face % 2 == 1;
  const float edge = set.rooms[room].box[high ? 3 + axis : axis];
  // In front lies the outside of this face.
  node.normal[axis] = high ? 1.0f : -1.0f;
  node.distance = high ? edge : -edge;
  set.bsp.nodes.push_back(node);
  const int front = addPartitionNode(set, room + 1, 0);
  const int back = addPartitionNode(set, room, face + 1);
  set.bsp.nodes[static_cast<size_t>(index)].front = static_cast<int16_t>(front);
  set.bsp.nodes[static_cast<size_t>(index)].back = static_cast<int16_t>(back);
  return index;
}

// Gentle ripples: four frames of a few hundredths of a foot.
SWaterFileDesc sampleWaterRipples() {
  SWaterFileDesc water;
  water.frameCount = 4;
  water.frameSize = 16;
  water.scale = 0.002f;
  for (int f = 0; f < water.frameCount; ++f)
    for (int z = 0; z < water.frameSize; ++z)
      for (int x = 0; x < water.frameSize; ++x) {
        const float phase = 6.2831853f * (static_cast<float>(x + z) / water.frameSize + static_cast<float>(f) / 4);
        water.samples.push_back(static_cast<int8_t>(std::lround(20.0f * std::sin(phase))));
      }
  return water;
}

bool readSetLine(const std::string& keyword, std::istringstream& words, SSetFileDesc& set,
                 std::vector<std::string>& navRows) {
  if (keyword == "ambient") return static_cast<bool>(words >> set.ambient[0] >> set.ambient[1] >> set.ambient[2]);
  if (keyword == "fog")
    return static_cast<bool>(words >> set.fogColour[0] >> set.fogColour[1] >> set.fogColour[2] >> set.fogRange[0] >>
                             set.fogRange[1] >> set.fogRange[2]);
  if (keyword == "material") {
    SModelMaterialRef material;
    return static_cast<bool>(words >> material.name) && (set.materials.push_back(material), true);
  }
  if (keyword == "room") {
    SSetRoomDesc room;
    if (!(words >> room.name) || !readSetBox(words, room.box)) return false;
    for (std::string flag; words >> flag;) {
      if (flag == "outdoor") room.outdoor = true;
      else if (flag == "sky") room.showsSky = true;
      else if (flag == "simple") room.simpleVisibility = true;
      else return false;
    }
    set.rooms.push_back(room);
    return true;
  }

  if (keyword == "collision") {
    SSetCollisionPartDesc part;
    return !set.rooms.empty() && words >> part.name && readSetBox(words, part.box) &&
           (set.rooms.back().collisionParts.push_back(part), true);
  }
  if (keyword == "doorway") {
    std::string a, b;
    SSetDoorwayDesc doorway;
    if (!(words >> a >> b)) return false;
    doorway.roomA = findSetRoom(set, a);
    doorway.roomB = findSetRoom(set, b);
    SetVec3 corner;
    while (words >> corner[0] >> corner[1] >> corner[2]) doorway.vertices.push_back(corner);
    if (doorway.roomA < 0 || doorway.roomB < 0 || doorway.vertices.size() < 3 || doorway.vertices.size() > 11)
      return false;
    set.doorways.push_back(doorway);
    return true;
  }
  if (keyword == "nav") {
    std::string row;
    return words >> row && (navRows.push_back(row), true);
  }
  return false;
}

bool makeSet(const fs::path& description, const fs::path& target) {
  SSetFileDesc set;
  SSetSceneDesc scene;
  std::vector<std::string> navRows;
  bool bRead = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    const bool geometry = keyword == "slab" || keyword == "roof" || keyword == "sun" || keyword == "lamp" ||
                          keyword == "skydome" || keyword == "skyclouds" || keyword == "water" ||
                          keyword == "sees" || keyword == "floor" || keyword == "panel";
    if (geometry ? readSetGeometryLine(keyword, words, set, scene) : readSetLine(keyword, words, set, navRows))
      return true;
    fprintf(stderr, "%s:%d: cannot read \"%s\"\n", description.string().c_str(), number, keyword.c_str());
    return false;
  });
  if (!bRead) return false;
  if (!navRows.empty()) set.nav = navMeshFromCells(navRows);
  // World queries (floor probes, lines of sight, cameras) test the rooms' triangle trees:
  // the collision boxes the description names are what they must find.
  for (SSetRoomDesc& room : set.rooms) room.tree = writeSetCollisionBoxTree(room);
  for (size_t r = 0; r < set.rooms.size(); ++r)
    for (const SSetDoorwayDesc& doorway : set.doorways)
      if (doorway.roomA == static_cast<int>(r) || doorway.roomB == static_cast<int>(r))
        set.rooms[r].adjacentRooms.push_back(doorway.roomA == static_cast<int>(r) ? doorway.roomB : doorway.roomA);
  for (const auto& seen : scene.sees) {
    const int room = findSetRoom(set, seen.second);
    if (room < 0) {
      fprintf(stderr, "%s: no room %s to see\n", description.string().c_str(), seen.second.c_str());
      return false;
    }
    set.rooms[seen.first].visibleSet.push_back(static_cast<uint32_t>(room));
  }
  for (SSetRoomDesc& room : set.rooms)
    for (SSetRenderPartDesc& part : room.renderParts) {
      bakeMeshLighting(part.mesh, set.ambient, scene.lights);
      fitMeshToGeometry(part.mesh);
      if (part.mesh.vertices.size() > 0xFFFF) {
        fprintf(stderr, "%s: the %s geometry of room %s has more than 65535 vertices\n",
                description.string().c_str(), part.name.c_str(), room.name.c_str());
        return false;
      }
    }
  if (!set.rooms.empty()) set.bsp.root = addPartitionNode(set, 1, 0);
  if (scene.water) {
    fs::path water = target;
    water.replace_extension(".wdf");
    Bytes ripples = writeWaterFile(sampleWaterRipples());
    if (!writeFile(water, std::string(ripples.begin(), ripples.end()))) return false;
  }
  Bytes bytes = writeSetFileWithRoomStreams(set);
  return writeFile(target, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <disc folder>\n", argv[0]);
    return 2;
  }
  const fs::path disc = argv[1];
  std::vector<fs::path> descriptions;
  for (const auto& entry : fs::recursive_directory_iterator(disc)) {
    std::string name = entry.path().filename().string();
    if (hasSuffix(name, ".ostrel.txt") || hasSuffix(name, ".pkg.txt") || hasSuffix(name, ".bst.txt"))
      descriptions.push_back(entry.path());
  }
  for (const fs::path& description : descriptions) {
    fs::path target = description;
    target.replace_extension();  // drops ".txt"
    const std::string name = description.filename().string();
    bool bOk = hasSuffix(name, ".ostrel.txt") ? makeScript(description, target)
               : hasSuffix(name, ".bst.txt")  ? makeSet(description, target)
                                              : makePackage(disc, description, target);
    if (!bOk) {
      fprintf(stderr, "%s: could not make %s\n", argv[0], target.string().c_str());
      return 1;
    }
    fs::remove(description);
  }
  return 0;
}
