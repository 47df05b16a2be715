// One line of a dialogue database: the tag it is looked up by (which also names its
// sound) and its localised text.
#pragma once

#include "core/String.h"

class CDialogDatabaseEntry {
 public:
  // Seconds a speaker takes for the text when there is no sound to time it by: one second
  // plus 0.04 s per character.
  float estimateDurationBasedOnText() const;

  FastString tag;
  FastString text;
};
