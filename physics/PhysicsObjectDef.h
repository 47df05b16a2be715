// Physics definition files: the cache of the definitions that physics objects name.
//
// The least form the level's packages ask of it: the loader of "phy2" chunks is
// registered, so packages that carry definitions load, and the cache is reset with the
// level. Reading and caching the definitions come with the definition files' own work.
#pragma once

class CInStream;

// The loader of "phy2" package chunks; name is the chunk's name, the int is not used.
// The definition is not kept yet: the package reader passes over the chunk's data.
void packageHandler_phy2(int tag, const char* name, CInStream& stream);
// Destroys every cached definition file and empties the cache.
void resetPhysicsManager();
