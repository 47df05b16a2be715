// The script natives of the geometry set's rooms and lights, and the set's global
// functions. Each takes the script machine's argument block: the result first (12 bytes
// for a vector, 4 for another type, none for void), then the object a method is called
// on, then the arguments, a word each (4 bytes; 12 for a vector; strings as string words).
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
// The other global functions (PortalGlobals::initClass has their signatures).
void PortalSet_ostrel_resetBreakers(void* block);
void PortalSet_ostrel_findBreakerByName(void* block);
void PortalSet_ostrel_findRoomByName(void* block);
void PortalSet_ostrel_findRoomForPoint(void* block);
void PortalSet_ostrel_setSkyboxAngle(void* block);
void PortalSet_ostrel_setFog(void* block);
void PortalSet_ostrel_setGlobalWindHeading(void* block);
void PortalSet_ostrel_setGlobalWindPitch(void* block);
void PortalSet_ostrel_setGlobalWindMagnitudeMax(void* block);
void PortalSet_ostrel_setGlobalWindMagnitudeMin(void* block);

// The set's global script functions: findLightByName (always null), enableAllLights,
// resetBreakers, findBreakerByName, findRoomByName and findRoomForPoint (names ignoring
// case; a point in no
// room raises "WARNING: findRoomForPoint - failed?  There aren't any rooms!"),
// setSkyboxAngle (degrees), setFog and the four global wind setters.
class PortalGlobals {
 public:
  static void initClass();
};
