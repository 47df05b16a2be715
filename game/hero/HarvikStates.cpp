// The hero's state machine hooks. Least form until his states are built: the machine runs
// its tables, and no state does anything of its own.
#include "game/hero/Harvik.h"

void CHarvik::vPreSetupState() { CBCCharacter::vPreSetupState(); }
void CHarvik::vSetupState() {}
void CHarvik::vProcessState(float /*dt*/) {}
void CHarvik::vExitState() {}
bool CHarvik::bCustomEvent(EEvent /*event*/) { return true; }
