/*
 * Binds a command's text: an empty one becomes a binding to nothing, the condition constants are
 * refused, and other names go to the base lookup.
 */
#include "script/EventCommand.h"

#include "core/CString.h"

#include <cstdio>

CEventCommand::CEventCommand(const char* prototype, int argumentSize) : CEventBase(argumentSize) {}

CEventCommand::~CEventCommand() {}

void CEventCommand::setPrototype(const char* prototype, int argumentSize) {
  m_nArgumentSize = argumentSize;
  m_nBinding = eBindingUnresolved;
  m_nAddress = 0;
}

bool CEventCommand::setup(String& error) {
  // The refusal below returns early, so the old binding must already be gone.
  m_nBinding = eBindingUnresolved;
  if (m_data.isEmpty()) {
    CEventBase::setFunctionAddress(0);
    return true;
  }
  if (__qev_stricmp(m_data, "true") == 0 || __qev_stricmp(m_data, "false") == 0) {
    error = "'true' or 'false' constants are only allowed for event conditions, not event commands.";
    return false;
  }
  return CEventBase::setup(error);
}

bool CEventCommand::setup(char* buffer, int size) {
  FastString error;
  if (setup(error)) return true;
  // A long message is cut to size - 1 characters and still ends with a zero.
  if (buffer && size > 0) std::snprintf(buffer, size, "%s", static_cast<const char*>(error));
  return false;
}
