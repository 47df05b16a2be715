// Pictures of what the graphics processor stand-in draws: drawing on or off, the frame
// shown by each display copy, and PNG files of them (host options --shots=DIR, which
// writes DIR/frame-NNNNN.png, and --shot-every=N). Drawing is off unless pictures are
// asked for, so a run without them pays nothing for the rasteriser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture: rows from the top, three bytes (red, green, blue) a pixel.
struct SGXPicture {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> oRgb;
};

// Drawing on: every draw and copy from now on is executed into the embedded frame buffer.
// Off: the copies already asked for have written their memory when it returns.
void GXHostSetDrawing(bool drawing);
bool GXHostDrawing();
// Writes every Nth displayed frame into the folder (made if missing) as frame-NNNNN.png,
// NNNNN counting display copies from 0; turns drawing on. The files are written by a
// thread of their own, a few frames behind at most (a frame waits while they are all
// pending). A null folder writes what is pending, then stops writing. False, writing
// nothing, when the folder cannot be made or is no folder that can be written; false too from
// a null folder when a picture could not be written (a file not written is not left).
bool GXHostSetShots(const char* folder, int every);
// Returns once every frame handed to the writer is in its file. The process's end (its
// calls that never return, and the end of main) writes them too.
void GXHostFlushPictures();
// Writes what is pending (the pictures, the recording's buffered bytes) and, when a picture
// or the recording could not be written, ends the run through OSHostRefuseOption with the
// file and the host's reason. The process's end calls it; while a run draws, each display
// copy checks the writes so far the same way, so a full disc stops the run at once.
void GXHostFinishWrites();
// The frame the last display copy whose picture is kept showed (empty before any); with
// --shot-every the copies it leaves out make none.
const SGXPicture& GXHostLastPicture();
// Display copies executed while drawing.
uint32_t GXHostPicturesTaken();
// The embedded frame buffer's colour (0xRRGGBBAA) and 24-bit depth at a pixel; 0 outside.
uint32_t GXHostEfbColour(int x, int y);
uint32_t GXHostEfbDepth(int x, int y);

// The console's fatal screen as the next displayed frame (640 by 480), when pictures are
// drawn: the message in the foreground colour on the background, in the ROM font, from the top left
// with a margin, lines broken at spaces to fit the screen and at line feeds. Nothing
// while drawing is off.
struct GXColor;
void GXHostShowFatalScreen(const GXColor& foreground, const GXColor& background, const char* message);
// Where the fatal screen starts its text, and its lines' height, in pixels.
const int kGXFatalScreenMargin = 48;
const int kGXFatalScreenLineHeight = 26;

// PNG files (8-bit RGB, no time stamp: the same picture gives the same bytes).
bool GXHostWritePng(const char* path, const SGXPicture& picture, std::string& error);
bool GXHostReadPng(const char* path, SGXPicture& picture, std::string& error);
