// One mounted pod archive: a disc file holding many named entries, stored as is or
// compressed. Mounting reads the header, the entry table and the name table, checks every
// count and offset against the file, and sorts the entries so that find is a halving
// search. In name mode the names stay in memory (wildcard searches need them); in hash
// mode only each name's case-blind hash is kept.
//
// Any failure leaves the pod dismounted, with a localised error text (messageLookup) in
// the caller's buffer of kPodErrorSize bytes.
#pragma once
#include "io/FileInfo.h"
#include <cstdint>

class CInStream;

const int kPodErrorSize = 512;
const int kPodTextSize = 80;
const int kPodMaxEntries = 9999999;
const int kPodUnmountedPriority = 1000;
const int kPod3HeaderSize = 288;
const int kPod5HeaderSize = 368;
const int kPodRecordSize = 264;

// An entry in memory: five words. name is the offset of the name in the name table, or in
// hash mode the name's hash.
struct fileEntryStruct {
  int32_t name;
  int32_t size;              // stored bytes
  int32_t offset;            // from the start of the pod file
  int32_t uncompressedSize;
  int32_t compression;       // ECompressionType
};

// Sort orders of the two modes: names case-blind, hashes as signed numbers.
int fileEntryCmpFuncByNameString(const fileEntryStruct& a, const fileEntryStruct& b, const char* nameTable);
int fileEntryCmpFuncByNameHash(const fileEntryStruct& a, const fileEntryStruct& b);

class CPodFile {
 public:
  explicit CPodFile(bool bHashMode = false);
  ~CPodFile();
  CPodFile(const CPodFile&) = delete;
  CPodFile& operator=(const CPodFile&) = delete;

  // Mounts the named pod, found through the disc resolver alone.
  bool mount(const char* podName, char* error);
  // Reads the archive from a stream standing at its first byte (mount opens the disc file
  // and comes here). The stream's length bounds every table and entry.
  bool readArchive(CInStream& stream, char* error);
  // Frees the tables; the next-pod name stays.
  void dismount();
  // The index of the named entry (any letter case), or -1.
  int find(const char* name) const;

  int getVersion() const { return m_nVersion; }
  const char* getName() const { return m_szName; }
  const char* getNextPodName() const { return m_szNextPod; }
  const char* getText(int index) const { return m_szTexts[index]; }
  int getPriority() const { return m_nPriority; }
  bool isHashMode() const { return m_bHashMode; }
  int getEntryCount() const { return m_nEntries; }
  const fileEntryStruct& getEntry(int index) const { return m_poEntries[index]; }
  // The entry's name; null in hash mode.
  const char* getEntryName(int index) const;
  // Bytes the archive keeps in memory: the record, 20 per entry, the names in name mode.
  int getMemoryUsage() const;
  // Fills info (all but its name) from an entry, as the pod resolver describes it.
  void describeEntry(int index, SFileInfo* info) const;

 private:
  bool fail(const char* key, char* error);
  bool readHeader(CInStream& stream);
  bool readEntries(CInStream& stream);
  bool entriesFitTheFile(int length) const;
  void sortEntries();

  int m_nVersion;
  char m_szName[kFileNameSize];
  int32_t m_nTime;
  char m_szTexts[3][kPodTextSize];
  char m_szNextPod[kPodTextSize];
  int32_t m_nPriority;
  int32_t m_nValue96;
  bool m_bHashMode;
  SPhysicalFileInfo m_oPhysical;
  int32_t m_nEntries;
  fileEntryStruct* m_poEntries;
  char* m_szNameTable;
  int32_t m_nNameTableSize;
  int32_t m_nEntryTableOffset;
  int32_t m_nValue92;
  int32_t m_nRecordCount;
  int32_t m_nNameTableEnd;
  int32_t m_nRecordsEnd;
};
