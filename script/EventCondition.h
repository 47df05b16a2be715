// A script event condition: its text is held by the event base.
#pragma once

#include "script/EventBase.h"

class CEventCondition : public CEventBase {
 public:
  ~CEventCondition() override;
};
