// The ".tex" texture file: version 7, the asset build dependency list, the 28-byte format
// record (render/APITexture.h), then the payload by type. Loaded by STextureEntry's
// loaders (render/TextureCache.h) and by CMini3D::cacheTexture.
#pragma once

class CInStream;
struct STextureEntry;

const int kTextureFileVersion = 7;

// Reads the payload after the header into the slot and uploads it; false with the reason
// on a short read.
bool loadTexturePayload(STextureEntry& slot, CInStream& stream, bool skipping, char* reason, int reasonSize);
// The package loader's handler of "1tex" chunks.
void packageHandler_1tex(int tag, const char* name, CInStream& stream);
