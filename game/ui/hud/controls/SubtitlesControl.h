// Spoken lines and captions at the bottom of the screen. The control keeps a queue of
// subtitles and shows them one after another: the text broken into lines with the kit's
// text measure (scrolled when it needs more than four), the speaker's portrait drawn by
// the control itself, and for a line of the dialogue database its voice, which keeps the
// subtitle up while it plays. Senders post HUD events: 25 adds, 24 dismisses the current
// one, 23 clears the queue. A finished subtitle calls its sender back (completed true, or
// false when cleared away) and raises its script event; the control posts 41 when a
// subtitle with text starts and 42 when it hides.
#pragma once

#include "entity/EntityHandle.h"
#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/HudImage.h"
#include "platform/sound/HSoundInstance.h"
#include "script/EventCommand.h"

class CActor;
class CDialogDatabaseEntry;
class textureStruct;

// One queued subtitle.
struct TSubtitle {
  static const int kTextSize = 512;

  TSubtitle();
  // Empty text, icon -1, numbers 0, flags false, no callback, entry or speaker, the
  // script event unbound.
  void vReset();

  // A text key; its first character is skipped when it is looked up. Empty for none.
  char m_szText[kTextSize];
  int m_eIcon;
  float m_fDuration;  // display time left, seconds
  int m_nCharsShown;
  int m_nTextLength;
  bool m_bHasAudio;
  bool m_bAudioStarted;
  bool m_bWaitForDismiss;
  bool m_bSubtitledAlways;
  float m_fOutroDelay;
  PFNFlashSubtitleCallback m_pfnCallback;
  void* m_pCallbackData;
  const CDialogDatabaseEntry* m_poDbEntry;
  // Held by handle: a speaker deleted while its line waits is forgotten, not read.
  CEntityHandle<CActor> m_hSpeaker;
  CEventCommand m_oOnSubTitleCompleted;
};

class SubtitlesControl : public FlashControlBase {
 public:
  static constexpr int kQueueSize = 20;
  static constexpr int kLayoutLines = 5;
  static constexpr int kMaxLines = 10;
  static constexpr int kLineSize = 128;
  // A line passes the measure while its height is at most this.
  static constexpr float kLineHeightLimit = 36.0f;
  // The text block ends at this height of the layout.
  static constexpr float kTextBlockBottom = 80.0f;
  // A voiced subtitle whose voice is not reported as playing shows this long.
  static constexpr float kVoicedDuration = 5.0f;
  static constexpr float kPortraitFade = 0.6f;
  static constexpr int kIconCount = 19;

  // One row of the portrait table: texture coordinates of the cell and its sheet (-1
  // none, 0 the people sheet of 0.25 cells, 1 the hero sheet of 0.5 cells).
  struct SIconInfo {
    float fLeft, fTop;
    int nSheet;
  };
  static const SIconInfo kIconInfo[kIconCount];

  // One of the two text layouts: its clip, five line clips and their text and shadow fields.
  struct STextLayout {
    GFxValue oContainer;
    GFxValue aoLines[kLayoutLines];
    GFxValue aoTexts[kLayoutLines];
    GFxValue aoShadows[kLayoutLines];
    void vRelease();
    void vSetVisible(bool bVisible);
  };

  explicit SubtitlesControl(bool bShowOnLoad = false);
  ~SubtitlesControl() override;

  void vLoadControl() override;
  // The current subtitle, its lines and "intro".
  void vShow() override;
  // "outro", the portrait fades out, event 42; inactive.
  void vHide() override;
  // The queue: start, begin the display, show until its time, voice or dismissal ends it.
  void vUpdate(float seconds) override;
  void vUnloadControl() override;
  void vHandleEvent(const FlashEvent& event) override;
  // Lays the portrait out for the overlay's scale and draws it.
  void vPreFlashDraw() override;
  void vResetValues() override;

  // Icon 1 (the hero) follows the hero skin of the working slot.
  virtual int nGetCorrectedIcon(int icon);
  // Empties the queue; the subtitle on screen is called back with completed false.
  virtual void vClearSubtitles();
  // Queues a text subtitle (a duration of 0 or less waits for event 24). Refused when 19
  // are queued, or when subtitles are off and it is not to be shown always.
  virtual void vAddSubtitle(int icon, const char* text, float duration, bool bSubtitledAlways, float outroDelay,
                            PFNFlashSubtitleCallback callback, void* callbackData, int scriptFunction);
  // Queues a voiced subtitle: always, with no text or portrait when subtitles are off or the
  // entry's text begins with "~". Refused when 19 are queued or the entry has no text.
  virtual void vAddSubtitle(int icon, const CDialogDatabaseEntry* entry, CActor* speaker, bool bSubtitledAlways,
                            float outroDelay, PFNFlashSubtitleCallback callback, void* callbackData,
                            int scriptFunction);

  // The layout, voice and portrait of the subtitle at the index.
  void vShowSubtitle(int index);
  // Moves the lines up as the display time passes and fades the top and bottom ones.
  void vUpdateTextScroll();
  // Breaks the looked-up text into lines the width of the layout's first text field.
  void vBreakTextIntoLines(const char* text);
  // How far the scroll has come (0 to 1) after the seconds of a display time; a display
  // time of 0 or less (a subtitle waiting for dismissal, a voice of unknown length) paces
  // the scroll over the voiced subtitle's own time instead.
  static float fScrollProgress(float scrollTime, float displayTime);

  static textureStruct m_texPortraits;
  static textureStruct m_texPortraits_Zarn;

  CHudImage m_oPortrait;
  SHudImage m_oPortraitImage;
  int m_eState;
  int m_nCurrent;
  int m_nCount;
  TSubtitle m_aoQueue[kQueueSize];
  GFxValue m_oSubtitlesContainer;
  STextLayout m_oTextLeft;
  STextLayout m_oTextCentered;
  STextLayout* m_poActiveLayout;
  char m_aszLines[kMaxLines][kLineSize];
  float m_afLineHeights[kMaxLines];
  float m_fRoomFirstLines;
  float m_fRoomAllLines;
  bool m_bScrolling;
  int m_nFirstLine;
  int m_nScrollLines;
  float m_fScrollTime;
  float m_fDisplayTime;
  float m_fOverlayScaleX, m_fOverlayScaleY;
  bool m_bPortraitReady;
  HSoundInstance m_oVoice;

 private:
  // Calls the record's callback and script event once, then forgets both.
  void vComplete(TSubtitle& subtitle, bool bCompleted);
  // Shows the left layout for a subtitle with a portrait, the centred one without.
  void vSetLayoutVisibility(const TSubtitle& subtitle);
  // Measures a candidate line in the first text field; false without one.
  bool bMeasureLine(const char* line, float& height);
  void vLayOutPortrait();
};

// The tweak "Enable Subtitle Typing" of page "UI-Hud" (kept, read by nobody).
extern bool sbEnableTypingEffect;
