// Colour curves: the level's colour grading sets, loaded from "colorcurves" and from
// package chunks. For now only the package handler exists, so that packages carrying
// "_ccf" chunks load; the reader passes over the data.
#pragma once

class CInStream;

class CColorCurvesManager {
 public:
  // Caches a "_ccf" chunk under its name.
  static void packageHandler__ccf(int chunk, const char* name, CInStream& stream);
};
