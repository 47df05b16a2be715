// The front object through which the game plays a movie file, whatever its codec: it picks
// the decoder by the file's extension, owns it, and passes every operation on to it,
// answering with neutral values (false, 0, -1 from process) while nothing is open. It can
// also draw the current frame into one of the render device's render textures.
#pragma once

#include "framework/video/Video.h"

extern const char* const kVideoFileExt_Bink;

class CVideoPlayer : public CVideo {
 public:
  static const int kExtensionSize = 16;
  // Names and extensions are handled up to this many characters (with the terminator);
  // a longer name does not open.
  static const int kNameSize = 256;
  // Appended to names without extension; empty until initPlatformVideoFileExtensions.
  static char defaultFileExt[kExtensionSize];
  // Sets the default extension to ".bik" when none is set yet.
  static void initPlatformVideoFileExtensions();

  CVideoPlayer() {}
  ~CVideoPlayer() override { close(); }
  CVideoPlayer(const CVideoPlayer&) = delete;
  CVideoPlayer& operator=(const CVideoPlayer&) = delete;

  bool isOpen() const override { return m_poVideo ? m_poVideo->isOpen() : false; }
  // Closes what is open, then opens the name (with the default extension when it has
  // none) by the decoder of its extension, compared without regard to case. On failure
  // nothing stays held and error says why.
  bool open(const char* name, String& error, CStrList& warnings) override;
  void close() override;
  unsigned int getFrame() const override { return m_poVideo ? m_poVideo->getFrame() : 0; }
  float getTime() const override { return m_poVideo ? m_poVideo->getTime() : 0.0f; }
  unsigned int getLengthInFrames() const override { return m_poVideo ? m_poVideo->getLengthInFrames() : 0; }
  float getLengthInSeconds() const override { return m_poVideo ? m_poVideo->getLengthInSeconds() : 0.0f; }
  bool setFrame(unsigned int frame) override { return m_poVideo ? m_poVideo->setFrame(frame) : false; }
  bool setTime(float seconds) override { return m_poVideo ? m_poVideo->setTime(seconds) : false; }
  bool canSeek() const override { return m_poVideo ? m_poVideo->canSeek() : false; }
  bool isLooping() const override { return m_poVideo ? m_poVideo->isLooping() : false; }
  bool setLooping(bool bLooping) override { return m_poVideo ? m_poVideo->setLooping(bLooping) : false; }
  float getFramesPerSecond() const override { return m_poVideo ? m_poVideo->getFramesPerSecond() : 0.0f; }
  bool isPaused() const override { return m_poVideo ? m_poVideo->isPaused() : false; }
  bool setPaused(bool bPaused) override { return m_poVideo ? m_poVideo->setPaused(bPaused) : false; }
  float getVolume() const override { return m_poVideo ? m_poVideo->getVolume() : 0.0f; }
  bool setVolume(float volume) override { return m_poVideo ? m_poVideo->setVolume(volume) : false; }
  int process() override { return m_poVideo ? m_poVideo->process() : -1; }
  void render() override {
    if (m_poVideo) m_poVideo->render();
  }
  bool getVideoSize(int* width, int* height) const override {
    return m_poVideo ? m_poVideo->getVideoSize(width, height) : false;
  }
  bool selectMaterial() override { return m_poVideo ? m_poVideo->selectMaterial() : false; }
  void selectTextures(int stage0, int stage1, int stage2) override {
    if (m_poVideo) m_poVideo->selectTextures(stage0, stage1, stage2);
  }
  void doneUsingTextures(int stage0, int stage1, int stage2) override {
    if (m_poVideo) m_poVideo->doneUsingTextures(stage0, stage1, stage2);
  }
  bool isValid() const override { return m_poVideo ? m_poVideo->isValid() : false; }
  void setExitInputDelay(float seconds) override {
    if (m_poVideo) m_poVideo->setExitInputDelay(seconds);
  }

  // The three-argument open with scratch error and warnings.
  virtual bool open(const char* name);
  // Draws the current frame into render texture index (window and colour restored after);
  // an index the special-texture table does not hold draws nothing.
  virtual void renderToTexture(int index);

  // The decoder held, or null.
  CVideo* getVideo() const { return m_poVideo; }

 private:
  CVideo* m_poVideo = nullptr;
};
