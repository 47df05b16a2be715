/*
 * Resolves a condition's text to a constant or, for other names, through the base lookup.
 */
#include "script/EventCondition.h"

#include "core/CString.h"

CEventCondition::CEventCondition(const char* prototype, int argumentSize) : CEventBase(argumentSize) {}

CEventCondition::~CEventCondition() {}

bool CEventCondition::setup(String& error) {
  m_nBinding = eBindingUnresolved;
  if (m_data.isEmpty() || __qev_stricmp(m_data, "false") == 0) {
    m_nBinding = eBindingFalse;
    return true;
  }
  if (__qev_stricmp(m_data, "true") == 0) {
    m_nBinding = eBindingTrue;
    return true;
  }
  return CEventBase::setup(error);
}

void CEventCondition::setFunctionAddress(int address) {
  CEventBase::setFunctionAddress(address);
  // A condition must yield a value: false writes 0 as the result, while nothing would leave the
  // block unchanged.
  if (m_nBinding == eBindingNothing) m_nBinding = eBindingFalse;
}
