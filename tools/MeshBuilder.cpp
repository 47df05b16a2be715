/*
 * Appends simple shapes to a mesh as vertices and indexed triangles, then lights them. Each shape
 * notes the vertex count before it starts and offsets its indices by it, so shapes can be added
 * one after another to the same mesh. Boxes and roof slopes are made from addMeshQuad, while
 * cylinders, gable ends and domes place their own vertices. bakeMeshLighting works on the vertices
 * present when it is called, so it belongs after the shapes it is to light, and it relies on their
 * normals having unit length.
 */
#include "tools/MeshBuilder.h"

#include <cmath>

namespace {

MeshVec3 meshSub(const MeshVec3& a, const MeshVec3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
MeshVec3 meshLerp(const MeshVec3& a, const MeshVec3& b, float t) {
  return {{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t}};
}
float meshLength(const MeshVec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// A vector of no length has no direction; it becomes straight up instead of dividing by zero.
MeshVec3 meshNormalised(const MeshVec3& v) {
  const float length = meshLength(v);
  return length > 0.0f ? MeshVec3{{v[0] / length, v[1] / length, v[2] / length}} : MeshVec3{{0, 1, 0}};
}
MeshVec3 meshCross(const MeshVec3& a, const MeshVec3& b) {
  return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
float meshDot(const MeshVec3& a, const MeshVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Returns the new vertex's index for use in triangles. Indices are 16 bits wide, so a mesh must
// stay within 65536 vertices or they wrap round to earlier ones.
uint16_t addMeshVertex(SMeshWriterDesc& mesh, const MeshVec3& position, const MeshVec3& normal, float u, float v,
                       uint32_t colour = 0xFFFFFFFF) {
  SMeshVertexDesc vertex;
  vertex.position = position;
  vertex.normal = normal;
  vertex.uv = {{u, v}};
  vertex.colour = colour;
  mesh.vertices.push_back(vertex);
  return static_cast<uint16_t>(mesh.vertices.size() - 1);
}

int cellsAlong(float length, float cellSize) {
  // The small allowance keeps rounding noise from adding a cell: 3.00002 cells count as 3, not 4.
  // The result stays within 1 to 64, so a side of 1000 units with a cellSize of 4 gets 64 cells of
  // about 15.6 units, not 250.
  const int cells = static_cast<int>(std::ceil(length / cellSize - 1e-4f));
  return cells < 1 ? 1 : (cells > 64 ? 64 : cells);
}

}  // namespace

void addMeshQuad(SMeshWriterDesc& mesh, const std::array<MeshVec3, 4>& c, const SMeshSurfaceDesc& surface) {
  const MeshVec3 across = meshSub(c[1], c[0]), up = meshSub(c[3], c[0]);
  // As the camera sees the world, right times up is forward: the face's normal, toward its
  // viewer, is up times across.
  const MeshVec3 normal = meshNormalised(meshCross(up, across));
  // The size is measured along the bottom and left edges only, so on a quad that is not a
  // parallelogram the texture scale and the cell counts follow those two.
  const float width = meshLength(across), height = meshLength(up);
  const int columns = cellsAlong(width, surface.cellSize), rows = cellsAlong(height, surface.cellSize);
  const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
  for (int row = 0; row <= rows; ++row) {
    const float t = static_cast<float>(row) / rows;
    // Each row runs between points at the same height on the left and right edges, which lets the
    // corners form any quad.
    const MeshVec3 left = meshLerp(c[0], c[3], t), right = meshLerp(c[1], c[2], t);
    for (int column = 0; column <= columns; ++column) {
      const float s = static_cast<float>(column) / columns;
      // With a width of 8 and a uvSize of 4, u goes from 0 to 2. v is 0 at the top row, where t is
      // 1, and grows downward.
      addMeshVertex(mesh, meshLerp(left, right, s), normal, s * width / surface.uvSize,
                    (1.0f - t) * height / surface.uvSize);
    }
  }
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      // A row holds columns + 1 vertices, which is the step from a to d above it. With two columns
      // the first cell has a, b, d and e at 0, 1, 3 and 4 from first. Both triangles share the
      // diagonal from a to e and turn the same way.
      const uint16_t a = static_cast<uint16_t>(first + row * (columns + 1) + column);
      const uint16_t b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + columns + 1);
      const uint16_t e = static_cast<uint16_t>(d + 1);
      mesh.triangles.push_back({{a, b, e}});
      mesh.triangles.push_back({{a, e, d}});
    }
}

void addMeshBox(SMeshWriterDesc& mesh, const std::array<float, 6>& b, const SMeshSurfaceDesc& surface, int faces) {
  const float x0 = b[0], y0 = b[1], z0 = b[2], x1 = b[3], y1 = b[4], z1 = b[5];
  // Corners are listed as seen from outside each face, since addMeshQuad takes the normal from
  // their order. On the -x face, across runs toward -z and up toward +y, which gives a normal
  // along -x.
  const std::array<MeshVec3, 4> quads[6] = {
      {{{{x0, y0, z1}}, {{x0, y0, z0}}, {{x0, y1, z0}}, {{x0, y1, z1}}}},  // -x
      {{{{x1, y0, z0}}, {{x1, y0, z1}}, {{x1, y1, z1}}, {{x1, y1, z0}}}},  // +x
      {{{{x0, y0, z1}}, {{x1, y0, z1}}, {{x1, y0, z0}}, {{x0, y0, z0}}}},  // -y
      {{{{x0, y1, z0}}, {{x1, y1, z0}}, {{x1, y1, z1}}, {{x0, y1, z1}}}},  // +y
      {{{{x0, y0, z0}}, {{x1, y0, z0}}, {{x1, y1, z0}}, {{x0, y1, z0}}}},  // -z
      {{{{x1, y0, z1}}, {{x0, y0, z1}}, {{x0, y1, z1}}, {{x1, y1, z1}}}},  // +z
  };
  // The order of the table is the order of the mask's bits: a mask of 0x3B clears bit 2 and leaves
  // out the bottom.
  for (int f = 0; f < 6; ++f)
    if (faces & (1 << f)) addMeshQuad(mesh, quads[f], surface);
}

void addMeshCylinder(SMeshWriterDesc& mesh, float x, float z, float y0, float y1, float radius, int sides) {
  const float kTwoPi = 6.28318530718f;
  const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
  // The last step stands where the first does but has u at 1, so the texture closes there instead
  // of running backward over the last facet. Eight sides give 38 vertices in all, with the caps.
  for (int i = 0; i <= sides; ++i) {
    const float a = kTwoPi * static_cast<float>(i) / sides;
    const MeshVec3 normal = {{std::cos(a), 0.0f, std::sin(a)}};
    const float u = static_cast<float>(i) / sides;
    addMeshVertex(mesh, {{x + radius * normal[0], y0, z + radius * normal[2]}}, normal, u, 1.0f);
    addMeshVertex(mesh, {{x + radius * normal[0], y1, z + radius * normal[2]}}, normal, u, 0.0f);
  }
  for (int i = 0; i < sides; ++i) {
    // Vertices alternate bottom and top, so the next pair around starts at a + 2.
    const uint16_t a = static_cast<uint16_t>(first + 2 * i);
    mesh.triangles.push_back({{a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3)}});
    mesh.triangles.push_back({{a, static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 1)}});
  }
  // The caps need vertices of their own, because their normals point up or down while the side's
  // point outward.
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap ? y1 : y0;
    const MeshVec3 normal = {{0.0f, cap ? 1.0f : -1.0f, 0.0f}};
    const uint16_t centre = addMeshVertex(mesh, {{x, y, z}}, normal, 0.5f, 0.5f);
    for (int i = 0; i <= sides; ++i) {
      const float a = kTwoPi * static_cast<float>(i) / sides;
      addMeshVertex(mesh, {{x + radius * std::cos(a), y, z + radius * std::sin(a)}}, normal,
                    0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
    }
    for (int i = 0; i < sides; ++i) {
      const uint16_t a = static_cast<uint16_t>(centre + 1 + i), b = static_cast<uint16_t>(a + 1);
      // The order is reversed for the bottom cap, so that each faces away from the cylinder.
      if (cap) mesh.triangles.push_back({{centre, a, b}});
      else mesh.triangles.push_back({{centre, b, a}});
    }
  }
}

void addMeshGableRoof(SMeshWriterDesc& mesh, float x0, float x1, float z0, float z1, float yEave, float yRidge,
                      const SMeshSurfaceDesc& surface) {
  const float zm = 0.5f * (z0 + z1);
  // The second slope starts from the opposite x end, which keeps its corners in order as seen from
  // outside.
  addMeshQuad(mesh, {{{{x0, yEave, z0}}, {{x1, yEave, z0}}, {{x1, yRidge, zm}}, {{x0, yRidge, zm}}}}, surface);
  addMeshQuad(mesh, {{{{x1, yEave, z1}}, {{x0, yEave, z1}}, {{x0, yRidge, zm}}, {{x1, yRidge, zm}}}}, surface);
  for (int end = 0; end < 2; ++end) {
    const float x = end ? x1 : x0;
    const MeshVec3 normal = {{end ? 1.0f : -1.0f, 0.0f, 0.0f}};
    // Keeps the gables at the slopes' texture scale. Eaves at 3, a ridge at 5, a depth of 8 and a
    // uvSize of 4 give a height of 0.5 and a half of 1, so u runs from 0 to 2. Each gable is a
    // single triangle, whatever the cellSize.
    const float height = (yRidge - yEave) / surface.uvSize, half = 0.5f * (z1 - z0) / surface.uvSize;
    const uint16_t a = addMeshVertex(mesh, {{x, yEave, z0}}, normal, 0.0f, height);
    const uint16_t b = addMeshVertex(mesh, {{x, yEave, z1}}, normal, 2.0f * half, height);
    const uint16_t c = addMeshVertex(mesh, {{x, yRidge, zm}}, normal, half, 0.0f);
    if (end) mesh.triangles.push_back({{a, b, c}});
    else mesh.triangles.push_back({{b, a, c}});
  }
}

void addMeshDome(SMeshWriterDesc& mesh, float radius, int rings, int sides, uint32_t horizon, uint32_t zenith) {
  const float kTwoPi = 6.28318530718f, kHalfPi = 1.57079632679f;
  // A skirt a little below the horizon, in the horizon's colour, closes the view there.
  const float kSkirt = -0.35f;
  const uint16_t first = static_cast<uint16_t>(mesh.vertices.size());
  // Ring -1 is the skirt and ring 0 the horizon, so there are rings + 2 rows of vertices. Both
  // have t at 0 and so share the horizon's colour.
  for (int ring = -1; ring <= rings; ++ring) {
    const float t = ring < 0 ? 0.0f : static_cast<float>(ring) / rings;  // 0 horizon, 1 zenith
    const float elevation = ring < 0 ? kSkirt : kHalfPi * t;
    uint32_t colour = 0;
    // Blends each byte of the colour separately, so no channel carries into the next. Halfway from
    // 0 to 255 is 127.5, which rounds to 128.
    for (int shift = 0; shift < 32; shift += 8) {
      const float a = static_cast<float>((horizon >> shift) & 0xFF), b = static_cast<float>((zenith >> shift) & 0xFF);
      colour |= static_cast<uint32_t>(a + (b - a) * t + 0.5f) << shift;
    }
    for (int i = 0; i <= sides; ++i) {
      const float a = kTwoPi * static_cast<float>(i) / sides;
      const MeshVec3 out = {{std::cos(elevation) * std::cos(a), std::sin(elevation), std::cos(elevation) * std::sin(a)}};
      // The normals point to the centre, toward a viewer inside.
      addMeshVertex(mesh, {{radius * out[0], radius * out[1], radius * out[2]}}, {{-out[0], -out[1], -out[2]}},
                    static_cast<float>(i) / sides, 1.0f - t, colour);
    }
  }
  // Here ring counts rows from the skirt up, so row 0 is the skirt, and rings + 1 bands join the
  // rings + 2 rows.
  for (int ring = 0; ring <= rings; ++ring)
    for (int i = 0; i < sides; ++i) {
      const uint16_t a = static_cast<uint16_t>(first + ring * (sides + 1) + i);
      const uint16_t b = static_cast<uint16_t>(a + 1), d = static_cast<uint16_t>(a + sides + 1);
      const uint16_t e = static_cast<uint16_t>(d + 1);
      // Seen from inside.
      mesh.triangles.push_back({{a, e, b}});
      mesh.triangles.push_back({{a, d, e}});
    }
}

// Each vertex starts again from the ambient light, and its former red, green and blue are dropped.
// Baking twice therefore does not add up; all lights must be given in one call.
void bakeMeshLighting(SMeshWriterDesc& mesh, const MeshVec3& ambient, const std::vector<SMeshLightDesc>& lights) {
  for (SMeshVertexDesc& vertex : mesh.vertices) {
    MeshVec3 light = ambient;
    for (const SMeshLightDesc& lamp : lights) {
      MeshVec3 toLight;
      float strength = 1.0f;
      if (lamp.directional) {
        // The vector says where the light travels, so it is turned round to point back at the
        // source.
        toLight = meshNormalised({{-lamp.vector[0], -lamp.vector[1], -lamp.vector[2]}});
      } else {
        const MeshVec3 offset = meshSub(lamp.vector, vertex.position);
        const float distance = meshLength(offset);
        toLight = meshNormalised(offset);
        // The squared falloff fades smoothly to zero at the range: at distance 5 of a range of 10
        // the strength is 0.5 squared, or 0.25.
        strength = distance < lamp.range ? 1.0f - distance / lamp.range : 0.0f;
        strength *= strength;
      }
      const float facing = meshDot(toLight, vertex.normal);
      // A surface turned away from the light gets nothing from it, rather than being darkened by a
      // negative cosine.
      if (facing <= 0.0f || strength <= 0.0f) continue;
      for (int c = 0; c < 3; ++c) light[c] += lamp.colour[c] * facing * strength;
    }
    // The lowest byte is the alpha and is kept.
    uint32_t colour = vertex.colour & 0xFF;
    for (int c = 0; c < 3; ++c) {
      const float value = light[c] > 1.0f ? 1.0f : (light[c] < 0.0f ? 0.0f : light[c]);
      // Red goes to bits 24 to 31, green to 16 to 23 and blue to 8 to 15. A value of 0.5 becomes
      // 128.
      colour |= static_cast<uint32_t>(value * 255.0f + 0.5f) << (24 - 8 * c);
    }
    vertex.colour = colour;
  }
}

// The light keeps its default of being directional, and its direction need not have unit length,
// as baking normalises it. When a word does not read, the list is left as it was.
bool readMeshSunLight(std::istream& words, std::vector<SMeshLightDesc>& lights) {
  SMeshLightDesc sun;
  if (!(words >> sun.vector[0] >> sun.vector[1] >> sun.vector[2] >> sun.colour[0] >> sun.colour[1] >> sun.colour[2]))
    return false;
  lights.push_back(sun);
  return true;
}
