/*
 * Checks that models survive the trip from a writer's description to bytes and back, and that
 * loaded models are shared, posed and drawn as expected. A test takes a small description, often
 * changes one thing in it, turns it into bytes, and loads those either straight from memory or
 * through a file on the fixture's disc. Header faults come back as an error string, while damage
 * inside a nested collision record or an absent material ends the process, so those cases run as
 * death tests. ModelCache and ModelInstance are aliases of the ModelFiles fixture, so their tests
 * also get a freshly initialised static cache. References taken from that cache are given back
 * before TearDown kills it.
 */
#include "render/Model.h"

#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "io/Package.h"
#include "render/DisplayList.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/RenderContext.h"
#include "render/ModelInstance.h"
#include "tests/render/MaterialFixture.h"
#include "tests/render/RecordingBackEnd.h"
#include "tests/render/RenderFixtureText.h"
#include "tools/ModelWriter.h"
#include "tools/PackageWriter.h"
#include "world/BoundingVolumeTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The parts are numbered render first, then collision, then tags: lid 0, pane 1, hull 2, nothing
// 3, Muzzle 4. Tests below rely on these indices and on the counts 2, 2 and 1, so adding a part
// here shifts their expectations.
SModelWriterDesc crateDesc() {
  SModelWriterDesc desc;
  SModelMaterialRef wall;
  // A material with a name is looked up as a material file, here the one SetUp writes. The second
  // material has no name and carries its body inside the model, so it needs no file.
  wall.name = "wall";
  desc.materials.push_back(wall);
  SModelMaterialRef glass;  // embedded, transparent
  glass.body.blendType = 2;
  glass.body.textures[0] = "glass.tga";
  desc.materials.push_back(glass);
  SCollisionWriterDesc hull;
  hull.name = "hull";
  hull.groundType = 0x1234;
  hull.vertices = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 3}}};
  // The loaded triangle list is flat, three indices per triangle, so corner 2 of triangle 1 is
  // found at 1 * 3 + 2 = 5 and holds vertex 3.
  hull.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
  desc.collisionParts.push_back(hull);
  SCollisionWriterDesc empty;
  // A collision part with neither vertices nor triangles is legal and loads with null vertices and
  // no tree. Having only one of the two is an error.
  empty.name = "nothing";
  desc.collisionParts.push_back(empty);
  desc.tagParts = {"Muzzle"};
  SRenderPartWriterDesc lid;
  lid.name = "lid";
  lid.mesh.box = {{0, 0, 0, 1, 1, 1}};
  SRenderPartWriterDesc pane;
  pane.name = "pane";
  pane.materialIndex = 1;
  // The pane alone reaches x = -2, and the hull alone reaches z = 3, so a bounding box shows which
  // of them was counted.
  pane.mesh.box = {{-2, 0, 0, 0, 1, 1}};
  desc.renderParts = {lid, pane};
  // Stated by hand as the union of the part boxes, so it must be changed together with them.
  desc.box = {{-2, 0, 0, 1, 1, 3}};
  return desc;
}

// Frame f of every part: a translation of (f, 0, 0); at frame 2 the lid turns a quarter
// about z.
SModelWriterDesc animatedDesc(int frames) {
  SModelWriterDesc desc = crateDesc();
  desc.frameCount = frames;
  // Two render, two collision and one tag part, as crateDesc builds them. A different number would
  // misalign every frame after the first.
  int parts = 5;
  // Frames are the outer loop because the transforms are stored a whole frame at a time: part p of
  // frame f is entry f * 5 + p.
  for (int f = 0; f < frames; ++f)
    for (int p = 0; p < parts; ++p) {
      // Four quaternion values with w first, then the translation. 1, 0, 0, 0 is no rotation.
      std::array<float, 7> entry = {{1, 0, 0, 0, static_cast<float>(f), 0, 0}};
      // A quarter turn has a half angle of 45 degrees, so w and z are both sqrt(0.5). Only part 0
      // at frame 3 gets it, so a description of three frames or fewer has no rotation at all.
      if (f == 3 && p == 0) entry = {{std::sqrt(0.5f), 0, 0, std::sqrt(0.5f), 3, 0, 0}};
      desc.transforms.push_back(entry);
    }
  return desc;
}

}  // namespace

class ModelFiles : public CMaterialFixture {
 protected:
  // The base comes first because it provides the disc that the wall material is written to. That
  // file has to exist before a model naming "wall" is loaded.
  void SetUp() override {
    CMaterialFixture::SetUp();
    CModelCache::init();
    writeMaterialFile("wall", SMaterialWriterDesc());
  }
  // Runs in the reverse order of SetUp, so the cache goes while the base fixture is still in
  // place.
  void TearDown() override {
    CModelCache::kill();
    CMaterialFixture::TearDown();
  }
  void writeModelFile(const std::string& name, const SModelWriterDesc& desc) {
    // The extension is fixed here, so tests pass the bare name and the load must find the .smb
    // file from it.
    m_disc.write("models/" + name + ".smb", writeModel(desc));
  }
  // Loads a model straight from bytes, outside the cache.
  bool loadFromBytes(const Bytes& bytes, CModel& model, DynamicString& error) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    // A refused header ends the load here, before the mesh data is touched, with the reason left
    // in error.
    if (!model.loadHeader(stream, error)) return false;
    // Mesh data follows the header in render part order on the same stream, so the parts must be
    // read in this order, each starting where the last one stopped.
    for (int i = 0; i < model.getRenderPartCount(); ++i) model.renderParts[i].mesh->loadData(stream);
    // Reader and writer must agree to the byte: data left over means that one of them skipped a
    // field. The check does not change the return value.
    EXPECT_EQ(stream.tell(), static_cast<int>(bytes.size()));
    return true;
  }
};

TEST_F(ModelFiles, EveryFieldInFileOrder) {
  writeModelFile("crate", crateDesc());
  CModel model;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(model.load("crate.xyz", error, warnings)) << static_cast<const char*>(error);
  EXPECT_STREQ(model.name, "crate.xyz");  // the name as given, the file crate.smb
  EXPECT_EQ(model.getRenderPartCount(), 2);
  EXPECT_EQ(model.collisionPartCount, 2);
  EXPECT_EQ(model.tagPartCount, 1);
  EXPECT_EQ(model.getPartCount(), 5);
  EXPECT_STREQ(model.partNames[0], "lid");
  EXPECT_STREQ(model.partNames[1], "pane");
  EXPECT_STREQ(model.partNames[2], "hull");
  EXPECT_STREQ(model.partNames[4], "Muzzle");
  ASSERT_EQ(model.materialCount, 2);
  EXPECT_STREQ(model.materialPal[0]->name, "wall");
  EXPECT_STREQ(model.materialPal[1]->getDisplayName(), "(glass.tga)");
  EXPECT_EQ(model.renderParts[1].materialIndex, 1);
  EXPECT_EQ(model.boundingBox.max.z, 3.0f);
  // Here -1 asks for the first collision part, while 2 is the hull's index among all the parts.
  // getCollisionPartByIndex, used further down, counts collision parts alone, so its 1 is the
  // empty one.
  const CCollisionMesh* hull = model.getCollisionPart(-1);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull, model.getCollisionPart(2));
  EXPECT_EQ(hull->groundType, 0x1234u);
  EXPECT_EQ(hull->triangleCount, 2);
  EXPECT_EQ(hull->triangles[5], 3);
  EXPECT_EQ(hull->boundingBox.max.z, 3.0f);
  ASSERT_NE(hull->tree, nullptr);
  // Two triangles still fit in a single leaf of the tree.
  EXPECT_EQ(hull->tree->getLeafCount(), 1);
  const CCollisionMesh* empty = model.getCollisionPartByIndex(1);
  EXPECT_EQ(empty->vertices, nullptr);
  EXPECT_EQ(empty->tree, nullptr);
  EXPECT_EQ(model.headerSize % 16, 0);
  EXPECT_NE(model.renderParts[0].mesh->m_poData, nullptr);
  // One frame with a tag: the tree and one frame of transforms are stored.
  ASSERT_TRUE(model.hasAnimation());
  CXForm tag;
  // Tag names match regardless of case: the part is stored as "Muzzle". An unknown tag returns
  // false instead of stopping.
  EXPECT_TRUE(model.getTagToBodyMatrix("MUZZLE", &tag, 0.0f));
  EXPECT_FALSE(model.getTagToBodyMatrix("barrel", &tag, 0.0f));
  model.freeMemory();
}

TEST_F(ModelFiles, OneFrameWithoutTagsHasNoAnimation) {
  SModelWriterDesc desc = describeTriangleModel(2, "wall");
  Bytes bytes = writeModel(desc);
  CModel model;
  DynamicString error;
  ASSERT_TRUE(loadFromBytes(bytes, model, error));
  EXPECT_FALSE(model.hasAnimation());
  // Without stored transforms a part's matrix is the identity at any frame, fractional ones
  // included.
  EXPECT_TRUE(model.getPartToWorldMatrix(0, 0.5f) == kXFormIdentity);
  EXPECT_TRUE(model.getPartToWorldMatrix(0, 0) == kXFormIdentity);
  model.freeMemory();
}

TEST_F(ModelFiles, PartMatricesInterpolateAndClamp) {
  CModel model;
  DynamicString error;
  ASSERT_TRUE(loadFromBytes(writeModel(animatedDesc(4)), model, error)) << static_cast<const char*>(error);
  // Frame 2.5 lies halfway between translations 2 and 3. With four frames the valid range is 0 to
  // 3, so 7 is held at 3 and -1 at 0.
  EXPECT_FLOAT_EQ(model.getPartToWorldMatrix(1, 2.5f).extractTrans().x, 2.5f);
  EXPECT_FLOAT_EQ(model.getPartToWorldMatrix(1, 7.0f).extractTrans().x, 3.0f);
  EXPECT_FLOAT_EQ(model.getPartToWorldMatrix(1, -1.0f).extractTrans().x, 0.0f);
  // Halfway to a quarter turn: an eighth.
  CXForm half = model.getPartToWorldMatrix(0, 2.5f);
  // Frame 2 has no rotation and frame 3 a quarter turn, so the blend is 45 degrees and the first
  // matrix element is cos(45), about 0.7071.
  EXPECT_NEAR(half.m[0][0], std::cos(3.14159265f / 4), 1e-4f);
  CBoundingBox3D box;
  // One flag per part, where false leaves the part out. With none counted the box still gets
  // usable extents, reaching -1 in x and 1 in z, while a null array below counts every part.
  bool hidden[5] = {false, false, false, false, false};
  model.calcBoundingBox(&box, nullptr, hidden);
  EXPECT_EQ(box.min.x, -1.0f);
  EXPECT_EQ(box.max.z, 1.0f);
  model.calcBoundingBox(&box, nullptr, nullptr);
  EXPECT_EQ(box.min.x, -2.0f);  // the pane
  EXPECT_EQ(box.max.z, 3.0f);   // the hull
  model.freeMemory();
}

namespace {

// A header whose counts are given and whose file holds no parts.
void countsOnly(SModelWriterDesc& desc, const std::array<int, 4>& counts, int frames) {
  desc.materials.clear();
  desc.collisionParts.clear();
  desc.tagParts.clear();
  desc.renderParts.clear();
  // The order is render, collision, tag and material counts. With the lists emptied the file holds
  // no such records, so the counts alone must lead to the refusal.
  desc.countOverrides = counts;
  desc.frameCount = frames;
}

}  // namespace

TEST_F(ModelFiles, RecoverableErrorsAsATable) {
  // The versions are, in order, model, material, mesh, packet and collision, and the first wrong
  // one is reported. In the wrapping case the parts come to 1 + 2147483647 = 2^31, and 153391690
  // frames of seven four-byte floats take 4294967320 bytes per part. The product lies just above
  // 2^63, more than a signed 64-bit size can hold, so a plain multiplication could not be compared
  // with the file size.
  struct SCase {
    const char* label;
    std::function<void(SModelWriterDesc&)> change;
    const char* error;
  } cases[] = {
      {"model", [](SModelWriterDesc& d) { d.versions[0] = 18; },
       "CModel - Incorrect .SMB file version 18 - current version is 19"},
      {"material", [](SModelWriterDesc& d) { d.versions[1] = 1; d.versions[0] = 19; },
       "CModel - Incorrect material file version 1 - current version is 393242"},
      {"mesh", [](SModelWriterDesc& d) { d.versions[2] = 3; },
       "CModel - Incorrect mesh file version 3 - current version is 2"},
      {"packet", [](SModelWriterDesc& d) { d.versions[3] = 8; },
       "CModel - Incorrect render packet file version 8 - current version is 9"},
      {"collision", [](SModelWriterDesc& d) { d.versions[4] = 6; },
       "CModel - Incorrect collision mesh file version 6 - current version is 7"},
      {"first mismatch wins", [](SModelWriterDesc& d) { d.versions[2] = 3; d.versions[4] = 6; },
       "CModel - Incorrect mesh file version 3 - current version is 2"},
      {"material index", [](SModelWriterDesc& d) { d.renderParts[1].materialIndex = 2; },
       "CModel - Render part 1 has material index 2 of 2"},
      {"negative count", [](SModelWriterDesc& d) { d.countOverrides[2] = -1000; },
       "CModel - Corrupt counts: 2 render, 2 collision and -1000 tag parts, 2 materials, 1 frames"},
      {"count beyond the data", [](SModelWriterDesc& d) { d.countOverrides[0] = 5000; },
       "CModel - Corrupt counts: 5000 render, 2 collision and 1 tag parts, 2 materials, 1 frames"},
      {"no frames", [](SModelWriterDesc& d) { d.frameCount = 0; },
       "CModel - Corrupt counts: 2 render, 2 collision and 1 tag parts, 2 materials, 0 frames"},
      // Counts whose product of parts and frames wraps 64 bits once looked small enough.
      {"parts times frames wraps", [](SModelWriterDesc& d) { countsOnly(d, {{1, 0x7FFFFFFF, 0, 0}}, 153391690); },
       "CModel - Corrupt counts: 1 render, 2147483647 collision and 0 tag parts, 0 materials, 153391690 frames"},
      {"every count huge", [](SModelWriterDesc& d) { countsOnly(d, {{16256, 1868709632, 31076, 0}}, 1065353216); },
       "CModel - Corrupt counts: 16256 render, 1868709632 collision and 31076 tag parts, 0 materials, 1065353216 frames"},
      {"frames of one tag beyond the data", [](SModelWriterDesc& d) { countsOnly(d, {{0, 0, 1, 0}}, 0x7FFFFFFF); },
       "CModel - Corrupt counts: 0 render, 0 collision and 1 tag parts, 0 materials, 2147483647 frames"},
  };
  for (const SCase& c : cases) {
    // Each case starts from a new description, so one change cannot leak into the next case.
    SModelWriterDesc desc = crateDesc();
    c.change(desc);
    CModel model;
    DynamicString error;
    EXPECT_FALSE(loadFromBytes(writeModel(desc), model, error)) << c.label;
    EXPECT_STREQ(error, c.error) << c.label;
    // Called after a refusal too, so freeMemory has to cope with a model whose load failed.
    model.freeMemory();
  }
}

TEST_F(ModelFiles, TruncatedHeadersAreRefusedSectionBySection) {
  SModelWriterDesc desc = animatedDesc(2);
  // One part of each kind is kept, which gives the 1, 1, 1 and 1 in the expected message.
  desc.materials.resize(1);
  desc.collisionParts.resize(1);
  // Both lists are cleared together, since a collision part with vertices but no triangles would
  // stop the process instead of loading.
  desc.collisionParts[0].vertices.clear();
  desc.collisionParts[0].triangles.clear();
  desc.renderParts.resize(1);
  Bytes header = writeModelHeader(desc);
  // The versions take 20 bytes, the dependency list 20, the counts 24. From there on the
  // counts promise more than a cut file holds, which is refused before anything is read.
  const char* const corrupt = "CModel - Corrupt counts: 1 render, 1 collision and 1 tag parts, 1 materials, 2 frames";
  struct SCase {
    // The number of bytes kept. 10 ends inside the versions, bytes 0 to 19; 50 ends inside the
    // counts, bytes 40 to 63; 66 ends just past them, so the counts are read and then found to
    // promise too much.
    int cut;
    const char* error;
  } cases[] = {
      {10, "CModel - Unexpected end of file reading the versions"},
      {50, "CModel - Unexpected end of file reading the part counts"},
      {66, corrupt},
      {150, corrupt},
      {static_cast<int>(header.size()) - 20, corrupt},
  };
  for (const SCase& c : cases) {
    CModel model;
    DynamicString error;
    Bytes cut = firstBytes(header, c.cut);
    CInStreamMemory stream(cut.data(), static_cast<int>(cut.size()));
    EXPECT_FALSE(model.loadHeader(stream, error)) << c.cut;
    EXPECT_STREQ(error, c.error) << c.cut;
    model.freeMemory();
  }
  CModel whole;
  DynamicString error;
  CInStreamMemory stream(header.data(), static_cast<int>(header.size()));
  // The uncut header loads although no mesh data follows it, because loadHeader leaves that data
  // to a later loadData call.
  EXPECT_TRUE(whole.loadHeader(stream, error)) << static_cast<const char*>(error);
  EXPECT_EQ(whole.headerSize, static_cast<int>(header.size()));
  whole.freeMemory();
}

TEST_F(ModelFiles, NamesAndFiles) {
  CModel model;
  DynamicString error;
  CStrList warnings;
  // One character over the limit of 47, so this pins the exact boundary.
  std::string tooLong(48, 'n');
  EXPECT_FALSE(model.load(tooLong.c_str(), error, warnings));
  EXPECT_EQ(std::string(error), "Name " + tooLong + " is 48 characters long. Max is 47");
  EXPECT_FALSE(model.load("absent", error, warnings));
  EXPECT_STREQ(error, "Can't open file models\\absent.smb");
  // Written only now, because its presence changes the outcome: with a placeholder file on the
  // disc, the same request for an absent model succeeds. The model keeps the name that was asked
  // for, not the placeholder's.
  m_disc.write("models/placeholder.smb", writeModel(describeTriangleModel(1, "wall")));
  ASSERT_TRUE(model.load("absent", error, warnings));
  EXPECT_STREQ(model.name, "absent");
  model.freeMemory();
}

namespace {

// Runs as the body of a death test. The result is ignored because the process is expected to stop
// inside loadHeader; if it returns, the death test fails.
void loadModelBytes(const Bytes& bytes) {
  CModel model;
  DynamicString error;
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  model.loadHeader(stream, error);
}

}  // namespace

TEST_F(ModelFiles, CorruptNestedRecordsStop) {
  // In this style the child process runs the test again from its start, so it builds its own
  // fixture and files instead of relying on a fork of the running state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SModelWriterDesc badCollision = crateDesc();
  // This is the version in the nested record itself. The collision version in the header is still
  // right, so the header check passes and the record's own check stops the process; a wrong header
  // version is only refused.
  badCollision.collisionParts[0].version = 6;
  EXPECT_DEATH(loadModelBytes(writeModel(badCollision)), "CCollisionMesh::loadBinary - Bad version 6 must be 7");
  SModelWriterDesc badIndex = crateDesc();
  // The hull has four vertices, so the valid indices are 0 to 3.
  badIndex.collisionParts[0].triangles[1][2] = 9;
  EXPECT_DEATH(loadModelBytes(writeModel(badIndex)), "CCollisionMesh::loadBinary - Triangle 1 names vertex 9 of 4");
  SModelWriterDesc halfMesh = crateDesc();
  halfMesh.collisionParts[0].triangles.clear();
  EXPECT_DEATH(loadModelBytes(writeModel(halfMesh)), "Invalid counts: 4 vertices, 0 triangles");
  SModelWriterDesc missingMaterial = crateDesc();
  // Only "wall" is written by SetUp, so this name has no material file behind it.
  missingMaterial.materials[0].name = "nowhere";
  EXPECT_DEATH(loadModelBytes(writeModel(missingMaterial)),
               quoteForDeathTest("Can't cache material 'nowhere'.  Can't open 'materials\\nowhere.mtb'"));
}

// A damaged file on the disc is refused with its name, or where a collision record is
// damaged, stops with its name; a load that failed leaves nothing of the model.
TEST_F(ModelFiles, DamagedFilesAreNamedInTheRefusalOrTheStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Bytes cut = writeModel(crateDesc());
  // Packet data comes last in the file, so one missing byte leaves the header whole and the
  // failure shows up in the packets.
  cut.pop_back();
  m_disc.write("models/cut.smb", cut);
  CModel model;
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(model.load("cut", error, warnings));
  const std::string text = static_cast<const char*>(error);
  EXPECT_NE(text.find("bytes of packet data, the file holds"), std::string::npos) << text;
  EXPECT_NE(text.find("(in models\\cut.smb)"), std::string::npos) << text;
  // The header had already been read when the load failed, so the parts it described must be gone
  // again.
  EXPECT_EQ(model.getRenderPartCount(), 0);

  SModelWriterDesc badIndex = crateDesc();
  badIndex.collisionParts[0].triangles[1][2] = 9;
  writeModelFile("badindex", badIndex);
  EXPECT_DEATH(CModel().load("badindex", error, warnings),
               quoteForDeathTest("CCollisionMesh::loadBinary - Triangle 1 names vertex 9 of 4 (in models\\badindex.smb)"));
}

// The model cache ------------------------------------------------------------------------------------------

using ModelCache = ModelFiles;

TEST_F(ModelCache, SameNameInAnyCaseSharesOneModel) {
  writeModelFile("crate", crateDesc());
  DynamicString error;
  CStrList warnings;
  CModel* a = CModelCache::load("crate", error, warnings);
  CModel* b = CModelCache::load("CRATE", error, warnings);
  ASSERT_NE(a, nullptr);
  // The second load returns the same entry and only adds a reference, so two removeReference calls
  // are needed.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->referenceCount, 2);
  CModelCache::removeReference(a);
  CModelCache::removeReference(b);
  // Dropping the last reference does not free the model, which is why its count can still be read.
  // It stays cached until removeUnused.
  EXPECT_EQ(a->referenceCount, 0);
  CModelCache::removeUnused(false);
  EXPECT_EQ(CModelCache::getUsedCount(), 0);
}

TEST_F(ModelCache, RemoveUnusedKeepsOrderAndIndices) {
  for (const char* name : {"a", "b", "c", "d"}) writeModelFile(name, describeTriangleModel(1, "wall"));
  DynamicString error;
  CStrList warnings;
  CModel* models[4];
  const char* names[4] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) models[i] = CModelCache::load(names[i], error, warnings);
  CModelCache::removeReference(models[0]);
  CModelCache::removeReference(models[2]);
  // Frees a and c and closes the gaps: b moves from index 1 to 0 and d from 3 to 1.
  CModelCache::removeUnused(false);
  ASSERT_EQ(CModelCache::getUsedCount(), 2);
  EXPECT_EQ(CModelCache::getEntry(0), models[1]);
  EXPECT_EQ(CModelCache::getEntry(1), models[3]);
  // The model stores its own position, which must be updated when the entry moves.
  EXPECT_EQ(models[3]->cacheIndex, 1);
  CModelCache::removeReference(models[1]);
  CModelCache::removeReference(models[3]);
}

TEST_F(ModelCache, FailedEntriesAreNeverHandedOut) {
  SModelWriterDesc bad = describeTriangleModel(1, "wall");
  bad.versions[0] = 3;
  writeModelFile("bad", bad);
  DynamicString error;
  CStrList warnings;
  EXPECT_EQ(CModelCache::load("bad", error, warnings), nullptr);
  EXPECT_STREQ(error, "CModel - Incorrect .SMB file version 3 - current version is 19 (in models\\bad.smb)");
  // The failed load leaves an entry behind with no references, which removeUnused can free later.
  ASSERT_EQ(CModelCache::getUsedCount(), 1);
  EXPECT_EQ(CModelCache::getEntry(0)->referenceCount, 0);
  // The second request does not find the failed entry: it loads again, and fails again.
  EXPECT_EQ(CModelCache::load("bad", error, warnings), nullptr);
  EXPECT_EQ(CModelCache::getUsedCount(), 2);
  // Once the file is mended, the name loads even before the failed entries are freed.
  writeModelFile("bad", describeTriangleModel(1, "wall"));
  CModel* good = CModelCache::load("bad", error, warnings);
  ASSERT_NE(good, nullptr);
  // Both failed entries come before the good one, so it moves from index 2 to 0.
  CModelCache::removeUnused(false);
  EXPECT_EQ(CModelCache::getUsedCount(), 1);
  EXPECT_EQ(CModelCache::getEntry(0), good);
  CModelCache::removeReference(good);
}

TEST_F(ModelCache, FullCacheFreesUnusedModelsOrFails) {
  writeModelFile("m", describeTriangleModel(1, "wall"));
  DynamicString error;
  CStrList warnings;
  std::vector<CModel*> held;
  for (int i = 0; i < CModelCache::kMaxModels; ++i) {
    // Takes slots directly, without files, to fill the cache quickly.
    CModel* model = CModelCache::allocFromCache(error);
    ASSERT_NE(model, nullptr);
    // The names run from m0 to m255. None equals "m", so the loads below cannot be answered by one
    // of these entries.
    std::snprintf(model->name, sizeof model->name, "m%d", i);
    // Set by hand, since entries without references count as unused, and the first load below
    // would free some instead of failing.
    model->referenceCount = 1;
    held.push_back(model);
  }
  EXPECT_EQ(CModelCache::load("m", error, warnings), nullptr);
  EXPECT_STREQ(error, "Model cache full. The cache can store a maximum of 256 files.");
  held[7]->referenceCount = 0;
  // The entry just released makes room for the new model, so the count stays at 256.
  CModel* loaded = CModelCache::load("m", error, warnings);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(CModelCache::getUsedCount(), 256);
  // held[7] is skipped because its entry was given up to make room, so that pointer must not be
  // written through any more.
  for (CModel* model : held)
    if (model != held[7]) model->referenceCount = 0;
  CModelCache::removeReference(loaded);
}

TEST_F(ModelCache, PackageChunksHoldNoReferenceUntilAnInstanceCachesThem) {
  SModelWriterDesc desc = describeTriangleModel(1, "wall");
  // The first chunk holds only the header and the other two the whole model. The names differ only
  // in case, so the three chunks must end up in one entry.
  std::vector<SPackageWriterChunk> chunks = {{"ssmf", "Crate", writeModelHeader(desc)},
                                             {"_smf", "crate", writeModel(desc)},
                                             {"_smf", "crate", writeModel(desc)}};
  Bytes package = writePackage(chunks);
  // The handlers are shared by the whole process, so they are cleared before registering and again
  // after loading, to keep them out of other tests.
  clearPackageLoadHandlers();
  addPackageLoadHandler("_smf", CModelCache::packageHandler__smf);
  addPackageLoadHandler("ssmf", CModelCache::packageHandler__ssmf);
  CInStreamMemory stream(package.data(), static_cast<int>(package.size()));
  char packageError[512] = "";
  ASSERT_TRUE(loadPackage(stream, packageError)) << packageError;
  clearPackageLoadHandlers();
  ASSERT_EQ(CModelCache::getUsedCount(), 1);
  CModel* model = CModelCache::getEntry(0);
  // The header chunk alone has no mesh data. The full chunk that follows supplies it, so nothing
  // is left pending and the mesh has its data.
  EXPECT_FALSE(model->streamingPending);
  EXPECT_EQ(model->referenceCount, 0);
  EXPECT_NE(model->renderParts[0].mesh->m_poData, nullptr);
  {
    CModelInstance instance;
    instance.setModelName("crate");  // no file: found in the cache
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(instance.cache(error, warnings, false)) << static_cast<const char*>(error);
    EXPECT_EQ(instance.getModelPtr(), model);
    EXPECT_EQ(model->referenceCount, 1);
  }
  // The instance gave back its reference when it left the block. Loading the package took none, so
  // the count is 0 and removeUnused can free the model.
  EXPECT_EQ(model->referenceCount, 0);
  CModelCache::removeUnused(false);
  EXPECT_EQ(CModelCache::getUsedCount(), 0);
}

TEST_F(ModelCache, MemoryReportListsModelsByName) {
  writeModelFile("b", describeTriangleModel(1, "wall"));
  writeModelFile("a", describeTriangleModel(2, "wall"));
  DynamicString error;
  CStrList warnings;
  // Loaded in the order b, a, so a report in load order would list them the wrong way round.
  CModel* b = CModelCache::load("b", error, warnings);
  CModel* a = CModelCache::load("a", error, warnings);
  COutStreamMemory out;
  CModelCache::memoryUsageReport(out, true);
  std::string text(out.getBuffer(), out.getLength());
  EXPECT_LT(text.find("\na "), text.find("\nb "));
  EXPECT_NE(text.find("TOTAL for 2 models"), std::string::npos);
  COutStreamMemory brief;
  CModelCache::memoryUsageReport(brief, false);
  // Searching backwards from position 0 can match only there, so this tests that the report starts
  // with the text.
  EXPECT_EQ(std::string(brief.getBuffer(), brief.getLength()).rfind("2 simple models: ", 0), 0u);
  CModelCache::removeReference(a);
  CModelCache::removeReference(b);
}

// Model instances -------------------------------------------------------------------------------------------

using ModelInstance = ModelFiles;

TEST_F(ModelInstance, CachingTwiceHoldsOneReference) {
  writeModelFile("crate", animatedDesc(4));
  CModelInstance instance;
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(instance.cache(error, warnings, false));
  EXPECT_STREQ(error, "No model name specified");
  instance.setModelName("crate");
  ASSERT_TRUE(instance.cache(error, warnings, false)) << static_cast<const char*>(error);
  // Caching an instance that already holds its model succeeds without taking a second reference.
  // Otherwise the single releaseAssets below would leave the count at 1.
  ASSERT_TRUE(instance.cache(error, warnings, false));
  CModel* model = instance.getModelPtr();
  EXPECT_EQ(model->referenceCount, 1);
  EXPECT_EQ(instance.findPartByName("PANE"), 1);
  EXPECT_EQ(instance.findPartByName("hull"), -1);  // render parts only
  EXPECT_EQ(instance.enablePartsByNamePattern("x*", false), 0);
  // Unlike findPartByName, the pattern looks at collision and tag parts as well, and returns how
  // many names matched.
  EXPECT_EQ(instance.enablePartsByNamePattern("*u*", false), 2);  // hull, Muzzle
  EXPECT_FALSE(instance.getPartStatus(2));
  instance.setPartStatus(-1, false);  // ignored
  // With four frames the last is 3, so 10 is held there and -2 at 0.
  instance.setToFrame(10.0f);
  EXPECT_EQ(instance.getCurrentFrame(), 3.0f);
  instance.setToFrame(-2.0f);
  EXPECT_EQ(instance.getCurrentFrame(), 0.0f);
  // The percentage is a fraction of the end frame: 0.5 * 3 = 1.5.
  instance.setToPercent(0.5f);
  EXPECT_FLOAT_EQ(instance.getCurrentFrame(), 1.5f);
  EXPECT_FLOAT_EQ(instance.getCurrentPercent(), 0.5f);
  EXPECT_EQ(instance.getEndFrame(), 3.0f);
  instance.setToFrame(2.0f);
  const CBoundingBox3D& box = instance.getBoundingBox();  // every part moved by 2 in x
  // The pane starts at x = -2 and is moved by 2, so the left edge is 0.
  EXPECT_FLOAT_EQ(box.min.x, 0.0f);
  CXForm tag;
  // The pattern above switched Muzzle off, but a disabled tag still gives its matrix.
  EXPECT_TRUE(instance.getTagToBodyMatrix("muzzle", &tag));
  EXPECT_FLOAT_EQ(tag.extractTrans().x, 2.0f);
  instance.releaseAssets();
  EXPECT_EQ(model->referenceCount, 0);
}

TEST_F(ModelInstance, OneFrameModelsIgnoreFrames) {
  writeModelFile("one", describeTriangleModel(1, "wall"));
  CModelInstance instance;
  instance.setModelName("one");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(error, warnings, false));
  instance.setToFrame(5.0f);
  EXPECT_EQ(instance.getCurrentFrame(), 0.0f);
  // The end frame is 0 here, so a plain division of frame by end frame would be 0 / 0.
  EXPECT_EQ(instance.getCurrentPercent(), 0.0f);
}

TEST_F(ModelInstance, DisplayListNodesFollowThePasses) {
  writeModelFile("crate", crateDesc());
  CModelInstance instance;
  instance.setModelName("crate");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(error, warnings, false));
  // Bit 1 stands for opaque parts and bit 2 for transparent ones. The crate has the lid and the
  // pane, so both are set: 1 + 2 = 3.
  EXPECT_EQ(instance.getDisplayListFlags(), 3);
  CDisplayList list;
  SModelRenderOptions options;
  CDisplayListNode* node = instance.addToDisplayList(list, nullptr, options);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_nFlags & 3u, 3u);
  const SModelDisplayListData* data = static_cast<const SModelDisplayListData*>(node->m_pUserData);
  EXPECT_EQ(data->count, 2);
  EXPECT_EQ(data->transforms, nullptr);  // one frame: drawn untransformed
  options.renderTransparent = false;
  node = instance.addToDisplayList(list, nullptr, options);
  ASSERT_NE(node, nullptr);
  // Only the lid is left, so the node drops the transparent bit and lists one part.
  EXPECT_EQ(node->m_nFlags & 3u, 1u);
  EXPECT_EQ(static_cast<const SModelDisplayListData*>(node->m_pUserData)->count, 1);
  // Only the opaque lid, and opaque parts not wanted: no node.
  instance.setPartStatus(1, false);
  options.renderTransparent = true;
  options.renderOpaque = false;
  EXPECT_EQ(instance.addToDisplayList(list, nullptr, options), nullptr);
}

// A model's node draws through the render context: each pass's rules decide which of its
// parts reach the back end (the transparent pane stays out of the normal-depth and
// ambient-occlusion passes, the empty pass draws nothing), for the display-list node and
// the direct draw alike.
TEST_F(ModelInstance, ModelNodesDrawWhatTheirPassAllows) {
  writeModelFile("crate", crateDesc());
  CModelInstance instance;
  instance.setModelName("crate");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(error, warnings, false));
  CDisplayList list;
  SModelRenderOptions options;
  CDisplayListNode* node = instance.addToDisplayList(list, nullptr, options);
  ASSERT_NE(node, nullptr);
  CMini3D::init();
  CRecordingBackEnd::install();
  CMini3D::setValidStates();
  const struct {
    ERenderMode eMode;
    // One draw is expected for each part the pass lets through: 2 for lid and pane, 1 for the lid
    // alone.
    int nDraws;
  } cases[] = {{eRenderModeRaw, 2}, {eRenderModeNone13, 0}, {eRenderModeCheapShadow, 2},
               {eRenderModeNormalsAndDepth, 1}, {eRenderModeAmbientOcclusion, 1}};
  for (const auto& c : cases) {
    SDisplayListCallbackInfo info;
    info.oContext.reset();
    info.oContext.m_eRenderMode = c.eMode;
    info.poNode = node;
    info.poDisplayList = &list;
    // Reset before each way of drawing, or the direct draw would be added to the node's count.
    CMini3D::stats.reset();
    SModelDisplayListData::displayListCallback(&info);
    EXPECT_EQ(CMini3D::stats.m_nDrawCalls, c.nDraws) << "node, pass " << c.eMode;
    CMini3D::stats.reset();
    instance.render(info.oContext, options);
    EXPECT_EQ(CMini3D::stats.m_nDrawCalls, c.nDraws) << "direct, pass " << c.eMode;
  }
  EXPECT_EQ(CMini3D::iptr, 0);
  CMini3D::setValidStates();
  // Pairs with install above, so later tests do not draw into the recorder.
  CRecordingBackEnd::remove();
}

namespace {

void useWithoutCache() {
  CModelInstance instance;
  instance.setModelName("ghost");
  // A name alone loads nothing. Asking for the end frame needs the model, so this call is expected
  // to stop the process.
  instance.getEndFrame();
}

}  // namespace

TEST_F(ModelInstance, MisuseStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(useWithoutCache(), quoteForDeathTest(
                                      "Tried to do something with model ghost, but modelPtr not set.  "
                                      "(CModelInstance::cache not called.)"));
  writeModelFile("crate", crateDesc());
  CModelInstance instance;
  instance.setModelName("crate");
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(error, warnings, false));
  // The crate has parts 0 to 4, so 5 is the first index out of range. Reading a bad index stops,
  // whereas setPartStatus ignores -1.
  EXPECT_DEATH(instance.getPartStatus(5), "Invalid part index 5.\nModel crate only has 5 parts.");
  instance.releaseAssets();
}
