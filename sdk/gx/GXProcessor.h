// Internals of the graphics processor stand-in shared by its two halves: GX.cpp (the calls
// and their checks) and GXProcessor.cpp (the FIFO, the simulated processor, the records,
// the errors and the trace). Not for the game's code.
#pragma once

#include "sdk/gx/GXHost.h"

#include <cstdint>

namespace gxstand {

// Records a call in the current frame and writes its bytes into the FIFO.
void record(EGXCall call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0);
void recordDraw(uint8_t primitive, uint8_t format, uint16_t vertices, bool displayList, uint32_t bytes);
// The x and y of an immediate float position, for the draw's rectangle.
void recordPosition(float x, float y);
void recordTexCoord(float s, float t);
// Whether the frame keeps a record of the draw begun last (a run keeps none), which the
// two calls above fill in.
bool drawRecorded();
void recordLight(const GXLightObj& light, int n);
void recordTlut(const GXTlutObj& tlut, uint32_t slot);
// A finished display copy: ends the current frame.
void recordCopy(const void* destination, bool clear);
// Reports what the console would refuse (printf-style).
void error(const char* format, ...) __attribute__((format(printf, 1, 2)));

void flush();
void setDrawSync(uint16_t token);
uint16_t readDrawSync();
void drawDone();
void initFifo(GXFifoObj* fifo);
bool fifoAttached();
void fifoPointers(void** readPtr, void** writePtr);
void enableBreakPoint(void* address);
void disableBreakPoint();
GXBreakPtCallback setBreakPointCallback(GXBreakPtCallback callback);

inline uint32_t bits(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace gxstand
