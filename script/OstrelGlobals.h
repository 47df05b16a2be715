// The first block of script globals: thread control, arithmetic and random numbers,
// vectors, string formatting, dialogue lookup, the motion-blur switch and a script-raised
// error, each a native proxy registered by initClass at the game's start-up.
#pragma once

#include "core/String.h"

class CEntityClassTypeRegistry;

class OstrelGlobals {
 public:
  // Registers the natives; the registry is not used.
  static void initClass(CEntityClassTypeRegistry* registry);
  static void initClass_IMPL();

  // Starts a thread at the VM function and runs it at once until it idles, finishes or
  // fails. Its handle while it lives on, else 0 (also for a function that is no VM code
  // address, an entry already running without allowDuplicate, or no free slot).
  static int beginThread(int function, bool bAllowDuplicate);
  // The value with that many digits after the point ("%.*f").
  static FastString formatFloat(float value, int decimals);
};
