// Makes a disc's level scripts and packages from their descriptions:
//   make_level_files <disc folder>
// Run after the other disc tools, since packages carry the banks, models and skeletons
// they made.
//
// "<name>.ostrel.txt" becomes the script program "<name>.ostrel" beside it: one line per
// function, "function <prototype>", each a function the program exports, followed by its
// body's lines "call <native prototype> \"<string>\"" (the native called with the string as
// its first argument, the rest zero).
// "<name>.pkg.txt" becomes the package "<name>.pkg" beside it: one line per chunk,
// "bank <name> <file>" (a sound bank, its size first) or "chunk <tag> <name> <file>",
// the file relative to the disc folder.
// "<name>.bst.txt" becomes the geometry set "<name>.bst" beside it, one keyword a line:
//   ambient <r g b> | fog <r g b> <begin end maximum> | material <name> |
//   room <name> <min x y z> <max x y z> | collision <name> <min x y z> <max x y z> (a
//   collision part of the last room) | doorway <room> <room> <x y z>... (its corners) |
//   nav <row of cells: '.' none, a letter a cell of that part> (one row per line, z
//   growing; cell (x, z) spans x..x+1, z..z+1 at height 0)
// "#" starts a comment. Descriptions are removed from the disc.
#include "script/OstrelOpcodes.h"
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

// A function's body: for each "call" line, the string is put in the native's argument
// block (after its return word) and the native is called; then the function returns.
bool makeScript(const fs::path& description, const fs::path& target) {
  std::string program = target.stem().string();
  COstrelWriter writer;
  struct SCall {
    std::string native;
    int string;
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
    if (keyword == "call" && !functions.empty() && quote != std::string::npos && quote > 0 &&
        rest.size() > quote + 1 && rest.back() == '"') {
      std::string native = rest.substr(0, quote);
      native.erase(native.find_last_not_of(' ') + 1);
      strings.push_back(rest.substr(quote + 1, rest.size() - quote - 2));
      functions.back().second.push_back({native, static_cast<int>(strings.size()) - 1});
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
      const int move = writer.emit(eOpMOV, ostrelFrame16(kBlock + 4), ostrelAbs32(4 * call.string));
      dataWords.push_back({move + 2, 32});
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
    }
    if (!bOk) {
      fprintf(stderr, "%s:%d: expected \"bank <name> <file>\" or \"chunk <tag> <name> <file>\" naming a disc file\n",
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
