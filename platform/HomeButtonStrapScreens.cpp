#include "platform/HomeButtonStrapScreens.h"

#include "platform/HomeButton.h"
#include "platform/Startup.h"
#include "platform/Thread.h"
#include "platform/gx/GXDevice.h"
#include "platform/input/Controller.h"
#include "render/HUDPoly.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "sdk/sc/SC.h"

#include <cstdio>

namespace {

const float kFadeTime = 0.5f;
const float kFadeRate = 2.0f;           // alpha per second
const float kSkipAfter = 1.5f;          // seconds
const float kNunchukSkipBefore = 5.0f;  // seconds into a showing
const float kTicksPerSecond = 1179648.0f;
const double kFrameSleep = 0.02;
// The images are 1024 by 512 with the picture in the middle.
const float kImageWidth = 1024.0f;
const float kImageHeightUsed = 0.9375f;
const float kStrapWideScreenWidth = 854.0f;

struct SShowing {
  textureStruct* poImage;
  float fDuration;
};

// The reminder images exist for console languages 0 to 6; any other shows the English one.
const char* languageSuffix() {
  static const char* const s_aszSuffixes[] = {"jp", "en", "de", "fr", "es", "it", "dutch"};
  unsigned language = SCGetLanguage();
  return language < sizeof s_aszSuffixes / sizeof s_aszSuffixes[0] ? s_aszSuffixes[language] : "en";
}

void nameImage(textureStruct& image, const char* directory, const char* prefix) {
  char szName[textureStruct::kFileNameSize];
  std::snprintf(szName, sizeof szName, "%s%s%s.tga", directory ? directory : "", prefix, languageSuffix());
  image.setName(szName);
  CMini3D::cacheTextureUngracefully(&image);
}

// The screens' clocks, advanced by what each frame took.
class CReminderClock {
 public:
  CReminderClock() : m_nLast(getTime()), m_fTotal(0.0f), m_fShowing(0.0f) {}
  void startShowing() { m_fShowing = 0.0f; }
  // Advances both clocks; answers the step in seconds.
  float advance() {
    uint32_t now = getTime();
    float step = static_cast<float>(now - m_nLast) / kTicksPerSecond;
    m_nLast = now;
    m_fTotal += step;
    m_fShowing += step;
    return step;
  }
  float total() const { return m_fTotal; }
  float showing() const { return m_fShowing; }

 private:
  uint32_t m_nLast;
  float m_fTotal;
  float m_fShowing;
};

// One frame of a reminder screen; answers the time it took.
float presentReminderFrame(textureStruct* image, float alpha, CReminderClock& clock) {
  float previousOpacity = CMini3D::constantColorA;
  CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
  CMini3D::clear(1);
  CMini3D::setARGB(0xFFFFFFFFu);
  CMini3D::setOpacity(alpha);
  float width = CMini3D::wideScreenFlag ? kStrapWideScreenWidth : static_cast<float>(PIXX);
  CHUDPoly poly;
  poly.m_fWidth = static_cast<float>(PIXX);
  poly.m_fHeight = static_cast<float>(PIXY);
  poly.m_fU0 = (kImageWidth - width) / (2.0f * kImageWidth);
  poly.m_fU1 = 1.0f - poly.m_fU0;
  poly.m_fV0 = 0.0f;
  poly.m_fV1 = kImageHeightUsed;
  poly.m_nColor = static_cast<unsigned int>(CMini3D::constantColorA * 255.0f) << 24 | 0x00FFFFFF;
  poly.m_poTexture = image;
  poly.draw(ePolyBlendAlpha, eClampBoth);
  wiiHandleHomeButton();
  CMini3D::toggle();
  CMini3D::setOpacity(previousOpacity);
  sleepThread(kFrameSleep);
  return clock.advance();
}

void presentEmptyFrame() {
  CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
  CMini3D::clear(1);
  CMini3D::toggle();
}

// Both tests run every frame, so a press made too early is used up and never skips later.
bool otherButtonNewlyPressed() {
  bool bHome = wasButtonPressedOnAnyController(kButtonHome, nullptr);
  bool bOther = wasAnyButtonPressedOnAnyController(nullptr);
  return !bHome && bOther;
}

void fadeOut(textureStruct* image, CReminderClock& clock) {
  float alpha = 1.0f;
  while (alpha > 0.0f) alpha -= kFadeRate * presentReminderFrame(image, alpha, clock);
}

float showingAlpha(int showing, int lastShowing, float time, float duration) {
  if (showing == 0 && time < kFadeTime) return time / kFadeTime;
  if (showing == lastShowing && time > duration - kFadeTime) return (duration - time) / kFadeTime;
  return 1.0f;
}

typedef bool (*PFNSkipWindow)(const CReminderClock& clock);

bool strapSkipWindow(const CReminderClock& clock) { return clock.total() > kSkipAfter; }

bool nunchukSkipWindow(const CReminderClock& clock) {
  return clock.showing() > kSkipAfter && clock.showing() < kNunchukSkipBefore;
}

// One showing of an image with its fades; answers true when the player skipped it.
bool show(int showing, int lastShowing, const SShowing& current, PFNSkipWindow skipWindow, CReminderClock& clock) {
  clock.startShowing();
  while (clock.showing() < current.fDuration) {
    float alpha = showingAlpha(showing, lastShowing, clock.showing(), current.fDuration);
    presentReminderFrame(current.poImage, alpha, clock);
    if (otherButtonNewlyPressed() && skipWindow(clock) && alpha == 1.0f) {
      fadeOut(current.poImage, clock);
      return true;
    }
  }
  return false;
}

// Shows the images in turn until they are done or the player skips, with the HOME menu
// not allowed meanwhile.
void runReminder(const SShowing* showings, int count, PFNSkipWindow skipWindow) {
  bool bWasAllowed = homeDisableAlpha == kHomeMenuAllowed;
  wiiProhibitHomeMenu();
  CReminderClock clock;
  for (int showing = 0; showing < count; ++showing)
    if (show(showing, count - 1, showings[showing], skipWindow, clock)) break;
  presentEmptyFrame();
  presentEmptyFrame();
  if (bWasAllowed) wiiEnableHomeMenu();
}

}  // namespace

void renderWiiStrapScreens(const char* directory, bool secondImage) {
  textureStruct imageA, imageB;
  nameImage(imageA, directory, "wii_strap_a_");
  nameImage(imageB, directory, "wii_strap_b_");
  textureStruct* second = secondImage ? &imageB : &imageA;
  const SShowing showings[] = {{&imageA, 5.5f}, {second, 5.0f}, {&imageA, 5.0f}, {second, 5.5f}};
  runReminder(showings, 4, strapSkipWindow);
  CMini3D::removeTextureFromCache(&imageA);
  CMini3D::removeTextureFromCache(&imageB);
}

void renderWiiNunchukScreen(const char* directory) {
  textureStruct image;
  nameImage(image, directory, "wii_nunchuk_");
  const SShowing showings[] = {{&image, 5.5f}, {&image, 5.5f}};
  runReminder(showings, 2, nunchukSkipWindow);
  CMini3D::removeTextureFromCache(&image);
}
