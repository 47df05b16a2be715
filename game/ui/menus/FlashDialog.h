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
  void vHandleEvent(const FlashEvent& event, GFxMovieView* movieView);

  static int m_eCurrentDialog;
};
