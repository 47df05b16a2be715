#include "effects/Lumivex.h"

#include "core/String.h"
#include "io/OutStream.h"

CLumivex gLumivex;

void CLumivex::getMemoryUsageReport(COutStream& out, bool) { out.printf("%d effects: %.1fK\n", 0, 0.0); }

bool CLumivex::cacheEffect(const char* name, String& error, CStrList&) {
  error.printf("Effect '%s' is not in the effect cache", name ? name : "");
  return false;
}
