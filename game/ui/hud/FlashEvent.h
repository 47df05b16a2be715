// The record through which game code drives the HUD controls and the menu screens. A
// sender builds one on the stack, leaves every field it does not use at its default and
// hands it by reference to a dispatcher: the HUD container passes it to every control in
// list order, a menu screen to its screen container or to its parent screen. Receivers
// look at the id, act on the ids they know and never change the record. The record owns
// nothing: its texts and objects belong to the sender, and a receiver copies what it keeps.
//
// Delivery is synchronous: a receiver may send a further event from inside its handler,
// and that inner event reaches every receiver before the outer delivery goes on.
#pragma once

#include <cstdint>

struct TSubtitle;

// Every event id. 19 is neither sent nor handled; 39 and 40 are sent and handled by no
// one. The HUD road carries 3 to 33, 37 to 42 and 45 to 52; the menu road 0 to 2, 34 to
// 36, 43 and 44.
enum EFlashEventType : int32_t {
  eFlashEvent_DialogOpen = 0,         // nValue1 dialog id, nValue2 button focused first,
                                      // pszText1 title, pszText2 message, pszText3..5 buttons
  eFlashEvent_DialogClose = 1,
  eFlashEvent_DialogClosed = 2,
  eFlashEvent_BossMeterShow = 3,      // pObject1 the boss
  eFlashEvent_BossMeterHide = 4,
  eFlashEvent_AccumulatorShow = 5,    // nValue1 icon, nValue2 current, nValue3 maximum
  eFlashEvent_AccumulatorUpdate = 6,  // nValue1 current, nValue2 maximum
  eFlashEvent_AccumulatorHide = 7,
  eFlashEvent_AccumulatorIncrement = 8,
  eFlashEvent_ChallengeStart = 9,     // nValue1 6, nValue2 tokens collected, nValue3 required
  eFlashEvent_ChallengeEnd = 10,
  eFlashEvent_ChallengeToken = 11,
  eFlashEvent_ChallengeResult = 12,   // bFlag won
  eFlashEvent_ContextTextShow = 13,   // pszText1, pszText2, fValue1 seconds (<0 until hidden),
                                      // nValue1 unlock kind
  eFlashEvent_ContextTextHide = 14,
  eFlashEvent_IndicatorShow = 15,     // nValue1 icon; bFlag near (secret); pObject1 console (clock)
  eFlashEvent_IndicatorState = 16,    // nValue1 icon, nValue2 state
  eFlashEvent_IndicatorHide = 17,     // nValue1 icon
  eFlashEvent_ShieldTargetAdded = 18, // nValue1 target slot, pObject1 target
  eFlashEvent_ShieldTargetReleased = 20,  // nValue1 target slot
  eFlashEvent_FocusChanged = 21,
  eFlashEvent_ShardSpawned = 22,      // nValue1 shard index
  eFlashEvent_SubtitlesClear = 23,
  eFlashEvent_SubtitleDismiss = 24,
  eFlashEvent_SubtitleAdd = 25,       // nValue1 speaker icon, bFlag always; text: pszText1, fValue1;
                                      // voiced: pObject1 entry, pObject2 speaker, fValue2 outro
                                      // delay, nValue3 script callback, pfnCallback, pCallbackData
  eFlashEvent_LetterboxShow = 26,
  eFlashEvent_LetterboxHide = 27,
  eFlashEvent_AttackDescription = 28, // nValue1 attack kind
  eFlashEvent_MissionTitleShow = 29,  // pszText1, fValue1 minimum seconds (<0 none)
  eFlashEvent_MissionTitleHide = 30,
  eFlashEvent_HudHide = 31,
  eFlashEvent_HudShow = 32,
  eFlashEvent_LetterboxReplay = 33,
  eFlashEvent_ScreenReload = 34,
  eFlashEvent_ScreenRequest = 35,     // nValue1 menu action; with bFlag, nValue2 the sub-screen
  eFlashEvent_PlaySound = 36,         // nValue1 menu sound
  eFlashEvent_HudForceShow = 37,
  eFlashEvent_HudForceHide = 38,
  eFlashEvent_SavingShown = 39,
  eFlashEvent_SavingDone = 40,
  eFlashEvent_SubtitleShown = 41,
  eFlashEvent_SubtitleGone = 42,
  eFlashEvent_ScreenRestart = 43,     // nValue1 screen id
  eFlashEvent_LoadBackground = 44,    // pszText1 movie file
  eFlashEvent_DamageFlash = 45,       // nValue1 damage indicator kind
  eFlashEvent_PoisonLoopStart = 46,
  eFlashEvent_PoisonLoopStop = 47,
  eFlashEvent_QuickThrowStart = 48,
  eFlashEvent_QuickThrowEnd = 49,
  eFlashEvent_PowerUp = 50,           // nValue1 pickup kind
  eFlashEvent_MotionPromptShow = 51,  // nValue1 logical control
  eFlashEvent_MotionPromptHide = 52,
};

// A subtitle's completion callback: the finished subtitle, whether it ran to its end,
// and the sender's data.
typedef void (*PFNFlashSubtitleCallback)(TSubtitle* subtitle, bool bCompleted, void* data);

struct FlashEvent {
  // A record without an id reaches every receiver and is ignored by all.
  static constexpr int32_t kNoEvent = -1;

  FlashEvent() = default;
  explicit FlashEvent(EFlashEventType type) : eType(type) {}

  int32_t eType = kNoEvent;
  bool bFlag = false;
  int32_t nValue1 = 0;
  int32_t nValue2 = 0;
  int32_t nValue3 = 0;
  float fValue1 = 0.0f;
  float fValue2 = 0.0f;
  float fValue3 = 0.0f;  // never read
  const char* pszText1 = nullptr;
  const char* pszText2 = nullptr;
  const char* pszText3 = nullptr;
  const char* pszText4 = nullptr;
  const char* pszText5 = nullptr;
  void* pObject1 = nullptr;
  void* pObject2 = nullptr;
  PFNFlashSubtitleCallback pfnCallback = nullptr;
  void* pCallbackData = nullptr;
};
