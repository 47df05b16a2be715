// The common base of script event commands and conditions: the command or condition text
// they run.
#pragma once

#include "core/String.h"

class CEventBase {
 public:
  virtual ~CEventBase();
  // Stores a copy of the text as the event's data text.
  void setData(const char* text);
  const DynamicString& getData() const { return m_data; }

 protected:
  DynamicString m_data;
};
