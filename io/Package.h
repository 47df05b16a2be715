// Packages: files of tagged chunks that preload a level's assets in one sequential read.
// Each chunk is a 96-byte head (magic 0x596F6461, a tag of four characters packed with the
// first in the top byte, the data size, an 84-byte name) followed by its data and filler
// up to the next 32-byte boundary of the file; the chunk tagged "NoMo" ends the package.
// Every chunk goes to the loader registered for its tag, which reads its data from the
// stream standing at the first data byte and must leave the stream at or before the end
// of its chunk's padded data.
#pragma once

class CInStream;

typedef void (*PackageLoadHandler)(int tag, const char* name, CInStream& stream);

const int kMaxPackageLoadHandlers = 25;
const int kPackageChunkHeadSize = 96;
const unsigned int kPackageChunkMagic = 0x596F6461;
const unsigned int kPackageEndTag = 0x4E6F4D6F;  // "NoMo"

// Registers the loader of a 4-character tag. More than 25 loaders, or a tag of another
// length, are fatal. A second loader for a tag is kept but never called.
void addPackageLoadHandler(const char* tagName, PackageLoadHandler handler);
// Forgets every loader (start-up registers them once; tests start over).
void clearPackageLoadHandlers();

// Opens "package\<name>" as a binary file and reads it; false when there is no such file.
// A package that fails to read is fatal ("Error loading %s: %s").
bool loadPackage(const char* name);
// Reads the chunks of a package. True when the end chunk was reached, or when the program
// is stopping (gQuitFlag or a fatal error under way); false with an error text in error
// (at least 512 bytes) for an unknown tag, a bad chunk head, or a chunk whose data is not
// there.
bool loadPackage(CInStream& stream, char* error);

// "%s.pkg" of a base name, and "%s_%s.pkg" with the current language's code first.
void getPackageName(const char* baseName, char* out);
void getLocalizedPackageName(const char* baseName, char* out);
