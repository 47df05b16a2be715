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

// The same picture with cells of the given size, cell (x, z) spanning origin + size x to
// origin + size (x + 1) (likewise in z), loaded into the mesh given.
inline void loadNavCells(CNavMesh& mesh, const std::vector<std::string>& rows, float size, float originX = 0.0f,
                         float originZ = 0.0f) {
  SNavMeshWriterDesc desc = navMeshFromCells(rows);
  for (size_t i = 0; i < desc.vertices.size(); i += 3) {
    desc.vertices[i] = desc.vertices[i] * size + originX;
    desc.vertices[i + 2] = desc.vertices[i + 2] * size + originZ;
  }
  for (SNavMeshWriterPoly& poly : desc.polys) {
    poly.centre[0] = poly.centre[0] * size + originX;
    poly.centre[2] = poly.centre[2] * size + originZ;
  }
  const Bytes bytes = writeNavMeshBlock(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  EXPECT_TRUE(loadNavigationBlock(stream, mesh, error)) << static_cast<const char*>(error);
}

// A square of side cells, all of one part.
inline std::vector<std::string> navSquareCells(int side) {
  return std::vector<std::string>(static_cast<size_t>(side), std::string(static_cast<size_t>(side), 'a'));
}
