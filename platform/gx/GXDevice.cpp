#include "platform/gx/GXDevice.h"

#include "sdk/vi/VI.h"

void setupScreen() {
  VISetBlack(0);
  VIFlush();
}
