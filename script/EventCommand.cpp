#include "script/EventCommand.h"

CEventCommand::~CEventCommand() {}
