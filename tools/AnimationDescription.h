// The readable animation of the disc's descriptions ("<name>.ani.txt"), one keyword a line:
//   version <n> | frames <n> | track <bone> <kind> | root position | root rotation |
//   tag <name> <bone or -> position|rotation|scale |
//   key <frame> <values>  (to the list opened last: x y z for position and scale, angles in
//   degrees for the angle kinds and hpb, w x y z for quat and quat3)
//   (kinds: position scale angley anglex anglez angleyx anglexz angleyz hpb quat quat3)
// A bone takes one track of each of position, scale and rotation. A position key is the bone's
// offset from its home origin (the body's "offset" for the bone, which the pose adds), not its
// place: 0 0 0 holds the bone at home, so a figure standing upright keys its hips near 0, not at
// their height over the floor. The root's position keys are the motion that carries the actor.
#pragma once
#include "tools/AnimationFileWriter.h"

#include <filesystem>
#include <string>

// False, with "<file>:<line>: <reason>" in error, at the first line that cannot be used.
bool readAnimationDescription(const std::filesystem::path& path, SAnimationFileDesc& desc, std::string& error);
