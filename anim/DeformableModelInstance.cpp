#include "anim/DeformableModelInstance.h"

#include <cstdio>

CDeformableModelInstance::CDeformableModelInstance() { m_szModelName[0] = 0; }

void CDeformableModelInstance::setModelName(const char* name) {
  std::snprintf(m_szModelName, sizeof m_szModelName, "%s", name ? name : "");
}
