// The script natives of the geometry set's rooms and lights. Each takes the script
// machine's argument block: the result first (12 bytes for a vector, else 4), then the
// object a method is called on, then the arguments, a word each (4 bytes; strings as
// string words).
#pragma once

// "string getName()" and "int enablePart(string partName, bool flag)" of CRoom.
void CRoom_ostrel_getName(void* block);
void CRoom_ostrel_enablePart(void* block);
// CPortalLight's methods.
void CPortalLight_ostrel_enable(void* block);
void CPortalLight_ostrel_isEnabled(void* block);
void CPortalLight_ostrel_setColor(void* block);
void CPortalLight_ostrel_getColor(void* block);
void CPortalLight_ostrel_setIntensity(void* block);
void CPortalLight_ostrel_getIntensity(void* block);
// "@CPortalLight findLightByName(string name)" (always null) and "void
// enableAllLights(bool flag)" over the global set.
void PortalSet_ostrel_findLightByName(void* block);
void PortalSet_ostrel_enableAllLights(void* block);
void PortalSet_ostrel_setSkyboxAngle(void* block);
