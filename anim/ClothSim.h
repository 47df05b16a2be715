// Cloth: secondary motion on chosen bones of a skinned model, read from a ".jug" text file
// (through the simulation file cache), bound to a model instance and stepped every frame
// against the collision shapes the file names, optionally in sub-steps that blend the
// animated pose in. It rests when nothing moves and wakes on movement or forces.
//
// A cloth file: a caption line before every group; the version; the bone count and per
// bone a name line (skipped for versions 2 to 7) and a bone line of the version's format;
// from version 6 the collide bones; from 9 the links (file positions before 13, quoted
// names from 13); from 15 an ignored integer; from 16 the link scale.
#pragma once

#include "anim/BoneSet.h"
#include "anim/BoneSim.h"

#include <cstdint>

class CDeformableModelInstance;
class CInStream;
class String;

// The version of the cloth file read last.
extern int currentVersion;

struct SBoneLink {
  static const int kNameSize = 32;

  int32_t m_a;
  int32_t m_b;
  float m_distance;
  char m_nameA[kNameSize];
  char m_nameB[kNameSize];
};

class CClothSim {
 public:
  CClothSim();
  ~CClothSim();
  CClothSim(const CClothSim&) = delete;
  CClothSim& operator=(const CClothSim&) = delete;

  // Frees everything; counts 0, link scale and activity 1 (the ground height stays).
  void reset();
  // The named file (with its extension) through the simulation file cache; false with the
  // cache's or the reader's reason.
  bool load(const char* name, String& error);
  // reset, then a cloth file; false with the reason for a file that does not hold its
  // version's lines, a name longer than 31 characters or a link outside the bones.
  bool load(CInStream& stream, String& error);
  // Binds to the instance (right after load: it reads currentVersion). Errors are fatal.
  bool setup(CDeformableModelInstance* instance, String& error);
  void setupCollideBone(int index, CDeformableModelInstance* instance);
  void setupBoneLinks(CDeformableModelInstance* instance);
  void setWorldGroundHeight(float height) { m_groundHeight = height; }
  // One step of dt held to 1/60..1/30 s.
  void process(float dt, CDeformableModelInstance* instance, CVector* movement, const CVector* position,
               const CMatrix* orientation, int groundMode);
  // steps sub-steps of dt/steps, the animated pose blended in from the last frame's.
  void process(float dt, int steps, CDeformableModelInstance* instance, CVector* movement, const CVector* position,
               const CMatrix* orientation, int groundMode);
  void applyForceToLocation(const CVector& point, const CVector& force);
  void applyForceToSystem(const CVector& force);
  void pump() { m_activity = 1.0f; }

  int32_t m_collideCount;
  SCollideBone* m_collideBones;
  int32_t m_linkCount;
  SBoneLink* m_links;
  int32_t m_simBoneCount;
  SBoneSim* m_simBones;
  int32_t m_poseBoneCount;
  SPoseBone* m_lastPose;
  float m_groundHeight;
  float m_linkScale;
  float m_activity;

 private:
  bool loadCollideBones(CInStream& stream, String& error);
  bool loadLinks(CInStream& stream, String& error);
};
