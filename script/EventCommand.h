// An event binding whose script function returns nothing; it may also bind to nothing
// (an empty text), never to the constants "true" and "false".
#pragma once

#include "script/EventBase.h"

class CEventCommand : public CEventBase {
 public:
  // The prototype text only documents the binding.
  explicit CEventCommand(const char* prototype = nullptr, int argumentSize = 0);
  ~CEventCommand() override;

  void setPrototype(const char* prototype, int argumentSize);
  bool setup(String& error) override;
  // As setup, the message copied into the caller's buffer of size bytes on failure.
  bool setup(char* buffer, int size);
};
