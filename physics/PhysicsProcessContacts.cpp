#include "physics/PhysicsProcessContacts.h"

#include "physics/Body.h"

namespace {

void listGroupInBody(dxJointGroup* group, dxBody* b, dxJointContactGroup* contactGroup) {
  if (!b) return;
  dxContactGroupNode* node =
      static_cast<dxContactGroupNode*>(JointGroupAlloc(group, static_cast<int>(sizeof(dxContactGroupNode))));
  node->m_poGroup = contactGroup;
  node->m_poNext = b->m_poContacts;
  b->m_poContacts = node;
}

}  // namespace

dxJointContactGroup* addContactGroup(dxWorld* w, dxJointGroup* group, dxGeom* g1, dxGeom* g2, dxBody* b1,
                                     dxBody* b2, const ContactGeom* points, int nPoints,
                                     const dSurfaceParameters& surface) {
  dxJointContactGroup* contactGroup =
      static_cast<dxJointContactGroup*>(JointGroupAlloc(group, static_cast<int>(sizeof(dxJointContactGroup))));
  contactGroup->m_apoGeom[0] = g1;
  contactGroup->m_apoGeom[1] = g2;
  contactGroup->m_nCount = nPoints;
  contactGroup->m_apoContacts = static_cast<dxJointContact**>(
      JointGroupAlloc(group, nPoints * static_cast<int>(sizeof(dxJointContact*))));
  bool bReverse = (b1 == nullptr);
  dxBody* first = bReverse ? b2 : b1;
  dxBody* second = bReverse ? nullptr : b2;
  for (int i = 0; i < nPoints; i++) {
    dxJointContact* c =
        static_cast<dxJointContact*>(JointGroupAlloc(group, static_cast<int>(sizeof(dxJointContact))));
    dxJoint* j = c;
    std::memset(j, 0, sizeof *j);
    j->m_poWorld = w;
    j->m_poKind = &__contact_vtable;
    j->m_nFlags = JOINT_IN_GROUP | (bReverse ? JOINT_REVERSE : 0);
    j->m_node[0].joint = j->m_node[1].joint = j;
    j->m_node[0].body = first;
    j->m_node[1].body = second;
    j->m_fERP = j->m_fCFM = -1.0f;
    c->rowsUsed = 0;
    for (float& f : c->frictionDir1) f = 0.0f;
    c->contact = points[i];
    c->surface = surface;
    contactGroup->m_apoContacts[i] = c;
  }
  group->m_nJointCount += nPoints;
  w->m_nContactCount += nPoints;
  listGroupInBody(group, first, contactGroup);
  listGroupInBody(group, second, contactGroup);
  return contactGroup;
}
