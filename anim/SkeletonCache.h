// The skeleton cache: the process-wide table of the skeletons that skinned models and
// actors name.
//
// The least form the level's packages ask of it: the loader of "_skl" chunks is
// registered, so packages that carry skeletons load. Reading and caching the skeletons
// come with the skeletons' own work.
#pragma once

class CInStream;
class CStrList;

class CSkeletonCache {
 public:
  // The loader of "_skl" package chunks; name is the chunk's name, the int is not used.
  // The skeleton is not kept yet: the package reader passes over the chunk's data.
  static void packageHandler__skl(int tag, const char* name, CInStream& stream);
  // Appends to files the animation files of every cached skeleton that has an animation
  // of that name; the number appended. No skeleton is kept yet, so none is found.
  static int getSkeletalAnimationFilenameList(const char* animationName, CStrList& files);
};

// Brings the skeletal system up at start-up and down at shut-down. It keeps no state of its
// own yet: the skeleton, animation and simulation caches hold what there is.
void initSkeletalSystem();
void killSkeletalSystem();
