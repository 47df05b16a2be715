/*
 * Keeps a plain array of actor pointers that the group never deletes, packed from slot 0 in the
 * order added, with no null and no repeat among them.
 */
#include "framework/ActorGroup.h"

#include <cstdio>

CActorGroup::CActorGroup() : m_nLevelSection(0), m_nCount(0) { m_szName[0] = '\0'; }

void CActorGroup::setName(const char* name) {
  snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
}

bool CActorGroup::add(CActor* actor) {
  if (!actor || m_nCount >= kMaxMembers || contains(actor)) return false;
  m_apMembers[m_nCount++] = actor;
  return true;
}

void CActorGroup::remove(const CActor* actor) {
  // Survivors slide down over the gap: removing B from A, B, C leaves A, C and a count of 2.
  int kept = 0;
  for (int i = 0; i < m_nCount; ++i)
    if (m_apMembers[i] != actor) m_apMembers[kept++] = m_apMembers[i];
  m_nCount = kept;
}

bool CActorGroup::contains(const CActor* actor) const {
  for (int i = 0; i < m_nCount; ++i)
    if (m_apMembers[i] == actor) return true;
  return false;
}
