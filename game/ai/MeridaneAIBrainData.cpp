/*
 * Turns one brain's binary record into an SAIBrainData: an action count, a default action, then
 * each action's name and numbers followed by its conditions and its weight adjusts. Counts are
 * checked against the bytes left before memory is taken for them, so a damaged count fails early.
 * Condition names become the manager's row numbers during the read, so the manager must know its
 * conditions first. A failed read frees what was built and leaves the reason in the caller's
 * string.
 */
#include "game/ai/MeridaneAIBrainData.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "game/ai/MeridaneAIManager.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "sdk/os/OS.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

const char kBrainDataChannel[] = "AI";

// The fewest bytes a record can take: a name is at least its zero byte.
const int kMinActionBytes = 1 + 6 * 4;
// The zero byte of the name, the expected result and the value: 9 bytes. An action's minimum of 25
// likewise covers four floats and two counts.
const int kMinConditionBytes = 1 + 2 * 4;
const int kWeightAdjustBytes = 2 * 4;

// The caller owns the copy and frees it with delete[]. A null text is copied as an empty name, so
// a null result can only mean that memory ran out.
char* copyName(const char* text) {
  const size_t length = std::strlen(text != nullptr ? text : "");
  char* copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) std::memcpy(copy, text != nullptr ? text : "", length + 1);
  return copy;
}

// One brain file being read: every read is checked, and the first failure is warned about
// once, kept as the reason and ends the brain. Every warning names the file.
class CBrainReader {
 public:
  // The names and the reason are held by pointer and reference, not copied, so they must outlive
  // the reader.
  CBrainReader(CInStream& stream, const char* szName, const char* szFile, String& why)
      : m_stream(stream), m_szName(szName), m_szFile(szFile != nullptr ? szFile : ""), m_why(why) {}

  bool bInt(int& value) {
    int32_t word = 0;
    // The caller's value is left untouched when the read fails.
    if (!readBinary(m_stream, &word)) return bFail("the file ends early");
    value = word;
    return true;
  }
  bool bFloat(float& value) {
    float word = 0.0f;
    if (!readBinary(m_stream, &word)) return bFail("the file ends early");
    // Infinities are refused as well. A NaN let through here would make the weight comparisons of
    // the brain come out false.
    if (!std::isfinite(word)) return bFail("a value is not a number");
    value = word;
    return true;
  }
  // A zero-terminated name of at most kMeridaneAIMaxNameLength characters.
  bool bName(char (&name)[kMeridaneAIMaxNameLength + 1]) {
    // Reads one byte more than the longest name, leaving room for its zero.
    for (int i = 0; i <= kMeridaneAIMaxNameLength; ++i) {
      char c = 0;
      if (m_stream.read(&c, 1) != 1) return bFail("the file ends early");
      name[i] = c;
      if (c == 0) return true;
    }
    // Keeps the buffer a valid string even though the name is refused.
    name[kMeridaneAIMaxNameLength] = 0;
    return bFail("a name is too long");
  }
  // Whether what follows, at least bytes long, fits in the bytes left; a stream that cannot
  // tell its length is trusted to the reads. The count names the records in the warning.
  bool bRoomFor(int64_t bytes, const char* what, int count) {
    const int left = streamBytesLeft(m_stream);
    if (left < 0 || bytes <= left) return true;
    m_why.printf("CMeridaneAIManager::vReadFile_Binary(%s): %s %d exceed the file (in %s)", m_szName, what, count,
                 m_szFile);
    return bWarn();
  }
  bool bFail(const char* reason) {
    // A later failure returns false quietly, so the first reason is not overwritten. The result is
    // always false, which lets callers return the call directly.
    if (m_bWarned) return false;
    m_why.printf("CMeridaneAIManager::vReadFile_Binary(%s): %s (in %s)", m_szName, reason, m_szFile);
    return bWarn();
  }
  // A count below 0 where a list follows: the list cannot be found, so nothing after it
  // can be read in its place. The brain is refused.
  bool bNegativeCount(const char* szAction, const char* szCount, int count) {
    m_why.printf("SAIAction::vInitialize(%s): %s OOB: %d (in %s)", szAction, szCount, count, m_szFile);
    return bWarn();
  }
  const char* szFile() const { return m_szFile; }

 private:
  bool bWarn() {
    REDTEXT(kBrainDataChannel, "%s\n", static_cast<const char*>(m_why));
    m_bWarned = true;
    return false;
  }

  CInStream& m_stream;
  const char* m_szName;
  const char* m_szFile;
  String& m_why;
  bool m_bWarned = false;
};

// nActionsRead is the brain's full action count, not the number read so far, so an adjust may name
// an action that comes later in the file.
bool bReadAction(CBrainReader& reader, const char* szBrain, const CMeridaneAIManager& manager, int nActionsRead,
                 SAIAction& action) {
  char name[kMeridaneAIMaxNameLength + 1];
  float fMax = 0.0f, fInitial = 0.0f, fCost = 0.0f, fRegrowth = 0.0f;
  int nConditions = 0, nWeightAdjusts = 0;
  // The order of this chain is the order in the file, and it stops at the first read that fails.
  if (!reader.bName(name) || !reader.bFloat(fMax) || !reader.bFloat(fInitial) || !reader.bFloat(fCost) ||
      !reader.bFloat(fRegrowth) || !reader.bInt(nConditions) || !reader.bInt(nWeightAdjusts))
    return false;
  if (nConditions < 0) return reader.bNegativeCount(name, "nConditions", nConditions);
  if (nWeightAdjusts < 0) return reader.bNegativeCount(name, "nWeightAdjusts", nWeightAdjusts);
  // Widened before multiplying: 300,000,000 conditions need 2,700,000,000 bytes, more than a
  // 32-bit int can hold.
  const int64_t conditionBytes = static_cast<int64_t>(nConditions) * kMinConditionBytes;
  const int64_t adjustBytes = static_cast<int64_t>(nWeightAdjusts) * kWeightAdjustBytes;
  // The adjusts follow the conditions, so the second test asks for both lists together: 2
  // conditions and 3 adjusts need at least 18 + 24 = 42 bytes.
  if (!reader.bRoomFor(conditionBytes, "conditions", nConditions) ||
      !reader.bRoomFor(conditionBytes + adjustBytes, "weight adjusts", nWeightAdjusts))
    return false;
  action.vInitialize(name, fMax, fInitial, fCost, fRegrowth, nConditions, nWeightAdjusts);
  // vInitialize returns nothing; when an allocation fails it frees everything, and the null name
  // shows it.
  if (action.m_pszAction == nullptr) return reader.bFail("out of memory");
  for (int i = 0; i < action.m_nConditions; ++i) {
    SAICondition& condition = action.m_paoCondition[i];
    int nExpected = 0;
    // The name buffer can be reused because the action already holds its own copy.
    if (!reader.bName(name) || !reader.bInt(nExpected) || !reader.bFloat(condition.m_fValue)) return false;
    // Looked up once here so that decisions work with row numbers. The brain tests the row's range
    // when it uses it.
    condition.m_nCondition = manager.nGetCondition(name);
    condition.m_bExpected = nExpected != 0;
  }
  for (int i = 0; i < action.m_nWeightAdjusts; ++i) {
    SAIWeightAdjust& adjust = action.m_paoWeightAdjust[i];
    if (!reader.bInt(adjust.m_nAction) || !reader.bFloat(adjust.m_fValue)) return false;
    // An index past the brain's actions would write outside the weights of the deciding
    // brain: the adjust is dropped.
    if (adjust.m_nAction < -1 || adjust.m_nAction >= nActionsRead) {
      REDTEXT(kBrainDataChannel,
              "SAIAction::vInitialize(%s): weight adjust of %s names action %d outside 0-%d; dropped (in %s)\n", szBrain,
              action.m_pszAction, adjust.m_nAction, nActionsRead - 1, reader.szFile());
      // The entry stays in the list with -1, which the brain skips. A file may also hold -1
      // itself, and that passes without a warning.
      adjust.m_nAction = -1;
    }
  }
  return true;
}

}  // namespace

void SAIAction::vInitialize(const char* szName, float fWeightMax, float fWeightInitial, float fUseCost,
                            float fRegrowth, int nConditions, int nWeightAdjusts) {
  const char* shown = szName != nullptr ? szName : "";
  // Filling an action twice would leak its arrays, so a used one is refused and keeps its
  // contents. vFree makes it ready again.
  if (m_pszAction != nullptr) {
    REDTEXT(kBrainDataChannel, "SAIAction::vInitialize(%s): m_pszAction already initialized\n", shown);
    return;
  }
  if (m_paoCondition != nullptr) {
    REDTEXT(kBrainDataChannel, "SAIAction::vInitialize(%s): m_paoCondition already initialized\n", shown);
    return;
  }
  if (m_paoWeightAdjust != nullptr) {
    REDTEXT(kBrainDataChannel, "SAIAction::vInitialize(%s): m_paoWeightAdjust already initialized\n", shown);
    return;
  }
  if (nConditions < 0 || nWeightAdjusts < 0) {
    if (nConditions < 0) REDTEXT(kBrainDataChannel, "SAIAction::vInitialize(%s): nConditions OOB: %d\n", shown, nConditions);
    if (nWeightAdjusts < 0)
      REDTEXT(kBrainDataChannel, "SAIAction::vInitialize(%s): nWeightAdjusts OOB: %d\n", shown, nWeightAdjusts);
    // One negative count empties both lists, but the action is still set up with its name and
    // weights.
    nConditions = 0;
    nWeightAdjusts = 0;
  }
  m_fWeightMax = fWeightMax;
  // An action cannot start above its maximum: 1.5 with a maximum of 1 starts at 1.
  m_fWeightInitial = fWeightInitial < fWeightMax ? fWeightInitial : fWeightMax;
  m_fUseCost = fUseCost;
  m_fRegrowth = fRegrowth;
  m_pszAction = copyName(szName);
  if (nConditions > 0) m_paoCondition = new (std::nothrow) SAICondition[nConditions];
  if (nWeightAdjusts > 0) m_paoWeightAdjust = new (std::nothrow) SAIWeightAdjust[nWeightAdjusts];
  if (m_pszAction == nullptr || (nConditions > 0 && m_paoCondition == nullptr) ||
      (nWeightAdjusts > 0 && m_paoWeightAdjust == nullptr)) {
    // All or nothing: no action is left with a name but without one of its lists.
    vFree();
    return;
  }
  // The counts are set last, once the arrays exist, so a loop over them cannot reach a null array.
  m_nConditions = nConditions;
  m_nWeightAdjusts = nWeightAdjusts;
}

void SAIAction::vFree() {
  delete[] m_pszAction;
  delete[] m_paoCondition;
  delete[] m_paoWeightAdjust;
  m_pszAction = nullptr;
  m_paoCondition = nullptr;
  m_paoWeightAdjust = nullptr;
  // The counts go to 0 with the arrays, so loops over a freed action do nothing.
  m_nConditions = 0;
  m_nWeightAdjusts = 0;
}

void SAIBrainData::vInitialize(const char* szName, int nActions) {
  const char* shown = szName != nullptr ? szName : "";
  if (m_pszName != nullptr) {
    REDTEXT(kBrainDataChannel, "SAIBrainData::vInitialize(%s): m_pszName already initialized\n", shown);
    return;
  }
  if (m_paoAction != nullptr) {
    REDTEXT(kBrainDataChannel, "SAIBrainData::vInitialize(%s): m_paoAction already initialized\n", shown);
    return;
  }
  m_pszName = copyName(szName);
  if (nActions < 0) {
    REDTEXT(kBrainDataChannel, "SAIBrainData::vInitialize(%s): nActions OOB: %d\n", shown, nActions);
    nActions = 0;
  }
  // The brain's weights and flags are fixed arrays of this length, so a larger count would index
  // past them. bReadAIBrainData refuses such a count before it gets here.
  if (nActions > MERIDANEAI_MAXACTIONSPERBRAIN) nActions = MERIDANEAI_MAXACTIONSPERBRAIN;
  if (nActions > 0) m_paoAction = new (std::nothrow) SAIAction[nActions];
  // Stays 0 when the allocation fails; the caller notices because it differs from the count it
  // asked for.
  m_nActions = m_paoAction != nullptr ? nActions : 0;
}

void SAIBrainData::vFree() {
  delete[] m_pszName;
  delete[] m_paoAction;
  m_pszName = nullptr;
  m_paoAction = nullptr;
  m_nActions = 0;
  // Back to no default, since the index would point into freed actions.
  m_nDefaultAction = -1;
}

// When two actions share a name the first one is found. An empty name matches nothing, so an
// action without a name cannot be looked up.
int SAIBrainData::nGetAction(const char* szName) const {
  if (szName == nullptr || szName[0] == '\0') return -1;
  for (int i = 0; i < m_nActions; ++i)
    if (m_paoAction[i].m_pszAction != nullptr && __qev_stricmp(m_paoAction[i].m_pszAction, szName) == 0) return i;
  return -1;
}

// out must be empty on entry, because vInitialize refuses to replace existing contents. On success
// it holds the whole brain, and each failure after vInitialize passes through vFree.
bool bReadAIBrainData(CInStream& stream, const char* szName, const char* szFile, const CMeridaneAIManager& manager,
                      SAIBrainData& out, String& why) {
  CBrainReader reader(stream, szName, szFile, why);
  int nActions = 0;
  if (!reader.bInt(nActions)) return false;
  // A count below 0 or past what a brain holds is no brain this game can play whole: one
  // read as no actions, or as its first ones, would stand idle or choose among the wrong.
  if (nActions < 0 || nActions > MERIDANEAI_MAXACTIONSPERBRAIN) {
    char reason[96];
    snprintf(reason, sizeof reason, "action count %d outside 0-%d", nActions, MERIDANEAI_MAXACTIONSPERBRAIN);
    return reader.bFail(reason);
  }
  // Tested before allocating: 4 actions need at least 100 bytes.
  if (nActions > 0 && !reader.bRoomFor(static_cast<int64_t>(nActions) * kMinActionBytes, "actions", nActions))
    return false;
  out.vInitialize(szName, nActions);
  if (out.m_pszName == nullptr || (nActions > 0 && out.m_nActions != nActions)) {
    out.vFree();
    return reader.bFail("out of memory");
  }
  int nDefault = -1;
  // The default index precedes the actions in the file, so it is read here and judged after them.
  bool bOk = reader.bInt(nDefault);
  for (int i = 0; bOk && i < out.m_nActions; ++i) bOk = bReadAction(reader, szName, manager, out.m_nActions, out.m_paoAction[i]);
  if (!bOk) {
    out.vFree();
    return false;
  }
  // A bad default is not fatal, unlike a failed read: the brain is kept without one. With 5
  // actions, 0 to 4 are accepted, -1 means none and 5 is warned about.
  if (nDefault < -1 || nDefault >= out.m_nActions) {
    REDTEXT(kBrainDataChannel, "CMeridaneAIManager::vReadFile_Binary(%s): default action %d outside 0-%d; none (in %s)\n",
            szName, nDefault, out.m_nActions - 1, reader.szFile());
    nDefault = -1;
  }
  out.m_nDefaultAction = nDefault;
  return true;
}
