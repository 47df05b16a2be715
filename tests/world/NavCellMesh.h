// A flat navigation mesh of unit cells for the tests (a letter a cell and its part, '.'
// none; cell (x, z) spans x..x+1, z..z+1), made by the writer and loaded as a level loads it.
#pragma once

#include "io/MemoryStream.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline std::unique_ptr<CNavMesh> navCellMesh(const std::vector<std::string>& rows) {
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  const Bytes bytes = writeNavMeshBlock(navMeshFromCells(rows));
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  EXPECT_TRUE(loadNavigationBlock(stream, *mesh, error)) << static_cast<const char*>(error);
  return mesh;
}

// A square of side cells, all of one part.
inline std::vector<std::string> navSquareCells(int side) {
  return std::vector<std::string>(static_cast<size_t>(side), std::string(static_cast<size_t>(side), 'a'));
}
