// The game base's presentation services: the movie queue, the level's cinematics by name,
// the letterbox bars, the title-safe area and the brightness correction.
#include "framework/GameBase.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "framework/cinematics/Cinemat.h"
#include "io/AsyncLoadManager.h"
#include "io/Path.h"
#include "platform/FatalScreen.h"
#include "platform/Thread.h"
#include "platform/gx/GXDevice.h"
#include "platform/sound/SoundEngineBase.h"
#include "render/Mini3D.h"
#include "render/VideoPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern int gQuitFlag;

// 1.0 means no correction. renderBrightness() works from the distance to 1.0 and lets the side it
// lies on pick the blend.
float gameBrightness = 1.0f;
const char* const kQueueVideoTooMany = "CGame::queueVideo - too many";

namespace {

const char* const kVideoFolder = "video";
const float kVideoFrameSleep = 0.0166f;
const float kLetterboxSeconds = 0.35f;
// Scales the width in letterboxBarHeight(), so the picture left between the bars has 1.5 times as
// many pixels across as down, against 2 times when the wide flag is off.
const float kWideLetterboxAspect = 1.3333333f;
const float kSafeAreaShareX = 0.95f;
const float kSafeAreaShareY = 0.84f;
const uint32_t kSafeAreaOutlineColour = 0xFFFF0000u;
const int kSafeAreaOutlineWidth = 3;
const float kBrightnessDeadZone = 0.05f;
const int kBrightnessBlendAdd = 1;
const int kBrightnessBlendSubtract = 5;
const int kBrightnessSourceBlend = 1;

// Turns the window's two corners into a size and an origin. Callers that draw must add left and
// top, since the window need not start at 0.
void windowSize(float& width, float& height, float& left, float& top) {
  float x2, y2;
  CMini3D::getWindow(&left, &top, &x2, &y2);
  width = x2 - left;
  height = y2 - top;
}

}  // namespace

void CGameBase::queueVideo(const char* name) {
  // The check comes before any write because the count is also the index of the next free entry.
  if (m_nQueuedVideoCount >= kMaxQueuedVideos) GTFO("%s", kQueueVideoTooMany);
  char path[kMaxPath];
  snprintf(path, sizeof path, "%s", name ? name : "");
  char base[kMaxPath];
  // Only the base name survives: a folder or extension given by the caller is dropped, and the
  // movie is looked for under the video folder without an extension. A null name has become empty
  // text by now.
  splitFilename(path, nullptr, nullptr, base, nullptr);
  char joined[kMaxPath + 8];
  mergeFilename(joined, nullptr, kVideoFolder, base, nullptr);
  // A name past the entry's 63 characters is cut.
  char* entry = m_aszQueuedVideos[m_nQueuedVideoCount];
  strncpy(entry, joined, kQueuedVideoNameSize - 1);
  // strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
  entry[kQueuedVideoNameSize - 1] = 0;
  ++m_nQueuedVideoCount;
}

// Plays the queue in the order it was filled and then empties it. Sound is stopped again before
// each movie because, unless bKeepSoundStopped is set, the previous pass has just restarted it.
void CGameBase::playQueuedVideos(bool bKeepSoundStopped) {
  for (int i = 0; i < m_nQueuedVideoCount; ++i) {
    gSoundBase->stopMusic();
    gSoundBase->stopAmbience();
    gSoundBase->pause(true, true);
    playVideo(m_aszQueuedVideos[i]);
    if (gAsyncLoadManager) gAsyncLoadManager->process();
    gSoundBase->process(0.0f);
    if (!bKeepSoundStopped) {
      gSoundBase->startMusic();
      gSoundBase->startAmbience();
      gSoundBase->pause(false, true);
    }
  }
  CMini3D::invalidateAllTextureStages();
  m_nQueuedVideoCount = 0;
  // The delay holds for every movie of this queue and is then cleared, so it has to be set again
  // before the next queue. This happens even when nothing was queued.
  m_fVideoExitInputDelay = 0.0f;
}

// Blocks until the movie is over or the program is quitting. A movie that can't be opened is
// reported and skipped, so the rest of the queue still plays.
void CGameBase::playVideo(const char* name) {
  CVideoPlayer player;
  DynamicString error;
  CStrList warnings;
  if (!player.open(name, error, warnings)) {
    REDTEXT("VIDEO", "VIDEO: *ERROR* '%s' could not be played: %s", name ? name : "", static_cast<const char*>(error));
    return;
  }
  player.setExitInputDelay(m_fVideoExitInputDelay);
  // Both flags are tested on every pass, so a fatal error or a quit request ends the movie early.
  // With either one already set, the movies left in the queue are opened and closed without a
  // frame drawn.
  while (!gtfoCalled && !gQuitFlag) {
    pollDVDStatus();
    const int result = player.process();
    // A player that lost its movie (-1) is over too; waiting on it would never end.
    if (result == 0 || result == -1) break;
    // Only a result of 1 has a picture to draw. Other results that don't end the loop go to
    // idleCheck(), and the last picture stays up.
    if (result == 1) {
      CMini3D::beginScene();
      CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
      player.render();
      CMini3D::endScene();
      CMini3D::toggle();
    } else {
      idleCheck();
    }
    // Keeps the loop from spinning, at about one frame of a 60 Hz display. The wait comes on top
    // of the work done in the pass.
    sleepThread(kVideoFrameSleep);
  }
  player.close();
}

// Looks the name up among the level's cinemats and starts the match. A null name matches nothing
// and ends as "not found". The active list holds a cinemat at most once.
bool CGameBase::playCinemat(const char* name, String& error) {
  if (m_nActiveCinematCount >= kMaxActiveCinemats) {
    error.printf("CGameBase::playCinemat() failed - Too Many active cinemats, max is %d.", kMaxActiveCinemats);
    return false;
  }
  CCinemat* cinemat = nullptr;
  for (int i = 0; i < m_nCinematCount && !cinemat; ++i)
    if (name && __qev_stricmp(m_apCinemats[i]->getName(), name) == 0) cinemat = m_apCinemats[i];
  if (!cinemat) {
    error.printf("CGameBase::playCinemat() failed - cinemat \"%s\" not found", name ? name : "");
    return false;
  }
  // This refusal goes out through redText() and leaves error untouched, unlike the other ones
  // here.
  if (cinemat->m_setupFailed) {
    redText("general", "CINEMAT: *ERROR* Unable to play '%s'", cinemat->getName());
    return false;
  }
  for (int i = 0; i < m_nActiveCinematCount; ++i) {
    if (m_apActiveCinematics[i] == cinemat) {
      error.printf("CGameBase::playCinemat() failed - cinemat \"%s\" already active", cinemat->getName());
      return false;
    }
  }
  // The cinemat is listed before begin() runs, so it already counts as active during that call.
  m_apActiveCinematics[m_nActiveCinematCount++] = cinemat;
  return cinemat->begin(error);
}

// Closes the gap so that active cinemats stay packed from 0 and keep their order; the vacated last
// slot becomes null. The index must be below the active count, as nothing here checks it.
void CGameBase::removeActiveCinemat(int index) {
  for (int i = index; i + 1 < m_nActiveCinematCount; ++i) m_apActiveCinematics[i] = m_apActiveCinematics[i + 1];
  m_apActiveCinematics[--m_nActiveCinematCount] = nullptr;
}

bool CGameBase::stopCinemat(const char* name, String& error) {
  CCinemat* cinemat = nullptr;
  for (int i = 0; i < m_nCinematCount && !cinemat; ++i)
    if (name && __qev_stricmp(m_apCinemats[i]->getName(), name) == 0) cinemat = m_apCinemats[i];
  if (!cinemat) {
    error.printf("CGameBase::endCinemat() failed - cinemat \"%s\" not found", name ? name : "");
    return false;
  }
  for (int i = 0; i < m_nActiveCinematCount; ++i) {
    if (m_apActiveCinematics[i] == cinemat) {
      // The list is updated first, so end() runs with this cinemat no longer active.
      removeActiveCinemat(i);
      return cinemat->end(error);
    }
  }
  error.printf("CGameBase::endCinemat() failed - cinemat \"%s\" not active", cinemat->getName());
  return false;
}

// Advances each active cinemat and drops those whose process() returns false. The index moves on
// only when an entry stays: with A, B, C active and B finishing at 1, C slides into 1 and is still
// processed in this call.
void CGameBase::processCinemats(float dt) {
  for (int i = 0; i < m_nActiveCinematCount;) {
    CCinemat* cinemat = m_apActiveCinematics[i];
    if (cinemat->process(dt)) {
      ++i;
      continue;
    }
    FastString dropped;
    cinemat->end(dropped);
    removeActiveCinemat(i);
  }
}

void CGameBase::endActiveCinemats() {
  while (m_nActiveCinematCount > 0) {
    CCinemat* cinemat = m_apActiveCinematics[0];
    // Removing before end() shrinks the list on every pass, whatever end() reports.
    removeActiveCinemat(0);
    FastString dropped;
    cinemat->end(dropped);
  }
}

bool CGameBase::canSkipCinematic() {
  for (int i = 0; i < m_nActiveCinematCount; ++i) {
    const CCinemat* cinemat = m_apActiveCinematics[i];
    // A cinemat has to be under way and name a skip subroutine. One such cinemat is enough to
    // allow the skip for all.
    if (cinemat->getTime() > 0.0f && cinemat->getSkipSubroutine()[0] != 0) return true;
  }
  return false;
}

// Calls onSkip() on each cinemat that has started, then empties the list in one go. Clearing waits
// until the loop is done so the indices stay valid. A cinemat still at time 0 gets no call but
// leaves the list too.
bool CGameBase::skipCinematic() {
  if (!canSkipCinematic()) return false;
  for (int i = 0; i < m_nActiveCinematCount; ++i) {
    if (m_apActiveCinematics[i]->getTime() > 0.0f) {
      FastString dropped;
      m_apActiveCinematics[i]->onSkip(dropped);
    }
  }
  for (int i = 0; i < m_nActiveCinematCount; ++i) m_apActiveCinematics[i] = nullptr;
  m_nActiveCinematCount = 0;
  return true;
}

void CGameBase::setLetterboxMode(int mode) {
  m_nLetterboxMode = mode;
  // Only mode 0 gives back hero damage, enemy attacks and hero controls; any other mode takes all
  // three away at once. The bars follow gradually in renderLetterbox().
  const bool bAllow = mode == 0;
  setAllowHeroDamageEnable(bAllow);
  setAllowEnemyAttackEnable(bAllow);
  setAllowHeroControlsEnable(bAllow);
}

// Height of one bar in whole pixels. At 640 by 480, full bars are (480 - 320) / 2 = 80, or 26 with
// bWide; an amount of 0.5 turns 80 into 40. A window already low enough gives 0 instead of a
// negative height.
int CGameBase::letterboxBarHeight(float amount, float width, float height, bool bWide) {
  const float aspect = bWide ? kWideLetterboxAspect : 1.0f;
  const float full = std::floor(std::fmax(0.0f, (height - aspect * width / 2.0f) * 0.5f));
  return static_cast<int>(amount * full);
}

void CGameBase::renderLetterbox() {
  // The share of full travel for this frame: 0.07 s gives 0.2, so opening or closing takes 0.35 s
  // at any frame rate. A mode change half-way reverses from the current amount without a jump.
  const float step = m_fVisualDt / kLetterboxSeconds;
  m_fLetterboxAmount += m_nLetterboxMode != 0 ? step : -step;
  // Not a number (a broken step) counts as closed: the bars never stick half-way.
  if (!(m_fLetterboxAmount > 0.0f)) m_fLetterboxAmount = 0.0f;
  if (m_fLetterboxAmount > 1.0f) m_fLetterboxAmount = 1.0f;
  if (m_fLetterboxAmount == 0.0f) return;
  float width, height, left, top;
  windowSize(width, height, left, top);
  const int bar = letterboxBarHeight(m_fLetterboxAmount, width, height, CMini3D::wideScreenFlag != 0);
  if (bar <= 0) return;
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  const int blendFlag = CMini3D::blendFlag;
  CMini3D::blendFlag = 0;
  CMini3D::setARGB(0xFF000000u);
  const int x1 = static_cast<int>(left);
  const int x2 = static_cast<int>(left + width) - 1;
  const int y1 = static_cast<int>(top);
  const int y2 = static_cast<int>(top + height);
  // The box corners are inclusive, hence the - 1. With 480 rows and bars of 80, the two boxes
  // cover rows 0 to 79 and 400 to 479.
  CMini3D::boxFill(x1, y1, x2, y1 + bar - 1);
  CMini3D::boxFill(x1, y2 - bar, x2, y2 - 1);
  CMini3D::blendFlag = blendFlag;
  CMini3D::setARGB(alpha, red, green, blue);
}

int CGameBase::getSafeAreaSizeX() const {
  float width, height, left, top;
  windowSize(width, height, left, top);
  return static_cast<int>(kSafeAreaShareX * width);
}

int CGameBase::getSafeAreaSizeY() const {
  float width, height, left, top;
  windowSize(width, height, left, top);
  return static_cast<int>(kSafeAreaShareY * height);
}

int CGameBase::getSafeAreaBorderX() const {
  float width, height, left, top;
  windowSize(width, height, left, top);
  // Halves what the safe area leaves over: a width of 640 gives 608 and a border of 16. An odd
  // remainder puts the spare pixel on the far side, as with a height of 480, where 403 leaves 38
  // above and 39 below.
  return (static_cast<int>(width) - getSafeAreaSizeX()) / 2;
}

int CGameBase::getSafeAreaBorderY() const {
  float width, height, left, top;
  windowSize(width, height, left, top);
  return (static_cast<int>(height) - getSafeAreaSizeY()) / 2;
}

void CGameBase::renderBrightness() {
  const float offset = std::fabs(gameBrightness - 1.0f);
  // Written as a negation so that a brightness that is not a number also draws nothing.
  if (!(offset > kBrightnessDeadZone)) return;
  // The strength of the full-window box: a brightness of 1.5 or 0.5 gives grey 31. The cap keeps
  // the value within one byte, as a larger one would spill into the neighbouring colour channel
  // below.
  const uint32_t grey = static_cast<uint32_t>(std::fmin(63.0f * offset, 255.0f));
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  const int blendFlag = CMini3D::blendFlag;
  const ESourceBlend srcBlend = CMini3D::srcBlend;
  const int destBlend = CMini3D::destBlendFlag;
  CMini3D::blendFlag = 1;
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(kBrightnessSourceBlend));
  CMini3D::setDestBlend(gameBrightness > 1.0f ? kBrightnessBlendAdd : kBrightnessBlendSubtract);
  CMini3D::setARGB(0xFF000000u | grey << 16 | grey << 8 | grey);
  float width, height, left, top;
  windowSize(width, height, left, top);
  CMini3D::boxFill(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width) - 1,
                   static_cast<int>(top + height) - 1);
  CMini3D::setSrcBlend(srcBlend);
  CMini3D::setDestBlend(destBlend);
  CMini3D::blendFlag = blendFlag;
  CMini3D::setARGB(alpha, red, green, blue);
}

void CGameBase::renderSafeArea() {
  float width, height, left, top;
  windowSize(width, height, left, top);
  const int x1 = static_cast<int>(left) + getSafeAreaBorderX();
  const int y1 = static_cast<int>(top) + getSafeAreaBorderY();
  const int x2 = x1 + getSafeAreaSizeX() - 1;
  const int y2 = y1 + getSafeAreaSizeY() - 1;
  const int blendFlag = CMini3D::blendFlag;
  const uint32_t colour = CMini3D::constantColorARGB;
  CMini3D::blendFlag = 0;
  CMini3D::setARGB(kSafeAreaOutlineColour);
  // The outline grows outward, so the safe area itself stays uncovered.
  for (int i = 0; i < kSafeAreaOutlineWidth; ++i) CMini3D::boxOutline(x1 - i, y1 - i, x2 + i, y2 + i);
  CMini3D::blendFlag = blendFlag;
  CMini3D::setARGB(colour);
}

void CGameBase::renderScreenSaver() {
  // Saved around both overlays and put back at the end. The outline is drawn second, so the
  // brightness box doesn't alter its colour.
  const int blendFlag = CMini3D::blendFlag;
  const uint32_t colour = CMini3D::constantColorARGB;
  renderBrightness();
  if (m_anDebugSwitches[kDebugSwitchSafeArea] != 0) renderSafeArea();
  CMini3D::blendFlag = blendFlag;
  CMini3D::setARGB(colour);
}
