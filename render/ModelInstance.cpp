#include "render/ModelInstance.h"

#include <cstdio>

CModelInstance::CModelInstance() { m_szModelName[0] = 0; }

void CModelInstance::setModelName(const char* name) {
  std::snprintf(m_szModelName, sizeof m_szModelName, "%s", name ? name : "");
}
