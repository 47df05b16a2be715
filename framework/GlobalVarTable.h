// Tweak variables: tunable values that any subsystem publishes under a category and a
// label, reached through gGVars. Persistent ones take their values from the tweak file
// "data\\tweak.txt", read once near the end of start-up (loadIni).
//
// The table holds the categories; the variables live in one fixed pool, variableTable.
// Names compare without regard to letter case. A registration holds a raw pointer to its
// owner's storage: an owner that goes away first must remove its variables.
//
// Registering past either fixed size (148 categories, 2890 variables) is a fatal error,
// so a variable is never silently left unpublished. Only the main thread uses the table.
#pragma once

#include "core/String.h"

#include <cstdint>

class CInStream;

// Physical unit of a float variable; stored, never interpreted.
enum EUnitDimension { eUnitDimensionNone = 0 };

// Type codes of a variable's storage.
enum EGlobalVarType {
  eGlobalVarFree = 0,
  eGlobalVarInt = 1,    // int
  eGlobalVarFloat = 2,  // float
  eGlobalVarBool = 3,   // bool, one byte
  eGlobalVarChar = 5    // signed 8-bit character
};

// Flag bits of a variable.
const uint32_t kGlobalVarPersistent = 1;

class CGlobalVariable;
typedef void (*GlobalVarCallback)(CGlobalVariable* variable);

// One entry of the pool; free while poVariable is null.
class CGlobalVariable {
 public:
  CGlobalVariable();
  CGlobalVariable(const CGlobalVariable&) = delete;
  CGlobalVariable& operator=(const CGlobalVariable&) = delete;

  // Back to the free state; the label is released.
  void reset();
  bool isPersistent() const { return (nFlags & kGlobalVarPersistent) != 0; }
  // The current value of the storage as a float (bool as 0 or 1, char as a signed byte).
  float getValue() const;

  const char* szCategory;  // the owning category's name text; "" when free
  FastString szLabel;
  int nType;               // EGlobalVarType
  void* poVariable;
  uint32_t nFlags;
  float fMinimum;
  float fMaximum;
  float fDefault;          // the value at registration, or as the tweak file set it
  float fIncrement;
  EUnitDimension eUnitDimension;
  GlobalVarCallback poCallback;  // called after set changed the variable
};

struct SCategory {
  FastString szName;  // empty while the slot is free
};

class CGlobalVarTable {
 public:
  static constexpr int kMaxCategories = 148;
  static constexpr int kMaxVariables = 2890;
  static constexpr int kMaxNameLength = 63;   // longest category or label the tweak file names
  static constexpr int kMaxLineLength = 511;  // longest line of the tweak file

  virtual ~CGlobalVarTable() {}

  // Registers the variable, or when the category and label are already registered points
  // that entry at the new storage and keeps the rest as first registered. Returns the
  // entry. An empty category or label, null storage, an unknown type or a type other than
  // the registered one is fatal, as is a full category array or pool.
  virtual CGlobalVariable* insert(const char* category, const char* label, void* variable, int type,
                                  float minimum, float maximum, float increment, bool bPersistent,
                                  EUnitDimension unit, GlobalVarCallback callback);
  virtual CGlobalVariable* insert(const char* category, const char* label, bool* variable);
  virtual CGlobalVariable* insertInt(const char* category, const char* label, int* variable, int minimum,
                                     int maximum, int increment);
  virtual CGlobalVariable* insertPersistentInt(const char* category, const char* label, int* variable,
                                               int minimum, int maximum, int increment);
  virtual CGlobalVariable* insertFloat(const char* category, const char* label, float* variable,
                                       float minimum, float maximum, float increment, EUnitDimension unit);
  virtual CGlobalVariable* insertPersistentFloat(const char* category, const char* label, float* variable,
                                                 float minimum, float maximum, float increment,
                                                 EUnitDimension unit);
  virtual CGlobalVariable* insertBool(const char* category, const char* label, bool* variable);
  virtual CGlobalVariable* insertPersistentBool(const char* category, const char* label, bool* variable);

  // Unregisters one variable (nothing when it is not registered); a category left without
  // variables is freed.
  virtual void remove(const char* category, const char* label);
  // Unregisters every variable whose storage lies within the owner's bytes: an owner
  // that goes away (a script program's data) takes its entries with it.
  virtual void removeByOwner(const void* owner, int bytes);
  // Unregisters every variable, or with bAll false every one but the persistent ones.
  virtual void removeAll(bool bAll);
  // Writes value into the variable: integers truncated toward zero (saturating at the
  // type's range, NaN as 0), a bool true for any value but 0, a char keeps the low 8
  // bits. With bSetDefault the default follows the stored value. Then the callback runs.
  // Nothing happens when the variable is not registered.
  virtual void set(const char* category, const char* label, float value, bool bSetDefault);
  virtual CGlobalVariable* findMember(const char* category, const char* label);

  // Reads the tweak file; a missing or empty file changes nothing. Out of memory is fatal.
  virtual void loadIni();
  // Parses tweak text: "[category]" lines open a category, "label = number" lines set
  // the persistent variable of that label, its default included, its value brought into
  // the registered range when the variable has one (minimum below maximum). Lines that
  // set nothing (unknown or non-persistent variables, malformed or over-long lines) are
  // reported as warnings on the "Tweak" channel and skipped.
  virtual void loadIni(CInStream& stream);

  virtual void init() {}
  virtual void kill() { removeAll(true); }

 private:
  SCategory* findCategory(const char* category);
  SCategory* findOrAddCategory(const char* category);
  void freeUnusedCategories();
  void parseIniLine(char* line, int lineNumber, char* currentCategory);

  SCategory m_categories[kMaxCategories];
};

extern CGlobalVariable variableTable[CGlobalVarTable::kMaxVariables];
extern CGlobalVarTable globalVarTable;
extern CGlobalVarTable* gGVars;
