// Rooms and lights as scripts see them.
#include "world/PortalSetScript.h"

#include "actors/WindActor.h"
#include "core/CString.h"
#include "render/SkyBox.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/Breaker.h"
#include "world/PortalSet.h"

#include <cstdint>
#include <cstring>

namespace {

// Lets scripts query and change rooms, portal lights, breakers, fog, the sky box and the wind. The
// initClass methods register script signatures together with the native functions behind them. A
// native gets one argument block, reads its values at fixed byte offsets and copies a result, if
// it has one, over the start of the same block. Methods first turn the object's script address
// into a pointer; if that fails they report the call and fall back to a zero or empty result. The
// global functions work on gPortalSet, gSkyBox or gWind instead.
const int kPortalScriptNativeError = -10;

// Copies the bytes rather than casting the pointer, so the untyped block needs no particular
// alignment or type. The offset counts bytes, not words.
uint32_t portalScriptWord(const void* block, int offset) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(block) + offset, sizeof word);
  return word;
}

float portalScriptFloat(const void* block, int offset) {
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof value);
  return value;
}

void portalScriptResult(void* block, const void* value, size_t bytes) { std::memcpy(block, value, bytes); }

// The object at the offset of the block, or null after reporting the call on a null object.
template <typename T>
T* portalScriptThis(const void* block, int offset, const char* message) {
  // The block holds a script address, not a native pointer, so it must go through resolveAddress
  // along with the size of the object expected there.
  T* object = static_cast<T*>(
      OstrelVirtualMachine::resolveAddress(portalScriptWord(block, offset), static_cast<int>(sizeof(T))));
  // Callers still test for null afterwards, because control may come back here once the call is
  // reported.
  if (!object) OstrelVirtualMachine::nativeFunctionException(message, kPortalScriptNativeError);
  return object;
}

float clampPortalChannel(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void CRoom_ostrel_getName(void* block) {
  CRoom* room = portalScriptThis<CRoom>(block, 4, "CRoom::getName - called on NULL object");
  // A string result is handed to the machine through assignString instead of being copied as raw
  // bytes. A null object still assigns an empty string.
  OstrelVirtualMachine::assignString(block, room ? room->m_szName : "");
}

void CRoom_ostrel_enablePart(void* block) {
  CRoom* room = portalScriptThis<CRoom>(block, 4, "CRoom::enableParts - called on NULL object");
  int32_t count = 0;
  if (room) {
    const char* name = OstrelVirtualMachine::getStringText(portalScriptWord(block, 8));
    // A name without text is passed on as an empty string, and any nonzero flag word becomes
    // exactly 1. The result is whatever count enableParts returns, or 0 for a null object.
    count = room->enableParts(name ? name : "", portalScriptWord(block, 12) != 0 ? 1 : 0);
  }
  portalScriptResult(block, &count, sizeof count);
}

void CPortalLight_ostrel_enable(void* block) {
  // A void method has no result slot, so the object is at 0 and its first argument at 4. In
  // methods that return one word, both move up by 4.
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 0, "CPortalLight::enable - called on NULL object");
  if (light) light->m_bEnabled = portalScriptWord(block, 4) != 0;
}

void CPortalLight_ostrel_isEnabled(void* block) {
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 4, "CPortalLight::isEnabled - called on NULL object");
  // Widened to 32 bits because a bool result fills a whole word of the block; copying a single
  // byte would leave the other three as they were.
  const int32_t enabled = light && light->m_bEnabled ? 1 : 0;
  portalScriptResult(block, &enabled, sizeof enabled);
}

void CPortalLight_ostrel_setColor(void* block) {
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 0, "CPortalLight::setColor - called on NULL object");
  if (!light) return;
  uint32_t colour = 0;
  for (int channel = 0; channel < 3; ++channel) {
    // The channels lie at offsets 4, 8 and 12. Clamping to 0..1 keeps each scaled value within
    // 0..255, so it can't spill into its neighbour when packed.
    const float value = clampPortalChannel(portalScriptFloat(block, 4 + 4 * channel), 0.0f, 1.0f);
    // Red is shifted in first and ends in bits 16 to 23, with blue lowest. The cast drops the
    // fraction: (1.0, 0.5, 0.0) gives 255, 127, 0 and so 0xFF7F00.
    colour = colour << 8 | static_cast<uint32_t>(value * 255.0f);
  }
  light->m_nColor = colour;
}

void CPortalLight_ostrel_getColor(void* block) {
  // The vector result takes the first 12 bytes, which puts the object at 12 instead of 4.
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 12, "CPortalLight::getColor - called on NULL object");
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  // Undoes the packing of setColor with shifts of 16, 8 and 0. The rounding is not recovered: 0.5
  // was stored as 127 and reads back as about 0.498. A null object leaves black.
  if (light)
    for (int channel = 0; channel < 3; ++channel)
      rgb[channel] = static_cast<float>(light->m_nColor >> (16 - 8 * channel) & 0xFF) / 255.0f;
  portalScriptResult(block, rgb, sizeof rgb);
}

void CPortalLight_ostrel_setIntensity(void* block) {
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 0, "CPortalLight::setIntensity - called on NULL object");
  // Negative intensities are kept down to -4: -1.5 is stored as it is, while 6 becomes 4.
  if (light) light->m_fIntensity = clampPortalChannel(portalScriptFloat(block, 4), -4.0f, 4.0f);
}

void CPortalLight_ostrel_getIntensity(void* block) {
  CPortalLight* light = portalScriptThis<CPortalLight>(block, 4, "CPortalLight::getIntensity - called on NULL object");
  const float intensity = light ? light->m_fIntensity : 0.0f;
  portalScriptResult(block, &intensity, sizeof intensity);
}

void PortalSet_ostrel_findLightByName(void* block) {
  const uint32_t none = 0;
  portalScriptResult(block, &none, sizeof none);
}

void PortalSet_ostrel_enableAllLights(void* block) {
  const bool enable = portalScriptWord(block, 0) != 0;
  // Overwrites the state of each light, so which ones were on before is lost.
  for (int i = 0; i < gPortalSet.getLightCount(); ++i) gPortalSet.getLight(i)->m_bEnabled = enable;
}

void CRoom::initClass() {
  OstrelVirtualMachine::exportClass("CRoom", nullptr, -1);
  OstrelVirtualMachine::exportNativeFunction("CRoom", "string getName()", CRoom_ostrel_getName);
  // The signature tells scripts what to pass, and the native relies on it: the int result at 0,
  // the object at 4, partName at 8 and flag at 12.
  OstrelVirtualMachine::exportNativeFunction("CRoom", "int enablePart(string partName, bool flag)",
                                             CRoom_ostrel_enablePart);
}

void CPortalLight::initClass() {
  const char* name = "CPortalLight";
  OstrelVirtualMachine::exportClass(name, nullptr, -1);
  OstrelVirtualMachine::exportNativeFunction(name, "void enable(bool flag)", CPortalLight_ostrel_enable);
  OstrelVirtualMachine::exportNativeFunction(name, "bool isEnabled()", CPortalLight_ostrel_isEnabled);
  OstrelVirtualMachine::exportNativeFunction(name, "void setColor(float r, float g, float b)",
                                             CPortalLight_ostrel_setColor);
  OstrelVirtualMachine::exportNativeFunction(name, "vector getColor()", CPortalLight_ostrel_getColor);
  OstrelVirtualMachine::exportNativeFunction(name, "void setIntensity(float intensity)",
                                             CPortalLight_ostrel_setIntensity);
  OstrelVirtualMachine::exportNativeFunction(name, "float getIntensity()", CPortalLight_ostrel_getIntensity);
}

// The set's global functions ---------------------------------------------------------------------

void PortalSet_ostrel_resetBreakers(void*) {
  // Touches no block, having neither arguments nor a result. The chunks are reset once for the
  // whole set, after the breakers.
  for (int i = 0; i < gPortalSet.getBreakerCount(); ++i) gPortalSet.getBreaker(i)->resetState();
  gPortalSet.resetChunks();
}

void PortalSet_ostrel_findBreakerByName(void* block) {
  const char* name = OstrelVirtualMachine::getStringText(portalScriptWord(block, 4));
  // The name is first turned into an index and the index into a breaker. The result goes through
  // setPointer on slot 0, where the room finders below write the script address themselves.
  const CBreaker* breaker = gPortalSet.getBreaker(gPortalSet.findBreakerByName(name));
  COstrelArguments(block).setPointer(0, breaker);
}

void PortalSet_ostrel_findRoomByName(void* block) {
  const char* name = OstrelVirtualMachine::getStringText(portalScriptWord(block, 4));
  const CRoom* found = nullptr;
  // The scan stops at the first match, so of two rooms with the same name the lower index wins. A
  // null name skips the loop and yields null.
  for (int r = 0; name != nullptr && found == nullptr && r < gPortalSet.getRoomCount(); ++r)
    if (__qev_stricmp(gPortalSet.getRoom(r)->m_szName, name) == 0) found = gPortalSet.getRoom(r);
  // Scripts can't use a native pointer, so the room is handed out as a script address, the form
  // portalScriptThis resolves again when a method is called on it. Null becomes 0.
  const uint32_t word = found ? OstrelVirtualMachine::getScriptAddress(found) : 0u;
  portalScriptResult(block, &word, sizeof word);
}

void PortalSet_ostrel_findRoomForPoint(void* block) {
  const CVector point(portalScriptFloat(block, 4), portalScriptFloat(block, 8), portalScriptFloat(block, 12));
  // The search gives an index, and getRoom turns one that names no room into null, which the check
  // below relies on.
  const CRoom* room = gPortalSet.getRoom(gPortalSet.findRoomForPoint(point));
  if (room == nullptr)
    OstrelVirtualMachine::nativeFunctionException("WARNING: findRoomForPoint - failed?  There aren't any rooms!",
                                                  kPortalScriptNativeError);
  // Still runs after the exception call returns, so the script reads 0 and not a stale word.
  const uint32_t word = room ? OstrelVirtualMachine::getScriptAddress(room) : 0u;
  portalScriptResult(block, &word, sizeof word);
}

// The script gives degrees; the sky box takes radians.
void PortalSet_ostrel_setSkyboxAngle(void* block) {
  const float kRadiansPerDegree = 0.0174533f;
  // Without a sky box the call is silently ignored.
  if (gSkyBox == nullptr) return;
  // The factor is pi/180, so 90 degrees becomes about 1.5708. The fourth word is the slam flag,
  // not an angle, and is only tested for nonzero.
  gSkyBox->setAngles(portalScriptFloat(block, 0) * kRadiansPerDegree, portalScriptFloat(block, 4) * kRadiansPerDegree,
                     portalScriptFloat(block, 8) * kRadiansPerDegree, portalScriptWord(block, 12) != 0);
}

void PortalSet_ostrel_setFog(void* block) {
  // The colour is three signed integers, passed on without the clamping and packing setColor does.
  // Four floats follow at 12 to 24, making seven words in all.
  gPortalSet.setFog(static_cast<int32_t>(portalScriptWord(block, 0)), static_cast<int32_t>(portalScriptWord(block, 4)),
                    static_cast<int32_t>(portalScriptWord(block, 8)), portalScriptFloat(block, 12),
                    portalScriptFloat(block, 16), portalScriptFloat(block, 20), portalScriptFloat(block, 24));
}

void PortalSet_ostrel_setGlobalWindHeading(void* block) {
  // The angle is passed on unconverted, unlike those of the sky box. With no wind actor, this and
  // the other wind setters do nothing.
  if (gWind) gWind->setHeading(portalScriptFloat(block, 0));
}

void PortalSet_ostrel_setGlobalWindPitch(void* block) {
  if (gWind) gWind->setPitch(portalScriptFloat(block, 0));
}

void PortalSet_ostrel_setGlobalWindMagnitudeMax(void* block) {
  if (gWind) gWind->setMagnitudeMax(portalScriptFloat(block, 0));
}

void PortalSet_ostrel_setGlobalWindMagnitudeMin(void* block) {
  if (gWind) gWind->setMagnitudeMin(portalScriptFloat(block, 0));
}

void PortalGlobals::initClass() {
  // Each signature fixes the offsets its native reads, so the two must change together. A function
  // returning a handle has its arguments from 4 on, a void one from 0.
  const SOstrelNativeExport functions[] = {
      {"@CPortalLight findLightByName(string name)", PortalSet_ostrel_findLightByName},
      {"void enableAllLights(bool flag)", PortalSet_ostrel_enableAllLights},
      {"void resetBreakers()", PortalSet_ostrel_resetBreakers},
      {"@CBreaker findBreakerByName(string name)", PortalSet_ostrel_findBreakerByName},
      {"@CRoom findRoomByName(string name)", PortalSet_ostrel_findRoomByName},
      {"@CRoom findRoomForPoint(vector wPos)", PortalSet_ostrel_findRoomForPoint},
      {"void setSkyboxAngle(float pitch, float bank, float heading, bool slam = false)",
       PortalSet_ostrel_setSkyboxAngle},
      {"void setFog(int r, int g, int b, float beginDistance, float endDistance, float maxValue, float rampTime)",
       PortalSet_ostrel_setFog},
      {"void setGlobalWindHeading(float angle)", PortalSet_ostrel_setGlobalWindHeading},
      {"void setGlobalWindPitch(float angle)", PortalSet_ostrel_setGlobalWindPitch},
      {"void setGlobalWindMagnitudeMax(float mag)", PortalSet_ostrel_setGlobalWindMagnitudeMax},
      {"void setGlobalWindMagnitudeMin(float mag)", PortalSet_ostrel_setGlobalWindMagnitudeMin},
  };
  // Null takes the place of the class name, as these functions belong to no class and get no
  // object in their block.
  OstrelVirtualMachine::exportNativeFunctions(nullptr, functions);
}
