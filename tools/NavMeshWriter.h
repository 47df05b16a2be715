// Writes the navigation block of a set file: the version, the five counts, the vertices,
// the polys, the parts and the auxiliary records, little-endian, no padding. Everything is
// written as described, so a description may hold bad counts and indices on purpose.
//
// navMeshFromCells builds the description of a flat mesh of unit quads from a picture of
// characters, one row per string (rows run along +z, columns along +x): '.' is no cell,
// any other character a cell of the part of that letter. Neighbours join cells that share
// a side; components are the connected groups.
#pragma once
#include "tools/BinaryWriter.h"

#include <optional>
#include <string>
#include <vector>

struct SNavMeshWriterPoly {
  int component = 0;
  float centre[3] = {0, 0, 0};
  float minAltitude = -3.4028235e38f;
  float maxAltitude = 3.4028235e38f;
  float lowerNormal[3] = {0, 1, 0};
  float upperNormal[3] = {0, 1, 0};
  std::vector<int> vertices;    // its count is the poly's vertex count
  std::vector<int> neighbours;  // one per vertex (-1 none); short lists are padded with -1
  std::vector<int> edgeWords;   // one per vertex; short lists are padded with 0
  int part = 0;
  std::optional<int> vertexCountOverride;  // written instead of the real count (bad blocks)
};

struct SNavMeshWriterPart {
  std::string name;  // hashed case-blind (seed 0)
  int terrainType = 1;
  float costMultiplier = 1.0f;
  std::vector<std::vector<int>> subRecords;  // four words each
  std::optional<int> subRecordCountOverride;
};

struct SNavMeshWriterDesc {
  int version = 62;
  std::vector<float> vertices;  // x, y, z each
  std::vector<SNavMeshWriterPoly> polys;
  int componentCount = 0;
  std::vector<SNavMeshWriterPart> parts;
  std::vector<std::vector<float>> auxiliary;  // seven floats each
  // Written instead of the real counts (bad blocks); order V, P, C, R, A.
  std::optional<int> countOverride[5];
};

// With the version word first when withVersion is set, as the set file holds it.
Bytes writeNavMeshBlock(const SNavMeshWriterDesc& desc, bool withVersion = true);

// A flat mesh of unit cells at height y. Each letter is a part named "part_<letter>", of
// terrain land, in the order the letters first appear; cell (x, z) spans x..x+1, z..z+1.
SNavMeshWriterDesc navMeshFromCells(const std::vector<std::string>& rows, float y = 0.0f);
