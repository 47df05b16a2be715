// Writes the seed corpora of the file-format fuzz targets from the format writers:
//   make_fuzz_seeds <fuzz/corpus folder>
#include "script/OstrelOpcodes.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/gx/GXRasterRecord.h"
#include "sdk/os/OSHost.h"
#include "tools/AnimationFileWriter.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "tools/BrainFileWriter.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/LevelWriter.h"
#include "tools/LineTrapStateWriter.h"
#include "tools/SyrelleSkorvaStateWriter.h"
#include "tools/CinematWriter.h"
#include "tools/ClothWriter.h"
#include "tools/DeformableModelWriter.h"
#include "tools/EffectWriter.h"
#include "tools/FontWriter.h"
#include "tools/CreditsWriter.h"
#include "tools/LevelListWriter.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"
#include "tools/MovieWriter.h"
#include "tools/NavMeshWriter.h"
#include "tools/OstrelWriter.h"
#include "tools/PackageWriter.h"
#include "tools/PhysicsDefWriter.h"
#include "tools/PhysicsObjectStateWriter.h"
#include "tools/PodWriter.h"
#include "tools/SaveFileWriter.h"
#include "tools/SetWriter.h"
#include "tools/SkeletonWriter.h"
#include "tools/SkyWriter.h"
#include "tools/SoftBodyWriter.h"
#include "tools/SoundBankWriter.h"
#include "tools/SubtitleWriter.h"
#include "tools/TextureWriter.h"
#include "tools/GameSaveWriter.h"
#include "tools/UserDataWriter.h"
#include "tools/VectorMovieWriterText.h"
#include "tools/WaterWriter.h"

#include <cstdio>
#include <string>

namespace {

// Vector-UI movies from their readable form: a container with loads and callbacks, the
// components, and a compressed one with a font, pictures and a timeline.
std::vector<std::pair<std::string, Bytes>> vectorMovieSeeds() {
  // Each entry is a seed name and a movie in the text form readVectorMovieText takes. The raw
  // strings keep quotes and line breaks as typed, and "movie" follows the opening bracket
  // directly, so the line numbers in an error count from that line.
  const char* const descriptions[][2] = {
      {"container", R"(movie 640 480 30
clip screens depth 2
end
function vPushScreen
  pushMovie @this.screens arg0 then loaded else loaded
end
function vLoadLevel
  loadLevel arg0 3 then loaded
end
function loaded
  external "screen_loaded" arg0 arg1 arg2
  popChild @this.screens
end
)"},
      {"components", R"(movie 320 240 30
clip list
  component list width 100 rowheight 20 rows 2 font "F" size 10
end
clip dialog at 10 10
  component dialog width 200 rowheight 30
end
clip slider at 0 200
  component slider width 100 rowheight 20 min 0 max 10 step 2
end
action 1 start
function start
  setMember @this.list "focused" true
  append @this.list.m_aszListItems "one"
  append @this.list.m_aszListItems "two"
  call @this.dialog "open" "t" "m" "a" "b"
end
)"},
      {"font_pictures_compressed", R"(movie 200 100 25 compressed
font "F" stencil
bitmap p "p.tga"
frames 3
label 2 mid
tween 1 3 this alpha 0 100
image p 0 0 16 16
text t at 4 20 size 12 box 150 20 font "F" value "Hi <P>"
action 1 subs
function subs
  newArray r0
  newObject r1
  setMember r1 "subString" "<P>"
  setMember r1 "image" %p
  append r0 r1
  call @this.t "setImageSubstitutions" r0
  gotoPlay this "mid"
end
)"},
  };
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const auto& d : descriptions) {
    SVmMovie movie;
    std::vector<SVmPicture> pictures;
    std::string error;
    Bytes bytes;
    // The writer runs only if the text was read, and both report through the same string. A
    // description that fails is named on stderr and left out, while the others still become seeds.
    if (!readVectorMovieText(d[1], movie, pictures, error) || !writeVectorMovie(movie, bytes, error)) {
      fprintf(stderr, "vector movie seed %s: %s\n", d[0], error.c_str());
      continue;
    }
    seeds.push_back({d[0], bytes});
  }
  return seeds;
}

// Replaces the file at the path. fopen makes no folders, so the target's folder must already exist
// or the save fails.
bool save(const std::string& path, const Bytes& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool bOk = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may only reach the disk then.
  return fclose(file) == 0 && bOk;
}

// Takes the characters alone, with no terminating zero.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Physics definitions: the crate alone, and a crate with a debris definition its second
// component becomes, gibs, a convex part and two property records with names.
std::vector<std::pair<std::string, Bytes>> physicsDefSeeds() {
  SPhysFileDesc crate = crateFileDesc();
  SPhysFileDesc debris = crateFileDesc();
  debris.dependencies = {"textures\\crate.tga"};
  debris.gibSets = {{{0, 1}, {0, 0}}};
  // Copied from the crate's record before the record list is replaced below, as is main.
  SPhysDefinitionDesc lid = debris.records[0];
  lid.name = "lid";
  SPhysDefinitionDesc main = debris.records[0];
  main.components.resize(2);
  // The two components name each other by index: 0 has neighbour 1, and 1 has neighbour 0.
  // Component 0 also points at gib set 0, the only one in the file.
  main.components[0].neighbours = {1};
  main.components[0].gibSetIndex = 0;
  // Refers to the other record by its name, so this text and lid.name have to change together.
  main.components[1].subDefinition = "lid";
  main.components[1].neighbours = {0};
  main.logicalParts.resize(2);
  main.logicalParts[1].componentIndex = 1;
  main.renderParts.push_back({1, 0, 1});
  SPhysCollisionPartDesc hull;
  hull.geom.kind = 6;
  hull.modelIndex = 0;
  hull.collisionPartHandle = 2;
  main.collisionParts.push_back(hull);
  // Replaces the crate's own record; the definition that is referred to comes before the one that
  // names it.
  debris.records = {lid, main};
  debris.properties.resize(2);
  // Only the second property record gets names. The first stays at its defaults, so the file holds
  // a filled and an unfilled one.
  debris.properties[1].names[1] = "sparks";
  debris.properties[1].soundName7 = "crate_break";
  debris.properties[1].burnEffectName = "fire";
  return {{"crate", writePhysicsDefFile(crate)}, {"debris", writePhysicsDefFile(debris)}};
}

// Soft bodies: a chain of every record form that binds to the fuzz target's skeleton,
// with a hinge, a frozen bone and attachments in the newest form.
std::vector<std::pair<std::string, Bytes>> softBodySeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  // One seed a version, newest first. Each starts from the same chain, so apart from the additions
  // for 13 the seeds differ only in the version asked of the writer.
  for (int version : {13, 12, 10, 8, 7, 6, 4, 1}) {
    SSoftBodyFileDesc desc = chainSoftBodyFile(4);
    desc.version = version;
    if (version == 13) {
      // These lines index bones up to 3, so the chain above must keep at least four.
      desc.bones[1].jointKind = 1;
      desc.bones[2].shape = 2;
      desc.bones[3].freeze = 1;
      desc.attachments = {{"bone0", "bone2"}, {"bone1", "nobody"}};
    }
    seeds.push_back({"version" + std::to_string(version), writeSoftBodyFile(desc)});
  }
  return seeds;
}

// Streaming cinematics: a camera of version 10, a camera and a skinned actor of version 9
// with skipped records, and a version 8 actor.
std::vector<std::pair<std::string, Bytes>> cinematSeeds() {
  SCinematFileDesc withParts = cameraCinematFile(3, 30.0f);
  // The camera description is taken over and its version lowered before the skinned actor is
  // added, so one file holds both kinds of element.
  withParts.version = 9;
  withParts.extra = 1;
  withParts.skippedRecordCount = 1;
  SCinematElementDesc skinned;
  skinned.name = "Villain";
  skinned.parts = {{0x1234u, 0}, {0x5678u, 1}, {0x9ABCu, 7}};
  withParts.elements.push_back(skinned);
  SCinematFileDesc old;
  old.version = 8;
  SCinematElementDesc actor;
  actor.name = "Hero";
  old.elements.push_back(actor);
  // Two frames with default contents, beside an element that has only a name.
  old.frames.resize(2);
  return {{"camera", writeCinematFile(cameraCinematFile(4, 30.0f))},
          {"camera_and_skinned", writeCinematFile(withParts)},
          {"version_8", writeCinematFile(old)}};
}

std::vector<SPodWriterEntry> podEntries() {
  // Names differ in letter case and folder depth, and contents in length and repetition. main
  // writes the same four entries into each of its pod versions.
  return {{"data\\a.txt", bytesOf("alpha"), 0},
          {"Data\\Sub\\B.bin", bytesOf("bravo bravo bravo bravo bravo"), 8},
          {"z.txt", bytesOf("zulu zulu zulu"), 1},
          {"r.bin", bytesOf("rrrrrrrrrrrrrrrrrrrrrrrr"), 2}};
}

// Script object files: the least program, one with every section and a main thread that
// idles, and a main that fails.
std::vector<std::pair<std::string, std::string>> ostrelSeeds() {
  COstrelWriter least;
  least.addInitFunction("fuzz");
  COstrelWriter full;
  // The full program uses a data area, strings, an assumption, fixups and exports of three kinds.
  // emit() returns where an instruction starts, and the fixups, the export and the branch below
  // are worked out from those positions.
  full.setDataSize(16);
  full.addString("hello \"world\"\n");
  full.addString("second");
  full.addAssumption('S', "sizeof(Vector)", 12);
  int main = full.emit(eOpMOVSTRING, ostrelFrame16(8), ostrelAbs32(0));
  // The offset leads to the 32-bit operand: two past the start here, since a 16-bit operand stands
  // before it, but one past the start for the call below, where it comes first. Changing the
  // operand order means changing these offsets.
  full.addFixup('D', "__fuzz_data", {{main + 2, 32}});
  full.emit(eOpADDSTRING, ostrelFrame16(12), ostrelFrame16(8), ostrelFrame16(8));
  full.emit(eOpITOF, ostrelFrame16(16), ostrelImm16(-7));
  full.emit(eOpMODI, ostrelFrame16(20), ostrelImm16(-7), ostrelImm16(3));
  // The call target is left 0 and named by the fixup on the next line.
  int call = full.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(-1));
  full.addFixup('N', "void idle()", {{call + 1, 32}});
  // Compares zero with zero, so the branch is always taken and main never ends. here() is read
  // before the instruction is added, so the distance runs from the branch's own start back to
  // main: from 40 to 0 it would be -40.
  full.emit(eOpBEQI, ostrelImm16(main - full.here()), ostrelZero(), ostrelZero());
  full.addExport('C', static_cast<uint32_t>(main), "void main()");
  full.addExport('D', 4, "String gSecond");
  full.addExport('I', 3, "EFuzz eThree");
  full.addInitFunction("fuzz");
  COstrelWriter failing;
  // Divides one by zero, so main fails at its first instruction.
  int failMain = failing.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero());
  failing.emit(eOpRET);
  failing.addExport('C', static_cast<uint32_t>(failMain), "void main()");
  failing.addInitFunction("fuzz");
  COstrelWriter longest;
  // All three operands are 32 bits wide, where the full program mixes them with 16-bit ones.
  int longestMain = longest.emit(eOpADDI, ostrelImm32(1), ostrelImm32(2), ostrelImm32(3));
  longest.emit(eOpRET);
  longest.addExport('C', static_cast<uint32_t>(longestMain), "void main()");
  longest.addInitFunction("fuzz");
  return {{"least", least.text()},
          {"full", full.text()},
          {"failing_main", failing.text()},
          {"longest_instruction", longest.text()}};
}

// Two rooms joined by a doorway (the first with a mesh part, a collision part and its
// triangle tree), a light, a placed probe and the partition that splits them; or nothing.
SSetFileDesc describeSeedSet(bool full) {
  SSetFileDesc set;
  // An empty description gives seeds with every count at zero.
  if (!full) return set;
  SSetRoomDesc hall;
  hall.name = "hall";
  // The hall spans x from 0 to 10 and the yard from 10 to 20. The doorway and the partition below
  // lie on the shared plane x = 10, so the three have to move together.
  hall.box = {{0, 0, 0, 10, 4, 4}};
  // The numbers here are positions in the set's own lists: light 0, probe 0, and room 1, the yard,
  // as what the hall sees.
  hall.lights = {0};
  hall.probes = {0};
  hall.visibleSet = {1};
  SSetRenderPartDesc floor;
  floor.name = "floor";
  floor.mesh.morphs = {{0, 0, 1}};
  hall.renderParts = {floor};
  SSetCollisionPartDesc solid;
  solid.name = "floor";
  hall.collisionParts = {solid};
  SBvtTreeDesc tree;
  for (int i = 0; i < 20; ++i) {
    // Twenty triangles in five columns and four rows over the hall's floor. Triangle 7 is in
    // column 2, row 1, so it starts at x = 4, z = 1.
    const float x = static_cast<float>(i % 5) * 2.0f, z = static_cast<float>(i / 5);
    tree.tris.push_back({{{x, 0.0f, z}, {x, 0.0f, z + 1.0f}, {x + 2.0f, 0.0f, z}}, 0x3Fu, 0});
  }
  // The tree is written to bytes first and the room carries the finished block.
  hall.tree = writeBoundingVolumeTree(tree);
  SSetRoomDesc yard;
  yard.name = "yard";
  yard.box = {{10, 0, 0, 20, 4, 4}};
  // The order fixes the room numbers, hall 0 and yard 1, that the light, the doorway and the
  // partition use.
  set.rooms = {hall, yard};
  SSetLightDesc light;
  light.name = "lamp";
  light.rooms = {0, 1};
  light.falloffTexture = "falloff.tga";
  set.lights = {light};
  SSetProbeDesc probe;
  probe.ambientCube.name = "amb.tga";
  probe.environmentCube.name = "env.tga";
  set.probes = {probe};
  SSetDoorwayDesc doorway;
  doorway.vertices = {{{10, 0, 0}}, {{10, 4, 0}}, {{10, 4, 4}}, {{10, 0, 4}}};
  doorway.roomA = 0;
  doorway.roomB = 1;
  set.doorways = {doorway};
  // Node 0 splits space and nodes 1 and 2 are its leaves. With the normal along +x and distance
  // 10, a point at x = 15 is in front and leads to room 1, and one at x = 5 is behind and leads to
  // room 0.
  SSetBspNodeDesc split, front, back;
  split.normal = {{1, 0, 0}};
  split.distance = 10.0f;
  split.front = 1;
  split.back = 2;
  front.room = 1;
  back.room = 0;
  set.bsp.nodes = {split, front, back};
  set.bsp.root = 0;
  return set;
}

// The set's tables after their four counts.
Bytes setTablesSeed(bool full) {
  const SSetFileDesc set = describeSeedSet(full);
  CBinaryWriter out;
  // The counts go out in the same order as the tables after them: rooms, lights, probes, doorways.
  // The partition comes last and has no count here.
  for (size_t count : {set.rooms.size(), set.lights.size(), set.probes.size(), set.doorways.size()})
    out.put32(static_cast<uint32_t>(count));
  for (const SSetRoomDesc& room : set.rooms) writeSetRoom(out, room);
  for (const SSetLightDesc& light : set.lights) writeSetLight(out, light);
  for (const SSetProbeDesc& probe : set.probes) writeSetProbe(out, probe);
  for (const SSetDoorwayDesc& doorway : set.doorways) writeSetDoorway(out, doorway);
  writeSetBsp(out, set.bsp);
  return out.bytes();
}

// A whole set file: the tables above with an embedded material, a breaker owning the
// hall's floor, a brush, a sky layer and a navigation mesh; or an empty set.
Bytes setFileSeed(bool full) {
  SSetFileDesc set = describeSeedSet(full);
  if (full) {
    SModelMaterialRef material;
    material.body.textures[0] = "stone.tga";
    set.materials = {material};
    set.streamedTextureMasks = {1};
    SSetBreakerDesc crate;
    crate.name = "crate";
    crate.onBroken = "crate_onBroken";
    crate.breakSound = "smash";
    SSetBreakerPieceDesc intact, damaged;
    damaged.type = 2;
    damaged.level = 1;
    crate.pieces = {intact, damaged};
    // The third number has only the top bit of 16 set. The cast makes it -32768, since 0x8000
    // doesn't fit a signed 16-bit value and braces refuse the narrowing.
    crate.table = {{0, 0, static_cast<int16_t>(0x8000)}, {1, 0, 0}};
    set.breakers = {crate};
    // One brush mesh and one instance of it, both with default contents.
    set.brushMeshes = {SMeshWriterDesc()};
    set.brushInstances = {SSetBrushInstanceDesc()};
    SSkyLayerDesc layer;
    layer.texture = "sky.tga";
    set.sky.layers = {layer};
    // Each letter names a part and each string is a row of cells, so parts a and b meet along a
    // stepped edge.
    set.nav = navMeshFromCells({"aab", "abb"});
  }
  return writeSetFile(set);
}

// A bitmap font as its target takes it: the version (0 to 2 for 1 to 3) and the scale in
// sixteenths as two bytes, then the file after its version line; version 1's range line
// is two bytes more before the rest, and the target writes it back.
Bytes bitmapFontSeed(const SFontDesc& desc) {
  const std::string text = writeFont(desc);
  // Two line ends are passed, so the file's first two lines are dropped and at stands on the
  // third.
  size_t at = text.find('\n') + 1;
  at = text.find('\n', at) + 1;  // past the version line
  Bytes seed = {static_cast<uint8_t>(desc.version - 1), 15};
  // Versions 2 and 3 have no range line to take out, so the rest of the text follows the two bytes
  // unchanged.
  if (desc.version != 1) {
    seed.insert(seed.end(), text.begin() + static_cast<long>(at), text.end());
    return seed;
  }
  size_t range = text.find("// first, last\n", at);
  // The searched comment is 15 characters with its line end, so range + 15 is the start of the
  // numbers' line, and the next line end closes it. Both lines are left out of the seed. If the
  // writer's comment changes, the search text and the 15 must follow.
  size_t chars = text.find('\n', range + 15) + 1;
  // The range is the first byte of the first and last character's text, so the list may not be
  // empty and has to be in code order.
  seed.push_back(static_cast<uint8_t>(desc.chars.front().text[0]));
  seed.push_back(static_cast<uint8_t>(desc.chars.back().text[0]));
  seed.insert(seed.end(), text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(range));
  seed.insert(seed.end(), text.begin() + static_cast<long>(chars), text.end());
  return seed;
}

std::vector<std::pair<std::string, Bytes>> bitmapFontSeeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (int version : {1, 2, 3}) {
    SFontDesc desc = describeAsciiFont(6);
    desc.version = version;
    // Twelve characters keep the seeds short.
    desc.chars.resize(12);
    // Gives the version 3 font one character whose advance is set apart from the rest.
    if (version == 3) desc.chars[2].advance = 9;
    seeds.push_back({"version" + std::to_string(version), bitmapFontSeed(desc)});
  }
  // A font with eleven header values and a negative letter spacing, which the three version seeds
  // leave at their defaults.
  SFontDesc margins = describeAsciiFont(4);
  margins.headerValues = 11;
  margins.letterSpacing = -2;
  seeds.push_back({"eleven_values", bitmapFontSeed(margins)});
  return seeds;
}

// Material references as models and packages hold them: embedded bodies (a zero word,
// then the body) and a name.
std::vector<std::pair<std::string, Bytes>> materialSeeds() {
  SModelMaterialRef plain;
  plain.body.textures[0] = "wall.tga";
  SModelMaterialRef animated;
  animated.body.blendType = 2;
  animated.body.transform.flags = 4 | 16;
  // Two columns and two rows make a sheet of four frames, which the two keys below step through.
  animated.body.transform.frameColumns = 2;
  animated.body.transform.frameRows = 2;
  animated.body.transform.keys = {{1, 0.5f}, {3, 1.0f}};
  animated.body.transform.controllers[1] = {1, 2, 0.0f, 1.0f, 0.5f, 0.0f};
  SModelMaterialRef named;
  // Only the name is set, so this reference stands for a material kept elsewhere, while the two
  // above carry their bodies.
  named.name = "stock\\black";
  std::vector<std::pair<std::string, Bytes>> seeds;
  // make_pair turns the literals, which differ in length, into plain pointers, so the three pairs
  // share a type and fit one list.
  for (const auto& seed : {std::make_pair("plain", plain), std::make_pair("animated", animated),
                           std::make_pair("named", named)}) {
    CBinaryWriter out;
    writeMaterialRef(out, seed.second);
    seeds.push_back({seed.first, out.bytes()});
  }
  return seeds;
}

// Model files: a crate of two render parts, a collision part, a tag and two materials,
// animated over three frames, and an empty model.
std::vector<std::pair<std::string, Bytes>> modelSeeds() {
  SModelWriterDesc crate = describeTriangleModel(1, "stock\\black");
  SModelMaterialRef embedded;
  embedded.body.blendType = 1;
  // Added after the model's first material, so it has index 1, the number the lid uses below.
  crate.materials.push_back(embedded);
  // A copy of the first part with another name and material, so both parts share the same
  // geometry.
  SRenderPartWriterDesc lid = crate.renderParts[0];
  lid.name = "lid";
  lid.materialIndex = 1;
  crate.renderParts.push_back(lid);
  SCollisionWriterDesc hull;
  hull.name = "hull";
  hull.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
  // The numbers index the hull's own three vertices.
  hull.triangles = {{{0, 1, 2}}};
  crate.collisionParts.push_back(hull);
  crate.tagParts = {"muzzle"};
  // Set after the parts are in place, so the three frames apply to the finished crate.
  crate.frameCount = 3;
  return {{"crate", writeModel(crate)}, {"empty", writeModel(SModelWriterDesc())}};
}

// Rasteriser recordings, made by the graphics stand-in's recorder: an empty one, and one
// of a textured, fogged triangle and a line shown by a display copy.
alignas(32) uint8_t s_seedFifo[64 * 1024];
// 8 by 8 texels of four bytes, 256 in all. GX takes texture data from 32-byte boundaries, hence
// the alignment.
alignas(32) uint8_t s_seedTexture[8 * 8 * 4];
alignas(32) uint8_t s_seedFrameBuffer[64];

// Makes two recordings by drawing through GX while the recorder runs. A path starts a recording
// and a null path ends it, so each start needs its stop before the next one.
bool saveRecordingSeeds(const std::string& folder) {
  OSHostUseManualClock(0);
  GXInit(s_seedFifo, sizeof s_seedFifo);
  std::string error;
  // Started and stopped with no drawing between, which gives the empty recording. The stop is
  // tried only if the start worked.
  bool bOk = GXHostRecordRaster((folder + "/empty").c_str(), error) && GXHostRecordRaster(nullptr, error);
  // Started before the second GXInit, so the set-up below is made while the recorder runs.
  bOk = bOk && GXHostRecordRaster((folder + "/triangle_and_line").c_str(), error);
  // The byte wraps at 256: byte 9 is 261 - 256 = 5. Neighbouring bytes differ by 29, so the
  // texture isn't flat.
  for (size_t i = 0; i < sizeof s_seedTexture; ++i) s_seedTexture[i] = static_cast<uint8_t>(i * 29);
  GXInit(s_seedFifo, sizeof s_seedFifo);
  GXSetViewport(0, 0, 64, 48, 0, 1);
  GXSetScissor(0, 0, 64, 48);
  GXSetDispCopySrc(0, 0, 64, 48);
  // Maps pixels to clip space with y pointing down: x = 32 gives 0, and y = 48 gives -1. The
  // vertices below can therefore be given in pixels of the 64 by 48 view.
  Mtx44 ortho = {{2.0f / 64, 0, 0, -1}, {0, -2.0f / 48, 0, 1}, {0, 0, 1, -1}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  // Lighting is off and the material colour comes from the vertex, so the colours sent with the
  // vertices reach the rasteriser unchanged.
  GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXTexObj obj;
  // Repeats across and clamps down. The triangle's corners go to s = 3 and t = 2, past the edge in
  // both directions, so both modes are used.
  GXInitTexObj(&obj, s_seedTexture, 8, 8, GX_TF_RGBA8, GX_REPEAT, GX_CLAMP, 0);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, 0, 0, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  // With a and d zero the stage gives b times c, the texture colour multiplied by the vertex
  // colour.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  // Linear fog from depth 0.1 to 0.9; the triangle and the line are both placed between them.
  GXSetFog(GX_FOG_LIN, 0.1f, 0.9f, 0.0f, 1.0f, GXColor{10, 20, 30, 255});
  // Drops earlier vertex attributes. The three set next fix what each vertex must send: position,
  // colour, then texture coordinate.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const float corners[3][4] = {{2, 2, 0, 0}, {60, 8, 3, 0}, {10, 44, 0, 2}};
  // The count has to equal the vertices sent before GXEnd.
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (const float* c : corners) {
    GXPosition3f32(c[0], c[1], 0.5f);
    GXColor4u8(250, 200, 150, 255);
    GXTexCoord2f32(c[2], c[3]);
  }
  GXEnd();
  GXBegin(GX_LINES, GX_VTXFMT0, 2);
  for (int i = 0; i < 2; ++i) {
    // The line runs from (4, 40) to (54, 10), nearer than the triangle at 0.2 against 0.5.
    GXPosition3f32(4.0f + 50 * i, 40.0f - 30 * i, 0.2f);
    GXColor4u8(0, 255, 0, 255);
    // The line still sends a texture coordinate, because the vertex description is the triangle's.
    GXTexCoord2f32(0, 0);
  }
  GXEnd();
  GXCopyDisp(s_seedFrameBuffer, 1);
  // The stop stands left of the && so that it runs even when an earlier step failed.
  bOk = GXHostRecordRaster(nullptr, error) && bOk;
  GXHostSetDrawing(false);
  if (!bOk) fprintf(stderr, "%s\n", error.c_str());
  return bOk;
}

}  // namespace

// The inside of a camera path's block as the level writer writes it.
Bytes cameraPathSeed(const std::vector<SLevelWriterKey>& keys, int loopType) {
  SLevelWriterText level;
  SLevelWriterActor actor;
  actor.name = "Path";
  actor.className = "CCameraPathActor";
  actor.properties = {{"loopType", std::to_string(loopType)}, {"orientInterpolation", "3"}};
  level.actors.push_back(actor);
  level.pathKeys.push_back({"Path", keys, ""});
  const std::string text = writeLevelText(level);
  // "<Path>" with its line end is 7 characters, so the seed starts just after the opening tag and
  // stops before the closing one. The tag is the actor's name, so a new name means new search
  // texts and perhaps another length.
  const size_t open = text.find("<Path>\n") + 7;
  return bytesOf(text.substr(open, text.find("</Path>\n") - open));
}

// The inside of a line path's block as the level writer writes it.
Bytes linePathSeed(const std::vector<SLevelWriterLineKey>& keys) {
  SLevelWriterText level;
  level.actors.push_back({"Path", "CLinePath", {{"m_bRailSlide", "1"}, {"m_fSpeed", "4"}}});
  // The line keys go through linePathKeys into the same key list that the camera path fills by
  // hand.
  level.pathKeys.push_back(linePathKeys("Path", keys));
  const std::string text = writeLevelText(level);
  const size_t open = text.find("<Path>\n") + 7;
  return bytesOf(text.substr(open, text.find("</Path>\n") - open));
}

int main(int argc, char** argv) {
  // A wrong call returns 2, while a seed that could not be written returns 1 at the end.
  if (argc != 2) {
    fprintf(stderr, "usage: %s <fuzz corpus folder>\n", argv[0]);
    return 2;
  }
  std::string root = argv[1];
  bool bOk = true;
  // &= does not stop at a failure the way && would, so the remaining seeds are still written and
  // the result tells whether each save succeeded.
  bOk &= saveRecordingSeeds(root + "/gx_raster_recording");
  bOk &= save(root + "/camera_path_keys/three_keys",
              cameraPathSeed({{{{"Position", "0, 0, 0"}, {"duration", "2"}, {"focalLength", "20"}}},
                              {{{"Position", "10, 2, 0"}, {"tangentMode", "4"}, {"easeIn", "1"}}},
                              {{{"Position", "10, 0, 10"}, {"Orient", "90, 10, 0"}, {"focalLength", "80"}}}},
                             0));
  // Both keys use the same tangent mode and the path has loop type 1, where the seed above mixes
  // its keys' properties and has 0. The key name carries its own quotes.
  bOk &= save(root + "/camera_path_keys/looping_line",
              cameraPathSeed({{{{"Position", "0, 0, 0"}, {"tangentMode", "3"}, {"orientationFollowPath", "true"}}},
                              {{{"Position", "5, 0, 0"}, {"tangentMode", "3"}, {"keyName", "\"B\""}}}},
                             1));
  bOk &= save(root + "/line_path_keys/three_keys",
              linePathSeed({{"Gate", {0, 0, 0}, {-90, 0, 0}}, {"Keeper", {-28, 0, 0}, {8, 0, 0}},
                            {"Well", {-26, 0, 14}, {172, 0, 0}}}));
  bOk &= save(root + "/line_path_keys/one_key", linePathSeed({{"Only", {1, 2, 3}, {0, 45, 10}}}));
  bOk &= save(root + "/level_list/two_levels", bytesOf(writeLevelList({"Level9Boss.lvl", "Level1.lvl"})));
  // Line ends of two characters, a blank entry, a name in other letter case and one called
  // missing, in a single list.
  bOk &= save(root + "/level_list/crlf_blank_missing",
              bytesOf(writeLevelList({"level1.LVL", "", "Missing.lvl", "Level9Boss.lvl"}, "\r\n")));
  // One name of 600 characters before an ordinary one, so a reader meets a very long line and then
  // has to go on.
  bOk &= save(root + "/level_list/long_line", bytesOf(writeLevelList({std::string(600, 'L'), "Level1.lvl"})));
  bOk &= save(root + "/credits_file/sections",
              bytesOf(writeCredits({creditsHeader(0, "$Credits_Title"), creditsHeader(120, "$Credits_DevelopedBy"),
                                    creditsRow(38, "Ada Ashdown", "$Credits_Lead"), creditsRow(0, "", ""),
                                    creditsRow(0, "", "Only Right"), creditsBlank()})));
  // A name of 300 characters, a title with a bar in it, and spacings of 1000 and 1001, with
  // two-character line ends.
  bOk &= save(root + "/credits_file/crlf_long_bad",
              bytesOf(writeCredits({creditsRow(0, std::string(300, 'x'), "y"), creditsHeader(1000, "a | b"),
                                    creditsRow(1001, "a", "b")}, "\r\n")));
  SPhysObjectStateDesc alive;
  // The total matches the two components' 10 and 4.
  alive.hitPoints = 14.0f;
  alive.pos = {{1, 2, 3, 0}};
  alive.components = {{1, 0, 10.0f}, {1, 2, 4.0f}};
  alive.partStatus = {3, 8};
  // A copy of the living crate, so it keeps the position and the total of 14; the death flag, the
  // components and the part states are what differ.
  SPhysObjectStateDesc dead = alive;
  dead.dieCalled = 1;
  dead.components = {{0, 1, 0.0f}, {0, 1, 0.0f}};
  dead.partStatus = {4, 4};
  bOk &= save(root + "/physics_object_state/alive", writePhysicsObjectState(alive));
  bOk &= save(root + "/physics_object_state/dead", writePhysicsObjectState(dead));
  for (int32_t state : {0, 2, 3}) {
    SLineTrapStateDesc trap;
    trap.state = state;
    trap.originalPos = {{12.0f, 0.5f, -3.0f}};
    bOk &= save(root + "/line_trap_state/state" + std::to_string(state), writeLineTrapState(trap));
  }
  for (int32_t phase : {-1, 0, 9, 15, 20}) {
    SSyrelleSkorvaStateDesc boss;
    boss.phase = phase;
    // Health rises with the phase: -1 gives 250 and 20 gives 5500.
    boss.health = 250.0f * static_cast<float>(phase + 2);
    // One is added in the name so that phase -1 becomes "phase0" and no file name holds a minus
    // sign.
    bOk &= save(root + "/disc_boss_state/phase" + std::to_string(phase + 1), writeSyrelleSkorvaState(boss));
  }
  SSyrelleSkorvaStateDesc finished;
  finished.phase = 18;
  finished.health = 0.0f;
  finished.done = 1;
  bOk &= save(root + "/disc_boss_state/finished", writeSyrelleSkorvaState(finished));
  SSyrelleSkorvaStateDesc cut;
  cut.phase = 7;
  cut.truncateTo = 6;
  bOk &= save(root + "/disc_boss_state/cut_in_health", writeSyrelleSkorvaState(cut));
  SBrainFileDesc sampleBrain;
  sampleBrain.nDefaultAction = 0;
  sampleBrain.actions = {{"Idle", 1.0f, 1.0f, 0.0f, 1.0f, {{"Hero", 1, 1.0f}}, {}}};
  bOk &= save(root + "/brain_file/sample_active", writeBrainFile(sampleBrain));
  SBrainFileDesc fullBrain;
  // Index 1 is the second action, Wait. Attack's adjustments name actions 1, -1 and 5, and with
  // two actions only the first of those exists.
  fullBrain.nDefaultAction = 1;
  fullBrain.actions = {{"Attack", 2.0f, 3.0f, 1.5f, 0.5f, {{"Hero", 1, 0.75f}, {"MyHealth", 0, 2.0f}, {"Nowhere", 1, 1.0f}},
                        {{1, 0.25f}, {-1, 1.0f}, {5, 1.0f}}},
                       {"Wait", 1.0f, 1.0f, 0.0f, 1.0f, {{"Self", 0, 0.5f}}, {{0, -1.0f}}}};
  bOk &= save(root + "/brain_file/two_actions", writeBrainFile(fullBrain));
  SBrainFileDesc manyBrain;
  // Twenty actions with neither conditions nor adjustments, a long list of the smallest entries.
  for (int i = 0; i < 20; ++i) manyBrain.actions.push_back({"Action" + std::to_string(i), 1.0f, 1.0f, 0.0f, 1.0f, {}, {}});
  bOk &= save(root + "/brain_file/twenty_actions", writeBrainFile(manyBrain));
  bOk &= save(root + "/user_data/empty", writeUserData({}));
  // The "odd" item is built by hand with type number 7, as the helpers only make texts, ints and
  // floats. The last item has a name but an empty text.
  bOk &= save(root + "/user_data/mixed",
              writeUserData({userDataText("voice", "line_07"), userDataInt("radius", 12), userDataFloat("slow", 0.5f),
                             SUserDataWriterItem{"odd", 7, "", 0, 0.0f}, userDataText("empty", "")}));
  bOk &= save(root + "/package/end_only", writePackage({}));
  // Three contents of different lengths (5, 40 and 70 bytes) with the first tag used twice.
  bOk &= save(root + "/package/chunks", writePackage({{"1tex", "tex\\a", bytesOf("12345")},
                                                      {"_mat", "mat\\b", Bytes(40, 'm')},
                                                      {"1tex", "tex\\c", Bytes(70, 't')}}));
  bOk &= save(root + "/package/unknown_tag", writePackage({{"zzzz", "odd", bytesOf("1")}}));
  for (int version : {3, 4, 5}) {
    SPodWriterHeader header;
    header.version = version;
    header.priority = 5;
    // Only the version 5 pod names a following pod.
    header.nextPod = version == 5 ? "next.pod" : "";
    bOk &= save(root + "/pod_mount/version" + std::to_string(version), writePod(header, podEntries()).bytes);
  }
  SPodWriterHeader empty;
  bOk &= save(root + "/pod_mount/empty", writePod(empty, {}).bytes);
  // This header is changed and used again for the seeds below, so the order of the lines matters:
  // a setting stays until it is put back.
  SSaveFileWriterHeader saveHeader = {"Title", "Second", "Chapter 2", Bytes(2048, 7), 0x12345678, -1, false};
  bOk &= save(root + "/save_file/good", writeSaveFile(saveHeader, Bytes(300, 's')));
  bOk &= save(root + "/save_file/empty_data", writeSaveFile(saveHeader, Bytes()));
  saveHeader.bBadCrc = true;
  bOk &= save(root + "/save_file/bad_crc", writeSaveFile(saveHeader, Bytes(40, 'c')));
  // Put back so that the next seed is wrong only in its length.
  saveHeader.bBadCrc = false;
  // The header claims 5000 bytes of data while 100 follow.
  saveHeader.dataLength = 5000;
  bOk &= save(root + "/save_file/cut_short", writeSaveFile(saveHeader, Bytes(100, 'd')));
  {
    // The game's save file: only its start is given (the target zero-fills the rest), so a
    // seed holds slot 0's header and state stream.
    SGameSaveState checkpoint;
    checkpoint.missions = {{3, 1}, {2, 0}};
    checkpoint.heroName = "hero";
    checkpoint.actors = {{"crate", 0x1234, Bytes(8, 1)}};
    SGameSaveSlot slot;
    slot.bInUse = slot.bHasState = true;
    slot.state = writeGameSaveState(checkpoint);
    // The slot's state stream starts 54 bytes in, so the seed ends right after its last byte. The
    // sum uses this state's size and must be worked out again when the state changes, as it is
    // below.
    const size_t stateEnd = 54 + slot.state.size();
    const Bytes good = writeGameSaveSlot(slot);
    bOk &= save(root + "/game_save_slots/checkpoint", Bytes(good.begin(), good.begin() + long(stateEnd)));
    checkpoint.heroName = "";
    checkpoint.actors.clear();
    // The slot keeps its own copy of the bytes, so a change to the checkpoint counts only after it
    // is written again.
    slot.state = writeGameSaveState(checkpoint);
    const Bytes noHero = writeGameSaveSlot(slot);
    bOk &= save(root + "/game_save_slots/no_actors", Bytes(noHero.begin(), noHero.begin() + long(54 + slot.state.size())));
    slot.bBadCrc = true;
    const Bytes badCrc = writeGameSaveSlot(slot);
    // The first 200 bytes are enough here, since the header comes first.
    bOk &= save(root + "/game_save_slots/bad_crc", Bytes(badCrc.begin(), badCrc.begin() + 200));
    slot.bBadCrc = false;
    // Claims a larger state than the slot was given; the state bytes themselves are unchanged.
    slot.stateSize = 40000;
    const Bytes oversized = writeGameSaveSlot(slot);
    bOk &= save(root + "/game_save_slots/oversized_state", Bytes(oversized.begin(), oversized.begin() + 200));
    checkpoint.version = 6;
    // Taken back from 40000, so that the old version number is the only odd thing in the next
    // seed.
    slot.stateSize = -1;
    slot.state = writeGameSaveState(checkpoint);
    const Bytes oldVersion = writeGameSaveSlot(slot);
    bOk &= save(root + "/game_save_slots/old_version", Bytes(oldVersion.begin(), oldVersion.begin() + long(54 + slot.state.size())));
  }
  bOk &= save(root + "/save_banner_texture/picture",
              writeBannerTexture({{"nw4r_tex", Bytes(16, 1), -1}, {"nw4r_txd", Bytes(0x6000, 0x5A), -1}}));
  bOk &= save(root + "/save_banner_texture/icon_only", writeBannerTexture({{"nw4r_txd", Bytes(4608, 0xA5), -1}}));
  // The last field is 0 here and -1 in the two seeds above, with the same 16 bytes as the first
  // block of "picture".
  bOk &= save(root + "/save_banner_texture/zero_block", writeBannerTexture({{"nw4r_tex", Bytes(16, 1), 0}}));
  bOk &= save(root + "/sound_bank/empty", writeSoundBankChunk(writeSoundBank("Empty.bnk", {})));
  // The second event has the largest 32-bit number.
  bOk &= save(root + "/sound_bank/events",
              writeSoundBankChunk(writeSoundBank("Level1.bnk", {{"Door_Open", 700}, {"Wind", 0xFFFFFFFFu}})));
  // Texture files from their format record on: the target writes the version and an empty
  // dependency list itself.
  const struct {
    const char* szName;
    // nCut is how many bytes are taken off the end of the payload; only "short" uses it.
    int nType, nWidth, nHeight, nMips, nCut;
  } textures[] = {{"gc32", 17, 8, 8, 1, 0},   {"paletted", 18, 16, 8, 0, 0}, {"indexed_opacity", 2, 8, 4, 1, 0},
                  {"dxt1_refused", 43, 8, 8, 0, 0}, {"short", 3, 8, 2, 2, 3}};
  for (const auto& t : textures) {
    STextureFileDesc desc = patternTextureFile(t.nType, t.nWidth, t.nHeight, t.nMips);
    // DXT1 packs 4 by 4 texels into 8 bytes, so 8 by 8 texels need four blocks, 32 bytes.
    if (t.nType == 43) desc.payload.assign(32, 0x3C);
    // Done after the payload is final. The sizes in the description stay as they were, so "short"
    // promises three bytes more than it has.
    desc.payload.resize(desc.payload.size() - static_cast<size_t>(t.nCut));
    const Bytes file = writeTextureFile(desc);
    // The first 24 bytes are the version and the empty dependency list; a dependency in the
    // description would move the start.
    bOk &= save(root + "/texture_file/" + t.szName, Bytes(file.begin() + 24, file.end()));
  }
  bOk &= save(root + "/water_file/two_frames", writeWaterFile(patternWaterFile(2, 8)));
  // No frames means no samples, so the file is only its header.
  bOk &= save(root + "/water_file/still", writeWaterFile(patternWaterFile(0, 4)));
  for (const auto& seed : physicsDefSeeds()) bOk &= save(root + "/physics_def_file/" + seed.first, seed.second);
  for (const auto& seed : softBodySeeds()) bOk &= save(root + "/soft_body_file/" + seed.first, seed.second);
  // Cloth files of every line format, and a character info with rules of every kind.
  for (int version = 0; version <= 17; ++version) {
    const std::string text = writeClothText(twoBoneClothStrip(version));
    bOk &= save(root + "/cloth_file/strip_v" + std::to_string(version), Bytes(text.begin(), text.end()));
  }
  SCharacterInfoDesc info = keeperCharacterInfo();
  info.variants[0].modelName = "figure.bfm";
  // The model name is set before the copy, so both variants have it; then the second gets its own
  // name and materials.
  info.variants.push_back(info.variants[0]);
  info.variants[1].name = "second";
  info.variants[1].materials = {{"", "skin"}};
  bOk &= save(root + "/character_info_file/two_variants", writeCharacterInfo(info));
  // Variant records: every field in use (materials and a decal the target's disc holds),
  // and the keeper's plain one.
  bOk &= save(root + "/character_info_variant/dressed", writeCharacterVariant(dressedCharacterVariant()));
  bOk &= save(root + "/character_info_variant/plain", writeCharacterVariant(keeperCharacterInfo().variants[0]));
  // Animation files of the oldest, the two-word and the current header, with every key
  // kind; skeletons of every node kind (raw nodes play the scratch disc's file) and of one
  // bone, and a transition table.
  for (int version : {3, 4, 7})
    bOk &= save(root + "/animation_file/every_kind_v" + std::to_string(version),
                writeAnimationFile(everyKeyKindAnimationFile(version)));
  bOk &= save(root + "/skeleton_file/every_kind", writeSkeletonFile(everyNodeKindSkeletonFile("every.ani")));
  // A single bone whose parent is -1, so it is the root.
  SSkeletonFileDesc single = skeletonOfBones({"root"}, {-1});
  single.animations = {hierarchyNode("rest", {}, -1)};
  bOk &= save(root + "/skeleton_file/one_bone", writeSkeletonFile(single));
  STransitionTableDesc table;
  // Each row starts with the animation being left and then has a cell for each animation that can
  // follow, in the same order in both rows.
  table.rows = {{{"idle", 0.2f, 0.3f}, {{"idle", 0.0f, 0.0f}, {"walk", 0.25f, 0.5f}}},
                {{"walk", 0.4f, 0.6f}, {{"idle", 0.5f, 0.75f}, {"walk", 0.0f, 0.0f}}}};
  bOk &= save(root + "/skeleton_file/table", writeTransitionTable(table));
  for (const auto& seed : deformableModelSeeds())
    bOk &= save(root + "/deformable_model_file/" + seed.first, seed.second);
  for (const auto& seed : effectFileSeeds()) bOk &= save(root + "/effect_file/" + seed.first, seed.second);
  SSkyBlockDesc sky;
  // One layer for each kind from 1 to 5, with the same texture and star count whatever the kind.
  for (int kind = 1; kind <= 5; ++kind) {
    SSkyLayerDesc layer;
    layer.kind = kind;
    layer.texture = "sky.tga";
    layer.stars = 16;
    sky.layers.push_back(layer);
  }
  bOk &= save(root + "/sky_block/every_kind", writeSkyBlock(sky));
  bOk &= save(root + "/sky_block/empty", writeSkyBlock(SSkyBlockDesc()));
  // Navigation blocks: a corridor of two parts, a bumpy grid with holes and separate
  // components, one with sub-records and records, and an empty one.
  bOk &= save(root + "/nav_mesh_block/corridor", writeNavMeshBlock(navMeshFromCells({"aaaabbbb"})));
  SNavMeshWriterDesc grid = navMeshFromCells({"aab.c", "a.bbc", "aa..c", "dddd."}, 1.0f);
  // Vertices are flat triples of x, y and z. This raises y by a quarter of x, so a point at x = 4
  // goes up by 1 and the ground slopes.
  for (size_t i = 0; i + 2 < grid.vertices.size(); i += 3) grid.vertices[i + 1] += 0.25f * grid.vertices[i];
  // Parts 0 and 1 are used by index, so the cells above must give at least two.
  grid.parts[0].subRecords = {{1, 2, 3, 4}};
  grid.parts[1].terrainType = 2 | 8;
  grid.auxiliary = {{1, 2, 3, 4, 5, 6, 7}};
  bOk &= save(root + "/nav_mesh_block/grid", writeNavMeshBlock(grid));
  bOk &= save(root + "/nav_mesh_block/empty", writeNavMeshBlock(SNavMeshWriterDesc()));
  SBvtTreeDesc tree;
  for (int i = 0; i < 40; ++i) {
    // Eight columns and five rows of triangles: number 10 is in column 2, row 1, at x = -4, z =
    // -3. The last field cycles through 0, 1 and 2.
    const float x = static_cast<float>(i % 8) * 2.0f - 8.0f, z = static_cast<float>(i / 8) * 2.0f - 5.0f;
    tree.tris.push_back({{{x, 0.0f, z}, {x, 0.0f, z + 2.0f}, {x + 2.0f, 0.0f, z}}, 0x3Fu, i % 3});
  }
  bOk &= save(root + "/triangle_tree/floor", writeBoundingVolumeTree(tree));
  bOk &= save(root + "/triangle_tree/empty", writeBoundingVolumeTree(SBvtTreeDesc()));
  bOk &= save(root + "/set_tables/two_rooms", setTablesSeed(true));
  bOk &= save(root + "/set_tables/empty", setTablesSeed(false));
  bOk &= save(root + "/set_file/two_rooms", setFileSeed(true));
  bOk &= save(root + "/set_file/empty", setFileSeed(false));
  // Subtitle sets without their version and empty dependency list (the target adds them).
  SSubtitleSetDesc subtitles;
  SSubtitleDesc line;
  line.texts = {"Hello", "Bonjour", "Ciao", "Hola", "Hallo"};
  line.start = 1.0f;
  line.end = 3.5f;
  subtitles.subtitles = {line, line};
  // The second line starts at 3.0 while the first lasts to 3.5, so the two overlap for half a
  // second.
  subtitles.subtitles[1].start = 3.0f;
  subtitles.subtitles[1].end = 6.0f;
  const Bytes subtitleFile = writeSubtitleSet(subtitles);
  // The same 24 bytes are left off as for the texture files.
  bOk &= save(root + "/subtitle_set/two_lines", Bytes(subtitleFile.begin() + 24, subtitleFile.end()));
  const Bytes noSubtitles = writeSubtitleSet(SSubtitleSetDesc());
  bOk &= save(root + "/subtitle_set/none", Bytes(noSubtitles.begin() + 24, noSubtitles.end()));
  bOk &= save(root + "/movie_file/silent", writeMovie(makeMovieDesc(3)));
  bOk &= save(root + "/movie_file/stereo", writeMovie(makeMovieDesc(2, 6, 2)));
  // The programs are text, so they are turned into bytes here; the other lists already hold bytes.
  for (const auto& seed : ostrelSeeds()) bOk &= save(root + "/ostrel_program/" + seed.first, bytesOf(seed.second));
  for (const auto& seed : cinematSeeds()) bOk &= save(root + "/cinemat_file/" + seed.first, seed.second);
  for (const auto& seed : vectorMovieSeeds()) bOk &= save(root + "/vector_movie/" + seed.first, seed.second);
  for (const auto& seed : bitmapFontSeeds()) bOk &= save(root + "/bitmap_font/" + seed.first, seed.second);
  for (const auto& seed : materialSeeds()) bOk &= save(root + "/material_file/" + seed.first, seed.second);
  for (const auto& seed : modelSeeds()) bOk &= save(root + "/model_file/" + seed.first, seed.second);
  // Printed once after all the seeds were tried, so one failed save doesn't hide the others'
  // results.
  if (!bOk) fprintf(stderr, "could not write every seed under %s\n", root.c_str());
  return bOk ? 0 : 1;
}
