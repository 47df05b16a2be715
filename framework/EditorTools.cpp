#include "framework/EditorTools.h"

#include <cstdarg>
#include <cstdio>

CEditorTools gEd;
bool gNonInteractiveMode = false;

void CEditorTools::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_szLastError, sizeof m_szLastError, format, args);
  va_end(args);
}
