#include "physics/PhysicsObjectDef.h"

void packageHandler_phy2(int tag, const char* name, CInStream& stream) {}

void resetPhysicsManager() {}
