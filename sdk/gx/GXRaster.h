// The drawing half of the graphics processor stand-in: it keeps the processor's state as
// the calls set it and, while drawing is on, executes every draw and copy into an embedded
// frame buffer (colour with alpha, 24-bit depth). GX.cpp calls it; while drawing is off a
// draw costs one test of g_bDrawing. Not for the game's code (hosts and tests use
// GXPicture.h).
#pragma once

#include "sdk/gx/GXHost.h"

#include <cstdint>
#include <string>

namespace gxraster {

extern bool g_bDrawing;

// GXInit: reads the picture options.
void init();

// Every recorded state call, with the arguments the record keeps.
void state(EGXCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// What the records do not keep whole.
void setViewport(float left, float top, float width, float height, float nearZ, float farZ);
void setProjection(const Mtx44 matrix, GXProjectionType type);
void loadPosMtx(const Mtx matrix, uint32_t id);
void loadNrmMtx(const Mtx matrix, uint32_t id);
void loadTexMtx(const Mtx matrix, uint32_t id, GXTexMtxType type);
void setFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void setArray(GXAttr attr, const void* base, uint8_t stride);
void loadTexObj(const GXTexObj& obj, GXTexMapID map);
void loadTlut(const GXTlutObj& tlut, uint32_t slot);
void loadLight(const GXLightObj& light, int n);

// Immediate vertices (only while drawing): the primitive, then each attribute as sent.
void begin(uint8_t primitive, uint8_t format, uint16_t count);
void position(float x, float y, float z);
void normal(float x, float y, float z);
void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void texCoord(float s, float t);
// An indexed attribute of the kind sent (0 position, 1 normal, 2 colour, 3 texture).
void index(int kind, uint16_t index);
void end();
// A display list the calls have checked.
void displayList(const void* list, uint32_t byteCount);

// GXDrawDone: every copy made so far has written its memory, but for a texture copy of a
// frame whose picture is left out: that one reads the frame buffer and writes its texture
// only once a draw that is filled samples it, and its memory only if nothing has written
// there since. The frame buffer's pixels are filled where something reads them (a copy, the
// host's reads), which wait for them.
void drawDone();

// The draws of left-out frames still captured (a frame whose picture is left out is captured
// as drawn, and let go of unmade once a later frame has drawn over all of it), drawn now as
// they were made: before anything reads the frame buffer or takes back what they read.
void drawCapturedDraws();
// Captured frames let go of so since drawing began (each time, all those before the frame
// that drew over them).
uint64_t capturedFramesLetGo();
// The texture copies captured so, waiting with the draws.
int capturedCopies();

// Copies (only while drawing).
void copyDisplay(bool clear);
void copyTexture(void* destination, bool clear);

// Recordings (GXRasterRecord.cpp): while one is written, each of the calls above reports
// itself there; draws report their vertices as decoded, kRecordedVertexFloats floats a
// vertex (position, normal, two colours, eight texture coordinates).
extern bool g_bRecording;
const int kRecordedVertexFloats = 30;
void recordInit();
void recordState(EGXCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
void recordViewport(const float values[6]);
void recordProjection(const Mtx44 matrix, GXProjectionType type);
// kind: 0 position, 1 normal, 2 texture (with its type).
void recordMatrix(int kind, const Mtx matrix, uint32_t id, GXTexMtxType type);
void recordFog(GXFogType type, const float values[4], GXColor color);
void recordTexObj(const GXTexObj& obj, GXTexMapID map);
void recordTlut(const GXTlutObj& tlut, uint32_t slot);
void recordLight(const GXLightObj& light, int n);
void recordDraw(uint8_t primitive, const float* vertices, int count);
// destination: a texture copy's (the display's is not recorded).
void recordCopy(bool display, bool clear, const void* destination);
// The first write of the recording that failed: the recording's file and the host's
// reason, the bytes still buffered written first. False when every byte so far was
// written.
bool recordingFailed(std::string& path, std::string& reason);
// The first picture that could not be written, with the host's reason.
bool picturesFailed(std::string& reason);
// Ends the run when a picture or the recording could not be written (GXHostFinishWrites);
// bFinal waits for the pictures still pending first.
void checkWrites(bool bFinal);
// Has the process's normal end (after main) check the writes too.
void checkWritesAtExit();
// Forgets the last picture shown, so that a run which copies no frame reads an empty
// picture rather than the one an earlier run left.
void forgetLastPicture();
// A recorded draw made again (drawing on): its vertices as recorded, kRecordedVertexFloats
// little-endian floats each, at any alignment.
void drawRecorded(uint8_t primitive, const uint8_t* vertices, int count);
// count little-endian floats from bytes at any alignment.
void littleEndianFloats(const uint8_t* bytes, float* out, int count);
// A hash of the bytes, for tables of vertices or textures seen.
uint64_t bytesHash(const uint8_t* bytes, size_t count);
// Unloads the texture maps and palettes whose memory starts in [begin, end): a replayed
// recording's, before that memory goes.
void forgetTextureMemory(const void* begin, const void* end);

}  // namespace gxraster
