/*
 * Loads a text object file into the script machine's shared code and data memory, links it, runs
 * its initialization function, and takes it all away again on unload or failure. The nested
 * CLoader reads the version and the two sizes, has allocVmMemory reserve the blocks, then takes
 * the sections in the order the file gives them. Fixups patch words already copied into code
 * memory with symbols already exported, so both must come earlier. Errors travel as a message plus
 * false, and loadFromStream then undoes the load through unloadAfterFailure, after which the
 * program object may be gone.
 */
#include "script/OstrelProgram.h"

#include "core/CString.h"
#include "core/DialogDatabase.h"
#include "core/Fatal.h"
#include "framework/GlobalVarTable.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "io/TextStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const int kLineSize = 512;  // 511 characters and the terminator
const int kObjectFileVersion = 1;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The 0x20 bit turns an upper-case letter into lower case, so 'A' and 'a' both give 10. The
// character must have passed isHexDigit.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
const char* skipBlanks(const char* text) {
  while (isBlank(*text)) ++text;
  return text;
}

// One to eight hex digits.
bool parseHex(const char*& cursor, uint32_t& value) {
  int digits = 0;
  value = 0;
  while (isHexDigit(*cursor)) {
    // A ninth digit is an error, leading zeros included, so no high digit is silently shifted out.
    if (++digits > 8) return false;
    value = value << 4 | static_cast<uint32_t>(hexValue(*cursor++));
  }
  return digits > 0;
}

// An optional sign and one to nine decimal digits.
bool parseDecimal(const char*& cursor, int& value) {
  bool bNegative = *cursor == '-';
  if (*cursor == '-' || *cursor == '+') ++cursor;
  int digits = 0;
  int64_t result = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    // Ten digits at most keep the 64-bit sum from overflowing. The range is tested after the sign
    // is applied, so -2147483648 passes and 2147483648 does not.
    if (++digits > 10) return false;
    result = result * 10 + (*cursor++ - '0');
  }
  if (digits == 0) return false;
  result = bNegative ? -result : result;
  if (result < INT32_MIN || result > INT32_MAX) return false;
  value = static_cast<int>(result);
  return true;
}

// A symbol between double quotes (no escapes), into a buffer of kLineSize.
bool parseQuoted(const char*& cursor, char* symbol) {
  if (*cursor != '"') return false;
  const char* end = std::strchr(cursor + 1, '"');
  if (!end) return false;
  // The text between the quotes is at least two characters shorter than the line it came from, so
  // it fits the buffer with its terminator.
  int length = static_cast<int>(end - cursor - 1);
  std::memcpy(symbol, cursor + 1, length);
  symbol[length] = 0;
  cursor = end + 1;
  return true;
}

// A kind letter, a blank and a quoted symbol.
bool parseKindAndSymbol(const char*& cursor, char& kind, char* symbol) {
  kind = *cursor;
  // Exactly one space must follow the letter; a tab or a second space fails.
  if (!kind || isBlank(kind) || cursor[1] != ' ') return false;
  cursor += 2;
  return parseQuoted(cursor, symbol);
}

// Files may write the kind in either case; exports are stored and compared in upper case.
char upperKind(char kind) { return static_cast<char>(kind >= 'a' && kind <= 'z' ? kind - 32 : kind); }

}  // namespace

// Reads the object file's header and sections into the program (steps 1 to 3 of a load).
class OstrelProgram::CLoader {
 public:
  // The program needs its name and index before run: the name goes into the data segment's symbol
  // and the index into every export record.
  CLoader(OstrelProgram& program, CInStream& stream, String& error)
      : m_program(program), m_text(stream, 0, kLineSize + 1), m_error(error), m_nLine(0) {}

  bool run();

 private:
  bool readLine();
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool readHeaderNumber(int& value);
  bool readStrings();
  bool readStringLine();
  bool readAssumptions();
  bool readAssumptionLine();
  // Serves the sections whose lines stand alone. Code and fixups have their own loops because they
  // carry a counter or a symbol from line to line.
  bool readLines(const char* endLine, const char* corruptFormat, bool (CLoader::*readOne)());
  bool readExports();
  bool readExportLine();
  bool readCode();
  bool readCodeLine(int& counter);
  bool readFixups();
  // The whole line must match, apart from case, so a trailing blank makes a keyword unknown.
  bool isLine(const char* keyword) const { return __qev_stricmp(m_line, keyword) == 0; }

  OstrelProgram& m_program;
  CInStreamText m_text;
  String& m_error;
  int m_nLine;
  // Overwritten by each readLine; what must outlast a line, such as the current fixup symbol, is
  // copied out.
  char m_line[kLineSize];
};

// Returns false in every case, so that a reader can set the message and leave in one statement.
bool OstrelProgram::CLoader::fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_error.vprintf(format, args);
  va_end(args);
  return false;
}

bool OstrelProgram::CLoader::readLine() {
  // Counted before the read, so a message about a missing line names the place where it was
  // expected.
  ++m_nLine;
  // An empty line reads as the end of the file.
  return m_text.getLine(m_line, kLineSize) > 0;
}

bool OstrelProgram::CLoader::readHeaderNumber(int& value) {
  if (!readLine()) return fail("Corrupt near line %d\n", m_nLine);
  const char* cursor = skipBlanks(m_line);
  // Blanks may surround the number, but anything else on the line is an error.
  if (!parseDecimal(cursor, value) || *skipBlanks(cursor)) return fail("Corrupt near line %d\n", m_nLine);
  return true;
}

bool OstrelProgram::CLoader::run() {
  int version = 0;
  if (!readHeaderNumber(version)) return false;
  if (version != kObjectFileVersion)
    return fail("Incorrect version %d, current version is %d\n", version, kObjectFileVersion);
  if (!readHeaderNumber(m_program.m_nDataSize) || !readHeaderNumber(m_program.m_nCodeSize)) return false;
  // Zero is allowed for both: allocVmMemory then reserves nothing and the start stays at -1.
  if (m_program.m_nDataSize < 0 || m_program.m_nCodeSize < 0) return fail("Corrupt near line %d\n", m_nLine);
  // Must come before the sections, because string and code lines are written straight into the
  // reserved blocks.
  if (!m_program.allocVmMemory(m_error)) return false;
  for (;;) {
    if (!readLine()) return fail("Corrupt near line %d\n", m_nLine);
    bool bRead;
    // The one successful way out. Running out of lines before it is an error, so a file cut short
    // does not load.
    if (isLine("END PROGRAM"))
      return true;
    else if (isLine("BEGIN STRINGS"))
      bRead = readStrings();
    else if (isLine("BEGIN ASSUMPTIONS"))
      bRead = readAssumptions();
    else if (isLine("BEGIN EXPORTS"))
      bRead = readExports();
    else if (isLine("BEGIN CODE"))
      bRead = readCode();
    else if (isLine("BEGIN FIXUPS"))
      bRead = readFixups();
    else
      return fail("Corrupt near line %d\n", m_nLine);
    if (!bRead) return false;
  }
}

// Strings ------------------------------------------------------------------------------------

bool OstrelProgram::CLoader::readLines(const char* endLine, const char* corruptFormat, bool (CLoader::*readOne)()) {
  for (;;) {
    // The format must take exactly one int, the line number. Reaching the end of the file inside a
    // section counts as corrupt.
    if (!readLine()) return fail(corruptFormat, m_nLine);
    if (isLine(endLine)) return true;
    if (!(this->*readOne)()) return false;
  }
}

bool OstrelProgram::CLoader::readStrings() {
  return readLines("END STRINGS", "Corrupt reading STRING near line %d\n", &CLoader::readStringLine);
}

bool OstrelProgram::CLoader::readStringLine() {
  const char* cursor = m_line;
  uint32_t offset;
  if (!parseHex(cursor, offset) || cursor[0] != ' ' || cursor[1] != '"')
    return fail("Corrupt reading STRING near line %d\n", m_nLine);
  cursor += 2;
  // Strings fill the data segment from its start, four bytes a slot and without gaps, so the third
  // one must carry offset 8. freeMemory relies on this packing to find them by count alone.
  uint32_t expected = 4u * static_cast<uint32_t>(m_program.m_nStringCount);
  if (offset != expected)
    return fail("Corrupt reading STRING near line %d.  Address was %x, expected %x\n", m_nLine, offset, expected);
  // As large as the line: an escape takes two characters and yields one, so the text cannot
  // outgrow it.
  char text[kLineSize];
  int length = 0;
  for (;;) {
    char c = *cursor++;
    if (c == 0) return fail("Corrupt reading STRING near line %d\n", m_nLine);
    if (c == '"') break;
    if (c == '\\') {
      char escaped = *cursor++;
      switch (escaped) {
        case 't': c = '\t'; break;
        case 'n': c = '\n'; break;
        case '"': case '\'': case '\\': c = escaped; break;
        case 0: return fail("Corrupt reading STRING near line %d\n", m_nLine);
        default:
          return fail("Corrupt reading STRING near line %d.  Invalid escape sequence \\%c\n", m_nLine, escaped);
      }
    }
    text[length++] = c;
  }
  text[length] = 0;
  // The slot's four bytes must lie inside the program's data. The sum is made in 64 bits so that
  // it cannot wrap.
  if (static_cast<int64_t>(expected) + 4 > m_program.m_nDataSize)
    return fail("Corrupt reading STRING near line %d\n", m_nLine);
  uint8_t* slot = OstrelVirtualMachine::data + m_program.m_nDataStart + expected;
  OstrelVirtualMachine::releaseString(slot);
  OstrelVirtualMachine::assignString(slot, text);
  // Raised only once the slot holds its string, since freeMemory releases exactly this many slots.
  ++m_program.m_nStringCount;
  return true;
}

// Assumptions and exports --------------------------------------------------------------------

bool OstrelProgram::CLoader::readAssumptions() {
  return readLines("END ASSUMPTIONS", "Corrupt reading ASSUMPTION near line %d\n", &CLoader::readAssumptionLine);
}

// Compares a value recorded in the file with the one exported now. If the file says 12 for a size
// that is now 16, the load stops before code built for the old layout can run.
bool OstrelProgram::CLoader::readAssumptionLine() {
  const char* cursor = m_line;
  char kind, symbol[kLineSize];
  int value;
  if (!parseKindAndSymbol(cursor, kind, symbol) || *cursor++ != ' ' || !parseDecimal(cursor, value))
    return fail("Corrupt reading ASSUMPTION near line %d\n", m_nLine);
  // The symbol must have been exported by this point, by a native, another program or an earlier
  // section of this file.
  const OstrelExport* record = OstrelVirtualMachine::findExport(symbol);
  if (!record)
    return fail("Assumption %s=%d at line %d cannot be verified, symbol '%s' not found\n", symbol, value, m_nLine,
                symbol);
  if (record->kind != upperKind(kind) || record->value != value)
    return fail("Script is out of date and must be recompiled.  Assumption %s=%d at line %d failed\n", symbol, value,
                m_nLine);
  return true;
}

bool OstrelProgram::CLoader::readExports() {
  return readLines("END EXPORTS", "Corrupt reading EXPORT near line %d\n", &CLoader::readExportLine);
}

bool OstrelProgram::CLoader::readExportLine() {
  const char* cursor = m_line;
  // Parsed by hand because the value stands between the kind and the symbol here, unlike in
  // assumptions and fixups.
  char kind = *cursor;
  uint32_t value;
  char symbol[kLineSize];
  if (!kind || cursor[1] != ' ') return fail("Corrupt reading EXPORT near line %d\n", m_nLine);
  cursor += 2;
  if (!parseHex(cursor, value) || *cursor++ != ' ' || !parseQuoted(cursor, symbol))
    return fail("Corrupt reading EXPORT near line %d\n", m_nLine);
  // Eight hex digits fill all 32 bits, so FFFFFFFC reads as -4. Member offsets and plain integers
  // may be negative; code, data and sizes may not.
  int relative = static_cast<int>(value);
  int absolute = relative;
  // The value is checked against what the program owns: an export is how other code
  // reaches into it.
  bool bInRange = true;
  switch (upperKind(kind)) {
    case OstrelExport::eKindCode:
      bInRange = relative >= 0 && relative < m_program.m_nCodeSize;
      // Counted in 16-bit words: with the program's code at 100, relative 20 becomes 120 in the
      // shared code memory.
      absolute = m_program.m_nCodeStart + relative;
      break;
    case OstrelExport::eKindData:
      // A byte offset here, and it becomes a script address, not an index. The conversion waits
      // for the check, so no pointer outside the block is formed.
      bInRange = relative >= 0 && relative < m_program.m_nDataSize && relative % 4 == 0;
      if (bInRange)
        absolute = static_cast<int>(
            OstrelVirtualMachine::getScriptAddress(OstrelVirtualMachine::data + m_program.m_nDataStart + relative));
      break;
    case OstrelExport::eKindMember:
      bInRange = relative % 4 == 0;
      break;
    case OstrelExport::eKindSize:
      bInRange = relative >= 0 && relative % 4 == 0;
      break;
    case OstrelExport::eKindInteger:
      break;
    default:
      return fail("Invalid EXPORT code '%c' near line %d\n", kind, m_nLine);
  }
  if (!bInRange) return fail("Corrupt reading EXPORT near line %d\n", m_nLine);
  // The symbol table is shared by all programs, so a name another program has exported is refused
  // too.
  if (OstrelVirtualMachine::findExport(symbol)) return fail("EXPORT '%s' on line %d was multiply defined\n", symbol, m_nLine);
  // Filed under the program's index, by which freeMemory later removes the program's exports
  // together.
  return OstrelVirtualMachine::addExport(m_program.m_nIndex, upperKind(kind), symbol, absolute, &m_error) != nullptr;
}

// Code -----------------------------------------------------------------------------------------

bool OstrelProgram::CLoader::readCode() {
  int counter = 0;
  for (;;) {
    if (!readLine()) return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
    if (isLine("END CODE")) {
      // The counter is in words and must land exactly on the size from the header, so a section
      // with instructions missing is noticed.
      if (counter != m_program.m_nCodeSize) return fail("Premature END CODE near line %d\n", m_nLine);
      return true;
    }
    // This also refuses a code line in a program of size 0, which has no block to copy into.
    if (counter >= m_program.m_nCodeSize) return fail("Expected END CODE near line %d\n", m_nLine);
    if (!readCodeLine(counter)) return false;
  }
}

// Reads one instruction and moves the counter past it. In "00000010: 0986 0008 0005" the word 0986
// is a MOV (6) with destination mode 3 and source modes 2 and 0. Those take 1 + 1 + 0 operand
// words, so the line has three words and the next must start at 00000013.
bool OstrelProgram::CLoader::readCodeLine(int& counter) {
  const char* cursor = m_line;
  uint32_t address, words[1];
  bool bRead = parseHex(cursor, address);
  cursor = skipBlanks(cursor);
  bRead = bRead && *cursor++ == ':';
  cursor = skipBlanks(cursor);
  if (!bRead || !parseHex(cursor, words[0]) || words[0] > 0xFFFF)
    return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
  // The printed address adds no information, but it catches a line that was lost, repeated or
  // moved.
  if (address != static_cast<uint32_t>(counter))
    return fail("Expected CODE address %08X but read %08X near line %d\n", counter, address, m_nLine);
  int count = 1;
  // The shifts 7, 10 and 13 pick the modes of the destination, first source and second source.
  for (int which = 0; which < 3; ++which) count += ostrelOperandWords((words[0] >> (7 + 3 * which)) & 7);
  // Without this check the last instruction could spill over into the code of a neighbouring
  // program.
  if (counter + count > m_program.m_nCodeSize)
    return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
  uint16_t instruction[7] = {static_cast<uint16_t>(words[0])};  // a word and up to three 2-word operands
  for (int word = 1; word < count; ++word) {
    uint32_t value;
    if (!isBlank(*cursor)) return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
    cursor = skipBlanks(cursor);
    if (!parseHex(cursor, value) || value > 0xFFFF)
      return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
    instruction[word] = static_cast<uint16_t>(value);
  }
  // More words than the modes ask for is as wrong as fewer.
  if (*skipBlanks(cursor)) return fail("Corrupt reading CODE address %08X near line %d\n", counter, m_nLine);
  std::memcpy(OstrelVirtualMachine::code + m_program.m_nCodeStart + counter, instruction, count * sizeof(uint16_t));
  counter += count;
  return true;
}

// Fixups -------------------------------------------------------------------------------------

bool OstrelProgram::CLoader::readFixups() {
  bool bHaveSymbol = false;
  OstrelExport symbolExport = {};
  char symbol[kLineSize] = {0};
  for (;;) {
    if (!readLine()) return fail("Corrupt reading FIXUP near line %d\n", m_nLine);
    if (isLine("END FIXUPS")) return true;
    const char* cursor = m_line;
    // A symbol line sets the current symbol, and the '@' lines after it name the places to patch
    // with it. "@1A" patches the two words at hex 1A as one 32-bit value, "@1A.16" only the single
    // word there.
    if (*cursor != '@') {
      char kind;
      if (!parseKindAndSymbol(cursor, kind, symbol)) return fail("Corrupt reading FIXUP near line %d\n", m_nLine);
      kind = upperKind(kind);
      const OstrelExport* record = OstrelVirtualMachine::findExport(symbol);
      // Tested on the symbol line itself, so an undefined symbol fails the load even if no address
      // follows.
      if (!record) return fail("'%s' referenced but not defined at line %d\n", symbol, m_nLine);
      if (record->kind != kind) {
        char exportedKind[2] = {static_cast<char>(record->kind), 0};
        return fail("'%s' referenced as type '%c', but not exported as '%s' line %d\n", symbol, kind, exportedKind,
                    m_nLine);
      }
      // Kept as a copy, so the address lines that follow do not depend on the table's own record.
      symbolExport = *record;
      bHaveSymbol = true;
      continue;
    }
    ++cursor;
    uint32_t address;
    int width = 32;
    bool bRead = parseHex(cursor, address);
    if (bRead && *cursor == '.') {
      ++cursor;
      bRead = parseDecimal(cursor, width);
    }
    if (!bRead || !bHaveSymbol || (width != 16 && width != 32))
      return fail("Corrupt reading FIXUP near line %d\n", m_nLine);
    // The fixup borrows the local symbol buffer for its messages and must not be kept. An address
    // above 7FFFFFFF turns negative here, and applyOneFixup refuses it.
    OstrelLinkageFixup fixup = {static_cast<int>(address), width == 16, symbol};
    FastString message;
    if (!m_program.applyOneFixup(fixup, message, symbolExport))
      return fail("%s  (FIXUP error near line %d.)", static_cast<const char*>(message), m_nLine);
  }
}

// The program --------------------------------------------------------------------------------

OstrelProgram::OstrelProgram()
    : m_nIndex(-1), m_nCodeStart(-1), m_nCodeSize(0), m_nDataStart(-1), m_nDataSize(0), m_nStringCount(0),
      m_poDialogDatabase(new CDialogDatabase), m_nStaticDestructorCount(0) {
  m_szName[0] = 0;
  m_szParentName[0] = 0;
  if (!m_poDialogDatabase) GTFO("Out of memory");
}

// Gives back only the dialogue database. Threads, exports and machine memory must already have
// been released through freeMemory.
OstrelProgram::~OstrelProgram() { delete m_poDialogDatabase; }

bool OstrelProgram::load(String& error) {
  char fileName[kMaxPath];
  mergeFilename(fileName, nullptr, nullptr, m_szName, ".ostrel");
  CInStreamFile file;
  if (!file.open("world", fileName, eFileModeBinary)) {
    error.printf("Can't open '%s'", fileName);
    // Even a file that cannot be opened takes the program off the list, so a caller must not use
    // the object after false.
    unloadAfterFailure();
    return false;
  }
  return loadFromStream(file, error);
}

bool OstrelProgram::loadFromStream(CInStream& stream, String& error) {
  FastString message;
  bool bLoaded;
  {
    // The block ends the loader's life before the initialization function runs script code.
    CLoader loader(*this, stream, message);
    bLoaded = loader.run();
  }
  if (!bLoaded) {
    error.printf("Can't load %s.ostrel.  %s\n", m_szName, static_cast<const char*>(message));
  } else if (!runInitializationFunction(message)) {
    error.printf("Error calling initialization function.  %s", static_cast<const char*>(message));
    bLoaded = false;
  }
  // Must stay the last use of the object, which may be deleted by it; after this only a local is
  // read.
  if (!bLoaded) unloadAfterFailure();
  return bLoaded;
}

void OstrelProgram::unloadAfterFailure() {
  // Nothing of a failed load stays: the program leaves the list (and is deleted), so the
  // next load of the name starts from nothing.
  for (int index = 1; index < OstrelVirtualMachine::programCount; ++index) {
    if (OstrelVirtualMachine::programList[index] == this) {
      OstrelVirtualMachine::unloadProgramByIndex(index);
      return;
    }
  }
  // A program that is not in the list has its memory released, but the object itself stays with
  // its owner.
  freeMemory();
}

// Reserves and clears both blocks. If the code fits but the data does not, the code block stays
// reserved until the caller's failure path runs freeMemory.
bool OstrelProgram::allocVmMemory(String& error) {
  if (m_nCodeSize > 0) {
    // A start of 0 means failure, so a size as large as the whole code memory or larger takes the
    // same path without asking the heap.
    unsigned long start = m_nCodeSize < kOstrelCodeWords ? OstrelVirtualMachine::vmCodeHeap.allocMemory(m_nCodeSize) : 0;
    if (start == 0) {
      error.printf("Can't allocate %d instructions from VM code heap\n", m_nCodeSize);
      return false;
    }
    m_nCodeStart = static_cast<int>(start);
    std::memset(OstrelVirtualMachine::code + m_nCodeStart, 0, m_nCodeSize * sizeof(uint16_t));
  }
  if (m_nDataSize > 0) {
    unsigned long start = m_nDataSize < kOstrelDataBytes ? OstrelVirtualMachine::vmDataHeap.allocMemory(m_nDataSize) : 0;
    if (start == 0) {
      error.printf("Can't allocate %d bytes from VM data heap\n", m_nDataSize);
      return false;
    }
    m_nDataStart = static_cast<int>(start);
    // The zeros matter: readStringLine releases a slot before its first assignment, and leftover
    // bytes there would be taken for a string.
    std::memset(OstrelVirtualMachine::data + m_nDataStart, 0, m_nDataSize);
    // Exported before any section is read, so the program's own fixups can refer to the start of
    // its data.
    FastString key = getDataSegmentLinkageFixupName();
    if (!OstrelVirtualMachine::exportGlobalVariable(key, OstrelVirtualMachine::data + m_nDataStart, this, &error))
      return false;
  }
  return true;
}

// Adds the symbol's value to the number already in the code, so the stored number acts as an
// offset: a 16-bit 8 with symbol value 12 becomes 20. Applying the same fixup twice would add the
// value twice.
bool OstrelProgram::applyOneFixup(const OstrelLinkageFixup& fixup, String& error, const OstrelExport& symbol) const {
  int words = fixup.b16Bit ? 1 : 2;
  // Both words of a 32-bit fixup must lie inside the program; the 64-bit sum keeps the largest
  // address from wrapping.
  if (fixup.codeAddress < 0 || static_cast<int64_t>(fixup.codeAddress) + words > m_nCodeSize) {
    error.printf("Code address %08X is out of range.  The program's code size is %08X", fixup.codeAddress, m_nCodeSize);
    return false;
  }
  uint16_t* word = OstrelVirtualMachine::code + m_nCodeStart + fixup.codeAddress;
  if (fixup.b16Bit) {
    int64_t sum = static_cast<int64_t>(static_cast<int16_t>(word[0])) + symbol.value;
    // The limits 32767 and -32767 are themselves refused. The symbol is tested on its own as well:
    // 40000 with a stored -10000 is rejected, though the sum of 30000 would fit.
    if (sum >= 32767 || sum <= -32767 || symbol.value >= 32767 || symbol.value <= -32767) {
      error.printf("16-bit fixup overflow involving symbol '%s' (address or offset is %d)", fixup.symbol, symbol.value);
      return false;
    }
    word[0] = static_cast<uint16_t>(sum);
    return true;
  }
  // The high half comes first, as in all 32-bit operands. Unsigned addition lets a negative symbol
  // value wrap correctly: 16 with -4 gives 12.
  uint32_t value = (static_cast<uint32_t>(word[0]) << 16 | word[1]) + static_cast<uint32_t>(symbol.value);
  word[0] = static_cast<uint16_t>(value >> 16);
  word[1] = static_cast<uint16_t>(value);
  return true;
}

// Runs the function as a thread of this program, to its end and within this call. Failing to
// finish at once fails the load.
bool OstrelProgram::runInitializationFunction(String& error) {
  FastString key = getInitFunctionName(true);
  const OstrelExport* function = OstrelVirtualMachine::findExport(key);
  if (!function) {
    error.printf("'%s' not found", static_cast<const char*>(key));
    return false;
  }
  if (function->kind != OstrelExport::eKindCode) {
    error.printf("'%s' is not a VM function", static_cast<const char*>(key));
    return false;
  }
  int slot = OstrelVirtualMachine::createThread(function->value, 0, this, error);
  if (slot < 0) return false;
  // A load may happen while another thread is current, so its index and time slice are kept and
  // put back afterwards.
  int previousThread = OstrelVirtualMachine::currentThreadIndex;
  float* previousSlice = OstrelVirtualMachine::gTimeSlice;
  OstrelThread& thread = OstrelVirtualMachine::threadList[slot];
  OstrelVirtualMachine::currentThreadIndex = slot;
  OstrelVirtualMachine::setTimeSlicePointer(thread.timeSlice);
  *thread.timeSlice = OstrelVirtualMachine::getFrameTimeStep();
  FastString message;
  int result = OstrelVirtualMachine::processCurrentThread(message);
  // Restored before the result is looked at, so success and failure both leave the previous thread
  // current.
  OstrelVirtualMachine::currentThreadIndex = previousThread;
  OstrelVirtualMachine::setTimeSlicePointer(previousSlice);
  if (result == eProcessTickFinished) return true;
  // Reached when the thread idled or failed; it must not stay behind in a program that is about to
  // be unloaded.
  OstrelVirtualMachine::killThread(slot);
  if (result == eProcessTickIdle)
    error = "Initialization function thread didn't finish immediately, and entered idle state??";
  else
    error.printf("Thread didn't complete successfully.  %s", static_cast<const char*>(message));
  return false;
}

// For a program named "foo" this gives "void __foo_init()", the form under which the function is
// looked up, or plain "__foo_init".
FastString OstrelProgram::getInitFunctionName(bool bWithPrototype) const {
  return bWithPrototype ? FastString("void __%s_init()", m_szName) : FastString("__%s_init", m_szName);
}

FastString OstrelProgram::getDataSegmentLinkageFixupName() const { return FastString("__%s_data", m_szName); }

bool OstrelProgram::loadDialogDatabase(String& error) {
  if (!m_poDialogDatabase->load(m_szName, error)) return false;
  for (int index = 0; index < m_poDialogDatabase->getCount(); ++index) {
    const CDialogDatabaseEntry* entry = m_poDialogDatabase->getEntry(index);
    // Makes each entry a script global named by its tag. The entry is exported where it lies, so
    // the database must outlast the exports; freeMemory removes those first. If one export fails,
    // the earlier ones stay until the program is freed.
    FastString declaration("CDialogDatabaseEntry %s", static_cast<const char*>(entry->tag));
    // The class exports no size (scripts never copy an entry), but its members are read in place.
    if (!OstrelVirtualMachine::exportGlobalVariable(declaration, const_cast<CDialogDatabaseEntry*>(entry), this, &error,
                                                    sizeof(CDialogDatabaseEntry)))
      return false;
  }
  return true;
}

bool OstrelProgram::pushStaticDestructor(const OstrelDestructorStackEntry& entry) {
  // When the stack is full the entry is not stored, and the caller must deal with the false
  // result.
  if (m_nStaticDestructorCount >= kOstrelMaxStaticDestructors) return false;
  m_staticDestructorStack[m_nStaticDestructorCount++] = entry;
  return true;
}

bool OstrelProgram::popStaticDestructor(OstrelDestructorStackEntry& entry) {
  if (m_nStaticDestructorCount == 0) return false;
  // Last in, first out: a global is destroyed before those registered ahead of it.
  entry = m_staticDestructorStack[--m_nStaticDestructorCount];
  return true;
}

// The order counts: threads that use the code and data go first, then destructors while both still
// exist, then strings, then the exports that point into the blocks, and the blocks themselves near
// the end.
void OstrelProgram::freeMemory() {
  if (OstrelVirtualMachine::threadList)
    for (int slot = 0; slot < kOstrelMaxThreads; ++slot)
      if (OstrelVirtualMachine::threadList[slot].program == this) OstrelVirtualMachine::killThread(slot);
  while (m_nStaticDestructorCount > 0) {
    // The count drops before the destructor is called, so an entry is already off the stack while
    // it is being destroyed.
    OstrelDestructorStackEntry entry = m_staticDestructorStack[--m_nStaticDestructorCount];
    OstrelVirtualMachine::destructVariable(entry);
  }
  while (m_nStringCount > 0) {
    --m_nStringCount;
    // Finds each slot from the packing that readStringLine enforces: string number 2 lies at byte
    // 8 of the data.
    OstrelVirtualMachine::releaseString(OstrelVirtualMachine::data + m_nDataStart + 4 * m_nStringCount);
  }
  if (m_nIndex >= 0) OstrelVirtualMachine::removeProgramExports(m_nIndex);
  // Tweak variables a script published from its globals must not outlive them.
  if (m_nDataStart > 0 && m_nDataSize > 0 && OstrelVirtualMachine::data)
    gGVars->removeByOwner(OstrelVirtualMachine::data + m_nDataStart, m_nDataSize);
  m_szParentName[0] = 0;
  // Starts of -1 (nothing reserved) are skipped here, and 0 is not a start that allocVmMemory
  // stores.
  if (m_nCodeStart > 0) OstrelVirtualMachine::vmCodeHeap.freeMemory(static_cast<unsigned long>(m_nCodeStart));
  if (m_nDataStart > 0) OstrelVirtualMachine::vmDataHeap.freeMemory(static_cast<unsigned long>(m_nDataStart));
  // Back to the constructor's values, so a second call finds nothing to release twice.
  m_nCodeStart = -1;
  m_nDataStart = -1;
  m_nCodeSize = 0;
  m_nDataSize = 0;
  m_poDialogDatabase->freeMemory();
}
