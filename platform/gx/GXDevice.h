// The graphics back end's device layer: the video mode, the two display frame buffers and
// the command FIFO, the queue of at most two frames finished by the CPU and not yet by the
// graphics processor, presentation at the vertical retrace, the clear, the viewport and
// the projection. All fatal errors here say "Out of memory", "Frame queue is full!",
// "Frame queue overflow" or "Failed to get CPU fifo!".
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>

struct SViewStack;

// The logical screen the game draws in, in pixels (640 by 480 once the device is up).
extern int PIXX, PIXY;
// The size of the external frame buffer (the picture the video interface shows).
extern int EFBX, EFBY;

// Start-up: the same as APIDLLinit.
void setupScreen();
// Chooses the mode, allocates the FIFO, the frame buffers and the skinned-vertex cache,
// programs the processor and shows two cleared frames. A second call does nothing.
// Returns 1.
int APIDLLinit();
// The entry-table form: the message buffer is not written (start-up failures are fatal).
int APIDLLinit(char* message);
// Releases the skinned-vertex cache and blanks the screen; the FIFO and the frame buffers
// stay. Returns 1.
int APIDLLkill();
// (Re)programs the processor; with full set also the FIFO and the callbacks, and shows
// two cleared frames.
void setupGX(bool full);
// setupGX, then every state is sent again on the next draw. Returns 1.
int wiiReInit(bool full);
// Ends the frame and presents it at the console's pacing; polls the RESET button.
int APIDLLtoggle();
int APIDLLfinishDMA();
int APIDLLbeginScene();
int APIDLLendScene();
// Clears the viewport: flag bit 0 colour and alpha, bit 1 depth; colour 0xAARRGGBB (its
// alpha taken as 255). Returns 0 with quick clear on or no flags, else 1.
int APIDLLclear(int flags, uint32_t colour);
// The logical window (640 by 480 units).
void APIDLLsetViewport(int x, int y, int width, int height);
// Kind 1 orthographic, any other perspective.
void APIDLLsetProjection(int kind, float xScale, float yScale, float nearZ, float farZ);
// Loads the projection of the last APIDLLsetProjection again (after screen-space draws).
void loadDesiredProjection();
// Loads the viewport and scissor of the last APIDLLsetViewport again.
void loadDeviceViewport();
// The instance level's object-to-camera transform (without the zoom, which the projection
// applies) becomes position matrix 0. Returns 1.
int APIDLLsetTransform(const SViewStack* level);

void setQuickClear(bool quickClear);
bool getQuickClear();
void wiiRendBeginOversizeEFBMode();
void wiiRendEndOversizeEFBMode();
// Depth of field as the post effects last set it: the strength and the four depths, in
// feet, from near fully blurred to far fully blurred.
extern float gWiiRendDOFStrength, gWiiRendDOFNearBlurry, gWiiRendDOFNearFocus, gWiiRendDOFFarFocus,
    gWiiRendDOFFarBlurry;
// After the vector-UI kit or the movie player drew with the processor themselves: every
// state is sent again and the device's viewport, scissor and projection come back.
void resetWiiStatesForScaleform();
void resetWiiStatesForBink();
GXRenderModeObj* getGXRenderModeObj();
// The frame buffer not on the screen now: where a renderer that presents by itself (the
// HOME-button menu) copies its picture. Null before the device is up.
void* getOffScreenFrameBuffer();

// The frame queue as the device sees it (for tests and diagnostics).
int getFramesInQueue();
