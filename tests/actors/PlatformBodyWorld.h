// What a platform with a drawn model and a rigid body needs around it: the stock
// materials, the material and model caches, scratch memory, the sweep objects and the
// physics world, and a box model "deck" (2 by 0.5 by 2 feet, its base at the origin).
#pragma once

#include "core/ScratchMemory.h"
#include "physics/Physics.h"
#include "physics/Sweep.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"

#include <string>

inline void startPlatformBodyWorld(CTempDisc& disc) {
  for (const char* stock : {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"}) {
    SMaterialWriterDesc material;
    material.textures[0] = std::string(stock) + ".tga";
    disc.write(std::string("materials/stock/") + stock + ".mtb", writeMaterial(material));
  }
  CMaterialCache::init();
  CModelCache::init();
  initScratchMemory();
  gSweepObjects->init();
  gPhysics->init();
  SModelWriterDesc desc;
  desc.materials.resize(1);
  SRenderPartWriterDesc body;
  body.name = "deck";
  body.mesh.box = {{-1, 0, -1, 1, 0.5f, 1}};
  desc.renderParts = {body};
  disc.write("models/deck.smb", writeModel(desc));
}

// After the level that used it is unloaded.
inline void stopPlatformBodyWorld() {
  gPhysics->killSet();
  gPhysics->kill();
  killScratchMemory();
  CModelCache::removeUnused(true);
  CModelCache::kill();
  CMaterialCache::kill();
}
