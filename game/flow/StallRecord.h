// The record of the spells in which play stood still, for the closing report: the hero lying
// dead (in S_DIE or S_DEAD) until he comes back, a fighter of the level in S_INVALID (the
// state no update has taken him out of yet), and the game paused with no menu or dialog box
// up, so that nothing the player can press takes it on. Every frame presented is noted with
// the time it took; the report gives the longest spell of each in seconds of that time, with
// the frame it began on and, for a fighter, his name. A spell still running as the run ends
// counts to its end.
#pragma once

class CStallRecord {
 public:
  static const int kNameSize = 64;
  // The fighters in S_INVALID followed at once; more in one frame go uncounted.
  static const int kMaxInvalid = 64;

  enum EStall { eHeroDead = 0, eInvalid = 1, ePausedWithoutMenu = 2, eStallCount = 3 };

  CStallRecord();

  // A new run: no frame noted yet.
  void vReset();
  // The frame nFrame just presented, fSeconds long: whether the hero lies dead and whether
  // the game is paused with nothing up to take it on; then each fighter seen in S_INVALID
  // in it (poWho tells one from another and is never followed), and its end.
  void vBeginFrame(int nFrame, float fSeconds, bool bHeroDead, bool bPausedWithoutMenu);
  void vNoteInvalid(const void* poWho, const char* szName);
  void vEndFrame();
  // The three, reading the game's hero, pause, menus and its enabled fighters.
  void vNoteGameFrame(int nFrame, float fSeconds);

  // The longest spell of each (seconds, 0 when none), the frame it began on (-1 when none)
  // and, for eInvalid, the fighter's name.
  float fLongest(EStall e) const { return m_afLongest[e]; }
  int nLongestFrom(EStall e) const { return m_anLongestFrom[e]; }
  const char* szLongestInvalid() const { return m_szLongestInvalid; }

  // The closing report's line, without its line break.
  void vFormat(char* szOut, int nSize) const;

 private:
  struct SInvalid {
    const void* poWho;
    float fStart;
    int nFrom;
  };

  // The hero's and the pause's spells go on or end.
  void vFollow(EStall e, bool bHolds);
  // A spell begun at fStart on frame nFrom holds to now: the longest yet?
  bool bTakeLongest(EStall e, float fStart, int nFrom);

  float m_fNow;
  int m_nFrame;
  float m_fFrameStart;
  float m_afStart[eStallCount];
  int m_anFrom[eStallCount];
  bool m_abHolding[eStallCount];
  float m_afLongest[eStallCount];
  int m_anLongestFrom[eStallCount];
  char m_szLongestInvalid[kNameSize];
  // Those followed since earlier frames, and those seen in this one.
  SInvalid m_aoInvalid[kMaxInvalid];
  int m_nInvalid;
  SInvalid m_aoInvalidNow[kMaxInvalid];
  int m_nInvalidNow;
};

extern CStallRecord gStallRecord;
