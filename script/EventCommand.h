// A script event command: its text is held by the event base.
#pragma once

#include "script/EventBase.h"

class CEventCommand : public CEventBase {
 public:
  ~CEventCommand() override;
};
