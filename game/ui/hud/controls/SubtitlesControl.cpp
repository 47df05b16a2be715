/*
 * Queues subtitles and plays them one after another, with voice, portrait and scrolling text. The
 * two vAddSubtitle overloads append to m_aoQueue, and vUpdate works through it with m_eState: 0 is
 * idle, 1 settles the timing, 2 lays out the text, 3 runs until the end. vShowSubtitle must come
 * before any line breaking, because it picks the layout whose field does the measuring. The queue
 * is only emptied as a whole: after the last subtitle vUpdate posts the clear event, and
 * vClearSubtitles resets the slots. The portrait is not part of the movie; vPreFlashDraw draws it.
 */
#include "game/ui/hud/controls/SubtitlesControl.h"

#include "core/Address32.h"
#include "core/DialogDatabaseEntry.h"
#include "core/Fatal.h"
#include "game/actors/Actor.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/hud/controls/HudControlClips.h"
#include "game/ui/menus/UILocalization.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/TextureStruct.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

bool sbEnableTypingEffect = false;

namespace {

const char* const kSubtitleTweakPage = "UI-Hud";
const char* const kSubtitleTweakLabel = "Enable Subtitle Typing";
const char* const kSubtitleQueueFull = "Can't queue up subtitle, you've exceeded max allowed queued subtitles.";
const char* const kSubtitleTooLong = "SubtitlesControl::vAddSubtitle: MAX_DB_KEY_LEN exceeded: %d >= %d\n";
// The script event's prototype and its block: speaker, entry, completed.
const char* const kSubtitleCompletedPrototype =
    "void OnSubTitleCompleted(@CDialogDatabaseEntry dlgEntry, @CActor speaker, bool bCompleted)";
const int kSubtitleCompletedBlock = 12;
// Where the text starts scrolling and where it has scrolled its whole way, as parts of
// the display time.
const float kSubtitleScrollStart = 0.5f;
const float kSubtitleScrollSpan = 0.3f;
// The portrait's place below and left of the screen's centre, at scale 1.
const float kPortraitOffsetX = 180.0f;
const float kPortraitOffsetY = 210.0f;
const float kPortraitSize = 64.0f;
const float kPortraitWideScreenX = 0.7494145199063232f;  // 640 / 854
const int kHeroIcon = 1;

bool bSubtitlesWanted(bool bSubtitledAlways) {
  return bSubtitledAlways || (gPersistentData != nullptr && gPersistentData->bSubtitlesEnabled());
}

}  // namespace

textureStruct SubtitlesControl::m_texPortraits;
textureStruct SubtitlesControl::m_texPortraits_Zarn;

// Indexed by the subtitle's icon. vShowSubtitle reads sheet 0 in cells of a quarter of its side
// and sheet 1 in cells of a half; -1 means no portrait. Entries 1, 16 and 17 are the three on
// sheet 1.
const SubtitlesControl::SIconInfo SubtitlesControl::kIconInfo[kIconCount] = {
    {0.0f, 0.0f, -1},  {0.0f, 0.0f, 1},   {0.25f, 0.5f, 0},  {0.0f, 0.25f, 0},  {0.0f, 0.0f, 0},
    {0.5f, 0.5f, 0},   {0.0f, 0.5f, 0},   {0.25f, 0.0f, 0},  {0.5f, 0.0f, 0},   {0.5f, 0.25f, 0},
    {0.25f, 0.25f, 0}, {0.75f, 0.5f, 0},  {0.75f, 0.25f, 0}, {0.5f, 0.75f, 0},  {0.25f, 0.75f, 0},
    {0.75f, 0.0f, 0},  {0.5f, 0.0f, 1},   {0.0f, 0.5f, 1},   {0.0f, 0.75f, 0},
};

// TSubtitle ----------------------------------------------------------------------------------

TSubtitle::TSubtitle() : m_oOnSubTitleCompleted(kSubtitleCompletedPrototype, kSubtitleCompletedBlock) { vReset(); }

// Drops the callback and the script function without calling them, so code that owes a completion
// must call vComplete first.
void TSubtitle::vReset() {
  m_szText[0] = 0;
  m_eIcon = -1;
  m_fDuration = 0.0f;
  m_nCharsShown = m_nTextLength = 0;
  m_bHasAudio = m_bAudioStarted = m_bWaitForDismiss = m_bSubtitledAlways = false;
  m_fOutroDelay = 0.0f;
  m_pfnCallback = nullptr;
  m_pCallbackData = nullptr;
  m_poDbEntry = nullptr;
  m_hSpeaker = CEntityHandle<CActor>();
  m_oOnSubTitleCompleted.setFunctionAddress(0);
}

// Layouts ------------------------------------------------------------------------------------

void SubtitlesControl::STextLayout::vRelease() {
  oContainer.SetUndefined();
  for (int k = 0; k < kLayoutLines; ++k) {
    aoLines[k].SetUndefined();
    aoTexts[k].SetUndefined();
    aoShadows[k].SetUndefined();
  }
}

void SubtitlesControl::STextLayout::vSetVisible(bool bVisible) {
  if (oContainer.IsObject()) oContainer.SetDisplayInfo(GFxValue::DisplayInfo(bVisible));
}

// Life ---------------------------------------------------------------------------------------

SubtitlesControl::SubtitlesControl(bool bShowOnLoad)
    : m_oPortraitImage(), m_eState(0), m_nCurrent(0), m_nCount(0), m_poActiveLayout(nullptr), m_aszLines(),
      m_afLineHeights(), m_fRoomFirstLines(0.0f), m_fRoomAllLines(0.0f), m_bScrolling(false), m_nFirstLine(0),
      m_nScrollLines(0), m_fScrollTime(0.0f), m_fDisplayTime(0.0f), m_fOverlayScaleX(-1.0f), m_fOverlayScaleY(-1.0f),
      m_bPortraitReady(false) {
  SubtitlesControl::vResetValues();
  vInitValues("ingame\\controls\\SubtitlesControl.swf", "controls\\SubtitlesControl.swf", bShowOnLoad);
  if (gGVars != nullptr) gGVars->insertPersistentBool(kSubtitleTweakPage, kSubtitleTweakLabel, &sbEnableTypingEffect);
  m_texPortraits.setName("ui\\Panel\\HUD\\Subtitle_Portraits\\PortraitsNPC.tga");
  m_texPortraits_Zarn.setName("ui\\Panel\\HUD\\Subtitle_Portraits\\PortraitsZarn.tga");
  // Without the texture table (a program that draws nothing) the portraits stay unbound.
  if (slotList == nullptr) return;
  CMini3D::cacheTextureUngracefully(&m_texPortraits);
  CMini3D::cacheTextureUngracefully(&m_texPortraits_Zarn);
}

SubtitlesControl::~SubtitlesControl() {
  if (gGVars != nullptr) gGVars->remove(kSubtitleTweakPage, kSubtitleTweakLabel);
  SubtitlesControl::vResetValues();
  if (slotList == nullptr) return;
  CMini3D::removeTextureFromCache(&m_texPortraits);
  CMini3D::removeTextureFromCache(&m_texPortraits_Zarn);
}

void SubtitlesControl::vLoadControl() {
  m_bExemptFromHudHide = true;
  if (m_poMovieView != nullptr && m_oRootClip.IsUndefined() && bFindRootClip("subtitles")) {
    m_oRootClip.GetMember("subtitlesContainer", &m_oSubtitlesContainer);
    m_oSubtitlesContainer.GetMember("textContainerLeft", &m_oTextLeft.oContainer);
    m_oSubtitlesContainer.GetMember("textContainerCentered", &m_oTextCentered.oContainer);
    bool bSubstituted = true;
    for (int k = 0; k < kLayoutLines; ++k) {
      char name[24];
      snprintf(name, sizeof name, "%s%i", "Text_", k);
      for (STextLayout* layout : {&m_oTextLeft, &m_oTextCentered}) {
        layout->oContainer.GetMember(name, &layout->aoLines[k]);
        layout->aoLines[k].GetMember("dt_Text", &layout->aoTexts[k]);
        layout->aoLines[k].GetMember("dt_ShadowText", &layout->aoShadows[k]);
        // The call stands left of && so that it runs for every field even after one has failed;
        // the flag then gives a single message for all of them.
        bSubstituted = bHudSetImageSubstitutions(*this, layout->aoTexts[k]) && bSubstituted;
        bSubstituted = bHudSetImageSubstitutions(*this, layout->aoShadows[k]) && bSubstituted;
      }
    }
    if (!bSubstituted) REDTEXT("General", "Cannot access button icon library to display images inline with text!");
  }
  m_oPortrait.reset();
  m_oPortraitImage.poTexture = nullptr;
  m_oPortrait.setOpacity(0.0f, 0.0f);
  m_fOverlayScaleX = m_fOverlayScaleY = -1.0f;
  m_bPortraitReady = true;
}

void SubtitlesControl::vUnloadControl() {
  m_oSubtitlesContainer.SetUndefined();
  m_oTextLeft.vRelease();
  m_oTextCentered.vRelease();
  m_bPortraitReady = false;
  FlashControlBase::vUnloadControl();
}

void SubtitlesControl::vResetValues() {
  m_oVoice.stop();
  m_oVoice.setIsPlaying(false);
  m_oVoice.setLengthInSeconds(0.0f);
  std::memset(m_aszLines, 0, sizeof m_aszLines);
  std::memset(m_afLineHeights, 0, sizeof m_afLineHeights);
  m_fRoomFirstLines = m_fRoomAllLines = 0.0f;
  m_bScrolling = false;
  m_nFirstLine = m_nScrollLines = 0;
  m_fScrollTime = m_fDisplayTime = 0.0f;
  m_poActiveLayout = nullptr;
  m_eState = m_nCurrent = m_nCount = 0;
  m_fOverlayScaleX = m_fOverlayScaleY = -1.0f;
  m_bPortraitReady = false;
  for (TSubtitle& subtitle : m_aoQueue) subtitle.vReset();
  SubtitlesControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

// Events -------------------------------------------------------------------------------------

void SubtitlesControl::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_SubtitlesClear:
      vClearSubtitles();
      break;
    case eFlashEvent_SubtitleDismiss:
      // The subtitle is not ended here: with the flag off, vUpdate counts down a duration that is
      // already 0 or less, so it ends as soon as that countdown is reached.
      if (m_eState != 0 && m_nCurrent >= 0) m_aoQueue[m_nCurrent].m_bWaitForDismiss = false;
      break;
    case eFlashEvent_SubtitleAdd:
      // The database entry decides between the overloads; only without one are the event's own
      // text and duration used.
      if (event.pObject1 != nullptr)
        vAddSubtitle(event.nValue1, static_cast<const CDialogDatabaseEntry*>(event.pObject1),
                     static_cast<CActor*>(event.pObject2), event.bFlag, event.fValue2, event.pfnCallback,
                     event.pCallbackData, event.nValue3);
      else
        vAddSubtitle(event.nValue1, event.pszText1, event.fValue1, event.bFlag, event.fValue2, event.pfnCallback,
                     event.pCallbackData, event.nValue3);
      break;
    case eFlashEvent_HudHide:
      vSetRootVisible(true);
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

// The queue ----------------------------------------------------------------------------------

int SubtitlesControl::nGetCorrectedIcon(int icon) {
  if (icon != kHeroIcon || gPersistentData == nullptr) return icon;
  switch (gPersistentData->m_eSelectedSkin) {
    case 0:
      return 16;
    case 1:
      return 17;
    default:
      return kHeroIcon;
  }
}

void SubtitlesControl::vAddSubtitle(int icon, const char* text, float duration, bool bSubtitledAlways,
                                    float outroDelay, PFNFlashSubtitleCallback callback, void* callbackData,
                                    int scriptFunction) {
  icon = nGetCorrectedIcon(icon);
  // The count falls only when the whole queue is cleared, so finished subtitles still use up room.
  // One slot stays free on purpose of the index: after the last subtitle m_nCurrent equals
  // m_nCount, and vClearSubtitles reads that slot.
  if (m_nCount + 1 >= kQueueSize) {
    REDTEXT("Sound", "%s", kSubtitleQueueFull);
    return;
  }
  // Unlike a voiced one, a plain text that is not wanted is not queued at all, and its callback is
  // not called.
  if (!bSubtitlesWanted(bSubtitledAlways)) return;
  TSubtitle& subtitle = m_aoQueue[m_nCount];
  subtitle.vReset();
  int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  if (length >= TSubtitle::kTextSize) {
    REDTEXT("Sound", kSubtitleTooLong, length, TSubtitle::kTextSize);
    length = TSubtitle::kTextSize - 1;
  }
  subtitle.m_eIcon = icon;
  subtitle.m_fDuration = duration;
  if (length > 0) std::memcpy(subtitle.m_szText, text, static_cast<size_t>(length));
  subtitle.m_szText[length] = 0;
  subtitle.m_nTextLength = length;
  subtitle.m_bWaitForDismiss = duration <= 0.0f;
  subtitle.m_bSubtitledAlways = bSubtitledAlways;
  subtitle.m_pfnCallback = callback;
  subtitle.m_pCallbackData = callbackData;
  subtitle.m_oOnSubTitleCompleted.setFunctionAddress(scriptFunction);
  m_bActive = true;
  ++m_nCount;
}

void SubtitlesControl::vAddSubtitle(int icon, const CDialogDatabaseEntry* entry, CActor* speaker,
                                    bool bSubtitledAlways, float outroDelay, PFNFlashSubtitleCallback callback,
                                    void* callbackData, int scriptFunction) {
  icon = nGetCorrectedIcon(icon);
  if (m_nCount + 1 >= kQueueSize) {
    REDTEXT("Sound", "%s Max %d", kSubtitleQueueFull, kQueueSize);
    return;
  }
  if (entry == nullptr) {
    REDTEXT("General", "SubtitlesControl::vAddSubtitle() NULL poDbEntry");
    return;
  }
  const char* entryText = entry->text;
  if (entryText == nullptr || entryText[0] == 0) {
    REDTEXT("General", "SubtitlesControl::vAddSubtitle() NULL db entry text");
    return;
  }
  TSubtitle& subtitle = m_aoQueue[m_nCount];
  subtitle.vReset();
  // The subtitle is queued even when no text is to be seen, because the voice and the completion
  // call still depend on it. Its text stays empty from vReset, and icon 0 means no portrait.
  if (entryText[0] == '~' || !bSubtitlesWanted(bSubtitledAlways)) {
    subtitle.m_eIcon = 0;
  } else {
    subtitle.m_eIcon = icon;
    const char* tag = entry->tag;
    const int tagLength = tag != nullptr ? static_cast<int>(std::strlen(tag)) : 0;
    if (tagLength + 1 > TSubtitle::kTextSize - 1)
      REDTEXT("Sound", kSubtitleTooLong, tagLength, TSubtitle::kTextSize);
    // The tag is stored, not the text; vBreakTextIntoLines looks the text up when it is shown.
    snprintf(subtitle.m_szText, sizeof subtitle.m_szText, "$%s", tag != nullptr ? tag : "");
    subtitle.m_nTextLength = static_cast<int>(std::strlen(subtitle.m_szText));
  }
  subtitle.m_poDbEntry = entry;
  subtitle.m_hSpeaker = CEntityHandle<CActor>(speaker);
  subtitle.m_bWaitForDismiss = false;
  subtitle.m_bSubtitledAlways = bSubtitledAlways;
  // Counts only when the voice is not playing as the timing is settled; otherwise vUpdate ends the
  // subtitle by the voice.
  subtitle.m_fDuration = kVoicedDuration;
  subtitle.m_bHasAudio = true;
  subtitle.m_nCharsShown = 0;
  subtitle.m_fOutroDelay = outroDelay;
  subtitle.m_pfnCallback = callback;
  subtitle.m_pCallbackData = callbackData;
  subtitle.m_oOnSubTitleCompleted.setFunctionAddress(scriptFunction);
  m_bActive = true;
  ++m_nCount;
}

void SubtitlesControl::vComplete(TSubtitle& subtitle, bool bCompleted) {
  // The pointer is cleared before the call, so a callback that clears the subtitles does not get a
  // second call for the same one.
  if (subtitle.m_pfnCallback != nullptr) {
    const PFNFlashSubtitleCallback callback = subtitle.m_pfnCallback;
    subtitle.m_pfnCallback = nullptr;
    callback(&subtitle, bCompleted, subtitle.m_pCallbackData);
  }
  const int binding = subtitle.m_oOnSubTitleCompleted.getBinding();
  if (binding == CEventBase::eBindingVM || binding == CEventBase::eBindingNative) {
    CActor* speaker = subtitle.m_hSpeaker.ptr();
    uint32_t block[3] = {speaker != nullptr ? pointerToAddress32(speaker) : 0u,
                         subtitle.m_poDbEntry != nullptr ? pointerToAddress32(subtitle.m_poDbEntry) : 0u,
                         bCompleted ? 1u : 0u};
    static_assert(sizeof block == kSubtitleCompletedBlock, "the script event's block");
    // Unbound first: a script that clears the subtitles from its handler does not call it again.
    CEventCommand event = subtitle.m_oOnSubTitleCompleted;
    subtitle.m_oOnSubTitleCompleted.setFunctionAddress(0);
    event.call(block, sizeof block, nullptr);
  }
}

// Reports only the current subtitle as not completed; those waiting behind it are reset without a
// call. When the queue has run out by itself, the current slot is the empty one past the end, so
// vComplete finds nothing to call there.
void SubtitlesControl::vClearSubtitles() {
  if (m_eState != 0) {
    vComplete(m_aoQueue[m_nCurrent], false);
    vHide();
  }
  m_eState = m_nCount = m_nCurrent = 0;
  m_poActiveLayout = nullptr;
  for (TSubtitle& subtitle : m_aoQueue) subtitle.vReset();
  m_oVoice.release();
}

// Showing ------------------------------------------------------------------------------------

void SubtitlesControl::vShow() {
  // Comes first: it sets m_poActiveLayout, and without that vBreakTextIntoLines has no field to
  // measure with.
  vShowSubtitle(m_nCurrent);
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  vBreakTextIntoLines(m_aoQueue[m_nCurrent].m_szText);
  m_bScrolling = true;
  m_oRootClip.GotoAndPlay("intro");
}

void SubtitlesControl::vHide() {
  if (m_poMovieView != nullptr && m_oRootClip.IsObject()) m_oRootClip.GotoAndPlay("outro");
  if (m_oPortraitImage.poTexture != nullptr) {
    // Set to full at once and then faded, so the fade starts from full even when the portrait was
    // still fading in.
    m_oPortrait.setOpacity(1.0f, 0.0f);
    m_oPortrait.setOpacity(0.0f, kPortraitFade);
  }
  vPostHudEvent(FlashEvent(eFlashEvent_SubtitleGone));
  m_bActive = false;
}

// The choice matches the one in vShowSubtitle: an icon above 0 takes the left layout, any other
// the centred one. Both must change together, or the text would go to a hidden container.
void SubtitlesControl::vSetLayoutVisibility(const TSubtitle& subtitle) {
  const bool bPortrait = subtitle.m_eIcon > 0;
  m_oTextLeft.vSetVisible(bPortrait);
  m_oTextCentered.vSetVisible(!bPortrait);
}

void SubtitlesControl::vShowSubtitle(int index) {
  if (!m_oRootClip.IsObject() || index < 0 || index >= kQueueSize) return;
  TSubtitle& subtitle = m_aoQueue[index];
  m_poActiveLayout = subtitle.m_eIcon <= 0 ? &m_oTextCentered : &m_oTextLeft;
  vSetLayoutVisibility(subtitle);
  // The flag keeps a second call for the same subtitle from starting its voice again. With a live
  // speaker the sound starts at the speaker's position, otherwise without one.
  if (subtitle.m_bHasAudio && subtitle.m_poDbEntry != nullptr && !subtitle.m_bAudioStarted) {
    subtitle.m_bAudioStarted = true;
    if (CActor* speaker = subtitle.m_hSpeaker.ptr())
      subtitle.m_poDbEntry->sound.startNotified(static_cast<CActorBase*>(speaker)->getWorldPosition(), m_oVoice);
    else
      m_oVoice = subtitle.m_poDbEntry->sound.start();
  }
  const int icon = subtitle.m_eIcon;
  const int sheet = icon > 0 && icon < kIconCount ? kIconInfo[icon].nSheet : -1;
  if (sheet < 0) {
    m_oPortraitImage.poTexture = nullptr;
    m_oPortrait.setOpacity(0.0f, 0.0f);
    return;
  }
  // Icon 10, at 0.25 and 0.25 on sheet 0, covers 0.25 to 0.5 both ways.
  const float cell = sheet == 0 ? 0.25f : 0.5f;
  m_oPortraitImage.poTexture = sheet == 0 ? &m_texPortraits : &m_texPortraits_Zarn;
  m_oPortraitImage.fU0 = kIconInfo[icon].fLeft;
  m_oPortraitImage.fU1 = kIconInfo[icon].fLeft + cell;
  m_oPortraitImage.fV0 = kIconInfo[icon].fTop;
  m_oPortraitImage.fV1 = kIconInfo[icon].fTop + cell;
  m_oPortrait.setOpacity(0.0f, 0.0f);
  m_oPortrait.setOpacity(1.0f, kPortraitFade);
}

void SubtitlesControl::vUpdate(float seconds) {
  if (m_nCurrent >= 0 && m_nCurrent < kQueueSize) vSetLayoutVisibility(m_aoQueue[m_nCurrent]);
  if (m_eState == 0) {
    if (m_nCount > 0) {
      // Only the first subtitle after an idle spell goes through vShow and its intro; those after
      // it are switched in place by vShowSubtitle.
      vShow();
      m_eState = 1;
    }
    return;
  }
  TSubtitle& subtitle = m_aoQueue[m_nCurrent];
  if (m_eState == 1) {
    if (m_oVoice.isPlaying()) {
      // The -1 marks a length not known yet: fScrollProgress falls back on kVoicedDuration until
      // the voice's own length is read below.
      subtitle.m_fDuration = m_fDisplayTime = -1.0f;
    } else if (subtitle.m_bHasAudio) {
      // The voice is not sounding, so the subtitle becomes a timed one, ended by the m_fDuration
      // it was queued with. m_fDisplayTime only paces the scroll.
      subtitle.m_bHasAudio = false;
      m_fDisplayTime = kVoicedDuration + subtitle.m_fOutroDelay;
    } else {
      m_fDisplayTime = subtitle.m_fDuration;
    }
    m_eState = 2;
  }
  if (m_eState == 2) {
    if (subtitle.m_szText[0] != 0) vPostHudEvent(FlashEvent(eFlashEvent_SubtitleShown));
    // Broken here as well as in vShow, since later subtitles do not pass through vShow.
    vBreakTextIntoLines(subtitle.m_szText);
    m_bScrolling = true;
    m_fScrollTime = 0.0f;
    vUpdateTextScroll();
    subtitle.m_nCharsShown = subtitle.m_nTextLength;
    m_eState = 3;
    return;
  }
  m_fScrollTime += seconds;
  vUpdateTextScroll();
  if (subtitle.m_bWaitForDismiss) return;
  bool bEnded;
  if (subtitle.m_bHasAudio) {
    if (m_oVoice.isActive()) m_fDisplayTime = subtitle.m_fOutroDelay + m_oVoice.getLengthInSeconds();
    bEnded = false;
    if (!m_oVoice.isPlaying()) {
      // The delay runs once the voice has fallen silent: with 0.5 s left and updates of 0.25 s,
      // the second one ends the subtitle. A delay of 0 ends it at once.
      subtitle.m_fOutroDelay -= seconds;
      bEnded = subtitle.m_fOutroDelay <= 0.0f;
    }
  } else {
    subtitle.m_fDuration -= seconds;
    bEnded = subtitle.m_fDuration <= 0.0f;
  }
  if (!bEnded) return;
  // Called while m_nCurrent still points at the subtitle. One added by the callback raises
  // m_nCount before the comparison below, so it still gets its turn.
  vComplete(subtitle, true);
  ++m_nCurrent;
  if (m_nCurrent >= m_nCount) {
    vPostHudEvent(FlashEvent(eFlashEvent_SubtitlesClear));
    return;
  }
  vShowSubtitle(m_nCurrent);
  m_eState = 1;
}

// Lines and scroll ---------------------------------------------------------------------------

bool SubtitlesControl::bMeasureLine(const char* line, float& height) {
  // The first text field of the active layout serves as the measure, so its text is overwritten;
  // vBreakTextIntoLines empties it afterwards.
  if (m_poActiveLayout == nullptr || !m_poActiveLayout->aoTexts[0].IsObject()) return false;
  GFxValue& field = m_poActiveLayout->aoTexts[0];
  field.SetText(line);
  GFxValue measured;
  field.GetMember("textHeight", &measured);
  height = static_cast<float>(measured.GetNumber());
  return true;
}

void SubtitlesControl::vBreakTextIntoLines(const char* text) {
  std::memset(m_aszLines, 0, sizeof m_aszLines);
  std::memset(m_afLineHeights, 0, sizeof m_afLineHeights);
  float probe = 0.0f;
  if (text == nullptr || !bMeasureLine("", probe)) return;
  // The first character is taken as a marker and dropped before the lookup, so it must not be part
  // of the key.
  const char* source = text[0] != 0 ? getLocalizedString(text + 1) : text;
  if (source == nullptr) source = "";
  char line[kLineSize];
  int lines = 0, at = 0, length = 0, lastBreak = -1, resumeAt = 0;
  float height = 0.0f, heightAtBreak = 0.0f;
  bool bEnd = false;
  while (lines < kMaxLines && !bEnd) {
    const char c = source[at];
    bool bLineEnds = false;
    if (c != ' ' && c != 0) {
      line[length++] = c;
      ++at;
      // Stopping one short of the buffer leaves room for the W and the zero written behind the
      // text when measuring.
      bLineEnds = length >= kLineSize - 1;
    } else {
      // The W takes the place of the space during the test, so a line only passes with room for
      // one more wide letter.
      line[length] = 'W';
      line[length + 1] = 0;
      if (bMeasureLine(line, height) && height <= kLineHeightLimit) {
        line[length++] = ' ';
        heightAtBreak = height;
        lastBreak = length;
        resumeAt = at + 1;
        if (c == 0) bEnd = true;
        else ++at;
        bLineEnds = !bEnd && length >= kLineSize - 1;
      } else {
        bLineEnds = true;
      }
    }
    if (!bLineEnds) continue;
    // The words up to the last break that passed; a word too wide alone makes its own line.
    if (lastBreak >= 1) {
      length = lastBreak;
      at = resumeAt;
    }
    line[length] = 0;
    while (length > 0 && line[length - 1] == ' ') line[--length] = 0;
    snprintf(m_aszLines[lines], kLineSize, "%s", line);
    m_afLineHeights[lines] = lastBreak >= 1 ? heightAtBreak : height;
    ++lines;
    while (source[at] == ' ') ++at;
    length = 0;
    lastBreak = -1;
  }
  if (m_poActiveLayout->aoTexts[0].IsObject()) m_poActiveLayout->aoTexts[0].SetText("");
  if (lines < kMaxLines && length > 0) {
    line[length] = 0;
    while (length > 0 && line[length - 1] == ' ') line[--length] = 0;
    if (length > 0) {
      snprintf(m_aszLines[lines], kLineSize, "%s", line);
      m_afLineHeights[lines] = heightAtBreak;
      ++lines;
    }
  }
  // Four lines are shown at rest, and those beyond have to be scrolled in. The impossible first
  // line makes vUpdateTextScroll write the fields afresh.
  m_nScrollLines = lines - 4;
  m_nFirstLine = -99999;
  // Each is where a block ending at kTextBlockBottom would begin, one for the first four lines and
  // one for all. Six lines of 20 make them differ by 40, the distance to scroll; with four or
  // fewer they are equal and nothing scrolls.
  m_fRoomFirstLines = kTextBlockBottom;
  m_fRoomAllLines = kTextBlockBottom;
  for (int i = 0; i < kMaxLines; ++i) {
    if (i < 4) m_fRoomFirstLines -= m_afLineHeights[i];
    m_fRoomAllLines -= m_afLineHeights[i];
  }
}

float SubtitlesControl::fScrollProgress(float scrollTime, float displayTime) {
  // A display time of 0 or less would divide by nothing (or run backwards).
  const float pace = displayTime > 0.0f ? displayTime : kVoicedDuration;
  // For a display time of 10 s the text rests until 5 s, is half way at 6.5 s and has arrived at 8
  // s.
  const float s = (scrollTime / pace - kSubtitleScrollStart) / kSubtitleScrollSpan;
  return s < 0.0f ? 0.0f : s > 1.0f ? 1.0f : s;
}

void SubtitlesControl::vUpdateTextScroll() {
  if (!m_bScrolling || m_poActiveLayout == nullptr) return;
  float offset = 0.0f, fraction = 0.0f;
  if (m_fRoomAllLines == m_fRoomFirstLines) {
    m_bScrolling = false;
  } else {
    const float s = fScrollProgress(m_fScrollTime, m_fDisplayTime);
    if (s >= 1.0f) {
      // At the end the number of lines passed is whole and its fraction would be 0, which would
      // show the line that has left and hide the last one; hence 1.
      fraction = 1.0f;
      m_bScrolling = false;
    } else {
      // With two lines to scroll and s at 0.75, 1.5 lines have passed, and the fraction 0.5 drives
      // the fading below.
      const float lines = s * static_cast<float>(m_nScrollLines);
      fraction = lines - static_cast<float>(static_cast<int>(lines));
    }
    offset = s * (m_fRoomFirstLines - m_fRoomAllLines);
  }
  int first = kMaxLines - kLayoutLines;
  float below = 0.0f;
  for (int k = 0; k <= kMaxLines - kLayoutLines; ++k) {
    below += m_afLineHeights[4 + k];
    if (offset <= below) {
      first = k;
      break;
    }
  }
  STextLayout& layout = *m_poActiveLayout;
  if (first != m_nFirstLine) {
    m_nFirstLine = first;
    for (int k = 0; k < kLayoutLines; ++k) {
      const int index = first + k;
      vHudSetTexts(layout.aoTexts[k], layout.aoShadows[k], index < kMaxLines ? m_aszLines[index] : "");
    }
  }
  float above = 0.0f;
  for (int i = 0; i < first; ++i) above += m_afLineHeights[i];
  for (int k = 0; k < kLayoutLines; ++k) {
    vHudSetClipNumber(layout.aoLines[k], "_y", m_fRoomFirstLines - offset + above);
    if (first + k < kMaxLines) above += m_afLineHeights[first + k];
  }
  // The fifth field fades in at the bottom while the first fades out at the top.
  vHudSetClipNumber(layout.aoTexts[4], "_alpha", 100.0f * fraction);
  vHudSetClipNumber(layout.aoShadows[4], "_alpha", 100.0f * fraction);
  vHudSetClipNumber(layout.aoTexts[0], "_alpha", 100.0f - 100.0f * fraction);
  vHudSetClipNumber(layout.aoShadows[0], "_alpha", 100.0f - 100.0f * fraction);
}

// The portrait -------------------------------------------------------------------------------

void SubtitlesControl::vLayOutPortrait() {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  const float centreX = (x1 + x2) * 0.5f, centreY = (y1 + y2) * 0.5f;
  // The smaller scale is used for both directions, so the portrait is not stretched by uneven
  // scales. At scale 2 it is 128 wide and 360 left of the centre; on a wide screen about 96 and
  // 270.
  const float scale = m_fOverlayScaleX < m_fOverlayScaleY ? m_fOverlayScaleX : m_fOverlayScaleY;
  float offsetX = kPortraitOffsetX * scale;
  float width = kPortraitSize * scale;
  if (CMini3D::wideScreenFlag != 0) {
    offsetX *= kPortraitWideScreenX;
    width *= kPortraitWideScreenX;
  }
  m_oPortraitImage.fWidth = width;
  m_oPortraitImage.fHeight = kPortraitSize * scale;
  m_oPortrait.setPosition(centreX - offsetX, centreY + kPortraitOffsetY * scale, 0.0f);
}

void SubtitlesControl::vPreFlashDraw() {
  if (!m_bPortraitReady || gOverlay == nullptr) return;
  // Laid out again only when the overlay's scale differs from the stored one; a load or reset
  // stores -1 to bring that about.
  if (gOverlay->m_fScaleX != m_fOverlayScaleX || gOverlay->m_fScaleY != m_fOverlayScaleY) {
    m_fOverlayScaleX = gOverlay->m_fScaleX;
    m_fOverlayScaleY = gOverlay->m_fScaleY;
    vLayOutPortrait();
  }
  m_oPortrait.setImage(&m_oPortraitImage, 0.0f, eHAlign_Right, eVAlign_Bottom);
  m_oPortrait.process(gGameBase != nullptr ? gGameBase->m_fRealFrameTime : 0.0f);
  m_oPortrait.render();
}
