// A debris chunk: a box thrown off a breakable part or a model that flies, bounces, tumbles
// and comes to rest, moving the piece it carries. Chunks longer than 2 ft corner to corner
// are bodies of the physics manager's debris world; smaller ones are particles that predict
// their next impact with one world query and bounce off it with an impulse. The set owns a
// fixed ring of them (CPortalSet::chunkList) and runs the live ones each frame.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "framework/LocalTimeFactor.h"

class CBreaker;
class CModelChunk;
struct dxBody;
struct dxGeom;

class CChunkable : public CLocalTimeFactor {
 public:
  // Restitution of a particle chunk's bounce and the damping of its velocity after it.
  static constexpr float kRestitution = 0.6f;
  static constexpr float kBounceDamping = 0.75f;
  // Below this squared speed (ft/s) after a bounce a chunk may come to rest.
  static constexpr float kRestSpeedSq = 75.0f;
  // Time to impact when none lies within the chunk's life.
  static constexpr float kNoImpact = 999.9f;
  // A chunk this far below the set's floor (or the water) has fallen out of the level.
  static constexpr float kFallLimit = 10.0f;
  // A body farther than this from the origin (squared) has flown out of the world.
  static constexpr float kFarAwaySq = 1e9f;

  CVector m_vPosition;
  CEulerAngles m_oOrientation;  // kept within 0 to 2 pi while flying as a particle
  CVector m_vVelocity;          // ft/s
  CVector m_vGravity;
  CVector m_vAngularVelocity;   // rad/s about the world axes
  CVector m_vImpactNormal;      // of the next predicted impact
  float m_fTimeToImpact;        // seconds; kNoImpact when none
  float m_afInertia[3];         // per local axis
  float m_fImpactPlaneDist;     // the predicted impact plane is n . p = this
  CBoundingBox3D m_oLocalBox;   // +- half the chunk's size
  dxBody* m_poBody;             // large chunks only
  dxGeom* m_poGeom;
  CXForm m_oPlacement;          // parent-to-local transform of the piece's placement at the start
  CXForm m_oWorld;              // the chunk's local-to-world transform
  CBreaker* m_poOwner;          // the breaker whose piece the chunk carries, or null
  int m_nPiece;                 // -1 when not from a breaker
  CModelChunk* m_poModelChunk;  // the renderer's piece the chunk moves, or null
  float m_fLife;                // seconds left; 0: the slot is free
  bool m_bResting;              // the last predicted impact is with a floor-like surface

  // Time factor reset, object type 1, no body or geom, no owner (piece -1), no model, life 0.
  CChunkable();

  // One frame of dt seconds; false when the chunk ends (the caller ends it).
  bool process(float dt);
  // The body and geom destroyed, life 0, not resting.
  void end();
  bool isLarge() const { return m_poBody != nullptr; }
  // One world query along the particle's path over its remaining life, against room
  // geometry that belongs to no breaker: the time to impact, its normal and plane, or
  // kNoImpact without a hit.
  void predictImpact();
  // The world transform from the position and orientation.
  void updateWorldTransform() { m_oWorld.setupLocalToParent(m_vPosition, m_oOrientation); }
  // The owner's piece hidden, with the breaker's visibility rule applied; nothing without
  // an owner.
  void hideOwnerPiece();

 private:
  // The large chunk's frame; true when it ends. Clears the body when the chunk turns into a
  // particle (a thin slab standing on edge), which then continues as one.
  bool processBody(bool* ending);
  // The particle's frame over the step t.
  void processParticle(float t, bool* ending);
  // The bounce at an impact: impulse at the corner deepest against the normal, with the
  // axes as the world transform held them at the start of the frame.
  void bounce(const CVector& normal);
  // Turns the orientation towards lying on the thinnest face by the fraction f.
  void turnTowardsRest(float f);
  int thinnestAxis() const;
  // The owner's piece: its transform written, its parts' boxes set from the chunk's box.
  void moveOwnerPiece();
  void storeOwnerPieceBox();
};
