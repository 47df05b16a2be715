// The decoder of ".bik" movies, over the video kit. It plays one movie at a time: opening
// one closes the one before. Buttons end the movie once the exit-input delay has run out
// (a negative delay never runs out).
#pragma once

#include "framework/video/Video.h"
#include "kits/video/MovieKit.h"

#include <cstdint>

class CBinkVideo : public CVideo {
 public:
  CBinkVideo() {}
  ~CBinkVideo() override { close(); }
  CBinkVideo(const CBinkVideo&) = delete;
  CBinkVideo& operator=(const CBinkVideo&) = delete;

  bool isOpen() const override { return isValid(); }
  // The name without extension, backslashes as slashes, in the disc's root with ".bik".
  bool open(const char* name, String& error, CStrList& warnings) override;
  void close() override;
  unsigned int getFrame() const override;
  float getTime() const override;
  unsigned int getLengthInFrames() const override;
  float getLengthInSeconds() const override;
  bool setFrame(unsigned int frame) override;
  bool setTime(float seconds) override;
  bool canSeek() const override { return false; }
  bool isLooping() const override { return m_looping; }
  bool setLooping(bool bLooping) override {
    m_looping = bLooping;
    return true;
  }
  float getFramesPerSecond() const override;
  // Pausing is not offered: both answer false.
  bool isPaused() const override { return false; }
  bool setPaused(bool bPaused) override { return false; }
  float getVolume() const override { return m_volume; }
  // The kit's volume is v x 32768 held to 0 .. 32768 (0 for a value that is not a number);
  // the value itself is kept as given. False when no movie is open.
  bool setVolume(float volume) override;
  int process() override;
  // Draws the frame centred in the device window, as large as fits, keeping its shape.
  void render() override;
  bool getVideoSize(int* width, int* height) const override;
  bool selectMaterial() override;
  void selectTextures(int stage0, int stage1, int stage2) override;
  void doneUsingTextures(int stage0, int stage1, int stage2) override {}
  bool isValid() const override { return m_bink != nullptr; }
  void setExitInputDelay(float seconds) override { m_exitInputDelay = seconds; }

  virtual bool openWII(const char* name, String& error, CStrList& warnings);

  const SMovieTextureSet* getTextureSet() const { return m_textures; }

 private:
  // True when the step must end with 0: the movie is closed after a read error.
  bool advanceFrame();
  bool atEnd() const;
  bool anyExitButtonLatched();

  bool m_started = false;
  float m_exitInputDelay = 0.0f;
  float m_inputDelayLeft = 0.0f;
  HMOVIE m_bink = nullptr;
  SMovieTextureSet* m_textures = nullptr;
  float m_volume = 1.0f;
  bool m_looping = false;
  bool m_backgroundReading = false;
};

// The movie that is open, or null; the disc-error screen pauses it while it shows.
extern HMOVIE gBink;
// Where the game's movies lie on the disc.
extern const char* const kGameImageLocation;
// The kit's memory: the second memory bank.
void* binkAlloc(uint32_t bytes);
void binkFree(void* block);
