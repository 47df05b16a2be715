// The export table, the native table, special variables and the addressable globals.
#include "script/OstrelVirtualMachine.h"

#include "core/Address32.h"
#include "core/CString.h"
#include "core/DialogDatabase.h"
#include "core/Fatal.h"
#include "framework/GameBase.h"
#include "script/OstrelProgram.h"

#include <cstdio>
#include <cstring>

// Keeps the symbols scripts can name in one table sorted by the hash of their key text, with side
// tables for natives, persistent variables and memory ranges. The export methods build a key, and
// addExport hashes it and inserts a record; findExport repeats the hash and searches. The key text
// is not stored, so the hash alone identifies a symbol. Exporting a global can also add an address
// range and a persistent variable, and removeProgramExports takes these out again for one program.
// initExportTables has to run before the first export.
OstrelExport* OstrelVirtualMachine::exportList = nullptr;
int OstrelVirtualMachine::exportCount = 0;
OstrelSpecialVariable* OstrelVirtualMachine::specialVariableList = nullptr;
int OstrelVirtualMachine::specialVariableCount = 0;

namespace {

// A native's slot number plus kOstrelFirstNative is the reference scripts call it by. Slots are
// not moved or freed one by one, so a reference keeps its meaning until killExportTables.
struct SNative {
  OstrelNativeFunction function;
  // Size of the block the native reads and writes, result included; the interpreter uses it to
  // check that the block fits the thread's stack.
  int argumentBytes;
};

// A global variable outside the machine's own memory that scripts may address.
struct SAddressRange {
  uint64_t base;
  // Exclusive: the first byte after the variable.
  uint64_t end;
  // Index 0 marks a global exported without a program; otherwise removeProgramExports drops the
  // range with its program.
  int programIndex;
};

SNative* s_natives = nullptr;
int s_nativeCount = 0;
SAddressRange* s_addressRanges = nullptr;
int s_addressRangeCount = 0;

// Counts the closing zero, so a key has at most 511 characters.
const int kMaxKey = 512;

bool isDeclarationBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Stops at the closing zero as well, so the result may be an empty string and callers test for
// that.
const char* skipDeclarationBlanks(const char* text) {
  while (*text && isDeclarationBlank(*text)) ++text;
  return text;
}

// Bytes a value of the named type takes in an argument block.
int argumentSlotBytes(const char* type) { return __qev_stricmp(type, "Vector") == 0 ? 12 : 4; }

// Appends to a fixed key buffer; false when it would not fit.
bool appendKey(char* key, const char* text, int length) {
  int used = static_cast<int>(std::strlen(key));
  if (length < 0) length = static_cast<int>(std::strlen(text));
  // Leaves a byte for the closing zero, and a refusal leaves the key as it was.
  if (used + length >= kMaxKey) return false;
  std::memcpy(key + used, text, length);
  key[used + length] = 0;
  return true;
}

// The key and argument block size of a native declaration; false on any refusal.
bool parseNativeDeclaration(const char* className, const char* declaration, char* key, int& argumentBytes) {
  const char* cursor = skipDeclarationBlanks(declaration);
  const char* typeStart = cursor;
  while (*cursor && !isDeclarationBlank(*cursor) && *cursor != '(') ++cursor;
  int typeLength = static_cast<int>(cursor - typeStart);
  cursor = skipDeclarationBlanks(cursor);
  const char* nameStart = cursor;
  while (*cursor && *cursor != '(') ++cursor;
  // The type scan also stops at the parenthesis, so "foo(" gets past this test with an empty name
  // and is refused just below.
  if (*cursor != '(' || typeLength == 0 || cursor + 1 - declaration < 4) return false;
  const char* nameEnd = cursor;
  while (nameEnd > nameStart && isDeclarationBlank(nameEnd[-1])) --nameEnd;
  // These limits match the buffers that follow, so neither copy is cut short.
  if (nameEnd == nameStart || typeLength >= 64 || nameEnd - nameStart >= 128) return false;
  char type[64], name[128];
  std::snprintf(type, sizeof(type), "%.*s", typeLength, typeStart);
  std::snprintf(name, sizeof(name), "%.*s", static_cast<int>(nameEnd - nameStart), nameStart);
  // With 63 characters of type and 127 each for the class (written twice) and the name, the prefix
  // comes to at most 451 characters and fits the key buffer.
  if (className && std::strlen(className) >= 128) return false;
  if (className)
    std::snprintf(key, kMaxKey, "%s %s::%s{@%s}(", type, className, name, className);
  else
    std::snprintf(key, kMaxKey, "%s %s(", type, name);
  // The result has the first share of the block, none for void, and a class name adds one word.
  argumentBytes = (__qev_stricmp(type, "void") == 0 ? 0 : argumentSlotBytes(type)) + (className ? 4 : 0);

  cursor = skipDeclarationBlanks(cursor + 1);
  if (*cursor == ')') {
    ++cursor;
  } else {
    // Takes one parameter per turn: type, name, optional default, then a comma to go on or a
    // closing parenthesis to leave.
    for (;;) {
      cursor = skipDeclarationBlanks(cursor);
      if (!*cursor) return false;
      char parameterType[kMaxKey];
      int parameterLength = 0;
      // A type in parentheses may hold blanks, commas and nested parentheses. It is copied up to
      // its matching close without the blanks, so "( int , float )" becomes "(int,float)".
      if (*cursor == '(') {
        int depth = 0;
        const char* start = cursor;
        do {
          if (*cursor == '(') ++depth;
          if (*cursor == ')') --depth;
          if (!*cursor) return false;
          if (!isDeclarationBlank(*cursor)) {
            if (parameterLength >= kMaxKey - 1) return false;
            parameterType[parameterLength++] = *cursor;
          }
          ++cursor;
        } while (depth > 0);
        // Refuses an empty "()", which is two characters long, and a type with nothing after it.
        if (cursor - start < 3 || !*cursor) return false;
      } else {
        // A plain type ends at a blank. In "void f(int)" the type therefore swallows the
        // parenthesis, no name is left and the declaration is refused.
        while (*cursor && !isDeclarationBlank(*cursor)) {
          if (parameterLength >= kMaxKey - 1) return false;
          parameterType[parameterLength++] = *cursor++;
        }
      }
      parameterType[parameterLength] = 0;
      cursor = skipDeclarationBlanks(cursor);
      const char* parameterName = cursor;
      while (*cursor && *cursor != ')' && *cursor != ',' && *cursor != '=') ++cursor;
      if (cursor == parameterName) return false;
      if (!appendKey(key, parameterType, parameterLength)) return false;
      argumentBytes += argumentSlotBytes(parameterType);
      if (*cursor == '=')
        while (*cursor && *cursor != ')' && *cursor != ',') ++cursor;
      if (*cursor == ')') {
        ++cursor;
        break;
      }
      if (*cursor != ',') return false;
      if (!appendKey(key, ",", 1)) return false;
      ++cursor;
    }
  }
  cursor = skipDeclarationBlanks(cursor);
  if (*cursor == ';') cursor = skipDeclarationBlanks(cursor + 1);
  // Text after the optional semicolon refuses the declaration, and so does a key with no room left
  // for the parenthesis.
  return *cursor == 0 && appendKey(key, ")", 1);
}

// The bytes a global of the declared type takes: references and scalars one word, a
// vector three, a class its exported size.
int globalVariableBytes(const char* declaration) {
  char words[2][128] = {{0}, {0}};
  // The words start out empty, so a declaration without a second word leaves an empty type and
  // counts as one word of memory.
  std::sscanf(declaration, "%127s %127s", words[0], words[1]);
  const char* type = words[0];
  if (__qev_stricmp(type, "persistent") == 0 || __qev_stricmp(type, "const") == 0) type = words[1];
  if (type[0] == '@' || !type[0]) return 4;
  if (__qev_stricmp(type, "Vector") == 0) return 12;
  char key[160];
  std::snprintf(key, sizeof(key), "sizeof(%s)", type);
  const OstrelExport* size = OstrelVirtualMachine::findExport(key);
  // The size is looked up at the time of the call, so a class has to be exported before its
  // globals, or they count as 4 bytes.
  return size && size->kind == OstrelExport::eKindSize && size->value > 0 ? size->value : 4;
}

// Holds values to what the interpreter relies on: word alignment for data, members and sizes, and
// a code address that fits the code range. A violation goes to GTFO, not to the caller's error
// string. Natives and enum values pass unchecked.
void checkExportValue(int kind, const char* key, int value) {
  switch (kind) {
    case OstrelExport::eKindCode:
      // Address 0 is excluded because CALL treats it as a NULL function.
      if (value < 1 || value > 65535) GTFO("Invalid VM code address 0x%X for symbol '%s'", value, key);
      break;
    case OstrelExport::eKindData:
      if (value % 4 != 0) GTFO("Invalid data address 0x%X for symbol '%s'", value, key);
      break;
    case OstrelExport::eKindMember:
      if (value % 4 != 0) GTFO("Invalid member variable offset %d for symbol '%s'", value, key);
      break;
    case OstrelExport::eKindSize:
      if (value < 0 || value % 4 != 0) GTFO("Invalid class size %d for symbol '%s'", value, key);
      break;
    default:
      break;
  }
}

}  // namespace

// The arrays are not cleared; the counts alone say which entries are valid.
void OstrelVirtualMachine::initExportTables() {
  exportList = new OstrelExport[kOstrelMaxExports];
  specialVariableList = new OstrelSpecialVariable[kOstrelMaxSpecialVariables];
  s_natives = new SNative[kOstrelMaxNatives];
  s_addressRanges = new SAddressRange[kOstrelMaxExports];
  if (!exportList || !specialVariableList || !s_natives || !s_addressRanges) GTFO("Out of memory");
  exportCount = 0;
  specialVariableCount = 0;
  s_nativeCount = 0;
  s_addressRangeCount = 0;
}

// Null pointers and zero counts make later lookups answer "not found" instead of reading freed
// memory.
void OstrelVirtualMachine::killExportTables() {
  delete[] exportList;
  delete[] specialVariableList;
  delete[] s_natives;
  delete[] s_addressRanges;
  exportList = nullptr;
  specialVariableList = nullptr;
  s_natives = nullptr;
  s_addressRanges = nullptr;
  exportCount = specialVariableCount = s_nativeCount = s_addressRangeCount = 0;
}

// The first record whose hash is not below the given one; bFound when it is equal.
int OstrelVirtualMachine::exportIndexForHash(int hash, bool& bFound) {
  int low = 0, high = exportCount;
  while (low < high) {
    int middle = low + (high - low) / 2;
    if (exportList[middle].nameHash < hash)
      low = middle + 1;
    else
      high = middle;
  }
  bFound = low < exportCount && exportList[low].nameHash == hash;
  return low;
}

// A duplicate or a full table returns null with the reason in error, or goes to GTFO when error is
// null. The returned pointer is good only until the next insertion or removal shifts the records.
OstrelExport* OstrelVirtualMachine::addExport(int programIndex, int kind, const char* key, int value, String* error) {
  checkExportValue(kind, key, value);
  int hash = static_cast<int>(computeStringHashIgnoreCase(key, 0));
  bool bFound;
  int index = exportIndexForHash(hash, bFound);
  FastString refusal;
  if (bFound)
    refusal.printf("Symbol %s already exported", key);
  else if (exportCount >= kOstrelMaxExports)
    refusal = "Export table full.  Need to increase OSTREL_MAX_EXPORTS.";
  if (!refusal.isEmpty()) {
    if (!error) GTFO("OstrelVirtualMachine::addExport - %s", static_cast<const char*>(refusal));
    *error = refusal;
    return nullptr;
  }
  // Moves the tail up by one so the table stays sorted; source and destination overlap, hence
  // memmove.
  std::memmove(&exportList[index + 1], &exportList[index], (exportCount - index) * sizeof(OstrelExport));
  ++exportCount;
  OstrelExport& record = exportList[index];
  record.kind = kind;
  record.programIndex = programIndex;
  record.nameHash = hash;
  record.value = value;
  return &record;
}

// Answers null while the tables do not exist. The key has to match the exported text apart from
// case, blanks included.
OstrelExport* OstrelVirtualMachine::findExport(const char* key) {
  if (!exportList) return nullptr;
  bool bFound;
  int index = exportIndexForHash(static_cast<int>(computeStringHashIgnoreCase(key, 0)), bFound);
  return bFound ? &exportList[index] : nullptr;
}

void OstrelVirtualMachine::exportNativeFunction(const char* className, const char* declaration,
                                                OstrelNativeFunction function) {
  char key[kMaxKey] = {0};
  int argumentBytes = 0;
  if (!declaration || !function || !parseNativeDeclaration(className, declaration, key, argumentBytes))
    GTFO("Invalid native function declaration '%s'", declaration ? declaration : "");
  if (s_nativeCount >= kOstrelMaxNatives) GTFO("Native function table full (%d)", kOstrelMaxNatives);
  // The exported value is the reference itself: the fourth native gets kOstrelFirstNative + 3.
  // With no error string passed, a duplicate key ends in GTFO.
  addExport(0, OstrelExport::eKindNative, key, static_cast<int>(kOstrelFirstNative + s_nativeCount), nullptr);
  s_natives[s_nativeCount].function = function;
  s_natives[s_nativeCount].argumentBytes = argumentBytes;
  ++s_nativeCount;
}

// Adds no export, so the returned reference is the one way to reach this native.
uint32_t OstrelVirtualMachine::registerNative(OstrelNativeFunction function, int argumentBytes) {
  if (s_nativeCount >= kOstrelMaxNatives) GTFO("Native function table full (%d)", kOstrelMaxNatives);
  s_natives[s_nativeCount].function = function;
  s_natives[s_nativeCount].argumentBytes = argumentBytes;
  return kOstrelFirstNative + s_nativeCount++;
}

OstrelNativeFunction OstrelVirtualMachine::findNative(uint32_t reference, int* argumentBytes) {
  // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
  // reference. argumentBytes stays untouched when null is returned.
  if (reference < kOstrelFirstNative || reference - kOstrelFirstNative >= static_cast<uint32_t>(s_nativeCount))
    return nullptr;
  const SNative& native = s_natives[reference - kOstrelFirstNative];
  if (argumentBytes) *argumentBytes = native.argumentBytes;
  return native.function;
}

void OstrelVirtualMachine::exportClass(const char* className, const char* baseClassName, int size) {
  if (size <= 0) return;
  // This is the key globalVariableBytes looks up to size a global of the class.
  FastString key("sizeof(%s)", className);
  addExport(0, OstrelExport::eKindSize, key, size, nullptr);
}

void OstrelVirtualMachine::exportEnumValue(const char* enumName, const char* valueName, int value) {
  FastString key("%s %s", enumName, valueName);
  addExport(0, OstrelExport::eKindInteger, key, value, nullptr);
}

void OstrelVirtualMachine::exportMemberVariable(const char* className, const char* declaration, int offset) {
  char type[128], name[128];
  if (!declaration || std::sscanf(declaration, "%127s %127s", type, name) != 2)
    GTFO("Invalid member variable declaration '%s'", declaration ? declaration : "");
  // "float m_x" in class Foo becomes "float Foo::m_x".
  FastString key("%s %s::%s", type, className, name);
  addExport(0, OstrelExport::eKindMember, key, offset, nullptr);
}

// The declaration text itself is the key. A positive bytes value overrides the size worked out
// from the declaration. A null program records the export under index 0.
OstrelExport* OstrelVirtualMachine::exportGlobalVariable(const char* declaration, void* address,
                                                         OstrelProgram* program, String* error, int bytes) {
  int programIndex = program ? program->getIndex() : 0;
  FastString refusal;
  OstrelExport* record =
      addExport(programIndex, OstrelExport::eKindData, declaration, static_cast<int>(getScriptAddress(address)), &refusal);
  if (record) {
    uint64_t base = getScriptAddress(address);
    uint64_t memory = getScriptAddress(scriptMemory);
    if (bytes <= 0) bytes = globalVariableBytes(declaration);
    // A global wholly inside the script memory needs no range of its own; one that lies even
    // partly outside gets one.
    if (base < memory || base + bytes > memory + sizeof(SOstrelScriptMemory)) addAddressRange(base, bytes, programIndex);
    if (stristr(declaration, "persistent")) refusal = addSpecialVariable(declaration, record->nameHash);
  }
  if (refusal.isEmpty()) return record;
  if (!error) GTFO("Error exporting global variable declaration '%s'.  %s", declaration, static_cast<const char*>(refusal));
  *error = refusal;
  return nullptr;
}

// Returns an empty string on success and the reason otherwise. The checks all come before a slot
// is taken, so a refusal leaves the table unchanged.
FastString OstrelVirtualMachine::addSpecialVariable(const char* declaration, int exportHash) {
  char keyword[16], type[64], name[64];
  const char* cursor = skipDeclarationBlanks(declaration);
  FastString refusal;
  if (std::sscanf(cursor, "%15s %63s %63s", keyword, type, name) != 3 || __qev_stricmp(keyword, "persistent") != 0) {
    refusal.printf("Error parsing persistent value declaration: '%s'", declaration);
    return refusal;
  }
  if (specialVariableCount >= kOstrelMaxSpecialVariables) {
    refusal = "Too many Ostrel special variables.  Increase OSTREL_MAX_SPECIAL_VARIABLES";
    return refusal;
  }
  int eType;
  if (__qev_stricmp(type, "int") == 0)
    eType = OstrelSpecialVariable::eTypeInt;
  else if (__qev_stricmp(type, "float") == 0)
    eType = OstrelSpecialVariable::eTypeFloat;
  else if (__qev_stricmp(type, "bool") == 0)
    eType = OstrelSpecialVariable::eTypeBool;
  else {
    refusal.printf("Invalid data type '%s' in Ostrel special variable declaration '%s'", type, declaration);
    return refusal;
  }
  OstrelSpecialVariable& variable = specialVariableList[specialVariableCount++];
  std::snprintf(variable.name, sizeof(variable.name), "%s", name);
  // Links the variable to its export, which is how removeProgramExports finds the owning program.
  variable.exportHash = exportHash;
  variable.type = eType;
  variable.flag = 1;
  return refusal;
}

// Special variables go first, because their owner is looked up in the export table that is
// compacted next. Compacting keeps the order of the records, so the export table stays sorted, but
// pointers to records no longer hold.
void OstrelVirtualMachine::removeProgramExports(int programIndex) {
  int kept = 0;
  for (int index = 0; index < specialVariableCount; ++index) {
    const OstrelSpecialVariable& variable = specialVariableList[index];
    bool bFound;
    int exportIndex = exportIndexForHash(variable.exportHash, bFound);
    if (bFound && exportList[exportIndex].programIndex == programIndex) continue;
    specialVariableList[kept++] = variable;
  }
  specialVariableCount = kept;
  kept = 0;
  for (int index = 0; index < exportCount; ++index)
    if (exportList[index].programIndex != programIndex) exportList[kept++] = exportList[index];
  exportCount = kept;
  kept = 0;
  for (int index = 0; index < s_addressRangeCount; ++index)
    if (s_addressRanges[index].programIndex != programIndex) s_addressRanges[kept++] = s_addressRanges[index];
  s_addressRangeCount = kept;
}

void OstrelVirtualMachine::addAddressRange(uint64_t base, int bytes, int programIndex) {
  // One range per exported global, so the table cannot outgrow the export table.
  SAddressRange& range = s_addressRanges[s_addressRangeCount++];
  range.base = base;
  range.end = base + bytes;
  range.programIndex = programIndex;
}

// The whole access has to lie inside one range: base 0x1000 with 12 bytes accepts 0x1008 to 0x100C
// but not 0x100C to 0x1010. An access that spans two neighbouring ranges is refused.
bool OstrelVirtualMachine::findAddressRange(uint64_t address, uint64_t end) {
  for (int index = 0; index < s_addressRangeCount; ++index)
    if (address >= s_addressRanges[index].base && end <= s_addressRanges[index].end) return true;
  return false;
}

// Finds the function an address belongs to as the nearest code export at or below it. With exports
// at 100 and 250, address 200 gives the first and 300 the second. The search stays within the
// owning program, and the result is null when none of its exports starts early enough.
const OstrelExport* OstrelVirtualMachine::getExportForCodeAddress(int codeAddress) {
  const OstrelProgram* owner = nullptr;
  for (int index = 1; index < programCount && !owner; ++index)
    if (programList[index]->containsCodeAddress(codeAddress)) owner = programList[index];
  if (!owner) return nullptr;
  const OstrelExport* best = nullptr;
  for (int index = 0; index < exportCount; ++index) {
    const OstrelExport& record = exportList[index];
    if (record.kind != OstrelExport::eKindCode || record.programIndex != owner->getIndex()) continue;
    if (record.value > 0 && record.value <= codeAddress && (!best || record.value > best->value)) best = &record;
  }
  return best;
}

// Programs are asked in index order from 1 and the first match wins; the game's own database is
// the last resort.
const CDialogDatabaseEntry* OstrelVirtualMachine::findDialogEntryByTag(const char* tag) {
  for (int index = 1; index < programCount; ++index) {
    const CDialogDatabaseEntry* entry = programList[index]->getDialogDatabase()->find(tag);
    if (entry) return entry;
  }
  return gGameBase ? gGameBase->poFindUIDatabaseEntry(tag) : nullptr;
}
