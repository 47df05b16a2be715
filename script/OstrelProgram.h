// One compiled program loaded from its text object file ("<name>.ostrel" in "world")
// into the script machine's shared code and data memory. Created and owned by
// OstrelVirtualMachine's program list.
//
// Object files come from the disc: every field is checked at the door. A load that fails
// unloads the program (with anything that names it as parent) and deletes it: after a
// false result the pointer is gone and a second createProgram and load starts afresh.
#pragma once

#include "core/String.h"
#include "script/OstrelThread.h"

class CDialogDatabase;
class CInStream;
struct OstrelExport;

const int kOstrelMaxStaticDestructors = 256;

// A location read from the FIXUPS section.
struct OstrelLinkageFixup {
  int codeAddress;  // relative to the program's code start
  bool b16Bit;
  const char* symbol;
};

class OstrelProgram {
 public:
  OstrelProgram();
  virtual ~OstrelProgram();
  OstrelProgram(const OstrelProgram&) = delete;
  OstrelProgram& operator=(const OstrelProgram&) = delete;

  // Opens the file; "Can't open '%s'" when it cannot, else loadFromStream.
  virtual bool load(String& error);
  virtual bool loadFromStream(CInStream& stream, String& error);
  virtual bool loadDialogDatabase(String& error);
  // Tears the program down: its threads, static destructors, strings, special variables,
  // exports, then its memory blocks.
  virtual void freeMemory();

  bool allocVmMemory(String& error);
  bool applyOneFixup(const OstrelLinkageFixup& fixup, String& error, const OstrelExport& symbol) const;
  bool runInitializationFunction(String& error);
  FastString getInitFunctionName(bool bWithPrototype) const;
  FastString getDataSegmentLinkageFixupName() const;

  const char* getName() const { return m_szName; }
  const char* getParentName() const { return m_szParentName; }
  int getIndex() const { return m_nIndex; }
  int getCodeStart() const { return m_nCodeStart; }
  int getCodeSize() const { return m_nCodeSize; }
  int getDataStart() const { return m_nDataStart; }
  int getDataSize() const { return m_nDataSize; }
  int getStringCount() const { return m_nStringCount; }
  CDialogDatabase* getDialogDatabase() const { return m_poDialogDatabase; }
  bool containsCodeAddress(int address) const {
    return m_nCodeStart > 0 && address >= m_nCodeStart && address < m_nCodeStart + m_nCodeSize;
  }

  // The static destructor stack (CTR/DTR of variables in the program's data).
  bool pushStaticDestructor(const OstrelDestructorStackEntry& entry);
  bool popStaticDestructor(OstrelDestructorStackEntry& entry);

 private:
  friend class OstrelVirtualMachine;

  class CLoader;
  void unloadAfterFailure();

  char m_szName[256];
  char m_szParentName[256];
  int m_nIndex;
  int m_nCodeStart;
  int m_nCodeSize;
  int m_nDataStart;
  int m_nDataSize;
  int m_nStringCount;
  CDialogDatabase* m_poDialogDatabase;
  OstrelDestructorStackEntry m_staticDestructorStack[kOstrelMaxStaticDestructors];
  int m_nStaticDestructorCount;
};
