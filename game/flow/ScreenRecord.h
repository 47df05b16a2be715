// The record of what a frame draws over the scene that a player reads or looks at: the
// boxes of the texts and panels of the HUD, the messages, the dialog boxes and the menus
// (the title's and those shown in play), and the frames in which two of them were drawn
// over each other, for the closing report (a text under another, or under a panel that is
// not its own box, or running out of its own, cannot be read). The frame's drawers note
// their boxes while the frame is open, in the order the frame's pixels get them; closing
// it compares them. A veil over the whole screen (a menu's dimming, a tint) puts what was
// drawn before it behind: the picture a menu stands on, which may lie hidden under the
// menu's opaque panels but must not read through what else the menu draws over it.
#pragma once

#include <atomic>

class CTaggedTextParser;

class CScreenRecord {
 public:
  static const int kNameSize = 96;
  static const int kMaxBoxes = 384;

  enum EKind { eText = 0, ePanel = 1 };

  // One thing drawn, in the window's pixels. Its owner is the part of a picture it belongs
  // to (a movie's clip, a message slot, a dialog box), its whole the picture (the movie, or
  // the owner again): a panel is the box of what it holds of the same whole.
  struct SBox {
    EKind eKind;
    float fLeft, fTop, fRight, fBottom;
    char szName[kNameSize];  // a text: what it says; a panel: what it is
    const void* poOwner;
    const void* poWhole;
    bool bOpaque;  // a panel nothing shows through
    int nLayer;    // set when noted: how many veils lie under it
  };

  CScreenRecord();

  // A new run: no frame counted yet.
  void vReset();
  // Boxes are noted only between the two, on the thread drawing the frame; the vector-UI
  // kit's drawing goes to the record between them.
  void vOpenFrame();
  // bShown: whether the frame shows what was drawn (not blanked, not faded out).
  void vCloseFrame(bool bShown);
  bool bOpen() const { return m_bOpen; }
  void vNote(const SBox& box);
  // The box of a text or a panel, its name, its owner, its whole and whether it is opaque (SBox).
  void vNoteBox(EKind eKind, const char* szName, float fLeft, float fTop, float fRight, float fBottom,
                const void* poOwner, const void* poWhole, bool bOpaque);
  // A text or a panel, its owner its whole.
  void vNoteText(const char* szText, float fLeft, float fTop, float fRight, float fBottom, const void* poOwner);
  void vNotePanel(const char* szWhat, float fLeft, float fTop, float fRight, float fBottom, const void* poOwner,
                  bool bOpaque);
  // A placed tagged text, by the box its elements cover (nothing without any).
  void vNoteText(const char* szText, const CTaggedTextParser& placed, const void* poOwner);
  // A veil over the whole screen: what follows is compared only with what follows.
  void vNoteVeil() { ++m_nLayer; }

  // Whether the two were drawn over each other: their boxes meet, and they are not two
  // shapes of one owner, nor a panel of a whole holding the other of the same whole (its
  // box or background), nor one text and its shadow. Across a veil the later must not be an
  // opaque panel, which hides what lies under it.
  static bool bOverEachOther(const SBox& a, const SBox& b);

  // Frames since the reset in which two were drawn over each other, and in the first of
  // them the two named for the report (two texts when two texts met, else a text and a
  // panel, else two panels), each quoted when a text.
  int nFrames() const { return m_nFrames; }
  const char* szFirst(int i) const { return m_aszFirst[i]; }

 private:
  // How telling a pair is for the report: two texts before a text on a panel before two panels.
  static int nPairRank(const SBox& a, const SBox& b);
  // Whether an opaque panel drawn over the veil above the earlier box i, and before the later
  // box j, hides the whole of where the two meet.
  bool bHiddenBetween(int i, int j) const;
  static void vDescribe(const SBox& box, char* out, int size);

  // Read by whichever thread draws the kit's movies (the loading screen's too).
  std::atomic<bool> m_bOpen;
  int m_nLayer;
  int m_nBoxes;
  SBox m_aoBoxes[kMaxBoxes];
  int m_nFrames;
  char m_aszFirst[2][kNameSize + 16];
};

extern CScreenRecord gScreenRecord;
