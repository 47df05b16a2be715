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
  // Declares the script class "CDialogDatabaseEntry": its tag and text members and the two
  // methods above. A call on a null reference, or on one that names no entry of a loaded
  // program's database, is the native's error (-10).
  static void initClass();

  FastString tag;
  FastString text;
  HSound sound;  // the event named by the tag, prepared when the database loads
};

// The script methods' natives: the argument block holds the float result, then the entry.
void CDialogDatabaseEntry_getDuration_proxy(void* block);
void CDialogDatabaseEntry_estimateDurationBasedOnText_proxy(void* block);
