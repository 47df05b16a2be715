// Material texture animation as scripts see it: the script class "CMaterialSystem" with
// its one global object gMaterialSystem, which reads and writes the waveform controllers
// of a material's 2D texture transform.
#pragma once

struct SWaveformControl;

class CMaterialSystem {
 public:
  // Copies the wave into the controller of that slot of the named material's transform
  // and makes the transform take it at once; a slot outside 0 to 5 changes no controller.
  // A material that does not load is ignored.
  static void setMaterialAnimation(const char* name, int slot, const SWaveformControl& wave);
  // Copies the controller of that slot into the wave; a slot outside 0 to 5 leaves it.
  static void getMaterialAnimation(const char* name, int slot, SWaveformControl& wave);
  // Exports the script class and its two methods.
  static void initClass();
};

extern CMaterialSystem gMaterialSystem;

// Block: object, name, slot, wave.
void CMaterialSystem_setMaterialAnimation_proxy(void* block);
void CMaterialSystem_getMaterialAnimation_proxy(void* block);
