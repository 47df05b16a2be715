// Free functions the menu screens share: clock texts for play times, the list of the level
// files present on the disc, and the saved options put in force again.
#pragma once

class CStrList;

// The longest text vConvertSecondsToTimeString writes, without its terminating zero.
constexpr int kTimeStringMaxLength = 14;

// Writes the seconds as clock text into out (at least kTimeStringMaxLength + 1 bytes):
// the shown fields among days, hours, minutes and seconds, each of two digits at least
// and joined by ":". A field not shown leaves its amount in the smaller ones. With
// bHideLeadingZeros, zero fields before the first non-zero one are left out.
void vConvertSecondsToTimeString(unsigned int seconds, char* out, bool bHideLeadingZeros, bool bShowDays,
                                 bool bShowHours, bool bShowMinutes, bool bShowSeconds);

// Fills the caller's empty list with the level files that "world\level_list.txt" names
// (one a line, relative to "world") and the disc holds, sorted ignoring case. Empty
// lines, names too long for "world\" + name to fit a file name, names that do not
// resolve and, while the game reads pod archives from a retail disc, names found only
// loose on the disc are left out. Without the file the list stays empty.
void getBuiltLevels(CStrList& levels);

// Puts the progress data's saved options in force again: the video gamma (the option
// less 3), the effect, music and voice volumes, and the standard or alternative controller
// mapping. Nothing without progress data.
void vApplySavedOptions();
// Only the saved gamma.
void vApplySavedGamma();
