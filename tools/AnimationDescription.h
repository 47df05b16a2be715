// The readable animation of the disc's descriptions ("<name>.ani.txt"), one keyword a line:
//   version <n> | frames <n> | track <bone> <kind> | root position | root rotation |
//   tag <name> <bone or -> position|rotation|scale |
//   key <frame> <values>  (to the list opened last: x y z for position and scale, angles in
//   degrees for the angle kinds and hpb, w x y z for quat and quat3)
//   (kinds: position scale angley anglex anglez angleyx anglexz angleyz hpb quat quat3)
// A bone takes one track of each of position, scale and rotation.
#pragma once
#include "tools/AnimationFileWriter.h"

#include <filesystem>
#include <string>

// False, with "<file>:<line>: <reason>" in error, at the first line that cannot be used.
bool readAnimationDescription(const std::filesystem::path& path, SAnimationFileDesc& desc, std::string& error);
