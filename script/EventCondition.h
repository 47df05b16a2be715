// An event binding whose script function returns a bool, or the constant "true" or
// "false"; an empty text is false.
#pragma once

#include "script/EventBase.h"

class CEventCondition : public CEventBase {
 public:
  // The prototype text only documents the binding.
  explicit CEventCondition(const char* prototype = nullptr, int argumentSize = 0);
  ~CEventCondition() override;

  bool setup(String& error) override;
  void setFunctionAddress(int address) override;
};
