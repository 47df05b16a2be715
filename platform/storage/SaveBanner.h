// The banner the console's data management screen shows for the game's saves: the title,
// a second line, a 192x64 picture and a 48x48 icon, in the file "banner.bin" of the home
// directory (written by CNAND::createBanner).
//
// Pictures are RGB5A3 texels (16 bits, big-endian) in 4x4 tiles: tiles left to right, then
// top to bottom; within a tile rows top to bottom, texels left to right.
#pragma once

#include <cstdint>

const int kBannerTextureWidth = 192;
const int kBannerTextureHeight = 64;
const int kBannerTextureSize = 0x6000;
const int kIconTextureWidth = 48;
const int kIconTextureHeight = 48;
const int kIconTextureSize = 4608;
const char kBannerFileName[] = "banner.bin";
// The file holds the head, the banner picture and one icon.
const int kBannerFileSize = 29344;
const int kIconOffsetInBanner = 24736;

// From the first memory bank, or null.
extern char* gWiiSaveBannerTexture;
extern char* gWiiSaveIconTexture;

// Loads both pictures once: the .tga file, else the .raw file, else plain 0xFF bytes.
void loadWiiSaveImages();
void unloadWiiSaveImages();

// Copies size bytes of the "nw4r_txd" block of a texture file. Returns size, or -1 when
// the file cannot be opened, its blocks do not lead to that block within the file (a block
// smaller than its own head among them) or the block holds fewer bytes.
int getTgaTexData(const char* name, char* destination, unsigned int size);
// Converts a raw file (red, green, blue, alpha bytes a pixel, rows from the top) of the
// banner's (size 0x6000) or the icon's (size 4608) dimensions. Returns 0, or -1 for
// another size, no buffer, no file or a file too short.
int getARGBTexData(const char* name, char* destination, unsigned int size);

// The Latin-1 text in UTF-8, in a static buffer of 400 bytes (a longer result is cut
// before the character that would not fit).
char* convertAsciiStringToUTF8String(const char* text);
// Whether the length bytes from source form one legal UTF-8 sequence; the bytes are read
// in order and no further than the first that fails.
bool IsLegalUTF8(const unsigned char* source, int length);
// Decodes one sequence into one 16-bit unit and moves past it; an illegal sequence gives
// 0x0041 and moves past its first byte.
uint16_t ConvertUTF8toUTF16(const unsigned char*& source);
