/*
 * Reads subtitle sets from binary data and tracks which subtitle is current for a holder. An
 * instance asks the cache for a set by name and loads from disk only on a miss; load opens the
 * file and hands it to loadBinary, which package chunks use directly. Once cache has succeeded,
 * update takes the audio time and getCurrentText returns the matching text. Holding is a plain
 * count on the shared set, raised in cache and lowered in freeMemory.
 */
#include "framework/subtitles/SubtitleSet.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "framework/subtitles/SubtitleCache.h"
#include "io/InStream.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "io/FileInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

const char* const kSubtitleDirectory = "data\\subtitle";

namespace {

// The smallest stored subtitle: 13 empty texts of 4 bytes and the two times.
const int kSubtitleMinRecordBytes = CSubtitleSet::kLanguageCount * 4 + 8;

bool subtitleReadWord(CInStream& stream, void* word) { return stream.read(word, 4) == 4; }

// One zero-terminated text padded to a multiple of 4 bytes with its terminator; kept in
// out when given. False when the stream ends first.
bool subtitleReadText(CInStream& stream, DynamicString* out) {
  char chunk[257];
  int length = 0;
  int total = 0;
  for (;;) {
    const int c = stream.getChar();
    if (c < 0) return false;
    ++total;
    if (c == 0) break;
    if (!out) continue;
    chunk[length++] = static_cast<char>(c);
    if (length == 256) {
      chunk[length] = 0;
      *out += chunk;
      length = 0;
    }
  }
  if (out && length > 0) {
    chunk[length] = 0;
    *out += chunk;
  }
  // The total includes the terminator: "abc" takes 4 bytes and no padding, "abcd" takes 5 and
  // skips 3 more. Without the skip the next field would be read from the wrong offset.
  for (; total % 4 != 0; ++total)
    if (stream.getChar() < 0) return false;
  return true;
}

}  // namespace

// ---- Sets -----------------------------------------------------------------------------------

CSubtitleSet::CSubtitleSet() : m_cacheSlot(-1), m_refCount(0) {}

CSubtitleSet::~CSubtitleSet() { destroy(); }

void CSubtitleSet::destroy() {
  m_subtitles.n(0);
  m_subtitles.allocate(0);
  m_name.empty();
}

bool CSubtitleSet::loadBinary(CInStream& stream, String& error) {
  destroy();
  int32_t version = 0;
  if (!subtitleReadWord(stream, &version)) {
    error = "CSubtitleSet::loadBinary - the file ends before its version";
    return false;
  }
  if (version != kVersion) GTFO("CSubtitleSet::loadBinary - Bad version %d must be %d", version, kVersion);
  skipAssetBuildDependencyList(stream);
  int32_t count = 0;
  if (!subtitleReadWord(stream, &count)) {
    error = "CSubtitleSet::loadBinary - the file ends before its subtitle count";
    return false;
  }
  // The count comes from the file: one the data cannot hold is refused before anything
  // is sized by it.
  const int length = stream.getLength();
  // A record takes at least 60 bytes, so a count of 3 with 170 bytes left is refused. The product
  // is 64-bit because a large count would overflow an int.
  const int position = stream.tell();
  const bool bKnownRest = length >= 0 && position >= 0 && length >= position;
  if (count < 0 || (bKnownRest && static_cast<int64_t>(count) * kSubtitleMinRecordBytes > length - position)) {
    error.printf("CSubtitleSet::loadBinary - bad subtitle count %d", count);
    return false;
  }
  const int language = CSubtitleCache::language;
  for (int i = 0; i < count; ++i) {
    // Growing one record at a time ties memory to the data actually read, which matters when the
    // stream's length is unknown and the count could not be checked.
    m_subtitles.n(i + 1);
    SSubtitle& subtitle = m_subtitles[i];
    bool bOk = true;
    // Texts in the other languages are still read, without output, to move the stream past them.
    for (int l = 0; l < kLanguageCount && bOk; ++l)
      bOk = subtitleReadText(stream, l == language ? &subtitle.m_aszTexts[l] : nullptr);
    bOk = bOk && subtitleReadWord(stream, &subtitle.m_fStartTime) && subtitleReadWord(stream, &subtitle.m_fEndTime);
    if (!bOk) {
      error.printf("CSubtitleSet::loadBinary - the file ends in subtitle %d of %d", i, count);
      destroy();
      return false;
    }
  }
  return true;
}

bool CSubtitleSet::load(const char* name, String& error, CStrList& warnings) {
  destroy();
  if (!name) name = "";
  // The flag is cleared just for the open and read, and put back on success and failure alike.
  const uint8_t bShouldNotHitTheDisk = gShouldNotHitTheDisk;
  gShouldNotHitTheDisk = 0;
  char fileName[kMaxPath];
  snprintf(fileName, sizeof(fileName), "%s", name);
  changeExtension(fileName, ".subb");
  CInStreamFile file;
  bool bOk = file.open(kSubtitleDirectory, fileName, eFileModeBinary);
  if (bOk) {
    DynamicString readError;
    bOk = loadBinary(file, readError);
    file.close();
  }
  gShouldNotHitTheDisk = bShouldNotHitTheDisk;
  if (!bOk) {
    error.printf("CSubtitleSet - unable to open file %s", name);
    return false;
  }
  // Set last, so find cannot return a set whose load failed. The name is kept as given, not as the
  // ".subb" file name, and lookups must use that form.
  m_name = name;
  return true;
}

// ---- Instances ------------------------------------------------------------------------------

bool CSubtitleSetInstance::cache(const char* name, String& error, CStrList& warnings) {
  freeMemory();
  if (!name) name = "";
  if (CSubtitleSet* cached = CSubtitleCache::find(name)) {
    ++cached->m_refCount;
    m_poSet = cached;
    return true;
  }
  CSubtitleSet* set = CSubtitleCache::allocFromCache(error);
  if (!set) return false;
  // Held before loading, since a compaction deletes any set whose count is zero.
  ++set->m_refCount;
  if (!set->load(name, error, warnings)) {
    // The failed set stays in its slot, nameless and unheld, until the next compaction.
    --set->m_refCount;
    return false;
  }
  m_poSet = set;
  return true;
}

void CSubtitleSetInstance::freeMemory() {
  // Only the count drops; caching the same name again finds the set without a reload until a
  // compaction removes it.
  if (m_poSet) --m_poSet->m_refCount;
  m_poSet = nullptr;
  m_nCurrent = -1;
}

bool CSubtitleSetInstance::update(float time) {
  if (!m_poSet) return false;
  int current = -1;
  for (int i = 0; i < m_poSet->getCount(); ++i) {
    const CSubtitleSet::SSubtitle& subtitle = m_poSet->getSubtitle(i);
    // The end is exclusive: with subtitles from 2.0 to 4.0 and 4.0 to 6.0, time 4.0 selects the
    // second. Where ranges overlap, the lower index wins.
    if (subtitle.m_fStartTime <= time && time < subtitle.m_fEndTime) {
      current = i;
      break;
    }
  }
  if (current == m_nCurrent) return false;
  m_nCurrent = current;
  return true;
}

const char* CSubtitleSetInstance::getCurrentText(float* duration) const {
  if (!m_poSet) return nullptr;
  if (m_nCurrent < 0 || m_nCurrent >= m_poSet->getCount()) {
    if (duration) *duration = 0.0f;
    return nullptr;
  }
  const CSubtitleSet::SSubtitle& subtitle = m_poSet->getSubtitle(m_nCurrent);
  if (duration) *duration = subtitle.m_fEndTime - subtitle.m_fStartTime;
  const int language = CSubtitleCache::language;
  // A language outside the 13 texts gives an empty string, not null, so the caller can still tell
  // that a subtitle is current.
  if (language < 0 || language >= CSubtitleSet::kLanguageCount) return "";
  return subtitle.m_aszTexts[language];
}
