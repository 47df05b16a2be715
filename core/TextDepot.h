// Turns text tags into localised text by searching an ordered list of dialogue databases,
// which the depot owns. A tag no database holds translates to a visible placeholder. No
// operation of the game adds a database, so every translation is the placeholder.
#pragma once

#include "core/String.h"

class CDialogDatabase;

class CTextDepot {
 public:
  static bool init();
  // Destroys every database of the list, first to last, and leaves the list empty.
  static void kill();
  // The text of the first database that knows the tag, or "[[Unknown tag '<tag>']]".
  static FastString translate(const char* tag);
};
