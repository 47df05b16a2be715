/*
 * Holds three separate helpers for the menus. The clock text is made by splitting the seconds from
 * the largest unit down and then joining the shown fields. The level list is read from a text file
 * first and then checked, name by name, against the files that can be found. The saved options are
 * read from gPersistentData and applied through its setters, and nothing happens while that
 * pointer is null.
 */
#include "game/ui/menus/UIUtils.h"

#include "core/StrList.h"
#include "framework/GameBase.h"
#include "game/flow/PersistentData.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "sdk/vi/VI.h"

#include <cstdio>
#include <cstring>

namespace {

// "world\" before the name.
const int kLevelFolderPrefixLength = 6;
const int kLevelListLineSize = 512;

// One field after the text so far: two digits at least.
void appendTimeField(char* text, unsigned value, bool bColon) {
  // Appending starts at the current terminator, so text must already be a valid string; the size
  // passed on is only the room left.
  const size_t length = std::strlen(text);
  snprintf(text + length, kTimeStringMaxLength + 1 - length, bColon ? "%02u:" : "%02u", value);
}

}  // namespace

void vConvertSecondsToTimeString(unsigned int seconds, char* out, bool bHideLeadingZeros, bool bShowDays,
                                 bool bShowHours, bool bShowMinutes, bool bShowSeconds) {
  // Each shown unit takes its share and leaves the remainder to the smaller ones. 90061 seconds
  // give 01:01:01:01 with all fields, but 25:01:01 without days.
  unsigned rest = seconds;
  unsigned days = 0, hours = 0, minutes = 0;
  if (bShowDays) {
    days = rest / 86400u;
    rest %= 86400u;
  }
  if (bShowHours) {
    hours = rest / 3600u;
    rest %= 3600u;
  }
  if (bShowMinutes) {
    minutes = rest / 60u;
    rest %= 60u;
  }
  const struct {
    bool bShown;
    unsigned nValue;
    bool bColon;
  } fields[] = {{bShowDays, days, true}, {bShowHours, hours, true}, {bShowMinutes, minutes, true}, {bShowSeconds, rest, false}};
  char text[kTimeStringMaxLength + 1] = "";
  bool bWritten = false;
  for (const auto& field : fields) {
    if (!field.bShown) continue;
    // Only zeros before the first written field are dropped: 65 seconds with hours, minutes and
    // seconds give "01:05". If every shown field is zero, the text is empty.
    if (bHideLeadingZeros && !bWritten && field.nValue == 0) continue;
    appendTimeField(text, field.nValue, field.bColon);
    bWritten = true;
  }
  const size_t length = std::strlen(text);
  // Each field but the seconds brings its own colon, so one is left over when the seconds are not
  // shown: "02:30:" becomes "02:30".
  if (length > 0 && text[length - 1] == ':') text[length - 1] = 0;
  std::memcpy(out, text, std::strlen(text) + 1);
}

void getBuiltLevels(CStrList& levels) {
  CInStreamFile file;
  if (file.open("world", "level_list.txt", eFileModeText)) {
    char line[kLevelListLineSize];
    // A negative result ends the file; zero is an empty line, which is skipped below.
    while (file.getLine(line, sizeof line) >= 0) {
      // A name that "world\" + name cannot hold would be cut: it names no level.
      const size_t length = std::strlen(line);
      if (length == 0 || length + kLevelFolderPrefixLength >= static_cast<size_t>(kFileNameSize)) continue;
      levels.add(line);
    }
    file.close();
  }
  // The index moves on only when a name stays, because removing one brings the next name to the
  // same index.
  for (int i = 0; i < levels.getCount();) {
    SFileInfo info;
    std::memset(&info, 0, sizeof info);
    info.setName("world", levels.get(i));
    const bool bFound = info.name[0] != 0 && getFileInfo(&info);
    const bool bLooseOnRetailDisc = gUsePods && gUseStagingArea == 0 && info.source != eFileSourcePod;
    if (!bFound || bLooseOnRetailDisc) levels.remove(i);
    else ++i;
  }
  levels.sort();
}

void vApplySavedGamma() {
  // The saved option is offset by 3, so a stored 3 gives a gamma setting of 0.
  if (gPersistentData != nullptr) VISetGamma(gPersistentData->nGetGamma() - 3);
}

void vApplySavedOptions() {
  if (gPersistentData == nullptr) return;
  vApplySavedGamma();
  // Writing each volume back with its own value looks idle, but the setter is what puts it in
  // force.
  gPersistentData->vSetVolume_SoundFX(gPersistentData->nGetVolume_SoundFX());
  gPersistentData->vSetVolume_Music(gPersistentData->nGetVolume_Music());
  gPersistentData->vSetVolume_VO(gPersistentData->nGetVolume_VO());
  if (gPersistentData->bIsControllerMappingStandard())
    gPersistentData->vSetControllerMapping_Standard();
  else
    gPersistentData->vSetControllerMapping_Alt();
}
