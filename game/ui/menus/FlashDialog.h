// The menus' dialog: a question the container movie shows over the screens, with up to
// three buttons. The screens open and close it through dialog events; the id of the
// dialog that is open is known to everyone (0: none).
#pragma once

struct FlashEvent;
class GFxMovieView;

class FlashDialog {
 public:
  FlashDialog();
  virtual ~FlashDialog() = default;

  // Open (store the id, clear every controller slot's kit input, show it), close (ask the
  // movie to close it) and closed (no dialog). Other events are not the dialog's.
  // Opening logs the question ("Menu dialog <text>") in the player's language.
  void vHandleEvent(const FlashEvent& event, GFxMovieView* movieView);
  // Logs the answer to the open dialog, the button of its index: "Menu dialog answered
  // <button>".
  static void vLogAnswer(int button);

  static constexpr int kMaxButtons = 3;
  static constexpr int kButtonTextSize = 64;
  static int m_eCurrentDialog;
  // The text keys of the open dialog's buttons (empty for none).
  static char m_aszButtons[kMaxButtons][kButtonTextSize];
};
