#include "sdk/sc/SC.h"

#include "sdk/os/OSHost.h"

uint8_t SCGetLanguage() { return static_cast<uint8_t>(OSHostGetOptionInt("language", SC_LANG_ENGLISH)); }
