// One light's settings and derived matrices, copied by value. This is the least form the
// display list keeps for its global lights and active lights; the light descriptions with
// their types, matrices, volumes and textures grow here.
#pragma once

class CBasicLightInfo {
 public:
  // Back to a light that lights nothing.
  void setDefaults() {}
  // Releases what the light allocated; it holds nothing yet.
  void freeMemory() {}
};
