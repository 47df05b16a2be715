/*
 * Keeps a fixed table of named, typed pointers to variables that live elsewhere, so that they can
 * be found by category and label, changed by name and preset from a text file. An entry is in use
 * exactly while its variable pointer is not null. Each category name is stored once in a slot
 * whose text the entries point to, so a slot may be emptied only after its last entry is gone.
 * Values are written by set(), which also runs the entry's callback, and the file loader ends
 * there too. The loader accepts only registered, persistent variables, so registration has to come
 * first.
 */
#include "framework/GlobalVarTable.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"

#include <climits>
#include <cstdint>
#include <cstring>

// The entries live here and not in the table object. Because the array never moves, a returned
// entry pointer stays usable until that entry is removed.
CGlobalVariable variableTable[CGlobalVarTable::kMaxVariables];
CGlobalVarTable globalVarTable;
CGlobalVarTable* gGVars = &globalVarTable;

namespace {

const char s_szNoCategory[] = "";
const char* const kTweakFileName = "data\\tweak.txt";
const char* const kChannel = "Tweak";

// Float to int as the console truncates, without the undefined conversions: NaN gives 0
// and values past the int range give its ends.
int truncateToInt(float value) {
  // NaN is the one value that differs from itself.
  if (value != value) return 0;
  // The bound is 2 to the power 31, which a float holds exactly; INT_MAX itself has no float of
  // its own. The largest float below the bound is 2147483520, which still converts.
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(value);
}

bool isNameGiven(const char* name) { return name && name[0]; }

bool matches(const CGlobalVariable& entry, const char* category, const char* label) {
  // The pointer test comes first so that free entries, which have empty names, can't match.
  return entry.poVariable && __qev_stricmp(entry.szCategory, category) == 0 &&
         __qev_stricmp(entry.szLabel, label) == 0;
}

// Scans the whole table, as no use count is kept per category. Callers ask this before they empty
// a slot.
bool isCategoryNamed(const char* category) {
  for (const CGlobalVariable& entry : variableTable)
    if (entry.poVariable && __qev_stricmp(entry.szCategory, category) == 0) return true;
  return false;
}

// Takes the lowest free entry, so places given up by removed variables are used again and the
// table order need not be the order of registering.
CGlobalVariable* findFreeEntry() {
  for (CGlobalVariable& entry : variableTable)
    if (!entry.poVariable) return &entry;
  return nullptr;
}

// The free marker is deliberately not among these: an entry registered with it could be neither
// read nor written.
bool isKnownType(int type) {
  return type == eGlobalVarInt || type == eGlobalVarFloat || type == eGlobalVarBool || type == eGlobalVarChar;
}

// The text between first and last, white space at both ends left out; false when it is
// empty or longer than a tweak name may be.
bool copyTrimmedName(const char* first, const char* last, char* name) {
  while (first < last && isCharSpace(*first)) ++first;
  while (last > first && isCharSpace(last[-1])) --last;
  // With "[ Camera ]" the text between the brackets shrinks to "Camera", length 6. The caller's
  // buffer needs kMaxNameLength + 1 bytes, and it is left untouched when the result is false.
  int length = static_cast<int>(last - first);
  if (length < 1 || length > CGlobalVarTable::kMaxNameLength) return false;
  std::memcpy(name, first, static_cast<size_t>(length));
  name[length] = 0;
  return true;
}

}  // namespace

// The variable record ----------------------------------------------------------------------

CGlobalVariable::CGlobalVariable()
    : szCategory(s_szNoCategory),
      nType(eGlobalVarFree),
      poVariable(nullptr),
      nFlags(0),
      fMinimum(0.0f),
      fMaximum(0.0f),
      fDefault(0.0f),
      fIncrement(0.0f),
      eUnitDimension(eUnitDimensionNone),
      poCallback(nullptr) {}

// Puts back what the constructor sets. The category pointer goes to the shared empty text, so a
// free entry never points into a slot that is later emptied or given another name.
void CGlobalVariable::reset() {
  szCategory = s_szNoCategory;
  szLabel.empty();
  nType = eGlobalVarFree;
  poVariable = nullptr;
  nFlags = 0;
  fMinimum = fMaximum = fDefault = fIncrement = 0.0f;
  eUnitDimension = eUnitDimensionNone;
  poCallback = nullptr;
}

// Gives each type as a float. Any nonzero byte of a bool reads as 1, and an int beyond 16777216
// may be rounded: 16777217 comes back as 16777216. A free entry reads as 0.
float CGlobalVariable::getValue() const {
  if (!poVariable) return 0.0f;
  switch (nType) {
    case eGlobalVarInt: return static_cast<float>(*static_cast<const int32_t*>(poVariable));
    case eGlobalVarFloat: return *static_cast<const float*>(poVariable);
    case eGlobalVarBool: return *static_cast<const uint8_t*>(poVariable) ? 1.0f : 0.0f;
    case eGlobalVarChar: return static_cast<float>(*static_cast<const int8_t*>(poVariable));
    default: return 0.0f;
  }
}

// Categories -------------------------------------------------------------------------------

SCategory* CGlobalVarTable::findCategory(const char* category) {
  for (SCategory& slot : m_categories)
    if (!slot.szName.isEmpty() && __qev_stricmp(slot.szName, category) == 0) return &slot;
  return nullptr;
}

SCategory* CGlobalVarTable::findOrAddCategory(const char* category) {
  // Searching first keeps each category in a single slot, which the entries rely on when they
  // share its text. The slot keeps the spelling it was first given.
  if (SCategory* slot = findCategory(category)) return slot;
  for (SCategory& slot : m_categories) {
    if (!slot.szName.isEmpty()) continue;
    slot.szName = category;
    return &slot;
  }
  GTFO("Too many tweak categories: no room for \"%s\" (%d in use)", category, kMaxCategories);
}

// Run after bulk removals, when several categories may have lost their last entry. An emptied slot
// is free for findOrAddCategory() to fill again.
void CGlobalVarTable::freeUnusedCategories() {
  for (SCategory& slot : m_categories)
    if (!slot.szName.isEmpty() && !isCategoryNamed(slot.szName)) slot.szName.empty();
}

// Registering ------------------------------------------------------------------------------

CGlobalVariable* CGlobalVarTable::insert(const char* category, const char* label, void* variable, int type,
                                         float minimum, float maximum, float increment, bool bPersistent,
                                         EUnitDimension unit, GlobalVarCallback callback) {
  // Checked before anything is stored, because a null variable or an empty category would look the
  // same as a free entry or slot.
  if (!isNameGiven(category) || !isNameGiven(label) || !variable || !isKnownType(type))
    GTFO("Bad tweak variable \"%s\" of category \"%s\" (type %d, storage %s)", label ? label : "",
         category ? category : "", type, variable ? "given" : "null");
  SCategory* slot = findOrAddCategory(category);
  if (CGlobalVariable* entry = findMember(category, label)) {
    // The entry keeps its type, so storage of another type would be written at the wrong
    // width.
    if (entry->nType != type)
      GTFO("Tweak variable \"%s\" of category \"%s\" registered again with type %d instead of %d", label, category,
           type, entry->nType);
    // Registering a name again only moves the entry to the new storage. Range, step, default,
    // flags and callback stay as first given, and the new variable's value is not touched.
    entry->poVariable = variable;
    return entry;
  }
  CGlobalVariable* entry = findFreeEntry();
  if (!entry)
    GTFO("Too many tweak variables: no room for \"%s\" of category \"%s\" (%d in use)", label, category,
         kMaxVariables);
  // Points at the slot's own text rather than the caller's, so the caller's category string may go
  // away after this call.
  entry->szCategory = slot->szName;
  entry->szLabel = label;
  entry->poVariable = variable;
  entry->nType = type;
  entry->fMinimum = minimum;
  entry->fMaximum = maximum;
  entry->fIncrement = type == eGlobalVarBool ? 1.0f : increment;
  entry->nFlags = bPersistent ? kGlobalVarPersistent : 0;
  entry->poCallback = callback;
  // For other types the unit argument is dropped, and the entry keeps the "none" that the
  // constructor or reset() left there.
  if (type == eGlobalVarFloat) entry->eUnitDimension = unit;
  // The default is whatever the variable holds at this moment, so it must be initialised before it
  // is registered. getValue() needs the pointer and type, so this comes after both are set.
  entry->fDefault = entry->getValue();
  return entry;
}

CGlobalVariable* CGlobalVarTable::insert(const char* category, const char* label, bool* variable) {
  return insertBool(category, label, variable);
}

// The limits and the step are kept as floats, so values beyond 16777216 may be rounded.
CGlobalVariable* CGlobalVarTable::insertInt(const char* category, const char* label, int* variable, int minimum,
                                            int maximum, int increment) {
  return insert(category, label, variable, eGlobalVarInt, static_cast<float>(minimum), static_cast<float>(maximum),
                static_cast<float>(increment), false, eUnitDimensionNone, nullptr);
}

// Persistence has two effects: the tweak file may set the variable, and removeAll(false) leaves it
// registered.
CGlobalVariable* CGlobalVarTable::insertPersistentInt(const char* category, const char* label, int* variable,
                                                      int minimum, int maximum, int increment) {
  return insert(category, label, variable, eGlobalVarInt, static_cast<float>(minimum), static_cast<float>(maximum),
                static_cast<float>(increment), true, eUnitDimensionNone, nullptr);
}

CGlobalVariable* CGlobalVarTable::insertFloat(const char* category, const char* label, float* variable,
                                              float minimum, float maximum, float increment, EUnitDimension unit) {
  return insert(category, label, variable, eGlobalVarFloat, minimum, maximum, increment, false, unit, nullptr);
}

CGlobalVariable* CGlobalVarTable::insertPersistentFloat(const char* category, const char* label, float* variable,
                                                        float minimum, float maximum, float increment,
                                                        EUnitDimension unit) {
  return insert(category, label, variable, eGlobalVarFloat, minimum, maximum, increment, true, unit, nullptr);
}

CGlobalVariable* CGlobalVarTable::insertBool(const char* category, const char* label, bool* variable) {
  // The range of 0 to 1 also applies to the tweak file: a value of 5 is reported, clamped to 1 and
  // stored as true.
  return insert(category, label, variable, eGlobalVarBool, 0.0f, 1.0f, 1.0f, false, eUnitDimensionNone, nullptr);
}

CGlobalVariable* CGlobalVarTable::insertPersistentBool(const char* category, const char* label, bool* variable) {
  return insert(category, label, variable, eGlobalVarBool, 0.0f, 1.0f, 1.0f, true, eUnitDimensionNone, nullptr);
}

// Removing ---------------------------------------------------------------------------------

void CGlobalVarTable::remove(const char* category, const char* label) {
  CGlobalVariable* entry = findMember(category, label);
  if (!entry) return;
  // The slot is found first: the caller's texts may be the entry's own, which the reset
  // and the emptied slot release.
  SCategory* slot = findCategory(category);
  entry->reset();
  // The slot is given up only with its last entry. While another variable shares the category, its
  // pointer still needs this text.
  if (slot && !isCategoryNamed(slot->szName)) slot->szName.empty();
}

// Drops every variable stored inside the owner's memory, so it should run before that memory is
// released. The end is exclusive: for 64 bytes at 0x1000, addresses up to 0x103F go and 0x1040
// stays.
void CGlobalVarTable::removeByOwner(const void* owner, int bytes) {
  if (!owner || bytes <= 0) return;
  // Compared as integers, since ordering pointers into unrelated objects has no dependable meaning
  // in C++.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(owner);
  const uintptr_t end = begin + static_cast<uintptr_t>(bytes);
  for (CGlobalVariable& entry : variableTable) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(entry.poVariable);
    if (entry.poVariable && address >= begin && address < end) entry.reset();
  }
  freeUnusedCategories();
}

// Without bAll, persistent variables survive. Resetting entries that are already free changes
// nothing.
void CGlobalVarTable::removeAll(bool bAll) {
  for (CGlobalVariable& entry : variableTable)
    if (bAll || !entry.poVariable || !entry.isPersistent()) entry.reset();
  freeUnusedCategories();
}

// Values -----------------------------------------------------------------------------------

CGlobalVariable* CGlobalVarTable::findMember(const char* category, const char* label) {
  for (CGlobalVariable& entry : variableTable)
    if (matches(entry, category, label)) return &entry;
  return nullptr;
}

// Writes through the entry's pointer in its own type. An unknown name is ignored without a
// message, and the value isn't held to the entry's range; parseIniLine() clamps before it calls.
void CGlobalVarTable::set(const char* category, const char* label, float value, bool bSetDefault) {
  CGlobalVariable* entry = findMember(category, label);
  if (!entry) return;
  switch (entry->nType) {
    case eGlobalVarFloat: *static_cast<float*>(entry->poVariable) = value; break;
    case eGlobalVarInt: *static_cast<int32_t*>(entry->poVariable) = truncateToInt(value); break;
    // Unordered (NaN) is "not equal to 0" as well.
    case eGlobalVarBool: *static_cast<bool*>(entry->poVariable) = !(value == 0.0f); break;
    // Keeps the low byte of the truncated value, so 300 is stored as 44 and 200 reads back as -56.
    case eGlobalVarChar:
      *static_cast<int8_t*>(entry->poVariable) = static_cast<int8_t>(static_cast<uint8_t>(truncateToInt(value)));
      break;
    default: break;
  }
  // Read back from the variable instead of taken from the argument, so the default is what was
  // really stored: 2.7 set on an int gives a default of 2.
  if (bSetDefault) entry->fDefault = entry->getValue();
  // Called last, so the callback sees both the new value and the new default.
  if (entry->poCallback) entry->poCallback(entry);
}

// The tweak file ---------------------------------------------------------------------------

void CGlobalVarTable::loadIni() {
  SFileInfo info;
  info.setName("", kTweakFileName);
  // The file is optional: when it is missing or can't be opened, the variables keep their values
  // and nothing is reported.
  if (!getFileInfo(&info)) return;
  CInStreamFile file;
  if (!file.open(info, eFileModeBinary)) return;
  char* buffer;
  int length;
  int result = readWholeStream(file, buffer, length);
  file.close();
  // A result of 0 is treated as memory running out and is fatal, while a failed read or an empty
  // file just ends the loading.
  if (result == 0) GTFO("Out of memory");
  if (result < 0 || length <= 0) {
    ourFree(buffer);
    return;
  }
  CInStreamMemory stream;
  stream.attach(buffer, length);
  loadIni(stream);
  stream.close();
}

void CGlobalVarTable::loadIni(CInStream& stream) {
  // One byte more than a line may hold, so an over-long line shows as such instead of
  // being cut into a different setting.
  char line[kMaxLineLength + 2];
  // Lives outside the loop because a category header applies to all the lines after it, until the
  // next header. It starts empty, so settings before the first header are refused.
  char category[kMaxNameLength + 1] = "";
  for (int lineNumber = 1;; ++lineNumber) {
    int length = stream.getLine(line, sizeof line);
    // Only a negative length ends the file; 0 is a blank line, which the parser skips. Skipped
    // lines are counted as well, so the reported numbers match the file.
    if (length < 0) break;
    if (length > kMaxLineLength) {
      REDTEXT(kChannel, "Tweak file line %d is longer than %d characters; skipped", lineNumber, kMaxLineLength);
      continue;
    }
    parseIniLine(line, lineNumber, category);
  }
}

// Handles one line: either a "[category]" header, which is written to category for later calls, or
// a "label = number" setting. The line is trimmed in place. A bad line is reported and skipped,
// and loading goes on.
void CGlobalVarTable::parseIniLine(char* line, int lineNumber, char* category) {
  trimSpace(line);
  if (!line[0]) return;
  if (line[0] == '[') {
    const char* close = std::strchr(line, ']');
    if (!close) {
      REDTEXT(kChannel, "Tweak file line %d: no closing ']'; skipped", lineNumber);
      return;
    }
    if (!copyTrimmedName(line + 1, close, category)) {
      // No category is open until the next good one: the lines below belong to the bad one.
      category[0] = 0;
      REDTEXT(kChannel, "Tweak file line %d: category name empty or longer than %d characters", lineNumber,
              kMaxNameLength);
    }
    return;
  }
  if (!category[0]) {
    REDTEXT(kChannel, "Tweak file line %d: no category open; skipped", lineNumber);
    return;
  }
  char label[kMaxNameLength + 1];
  // The first '=' splits the line, so a label can't contain one. "Speed = 2.5" gives the label
  // "Speed" and leaves " 2.5" to be read as the number.
  const char* equals = std::strchr(line, '=');
  float value = 0.0f;
  if (!equals || !copyTrimmedName(line, equals, label)) {
    REDTEXT(kChannel, "Tweak file line %d: expected a label of 1 to %d characters, '=' and a number; skipped",
            lineNumber, kMaxNameLength);
    return;
  }
  CInStreamMemory valueText(equals + 1, static_cast<int>(std::strlen(equals + 1)));
  if (valueText.scanf("%f", &value) != 1) {
    REDTEXT(kChannel, "Tweak file line %d: the value of \"%s\" is not a number; skipped", lineNumber, label);
    return;
  }
  CGlobalVariable* entry = findMember(category, label);
  if (!entry) {
    REDTEXT(kChannel, "Tweak file line %d: no variable \"%s\" in category \"%s\"", lineNumber, label, category);
    return;
  }
  // Stops the file from changing variables that were registered without the persistent flag, even
  // though they can be found by name.
  if (!entry->isPersistent()) {
    REDTEXT(kChannel, "Tweak file line %d: \"%s\" of category \"%s\" is not persistent", lineNumber, label, category);
    return;
  }
  // Equal or reversed limits mean no range, and the value is taken as it is. With 0 to 10, 12
  // becomes 10 and -3 becomes 0. NaN fails the inner test as well and ends at the minimum. The
  // final value also becomes the variable's default.
  if (entry->fMinimum < entry->fMaximum && !(value >= entry->fMinimum && value <= entry->fMaximum)) {
    float clamped = value > entry->fMaximum ? entry->fMaximum : entry->fMinimum;
    REDTEXT(kChannel, "Tweak file line %d: %g is outside %g to %g; \"%s\" set to %g", lineNumber,
            static_cast<double>(value), static_cast<double>(entry->fMinimum), static_cast<double>(entry->fMaximum),
            label, static_cast<double>(clamped));
    value = clamped;
  }
  set(category, label, value, true);
}
