// Host stand-in for the console's video interface: blanking, the frame buffer shown, the
// mode, gamma, and the retrace with its callbacks. Retraces fall at fixed times of the
// stand-in clock (60 a second, 50 in a PAL mode); each one runs the pre-retrace callback,
// then takes on what was flushed (the next frame buffer, blanking), then counts and runs
// the post-retrace callback. They run at interrupt points (sdk/os/OSInterrupt.h).
#pragma once

#include <cstdint>

struct GXRenderModeObj;

typedef void (*VIRetraceCallback)(uint32_t retraceCount);

// Starts (or starts again) blank with no frame buffer; retraces are counted on.
void VIInit();
void VISetBlack(int black);
// Makes the settings given since the last flush take effect at the next retrace.
void VIFlush();
// Sleeps until the next retrace has happened.
void VIWaitForRetrace();
int VIIsBlack();

uint32_t VIGetRetraceCount();
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);
void VISetNextFrameBuffer(void* frameBuffer);
void* VIGetCurrentFrameBuffer();
// 0 for the even field, 1 for the odd one: the field the next retrace starts.
uint32_t VIGetNextField();

// The connection: TV format (VI_NTSC, VI_PAL, VI_MPAL, VI_EURGB60; host option
// --tv-format=N), whether a digital cable allows progressive scan (--dtv=N) and the scan
// mode the console is in (--scan-mode=N; VI_PROGRESSIVE only with --dtv=1).
uint32_t VIGetTvFormat();
uint32_t VIGetDTVStatus();
uint32_t VIGetScanMode();
void VIConfigure(const GXRenderModeObj* mode);
void VISetGamma(int gamma);
// How long the console waits without input before it dims the screen (0 the system's
// setting, 1 and on shorter or longer times); returns the setting it replaces.
uint32_t VISetTimeToDimming(uint32_t time);

// Host side ------------------------------------------------------------------------------
// The frame buffer on screen now (null before any was shown).
void* VIHostShownFrameBuffer();
// How many times a new frame buffer reached the screen.
uint32_t VIHostFramesShown();
int VIHostGamma();
uint32_t VIHostTimeToDimming();
// The mode last configured (its VI width and origin included); null before VIConfigure.
const GXRenderModeObj* VIHostConfiguredMode();
// Ticks from one retrace to the next.
int64_t VIHostRetracePeriod();
