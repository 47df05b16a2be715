/*
 * Turns dialog events into calls on the container movie and keeps the open dialog's id and button
 * keys in statics. Both are stored before the movie is asked to show the dialog, so a later answer
 * index can be matched to its text. A close event only asks the movie; the id goes back to 0 on
 * the closed event.
 */
#include "game/ui/menus/FlashDialog.h"

#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "game/ui/menus/UILocalization.h"
#include "kits/vectorui/GFxMovieView.h"
#include "sdk/os/OS.h"

#include <cstdio>

int FlashDialog::m_eCurrentDialog = 0;
char FlashDialog::m_aszButtons[FlashDialog::kMaxButtons][FlashDialog::kButtonTextSize] = {};

namespace {

// Screens leave the texts of missing buttons null; the movie gets an empty text, which it
// shows as no button.
const char* dialogText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

FlashDialog::FlashDialog() { m_eCurrentDialog = 0; }

void FlashDialog::vHandleEvent(const FlashEvent& event, GFxMovieView* movieView) {
  switch (event.eType) {
    case eFlashEvent_DialogOpen:
      m_eCurrentDialog = event.nValue1;
      // The event carries bare pointers, so the keys are copied for vLogAnswer; snprintf cuts a
      // key to 63 characters.
      snprintf(m_aszButtons[0], kButtonTextSize, "%s", dialogText(event.pszText3));
      snprintf(m_aszButtons[1], kButtonTextSize, "%s", dialogText(event.pszText4));
      snprintf(m_aszButtons[2], kButtonTextSize, "%s", dialogText(event.pszText5));
      OSReport("Menu dialog %s\n", gUILocalization.getTaggedLocalizedString(dialogText(event.pszText2)));
      if (gScaleform != nullptr)
        for (int slot = 0; slot < CScaleformGFx::kControllerSlots; ++slot) gScaleform->clearControllerInput(slot);
      if (movieView != nullptr)
        movieView->Invoke("_root.vOpenDialog", "%s, %s, %s, %s, %s, %d", dialogText(event.pszText1),
                          dialogText(event.pszText2), dialogText(event.pszText3), dialogText(event.pszText4),
                          dialogText(event.pszText5), event.nValue2);
      break;
    case eFlashEvent_DialogClose:
      // The id stays set here, which keeps input from the screens until the movie reports the
      // dialog closed.
      if (movieView != nullptr) movieView->Invoke("_root.vCloseDialog", "");
      break;
    case eFlashEvent_DialogClosed:
      m_eCurrentDialog = 0;
      break;
    default:
      break;
  }
}

void FlashDialog::vLogAnswer(int button) {
  // An index outside 0 to 2 takes the path of an empty button: 3 logs "no button (3)".
  const char* text = button >= 0 && button < kMaxButtons ? m_aszButtons[button] : "";
  if (text[0] == 0) {
    OSReport("Menu dialog answered with no button (%d)\n", button);
    return;
  }
  OSReport("Menu dialog answered %s\n", gUILocalization.getTaggedLocalizedString(text));
}
