// The program's last screen, and the handling of disc-drive trouble.
#pragma once

struct DVDFileInfo;

// Shows the text on the console's fatal screen (white on black) until reset or power-off.
[[noreturn]] void reportError(const char* text);

// Handles a drive state: while the disc is missing, wrong or unreadable, shows the
// message and waits until the drive leaves that state; a fatal drive state ends on the
// fatal screen. True when the wrong-disc message was shown during the call.
bool checkDVDStatusCode(int state);
// Tests the drive and handles an error state.
void pollDVDStatus();
// Shows message until the drive leaves state (or busy); returns the new drive state.
int wiiDVDRetry(const char* message, int state);
// A synchronous read with the drive's errors handled: length is cut to a multiple of 32;
// returns the bytes read, or -1 when the read failed (refused, cancelled, short, or the
// disc was changed meanwhile).
int errorCheckDVDRead(DVDFileInfo* file, void* buffer, int length, int offset);
