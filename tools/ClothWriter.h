// Writes ".jug" cloth files: text, a caption line before every value line; the version,
// the bone count, each bone's name line and bone line in the form of its version (0 to 17
// and later), from version 6 the collide bones, from 9 the links (file positions before
// 13, quoted names from 13), from 15 an unused integer and from 16 the link scale. Also
// the package chunk that carries any simulation file (".jug" or ".sbs"): version 1, the
// byte count, the bytes.
#pragma once
#include "tools/BinaryWriter.h"
#include "tools/PackageWriter.h"

#include <string>
#include <vector>

struct SClothFileBone {
  std::string name;  // the name line (versions 0, 1 and 8 on)
  int bone = 0;      // the skeleton bone index (versions before 8)
  float stiffness = 0.0f;
  float damping = 0.98f;
  float gravity = 32.0f;
  float inertia = 0.01f;
  int collide = 0;
  float tip[3] = {0.0f, 0.0f, 1.0f};
  float radius = 0.0625f;
  float pitchMin = -9999.9f, pitchMax = 9999.9f;
  float headingMin = -9999.9f, headingMax = 9999.9f;
  float groundFriction = 0.5f;
  int limitAngles = 0;
  int segmentCollide = 0;
  float segmentRadius = 0.0625f;
  int verlet = 0;
};

struct SClothCollideBone {
  std::string name;
  float radiusX = 0.25f, radiusY = 0.25f;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float pitch = 0.0f, bank = 0.0f, heading = 0.0f;
  float lengthOverride = 0.0f;
};

struct SClothLink {
  int a = 0, b = 1;               // file positions (before version 13)
  std::string nameA, nameB;       // quoted names (version 13 on)
  float distance = 1.0f;
};

struct SClothFileDesc {
  int version = 17;
  std::vector<SClothFileBone> bones;
  std::vector<SClothCollideBone> collideBones;
  std::vector<SClothLink> links;
  float linkScale = 1.0f;
};

std::string writeClothText(const SClothFileDesc& desc);
// The simulation file's bytes as an "_jug" or "_sbs" chunk of that name.
SPackageWriterChunk simFileChunk(const std::string& tag, const std::string& name, const std::string& text);
// A strip of two bones "cloth1" and "cloth2" (the second on the first), a unit long each,
// linked, with a collide bone on "root": the sample and the fixtures.
SClothFileDesc twoBoneClothStrip(int version = 17);
