// Fatal errors of the codec library name the library ("codec") as their source file.
#pragma once

#include "core/Fatal.h"

#define CODEC_GTFO(...)               \
  do {                                \
    gtfoSourceFile = "codec";         \
    gtfoSourceLine = __LINE__;        \
    reallyGTFO(__VA_ARGS__);          \
  } while (0)
