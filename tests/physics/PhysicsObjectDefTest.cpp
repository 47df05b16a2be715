// Physics definition files: writer-made ".phys2b" files load with their fields in place
// (definitions in reverse slot order, sub-definitions, property records), cache their
// models, boxes, convex parts and gib chunk lists, and stay cached by name up to 256
// files; bad files (versions, a cut at any point, counts and indices out of range) are
// refused with a message and nothing is cached.
#include "core/StrList.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "io/MemoryStream.h"
#include "physics/PhysicsObjectDef.h"
#include "render/ChunkList.h"
#include "render/Model.h"
#include "render/ModelInstance.h"
#include "tests/render/MaterialFixture.h"
#include "tools/ModelWriter.h"
#include "tests/TestPaths.h"
#include "tools/PhysicsDefWriter.h"

#include <filesystem>
#include <fstream>

namespace {

// A model of two render parts (boxes (0..1)^3 and (-2..0, 0..1, 0..1)) and one collision
// part of four vertices and two triangles.
SModelWriterDesc physCrateModel() {
  SModelWriterDesc desc;
  desc.materials.resize(1);  // embedded
  SCollisionWriterDesc hull;
  hull.name = "hull";
  // The fourth vertex is the only one with a 3 in it, and the last triangle ends on index 3. The
  // convex part test looks for both to see that the whole hull arrived.
  hull.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 3}}};
  hull.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
  desc.collisionParts.push_back(hull);
  SRenderPartWriterDesc lid;
  lid.name = "lid";
  lid.mesh.box = {{0, 0, 0, 1, 1, 1}};
  SRenderPartWriterDesc side;
  side.name = "side";
  side.mesh.box = {{-2, 0, 0, 0, 1, 1}};
  // Parts are numbered across both kinds: the render parts are 0 and 1, and the collision part
  // follows as 2. Any part index of 3 is therefore out of range.
  desc.renderParts = {lid, side};
  return desc;
}

// A debris definition "lid" first in the file, then the main definition "crate", whose
// second component becomes a loose "lid".
SPhysFileDesc physCrateFile() {
  SPhysFileDesc desc = crateFileDesc();
  // One set of two gibs, each a model index followed by a part index: part 1 and then part 0 of
  // model 0.
  desc.gibSets = {{{0, 1}, {0, 0}}};
  // Copied before the changes below, so "lid" keeps the single component of the plain crate file.
  SPhysDefinitionDesc lid = desc.records[0];
  lid.name = "lid";
  lid.propertiesIndex = 1;
  SPhysDefinitionDesc& crate = desc.records[0];
  crate.components.resize(2);
  crate.components[0].hitPoints = 25.0f;
  crate.components[0].extraValue1 = 11;
  crate.components[0].extraValue2 = 22;
  crate.components[0].gibSetIndex = 0;
  crate.components[0].componentPropertiesIndex = 1;
  crate.components[0].flags = 6;
  crate.components[0].neighbours = {1};
  // Upper case on purpose: names of definitions are matched without regard to case.
  crate.components[1].subDefinition = "LID";
  crate.components[1].neighbours = {0};
  crate.logicalParts.resize(2);
  crate.logicalParts[1].componentIndex = 1;
  crate.logicalParts[1].mass.mass = 3.0f;
  // Logical part 1 shows part 1 of model 0, the side box.
  crate.renderParts.push_back({1, 0, 1});
  crate.defValue = 2.5f;
  crate.mass.mass = 7.0f;
  crate.mass.centre = {{0.0f, 0.5f, 0.0f}};
  crate.defValue2 = 1;
  // The list copies both records before the old vector, which crate refers to, is replaced. The
  // reference must not be used after this.
  desc.records = {lid, crate};
  // Record 0 keeps its defaults and record 1 gets values that differ from them, so a field that is
  // skipped on loading shows up.
  desc.properties.resize(2);
  desc.properties[1].gibChance = 0.25f;
  desc.properties[1].names[0] = "";        // soundName1
  desc.properties[1].names[1] = "sparks";  // effectName1
  desc.properties[1].soundName7 = "crate_break";
  desc.properties[1].flags = 0x6;
  desc.properties[1].value6 = 4.0f;
  desc.properties[1].shakeValues[5] = 9.0f;
  return desc;
}

// Runs only the parser on bytes in memory, without the disc and the file cache. Problems with
// models and parts do not show here, as they are found when getPhysicsFile caches the file.
bool loadPhysBytes(CPhysicsFile& file, const Bytes& bytes, String& error) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  return file.loadBinary(stream, error);
}

// Puts the crate model on a test disc, so that definitions naming it can be cached. TearDown drops
// the physics files before the model cache, because they hold pointers to its models.
class PhysicsDefFiles : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    CModelCache::init();
    m_disc.write("models/crate.smb", writeModel(physCrateModel()));
  }
  void TearDown() override {
    resetPhysicsManager();
    CModelCache::kill();
    CMaterialFixture::TearDown();
  }
  // The name carries the trailing "b" of the binary file, while getPhysicsFile is asked for the
  // name without it.
  void writePhys(const std::string& name, const SPhysFileDesc& desc) {
    m_disc.write("physics/" + name, writePhysicsDefFile(desc));
  }

  DynamicString m_error;
  CStrList m_warnings;
};

}  // namespace

TEST_F(PhysicsDefFiles, AFileLoadsWithItsDefinitionsInReverseSlotOrderAndIsCachedByName) {
  writePhys("props/crate.phys2b", physCrateFile());
  CPhysicsFile* file = getPhysicsFile("props\\crate.phys2", m_error, m_warnings);
  ASSERT_NE(file, nullptr) << static_cast<const char*>(m_error);
  EXPECT_STREQ(file->name, "props\\crate.phys2") << "the name as requested";
  // The cache ignores case, so another spelling returns the same object and adds no entry.
  EXPECT_EQ(getPhysicsFile("PROPS\\Crate.PHYS2", m_error, m_warnings), file);
  EXPECT_EQ(physicsFileCacheCount, 1);
  // Definition 0 is the main one, and since slots are filled in reverse it is the last record in
  // the file.
  EXPECT_EQ(getPhysicsObjectDefinition("props\\crate.phys2", m_error, m_warnings), &file->getDefinition(0));

  ASSERT_EQ(file->getDefinitionCount(), 2);
  CPhysicsObjectDefinition& crate = file->getDefinition(0);
  CPhysicsObjectDefinition& lid = file->getDefinition(1);
  EXPECT_STREQ(crate.name, "crate");
  EXPECT_STREQ(lid.name, "lid");
  EXPECT_EQ(file->findObjectByName("LID"), 1);
  EXPECT_EQ(crate.file, file);
  EXPECT_EQ(lid.propertiesIndex, 1);
  ASSERT_EQ(crate.components.n(), 2);
  const CPhysicsObjectComponent& first = crate.components[0];
  EXPECT_EQ(first.subDefinition, nullptr);
  // The name is resolved to a pointer into the same file, so it is valid only as long as the file
  // is.
  EXPECT_EQ(crate.components[1].subDefinition, &lid);
  EXPECT_EQ(first.hitPoints, 25.0f);
  EXPECT_EQ(first.extraValue1, 11);
  EXPECT_EQ(first.extraValue2, 22) << "stored before the gib set index";
  EXPECT_EQ(first.gibSetIndex, 0);
  EXPECT_EQ(first.componentPropertiesIndex, 1);
  EXPECT_EQ(first.getAnchorType(), 2);
  EXPECT_EQ(first.neighbourCount, 1);
  EXPECT_EQ(first.neighbours[0], 1);
  EXPECT_EQ(crate.logicalParts[1].mass.mass, 3.0f);
  EXPECT_EQ(crate.defValue, 2.5f);
  EXPECT_EQ(crate.mass.mass, 7.0f);
  EXPECT_EQ(crate.mass.centre[1], 0.5f);
  EXPECT_EQ(crate.mass.inertia[5], 1.0f);
  EXPECT_EQ(crate.defValue2, 1);
  ASSERT_EQ(crate.collisionParts.n(), 1);
  EXPECT_EQ(crate.collisionParts[0].geom.m_eKind, eGeomTypeBox);

  // Boxes: render part 0 is the lid box, render part 1 the side box; the collision box
  // (2 x 1 x 1 raised by 1) goes to logical part 0 as well.
  EXPECT_EQ(crate.logicalParts[0].partFlags, 3);
  EXPECT_EQ(crate.logicalParts[1].partFlags, 1);
  EXPECT_EQ(crate.components[1].bounds.min, CVector(-2.0f, 0.0f, 0.0f));
  // The lid box spans (0..1)^3 and the collision box x -1..1, y 0.5..1.5, z -0.5..0.5. Their union
  // runs from (-1, 0, -0.5) to (1, 1.5, 1).
  EXPECT_EQ(crate.components[0].bounds.min, CVector(-1.0f, 0.0f, -0.5f));
  EXPECT_EQ(crate.components[0].bounds.max, CVector(1.0f, 1.5f, 1.0f));
  // The definition's box joins those of its components: x comes from the side box and z from the
  // collision box.
  EXPECT_EQ(crate.bounds.min, CVector(-2.0f, 0.0f, -0.5f));

  // The gib model gets its chunk list.
  ASSERT_EQ(file->getModelCount(), 1);
  ASSERT_NE(file->getModel(0).model, nullptr);
  ASSERT_NE(file->getModel(0).chunks, nullptr);
  EXPECT_EQ(file->getModel(0).chunks->m_poModel, file->getModel(0).model);
  EXPECT_EQ(file->getGibSet(0).gibs.n(), 2);

  ASSERT_EQ(file->getPropertiesCount(), 2);
  const CPhysicsObjectProperties& p = file->getProperties(1);
  EXPECT_EQ(p.gibChance, 0.25f);
  EXPECT_STREQ(p.effectName1, "sparks");
  HSound expected;
  expected.find("crate_break");
  // Handles are compared by event id, because the name that was looked up first is not kept in the
  // handle under test.
  EXPECT_EQ(p.sound1.getEventId(), expected.getEventId()) << "the seventh name fills the first sound";
  EXPECT_EQ(p.m_nFlags, 0x6u);
  EXPECT_EQ(p.m_fValue6, 4.0f);
  EXPECT_EQ(p.m_fCameraShakeSpeed, 9.0f);
  // A missing effect costs only warnings and a placeholder, and the file still loads.
  ASSERT_EQ(m_warnings.getCount(), 2);
  EXPECT_STREQ(m_warnings[0], "LUMIVEX: *ERROR* 'sparks.lxb' was NOT FOUND! - using placeholder.");
  EXPECT_STREQ(m_warnings[1], "Can't cache 'sparks'.  Can't open 'sparks.lxb'");
}

TEST_F(PhysicsDefFiles, APropertiesRecordStartsFromItsDefaults) {
  // Built without any file, so these are the constructor's own values.
  CPhysicsObjectProperties p;
  EXPECT_EQ(p.m_nFlags, 0x1u);
  EXPECT_EQ(p.m_fValue6, -1.0f);
  EXPECT_EQ(p.m_fDamageThreshold, 0.0f);
  EXPECT_EQ(p.limitValue, 1e30f);
  EXPECT_EQ(p.gravityScale, 1.0f);
  EXPECT_EQ(p.propertyFlags, 10);
  // Both sound names given: the seventh wins.
  p.soundName1 = "first";
  p.soundName7 = "seventh";
  EXPECT_TRUE(p.cache(m_error, m_warnings));
  HSound seventh;
  seventh.find("seventh");
  EXPECT_EQ(p.sound1.getEventId(), seventh.getEventId());
}

TEST_F(PhysicsDefFiles, AComponentHoldsUpTo27Neighbours) {
  SPhysFileDesc desc = physCrateFile();
  // records[1] is the crate in file order and becomes definition 0 once loaded. Repeating the same
  // valid index is accepted, so only the count is tested here.
  desc.records[1].components[0].neighbours.assign(27, 1);
  CPhysicsFile file;
  ASSERT_TRUE(loadPhysBytes(file, writePhysicsDefFile(desc), m_error)) << static_cast<const char*>(m_error);
  EXPECT_EQ(file.getDefinition(0).components[0].neighbourCount, 27);
  EXPECT_EQ(file.getDefinition(0).components[0].neighbours[26], 1);
}

TEST_F(PhysicsDefFiles, ASubDefinitionMustComeEarlierInTheFile) {
  SPhysFileDesc desc = physCrateFile();
  // With the crate first, "lid" has not been read when the crate asks for it. References are
  // resolved while reading, so only earlier records can be found.
  std::swap(desc.records[0], desc.records[1]);
  writePhys("backwards.phys2b", desc);
  EXPECT_EQ(getPhysicsFile("backwards.phys2", m_error, m_warnings), nullptr);
  EXPECT_STREQ(m_error, "Can't find object def 'LID' referenced by object 'crate'");
  EXPECT_EQ(physicsFileCacheCount, 0);
  // A definition cannot name itself either.
  desc = physCrateFile();
  // The definition being read does not count as found yet, so a reference to itself fails like any
  // unknown name. This also rules out cycles.
  desc.records[1].components[1].subDefinition = "crate";
  CPhysicsFile file;
  EXPECT_FALSE(loadPhysBytes(file, writePhysicsDefFile(desc), m_error));
  EXPECT_STREQ(m_error, "Can't find object def 'crate' referenced by object 'crate'");
}

TEST_F(PhysicsDefFiles, TheCacheHolds256FilesAndThenSaysItIsFull) {
  SPhysFileDesc desc = crateFileDesc();
  // Without models and render parts the many copies need nothing from the disc.
  desc.models.clear();
  desc.records[0].renderParts.clear();
  const Bytes bytes = writePhysicsDefFile(desc);
  for (int i = 0; i < kPhysicsFileCacheSize; ++i) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    // A package hands over the bytes together with the name, so these entries exist in the cache
    // without a file on the disc.
    packageHandler_phy2(0, ("chunk" + std::to_string(i)).c_str(), stream);
  }
  EXPECT_EQ(physicsFileCacheCount, 256);
  CInStreamMemory again(bytes.data(), static_cast<int>(bytes.size()));
  packageHandler_phy2(0, "CHUNK7", again);  // cached already: nothing is read
  EXPECT_EQ(again.tell(), 0);
  EXPECT_NE(getPhysicsFile("chunk255", m_error, m_warnings), nullptr);
  writePhys("another.phys2b", desc);
  // The file itself is good, as the same request succeeds once the cache has been emptied. Entries
  // are not pushed out to make room.
  EXPECT_EQ(getPhysicsFile("another.phys2", m_error, m_warnings), nullptr);
  EXPECT_STREQ(m_error, "Physics object definition cache is full. (256 definitions).");
  resetPhysicsManager();
  EXPECT_EQ(physicsFileCacheCount, 0);
  EXPECT_NE(getPhysicsFile("another.phys2", m_error, m_warnings), nullptr) << static_cast<const char*>(m_error);
}

TEST_F(PhysicsDefFiles, BadFilesAreRefusedWithAMessage) {
  struct SCase {
    const char* szWhat;
    std::function<void(SPhysFileDesc&)> change;
    const char* szError;
  };
  // Each case changes one thing in a file that otherwise loads. records[0] is "lid" and records[1]
  // is "crate", and an index equal to the count is already out of range. A null message accepts
  // any text.
  const SCase cases[] = {
      {"file version", [](SPhysFileDesc& d) { d.versions[0] = 6; },
       "Incorrect file version 6 - current version is 7"},
      {"base version", [](SPhysFileDesc& d) { d.versions[1] = 3; },
       "Incorrect base properties file version 3 - current version is 4"},
      {"properties version", [](SPhysFileDesc& d) { d.versions[2] = 9; },
       "Incorrect properties file version 9 - current version is 5"},
      {"negative properties index", [](SPhysFileDesc& d) { d.records[1].propertiesIndex = -2; },
       "Invalid object def 'crate' properties index '-2'"},
      {"properties index past the records", [](SPhysFileDesc& d) { d.records[1].propertiesIndex = 2; },
       "CPhysicsFile::loadBinary - object def 'crate' properties index 2 of 2"},
      {"28 neighbours", [](SPhysFileDesc& d) { d.records[1].components[0].neighbours.assign(28, 1); },
       "CPhysicsObjectDefinition::loadBinary - object def 'crate' component 0: 28 neighbours, more than 27"},
      {"neighbour count alone", [](SPhysFileDesc& d) { d.records[1].components[0].neighbourCountOverride = 0x40000000; },
       "CPhysicsObjectDefinition::loadBinary - object def 'crate' component 0: 1073741824 neighbours, more than 27"},
      {"neighbour index", [](SPhysFileDesc& d) { d.records[1].components[0].neighbours = {2}; },
       "CPhysicsFile::loadBinary - object def 'crate' component neighbour 0: index 2 of 2"},
      {"component properties", [](SPhysFileDesc& d) { d.records[1].components[1].componentPropertiesIndex = 5; },
       "CPhysicsFile::loadBinary - object def 'crate' component properties 1: index 5 of 2"},
      {"gib set", [](SPhysFileDesc& d) { d.records[1].components[1].gibSetIndex = 1; },
       "CPhysicsFile::loadBinary - object def 'crate' component gib set 1: index 1 of 1"},
      {"gib model", [](SPhysFileDesc& d) { d.gibSets[0][1].first = 1; },
       "CPhysicsFile::loadBinary - gib set 0 gib 1: model 1 part 0 of 1 models"},
      {"logical part component", [](SPhysFileDesc& d) { d.records[1].logicalParts[1].componentIndex = -1; },
       "CPhysicsFile::loadBinary - object def 'crate' logical part component 1: index -1 of 2"},
      {"render part logical part", [](SPhysFileDesc& d) { d.records[1].renderParts[1].logicalPartIndex = 2; },
       "CPhysicsFile::loadBinary - object def 'crate' render part logical part 1: index 2 of 2"},
      {"render part model", [](SPhysFileDesc& d) { d.records[1].renderParts[0].modelIndex = -1; },
       "CPhysicsFile::loadBinary - object def 'crate' render part model 0: index -1 of 1"},
      {"collision part logical part", [](SPhysFileDesc& d) { d.records[0].collisionParts[0].logicalPartIndex = 1; },
       "CPhysicsFile::loadBinary - object def 'lid' collision part logical part 0: index 1 of 1"},
      {"collision part model", [](SPhysFileDesc& d) { d.records[0].collisionParts[0].modelIndex = 1; },
       "CPhysicsFile::loadBinary - object def 'lid' collision part model 0: index 1 of 1"},
      {"geom kind", [](SPhysFileDesc& d) { d.records[0].collisionParts[0].geom.kind = 9; }, nullptr},
  };
  for (const SCase& c : cases) {
    // A fresh description for each case, so that changes do not add up.
    SPhysFileDesc desc = physCrateFile();
    c.change(desc);
    CPhysicsFile file;
    DynamicString error;
    EXPECT_FALSE(loadPhysBytes(file, writePhysicsDefFile(desc), error)) << c.szWhat;
    if (c.szError)
      EXPECT_STREQ(error, c.szError) << c.szWhat;
    else
      EXPECT_STRNE(error, "") << c.szWhat;
    // A refusal leaves no half-read definitions behind, even when the error lies in the second
    // record.
    EXPECT_EQ(file.getDefinitionCount(), 0) << c.szWhat << ": nothing kept";
  }
  // Counts the rest of the file cannot hold are refused before anything is allocated.
  Bytes bytes = writePhysicsDefFile(physCrateFile());
  const size_t modelCountAt = 12 + 20;  // versions, empty dependency list (16 + 1, padded)
  // The count is 1, stored with its lowest byte first. Setting the highest byte makes it
  // 0x7F000001, which is the 2130706433 in the message.
  bytes[modelCountAt + 3] = 0x7F;
  CPhysicsFile file;
  EXPECT_FALSE(loadPhysBytes(file, bytes, m_error));
  EXPECT_STREQ(m_error, "CPhysicsFile::loadBinary - 2130706433 models: more than the file holds");
  // A file without definitions loads, but has no main definition to hand out.
  SPhysFileDesc empty = physCrateFile();
  empty.records.clear();
  writePhys("empty.phys2b", empty);
  // Loading succeeds here, so the error comes from asking for definition 0 and not from the
  // parser.
  EXPECT_EQ(getPhysicsObjectDefinition("empty.phys2", m_error, m_warnings), nullptr);
  EXPECT_STREQ(m_error, "Physics file 'empty.phys2' has no definitions");
}

TEST_F(PhysicsDefFiles, AFileCutAnywhereIsRefusedAndNothingIsCached) {
  const Bytes whole = writePhysicsDefFile(physCrateFile());
  CPhysicsFile full;
  // The whole file must load first, otherwise the refusals below would prove nothing about the
  // cut.
  ASSERT_TRUE(loadPhysBytes(full, whole, m_error)) << static_cast<const char*>(m_error);
  // A step of 3 visits every position within a four-byte word (0, 3, 2, 1), so fields are cut in
  // the middle as well as between each other. The first cut is an empty file.
  for (size_t cut = 0; cut < whole.size(); cut += 3) {
    CPhysicsFile file;
    DynamicString error;
    EXPECT_FALSE(loadPhysBytes(file, Bytes(whole.begin(), whole.begin() + cut), error)) << cut;
    EXPECT_STRNE(error, "") << cut;
    EXPECT_EQ(file.getDefinitionCount(), 0) << cut;
  }
  // The same through the cache, which must not keep an entry for a file it could not read.
  m_disc.write("physics/short.phys2b", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  EXPECT_EQ(getPhysicsFile("short.phys2", m_error, m_warnings), nullptr);
  EXPECT_STRNE(m_error, "");
  EXPECT_EQ(physicsFileCacheCount, 0);
}

TEST_F(PhysicsDefFiles, CachingChecksModelsPartsAndConvexCollisionParts) {
  struct SCase {
    const char* szWhat;
    std::function<void(SPhysFileDesc&)> change;
    const char* szError;  // null: loads
  };
  // Turns the crate's collision part into a convex one, whose shape is taken from a model part and
  // not from the record. That is why it needs both a model and a part handle.
  auto convex = [](SPhysFileDesc& d, int model, int handle) {
    SPhysCollisionPartDesc& part = d.records[1].collisionParts[0];
    part.geom.kind = 6;
    part.modelIndex = model;
    part.collisionPartHandle = handle;
  };
  // Of the model's parts only number 2 is a collision part, so 1 is a render part and 3 lies past
  // the end.
  const SCase cases[] = {
      {"convex without a model", [&](SPhysFileDesc& d) { convex(d, -1, 2); },
       "Invalid model index '-1' for model 'crate'."},
      {"convex handle below the collision parts", [&](SPhysFileDesc& d) { convex(d, 0, 1); },
       "Invalid collision part handle 1 for part"},
      {"convex handle past them", [&](SPhysFileDesc& d) { convex(d, 0, 3); },
       "Invalid collision part handle 3 for part"},
      {"convex part", [&](SPhysFileDesc& d) { convex(d, 0, 2); }, nullptr},
      {"render part past the model's parts", [](SPhysFileDesc& d) { d.records[1].renderParts[1].modelPartIndex = 3; },
       "Invalid part index 3 for model 'crate'."},
      {"gib part past the model's parts", [](SPhysFileDesc& d) { d.gibSets[0][0].second = 3; },
       "Invalid part index 3 for model 'crate'."},
  };
  for (const SCase& c : cases) {
    SPhysFileDesc desc = physCrateFile();
    c.change(desc);
    writePhys("case.phys2b", desc);
    CPhysicsFile* file = getPhysicsFile("case.phys2", m_error, m_warnings);
    if (!c.szError) {
      ASSERT_NE(file, nullptr) << c.szWhat << ": " << static_cast<const char*>(m_error);
      const SGeomInfo& geom = file->getDefinition(0).collisionParts[0].geom;
      EXPECT_EQ(geom.m_nHullVertexCount, 4);
      EXPECT_EQ(geom.m_nHullTriangleCount, 2);
      ASSERT_NE(geom.m_pHullVertices, nullptr);
      // Vertices are stored as a flat run of floats, so index 11 is the z of the fourth one. Index
      // 5 below is the last corner of the second triangle.
      EXPECT_EQ(geom.m_pHullVertices[11], 3.0f);
      EXPECT_EQ(geom.m_pHullIndices[5], 3);
    } else {
      EXPECT_EQ(file, nullptr) << c.szWhat;
      EXPECT_STREQ(m_error, c.szError) << c.szWhat;
    }
    // All cases use the same file name, so the entry of a case that loads has to go before the
    // next one is written.
    resetPhysicsManager();
  }
  struct SNameCase {
    const char* szName;
    const char* szError;
  };
  // The message quotes the name with the "b" added, just as it was opened. Names that step out of
  // the folder or start with a backslash fail like a missing file.
  const SNameCase names[] = {
      {"missing.phys2", "Can't open 'missing.phys2b'"},
      {"..\\models\\crate.phys2", "Can't open '..\\models\\crate.phys2b'"},
      {"\\crate.phys2", "Can't open '\\crate.phys2b'"},
  };
  for (const SNameCase& c : names) {
    EXPECT_EQ(getPhysicsFile(c.szName, m_error, m_warnings), nullptr) << c.szName;
    EXPECT_STREQ(m_error, c.szError);
  }
  // Longer than any usual path: the request must come back with null and nothing more is asked of
  // it.
  const std::string longName(300, 'x');
  EXPECT_EQ(getPhysicsFile(longName.c_str(), m_error, m_warnings), nullptr);
  SPhysFileDesc noModel = physCrateFile();
  // A missing model refuses the file, unlike the missing effect above, which only leaves a
  // warning.
  noModel.models[0] = "nothing_here";
  writePhys("nomodel.phys2b", noModel);
  EXPECT_EQ(getPhysicsFile("nomodel.phys2", m_error, m_warnings), nullptr);
  EXPECT_STRNE(m_error, "");
  EXPECT_EQ(physicsFileCacheCount, 0);
}

TEST_F(PhysicsDefFiles, APackageChunkThatCannotBeReadStopsTheLoad) {
  SPhysFileDesc desc = physCrateFile();
  desc.versions[0] = 8;
  const Bytes bytes = writePhysicsDefFile(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  // A package cannot go on without its chunk, so the handler ends the process where getPhysicsFile
  // would return null. This happens in a child process, and the test itself carries on.
  EXPECT_EXIT(packageHandler_phy2(0, "bad", stream), ::testing::ExitedWithCode(1),
              "Can't cache physics object bad: Incorrect file version 8 - current version is 7");
}

// The sample disc's breakable crate as its maker reads the description and the engine reads
// the file: the crate last (definition 0), each board a chunk definition of its own.
TEST(PhysicsDescription, TheSampleCrateReadsAsFourBoardsThatEachBreakOffAlone) {
  SPhysFileDesc desc;
  ASSERT_TRUE(readPhysicsDescription(std::string(GAME_SOURCE_DIR) + "/sample/disc/physics/crate_boards.phys2b.txt", desc));
  // The text goes through reader, writer and loader in turn, so the test covers the whole path
  // from the maker's description to the engine's objects.
  CPhysicsFile file;
  DynamicString error;
  ASSERT_TRUE(loadPhysBytes(file, writePhysicsDefFile(desc), error)) << static_cast<const char*>(error);
  // Four boards and the crate itself, which is last in the file because its components refer to
  // the boards by name.
  ASSERT_EQ(file.getDefinitionCount(), 5);
  ASSERT_EQ(file.getPropertiesCount(), 1);
  EXPECT_EQ(file.getProperties(0).propertyFlags, 0x6) << "a shadow caster that bursts";
  CPhysicsObjectDefinition& crate = file.getDefinition(0);
  EXPECT_STREQ(crate.name, "crate");
  EXPECT_EQ(crate.defValue, 20.0f) << "the boards' hit points together";
  ASSERT_EQ(crate.components.n(), 4);
  ASSERT_EQ(crate.renderParts.n(), 4);
  ASSERT_EQ(crate.collisionParts.n(), 4);
  // The boards form a chain: each touches the one before and the one after, and the two ends have
  // a single neighbour.
  const std::vector<std::vector<int>> neighbours = {{1}, {0, 2}, {1, 3}, {2}};
  for (int i = 0; i < 4; ++i) {
    const CPhysicsObjectComponent& c = crate.components[i];
    EXPECT_EQ(c.kind, 2) << "board " << i << " breaks off";
    ASSERT_NE(c.subDefinition, nullptr) << "board " << i;
    EXPECT_STREQ(c.subDefinition->name, ("board" + std::to_string(i)).c_str());
    // The loose chunk and the intact crate use the same model part for board i, so its look does
    // not change when it breaks off.
    EXPECT_EQ(c.subDefinition->renderParts[0].modelPartIndex, i) << "the chunk shows its own board";
    EXPECT_EQ(std::vector<int>(c.neighbours, c.neighbours + c.neighbourCount), neighbours[i]);
    EXPECT_EQ(crate.renderParts[i].modelPartIndex, i);
    // Boards are 0.5 apart, with centres at 0.25, 0.75, 1.25 and 1.75.
    EXPECT_FLOAT_EQ(crate.collisionParts[i].geom.m_vOffset.y, 0.25f + 0.5f * static_cast<float>(i));
  }
}

TEST(PhysicsDescription, LinesItCannotReadRefuseTheDescription) {
  const std::filesystem::path path = std::string(GAME_BINARY_DIR) + "/physics-description-test.phys2b.txt";
  const char* const bad[] = {
      "shape crate\n",                                   // no such keyword
      "component 2 5 -\n",                               // a component before any definition
      "flags 12\n",                                      // flags before any property record
      "properties\nflags twelve\n",                     // flags not in hex
      "definition crate 0\ncomponent 2 five -\n",       // hit points not a number
      "definition crate 0\ncomponent 2 5 - 1 x\n",      // a neighbour not a number
      "definition crate 0\nbox 0 2 0.5 2 0 0.25\n",     // an offset cut short
      "definition crate\n",                              // no property record index
  };
  for (const char* text : bad) {
    // The temporary stream closes at the end of the statement, so the text is on disc before it is
    // read back. Each round overwrites the file of the last.
    std::ofstream(path) << text;
    SPhysFileDesc desc;
    // EXPECT and not ASSERT, so that a failure neither hides the remaining texts nor skips
    // removing the file.
    EXPECT_FALSE(readPhysicsDescription(path, desc)) << text;
  }
  std::filesystem::remove(path);
}
