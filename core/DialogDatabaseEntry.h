// One line of a dialogue database: the tag it is looked up by (which also names its
// sound) and its localised text.
#pragma once

#include "core/String.h"
#include "platform/sound/HSound.h"

class CDialogDatabaseEntry {
 public:
  // The length of the entry's sound in seconds.
  float getDuration() const { return sound.getLengthInSeconds(); }
  // Seconds a speaker takes for the text when there is no sound to time it by: one second
  // plus 0.04 s per character.
  float estimateDurationBasedOnText() const;

  FastString tag;
  FastString text;
  HSound sound;  // the event named by the tag, prepared when the database loads
};
