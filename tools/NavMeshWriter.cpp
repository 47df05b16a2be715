/*
 * Writes navigation mesh descriptions as a flat run of words and floats, and can derive such a
 * description from a character grid. The grid builder lays out vertices, numbers one poly per
 * filled cell, links neighbours, then floods along those links to assign components. Polys refer
 * to vertices, neighbours and parts by index, so the order of those lists is part of the data.
 */
#include "tools/NavMeshWriter.h"

#include "core/CString.h"

#include <algorithm>
#include <map>

Bytes writeNavMeshBlock(const SNavMeshWriterDesc& desc, bool withVersion) {
  CBinaryWriter out;
  if (withVersion) out.put32(static_cast<uint32_t>(desc.version));
  const int counts[5] = {static_cast<int>(desc.vertices.size() / 3), static_cast<int>(desc.polys.size()),
                         desc.componentCount, static_cast<int>(desc.parts.size()),
                         static_cast<int>(desc.auxiliary.size())};
  // An override changes just the count word; the lists below are still written in full.
  for (int i = 0; i < 5; ++i)
    out.put32(static_cast<uint32_t>(desc.countOverride[i].value_or(counts[i])));
  // An incomplete last group of coordinates is left out, in step with the division by 3 in the
  // count.
  for (size_t i = 0; i + 2 < desc.vertices.size(); i += 3)
    for (int c = 0; c < 3; ++c) out.putFloat(desc.vertices[i + c]);
  for (const SNavMeshWriterPoly& poly : desc.polys) {
    out.put32(static_cast<uint32_t>(poly.component));
    for (float f : poly.centre) out.putFloat(f);
    out.putFloat(poly.minAltitude);
    out.putFloat(poly.maxAltitude);
    for (float f : poly.lowerNormal) out.putFloat(f);
    for (float f : poly.upperNormal) out.putFloat(f);
    const size_t n = poly.vertices.size();
    out.put32(static_cast<uint32_t>(poly.vertexCountOverride.value_or(static_cast<int>(n))));
    for (int v : poly.vertices) out.put32(static_cast<uint32_t>(v));
    // The poly's real vertex count sets the length of both per-edge lists, so surplus entries are
    // dropped and missing ones filled.
    for (size_t k = 0; k < n; ++k) out.put32(static_cast<uint32_t>(k < poly.neighbours.size() ? poly.neighbours[k] : -1));
    for (size_t k = 0; k < n; ++k) out.put32(static_cast<uint32_t>(k < poly.edgeWords.size() ? poly.edgeWords[k] : 0));
    out.put32(static_cast<uint32_t>(poly.part));
  }
  for (const SNavMeshWriterPart& part : desc.parts) {
    // The name itself is not stored, just its hash.
    out.put32(computeStringHashIgnoreCase(part.name.c_str(), 0));
    out.put32(static_cast<uint32_t>(part.terrainType));
    out.putFloat(part.costMultiplier);
    const int m = part.subRecordCountOverride.value_or(static_cast<int>(part.subRecords.size()));
    out.put32(static_cast<uint32_t>(m));
    // Each record is brought to four words: {5, 6} is written as 5, 6, 0, 0 and a fifth word is
    // dropped.
    for (const std::vector<int>& sub : part.subRecords)
      for (int w = 0; w < 4; ++w) out.put32(static_cast<uint32_t>(w < static_cast<int>(sub.size()) ? sub[w] : 0));
  }
  for (const std::vector<float>& record : desc.auxiliary)
    for (int f = 0; f < 7; ++f) out.putFloat(f < static_cast<int>(record.size()) ? record[f] : 0.0f);
  return out.bytes();
}

SNavMeshWriterDesc navMeshFromCells(const std::vector<std::string>& rows, float y) {
  SNavMeshWriterDesc desc;
  const int depth = static_cast<int>(rows.size());
  int width = 0;
  for (const std::string& row : rows) width = std::max(width, static_cast<int>(row.size()));
  // Everything outside the picture reads as '.', including the missing end of a short row, so
  // callers can ask for cells beyond the border.
  auto cellAt = [&](int x, int z) -> char {
    if (z < 0 || z >= depth || x < 0 || x >= static_cast<int>(rows[z].size())) return '.';
    return rows[z][x];
  };
  // All grid corners are stored, including those that no cell uses, because vertex() computes an
  // index from the position alone. A picture 2 wide and 1 deep has 6 vertices, and corner (1, 1)
  // is 1 * 3 + 1 = 4.
  for (int z = 0; z <= depth; ++z)
    for (int x = 0; x <= width; ++x) {
      desc.vertices.push_back(static_cast<float>(x));
      desc.vertices.push_back(y);
      desc.vertices.push_back(static_cast<float>(z));
    }
  auto vertex = [&](int x, int z) { return z * (width + 1) + x; };
  std::map<int, int> polyOfCell;
  std::map<char, int> partOfLetter;
  // Numbers all the polys before any links are made, since a cell's +x and +z neighbours have no
  // index yet when it is visited.
  for (int z = 0; z < depth; ++z)
    for (int x = 0; x < width; ++x) {
      const char c = cellAt(x, z);
      if (c == '.') continue;
      if (!partOfLetter.count(c)) {
        const int index = static_cast<int>(desc.parts.size());
        partOfLetter[c] = index;
        SNavMeshWriterPart part;
        part.name = std::string("part_") + c;
        desc.parts.push_back(part);
      }
      polyOfCell[z * width + x] = static_cast<int>(desc.polys.size());
      SNavMeshWriterPoly poly;
      poly.centre[0] = static_cast<float>(x) + 0.5f;
      poly.centre[1] = y;
      poly.centre[2] = static_cast<float>(z) + 0.5f;
      // Edges in this order face -x, +z, +x, -z; the winding makes the normal point up.
      poly.vertices = {vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), vertex(x + 1, z)};
      poly.part = partOfLetter[c];
      desc.polys.push_back(poly);
    }
  // Steps in the order of the poly's edges; neighbour e must lie across edge e, so both orders
  // have to change together.
  const int dx[4] = {-1, 0, 1, 0}, dz[4] = {0, 1, 0, -1};
  std::vector<int> component(desc.polys.size(), -1);
  for (int z = 0; z < depth; ++z)
    for (int x = 0; x < width; ++x) {
      if (cellAt(x, z) == '.') continue;
      SNavMeshWriterPoly& poly = desc.polys[polyOfCell[z * width + x]];
      // Letters do not matter here: cells of different parts are linked too. In the row "AB" poly
      // 0 gets -1, -1, 1, -1.
      for (int e = 0; e < 4; ++e)
        poly.neighbours.push_back(cellAt(x + dx[e], z + dz[e]) == '.' ? -1 : polyOfCell[(z + dz[e]) * width + x + dx[e]]);
    }
  // Each poly without a component starts a new one and fills it through an explicit stack. Polys
  // are marked when pushed, so none is pushed twice. "A.B" ends with two components, and an empty
  // picture with none.
  for (size_t seed = 0; seed < desc.polys.size(); ++seed) {
    if (component[seed] >= 0) continue;
    std::vector<int> stack = {static_cast<int>(seed)};
    component[seed] = desc.componentCount;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      for (int n : desc.polys[at].neighbours)
        if (n >= 0 && component[n] < 0) {
          component[n] = desc.componentCount;
          stack.push_back(n);
        }
    }
    ++desc.componentCount;
  }
  for (size_t i = 0; i < desc.polys.size(); ++i) desc.polys[i].component = component[i];
  return desc;
}
