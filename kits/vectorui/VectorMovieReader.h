// Reading a movie file: unpacking its body and checking every count, size and reference
// in it before the player may use it.
#pragma once

#include "kits/vectorui/VectorMovieData.h"

// The body of a whole file: for a plain file a pointer into it (owned false), for a
// compressed one a new block of the heap inflated through zlib (owned true; the caller
// frees it). False with the reason when the magic is unknown, compression is not allowed,
// the sizes disagree or the heap has no room.
bool vuiUnpackMovieFile(const UByte* file, UPInt size, bool bZlibAllowed, GMemoryHeap* heap, const UByte*& body,
                        UPInt& bodySize, bool& bOwned, char* reason, int reasonSize);

// Reads a body into data (empty on entry); false with the reason at the first fault.
bool vuiReadMovieBody(const UByte* body, UPInt size, CVuiMovieData& data, char* reason, int reasonSize);
