#include "platform/FatalScreen.h"

#include "sdk/os/OS.h"

void reportError(const char* text) {
  OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, text);
}
