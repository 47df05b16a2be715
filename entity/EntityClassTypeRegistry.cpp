/*
 * Keeps fixed-capacity lists of class types, creates entities from them by name, and evaluates the
 * class expressions that test an entity's type. Names are looked up by hash alone, and the
 * expression parser builds its hashes with the same hashStep, so a change there must serve both.
 * The parser is two functions that call each other, evaluateExpression for a chain of operands and
 * evaluateOperand for a single one; they move one shared cursor and pass -1 up for malformed text.
 * The registries do not own the types they list.
 */
#include "entity/EntityClassTypeRegistry.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "entity/Entity.h"
#include "entity/EntityClassType.h"
#include "io/text/Reader.h"

#include <cstring>

namespace {

// Nesting of "(" and "!" an expression may use. Expressions come from level files, so
// their depth must not be able to exhaust the stack.
const int kMaxExpressionDepth = 64;

bool isNameChar(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The C library's white space, fixed here so that no locale can change it.
bool isExpressionSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void skipSpace(const char*& cursor) {
  while (isExpressionSpace(*cursor)) ++cursor;
}

// Rotates the running hash left by 7 bits and adds the lower-cased character times 0x20001, modulo
// 2^32. "A" gives 0x61 * 0x20001 = 0x00C20061; a "B" after it gives 0x61003080 + 0x00C40062 =
// 0x61C430E2.
uint32_t hashStep(uint32_t h, unsigned char c) {
  uint32_t lower = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return lower * 0x20001u + ((h << 7) | (h >> 25));
}

// A null type matches no name, yet "*" and a negated name still hold for it.
bool isOfTypeHash(const CEntityClassType* type, int hash) { return type && type->isOfTypeHash(hash); }

int evaluateExpression(const CEntityClassType* type, const char*& cursor, int depth);

int evaluateOperand(const CEntityClassType* type, const char*& cursor, int depth) {
  // Each "(" or "!" adds one level. An operand 64 levels deep is still read, while one 65 deep
  // makes the whole expression malformed.
  if (depth > kMaxExpressionDepth) return -1;
  skipSpace(cursor);
  unsigned char c = static_cast<unsigned char>(*cursor);
  if (c == '(') {
    ++cursor;
    int result = evaluateExpression(type, cursor, depth + 1);
    if (result == -1) return -1;
    skipSpace(cursor);
    if (*cursor != ')') return -1;
    ++cursor;
    return result;
  }
  if (c == '!' || c == '~') {
    ++cursor;
    int result = evaluateOperand(type, cursor, depth + 1);
    // -1 is tested first because !(-1) is 0, which would pass malformed text off as false. The
    // sign binds to the next operand alone: "!A|B" means (!A)|B.
    return result == -1 ? -1 : !result;
  }
  if (c == '*') {
    ++cursor;
    return 1;
  }
  if (!isNameChar(c) && c != '_') return -1;
  // The first character counts even when it is an underscore, which the class-name hash
  // skips: such a name never matches a class. Later underscores belong to the name and,
  // as in the class-name hash, add nothing to it, so "A_B" names the class A_B alone.
  uint32_t h = hashStep(0, c);
  for (++cursor; isNameChar(static_cast<unsigned char>(*cursor)) || *cursor == '_'; ++cursor)
    if (*cursor != '_') h = hashStep(h, static_cast<unsigned char>(*cursor));
  return isOfTypeHash(type, static_cast<int>(h)) ? 1 : 0;
}

int evaluateExpression(const CEntityClassType* type, const char*& cursor, int depth) {
  // Works strictly from left to right, with no precedence: for "A|B&C" with A true and C false,
  // the result becomes 1 and then 0. Operands with no sign between them are joined as if by "|".
  int result = 0;
  for (;;) {
    skipSpace(cursor);
    if (*cursor == 0 || *cursor == ')') return result;
    bool bAnd = false;
    if (*cursor == '|') {
      ++cursor;
      if (*cursor == '|') ++cursor;
    } else if (*cursor == '&') {
      bAnd = true;
      ++cursor;
      if (*cursor == '&') ++cursor;
    }
    // Evaluated even when the result is already settled, since the cursor must move past the
    // operand.
    int operand = evaluateOperand(type, cursor, depth);
    if (operand == -1) return -1;
    if (bAnd && !operand) result = 0;
    if (!bAnd && operand) result = 1;
  }
}

}  // namespace

CEntityClassTypeRegistry::CEntityClassTypeRegistry(int capacity) : m_count(0), m_types(nullptr), m_capacity(0) {
  if (capacity <= 0) return;
  m_types = static_cast<CEntityClassType**>(ourMalloc2(capacity * static_cast<int>(sizeof(CEntityClassType*))));
  if (!m_types) GTFO("Out of memory creating a class type registry of %d entries", capacity);
  m_capacity = capacity;
}

CEntityClassTypeRegistry::~CEntityClassTypeRegistry() { ourFree(m_types); }

void CEntityClassTypeRegistry::registerEntityClassType(CEntityClassType* type) {
  if (!type) return;
  // The duplicate check comes before the capacity check, so registering a listed type again does
  // nothing even when the registry is full.
  for (int i = 0; i < m_count; ++i)
    if (m_types[i] == type) return;
  if (m_count >= m_capacity)
    GTFO("Too many entity class types: %s does not fit in a registry of %d", type->getName(), m_capacity);
  m_types[m_count++] = type;
}

CEntityClassType* CEntityClassTypeRegistry::findByIndex(int index) const {
  return index >= 0 && index < m_count ? m_types[index] : nullptr;
}

int CEntityClassTypeRegistry::computeHash(const char* name) {
  uint32_t h = 0;
  if (!name) return 0;
  for (const char* p = name; *p; ++p)
    if (isNameChar(static_cast<unsigned char>(*p))) h = hashStep(h, static_cast<unsigned char>(*p));
  return static_cast<int>(h);
}

CEntityClassType* CEntityClassTypeRegistry::findByHash(int hash) const {
  for (int i = 0; i < m_count; ++i)
    if (m_types[i]->getHash() == hash) return m_types[i];
  return nullptr;
}

CEntityClassType* CEntityClassTypeRegistry::findByClassName(const char* name) const {
  // strnlen stops one character past the limit, so an overlong name is refused without being read
  // to its end.
  if (!name || strnlen(name, kMaxClassNameLength + 1) > static_cast<size_t>(kMaxClassNameLength)) return nullptr;
  return findByHash(computeHash(name));
}

CEntity* CEntityClassTypeRegistry::createByClassType(const CEntityClassType* type, String& error) const {
  if (!type) return nullptr;
  if (!type->getFactory()) {
    error.printf("Can't create instance of abstract type %s", type->getName());
    return nullptr;
  }
  CEntity* entity = type->getFactory()();
  if (!entity) {
    error.printf("Not enough memory to create an instance of %s", type->getName());
    return nullptr;
  }
  type->noteCreated();
  return entity;
}

CEntity* CEntityClassTypeRegistry::createByClassName(const char* name, String& error) const {
  if (!name) return nullptr;
  const CEntityClassType* type = findByClassName(name);
  if (!type) {
    error.printf("Can't create entity of unknown class type: %s", name);
    return nullptr;
  }
  return createByClassType(type, error);
}

void CEntityClassTypeRegistry::goLatestFileVersions() {
  for (int i = 0; i < m_count; ++i) m_types[i]->setFileVersion(m_types[i]->getLatestVersion());
}

void CEntityClassTypeRegistry::goOriginalFileVersions() {
  for (int i = 0; i < m_count; ++i) m_types[i]->setFileVersion(1);
}

bool CEntityClassTypeRegistry::readClassTypeVersions(CReader& reader, String& error) {
  DynamicString tag;
  for (;;) {
    int kind = reader.peek(tag, error);
    if (kind == CReader::kItemBlockStart) {
      if (!reader.beginBlock(nullptr, error)) return false;
      // Versions drop to 1 before the block's entries are applied, so a class with a version
      // variable that the block does not list is read as version 1.
      goOriginalFileVersions();
    } else if (kind == CReader::kItemProperty) {
      int version = -1;
      // The value is read before the class is looked up, so the entry of an unknown class is
      // consumed and the loop moves on.
      if (!reader.read_int(tag, &version, error)) return false;
      CEntityClassType* type = findByClassName(tag);
      if (!type) continue;
      if (version > type->getLatestVersion()) {
        error.printf("Class type %s is saved in version %d, but the latest version this .EXE supports is %d!",
                     type->getName(), version, type->getLatestVersion());
        // The class keeps the version it had and reading goes on, with the message left in error.
        continue;
      }
      type->setFileVersion(version);
    } else if (kind == CReader::kItemBlockEnd) {
      return reader.endBlock(error);
    } else {
      return kind == CReader::kItemEnd;
    }
  }
}

int CEntityClassTypeRegistry::isOfTypeExp(const CEntityClassType* type, const char*& cursor) {
  return evaluateExpression(type, cursor, 0);
}

int CEntityClassTypeRegistry::isOfTypeUnary(const CEntityClassType* type, const char*& cursor) {
  return evaluateOperand(type, cursor, 0);
}

bool CEntityClassTypeRegistry::isValidClassTypeExp(const char* expression) {
  if (!expression || !*expression) return false;
  CEntityClassType dummy("dummy", nullptr, nullptr, 1, nullptr, 0, nullptr);
  const char* cursor = expression;
  // The dummy is in no registry and serves only to run the parser: whether it matches does not
  // matter, only whether the answer is -1.
  return isOfTypeExp(&dummy, cursor) != -1;
}

// Built on the first call, so initialisers in other source files can use the registry through this
// function in whatever order they run. The global pointers below are set only when this file's own
// initialisers run.
CEntityClassTypeRegistry& theActorClassRegistry() {
  static CEntityClassTypeRegistry registry(kActorClassRegistryCapacity);
  return registry;
}

CEntityClassTypeRegistry& theCinematEventRegistry() {
  static CEntityClassTypeRegistry registry(15);
  return registry;
}

CEntityClassTypeRegistry& theSkeletalBlendClassTypeRegistry() {
  static CEntityClassTypeRegistry registry(10);
  return registry;
}

CEntityClassTypeRegistry* gActorClassRegistry = &theActorClassRegistry();
CEntityClassTypeRegistry* gCinematEventRegistry = &theCinematEventRegistry();
CEntityClassTypeRegistry* gSkeletalBlendClassTypeRegistry = &theSkeletalBlendClassTypeRegistry();
