/*
 * Turns a soft-body description into versioned text, and into bytes of that same text. The version
 * number is written first because it decides how each bone record after it is laid out and whether
 * attachments follow at all. Values go through sbsLine, which puts a comment line before them,
 * while names are appended directly.
 */
#include "tools/SoftBodyWriter.h"

#include <cstdarg>
#include <cstdio>

namespace {

void sbsLine(std::string& out, const char* comment, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The format must end in a newline, since none is added here. The value line is cut at 511
// characters, so a longer record would also lose its newline.
void sbsLine(std::string& out, const char* comment, const char* format, ...) {
  out += "; ";
  out += comment;
  out += "\n";
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

// Up to version 6 a bone is a single comma-separated line, from version 7 on a group of short
// lines. The third pair of limits is written from version 7 on.
void sbsBoneRecord(std::string& out, int version, const SSoftBodyFileBone& b) {
  const float* t = b.tip;
  const float(*l)[2] = b.limits;
  const float* o = b.offset;
  const float* d = b.dimensions;
  if (version <= 1) {
    sbsLine(out, "bone", "%g,%g,%g,%g,%d,%g,%g,%g,%d,%g,%g,%g,%g,%g,%g,%g,%d,%g,%g,%g\n", 0.0f, 0.0f, 0.0f, 0.0f, 0,
            t[0], t[1], t[2], 0, 0.0f, l[0][0], l[0][1], l[1][0], l[1][1], 0.0f, 0.0f, 0, d[0], d[1], d[2]);
    return;
  }
  // Fourteen values form the version 2 record, and later versions append to it: version 3 has 15
  // values, version 4 has 18, version 5 has 19 and version 6 has 20.
  if (version <= 6) {
    std::string line;
    char part[256];
    std::snprintf(part, sizeof part, "%g,%g,%g,%d,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g", t[0], t[1], t[2], 0, l[0][0], l[0][1],
                  l[1][0], l[1][1], o[0], o[1], o[2], d[0], d[1], d[2]);
    line = part;
    if (version >= 3) line += "," + std::to_string(b.weight);
    if (version >= 4) line += "," + std::to_string(b.jointKind) + "," + std::to_string(b.hingeAxis) + ",0";
    if (version >= 5) line += "," + std::to_string(b.shape);
    if (version >= 6) line += ",0";
    sbsLine(out, "bone", "%s\n", line.c_str());
    return;
  }
  sbsLine(out, "tip", "%g,%g,%g\n", t[0], t[1], t[2]);
  sbsLine(out, "limits 1", "%g,%g\n", l[0][0], l[0][1]);
  sbsLine(out, "limits 2", "%g,%g\n", l[1][0], l[1][1]);
  sbsLine(out, "limits 3", "%g,%g\n", l[2][0], l[2][1]);
  sbsLine(out, "offset", "%g,%g,%g\n", o[0], o[1], o[2]);
  sbsLine(out, "dimensions", "%g,%g,%g\n", d[0], d[1], d[2]);
  sbsLine(out, "weight", "%g\n", b.weight);
  // Version 7 alone has a third joint value and an extra line after the shape; it returns here so
  // that the lines of later versions are not added.
  if (version == 7) {
    sbsLine(out, "joint", "%d,%d,%g\n", b.jointKind, b.hingeAxis, 0.0f);
    sbsLine(out, "shape", "%d\n", b.shape);
    sbsLine(out, "unused", "%g\n", 0.0f);
    return;
  }
  sbsLine(out, "joint", "%d,%d\n", b.jointKind, b.hingeAxis);
  sbsLine(out, "shape", "%d\n", b.shape);
  if (version >= 10) sbsLine(out, "freeze", "%d\n", b.freeze);
  if (version >= 11) sbsLine(out, "lock motor", "%d\n", b.lockMotor);
  if (version >= 13) sbsLine(out, "fixed erp, cfm", "%g,%g\n", b.fixedERP, b.fixedCFM);
}

}  // namespace

std::string writeSoftBodyText(const SSoftBodyFileDesc& desc) {
  std::string out = "; soft body\n";
  out += std::to_string(desc.version) + "\n";
  // An override changes the written number alone: the loop below still writes each bone in the
  // list, so the two can be made to disagree.
  const int boneCount = desc.boneCountOverride >= 0 ? desc.boneCountOverride : static_cast<int>(desc.bones.size());
  sbsLine(out, "bones", "%d\n", boneCount);
  out += "; bone list\n";
  for (const SSoftBodyFileBone& bone : desc.bones) {
    out += bone.name + "\n";
    sbsBoneRecord(out, desc.version, bone);
  }
  if (desc.version >= 12) {
    const int count = desc.attachmentCountOverride >= 0 ? desc.attachmentCountOverride
                                                        : static_cast<int>(desc.attachments.size());
    sbsLine(out, "attachments", "%d\n", count);
    out += "; attachment list\n";
    for (const auto& attachment : desc.attachments) {
      out += "; first\n" + attachment.first + "\n";
      out += "; second\n" + attachment.second + "\n";
    }
  }
  return out;
}

Bytes writeSoftBodyFile(const SSoftBodyFileDesc& desc) {
  const std::string text = writeSoftBodyText(desc);
  return Bytes(text.begin(), text.end());
}

// Sets just the names, leaving the other fields at their defaults: a count of 3 gives bone0, bone1
// and bone2, and 0 gives no bones.
SSoftBodyFileDesc chainSoftBodyFile(int count) {
  SSoftBodyFileDesc desc;
  for (int i = 0; i < count; ++i) {
    SSoftBodyFileBone bone;
    bone.name = "bone" + std::to_string(i);
    desc.bones.push_back(bone);
  }
  return desc;
}
