// Secondary motion of single bones: each simulated bone is one mass point at the bone's
// tip, pulled toward where the animation puts it, pushed by gravity and the model's own
// movement, held at the bone's length and within its links, pushed out of the collision
// shapes other bones carry, kept within angle limits and above the ground, and written back
// into the model instance as the bone's rotation. All positions are in the model's body
// space; times are seconds; the world's up axis is +Y.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

#include <cstdint>

class CDeformableModelInstance;
class CInStream;
class String;

// The ground height of the step in progress (world units along Y); the cloth sets it from
// its own value before it steps its bones.
extern float worldGroundHeight;

// A collision shape carried by a bone: an elliptic cylinder along its local +Z from 0 to
// m_length with half axes m_radiusX and m_radiusY, closed by half ellipsoids m_radiusZ deep.
struct SCollideBone {
  static const int kNameSize = 32;

  char m_name[kNameSize];
  float m_radiusX;
  float m_radiusY;
  float m_radiusZ;
  CVector m_offset;
  CEulerAngles m_angles;
  float m_lengthOverride;
  int32_t m_bone;
  float m_length;
  CXForm m_boneToShape;
  // A body point p has the shape coordinates (p - m_bodyToShapeOrigin) . m_bodyToShape.
  CMatrix m_bodyToShape;
  CVector m_bodyToShapeOrigin;

  // The point of radius r pushed onto the grown shape when it lies inside; true when moved.
  bool pushOut(CVector& point, float radius) const;
};

struct SBoneSim {
  static const int kNameSize = 32;
  static const int kMaxLinks = 8;

  // Every simulated value to its default; the name and bone stay.
  void reset();
  // Binds the record to the bone (fatal outside the instance's bones), puts the instance in
  // its home pose and places the tip there at rest.
  void setup(CDeformableModelInstance* instance, int bone);
  // reset, then one bone line of a cloth file of the given version; false with the reason
  // when the line does not hold the version's fields.
  bool load(CInStream& stream, int version, String& error);
  // One step (processVerlet when m_verlet is set). movement is the model's displacement
  // since the previous step in body axes (null: none); orientation takes body directions
  // into the world (null: the body is the world's axes). groundMode: 0 no ground, 2 the
  // world's, any other the body's.
  void process(float dt, CDeformableModelInstance* instance, CVector* movement, int collideCount,
               SCollideBone* collideBones, CVector* unused, const CVector* position, const CMatrix* orientation,
               int groundMode);
  void processVerlet(float dt, CDeformableModelInstance* instance, CVector* movement, int collideCount,
                     SCollideBone* collideBones, CVector* unused, const CVector* position,
                     const CMatrix* orientation, int groundMode);

  CVector m_pos;
  CVector m_vel;
  CVector m_prevPos;
  float m_stiffness;
  float m_damping;
  float m_gravity;
  float m_inertia;
  int32_t m_collide;
  float m_radius;
  float m_groundFriction;
  int32_t m_limitAngles;
  int32_t m_segmentCollide;
  float m_segmentRadius;
  int32_t m_verlet;
  CVector m_tipOffset;
  float m_tipLength;
  char m_name[kNameSize];
  int32_t m_bone;
  int32_t m_parentBone;
  float m_pitchMin, m_pitchMax;
  float m_headingMin, m_headingMax;
  int32_t m_linkCount;
  SBoneSim* m_links[kMaxLinks];
  float m_linkLength[kMaxLinks];
  CQuat m_rootOrient;

 private:
  // What a step works from: the bone's body matrix, its parent's inverse, 1/dt (0 for no
  // time), the bone's origin and the tip's acceleration (velocity already damped).
  struct SStep {
    CXForm m_body;
    CXForm m_parentInverse;
    float m_invDt;
    CVector m_origin;
    CVector m_acceleration;
  };
  SStep beginStep(float dt, CDeformableModelInstance* instance, const CVector* movement, const CMatrix* orientation);
  // The steps both integrations share, before and after the move and collisions.
  CVector acceleration(float invDt, const CVector* movement, const CMatrix* orientation, const CXForm& body) const;
  void keepLinksAndLength(const CVector& origin, float invDt);
  void collideSegments(const CVector& origin, float invDt, int collideCount, const SCollideBone* collideBones);
  void collideTip(float invDt, int collideCount, const SCollideBone* collideBones);
  void limitAngles(CDeformableModelInstance* instance, const CXForm& body, const CVector& origin, float invDt);
  void keepAboveGround(float invDt, const CVector* position, const CMatrix* orientation, int groundMode);
  void writeBack(CDeformableModelInstance* instance, const CXForm& parentInverse);
};
