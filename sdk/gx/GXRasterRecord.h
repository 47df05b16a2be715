// Recordings of what the graphics stand-in's rasteriser is asked to do, to draw a run's
// frames again without the game (the rasteriser benchmark replays the sample level's
// frames so). Host option --gx-record=FILE records a whole run; drawing is on while it
// records. A recording holds the state calls, matrices, lights, fog, textures and
// palettes (their bytes as they were loaded), each draw's vertices as decoded, and the
// copies; it is written by this stand-in only, for the same host, and read back checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Starts writing a recording to the file (turning drawing on); null stops and closes it.
// False, with the reason, when the file cannot be made, or when the recording it closes
// could not be written whole.
bool GXHostRecordRaster(const char* path, std::string& error);

// A recording read back.
class CGXRasterRecording {
 public:
  // False, with the reason, for bytes that are not a whole recording of this version (cut
  // short, an unknown record, a count or index out of range) or that the host's memory
  // cannot hold; nothing is kept then. The bytes are held in the host's own memory, not
  // the console's banks: a recording of a long run is larger than them.
  bool parse(const uint8_t* data, size_t size, std::string& error);
  bool load(const char* path, std::string& error);

  // Makes every call again, in order, into the rasteriser (drawing must be on): the same
  // frames are drawn. Textures are those of the recording; texture copies go to memory of
  // the recording's own. Afterwards the recording's textures and palettes are unloaded.
  void replay();

  int displayCopies() const { return m_nDisplayCopies; }
  int draws() const { return m_nDraws; }
  int vertices() const { return m_nVertices; }

 private:
  struct SFreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  // Holds room for a recording of the size (false, with the reason, when there is none).
  bool hold(size_t size, std::string& error);
  // Checks the records held; keeps them when they are whole, else lets them go.
  bool keepIfWhole(std::string& error);
  bool check(std::string& error);
  void letGo();

  std::unique_ptr<uint8_t[], SFreeBytes> m_poBytes;  // the whole recording, header included
  size_t m_nBytes = 0;
  std::vector<size_t> m_vecBlobs;                 // where textures and palettes start, in record order
  // The game's memories the texture copies wrote (as many as are kept apart), and the
  // replay's that stand for them, one after the other, then one the rest share.
  std::vector<uint64_t> m_vecCopyMemories;
  std::vector<uint8_t> m_vecCopyTarget;
  int copyMemoryOf(uint64_t address) const;  // -1 for one not kept apart
  uint8_t* copyMemory(int memory);
  int m_nDisplayCopies = 0;
  int m_nDraws = 0;
  int m_nVertices = 0;
};
