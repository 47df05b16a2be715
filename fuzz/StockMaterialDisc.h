// A scratch disc holding the five stock materials, made the disc root, and the texture
// slots and material cache brought up on it once per process: what the targets that
// read materials need before the first input.
#pragma once

#include "fuzz/ScratchFolder.h"
#include "render/Material.h"
#include "render/TextureCache.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/MaterialWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline void bringStockMaterialCacheUp() {
  static const SScratchFolder s_disc("/tmp/material_fuzz.");
  static bool s_bUp = false;
  if (s_bUp) return;
  s_bUp = true;
  const char* const stock[] = {"white_diffuse", "white_self_illuminated", "black", "heinous", "texture_diffuse"};
  std::filesystem::create_directories(s_disc.path + "/materials/stock");
  for (const char* name : stock) {
    SMaterialWriterDesc desc;
    desc.textures[0] = std::string(name) + ".tga";
    const Bytes body = writeMaterial(desc);
    FILE* file = std::fopen((s_disc.path + "/materials/stock/" + name + ".mtb").c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);
  }
  DVDHostSetRoot(s_disc.path.c_str());
  initTexture(64);
  CMaterialCache::init();
}
