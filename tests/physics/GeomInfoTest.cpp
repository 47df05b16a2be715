// Geom description records read back from the writer's bytes, and short or bad records.
#include "physics/GeomInfo.h"

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/GeomInfoWriter.h"

#include <gtest/gtest.h>

TEST(PhysicsGeomInfo, RecordReadsBackEveryField) {
  // Each float here has an exact binary form, so the comparisons below can use plain equality
  // without a tolerance.
  SGeomInfoDesc desc;
  desc.kind = 4;
  desc.offset[0] = 1.5f; desc.offset[1] = -2.0f; desc.offset[2] = 0.25f;
  desc.size[0] = 2.0f; desc.size[1] = 4.0f; desc.size[2] = 2.0f;
  // The matrix is not symmetric: [0][1] is 1 and [1][0] is -1, so a read that swapped rows and
  // columns would fail.
  const float rotation[3][3] = {{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) desc.rotation[r][c] = rotation[r][c];
  desc.groundType = 7;
  desc.material = 14;
  Bytes bytes = writeGeomInfo(desc);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(SGeomInfo::kBinarySize));
  // A stale hull must not survive a read.
  SGeomInfo info;
  float vertex[3] = {1.0f, 2.0f, 3.0f};
  // The hull pointer aims at a local array, so loadBinary has to drop it and not free it.
  info.m_pHullVertices = vertex;
  info.m_nHullVertexCount = 1;
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  FastString error;
  ASSERT_TRUE(info.loadBinary(stream, error)) << static_cast<const char*>(error);
  EXPECT_EQ(info.m_eKind, eGeomTypeCylinder);
  EXPECT_EQ(info.m_vOffset.x, 1.5f);
  EXPECT_EQ(info.m_vOffset.y, -2.0f);
  EXPECT_EQ(info.m_vOffset.z, 0.25f);
  EXPECT_EQ(info.m_vSize.y, 4.0f);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(info.m_oRotation.m[r][c], rotation[r][c]) << r << "," << c;
  EXPECT_EQ(info.m_nGroundType, 7);
  EXPECT_EQ(info.m_eMaterial, 14);
  EXPECT_EQ(info.m_pHullVertices, nullptr);
  EXPECT_EQ(info.m_nHullVertexCount, 0);
}

TEST(PhysicsGeomInfo, TruncatedRecordsAndUnknownKindsAreRefused) {
  Bytes whole = writeGeomInfo(SGeomInfoDesc());
  // Cut inside the kind, the offset, the size, the rotation, the ground type and the material.
  for (int length : {0, 3, 10, 20, 40, 63, 66, 71}) {
    CInStreamMemory stream(whole.data(), length);
    SGeomInfo info;
    FastString error;
    EXPECT_FALSE(info.loadBinary(stream, error)) << length;
    EXPECT_STREQ(static_cast<const char*>(error), "The file ends inside a geom description") << length;
    EXPECT_EQ(info.m_eKind, eGeomTypeNone) << length;
  }
  // 0x01000000 is 1 with its bytes in reverse order. A reader that kept just the low byte would
  // see 0 instead of refusing it.
  for (int kind : {-1, 7, 0x01000000}) {
    SGeomInfoDesc desc;
    desc.kind = kind;
    Bytes bytes = writeGeomInfo(desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    SGeomInfo info;
    FastString error;
    EXPECT_FALSE(info.loadBinary(stream, error)) << kind;
    EXPECT_NE(std::string(static_cast<const char*>(error)).find("unknown kind"), std::string::npos) << kind;
  }
}
