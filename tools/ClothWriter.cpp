/*
 * Serialises a cloth description to text and wraps finished text in a package chunk.
 * writeClothText appends to one string through jugLine and jugBoneLine, and the description's
 * version alone decides which sections and which bone fields appear, so data a version has no
 * place for is left out without notice. simFileChunk takes finished text, and twoBoneClothStrip
 * supplies a description with at least one entry in each list.
 */
#include "tools/ClothWriter.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The attribute has GCC and Clang check the arguments against the format: parameter 3 is the
// format, and the values start at 4.
void jugLine(std::string& out, const char* caption, const char* format, ...) __attribute__((format(printf, 3, 4)));

void jugLine(std::string& out, const char* caption, const char* format, ...) {
  if (caption) {
    out += "; ";
    out += caption;
    out += "\n";
  }
  // The formatted text, newline included, must fit 1023 characters; the caption is appended
  // directly and has no such limit.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

void jugBoneLine(std::string& out, int version, const SClothFileBone& b) {
  const float* t = b.tip;
  if (version <= 2) {
    jugLine(out, nullptr, "%d,%g,%g\n", b.bone, b.stiffness, b.damping);
  } else if (version == 3) {
    jugLine(out, nullptr, "%d,%g,%g,%g\n", b.bone, b.stiffness, b.damping, b.gravity);
  } else if (version == 4) {
    jugLine(out, nullptr, "%d,%g,%g,%g,%g,%g,%g\n", b.bone, b.stiffness, b.damping, b.gravity, t[0], t[1], t[2]);
  } else if (version == 5) {
    jugLine(out, nullptr, "%d,%g,%g,%g,%g,%g,%g,%g\n", b.bone, b.stiffness, b.damping, b.gravity, b.inertia, t[0],
            t[1], t[2]);
  } else if (version == 6) {
    jugLine(out, nullptr, "%d,%g,%g,%g,%g,%d,%g,%g,%g\n", b.bone, b.stiffness, b.damping, b.gravity, b.inertia,
            b.collide, t[0], t[1], t[2]);
  } else if (version == 7) {
    jugLine(out, nullptr, "%d,%g,%g,%g,%g,%d,%g,%g,%g,%d\n", b.bone, b.stiffness, b.damping, b.gravity, b.inertia,
            b.collide, t[0], t[1], t[2], 0);
  } else {
    // From version 8 the line has no bone index, as the name line identifies the bone, and later
    // versions only append: 9 values at 8, 10 at 10, 16 at 11, 17 at 12, 19 at 14 and 20 at 17.
    std::string line;
    char part[512];
    std::snprintf(part, sizeof part, "%g,%g,%g,%g,%d,%g,%g,%g,%d", b.stiffness, b.damping, b.gravity, b.inertia,
                  b.collide, t[0], t[1], t[2], 0);
    line = part;
    if (version >= 10) {
      std::snprintf(part, sizeof part, ",%g", b.radius);
      line += part;
    }
    if (version >= 11) {
      std::snprintf(part, sizeof part, ",%g,%g,%g,%g,%g,%g", b.pitchMin, b.pitchMax, b.headingMin, b.headingMax,
                    b.groundFriction, 0.75f);
      line += part;
    }
    if (version >= 12) line += "," + std::to_string(b.limitAngles);
    if (version >= 14) {
      std::snprintf(part, sizeof part, ",%d,%g", b.segmentCollide, b.segmentRadius);
      line += part;
    }
    if (version >= 17) line += "," + std::to_string(b.verlet);
    jugLine(out, nullptr, "%s\n", line.c_str());
  }
}

}  // namespace

std::string writeClothText(const SClothFileDesc& desc) {
  std::string out;
  const int v = desc.version;
  jugLine(out, "version", "%d\n", v);
  jugLine(out, "bone count", "%d\n", static_cast<int>(desc.bones.size()));
  out += "; bones\n";
  for (const SClothFileBone& bone : desc.bones) {
    // Versions 2 to 7 identify the bone by the index that opens its line, so a comment stands
    // where the name would be.
    if (v >= 2 && v <= 7)
      out += "; bone\n";
    else
      out += bone.name + "\n";
    jugBoneLine(out, v, bone);
  }
  if (v >= 6) {
    jugLine(out, "collide bones", "%d\n", static_cast<int>(desc.collideBones.size()));
    for (const SClothCollideBone& c : desc.collideBones)
      jugLine(out, nullptr, "\"%s\",%g,%g, %g,%g,%g, %g,%g,%g, %g\n", c.name.c_str(), c.radiusX, c.radiusY,
              c.offset[0], c.offset[1], c.offset[2], c.pitch, c.bank, c.heading, c.lengthOverride);
  }
  if (v >= 9) {
    jugLine(out, "links", "%d\n", static_cast<int>(desc.links.size()));
    for (const SClothLink& link : desc.links) {
      if (v < 13)
        jugLine(out, nullptr, "%d,%d,%g\n", link.a, link.b, link.distance);
      else
        jugLine(out, nullptr, "\"%s\",\"%s\",%g\n", link.nameA.c_str(), link.nameB.c_str(), link.distance);
    }
  }
  if (v >= 15) jugLine(out, "unused", "%d\n", 0);
  if (v >= 16) jugLine(out, "link scale", "%g\n", desc.linkScale);
  return out;
}

SPackageWriterChunk simFileChunk(const std::string& tag, const std::string& name, const std::string& text) {
  CBinaryWriter out;
  // The size counts the text alone, without a terminating zero: 5 characters make 13 bytes of
  // chunk data.
  out.put32(1);
  out.put32(static_cast<uint32_t>(text.size()));
  out.putBytes(text.data(), text.size());
  return {tag, name, out.bytes()};
}

SClothFileDesc twoBoneClothStrip(int version) {
  SClothFileDesc desc;
  desc.version = version;
  SClothFileBone first;
  first.name = "cloth1";
  first.bone = 1;
  first.collide = 1;
  SClothFileBone second = first;
  second.name = "cloth2";
  second.bone = 2;
  desc.bones = {first, second};
  SClothCollideBone body;
  body.name = "root";
  desc.collideBones = {body};
  // The default positions 0 and 1 match the order of desc.bones, so this link also holds in
  // versions 9 to 12, which write positions and not names.
  SClothLink link;
  link.nameA = "cloth1";
  link.nameB = "cloth2";
  desc.links = {link};
  return desc;
}
