// Writes ".sbs" soft-body description files: text, every value line after a comment line;
// the version, the bone count, each bone's name and record in the form of its version,
// and from version 12 on the attachments (pairs of bone names).
#pragma once
#include "tools/BinaryWriter.h"

#include <string>
#include <utility>
#include <vector>

struct SSoftBodyFileBone {
  std::string name;
  float tip[3] = {0.0f, 0.0f, 1.0f};
  float limits[3][2] = {{-0.5f, 0.5f}, {-0.25f, 0.25f}, {-0.1f, 0.1f}};
  float offset[3] = {0.0f, 0.0f, 0.5f};
  float dimensions[3] = {0.5f, 0.5f, 0.0f};
  float weight = 16.0f;
  int jointKind = 0;
  int hingeAxis = 1;
  int shape = 0;
  int freeze = 0;
  int lockMotor = 0;
  float fixedERP = 0.5f;
  float fixedCFM = 0.1f;
};

struct SSoftBodyFileDesc {
  int version = 13;
  std::vector<SSoftBodyFileBone> bones;
  std::vector<std::pair<std::string, std::string>> attachments;  // version 12 on
  int boneCountOverride = -1;        // written instead of the bone count when 0 or more
  int attachmentCountOverride = -1;  // likewise for the attachment count
};

std::string writeSoftBodyText(const SSoftBodyFileDesc& desc);
Bytes writeSoftBodyFile(const SSoftBodyFileDesc& desc);
// A chain of count bones named "bone0".. each hanging from the one before, with a
// ball joint, 16 pounds each.
SSoftBodyFileDesc chainSoftBodyFile(int count);
