/*
 * Looks up a ground type's code and debug colour in one constant table, with any number out of
 * range falling back to the first row.
 */
#include "physics/Ground.h"

namespace {

struct SGroundTypeInfo {
  const char* szCode;
  uint8_t r, g, b;
};

// The row's position is the ground type, so inserting or reordering rows would change the meaning
// of every stored type number. Row 0 doubles as the fallback and must stay the default.
const SGroundTypeInfo groundTypeTable[kGroundTypeCount] = {
    {"df", 255, 0, 255},   {"no", 255, 0, 255},   {"co", 128, 128, 128}, {"di", 128, 128, 128},
    {"gr", 128, 128, 128}, {"me", 128, 128, 128}, {"wa", 0, 0, 200},     {"wo", 128, 128, 128},
    {"ma", 128, 128, 128}, {"mu", 128, 128, 128}, {"ca", 128, 128, 128}, {"bl", 255, 0, 0},
    {"gl", 128, 128, 128}, {"gv", 128, 128, 128}, {"lv", 255, 0, 255},   {"br", 255, 0, 255},
    {"fl", 180, 152, 143}, {"sn", 200, 200, 200}, {"ra", 100, 100, 100}, {"pl", 255, 0, 255},
    {"sh", 255, 0, 255},   {"dr", 255, 0, 255},   {"cr", 255, 0, 255},   {"ta", 255, 0, 255},
    {"hl", 255, 0, 255},   {"bp", 255, 0, 255},   {"ws", 0, 0, 200},     {"as", 255, 0, 255},
    {"gb", 255, 0, 255},   {"cb", 130, 87, 72},   {"wb", 128, 128, 0},   {"sd", 192, 192, 0},
    {"nc", 255, 130, 0},   {"nt", 100, 128, 158},
};

bool isGroundType(int n) { return n >= 0 && n < kGroundTypeCount; }

}  // namespace

const char* getGroundTypeCode(int nGroundType) {
  return groundTypeTable[isGroundType(nGroundType) ? nGroundType : 0].szCode;
}

uint32_t getGroundTypeDebugColor(int nGroundType) {
  const SGroundTypeInfo& t = groundTypeTable[isGroundType(nGroundType) ? nGroundType : 0];
  // Type 6, with 0, 0, 200, gives 0xff0000c8.
  return 0xff000000u | (uint32_t(t.r) << 16) | (uint32_t(t.g) << 8) | uint32_t(t.b);
}
