// Timed subtitle text for the audio track of a streaming cinematic. A set is a ".subb"
// file of subtitles, each with its text in 13 languages and its start and end on the
// audio's time line; only the text of the language the cache was set up for is kept.
// Sets are shared through CSubtitleCache; a cinematic holds one through an instance.
#pragma once

#include "core/Array.h"
#include "core/String.h"

class CInStream;
class CStrList;

extern const char* const kSubtitleDirectory;  // "data\\subtitle"

class CSubtitleSet {
 public:
  static const int kVersion = 3;
  static const int kLanguageCount = 13;

  struct SSubtitle {
    DynamicString m_aszTexts[kLanguageCount];  // only the cache's language is filled
    float m_fStartTime;                        // seconds on the audio's time line
    float m_fEndTime;
  };

  CSubtitleSet();
  ~CSubtitleSet();

  // Reads "data\subtitle\<name>.subb". False with "CSubtitleSet - unable to open file %s"
  // when the file does not open or does not read; the set then has no name.
  bool load(const char* name, String& error, CStrList& warnings);
  // Reads the format from the stream's position. A version other than 3 is fatal; a
  // count the stream cannot hold or data that ends early gives false with the reason.
  bool loadBinary(CInStream& stream, String& error);
  // Subtitles and name gone.
  void destroy();

  const char* getName() const { return m_name; }
  void setName(const char* name) { m_name = name; }
  int getCount() const { return m_subtitles.n(); }
  const SSubtitle& getSubtitle(int index) const { return m_subtitles[index]; }

  DynamicString m_name;  // empty for a set whose load failed
  Array<SSubtitle> m_subtitles;
  int m_cacheSlot;
  int m_refCount;  // instances holding the set
};

// One holder of a cached set, with the subtitle current at the last update.
class CSubtitleSetInstance {
 public:
  CSubtitleSetInstance() : m_nCurrent(-1), m_poSet(nullptr) {}
  ~CSubtitleSetInstance() { freeMemory(); }
  CSubtitleSetInstance(const CSubtitleSetInstance&) = delete;
  CSubtitleSetInstance& operator=(const CSubtitleSetInstance&) = delete;

  // Holds the set of that name, from the cache or loaded into it; true when one is held.
  bool cache(const char* name, String& error, CStrList& warnings);
  // Lets go of the set; no current subtitle.
  void freeMemory();
  // The first subtitle with start <= time < end becomes current (-1 for none); true when
  // that changed. False without a set.
  bool update(float time);
  // The current subtitle's text in the cache's language, its duration to duration when
  // given; null (duration 0) without a current subtitle, null without a set.
  const char* getCurrentText(float* duration) const;

  int getCurrentIndex() const { return m_nCurrent; }
  const CSubtitleSet* getSet() const { return m_poSet; }

 private:
  int m_nCurrent;
  CSubtitleSet* m_poSet;
};
