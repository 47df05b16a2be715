#include "framework/Cinemat.h"

#include <cstdio>

CCinemat::CCinemat() : m_setupFailed(false) { m_name[0] = '\0'; }

void CCinemat::setName(const char* name) { snprintf(m_name, sizeof(m_name), "%s", name ? name : ""); }

// The events are not kept yet: the caller's end of the block passes over them.
bool CCinemat::readText(CReader& reader, String& error) { return true; }

bool CCinemat::setup(String& error, CStrList& warnings) { return true; }
