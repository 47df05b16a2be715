// What the host adds to the vector-UI kit stand-in: for tests, the per-view record of what
// the kit was asked and what its movies called back, its own reports, and counts of what is
// alive; for the game's record of what its frames show, what the kit draws as it draws it.
// The game's code calls only the last (GFxHostSetDrawnListener), from one place.
#pragma once

#include "kits/vectorui/GTypes.h"

#include <string>
#include <vector>

class GFxMovieView;
class GFxValue;

// One line per call, in order, kept while the host keeps records (OSHostKeepRecords):
//   Invoke _root.vPushScreen("Main.swf") | Invoke [clip _level0.list].vAddListItem("a", true)
//   SetVariable m_bWiiWideScreen = true | GetVariable _root.x -> 3
//   GetMember [clip _level0.header] headerLabel -> [text _level0.header.headerLabel]
//   SetMember [text _level0.t] text = "$key" | GotoAndPlay [clip _level0] intro
//   SetDisplayInfo [clip _level0.c] visible=false | Event KeyDown 13 | Event MouseMove 10 20
//   Callback screen_loaded([clip _level0.screens.movie1])
// At most 20,000 lines a view are kept.
std::vector<std::string> GFxHostViewRecords(const GFxMovieView* view);
std::vector<std::string> GFxHostViewRecords(UInt32 viewSerial);
// Lines of a view that begin with the prefix.
std::vector<std::string> GFxHostViewRecordsStartingWith(const GFxMovieView* view, const char* prefix);
void GFxHostClearRecords();

// The kit's own reports (values alive at shut-down, leaked blocks), always kept.
std::vector<std::string> GFxHostSystemReports();
void GFxHostClearSystemReports();

// Makes the movie call its external interface, as one of its functions would (the call
// is recorded as a Callback): how a test plays a movie's part without the movie. False
// for more than eight arguments.
bool GFxHostFireCallback(GFxMovieView* view, const char* name, const GFxValue* args, unsigned count);

// One thing a view's Display draws that a player can see: a text (the box its letters and
// pictures cover, and the text shown) or a panel (a fill, one side of an outline, a
// picture), in the frame buffer's pixels, with the clip it belongs to (the clip whose shape
// it is, or the clip holding the text field) and the root of that clip's movie (a level's,
// or a movie loaded into a clip of another); ids only, alive while the view's objects are.
struct GFxHostDrawn {
  bool bText;
  float afBox[4];  // left, top, right, bottom
  // A text: what it says; a panel: the path of its clip ("container.upgrade_icon0").
  const char* pszText;
  const void* poClip;
  const void* poMovieRoot;
  // A panel that covers the whole stage, or one of a clip's shapes that do so together (a
  // tint, a veil, a frame round the screen: part of the screen, not a box).
  bool bCoversStage;
  // A panel nothing shows through: a fill at full alpha.
  bool bOpaque;
};
typedef void (*GFxHostDrawnListener)(const GFxHostDrawn& drawn, void* user);
// Every Display from now on, on whichever thread, reports each thing it draws to the
// listener, in drawing order; null stops it.
void GFxHostSetDrawnListener(GFxHostDrawnListener listener, void* user);

// Views and values holding kit objects, alive now.
int GFxHostLiveViewCount();
int GFxHostLiveValueCount();
