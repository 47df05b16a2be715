#include "script/EventBase.h"

CEventBase::~CEventBase() {}

void CEventBase::setData(const char* text) { m_data = text; }
