// Makes the textures, materials and models of a disc from their descriptions:
//   make_render_assets <disc folder>
// Every "<name>.tex.txt", "<name>.mtb.txt" and "<name>.smb.txt" below the folder becomes
// "<name>.tex", "<name>.mtb" or "<name>.smb" beside it, and the description is removed from
// the disc. "#" starts a comment; each other line is a keyword and its values.
//   texture:  type <n> | size <width> <height> | mips <n> | fill <hex byte of every payload byte>
//   material: texture <slot 0-10 in file order> <name> | blendMode <n> | blendType <n> |
//             flags <hex> | alphaRef <n> | cullMode <n> | textureClamp <n> |
//             selfIllumination <hex>
//   model:    material <name> | part <name> <material index> <triangles> |
//             collision <name> <min x y z> <max x y z> | tag <name> | box <min x y z> <max x y z>
#include "tools/DescriptionFile.h"
#include "tools/MaterialWriter.h"
#include "tools/ModelWriter.h"
#include "tools/TextureWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool readMaterialLine(std::istringstream& words, const std::string& keyword, SMaterialWriterDesc& m) {
  if (keyword == "texture") {
    int slot = -1;
    std::string name;
    if (!(words >> slot >> name) || slot < 0 || slot > 10) return false;
    m.textures[slot] = name;
    return true;
  }
  if (keyword == "flags" || keyword == "selfIllumination") {
    std::string hex;
    if (!(words >> hex)) return false;
    uint32_t value = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    (keyword == "flags" ? m.flags : m.selfIlluminationColor) = value;
    return true;
  }
  int* field = keyword == "blendMode" ? &m.blendMode : keyword == "blendType" ? &m.blendType
             : keyword == "alphaRef" ? &m.alphaRef : keyword == "cullMode" ? &m.cullMode
             : keyword == "textureClamp" ? &m.textureClamp : nullptr;
  return field != nullptr && static_cast<bool>(words >> *field);
}

SCollisionWriterDesc collisionBox(const std::string& name, const float* c) {
  SCollisionWriterDesc mesh;
  mesh.name = name;
  for (int i = 0; i < 8; ++i) mesh.vertices.push_back({{c[i & 1 ? 3 : 0], c[i & 2 ? 4 : 1], c[i & 4 ? 5 : 2]}});
  const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                 {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (const auto& face : faces) mesh.triangles.push_back({{face[0], face[1], face[2]}});
  return mesh;
}

// The payload is made once the description is read: every byte the fill.
struct SSampleTextureDesc {
  STextureFileDesc file;
  int fill = 0xFF;
};

bool readTextureLine(std::istringstream& words, const std::string& keyword, SSampleTextureDesc& t) {
  if (keyword == "type") return static_cast<bool>(words >> t.file.type);
  if (keyword == "size") return words >> t.file.width >> t.file.height && t.file.width > 0 && t.file.height > 0;
  if (keyword == "mips") return words >> t.file.mipCount && t.file.mipCount >= 0;
  if (keyword == "fill") return words >> std::hex >> t.fill && t.fill >= 0 && t.fill <= 0xFF;
  return false;
}

bool readModelLine(std::istringstream& words, const std::string& keyword, SModelWriterDesc& m) {
  if (keyword == "material") {
    SModelMaterialRef material;
    return static_cast<bool>(words >> material.name) && (m.materials.push_back(material), true);
  }
  if (keyword == "part") {
    SRenderPartWriterDesc part;
    int triangles = 0;
    if (!(words >> part.name >> part.materialIndex >> triangles) || triangles < 1) return false;
    part.mesh.vertexCount = 3 * triangles;
    part.mesh.faceCount = triangles;
    m.renderParts.push_back(part);
    return true;
  }
  if (keyword == "tag") {
    std::string name;
    return static_cast<bool>(words >> name) && (m.tagParts.push_back(name), true);
  }
  float c[6];
  std::string name;
  if (keyword == "collision" && !(words >> name)) return false;
  if (keyword != "collision" && keyword != "box") return false;
  for (float& value : c)
    if (!(words >> value)) return false;
  if (keyword == "collision") m.collisionParts.push_back(collisionBox(name, c));
  else m.box = {{c[0], c[1], c[2], c[3], c[4], c[5]}};
  if (keyword == "collision") {
    for (SRenderPartWriterDesc& part : m.renderParts) part.mesh.box = m.box;
  }
  return true;
}

template <typename Desc, typename Reader>
bool readDescription(const std::filesystem::path& path, Desc& desc, Reader reader) {
  return readDescriptionLines(path, [&](std::istringstream& words, const std::string& keyword) {
    return reader(words, keyword, desc);
  });
}

// One description into the bytes of its file.
bool makeRenderAsset(const std::filesystem::path& description, const std::filesystem::path& out) {
  const std::string name = description.filename().string();
  Bytes bytes;
  if (hasSuffix(name, ".tex.txt")) {
    SSampleTextureDesc texture;
    if (!readDescription(description, texture, readTextureLine)) return false;
    const int64_t size =
        textureFilePayloadBytes(texture.file.type, texture.file.width, texture.file.height, texture.file.mipCount);
    texture.file.payload.assign(static_cast<size_t>(size), static_cast<uint8_t>(texture.fill));
    bytes = writeTextureFile(texture.file);
  } else if (hasSuffix(name, ".mtb.txt")) {
    SMaterialWriterDesc material;
    if (!readDescription(description, material, readMaterialLine)) return false;
    bytes = writeMaterial(material);
  } else {
    SModelWriterDesc model;
    if (!readDescription(description, model, readModelLine)) return false;
    bytes = writeModel(model);
  }
  return writeDescribedFile(out, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".tex.txt", ".mtb.txt", ".smb.txt"}, makeRenderAsset);
}
