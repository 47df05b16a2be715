// Makes a disc's level scripts and packages from their descriptions:
//   make_level_files <disc folder>
// Run after the other disc tools, since packages carry the banks, models and skeletons
// they made.
//
// "<name>.ostrel.txt" becomes the script program "<name>.ostrel" beside it: "function"
// lines, each followed by the "call" and "callactor" lines of its body, which call natives
// with the arguments written after them (tools/LevelScriptWriter.h says how); a native
// the game does not export is refused, naming the description's line (the harbour's script
// may also call those of the classes its own program, in tests/programs, adds).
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
//   growing; cell (x, z) spans x..x+1, z..z+1 at height 0, from the origin) |
//   navorigin <x z> (where the first row's first cell starts; 0 0 when not given) |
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
#include "game/flow/Game.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/programs/HarbourClasses.h"
#include "tools/ClothWriter.h"
#include "tools/LevelScriptWriter.h"
#include "tools/PackageWriter.h"
#include "tools/MeshBuilder.h"
#include "tools/SetWriter.h"
#include "tools/TexturePainter.h"
#include "tools/WaterWriter.h"

#include <algorithm>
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

// The script program for its description (tools/LevelScriptWriter.h).
bool makeScript(const fs::path& description, const fs::path& target) {
  std::ifstream in(description);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string program, error;
  if (!writeLevelScript(target.stem().string(), text, program, error, levelScriptNativeExported)) {
    fprintf(stderr, "%s: %s\n", description.string().c_str(), error.c_str());
    return false;
  }
  return writeFile(target, program);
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

// Where the nav rows' cells start on the ground.
struct SNavCells {
  std::vector<std::string> rows;
  float origin[2] = {0.0f, 0.0f};
};

// The mesh of the cells, moved from the world origin to theirs.
SNavMeshWriterDesc navMeshOfCells(const SNavCells& cells) {
  SNavMeshWriterDesc nav = navMeshFromCells(cells.rows);
  for (size_t i = 0; i + 2 < nav.vertices.size(); i += 3) {
    nav.vertices[i] += cells.origin[0];
    nav.vertices[i + 2] += cells.origin[1];
  }
  for (SNavMeshWriterPoly& poly : nav.polys) {
    poly.centre[0] += cells.origin[0];
    poly.centre[2] += cells.origin[1];
  }
  return nav;
}

bool readSetLine(const std::string& keyword, std::istringstream& words, SSetFileDesc& set, SNavCells& nav) {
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
    return words >> row && (nav.rows.push_back(row), true);
  }
  if (keyword == "navorigin") return static_cast<bool>(words >> nav.origin[0] >> nav.origin[1]);
  return false;
}

bool makeSet(const fs::path& description, const fs::path& target) {
  SSetFileDesc set;
  SSetSceneDesc scene;
  SNavCells nav;
  bool bRead = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    const bool geometry = keyword == "slab" || keyword == "roof" || keyword == "sun" || keyword == "lamp" ||
                          keyword == "skydome" || keyword == "skyclouds" || keyword == "water" ||
                          keyword == "sees" || keyword == "floor" || keyword == "panel";
    if (geometry ? readSetGeometryLine(keyword, words, set, scene) : readSetLine(keyword, words, set, nav))
      return true;
    fprintf(stderr, "%s:%d: cannot read \"%s\"\n", description.string().c_str(), number, keyword.c_str());
    return false;
  });
  if (!bRead) return false;
  if (!nav.rows.empty()) set.nav = navMeshOfCells(nav);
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
  // The scripts' calls are checked against the natives exported by the program that plays
  // their level: a script machine of the tool's own, registered as the game's start-up
  // registers it. The harbour's program adds classes of its own, so its script comes last,
  // once they are registered too, and no other level's script may call their natives.
  OstrelVirtualMachine::init();
  CGame::registerClasses();
  std::vector<fs::path> descriptions;
  for (const auto& entry : fs::recursive_directory_iterator(disc)) {
    std::string name = entry.path().filename().string();
    if (hasSuffix(name, ".ostrel.txt") || hasSuffix(name, ".pkg.txt") || hasSuffix(name, ".bst.txt"))
      descriptions.push_back(entry.path());
  }
  std::stable_partition(descriptions.begin(), descriptions.end(),
                        [](const fs::path& description) { return description.filename() != kHarbourScript; });
  bool bHarbourClasses = false;
  for (const fs::path& description : descriptions) {
    fs::path target = description;
    target.replace_extension();  // drops ".txt"
    const std::string name = description.filename().string();
    if (name == kHarbourScript && !bHarbourClasses) {
      registerHarbourClasses();
      bHarbourClasses = true;
    }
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
