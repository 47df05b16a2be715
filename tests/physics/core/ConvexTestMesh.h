// Closed triangle meshes for the convex hull tests: cubes, prisms over a polygon,
// antiprisms and pyramids, with triangles counter-clockwise seen from outside.
#pragma once

#include <cmath>
#include <vector>

struct SConvexTestMesh {
  std::vector<float> vertices;  // x, y, z triples
  std::vector<unsigned short> tris;

  int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
  int triangleCount() const { return static_cast<int>(tris.size() / 3); }
  int add(float x, float y, float z) {
    vertices.insert(vertices.end(), {x, y, z});
    return vertexCount() - 1;
  }
  void tri(int a, int b, int c) {
    tris.insert(tris.end(), {static_cast<unsigned short>(a), static_cast<unsigned short>(b),
                             static_cast<unsigned short>(c)});
  }

  // The axis-aligned cube [lo, lo + side]^3 (vertex bit 0 x, bit 1 y, bit 2 z), two
  // triangles a face.
  static SConvexTestMesh cube(float lo, float side) {
    SConvexTestMesh m;
    for (int i = 0; i < 8; ++i)
      m.add(lo + (i & 1 ? side : 0.0f), lo + (i & 2 ? side : 0.0f), lo + (i & 4 ? side : 0.0f));
    static const int kQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& q : kQuads) {
      m.tri(q[0], q[1], q[2]);
      m.tri(q[0], q[2], q[3]);
    }
    return m;
  }

  // The polygon (x, y pairs, counter-clockwise from +z) extruded from z = 0 to z = h:
  // sides first, then the caps.
  static SConvexTestMesh prism(const std::vector<float>& xy, float h) {
    SConvexTestMesh m;
    const int n = static_cast<int>(xy.size() / 2);
    for (int i = 0; i < n; ++i) m.add(xy[2 * i], xy[2 * i + 1], 0.0f);
    for (int i = 0; i < n; ++i) m.add(xy[2 * i], xy[2 * i + 1], h);
    for (int i = 0; i < n; ++i) {
      const int k = (i + 1) % n;
      m.tri(i, k, n + k);
      m.tri(i, n + k, n + i);
    }
    for (int i = 1; i + 1 < n; ++i) m.tri(n, n + i, n + i + 1);
    for (int i = 1; i + 1 < n; ++i) m.tri(0, i + 1, i);
    return m;
  }

  static std::vector<float> regularPolygon(int n, float radius, float phase = 0.0f) {
    std::vector<float> xy;
    for (int i = 0; i < n; ++i) {
      const float a = phase + 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
      xy.push_back(radius * std::cos(a));
      xy.push_back(radius * std::sin(a));
    }
    return xy;
  }

  // Two n-gons, the top one turned by half a step, joined by 2n triangles: sides first.
  // A jitter moves the bottom corners along the circle by up to that angle, so that no two
  // of the solid's edges stay parallel.
  static SConvexTestMesh antiprism(int n, float radius, float h, float jitter = 0.0f) {
    SConvexTestMesh m;
    std::vector<float> lo = regularPolygon(n, radius);
    const std::vector<float> hi = regularPolygon(n, radius, 3.14159265f / n);
    for (int i = 0; i < n; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n) + jitter * std::sin(1.7f * i);
      lo[2 * i] = radius * std::cos(a);
      lo[2 * i + 1] = radius * std::sin(a);
    }
    for (int i = 0; i < n; ++i) m.add(lo[2 * i], lo[2 * i + 1], 0.0f);
    for (int i = 0; i < n; ++i) m.add(hi[2 * i], hi[2 * i + 1], h);
    for (int i = 0; i < n; ++i) {
      const int k = (i + 1) % n;
      m.tri(i, k, n + i);
      m.tri(n + i, k, n + k);
    }
    for (int i = 1; i + 1 < n; ++i) m.tri(n, n + i, n + i + 1);
    for (int i = 1; i + 1 < n; ++i) m.tri(0, i + 1, i);
    return m;
  }

  // An n-gon base at z = 0 under an apex at z = h.
  static SConvexTestMesh pyramid(int n, float radius, float h) {
    SConvexTestMesh m;
    const std::vector<float> xy = regularPolygon(n, radius);
    for (int i = 0; i < n; ++i) m.add(xy[2 * i], xy[2 * i + 1], 0.0f);
    const int apex = m.add(0.0f, 0.0f, h);
    for (int i = 0; i < n; ++i) m.tri(i, (i + 1) % n, apex);
    for (int i = 1; i + 1 < n; ++i) m.tri(0, i + 1, i);
    return m;
  }
};
