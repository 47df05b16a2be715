#include "game/actors/Actor.h"

int CActor::getSaveStateSize() { return 0; }
void CActor::saveState(COutStream&) {}
bool CActor::loadState(CInStream&, String&) { return true; }
