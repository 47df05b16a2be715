/*
 * Reads one pod archive's header, entry table and name table into memory and finds entries by
 * binary search. mount resolves the disc file and opens it, readArchive loads and checks the
 * tables, and sortEntries puts them in the order find relies on. In hash mode the names are
 * replaced by hashes and the name table is freed, so such a pod can be searched but not listed. A
 * failure while reading goes through fail, which drops what was loaded so far. The entries' data
 * stays on disc; describeEntry only tells where it lies.
 */
#include "io/PodFile.h"

#include "core/CString.h"
#include "core/Heap.h"
#include "core/MessageList.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/codecs/CodecFactory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char* const kErrorUnknown = "(Unknown error)";
const char* const kErrorCorrupt = "File is corrupt";
const char* const kErrorIO = "I/O Error accessing file, or file is corrupt";
const char* const kErrorMemory = "Out of memory";

// Reads a fixed text field, always ending in a zero.
bool readText(CInStream& stream, char* text) {
  if (stream.read(text, kPodTextSize) != kPodTextSize) return false;
  text[kPodTextSize - 1] = 0;
  return true;
}

// Fills consecutive 32-bit fields starting at words, so the members that callers pass as a run
// must stay adjacent and in archive order.
bool readWords(CInStream& stream, int32_t* words, int count) {
  for (int i = 0; i < count; ++i) {
    if (!readBinary(stream, &words[i])) return false;
  }
  return true;
}

}  // namespace

int fileEntryCmpFuncByNameString(const fileEntryStruct& a, const fileEntryStruct& b, const char* nameTable) {
  return __qev_stricmp(nameTable + a.name, nameTable + b.name);
}

// Compares instead of subtracting, since the difference of two hashes can overflow. The values are
// signed here and in find; both must agree.
int fileEntryCmpFuncByNameHash(const fileEntryStruct& a, const fileEntryStruct& b) {
  return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

CPodFile::CPodFile(bool bHashMode)
    : m_nVersion(0), m_nTime(0), m_nPriority(kPodUnmountedPriority), m_nValue96(kPodUnmountedPriority),
      m_bHashMode(bHashMode), m_oPhysical{-1}, m_nEntries(0), m_poEntries(nullptr), m_szNameTable(nullptr),
      m_nNameTableSize(0), m_nEntryTableOffset(0), m_nValue92(0), m_nRecordCount(0), m_nNameTableEnd(0),
      m_nRecordsEnd(0) {
  m_szName[0] = 0;
  m_szNextPod[0] = 0;
  for (auto& text : m_szTexts) text[0] = 0;
}

CPodFile::~CPodFile() { dismount(); }

// Frees the tables and returns to the unmounted state. It also clears the name and version, so
// those have to be set after it runs, not before.
void CPodFile::dismount() {
  ourFree(m_poEntries);
  ourFree(m_szNameTable);
  m_poEntries = nullptr;
  m_szNameTable = nullptr;
  m_nNameTableSize = 0;
  m_szName[0] = 0;
  for (auto& text : m_szTexts) text[0] = 0;
  m_nVersion = 0;
  m_nEntries = 0;
  m_nValue92 = 0;
  m_nRecordCount = 0;
  m_nPriority = kPodUnmountedPriority;
  m_nValue96 = kPodUnmountedPriority;
}

// Returns false so that callers can clean up, report and leave in one statement; a null error
// drops the text.
bool CPodFile::fail(const char* key, char* error) {
  dismount();
  if (error != nullptr) snprintf(error, kPodErrorSize, "%s", messageLookup(key));
  return false;
}

bool CPodFile::mount(const char* podName, char* error) {
  if (error != nullptr) snprintf(error, kPodErrorSize, "%s", messageLookup(kErrorUnknown));
  dismount();
  SFileInfo info;
  info.setName(nullptr, podName);
  if (!getLocalFileInfo(&info)) return fail("File not found", error);
  CInStreamFile stream;
  if (!stream.open(info, eFileModeBinary)) {
    // Written directly rather than through fail, because this text includes the path; dismount has
    // already run above.
    if (error != nullptr) snprintf(error, kPodErrorSize, "%s '%s'", messageLookup("Unable to open file"), info.physicalName);
    return false;
  }
  if (!readArchive(stream, error)) return false;
  // Stored only now because readArchive dismounts first, which would clear the name again.
  snprintf(m_szName, sizeof m_szName, "%s", info.physicalName);
  m_nTime = info.time;
  m_oPhysical = info.physical;
  return true;
}

// The chain of conditions reads the fields in file order and stops at the first short read.
// m_nVersion must already be set, since only version 500 and up carries the name of the next pod.
bool CPodFile::readHeader(CInStream& stream) {
  int32_t unused[2];  // the magic, then a value not used
  return readWords(stream, unused, 2) && readText(stream, m_szTexts[0]) && readWords(stream, &m_nEntries, 1) &&
         readWords(stream, &m_nValue92, 1) && readWords(stream, &m_nValue96, 1) &&
         readWords(stream, &m_nPriority, 1) && readText(stream, m_szTexts[1]) && readText(stream, m_szTexts[2]) &&
         readWords(stream, &m_nEntryTableOffset, 1) && readWords(stream, unused, 1) &&
         readWords(stream, &m_nNameTableSize, 1) && readWords(stream, &m_nRecordCount, 1) &&
         readWords(stream, unused, 2) && (m_nVersion < 500 || readText(stream, m_szNextPod));
}

bool CPodFile::readEntries(CInStream& stream) {
  for (int i = 0; i < m_nEntries; ++i) {
    fileEntryStruct& entry = m_poEntries[i];
    int32_t unused[2];
    if (!readWords(stream, &entry.name, 3)) return false;
    if (m_nVersion >= 400) {
      if (!readWords(stream, &entry.uncompressedSize, 2)) return false;
    } else {
      // Older archives store neither value, so the entry is described as uncompressed with equal
      // sizes.
      entry.uncompressedSize = entry.size;
      entry.compression = 0;
    }
    if (!readWords(stream, unused, 2)) return false;
  }
  return true;
}

// Every name must start inside the table and the table must end its last name, so no
// lookup reads past it; every entry's bytes must lie inside the pod file.
bool CPodFile::entriesFitTheFile(int length) const {
  // Lookups compare names as terminated strings; a table without a final zero would let them run
  // past its end.
  if (m_nNameTableSize > 0 && m_szNameTable[m_nNameTableSize - 1] != 0) return false;
  for (int i = 0; i < m_nEntries; ++i) {
    const fileEntryStruct& entry = m_poEntries[i];
    if (entry.name < 0 || entry.name >= m_nNameTableSize) return false;
    if (entry.offset < 0 || entry.size < 0 || entry.uncompressedSize < 0) return false;
    // Added in 64 bits, as two large 32-bit values could wrap to a small sum and pass. A negative
    // length skips this test.
    if (length >= 0 && static_cast<int64_t>(entry.offset) + entry.size > length) return false;
    if (entry.compression < 0 || entry.compression >= kNumCompressionTypes) return false;
  }
  return true;
}

// The order must match the comparison in find, or its binary search misses entries. Sorting is
// stable, so equal keys keep their archive order.
void CPodFile::sortEntries() {
  fileEntryStruct* first = m_poEntries;
  fileEntryStruct* last = m_poEntries + m_nEntries;
  if (!m_bHashMode) {
    const char* names = m_szNameTable;
    std::stable_sort(first, last, [names](const fileEntryStruct& a, const fileEntryStruct& b) {
      return fileEntryCmpFuncByNameString(a, b, names) < 0;
    });
    return;
  }
  for (int i = 0; i < m_nEntries; ++i) {
    // From here on name holds a hash instead of an offset into the name table, so checks on the
    // offsets have to be done before sorting.
    m_poEntries[i].name = static_cast<int32_t>(computeStringHashIgnoreCase(m_szNameTable + m_poEntries[i].name, 0));
  }
  ourFree(m_szNameTable);
  m_szNameTable = nullptr;
  std::stable_sort(first, last, [](const fileEntryStruct& a, const fileEntryStruct& b) {
    return fileEntryCmpFuncByNameHash(a, b) < 0;
  });
}

bool CPodFile::readArchive(CInStream& stream, char* error) {
  if (error != nullptr) snprintf(error, kPodErrorSize, "%s", messageLookup(kErrorUnknown));
  dismount();
  unsigned char magic[4];
  // Goes back to the start because readHeader reads the magic again as its first word.
  if (stream.read(magic, 4) != 4 || !stream.seek(0, 0)) return fail(kErrorIO, error);
  if (memcmp(magic, "POD", 3) != 0 || magic[3] < '3' || magic[3] > '5') return fail(kErrorCorrupt, error);
  // The digit character gives the version: '4' becomes 400.
  m_nVersion = (magic[3] - '0') * 100;
  m_szNextPod[0] = 0;
  if (!readHeader(stream)) return fail(kErrorIO, error);
  if (m_nEntries < 0 || m_nEntries > kPodMaxEntries) return fail(kErrorCorrupt, error);
  // A name takes at least its terminator, and the table may average at most 256 bytes per entry:
  // 10 entries allow 10 to 2560 bytes. With no entries the table must be empty.
  if (m_nNameTableSize < m_nEntries || static_cast<int64_t>(m_nNameTableSize) > 256LL * m_nEntries) {
    return fail(kErrorCorrupt, error);
  }
  // The tables must lie inside the file before anything is allocated for them.
  int length = stream.getLength();
  // Seven 32-bit words per entry from version 400 on, five before; this must agree with what
  // readEntries consumes.
  int entrySize = m_nVersion >= 400 ? 28 : 20;
  // For version 400 with 100 entries at offset 1000 and 1500 bytes of names, the end is 1000 +
  // 2800 + 1500 = 5300. The 64-bit sum cannot wrap before it is compared with the length.
  int64_t tablesEnd = static_cast<int64_t>(m_nEntryTableOffset) + static_cast<int64_t>(entrySize) * m_nEntries +
                      m_nNameTableSize;
  if (m_nEntryTableOffset < 0 || (length >= 0 && tablesEnd > length)) return fail(kErrorCorrupt, error);

  if (m_nEntries > 0) {
    m_poEntries = static_cast<fileEntryStruct*>(ourMalloc2(m_nEntries * static_cast<int>(sizeof(fileEntryStruct))));
    if (m_poEntries == nullptr) return fail(kErrorMemory, error);
  }
  if (!stream.seek(m_nEntryTableOffset, 0) || !readEntries(stream)) return fail(kErrorIO, error);
  if (m_nNameTableSize > 0) {
    m_szNameTable = static_cast<char*>(ourMalloc2(m_nNameTableSize));
    if (m_szNameTable == nullptr) return fail(kErrorMemory, error);
    // No seek is needed: the names follow the last entry directly, where readEntries left the
    // stream.
    if (stream.read(m_szNameTable, m_nNameTableSize) != m_nNameTableSize) return fail(kErrorIO, error);
  }
  m_nNameTableEnd = static_cast<int32_t>(tablesEnd);
  // Unsigned arithmetic keeps the result defined even when a large record count makes it wrap.
  m_nRecordsEnd = static_cast<int32_t>(static_cast<uint32_t>(m_nNameTableEnd) +
                                       static_cast<uint32_t>(kPodRecordSize) * static_cast<uint32_t>(m_nRecordCount));
  if (!stream.ok()) return fail(kErrorIO, error);
  // Must precede sortEntries, which follows the name offsets that are checked here.
  if (!entriesFitTheFile(length)) return fail(kErrorCorrupt, error);
  sortEntries();
  return true;
}

// Halves the range until the key is met; an empty pod starts with high at -1 and returns -1 at
// once. In hash mode equal hashes count as a match, as there are no names left to compare. When
// several entries share a key, the one the halving lands on is returned.
int CPodFile::find(const char* name) const {
  int low = 0;
  int high = m_nEntries - 1;
  int32_t hash = m_bHashMode ? static_cast<int32_t>(computeStringHashIgnoreCase(name, 0)) : 0;
  while (low <= high) {
    int middle = (low + high) / 2;
    const fileEntryStruct& entry = m_poEntries[middle];
    int order = m_bHashMode ? (hash < entry.name ? -1 : hash > entry.name ? 1 : 0)
                            : __qev_stricmp(name, m_szNameTable + entry.name);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

// Null in hash mode, so callers test the mode before they use the result as text.
const char* CPodFile::getEntryName(int index) const {
  return m_bHashMode || m_szNameTable == nullptr ? nullptr : m_szNameTable + m_poEntries[index].name;
}

int CPodFile::getMemoryUsage() const {
  // An estimate: 20 bytes per entry, plus each name with its terminator when names are kept. Ten
  // entries in hash mode add 200 bytes to the object's own size.
  int bytes = static_cast<int>(sizeof(CPodFile)) + 20 * m_nEntries;
  if (!m_bHashMode) {
    for (int i = 0; i < m_nEntries; ++i) bytes += static_cast<int>(strlen(getEntryName(i))) + 1;
  }
  return bytes;
}

// Points info at the pod's own disc file, with the offset and stored size of the entry inside it.
// The index must come from find or lie below the entry count, as it isn't checked. info->name is
// left alone.
void CPodFile::describeEntry(int index, SFileInfo* info) const {
  const fileEntryStruct& entry = m_poEntries[index];
  snprintf(info->physicalName, sizeof info->physicalName, "%s", m_szName);
  info->offset = entry.offset;
  info->size = entry.size;
  info->uncompressedSize = entry.uncompressedSize;
  info->compression = entry.compression;
  // An entry has no time of its own here; the pod file's time goes into containerTime instead.
  info->time = 0;
  info->containerTime = m_nTime;
  info->source = eFileSourcePod;
  info->physical = m_oPhysical;
}
