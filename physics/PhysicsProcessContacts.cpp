/*
 * Turns the touching points of two geoms into contact joints for the solver and adjusts bodies
 * that the contacts wake or pinch. nearCallback collects points for a pair and processContacts
 * filters the pair, builds a contact group in the joint buffer, picks a surface by material,
 * attaches the joints and copies impulses from the previous contacts. On the way it lists geoms of
 * jointed and sleeping bodies in gPhysics. enableCollidedBodies and checkJointedBodyCollisions
 * work through those lists, so they belong after the collision pass.
 * addSetContactsToNonMovingBodies instead rebuilds level contacts of bodies that have not moved
 * from their previous groups.
 */
#include "physics/PhysicsProcessContacts.h"

#include "core/Fatal.h"
#include "game/actors/Character.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "sdk/os/OS.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// A contact group with the two header nodes through which its bodies list it.
struct SContactGroupRecord {
  // The nodes sit in the same block as the group, one for each body, so both bodies can link to it
  // without a further allocation. They live exactly as long as the joint buffer's contents.
  dxContactGroupNode nodes[2];
  dxJointContactGroup group;
};

}  // namespace

// Builds a group in the joint buffer and pushes it onto the front of each body's contact list. The
// joints are not tied to the bodies here; dJointAttachContactLocal does that afterwards. With n of
// zero or less the group is still listed, but its contact array stays null and its count is 0.
dxJointContactGroup* CPhysics::createContactJointLocal(dxBody* b1, dxBody* b2, dxGeom* g1, dxGeom* g2, dxWorld* w,
                                                       dxJointGroup* jointGroup, const dxJointVtable* kind, int n,
                                                       bool) {
  if (n < 0) n = 0;
  SContactGroupRecord* record = static_cast<SContactGroupRecord*>(
      JointGroupAlloc(jointGroup, static_cast<int>(sizeof(SContactGroupRecord))));
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  dxJointContactGroup* group = &record->group;
  dxJointContact* joints = nullptr;
  if (n > 0) {
    group->m_apoContacts = static_cast<dxJointContact**>(
        JointGroupAlloc(jointGroup, n * static_cast<int>(sizeof(dxJointContact*))));
    // The joints lie one after another: attaching walks them as an array.
    joints = static_cast<dxJointContact*>(JointGroupAlloc(jointGroup, n * static_cast<int>(sizeof(dxJointContact))));
    // Clearing the joints also zeroes their stored impulses, which is the cold start that remains
    // when no earlier contact matches.
    std::memset(static_cast<void*>(joints), 0, n * sizeof(dxJointContact));
  }
  group->m_apoGeom[0] = g1;
  group->m_apoGeom[1] = g2;
  group->m_nCount = n;
  dxBody* bodies[2] = {b1, b2};
  for (int i = 0; i < 2; ++i) {
    record->nodes[i].m_poGroup = group;
    // A null body stands for the static side and has no list to join.
    if (!bodies[i]) continue;
    record->nodes[i].m_poNext = bodies[i]->m_poContacts;
    bodies[i]->m_poContacts = &record->nodes[i];
  }
  w->m_nContactCount += n;
  // Contact joints never enter the world's joint list: they vanish with the buffer.
  for (int i = 0; i < n; ++i) {
    dxJointContact* c = &joints[i];
    c->m_poWorld = w;
    c->m_poKind = kind;
    c->m_nFlags = JOINT_IN_GROUP;
    c->m_node[0].joint = c->m_node[1].joint = c;
    c->m_fERP = c->m_fCFM = -1.0f;
    group->m_apoContacts[i] = c;
  }
  return group;
}

// Ties n joints lying side by side to their bodies, with the first joint's flags copied to them
// all. A lone body has to be in slot 0, so a null b1 is swapped with b2 and JOINT_REVERSE records
// it. The geoms in the group keep their order, so from then on slot 0 of a joint and geom 0 of its
// group may belong to different sides.
void CPhysics::dJointAttachContactLocal(dxJointContact* first, dxBody* b1, dxBody* b2, int n) {
  if (!first || n <= 0) return;
  int flags = first->m_nFlags & ~JOINT_REVERSE;
  if (!b1) {
    b1 = b2;
    b2 = nullptr;
    flags |= JOINT_REVERSE;
  }
  for (int i = 0; i < n; ++i) {
    dxJoint* j = &first[i];
    j->m_nFlags = flags;
    j->m_nTag = 0;
    j->m_node[0].body = b1;
    j->m_node[1].body = b2;
  }
}

// Makes a group from ready points that share one surface, without the material rules or the warm
// start of processContacts. points must hold at least nPoints entries; a count of zero or less
// gives an empty group, which is why the attach step is guarded.
dxJointContactGroup* addContactGroup(dxWorld* w, dxJointGroup* group, dxGeom* g1, dxGeom* g2, dxBody* b1,
                                     dxBody* b2, const ContactGeom* points, int nPoints,
                                     const dSurfaceParameters& surface) {
  dxJointContactGroup* contactGroup =
      CPhysics::createContactJointLocal(b1, b2, g1, g2, w, group, &__contact_vtable, nPoints, false);
  for (int i = 0; i < contactGroup->m_nCount; i++) {
    contactGroup->m_apoContacts[i]->contact = points[i];
    contactGroup->m_apoContacts[i]->surface = surface;
  }
  if (contactGroup->m_nCount > 0)
    CPhysics::dJointAttachContactLocal(contactGroup->m_apoContacts[0], b1, b2, contactGroup->m_nCount);
  return contactGroup;
}

// ---- Contact handling by surface material -------------------------------------------------

int gnUnknownMaterialPairs = 0;

namespace {

// The most points asked of Collide for one pair; the array it fills has room for
// kContactArraySize.
const int kContactsPerPair = 5;
// Also the cap processContacts puts on the count a caller passes in.
const int kContactArraySize = 16;
const int kJointedRecentEntries = 12;
// A squared distance: two points match when they lie within 0.2 units of each other.
const float kWarmStartMatchSq = 0.04f;
const float kFrictionInfinite = 1e30f;

// Materials of the pair, and which geom carries a given one.
struct SMaterialPair {
  int m1, m2;
  bool either(int m) const { return m1 == m || m2 == m; }
};

// Remembers a geom for the pinch check. It must belong to an awake body with joints and have no
// geom after it in the body's chain. Only the last 12 entries are searched for duplicates, which
// bounds the cost, so the same geom can appear again further on. Once the list is full, further
// geoms are dropped.
void appendJointedGeom(dxBody* b, dxGeom* g) {
  if (!b || !b->m_poFirstJointNode || (b->m_nFlags & BODY_DISABLED) || g->m_poBodyNext) return;
  CPhysics* p = gPhysics;
  const int n = p->m_nJointedGeoms;
  if (n >= CPhysics::kMaxListedGeoms) return;
  for (int i = std::max(0, n - kJointedRecentEntries); i < n; ++i) {
    if (p->m_apoJointedGeoms[i] == g) return;
  }
  p->m_apoJointedGeoms[p->m_nJointedGeoms++] = g;
}

bool bodiesAreJointed(dxBody* b1, dxBody* b2) {
  for (dxJointNode* n = b1->m_poFirstJointNode; n; n = n->next) {
    if (n->body == b2) return true;
  }
  return false;
}

// Wakes a sleeping body that something touched. In the main space the geom is only listed, and
// enableCollidedBodies does the waking later; for another space the body is enabled at once. The
// duplicate test looks at the last entry alone, which catches a run of contacts on one geom.
void wakeTouchedBody(SPhysicsContext* context, dxBody* b, dxGeom* g) {
  if (!(b->m_nFlags & BODY_DISABLED)) return;
  if (context->m_poSpace != gPhysics->m_poSpace) {
    BodyEnable(b);
    return;
  }
  CPhysics* p = gPhysics;
  const int n = p->m_nWokenGeoms;
  if (n >= CPhysics::kMaxListedGeoms || (n > 0 && p->m_apoWokenGeoms[n - 1] == g)) return;
  p->m_apoWokenGeoms[p->m_nWokenGeoms++] = g;
}

// A heavy body resting on one of less than about a tenth its mass asks for more iterations.
void requestPrecision(dxBody* b1, dxBody* b2, const Contact* contacts, int n) {
  // An immovable b1 has zero inverse mass and would make the ratio below divide by zero.
  if (!(b1->m_fInvMass > 0.0f)) return;
  // The ratio of inverse masses equals mass 1 over mass 2. With b1 at 50 and b2 at 5 it is 0.2 /
  // 0.02 = 10, above 9.5, so an upward normal flags both bodies. The 0.105 limit is the same test
  // with the roles swapped, as 1 / 9.5 is about 0.105.
  const float r = b2->m_fInvMass / b1->m_fInvMass;
  for (int k = 0; k < n; ++k) {
    const float y = contacts[k].contact.normal[1];
    if ((y > 0.707f && r > 9.5f) || (y < -0.707f && r < 0.105f)) {
      b1->m_nFlags |= BODY_PRECISION;
      b2->m_nFlags |= BODY_PRECISION;
      return;
    }
  }
}

// Makes a normal horizontal and unit length again. A purely vertical one would end up all zero, so
// the callers first check that its height is well short of 1 or at least below 0.999.
void flattenNormal(float* normal) {
  normal[1] = 0.0f;
  const float l = std::sqrt(normal[0] * normal[0] + normal[2] * normal[2]);
  if (l > 0.0f) {
    normal[0] /= l;
    normal[2] /= l;
  }
}

float clamp01(float f) { return std::max(0.0f, std::min(f, 1.0f)); }

// What the rules need of the pair beyond the contact itself.
struct SContactPair {
  dxGeom* g1;
  dxGeom* g2;
  // Null here does not mean the geom has no body: processContacts also clears it for a locked
  // body, or for one that must not be pushed by a ragdoll. Rules that need a pose or velocity have
  // to test it.
  dxBody* b1;
  dxBody* b2;
  SMaterialPair mat;
  CCharacter* character;
  dxGeom* characterGeom;
};

// The pickup rule; true when the rest of the rules is skipped.
bool applyPickupRule(const SContactPair& pair, dxJointContact* c) {
  dSurfaceParameters& s = c->surface;
  const float* normal = c->contact.normal;
  // Contact from the side: little friction, and the rest of the rules is skipped, the conveyor
  // included.
  if (std::fabs(normal[1]) < 0.5f) {
    s.friction = 0.05f;
    return true;
  }
  s.mode = 0x3193;
  dxBody* b = nullptr;
  // When both geoms are pickups, the first one that still has a body decides the directions.
  if (pair.mat.m1 == kMaterialPickup && pair.b1) {
    b = pair.b1;
  } else if (pair.mat.m2 == kMaterialPickup && pair.b2) {
    b = pair.b2;
  }
  if (!b) {
    s.mode = 0x3011;
    return true;
  }
  // The first column of the rotation, which is the body's own X axis in world space.
  const float X[3] = {b->m_oRotation[0], b->m_oRotation[4], b->m_oRotation[8]};
  const float* v = b->m_vecLinearVel;
  float t[3];
  dCross(t, X, normal);
  // X parallel to the normal leaves no sideways direction, so the mode is changed and frictionDir1
  // stays unset.
  if (t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f) {
    s.mode = 0x3011;
  } else {
    dSet3(c->frictionDir1, t[0], t[1], t[2]);
  }
  // Slip grows with speed along X beyond 1 and levels off: a speed of 1.5 gives 1.5, and 2 or more
  // gives 3. The other direction starts at 5: 5.5 gives 1, and 6 or more gives 2.
  s.frictionCFM2 = 3.0f * clamp01(std::fabs(dDot(X, v)) - 1.0f);
  s.frictionCFM1 = 2.0f * clamp01(std::fabs(dDot(t, v)) - 5.0f);
  s.friction = s.friction2 = 2.5f;
  return false;
}

void applyCharacterRule(const SContactPair& pair, dxJointContact* c) {
  dSurfaceParameters& s = c->surface;
  const dxGeom* g = pair.characterGeom;
  // A geom without a body is measured from its own pose instead.
  const float* origin = g->m_poBody ? g->m_poBody->m_vecPosition : g->m_pPosition;
  const float* R = g->m_poBody ? g->m_poBody->m_oRotation : g->m_pRotation;
  float d[3], p[3];
  for (int k = 0; k < 3; ++k) d[k] = c->contact.pos[k] - origin[k];
  // Multiplies by the transposed rotation, which takes the world offset into the geom's own frame.
  dMultiply1_331(p, R, d);
  const CVector cog = pair.character->computeCog();
  // What the character drives itself with this frame: its own velocity and the pushes
  // (platforms, conveyors, push-off) added once to the motor target.
  const CVector move = pair.character->m_vecExtraVelocity + pair.character->m_vecSelfPropelledVelocity;
  // A contact high on the character gets almost no friction, so it cannot hang on walls or edges
  // by grip. Lower down, a moving character gets 0.05 and one standing still keeps the default
  // 0.82. Vertical motion alone counts as standing still.
  if (p[1] + cog.y > 0.3f) {
    s.friction = 0.001f;
  } else if (move.x != 0.0f || move.z != 0.0f) {
    s.friction = 0.05f;
  } else {
    // Taking a little off the depth weakens the push-out for a character at rest: 0.03 becomes
    // 0.02, and 0.004 becomes 0 and not negative.
    c->contact.depth = std::max(c->contact.depth - 0.01f, 0.0f);
  }
  s.mode &= ~dContactBounce;
  s.bounce = 0.0f;
}

// The material rule, first match; true when the rest (the conveyor) is skipped.
bool applyMaterialRule(const SContactPair& pair, dxJointContact* c) {
  dSurfaceParameters& s = c->surface;
  const SMaterialPair& m = pair.mat;
  if (m.either(kMaterialCharacter)) {
    applyCharacterRule(pair, c);
  } else if (m.either(kMaterialSlide)) {
    s.mode = 0x3018;
    s.contactERP = 0.1f;
    s.contactCFM = 0.01f;
    s.friction = 0.05f;
    // The sign is turned so that y reads the same whichever slot holds the slide geom. With the
    // slide second and a normal height of -0.5, y is 0.5 and the normal is flattened; at 0.73 and
    // above it is left as a slope to stand on.
    const float y = m.m1 == kMaterialSlide ? c->contact.normal[1] : -c->contact.normal[1];
    if (y > 0.0f && y < 0.73f) flattenNormal(c->contact.normal);
  } else if (m.either(kMaterialRagdoll)) {
    s.mode = 0x301C;
  } else if (m.either(kMaterialGripsOnWorld)) {
    // Grip applies only when one side's collide bits are exactly 1; other pairs keep the default
    // surface.
    if (pair.g1->m_nCollideBits == 1u || pair.g2->m_nCollideBits == 1u) {
      s.mode = 0x14;
      s.friction = kFrictionInfinite;
    }
  } else if (m.either(kMaterialStiff)) {
    s.mode = 0x3018;
    s.friction = 0.1f;
    s.contactERP = 1.0f;
    s.contactCFM = 0.0f;
  } else if (m.either(kMaterialSlick)) {
    s.friction = 0.2f;
  } else if (m.either(kMaterialSticky)) {
    s.mode = 0x14;
    s.friction = kFrictionInfinite;
  } else if (m.either(kMaterialNoBounceGrip)) {
    s.mode = 0x18;
    // Two of these slip against each other, while one against anything else grips.
    s.friction = (m.m1 == kMaterialNoBounceGrip && m.m2 == kMaterialNoBounceGrip) ? 0.05f : kFrictionInfinite;
    s.contactERP = 0.1f;
  } else if (m.either(kMaterialPickup)) {
    return applyPickupRule(pair, c);
  } else if (m.either(kMaterialGripsUpright)) {
    // Without a body (static or locked) there is no upright to judge: the default stays.
    dxBody* b = m.m2 == kMaterialGripsUpright ? pair.b2 : pair.b1;
    // Element 5 is the vertical part of the body's own Y axis, so more than 0.5 means tilted by
    // less than 60 degrees. An upright body slides at 0.05 and a fallen one grips.
    if (b && b->m_oRotation[5] > 0.5f) {
      s.mode = 0x3004;
      s.friction = 0.05f;
    } else if (b) {
      s.mode = 0x14;
      s.friction = kFrictionInfinite;
    }
  } else if (m.either(kMaterialStone) || m.either(kMaterialNoBounce)) {
    s.mode &= ~dContactBounce;
  } else if (!m.either(kMaterialDefault16) && !m.either(0)) {
    // A pair no rule names keeps the default surface; stopping the game for it would
    // lose the player's progress over a content slip.
    if (++gnUnknownMaterialPairs == 1) {
      // Every such contact is counted but only the first is reported, since the same pair can come
      // up again in each step.
      OSReport("Warning: CPhysics::nearCallback - Unknown material pair %d, %d: default surface\n", m.m1, m.m2);
    }
  }
  return false;
}

// Gives the contact a moving surface along one of the actor's axes. The caller has checked that g2
// carries the conveyor material, so an actor is required there. An actor that is not live, or a
// direction outside 1 to 4, gets the first mode change but no belt speed.
void applyConveyorRule(const SContactPair& pair, dxJointContact* c) {
  dSurfaceParameters& s = c->surface;
  s.mode |= 0x14;
  CActor* actor = GeomGetActor(pair.g2);
  if (!actor) GTFO("nearCallback - Material is conveyor but actor isn't");
  if (!actor->isLive()) return;
  const CMatrix& M = actor->getOrientationMatrix();
  const float fSpeed = actor->getConveyorSpeed();
  dVector3 dir;
  switch (actor->getConveyorDirection()) {
    // Directions 1 and 2 are plus and minus the matrix's third column, 4 and 3 plus and minus its
    // first.
    case 1:
      dSet3(dir, M.m[0][2], M.m[1][2], M.m[2][2]);
      break;
    case 2:
      dSet3(dir, -M.m[0][2], -M.m[1][2], -M.m[2][2]);
      break;
    case 3:
      dSet3(dir, -M.m[0][0], -M.m[1][0], -M.m[2][0]);
      break;
    case 4:
      dSet3(dir, M.m[0][0], M.m[1][0], M.m[2][0]);
      break;
    default:
      return;
  }
  dSet3(c->frictionDir1, dir[0], dir[1], dir[2]);
  s.mode |= 0x76;
  s.surfaceSpeed1 = fSpeed;
  s.surfaceSpeed2 = 0.0f;
  // The joints' first body once attached: b1, or b2 in its place.
  dxBody* first = pair.b1 ? pair.b1 : pair.b2;
  if (first) first->m_fAutoDisableTimer = 1.0f;
}

// The point in the geom's frame; world coordinates for a geom without a pose.
void pointInGeomFrame(float* out, const dxGeom* g, const float* pos) {
  if (!g || !g->m_pPosition) {
    dSet3(out, pos[0], pos[1], pos[2]);
    return;
  }
  float d[3];
  for (int k = 0; k < 3; ++k) d[k] = pos[k] - g->m_pPosition[k];
  dMultiply1_331(out, g->m_pRotation, d);
  out[3] = 0.0f;
}

// Left squared to save the root; compare it with kWarmStartMatchSq.
float distanceSq3(const float* a, const float* b) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return dDot(d, d);
}

// Each new contact takes the impulses of the first matching contact of the same pair in
// the last step.
void warmStartContacts(dxJointContactGroup* group) {
  // The local points are stored before any early return, because a later step matches against them
  // even when this one finds nothing to copy.
  for (int k = 0; k < group->m_nCount; ++k) {
    dxJointContact* c = group->m_apoContacts[k];
    pointInGeomFrame(c->localPoint1, group->m_apoGeom[0], c->contact.pos);
    pointInGeomFrame(c->localPoint2, group->m_apoGeom[1], c->contact.pos);
  }
  // Slot 0 holds the first non-null body only after attaching, so this must run after
  // dJointAttachContactLocal.
  dxBody* first = group->m_nCount > 0 ? group->m_apoContacts[0]->m_node[0].body : nullptr;
  if (!first) return;
  const dxJointContactGroup* old = nullptr;
  for (dxContactGroupNode* n = first->m_poPrevContacts; n && !old; n = n->m_poNext) {
    // Both geoms must sit in the same slots; a group that lists the pair the other way round does
    // not match.
    if (n->m_poGroup->m_apoGeom[0] == group->m_apoGeom[0] && n->m_poGroup->m_apoGeom[1] == group->m_apoGeom[1]) {
      old = n->m_poGroup;
    }
  }
  if (!old) return;
  for (int k = 0; k < group->m_nCount; ++k) {
    dxJointContact* c = group->m_apoContacts[k];
    for (int i = 0; i < old->m_nCount; ++i) {
      const dxJointContact* o = old->m_apoContacts[i];
      // The point must be close in both geoms' frames. A box sliding over a floor keeps its point
      // in its own frame but moves it in the floor's, so after 0.3 units the old impulse is not
      // reused. One old contact may serve several new ones.
      if (distanceSq3(o->localPoint1, c->localPoint1) <= kWarmStartMatchSq &&
          distanceSq3(o->localPoint2, c->localPoint2) <= kWarmStartMatchSq) {
        std::memcpy(c->m_afImpulse, o->m_afImpulse, sizeof c->m_afImpulse);
        break;
      }
    }
  }
}

}  // namespace

// The surface a contact starts from before applyMaterialRule changes parts of it; it is also the
// final one for raw contacts and for pairs that no rule names.
dSurfaceParameters defaultContactSurface() {
  dSurfaceParameters s = {};
  s.mode = 0x3014;
  s.friction = 0.82f;
  s.friction2 = 0.0f;
  s.bounce = 0.1f;
  s.bounceVelocity = 0.1f;
  s.contactCFM = 0.00001f;
  s.contactERP = 0.5f;
  return s;
}

// Returns the number of joints made, at most 16, or 0 when the pair is ignored. The steps depend
// on each other: bodies are settled before the group is built, the rules run on filled contacts,
// and the warm start needs attached joints.
int CPhysics::processContacts(SPhysicsContext* context, dxGeom* g1, dxGeom* g2, Contact* contacts, int n) {
  if (n <= 0) return 0;
  SContactPair pair = {g1, g2, g1->m_poBody, g2->m_poBody, {g1->m_eMaterial, g2->m_eMaterial}, nullptr, nullptr};
  // A locked body is treated as static from here on, so it is neither listed, woken nor pushed.
  if (pair.b1 && (pair.b1->m_nFlags & BODY_LOCKED)) pair.b1 = nullptr;
  if (pair.b2 && (pair.b2->m_nFlags & BODY_LOCKED)) pair.b2 = nullptr;
  appendJointedGeom(pair.b1, g1);
  appendJointedGeom(pair.b2, g2);
  if (pair.b1 && pair.b2) {
    // Directly jointed bodies do not collide with each other, but their geoms are already listed
    // above for the pinch check.
    if (bodiesAreJointed(pair.b1, pair.b2)) return 0;
    wakeTouchedBody(context, pair.b1, g1);
    wakeTouchedBody(context, pair.b2, g2);
  }
  if (pair.mat.m1 == kMaterialRagdoll && (pair.mat.m2 == kMaterialPickup || pair.mat.m2 == kMaterialGripsUpright)) {
    // The pickup or upright prop acts as a fixed obstacle for the ragdoll and is not shoved by it.
    // This comes after the wake step, so it can still be woken.
    pair.b2 = nullptr;
  } else if (pair.mat.m2 == kMaterialRagdoll &&
             (pair.mat.m1 == kMaterialPickup || pair.mat.m1 == kMaterialGripsUpright)) {
    pair.b1 = nullptr;
  }
  if (pair.b1 && pair.b2) requestPrecision(pair.b1, pair.b2, contacts, n);
  if (pair.mat.either(kMaterialCharacter) && !pair.mat.either(kMaterialRaw)) {
    pair.characterGeom = pair.mat.m1 == kMaterialCharacter ? g1 : g2;
    CActor* actor = GeomGetActor(pair.characterGeom);
    if (!actor) GTFO("nearCallback - Bad actor cast to character");
    pair.character = static_cast<CCharacter*>(actor);
  }
  n = std::min(n, kContactArraySize);
  dxJointContactGroup* group = createContactJointLocal(pair.b1, pair.b2, g1, g2, context->m_poWorld,
                                                       context->m_poContactGroup, &__contact_vtable, n, false);
  // Raw contacts (material 11) come with no surface of their own: they get the default.
  const dSurfaceParameters surface = defaultContactSurface();
  for (int k = 0; k < n; ++k) {
    group->m_apoContacts[k]->contact = contacts[k].contact;
    group->m_apoContacts[k]->surface = surface;
  }
  if (!pair.mat.either(kMaterialRaw)) {
    for (int k = 0; k < n; ++k) {
      dxJointContact* c = group->m_apoContacts[k];
      float* normal = c->contact.normal;
      // Walls that lean slightly upward push sideways only, so they give no lift. The 0.999 limit
      // leaves out normals with almost no horizontal part to scale up.
      if (c->contact.groundType == kGroundTypeWall && normal[1] > 0.0f && normal[1] < 0.999f) flattenNormal(normal);
      const bool bSkipRest = applyMaterialRule(pair, c);
      if (!bSkipRest && pair.mat.m2 == kMaterialConveyor) applyConveyorRule(pair, c);
    }
  }
  dJointAttachContactLocal(group->m_apoContacts[0], pair.b1, pair.b2, n);
  // Pickup pairs start cold and do not get their local points stored either.
  if (!pair.mat.either(kMaterialPickup)) warmStartContacts(group);
  return n;
}

void nearCallback(void* data, dxGeom* o1, dxGeom* o2) {
  Contact contacts[kContactArraySize];
  std::memset(contacts, 0, sizeof contacts);
  // Collide writes just the geometry part of each entry; the stride of a whole Contact steps over
  // the rest, which stays zero from the memset.
  const int n = Collide(o1, o2, kContactsPerPair, &contacts[0].contact, static_cast<int>(sizeof(Contact)));
  if (n > 0) gPhysics->processContacts(static_cast<SPhysicsContext*>(data), o1, o2, contacts, n);
}

// Wakes the bodies that wakeTouchedBody listed during the collision pass. A woken geom with
// collide bit 1 is then tested against odeSetID here, so it has level contacts in the same step
// and is not left without support. Entries whose body is gone or already awake are nulled, which
// also covers a geom listed twice.
void enableCollidedBodies(SPhysicsContext* context) {
  CPhysics* p = gPhysics;
  // Taken once before the loop, so geoms listed by nearCallback while it runs are not visited.
  const int n = std::min(p->m_nWokenGeoms, static_cast<int>(CPhysics::kMaxListedGeoms));
  for (int i = 0; i < n; ++i) {
    dxGeom* g = p->m_apoWokenGeoms[i];
    if (!g) continue;
    dxBody* b = g->m_poBody;
    if (b && (b->m_nFlags & BODY_DISABLED)) {
      BodyEnable(b);
      b->m_fAutoDisableTimer = 1.0f;
      if ((g->m_nCollideBits & 1u) && odeSetID) nearCallback(context, g, odeSetID);
    } else {
      p->m_apoWokenGeoms[i] = nullptr;
    }
  }
}

// ---- Pinch check for jointed bodies -------------------------------------------------------

namespace {

const int kJointedMassDepth = 200;

// The pair's geom on the far side from body b.
dxGeom* otherGeomOfGroup(const dxJointContactGroup* group, const dxBody* b) {
  return (group->m_apoGeom[0] && group->m_apoGeom[0]->m_poBody == b) ? group->m_apoGeom[1] : group->m_apoGeom[0];
}

// Adds the same offset to each normal and rescales it to unit length. With an offset of 0.1 at
// right angles the normal turns by about 6 degrees.
void tiltGroupNormals(dxJointContactGroup* group, const float* t) {
  for (int k = 0; k < group->m_nCount; ++k) {
    float* normal = group->m_apoContacts[k]->contact.normal;
    for (int i = 0; i < 3; ++i) normal[i] += t[i];
    if (dDot(normal, normal) > 0.0f) Normalize3(normal);
  }
}

float deepestContact(const dxJointContactGroup* group) {
  float f = 0.0f;
  for (int k = 0; k < group->m_nCount; ++k) f = std::max(f, group->m_apoContacts[k]->contact.depth);
  return f;
}

// Squeezes the pinched light body x out sideways by tilting both groups' normals.
void squeezeOut(dxJointContactGroup* c1, dxJointContactGroup* c2, dxGeom* g, dxGeom* og, dxBody* b, dxBody* o,
                const dxGeom* x) {
  // Only whether w was turned matters: its direction is not used.
  float u[3], s[3], t[3];
  const float* un = c1->m_apoContacts[0]->contact.normal;
  // Whether the jointed body's geom is in slot 0 decides which way the stored normal points, so
  // the tilt needs the matching sign to push x the same way from both sides.
  const bool bNegU = c1->m_apoGeom[0] == g;
  const bool bNegW = c2->m_apoGeom[0] == og;
  for (int k = 0; k < 3; ++k) {
    u[k] = bNegU ? -un[k] : un[k];
    s[k] = (x->m_pPosition[k] - b->m_vecPosition[k]) + (x->m_pPosition[k] - o->m_vecPosition[k]);
  }
  const float us = dDot(u, s);
  // Removes the part of s along the contact axis. What is left points sideways, from the two
  // bodies towards x, which is the short way out.
  for (int k = 0; k < 3; ++k) t[k] = s[k] - u[k] * us;
  const float l = std::sqrt(dDot(t, t));
  if (l > 0.0f) {
    const float f = (bNegU ? -0.1f : 0.1f) / l;
    for (float& v : t) v *= f;
  } else {
    t[0] = t[1] = t[2] = 0.0f;
  }
  tiltGroupNormals(c1, t);
  if (bNegU != bNegW) {
    for (float& v : t) v = -v;
  }
  tiltGroupNormals(c2, t);
}

}  // namespace

// Adds up the mass that hangs together with body, without walking back through from. A chain of
// 10, 3 and 1 gives 14. FLT_MAX means it is jointed to the world and cannot give way; -1 means
// that the joints lead back to target or the depth ran out. The first such result ends the walk,
// so callers must test for both before using the sum.
float findJointedMassRecursive(int depth, dxBody* target, dxBody* body, dxBody* from) {
  if (depth - 1 < 0) return -1.0f;
  float sum = body->m_mass.mass;
  for (dxJointNode* n = body->m_poFirstJointNode; n; n = n->next) {
    dxBody* other = n->body;
    if (other == from) continue;
    if (other == target) return -1.0f;
    const dxJointVtable* kind = n->joint->m_poKind;
    // Motors drive bodies without holding them together, so the mass behind them does not count.
    if (!kind || kind == &__amotor_vtable || kind == &__lmotor_vtable) continue;
    if (!other) return FLT_MAX;
    const float m = findJointedMassRecursive(depth - 1, target, other, body);
    if (m == FLT_MAX || m <= 0.0f) return m;
    sum += m;
  }
  return sum;
}

// Looks for a geom x caught between two jointed bodies that press on it from opposite sides. If x
// is lighter than the mass on both sides, it is squeezed out by tilting the normals; otherwise the
// lighter side is moved past it. A position is moved at most once per call.
void checkJointedBodyCollisions(SPhysicsContext* context) {
  CPhysics* p = gPhysics;
  for (int i = 0; i < p->m_nJointedGeoms; ++i) {
    dxGeom* g = p->m_apoJointedGeoms[i];
    dxBody* b = g->m_poBody;
    // Listed geoms have no successor, so being first as well means that the body has a single
    // geom. The partner body is held to the same condition below.
    if (!b || b->m_poFirstGeom != g) continue;
    for (dxJointNode* jn = b->m_poFirstJointNode; jn; jn = jn->next) {
      dxBody* o = jn->body;
      if (!o) continue;
      dxGeom* og = o->m_poFirstGeom;
      if (!og) return;
      if (og->m_poBodyNext) continue;
      for (dxContactGroupNode* n1 = b->m_poContacts; n1; n1 = n1->m_poNext) {
        dxJointContactGroup* c1 = n1->m_poGroup;
        // Groups carried over for resting bodies have a null first geom and are passed over here.
        if (!c1->m_apoGeom[0] || c1->m_nCount < 1) continue;
        dxGeom* x = otherGeomOfGroup(c1, b);
        for (dxContactGroupNode* n2 = o->m_poContacts; n2; n2 = n2->m_poNext) {
          dxJointContactGroup* c2 = n2->m_poGroup;
          if (!c2->m_apoGeom[0] || c2->m_nCount < 1 || otherGeomOfGroup(c2, o) != x) continue;
          const float* u = c1->m_apoContacts[0]->contact.normal;
          const float* w = c2->m_apoContacts[0]->contact.normal;
          float d = dDot(u, w);
          // When x is in different slots of the two groups, the normals are stored in opposite
          // senses, so the sign is turned before comparing. After that, -0.99 accepts normals
          // within about 8 degrees of facing each other.
          if (c1->m_apoGeom[0] != c2->m_apoGeom[0] && c1->m_apoGeom[1] != c2->m_apoGeom[1]) d = -d;
          if (d > -0.99f) continue;
          float D[3];
          for (int k = 0; k < 3; ++k) D[k] = o->m_vecPosition[k] - b->m_vecPosition[k];
          const float uD = dDot(u, D);
          // The normal must also run roughly along the line between the bodies: a squared cosine
          // of 0.3 allows about 57 degrees. Squaring makes the sign of the normal irrelevant.
          if (uD * uD < 0.3f * dDot(D, D)) continue;
          const float mB = findJointedMassRecursive(kJointedMassDepth, b, b, o);
          const float mO = findJointedMassRecursive(kJointedMassDepth, o, o, b);
          // With both sides fixed to the world nothing can be moved; with one side fixed, its
          // FLT_MAX makes the other the lighter one below.
          if ((mB == FLT_MAX && mO == FLT_MAX) || mB <= 0.0f || mO <= 0.0f) continue;
          if (x->m_poBody && x->m_poBody->m_mass.mass < mB && x->m_poBody->m_mass.mass < mO) {
            squeezeOut(c1, c2, g, og, b, o, x);
            continue;
          }
          const bool bMoveB = mB < mO;
          dxBody* m = bMoveB ? b : o;
          dxBody* other = bMoveB ? o : b;
          dxGeom* q = bMoveB ? og : g;
          const dxJointContactGroup* c = bMoveB ? c2 : c1;
          float normal[3];
          const float* cn = c->m_apoContacts[0]->contact.normal;
          // Turns the normal to one sense with respect to q, the geom of the body that stays.
          const float fSign = c->m_apoGeom[0] == q ? 1.0f : -1.0f;
          for (int k = 0; k < 3; ++k) normal[k] = fSign * cn[k];
          // How far m lies behind the other body along the normal. With 0.8 here and a deepest
          // contact of 0.05, m moves 0.85 and ends 0.05 beyond the other body, on the same side of
          // x. Zero or less means it is not behind and needs no move.
          const float e = dDot(normal, other->m_vecPosition) - dDot(normal, m->m_vecPosition);
          if (e <= 0.0f) continue;
          const float fMove = e + deepestContact(c);
          for (int k = 0; k < 3; ++k) m->m_vecPosition[k] += normal[k] * fMove;
          return;
        }
      }
    }
  }
}

// ---- Resting contacts with the level ------------------------------------------------------

void CPhysics::addSetContactsToNonMovingBodies(SPhysicsContext* context) {
  dxWorld* w = context->m_poWorld;
  if (!odeSetID) return;
  w->m_nLockDepth++;
  for (dxBody* b = w->m_poFirstEnabled; b; b = b->m_poNextEnabled) {
    // The comparison is exact: the smallest change of position, or the BODY_INPUT flag, rules the
    // body out.
    if ((b->m_nFlags & BODY_INPUT) || b->m_vecPosition[0] != b->m_vecPrevPosition[0] ||
        b->m_vecPosition[1] != b->m_vecPrevPosition[1] || b->m_vecPosition[2] != b->m_vecPrevPosition[2]) {
      continue;
    }
    for (dxContactGroupNode* n = b->m_poPrevContacts; n; n = n->m_poNext) {
      const dxJointContactGroup* old = n->m_poGroup;
      // Only groups with odeSetID in the second slot are copied, and an empty one has no first
      // joint to attach.
      if (old->m_apoGeom[1] != odeSetID || old->m_nCount <= 0) continue;
      // The first geom is passed as null, which marks the group as carried over; this filter tests
      // the second geom alone, so such a group can be carried over again.
      dxJointContactGroup* group = createContactJointLocal(b, nullptr, nullptr, odeSetID, w, context->m_poContactGroup,
                                                           &__contact_vtable, old->m_nCount, false);
      // The contact parts of each joint as they were, stored impulses included: a full
      // warm start. The joint headers stay the new group's own.
      for (int k = 0; k < old->m_nCount; ++k) {
        const dxJointContact* from = old->m_apoContacts[k];
        dxJointContact* to = group->m_apoContacts[k];
        to->rowsUsed = from->rowsUsed;
        to->contact = from->contact;
        to->surface = from->surface;
        std::memcpy(to->localPoint1, from->localPoint1, sizeof to->localPoint1);
        std::memcpy(to->localPoint2, from->localPoint2, sizeof to->localPoint2);
        std::memcpy(to->frictionDir1, from->frictionDir1, sizeof to->frictionDir1);
        std::memcpy(to->m_afImpulse, from->m_afImpulse, sizeof to->m_afImpulse);
      }
      dJointAttachContactLocal(group->m_apoContacts[0], b, nullptr, old->m_nCount);
    }
  }
  w->m_nLockDepth--;
}
