// Makes the textures, materials and models of a disc from their descriptions:
//   make_render_assets <disc folder>
// Every "<name>.tex.txt", "<name>.mtb.txt", "<name>.smb.txt", "<name>.ccb.txt", "<name>.cchdrb.txt"
// and "<name>.bik.txt" below the folder becomes "<name>.tex", "<name>.mtb", "<name>.smb",
// "<name>.ccb" or "<name>.cchdrb" beside it, and the description is removed from
// the disc. "#" starts a comment; each other line is a keyword and its values.
//   texture:  type <n> | size <width> <height> | mips <n> | fill <hex byte of every payload byte> |
//             a painting recipe line (tools/TexturePainter.h: colour, noise, bricks, ...), which
//             makes the payload the painted 32-bit texels and their mips (type 17)
//   material: texture <slot 0-10 in file order> <name> | blendMode <n> | blendType <n> |
//             flags <hex> | alphaRef <n> | cullMode <n> | textureClamp <n> |
//             selfIllumination <hex>
//   model:    material <name> | part <name> <material index> <triangles> |
//             collision <name> <min x y z> <max x y z> | tag <name> | box <min x y z> <max x y z> |
//             solid <part> <material index> <min x y z> <max x y z> <texture repeat size> |
//             cylinder <part> <material index> <radius> <bottom y> <top y> <sides> |
//             dome <part> <material index> <radius> <rings> <sides> <horizon RRGGBBAA> <zenith RRGGBBAA> |
//             ambient <r g b> | sun <direction x y z> <r g b> (light baked into the solids and cylinders) |
//             frames <count> <frames per second> |
//             turn <render part index> <axis x y z> <pivot x y z> <degrees> (the part turns evenly
//             about the axis through the pivot, from none at the first frame to the degrees at
//             the last; parts not turned stay still)
//   colour curve: gain <channel 0-3> <factor> (the identity curve, the channel's own table
//             scaled by the factor and clamped); a high-range curve's 1024 entries hold
//             1.0 at 255, so a factor above 1 lifts a channel past white
//   movie ("<name>.bik.txt", the video kit's movie, kits/video/MovieFormat.h, no sound):
//             size <width> <height> | rate <frames per second> |
//             hold <frames> <AARRGGBB> (frames of one colour) |
//             fade <frames> <from AARRGGBB> <to AARRGGBB> (each channel moves evenly, the
//             last frame at the "to" colour)
#include "tools/ColorCurvesWriter.h"
#include "tools/DescriptionFile.h"
#include "tools/MaterialWriter.h"
#include "tools/MeshBuilder.h"
#include "tools/ModelWriter.h"
#include "tools/MovieWriter.h"
#include "tools/TexturePainter.h"
#include "tools/TextureWriter.h"

#include <cmath>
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

// The payload is made once the description is read: every byte the fill, or the painted
// texels when the description paints.
struct SSampleTextureDesc {
  STextureFileDesc file;
  int fill = 0xFF;
  std::vector<std::pair<std::string, std::vector<std::string>>> paint;
};

bool readTextureLine(std::istringstream& words, const std::string& keyword, SSampleTextureDesc& t) {
  if (keyword == "type") return static_cast<bool>(words >> t.file.type);
  if (keyword == "size")
    return words >> t.file.width >> t.file.height && t.file.width > 0 && t.file.height > 0 && t.file.width <= 1024 &&
           t.file.height <= 1024;
  if (keyword == "mips") return words >> t.file.mipCount && t.file.mipCount >= 0;
  if (keyword == "fill") return words >> std::hex >> t.fill && t.fill >= 0 && t.fill <= 0xFF;
  std::vector<std::string> values;
  for (std::string word; words >> word;) values.push_back(word);
  // Checked against a small canvas now, painted at its size once the size is known.
  STextureImage trial(4, 4);
  if (!paintTextureLine(trial, keyword, values)) return false;
  t.paint.emplace_back(keyword, values);
  return true;
}

bool makeTexturePayload(SSampleTextureDesc& texture) {
  const STextureFileDesc& f = texture.file;
  const int64_t size = textureFilePayloadBytes(f.type, f.width, f.height, f.mipCount);
  if (texture.paint.empty()) {
    texture.file.payload.assign(static_cast<size_t>(size), static_cast<uint8_t>(texture.fill));
    return true;
  }
  STextureImage image(f.width, f.height);
  for (const auto& line : texture.paint) paintTextureLine(image, line.first, line.second);
  texture.file.payload = encodeTextureRGBA8(image, f.mipCount);
  if (f.type != 17 || static_cast<int64_t>(texture.file.payload.size()) != size) {
    fprintf(stderr, "a painted texture is of type 17 with sides of at least 4 texels at every mip level\n");
    return false;
  }
  return true;
}

// Light baked into a model's solids once the whole description is read.
struct SSampleModelDesc {
  SModelWriterDesc model;
  MeshVec3 ambient = {{1, 1, 1}};
  std::vector<SMeshLightDesc> lights;
  std::vector<bool> baked;  // per render part: its colours come from the light
  struct STurn {
    int part;
    float axis[3], pivot[3], degrees;
  };
  std::vector<STurn> turns;
};

// The frames' part transforms once every part is known: each turned part's rotation about
// its pivot, the identity elsewhere.
bool makeModelFrames(SSampleModelDesc& sample) {
  SModelWriterDesc& m = sample.model;
  const size_t parts = m.renderParts.size() + m.collisionParts.size() + m.tagParts.size();
  if (sample.turns.empty()) return true;
  if (m.frameCount < 2) {
    fprintf(stderr, "a turned part needs \"frames\" of at least 2\n");
    return false;
  }
  m.transforms.assign(parts * static_cast<size_t>(m.frameCount), {{1, 0, 0, 0, 0, 0, 0}});
  for (const SSampleModelDesc::STurn& turn : sample.turns) {
    if (turn.part < 0 || static_cast<size_t>(turn.part) >= m.renderParts.size()) {
      fprintf(stderr, "turned part %d is not a render part\n", turn.part);
      return false;
    }
    const float* a = turn.axis;
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(length > 0.0f)) {
      fprintf(stderr, "turned part %d has no axis\n", turn.part);
      return false;
    }
    const float u[3] = {a[0] / length, a[1] / length, a[2] / length};
    for (int frame = 0; frame < m.frameCount; ++frame) {
      const float half = 0.5f * turn.degrees * 3.14159265f / 180.0f * static_cast<float>(frame) /
                         static_cast<float>(m.frameCount - 1);
      const float c = std::cos(half), s = std::sin(half);
      // The pivot stays put: the translation is the pivot less its turned self.
      const float* p = turn.pivot;
      const float angle = 2.0f * half, ca = std::cos(angle), sa = std::sin(angle);
      const float dot = u[0] * p[0] + u[1] * p[1] + u[2] * p[2];
      const float cross[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2], u[0] * p[1] - u[1] * p[0]};
      std::array<float, 7>& entry = m.transforms[static_cast<size_t>(frame) * parts + turn.part];
      entry = {{c, u[0] * s, u[1] * s, u[2] * s, 0, 0, 0}};
      for (int k = 0; k < 3; ++k)
        entry[4 + k] = p[k] - (p[k] * ca + cross[k] * sa + u[k] * dot * (1.0f - ca));
    }
  }
  return true;
}

SRenderPartWriterDesc* addGeometryPart(std::istringstream& words, SSampleModelDesc& m, bool baked) {
  SRenderPartWriterDesc part;
  if (!(words >> part.name >> part.materialIndex) || part.materialIndex < 0) return nullptr;
  m.model.renderParts.push_back(part);
  m.baked.push_back(baked);
  return &m.model.renderParts.back();
}

// The geometry keywords of a model description.
bool readModelGeometryLine(std::istringstream& words, const std::string& keyword, SSampleModelDesc& m) {
  if (keyword == "ambient") return static_cast<bool>(words >> m.ambient[0] >> m.ambient[1] >> m.ambient[2]);
  if (keyword == "sun") return readMeshSunLight(words, m.lights);
  if (keyword == "solid") {
    SRenderPartWriterDesc* part = addGeometryPart(words, m, true);
    std::array<float, 6> box;
    SMeshSurfaceDesc surface;
    if (part == nullptr) return false;
    for (float& value : box)
      if (!(words >> value)) return false;
    if (!(words >> surface.uvSize) || surface.uvSize <= 0.0f) return false;
    addMeshBox(part->mesh, box, surface);
    return true;
  }
  if (keyword == "cylinder") {
    SRenderPartWriterDesc* part = addGeometryPart(words, m, true);
    float radius = 0, y0 = 0, y1 = 0;
    int sides = 0;
    if (part == nullptr || !(words >> radius >> y0 >> y1 >> sides) || sides < 3 || sides > 256) return false;
    addMeshCylinder(part->mesh, 0.0f, 0.0f, y0, y1, radius, sides);
    return true;
  }
  if (keyword == "dome") {
    SRenderPartWriterDesc* part = addGeometryPart(words, m, false);
    float radius = 0;
    int rings = 0, sides = 0;
    std::string horizon, zenith;
    uint32_t low = 0, high = 0;
    if (part == nullptr || !(words >> radius >> rings >> sides >> horizon >> zenith) || rings < 1 || rings > 64 ||
        sides < 3 || sides > 128 || !readTextureColour(horizon, &low) || !readTextureColour(zenith, &high))
      return false;
    addMeshDome(part->mesh, radius, rings, sides, low, high);
    return true;
  }
  return false;
}

bool readModelLine(std::istringstream& words, const std::string& keyword, SSampleModelDesc& sample) {
  SModelWriterDesc& m = sample.model;
  if (keyword == "solid" || keyword == "cylinder" || keyword == "dome" || keyword == "ambient" || keyword == "sun")
    return readModelGeometryLine(words, keyword, sample);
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
    sample.baked.push_back(false);
    return true;
  }
  if (keyword == "frames")
    return static_cast<bool>(words >> m.frameCount >> m.frameRate) && m.frameCount >= 1 && m.frameCount <= 1024 &&
           m.frameRate > 0.0f;
  if (keyword == "turn") {
    SSampleModelDesc::STurn turn;
    return static_cast<bool>(words >> turn.part >> turn.axis[0] >> turn.axis[1] >> turn.axis[2] >> turn.pivot[0] >>
                             turn.pivot[1] >> turn.pivot[2] >> turn.degrees) &&
           (sample.turns.push_back(turn), true);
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
  if (keyword == "collision") m.collisionParts.push_back(describeCollisionBox(name, {{c[0], c[1], c[2], c[3], c[4], c[5]}}));
  else m.box = {{c[0], c[1], c[2], c[3], c[4], c[5]}};
  if (keyword == "collision") {
    for (SRenderPartWriterDesc& part : m.renderParts) part.mesh.box = m.box;
  }
  return true;
}

// The 16 tables of 256 entries of an ordinary colour curve, table (in, out) at (in * 4 + out).
struct SSampleColorCurveDesc {
  float gain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

bool readColorCurveLine(std::istringstream& words, const std::string& keyword, SSampleColorCurveDesc& c) {
  int channel = -1;
  float factor = 0.0f;
  if (keyword != "gain" || !(words >> channel >> factor) || channel < 0 || channel > 3) return false;
  c.gain[channel] = factor;
  return true;
}

std::vector<uint8_t> colorCurveEntries(const SSampleColorCurveDesc& c) {
  std::vector<uint8_t> entries(16 * 256, 0);
  for (int channel = 0; channel < 4; ++channel)
    for (int k = 0; k < 256; ++k) {
      const float value = static_cast<float>(k) * c.gain[channel];
      entries[(channel * 4 + channel) * 256 + k] = static_cast<uint8_t>(value > 255.0f ? 255.0f : value);
    }
  return entries;
}

// The high-range tables: entry k is k scaled by the channel's factor, up to the 16-bit top.
std::vector<uint16_t> colorCurveHDREntries(const SSampleColorCurveDesc& c) {
  std::vector<uint16_t> entries(16 * 1024, 0);
  for (int channel = 0; channel < 4; ++channel)
    for (int k = 0; k < 1024; ++k) {
      const float value = static_cast<float>(k) * c.gain[channel];
      entries[(channel * 4 + channel) * 1024 + k] = static_cast<uint16_t>(value > 65535.0f ? 65535.0f : value);
    }
  return entries;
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
    if (!makeTexturePayload(texture)) return false;
    bytes = writeTextureFile(texture.file);
  } else if (hasSuffix(name, ".bik.txt")) {
    SMovieDesc movie;
    if (!readDescription(description, movie, readMovieDescriptionLine)) return false;
    if (movie.frames.empty()) {
      fprintf(stderr, "%s: a movie has at least one frame\n", name.c_str());
      return false;
    }
    bytes = writeMovie(movie);
  } else if (hasSuffix(name, ".ccb.txt")) {
    SSampleColorCurveDesc curve;
    if (!readDescription(description, curve, readColorCurveLine)) return false;
    bytes = writeColorCurveFile(colorCurveEntries(curve));
  } else if (hasSuffix(name, ".cchdrb.txt")) {
    SSampleColorCurveDesc curve;
    if (!readDescription(description, curve, readColorCurveLine)) return false;
    bytes = writeColorCurveHDRFile(colorCurveHDREntries(curve));
  } else if (hasSuffix(name, ".mtb.txt")) {
    SMaterialWriterDesc material;
    if (!readDescription(description, material, readMaterialLine)) return false;
    bytes = writeMaterial(material);
  } else {
    SSampleModelDesc sample;
    if (!readDescription(description, sample, readModelLine) || !makeModelFrames(sample)) return false;
    for (size_t p = 0; p < sample.model.renderParts.size(); ++p) {
      SMeshWriterDesc& mesh = sample.model.renderParts[p].mesh;
      if (sample.baked[p]) bakeMeshLighting(mesh, sample.ambient, sample.lights);
      fitMeshToGeometry(mesh);
    }
    bytes = writeModel(sample.model);
  }
  return writeDescribedFile(out, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".tex.txt", ".mtb.txt", ".smb.txt", ".ccb.txt", ".cchdrb.txt", ".bik.txt"}, makeRenderAsset);
}
