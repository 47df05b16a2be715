/*
 * Checks how a mesh and its morph targets are read from a model's bytes, for good input and for
 * headers that must be refused. The input comes from writing a one-part model in memory and
 * slicing out the mesh's share. Reading takes two steps, loadHeader and then loadData, with the
 * stream moved to the data in between. Refusals go through two overloads: one ends the process
 * with a message, the other returns false and hands the message back.
 */
#include "render/Mesh.h"

#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/MorphTarget.h"
#include "tests/render/RenderFixtureText.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

namespace {

// Adds up to 140 bytes. The sum fits the model meshBytes builds, with one render part and defaults
// elsewhere; a second part or more header content ahead of the mesh would move it.
const size_t kMeshHeaderStart = 20 + 20 + 24 + 24 + 52;

// A mesh header (and, with data, the padding, the packet data and morph records) as a
// model holds it; *dataAt receives where the data starts.
Bytes meshBytes(const SMeshWriterDesc& desc, bool withData, size_t* dataAt = nullptr) {
  SModelWriterDesc model;
  SRenderPartWriterDesc part;
  part.mesh = desc;
  model.renderParts.push_back(part);
  Bytes header = writeModelHeader(model);
  Bytes whole = writeModel(model);
  // The mesh header starts after the part's name and material index.
  size_t start = kMeshHeaderStart;
  // Counted from the start of the returned slice, not of the model, so a caller can seek to it
  // directly.
  if (dataAt) *dataAt = header.size() - start;
  size_t end = withData ? whole.size() : header.size();
  return Bytes(whole.begin() + start, whole.begin() + end);
}

// Uses the one-argument loadHeader, which stops the process on bad input, so refused headers have
// to run inside EXPECT_DEATH.
void readMeshHeader(const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CMesh mesh;
  mesh.loadHeader(stream);
}

}  // namespace

TEST(Mesh, BoxFromTheHeaderAndEmptyAgainAfterFreeMemory) {
  CMesh mesh;
  // An empty box is inverted, min above max, so it contains no point.
  EXPECT_EQ(mesh.boundingBox.min.x, 1e37f);
  EXPECT_EQ(mesh.boundingBox.max.z, -1e37f);
  SMeshWriterDesc desc;
  desc.box = {{-2, -3, -4, 5, 6, 7}};
  desc.vertexCount = 4;
  desc.morphs = {{3, 1, 2}};
  size_t dataAt = 0;
  Bytes bytes = meshBytes(desc, true, &dataAt);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  mesh.loadHeader(stream);
  EXPECT_EQ(mesh.boundingBox.min.y, -3.0f);
  EXPECT_EQ(mesh.boundingBox.max.z, 7.0f);
  EXPECT_EQ(mesh.m_nVertexCount, 4);
  ASSERT_EQ(mesh.m_nMorphTargetCount, 1);
  EXPECT_EQ(mesh.m_poMorphTargets[0].index, 3);
  EXPECT_EQ(mesh.m_poMorphTargets[0].vertexChannel, 1);
  stream.seek(static_cast<int>(dataAt), 0);  // past the model's padding
  EXPECT_TRUE(mesh.loadData(stream));
  EXPECT_EQ(stream.tell(), static_cast<int>(bytes.size()));
  // Records are 28 bytes, so byte 29 belongs to the second one and shows that reading went past
  // the first.
  EXPECT_EQ(mesh.m_poMorphTargets[0].vertexList[29], 29);  // the records as stored
  int header = 0, data = 0;
  mesh.getMemoryUsage(&header, &data, 0);
  EXPECT_EQ(header, 24);
  EXPECT_EQ(data, mesh.m_nDataLength);
  mesh.freeMemory();
  EXPECT_EQ(mesh.boundingBox.min.x, 1e37f);
  EXPECT_EQ(mesh.m_poData, nullptr);
}

TEST(MorphTarget, StorageOnlyGrowsAndNewRecordsAreZero) {
  CMorphTarget morph;
  EXPECT_EQ(morph.index, -1);
  CInStreamMemory empty;
  EXPECT_TRUE(morph.loadData(empty));  // no records: nothing read
  morph.setMorphCount(20);
  uint8_t* storage = morph.vertexList;
  storage[5] = 9;
  morph.setMorphCount(10);
  EXPECT_EQ(morph.getVertexCount(), 10);
  EXPECT_EQ(morph.vertexList, storage);
  // Growing past 20 records may move the storage, so the old pointer must not be used from here
  // on; byte 5 shows the contents came along.
  morph.setMorphCount(30);
  EXPECT_EQ(morph.getVertexCount(), 30);
  EXPECT_EQ(morph.vertexList[5], 9);
  // Covers bytes 280 to 839: records 10 to 19, given up by the shrink and taken back, and records
  // 20 to 29, which are new.
  for (int i = 10 * 28; i < 30 * 28; ++i) ASSERT_EQ(morph.vertexList[i], 0) << i;
}

TEST(MeshDeathTest, BadVersionsCountsAndShortRecordsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SMeshWriterDesc badMesh;
  badMesh.meshVersion = 3;
  EXPECT_DEATH(readMeshHeader(meshBytes(badMesh, false)), "CMesh::loadHeader - Bad version 3 must be 2");
  SMeshWriterDesc badPacket;
  badPacket.packetVersion = 8;
  EXPECT_DEATH(readMeshHeader(meshBytes(badPacket, false)), "CRenderPacket::loadBinary - Unknown version : 8");
  SMeshWriterDesc badType;
  badType.vertexType = 5;
  EXPECT_DEATH(readMeshHeader(meshBytes(badType, false)), "Unsupported vertex type");
  SMeshWriterDesc hugeMorph;
  hugeMorph.morphs = {{0, 0, 0, 100000000}};
  EXPECT_DEATH(readMeshHeader(meshBytes(hugeMorph, false)), "vertexCount 100000000 is more than the file holds");
  SMeshWriterDesc negativeMorph;
  negativeMorph.morphs = {{0, 0, 0, -3}};
  EXPECT_DEATH(readMeshHeader(meshBytes(negativeMorph, false)), "CMorphTarget::setMorphCount - -3 is not valid");
  SMeshWriterDesc withMorph;
  withMorph.morphs = {{0, 0, 1}};
  Bytes header = meshBytes(withMorph, false);
  // In the box, in the packet header, in the morph header.
  EXPECT_DEATH(readMeshHeader(firstBytes(header, 10)), "CMesh::loadHeader - Unexpected end of file");
  EXPECT_DEATH(readMeshHeader(firstBytes(header, 40)), "CRenderPacket::loadBinary - unable to read header.");
  // 60 bytes leave 4 of the morph header, enough for the field before vertexChannel but not for
  // vertexChannel itself.
  EXPECT_DEATH(readMeshHeader(firstBytes(header, 28 + 28 + 4)), "CMorphTarget::loadHeader - unable to read vertexChannel.");
}

// The recoverable reader gives the same reasons as the stopping one, for the mesh's own
// fields and for the packet header after them.
TEST(Mesh, RefusedHeadersGiveTheirMessageToTheCaller) {
  SMeshWriterDesc badMesh;
  badMesh.meshVersion = 3;
  SMeshWriterDesc badPacket;
  badPacket.packetVersion = 8;
  SMeshWriterDesc withMorph;
  withMorph.morphs = {{0, 0, 1}};
  const Bytes header = meshBytes(withMorph, false);
  struct SMeshHeaderCase {
    const char* szWhat;
    Bytes bytes;
    const char* szMessage;
  };
  const SMeshHeaderCase cases[] = {
      {"mesh version", meshBytes(badMesh, false), "CMesh::loadHeader - Bad version 3 must be 2"},
      {"packet version", meshBytes(badPacket, false), "CRenderPacket::loadBinary - Unknown version : 8"},
      {"no version", Bytes(), "CMesh::loadHeader - Unexpected end of file"},
      {"cut in the box", firstBytes(header, 10), "CMesh::loadHeader - Unexpected end of file"},
      {"cut in the packet", firstBytes(header, 40), "CRenderPacket::loadBinary - unable to read header."},
      {"cut in the morph", firstBytes(header, 28 + 28 + 4), "CMorphTarget::loadHeader - unable to read vertexChannel."},
  };
  for (const SMeshHeaderCase& c : cases) {
    CInStreamMemory stream(c.bytes.data(), static_cast<int>(c.bytes.size()));
    CMesh mesh;
    // A new string for each case, so a message left by an earlier one cannot satisfy the check.
    DynamicString error;
    EXPECT_FALSE(mesh.loadHeader(stream, error)) << c.szWhat;
    EXPECT_STREQ(static_cast<const char*>(error), c.szMessage) << c.szWhat;
  }
  // A morph's vertexCount is checked against what the file holds, so the accepted case is given
  // the whole model and not just the header.
  const Bytes whole = meshBytes(withMorph, true);  // the morph records follow later
  CInStreamMemory stream(whole.data(), static_cast<int>(whole.size()));
  CMesh mesh;
  DynamicString error;
  EXPECT_TRUE(mesh.loadHeader(stream, error)) << static_cast<const char*>(error);
  EXPECT_EQ(mesh.m_nMorphTargetCount, 1);
}
