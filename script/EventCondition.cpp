#include "script/EventCondition.h"

CEventCondition::~CEventCondition() {}
