// The program's last screen, and the handling of disc-drive trouble: while the disc is
// missing, wrong or unreadable the game stops, shows the console's message in the
// player's language with the ROM font, waits until the drive is well again and carries
// on; a fatal drive error ends on the fatal screen.
//
// One thread handles the drive at a time: the loading thread while it runs, otherwise
// whichever thread asks. The screens draw through the render device from that thread.
#pragma once

#include <cstdint>

struct DVDFileInfo;
struct OSThread;

// The level-loading thread while it runs (it stores itself here and null when it ends);
// while set, only that thread handles the drive.
extern OSThread* volatile gWiiLoadingThread;

// The last pending HOME press seen on controllers 0 to 3 (shared with the HOME-button
// menu, for edge detection).
extern int homeButtonLast[4];
// The "HOME menu not available" icon's alpha, frame by frame: fade in over 7, hold 30,
// fade out over 7.
const int kHomeIconFrames = 44;
extern const uint8_t alphaTable[kHomeIconFrames];

// The messages by game language (8-bit text in the ROM font's character set); the
// insert-disc message takes the game's title of the same language.
const int kDiscMessageLanguages = 13;
extern const char wiiDiscOutMessage[kDiscMessageLanguages][64];
extern const char wiiDiscRetryMessage[kDiscMessageLanguages][128];
extern const char wiiDiscFatalMessage[kDiscMessageLanguages][200];
extern const char wiiGameTitle[kDiscMessageLanguages][64];

// Shows the text on the console's fatal screen (white on black) until reset or power-off.
[[noreturn]] void reportError(const char* text);

// Handles a drive state. For no disc, wrong disc and read error: pauses the sound and the
// open movie (gBink), shows the message until the drive leaves the state, handles the next
// state the same way, and once the drive is well resumes the sound and the movie and calls
// the game's postDiskErrorFunction. A fatal drive state ends on the fatal screen. Any other
// state only polls the buttons, steps the sound, resumes an open movie and calls
// postDiskErrorFunction. True when the wrong-disc message was shown during the call.
// Another thread than the loading thread, while that one runs, gets false at once.
bool checkDVDStatusCode(int state);
// Tests the drive and handles an error state.
void pollDVDStatus();
// Makes the render device's states valid, then shows the message, one presented frame per
// turn, until the drive leaves state (or busy); returns the new drive state. An empty
// message is fatal.
int wiiDVDRetry(const char* message, int state);
// A synchronous read with the drive's errors handled: length is cut to a multiple of 32;
// returns the bytes read, or -1 when the read failed (refused, cancelled, short, or the
// disc was changed meanwhile).
int errorCheckDVDRead(DVDFileInfo* file, void* buffer, int length, int offset);
