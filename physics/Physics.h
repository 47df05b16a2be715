// The physics manager: owns the main world with its contact joint group, the debris world
// with its own, and runs the physics once per frame: collision, contact handling, the world
// steps and the notifications to the game. Also the unit conversions and impulse scalars
// game code uses when it creates and pushes bodies.
#pragma once

class CVector;
struct dxWorld;
struct dxSpace;
struct dxGeom;
struct dxBody;
struct dxJointGroup;
struct SPhysicsContext;
struct Contact;
struct dxJointContact;
struct dxJointContactGroup;
struct dxJointVtable;

class CPhysics {
 public:
  static constexpr int kMaxListedGeoms = 600;

  ~CPhysics();

  // Creates both worlds; fatal when they exist already.
  void init();
  void kill();
  // The level's contact groups (and, with the collision kernel, its set geom).
  void initSet();
  void killSet();
  // One frame: substeps of the main world, then one step of the debris world. A step of 0
  // or less is a pause.
  void process(float fStep, int nSubsteps);
  void stop() {}
  // Fatal when a world still holds a body or a joint, or its space a geom other than the
  // level's set geom, after a level unload.
  void makeSureWorldIsEmpty();
  float getImpulseScalar() const { return m_fImpulseScalar; }
  float getImpulseScalar2() const { return m_fImpulseScalar * 0.5f; }
  // Wakes a body and its broadphase island: the main space's boxes refreshed, each enabled
  // geom put back into the broadphase when it is outside (fatal when it cannot enter) and
  // its island activated, then the body enabled. Disabled geoms are left alone.
  void activateIsland(dxBody* b);
  // The same for one geom; no body is enabled.
  void activateIsland(dxGeom* g);
  // Debug drawing of a space's geoms (the main space for null), coloured by state.
  void addDebug3DToDisplayList(class CDisplayList& list, dxSpace* space);
  void setGravity(const CVector& gravity);
  static float convertLbsToMass(float fPounds);
  static float convertMassToLbs(float fMass);
  // The contact callbacks of the step just taken.
  void notifyContacts(dxWorld* w);
  // End-of-frame notifications: moved callbacks, fallen bodies, external forces cleared.
  void notifyMoved();
  // The contact group of one touching pair, shaped by the two geoms' materials; the
  // number of contact joints made, 0 when the pair was dropped.
  int processContacts(SPhysicsContext* context, dxGeom* g1, dxGeom* g2, Contact* contacts, int n);
  // A zeroed contact group for the pair from the joint group's current buffer: n contact
  // joints of the given kind, one after another, not yet attached; the group listed in
  // the contacts of b1 and of b2 (each may be null) and n added to the world's contact
  // count. The joint group's own joint count stays: only the buffer's reuse ends them.
  // The flag is not read.
  static dxJointContactGroup* createContactJointLocal(dxBody* b1, dxBody* b2, dxGeom* g1, dxGeom* g2, dxWorld* w,
                                                      dxJointGroup* jointGroup, const dxJointVtable* kind, int n,
                                                      bool bUnused);
  // Attaches n consecutive contact joints to b1 and b2 with the first joint's flags; a null
  // b1 takes b2's place and marks the joints reversed.
  static void dJointAttachContactLocal(dxJointContact* first, dxBody* b1, dxBody* b2, int n);
  // Bodies that have not moved at all keep last step's contacts with the level, impulses
  // included, instead of colliding with it again.
  void addSetContactsToNonMovingBodies(SPhysicsContext* context);

  dxWorld* m_poWorld;
  dxSpace* m_poSpace;
  dxJointGroup* m_poContactGroup;
  dxWorld* m_poDebrisWorld;
  dxSpace* m_poDebrisSpace;
  dxJointGroup* m_poDebrisContactGroup;
  int m_nWokenGeoms;
  dxGeom* m_apoWokenGeoms[kMaxListedGeoms];
  int m_nJointedGeoms;
  dxGeom* m_apoJointedGeoms[kMaxListedGeoms];
  int m_nMovedCount;
  float m_fImpulseScalar;

 private:
  void activateGeomIsland(dxGeom* g);
};

extern CPhysics ourPhysics;
extern CPhysics* gPhysics;
extern float kMaxFrameRate;
extern float gPhysicsWeightScale;
extern dxGeom* odeSetID;
// Below this height a body has fallen out of the world and is put to sleep.
const float kPhysicsFloorY = -32667.0f;
