// The record of what a frame draws over the scene: which two boxes are drawn over each other
// (a banner over a notice, a menu's dialog over a text, two texts) and which are not (a text on
// its own box, a text and its shadow, the shapes of one picture, boxes that only touch, a
// menu's opaque panels over the paused picture behind its veil), and how the frames are counted and the
// first pair named for the closing report.
#include "game/flow/ScreenRecord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Owners standing for a movie's clips, message slots and dialog boxes.
const int kBanner = 0, kBannerText = 1, kBannerMovie = 2, kNotice = 3, kNoticeText = 4, kNoticeMovie = 5;
const int kMessage = 6, kDialog = 7, kOther = 8;
const int kOwners[9] = {};

CScreenRecord::SBox box(CScreenRecord::EKind eKind, const char* szName, float fLeft, float fTop, float fRight,
                        float fBottom, int nOwner, int nWhole) {
  CScreenRecord::SBox b;
  b.eKind = eKind;
  b.fLeft = fLeft;
  b.fTop = fTop;
  b.fRight = fRight;
  b.fBottom = fBottom;
  std::snprintf(b.szName, sizeof b.szName, "%s", szName);
  b.poOwner = &kOwners[nOwner];
  b.poWhole = &kOwners[nWhole];
  b.bOpaque = false;
  b.nLayer = 0;
  return b;
}

// The panel, nothing showing through it.
CScreenRecord::SBox opaque(CScreenRecord::SBox panel) {
  panel.bOpaque = true;
  return panel;
}

const CScreenRecord::EKind kText = CScreenRecord::eText, kPanel = CScreenRecord::ePanel;

struct SPair {
  const char* szCase;
  CScreenRecord::SBox oFirst, oSecond;
  bool bOver;
};

TEST(ScreenRecordTest, TellsWhatIsDrawnOverWhat) {
  const SPair pairs[] = {
      // The level's title band over a notice's text and over the notice's own box.
      {"a banner over a notice", box(kPanel, "band", 0, 12, 640, 76, kBanner, kBannerMovie),
       box(kText, "Relic found", 260, 70, 380, 90, kNoticeText, kNoticeMovie), true},
      {"a banner over a notice's box", box(kPanel, "band", 0, 12, 640, 76, kBanner, kBannerMovie),
       box(kPanel, "contextText", 133, 64, 507, 148, kNotice, kNoticeMovie), true},
      // A menu's dialog over a screen's text, whichever is drawn first.
      {"a dialog over a text", box(kText, "Orb Magnet", 107, 220, 464, 250, kNoticeText, kNoticeMovie),
       box(kPanel, "_level0.dialog", 133, 150, 507, 310, kDialog, kOther), true},
      {"a text over a dialog", box(kPanel, "_level0.dialog", 133, 150, 507, 310, kDialog, kOther),
       box(kText, "Orb Magnet", 107, 220, 464, 250, kNoticeText, kNoticeMovie), true},
      {"two texts", box(kText, "Attack", 530, 114, 596, 128, kOther, kOther),
       box(kText, "Wave 6 cleared", 84, 84, 556, 117, kMessage, kMessage), true},
      // A picture's own box holds its texts; a text running out of it is over what it meets.
      {"a dialog's own text on its box", box(kPanel, "dialog box Damaged", 32, 24, 608, 456, kDialog, kDialog),
       box(kText, "Damaged", 250, 44, 390, 70, kDialog, kDialog), false},
      {"a notice's text on its box", box(kPanel, "contextText", 133, 64, 507, 148, kNotice, kNoticeMovie),
       box(kText, "Relic found", 260, 70, 380, 90, kNoticeText, kNoticeMovie), false},
      {"a notice's text out of its box", box(kPanel, "contextText", 133, 64, 507, 148, kNotice, kNoticeMovie),
       box(kText, "The challenge is on", 82, 75, 555, 89, kNoticeText, kNoticeMovie), true},
      {"a box holding another picture's text", box(kPanel, "contextText", 133, 64, 507, 148, kNotice, kNoticeMovie),
       box(kText, "Wave 1", 260, 70, 380, 90, kMessage, kMessage), true},
      // The shapes of one owner make one picture; a text drawn twice is it and its shadow.
      {"two shapes of one clip", box(kPanel, "shard", 0, 4, 14, 14, kOther, kOther),
       box(kPanel, "shard", 2, 2, 12, 6, kOther, kOther), false},
      {"a text and its shadow", box(kText, "Relic found", 260, 70, 380, 90, kNoticeText, kNoticeMovie),
       box(kText, "Relic found", 261, 71, 381, 91, kNoticeText, kNoticeMovie), false},
      {"two texts of one clip", box(kText, "Relic found", 260, 70, 380, 90, kNoticeText, kNoticeMovie),
       box(kText, "Concept art unlocked", 270, 80, 420, 100, kNoticeText, kNoticeMovie), true},
      // Boxes that only touch (or meet by rounding) are apart.
      {"touching", box(kPanel, "band", 0, 12, 640, 76, kBanner, kBannerMovie),
       box(kPanel, "contextText", 133, 76, 507, 148, kNotice, kNoticeMovie), false},
      {"meeting by a rounding", box(kPanel, "band", 0, 12, 640, 76.4f, kBanner, kBannerMovie),
       box(kPanel, "contextText", 133, 76, 507, 148, kNotice, kNoticeMovie), false},
      {"meeting by a pixel", box(kPanel, "band", 0, 12, 640, 77, kBanner, kBannerMovie),
       box(kPanel, "contextText", 133, 76, 507, 148, kNotice, kNoticeMovie), true},
      {"side by side", box(kText, "Wave", 10, 10, 100, 30, kMessage, kMessage),
       box(kText, "HITS", 100, 10, 200, 30, kOther, kOther), false},
  };
  for (const SPair& pair : pairs) {
    EXPECT_EQ(CScreenRecord::bOverEachOther(pair.oFirst, pair.oSecond), pair.bOver) << pair.szCase;
    EXPECT_EQ(CScreenRecord::bOverEachOther(pair.oSecond, pair.oFirst), pair.bOver) << pair.szCase << ", swapped";
  }
}

class CScreenRecordFrames : public ::testing::Test {
 protected:
  void frame(const CScreenRecord::SBox* boxes, int count, bool bShown = true, int veilAfter = -1) {
    m_oRecord.vOpenFrame();
    for (int i = 0; i < count; ++i) {
      m_oRecord.vNote(boxes[i]);
      if (i == veilAfter) m_oRecord.vNoteVeil();
    }
    m_oRecord.vCloseFrame(bShown);
  }
  CScreenRecord m_oRecord;
};

TEST_F(CScreenRecordFrames, CountsFramesAndNamesTheFirstFramesMostTellingPair) {
  // The notice and its text, then the title band over both with its title over the text.
  const CScreenRecord::SBox bannerOverNotice[] = {
      box(kPanel, "contextText", 133, 64, 507, 148, kNotice, kNoticeMovie),
      box(kText, "Relic found", 260, 70, 380, 90, kNoticeText, kNoticeMovie),
      box(kPanel, "_level17.missionTitleBar.band", 0, 12, 640, 76, kBanner, kBannerMovie),
      box(kText, "The Gallery", 146, 50, 492, 75, kBannerText, kBannerMovie)};
  const CScreenRecord::SBox clear[] = {box(kText, "Wave 1", 100, 84, 540, 117, kMessage, kMessage),
                                       box(kPanel, "contextText", 133, 164, 507, 248, kNotice, kNoticeMovie)};
  frame(clear, 2);
  EXPECT_EQ(m_oRecord.nFrames(), 0);
  frame(bannerOverNotice, 4);
  frame(bannerOverNotice, 3);
  EXPECT_EQ(m_oRecord.nFrames(), 2) << "a frame counts once, however many meet in it";
  // Of the first frame's pairs the two texts are named, before a text under a panel.
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "\"Relic found\"");
  EXPECT_EQ(std::string(m_oRecord.szFirst(1)), "\"The Gallery\"");
  // A frame blanked or faded out shows nothing, and nothing is noted outside a frame.
  frame(bannerOverNotice, 4, false);
  m_oRecord.vNote(bannerOverNotice[0]);
  m_oRecord.vNote(bannerOverNotice[2]);
  EXPECT_EQ(m_oRecord.nFrames(), 2);
  m_oRecord.vReset();
  EXPECT_EQ(m_oRecord.nFrames(), 0);
  frame(bannerOverNotice, 3);
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "\"Relic found\"") << "a text under a panel before two panels";
  EXPECT_EQ(std::string(m_oRecord.szFirst(1)), "panel _level17.missionTitleBar.band");
  const CScreenRecord::SBox panels[] = {bannerOverNotice[0], bannerOverNotice[2]};
  m_oRecord.vReset();
  frame(panels, 2);
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "panel contextText");
  EXPECT_EQ(std::string(m_oRecord.szFirst(1)), "panel _level17.missionTitleBar.band");
}

// A menu's veil over the whole screen puts the paused picture behind it: a message under the
// menu may lie hidden under the menu's opaque panels, but read through a panel that lets it
// through, or under a text of the menu, it is drawn over them; the dialog over the menu's own
// text is drawn over it.
TEST_F(CScreenRecordFrames, AVeilPutsWhatIsUnderItBehindItsOpaquePanels) {
  const CScreenRecord::SBox message = box(kText, "Wave 4 cleared", 200, 330, 440, 360, kMessage, kMessage);
  const CScreenRecord::SBox menu = box(kPanel, "screens.movie0.container", 77, 20, 563, 292, kNotice, kNoticeMovie);
  const CScreenRecord::SBox menuText = box(kText, "Orb Magnet", 107, 200, 464, 240, kNoticeText, kNoticeMovie);
  const CScreenRecord::SBox dialog = box(kPanel, "dialog", 133, 300, 507, 460, kDialog, kOther);
  const CScreenRecord::SBox underMenu[] = {message, menu, menuText, opaque(dialog)};
  frame(underMenu, 4);
  EXPECT_EQ(m_oRecord.nFrames(), 1);
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "\"Wave 4 cleared\"") << "without the veil";
  m_oRecord.vReset();
  frame(underMenu, 4, true, 0);
  EXPECT_EQ(m_oRecord.nFrames(), 0) << "the message is hidden behind the menu's veil and its opaque dialog";
  const CScreenRecord::SBox throughPanel[] = {message, menu, menuText, dialog};
  frame(throughPanel, 4, true, 0);
  EXPECT_EQ(m_oRecord.nFrames(), 1) << "read through the dialog's panel";
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "\"Wave 4 cleared\"");
  EXPECT_EQ(std::string(m_oRecord.szFirst(1)), "panel dialog");
  // A list's text over the message: on its opaque panel the message is hidden; on a panel
  // covering only part of where the two meet it still reads through beside it.
  const CScreenRecord::SBox listText = box(kText, "Mission Details", 180, 320, 420, 350, kNoticeText, kNoticeMovie);
  const CScreenRecord::SBox list = box(kPanel, "scrollingList", 180, 130, 460, 356, kNotice, kNoticeMovie);
  const struct {
    const char* szCase;
    CScreenRecord::SBox oList;
    int nFrames;
  } lists[] = {{"on its opaque panel", opaque(list), 0},
               {"on its panel that lets the message through", list, 1},
               {"on an opaque panel that stops short of it", opaque(box(kPanel, "scrollingList", 180, 130, 460, 340,
                                                                          kNotice, kNoticeMovie)),
                1}};
  for (const auto& c : lists) {
    m_oRecord.vReset();
    const CScreenRecord::SBox boxes[] = {message, c.oList, listText};
    frame(boxes, 3, true, 0);
    EXPECT_EQ(m_oRecord.nFrames(), c.nFrames) << c.szCase;
  }
  m_oRecord.vReset();
  const CScreenRecord::SBox bareText[] = {message, listText};
  frame(bareText, 2, true, 0);
  EXPECT_EQ(m_oRecord.nFrames(), 1) << "a menu's text with no panel under it, over the message";
  m_oRecord.vReset();
  const CScreenRecord::SBox dialogOverText[] = {message, menu, menuText,
                                                opaque(box(kPanel, "dialog", 100, 220, 507, 380, kDialog, kOther))};
  frame(dialogOverText, 4, true, 0);
  EXPECT_EQ(m_oRecord.nFrames(), 1);
  EXPECT_EQ(std::string(m_oRecord.szFirst(0)), "\"Orb Magnet\"");
  EXPECT_EQ(std::string(m_oRecord.szFirst(1)), "panel dialog");
}

}  // namespace
