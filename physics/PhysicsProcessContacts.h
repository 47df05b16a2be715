// The contact joints of one geom pair in one step, and how a body lists the pairs it takes
// part in. Contact joints and these records all come from the world's contact joint
// group, so they stay readable for one step after the one that made them.
#pragma once

#include "physics/core/JointKinds.h"

struct dxJointContactGroup {
  dxGeom* m_apoGeom[2];
  int m_nCount;
  dxJointContact** m_apoContacts;  // m_nCount contact joints
};

// One entry of a body's list of contact groups.
struct dxContactGroupNode {
  dxJointContactGroup* m_poGroup;
  dxContactGroupNode* m_poNext;
};

// Makes the contact joints of one geom pair for the coming step: one joint per point with
// the given surface, attached to b1 and b2 without entering their joint lists (a null b1
// takes b2's place and marks the joints reversed), and lists the group in both bodies'
// contacts. Adds the joints to the world's contact count.
dxJointContactGroup* addContactGroup(dxWorld* w, dxJointGroup* group, dxGeom* g1, dxGeom* g2, dxBody* b1,
                                     dxBody* b2, const ContactGeom* points, int nPoints,
                                     const dSurfaceParameters& surface);
