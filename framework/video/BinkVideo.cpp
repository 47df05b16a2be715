/*
 * Opens a movie through the video kit, steps it and draws it into the device window. Opening hands
 * the kit its memory, sound and I/O settings first, then opens the file and builds the textures
 * its frames are decoded into. After that the owner calls process() until it answers 0, and
 * render() whenever a decoded frame should be shown. m_bink and gBink are set together in
 * openWII() and cleared together in close(), which also serves as the cleanup for failed opens and
 * read errors.
 */
#include "framework/video/BinkVideo.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/Texture.h"
#include "platform/input/Controller.h"
#include "platform/sound/MovieSoundOutput.h"
#include "platform/sound/SoundEngine.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>

HMOVIE gBink = nullptr;
const char* const kGameImageLocation = "/";

void* binkAlloc(uint32_t bytes) { return ourMalloc2(static_cast<int>(bytes)); }
void binkFree(void* block) { ourFree(block); }

namespace {

const uint32_t kBinkIOSize = 2097152;
const uint32_t kBinkOpenFlags = 0x104400;
const int kBinkMovieChannel = 4;
const int kBinkMultiTextureBlend = 0x5B;
const int kBinkTextureClamp = 3;
// The buttons that end a movie, in the order they are looked at.
const int kBinkExitButtons[] = {kButtonPlus, kButtonA2, kButtonB2, kButtonMinus, kButtonOne2, kButtonTwo2,
                                22,          23,        kButtonPlusAlternative};

// The movie's frames per second; 0 without a movie.
float binkRate(HMOVIE movie) {
  // The rate is a fraction so that broadcast rates stay exact: 30000 over 1001 gives about 29.97.
  return movie ? static_cast<float>(movie->FrameRate) / static_cast<float>(movie->FrameRateDiv) : 0.0f;
}

}  // namespace

bool CBinkVideo::open(const char* name, String& error, CStrList& warnings) {
  m_started = false;
  return openWII(name, error, warnings);
}

bool CBinkVideo::openWII(const char* name, String& error, CStrList& warnings) {
  // Releases the movie and textures of an earlier open; the assignments below would otherwise
  // overwrite the only pointers to them.
  close();
  MovieSetMemory(binkAlloc, binkFree);
  MovieSetSoundSystem(&gMovieSoundOutput, binkAlloc, binkFree);
  MovieSetIOSize(kBinkIOSize);

  char base[256];
  snprintf(base, sizeof base, "%s", name ? name : "");
  char* dot = strrchr(base, '.');
  char* slash = strrchr(base, '\\');
  char* forward = strrchr(base, '/');
  // Cuts the extension only when the dot lies in the last path part: "movies/intro.avi" becomes
  // "movies/intro", while "movies.old/intro" keeps its dot.
  if (dot && (!slash || dot > slash) && (!forward || dot > forward)) *dot = 0;
  for (char* p = base; *p; ++p)
    if (*p == '\\') *p = '/';
  // Room enough for the longest base: 1 + 255 + 4 characters and the terminator make 261.
  char path[300];
  snprintf(path, sizeof path, "%s%s%s", kGameImageLocation, base, ".bik");

  const uint32_t track = 0;
  MovieSetSoundTrack(1, &track);
  m_bink = MovieOpen(path, kBinkOpenFlags);
  gBink = m_bink;
  if (!m_bink) {
    error = MovieGetError();
    close();
    return false;
  }
  m_textures = static_cast<SMovieTextureSet*>(ourMalloc2(sizeof(SMovieTextureSet)));
  if (!m_textures) GTFO("Out of memory");
  // Fields the kit does not fill stay zero, which matters when a failed texture creation sends the
  // set straight to close().
  memset(m_textures, 0, sizeof(SMovieTextureSet));
  // Has to follow the open, as setVolume() does nothing without a movie. With no sound engine the
  // movie plays at full volume.
  setVolume(gSound ? gSound->getCurrentChannelVolume(kBinkMovieChannel) : 1.0f);
  MovieGetFrameBuffersInfo(m_bink, &m_textures->FrameBuffers);
  if (!MovieCreateTextures(m_textures)) {
    error = "unable to create textureSet";
    close();
    return false;
  }
  MovieRegisterFrameBuffers(m_bink, &m_textures->FrameBuffers);
  return true;
}

void CBinkVideo::close() {
  // render() draws under the same mutex, so the textures are not freed in the middle of a draw.
  // bLocked records whether this call took the lock, and only then is it given back.
  const bool bLocked = CMini3D::lockMutex();
  if (m_bink) {
    MovieClose(m_bink);
    m_bink = nullptr;
    // Cleared only if this object had a movie, so closing or destroying an idle decoder leaves
    // another one's gBink alone.
    gBink = nullptr;
  }
  if (m_textures) {
    MovieFreeTextures(m_textures);
    ourFree(m_textures);
    m_textures = nullptr;
  }
  if (bLocked) CMini3D::unlockMutex();
  m_backgroundReading = false;
}

unsigned int CBinkVideo::getFrame() const { return m_bink ? m_bink->FrameNum : 0; }

float CBinkVideo::getTime() const { return m_bink ? static_cast<float>(m_bink->FrameNum) / binkRate(m_bink) : 0.0f; }

unsigned int CBinkVideo::getLengthInFrames() const { return m_bink ? m_bink->Frames : 0; }

float CBinkVideo::getLengthInSeconds() const {
  return m_bink ? static_cast<float>(m_bink->Frames) / binkRate(m_bink) : 0.0f;
}

float CBinkVideo::getFramesPerSecond() const { return binkRate(m_bink); }

bool CBinkVideo::setFrame(unsigned int frame) {
  if (!m_bink) return false;
  m_bink->FrameNum = frame;
  return true;
}

bool CBinkVideo::setTime(float seconds) {
  if (!m_bink) return false;
  // Worked in double and cut down to a whole frame: 2 seconds at 30000/1001 is 59.94, so frame 59.
  const double frame = static_cast<double>(m_bink->FrameRate) * seconds / m_bink->FrameRateDiv;
  // A time before the start or past what a frame number holds goes to the nearer end.
  m_bink->FrameNum = !(frame > 0.0) ? 0u : (frame >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(frame));
  return true;
}

bool CBinkVideo::setVolume(float volume) {
  if (!m_bink) return false;
  const float scaled = volume * 32768.0f;
  // The negated test is also true for NaN, which therefore never reaches the cast. 0.5 gives
  // 16384.
  const int32_t kitVolume = !(scaled > 0.0f) ? 0 : (scaled >= 32768.0f ? 32768 : static_cast<int32_t>(scaled));
  for (uint32_t track = 0; track < m_bink->NumTracks; ++track) MovieSetVolume(m_bink, track, kitVolume);
  m_volume = volume;
  return true;
}

// Reading a latch clears it, so one press ends one movie. The search stops at the first latch
// found set, and those after it keep their state.
bool CBinkVideo::anyExitButtonLatched() {
  for (int c = 0; c < kMaxControllers; ++c) {
    for (int button : kBinkExitButtons) {
      int& latch = gController[c].m_nButtonLatch[button];
      const int value = latch;
      latch = 0;
      if (value) return true;
    }
  }
  return false;
}

// Reads m_bink unchecked: call it only after advanceFrame() has answered false.
bool CBinkVideo::atEnd() const { return !m_looping && m_bink->FrameNum == m_bink->Frames; }

bool CBinkVideo::advanceFrame() {
  MovieNextFrame(m_bink);
  if (m_bink && m_bink->ReadError) close();
  return m_bink == nullptr;
}

int CBinkVideo::process() {
  if (!m_bink) return -1;
  // The delay is loaded on the first step after open(), so setExitInputDelay() still counts if
  // called between the two.
  if (!m_started) {
    m_inputDelayLeft = m_exitInputDelay;
    m_started = true;
  }
  // The remainder is held at exactly 0 because the button test compares with 0. With a delay of
  // 0.05 and steps of 0.03, two calls use it up and the third looks at the buttons. A negative
  // delay fails both tests, so buttons are ignored.
  if (m_inputDelayLeft > 0.0f) {
    m_inputDelayLeft -= gGameBase ? gGameBase->m_fDt : 0.0f;
    if (m_inputDelayLeft < 0.0f) m_inputDelayLeft = 0.0f;
  } else if (m_inputDelayLeft == 0.0f && anyExitButtonLatched()) {
    // The movie stays open here, as it does at its normal end; only a read error closes it inside
    // process().
    return 0;
  }
  if (MovieWait(m_bink)) return 2;
  MovieWaitForTextures(m_textures);
  MovieDoFrame(m_bink);
  // When playback is late the kit asks for frames to be dropped. Each pass moves on and decodes
  // the next frame, checking for a read error and the end as the normal path does.
  while (MovieShouldSkip(m_bink)) {
    if (advanceFrame()) return 0;
    if (atEnd()) return 0;
    MovieDoFrame(m_bink);
  }
  if (advanceFrame()) return 0;
  if (atEnd()) return 0;
  SMovieRealtime realtime = {};
  MovieGetRealtime(m_bink, &realtime, 0);
  // A buffer of size zero counts as full, which keeps it from ever looking starved.
  const float fill = realtime.ReadBufferSize == 0
                         ? 100.0f
                         : static_cast<float>(realtime.ReadBufferUsed) / static_cast<float>(realtime.ReadBufferSize);
  // The gap between the two limits stops the mode from flipping on every step: set at 0.15, it
  // holds through 0.5 and is dropped above 0.8.
  if (m_backgroundReading && fill > 0.8f) {
    MovieControlBackgroundIO(m_bink, 1);
    m_backgroundReading = false;
  } else if (!m_backgroundReading && fill < 0.2f) {
    MovieControlBackgroundIO(m_bink, 2);
    m_backgroundReading = true;
  }
  return 1;
}

void CBinkVideo::render() {
  if (!m_bink) return;
  CSaveMini3DCamera camera;
  const bool bLocked = CMini3D::lockMutex();
  CMini3D::clear(1);
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  const float width = x2 - x1;
  const float height = y2 - y1;
  const float movieWidth = static_cast<float>(m_bink->Width);
  const float movieHeight = static_cast<float>(m_bink->Height);
  // The smaller ratio wins so that neither side overflows. A 640x360 movie in a 640x480 window has
  // ratios 1 and 1.33, so it is drawn at scale 1 with left 0 and top 60.
  const float scale = std::fmin(width / movieWidth, height / movieHeight);
  const float left = x1 + (width - movieWidth * scale) * 0.5f;
  const float top = y1 + (height - movieHeight * scale) * 0.5f;
  MovieDrawTextures(m_textures, m_bink->Width, m_bink->Height, 0, left, top, scale, scale, 1.0f);
  resetWiiStatesForBink();
  if (bLocked) CMini3D::unlockMutex();
}

bool CBinkVideo::getVideoSize(int* width, int* height) const {
  if (!m_bink) return false;
  if (width) *width = static_cast<int>(m_bink->Width);
  if (height) *height = static_cast<int>(m_bink->Height);
  return true;
}

bool CBinkVideo::selectMaterial() {
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(kBinkMultiTextureBlend));
  return m_textures != nullptr;
}

void CBinkVideo::selectTextures(int stage0, int stage1, int stage2) {
  if (!m_bink || !m_textures) return;
  const int stages[kMoviePlaneCount] = {stage0, stage1, stage2};
  for (int i = 0; i < kMoviePlaneCount; ++i) CMini3D::setTextureClamp(kBinkTextureClamp, stages[i]);
  for (int i = 0; i < kMoviePlaneCount; ++i) APIDLLselectTexture(&m_textures->Textures[i], stages[i]);
}
