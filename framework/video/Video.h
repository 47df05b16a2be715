// The movie interface: a full-screen movie or a video texture, whatever decodes it. The
// renderer's video player (CVideoPlayer) is one and forwards to the decoder it holds.
#pragma once

class String;
class CStrList;

class CVideo {
 public:
  virtual ~CVideo() {}
  virtual bool isOpen() const = 0;
  // Opens the movie of that name; false with the reason in error.
  virtual bool open(const char* name, String& error, CStrList& warnings) = 0;
  virtual void close() = 0;
  virtual unsigned int getFrame() const = 0;
  virtual float getTime() const = 0;
  virtual unsigned int getLengthInFrames() const = 0;
  virtual float getLengthInSeconds() const = 0;
  virtual bool setFrame(unsigned int frame) = 0;
  virtual bool setTime(float seconds) = 0;
  virtual bool canSeek() const = 0;
  virtual bool isLooping() const = 0;
  virtual bool setLooping(bool bLooping) = 0;
  virtual float getFramesPerSecond() const = 0;
  virtual bool isPaused() const = 0;
  virtual bool setPaused(bool bPaused) = 0;
  virtual float getVolume() const = 0;
  virtual bool setVolume(float volume) = 0;
  // One step: -1 no movie open, 0 the movie is over (or a button ended it), 1 a new frame
  // is ready to render, 2 not yet time for the next frame.
  virtual int process() = 0;
  virtual void render() = 0;
  // False (the outputs untouched) when no movie is open.
  virtual bool getVideoSize(int* width, int* height) const = 0;
  virtual bool selectMaterial() = 0;
  virtual void selectTextures(int stage0, int stage1, int stage2) = 0;
  virtual void doneUsingTextures(int stage0, int stage1, int stage2) = 0;
  virtual bool isValid() const = 0;
  // Seconds after the start during which buttons do not end the movie.
  virtual void setExitInputDelay(float seconds) {}
};
