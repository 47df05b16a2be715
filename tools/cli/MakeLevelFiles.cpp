// Makes a disc's level scripts and packages from their descriptions:
//   make_level_files <disc folder>
// Run after the other disc tools, since packages carry the banks, models and skeletons
// they made.
//
// "<name>.ostrel.txt" becomes the script program "<name>.ostrel" beside it: one line per
// function, "function <prototype>", each an empty function the program exports.
// "<name>.pkg.txt" becomes the package "<name>.pkg" beside it: one line per chunk,
// "bank <name> <file>" (a sound bank, its size first), "chunk <tag> <name> <file>" or
// "simfile <tag> <name> <file>" (a cloth or soft-body file, its version and size first),
// the file relative to the disc folder.
// "<name>.bst.txt" becomes the geometry set "<name>.bst" beside it, one keyword a line:
//   ambient <r g b> | fog <r g b> <begin end maximum> | material <name> |
//   room <name> <min x y z> <max x y z> | collision <name> <min x y z> <max x y z> (a
//   collision part of the last room) | doorway <room> <room> <x y z>... (its corners) |
//   nav <row of cells: '.' none, a letter a cell of that part> (one row per line, z
//   growing; cell (x, z) spans x..x+1, z..z+1 at height 0)
// "#" starts a comment. Descriptions are removed from the disc.
#include "script/OstrelOpcodes.h"
#include "tools/ClothWriter.h"
#include "tools/OstrelWriter.h"
#include "tools/PackageWriter.h"
#include "tools/SetWriter.h"

#include <cstdio>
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

bool makeScript(const fs::path& description, const fs::path& target) {
  std::string program = target.stem().string();
  COstrelWriter writer;
  bool bOk = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    std::string prototype;
    std::getline(words, prototype);
    prototype.erase(0, prototype.find_first_not_of(' '));
    if (keyword != "function" || prototype.empty()) {
      fprintf(stderr, "%s:%d: expected \"function <prototype>\"\n", description.string().c_str(), number);
      return false;
    }
    int address = writer.emit(eOpRET);
    writer.addExport('C', static_cast<uint32_t>(address), prototype);
    return true;
  });
  if (!bOk) return false;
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
    return words >> room.name && readSetBox(words, room.box) && (set.rooms.push_back(room), true);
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
  std::vector<std::string> navRows;
  bool bRead = forEachLine(description, [&](const std::string& keyword, std::istringstream& words, int number) {
    if (readSetLine(keyword, words, set, navRows)) return true;
    fprintf(stderr, "%s:%d: cannot read \"%s\"\n", description.string().c_str(), number, keyword.c_str());
    return false;
  });
  if (!bRead) return false;
  if (!navRows.empty()) set.nav = navMeshFromCells(navRows);
  for (size_t r = 0; r < set.rooms.size(); ++r)
    for (const SSetDoorwayDesc& doorway : set.doorways)
      if (doorway.roomA == static_cast<int>(r) || doorway.roomB == static_cast<int>(r))
        set.rooms[r].adjacentRooms.push_back(doorway.roomA == static_cast<int>(r) ? doorway.roomB : doorway.roomA);
  Bytes bytes = writeSetFile(set);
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
