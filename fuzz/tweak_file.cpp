// Tweak file text: categories and "label = number" lines over persistent variables of
// every type, some with a range and some without, and one that is not persistent.
#include "framework/GlobalVarTable.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

namespace {

int s_nRanged, s_nOpen, s_nNotSaved;
float s_fRanged, s_fOpen;
bool s_bFlag;
signed char s_cValue;

void registerVariables() {
  gGVars->insertPersistentInt("Glass", "Ring Count", &s_nRanged, 1, 32, 1);
  gGVars->insertPersistentInt("Glass", "Open", &s_nOpen, 0, 0, 0);
  gGVars->insertInt("Glass", "Not Saved", &s_nNotSaved, 0, 9, 1);
  gGVars->insertPersistentFloat("Physics", "Gravity", &s_fRanged, 1.0f, 100.0f, 0.25f, eUnitDimensionNone);
  gGVars->insertPersistentFloat("Physics", "Open", &s_fOpen, 0.0f, 0.0f, 0.0f, eUnitDimensionNone);
  gGVars->insertPersistentBool("Rendering", "Flag", &s_bFlag);
  gGVars->insert("Rendering", "Char", &s_cValue, eGlobalVarChar, -128.0f, 127.0f, 1.0f, true, eUnitDimensionNone,
                 nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    registerVariables();
    s_bRegistered = true;
  }
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  gGVars->loadIni(stream);
  return 0;
}
