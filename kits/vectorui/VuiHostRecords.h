// How the kit writes the host's records (GFxHost.h reads them).
#pragma once

#include "kits/vectorui/GTypes.h"

// True while the host keeps records (tests); the kit formats nothing otherwise.
bool vuiHostKeepingRecords();
void vuiHostRecordLine(UInt32 viewSerial, const char* line);
void vuiHostNoteSystemReport(const char* line);
// Whether the host listens to what is drawn, and telling it.
bool vuiHostListeningToDrawing();
struct GFxHostDrawn;
void vuiHostNoteDrawn(const GFxHostDrawn& drawn);
// Views and values alive, for the host's counts.
void vuiHostCountView(int delta);
void vuiHostCountValue(int delta);
