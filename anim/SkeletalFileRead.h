// Field readers shared by the skeletal loaders (animation files, skeletons, node records):
// fixed name fields and counts checked against what the stream still holds.
#pragma once

class CInStream;

// Reads a stored name field of width bytes into out (width bytes). False when the field is
// cut short or holds no terminating zero.
bool readStoredName(CInStream& stream, char* out, int width);
// Reads the field and forces its last byte to zero (for fields whose writers may fill
// them). False only when the field is cut short.
bool readStoredNameForced(CInStream& stream, char* out, int width);
// True when count records of at least recordBytes each can still follow in the stream
// (always, for a stream that cannot tell its length); false for a negative count.
bool storedCountFits(CInStream& stream, long long count, int recordBytes);
