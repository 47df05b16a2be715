// How the stand-in's bank thread reads a whole file through the stream manager.
#pragma once

#include "kits/sound/AkTypes.h"

// Opens the file through the program's resolver, takes memory for it from the pool and
// reads it through the device's hook in steps of the device's granularity. On success
// the memory (from AK::MemoryMgr::Malign) and the file size are the caller's.
AKRESULT akStreamReadFile(const char* name, AkMemPoolId poolId, void*& memory, uint32_t& size);
