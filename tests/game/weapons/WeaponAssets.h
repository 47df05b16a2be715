// The placeholders a test disc needs for the weapon and shot classes: every asset they
// name (effects, plain models, skinned models) is missing on a test disc, so the game's
// loaders take the placeholder of its kind, as they would on a disc being built.
#pragma once

#include "render/ModelInstance.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/EffectWriter.h"
#include "tools/ModelWriter.h"

// A plain model of one small box part.
inline Bytes weaponPlaceholderModel() {
  SModelWriterDesc model;
  model.materials.resize(1);
  SRenderPartWriterDesc part;
  part.name = "body";
  part.mesh.box = {{-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f}};
  model.renderParts = {part};
  model.box = {{-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f}};
  return writeModel(model);
}

// The effect and plain-model placeholders, and the plain-model cache opened for them.
// killWeaponModels closes the cache, once the actors holding its models are gone and
// before the material cache closes.
inline void writeWeaponPlaceholders(CTempDisc& disc) {
  disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
  disc.write("models/placeholder.smb", weaponPlaceholderModel());
  CModelCache::init();
}
inline void killWeaponModels() { CModelCache::kill(); }
