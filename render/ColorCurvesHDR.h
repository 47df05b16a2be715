// HDR colour curves: the level's high-range colour grading sets, loaded from "colorcurves"
// and from package chunks. For now only the package handler exists, so that packages
// carrying "_cch" chunks load; the reader passes over the data.
#pragma once

class CInStream;

class CColorCurvesHDRManager {
 public:
  // Caches a "_cch" chunk under its name.
  static void packageHandler__cch(int chunk, const char* name, CInStream& stream);
};
