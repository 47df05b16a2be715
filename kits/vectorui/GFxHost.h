// What the host adds to the vector-UI kit stand-in, for tests: the per-view record of
// what the kit was asked and what its movies called back, its own reports, and counts of
// what is alive. The game's code calls none of this.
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

// Views and values holding kit objects, alive now.
int GFxHostLiveViewCount();
int GFxHostLiveValueCount();
