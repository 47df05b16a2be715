/*
 * Makes dialogue entries usable from scripts. initClass registers the class, its two strings by
 * offset and its two methods; a method call reaches a proxy with a raw argument block. entryAt
 * turns the reference in that block into an entry, or raises a script error and returns null, and
 * then the proxy leaves the result slot unwritten.
 */
#include "core/DialogDatabaseEntry.h"

#include "core/Address32.h"
#include "core/DialogDatabase.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstring>

namespace {

const char* const kClassName = "CDialogDatabaseEntry";

// The entry a method call names (the word after the result slot). Only an entry of a
// loaded program's database counts, so a wild reference is refused instead of read.
const CDialogDatabaseEntry* entryAt(const void* block, const char* method) {
  uint32_t reference = 0;
  // Without a block the reference stays 0 and is reported as a NULL object.
  if (block) std::memcpy(&reference, static_cast<const uint8_t*>(block) + 4, 4);
  const char* problem = "called on NULL object";
  if (reference) {
    const CDialogDatabaseEntry* entry = static_cast<const CDialogDatabaseEntry*>(address32ToPointer(reference));
    // Until a database claims the pointer it is only compared with that database's entries, so a
    // refused one is never dereferenced.
    for (OstrelProgram* program : OstrelVirtualMachine::programList)
      if (program && program->getDialogDatabase() && program->getDialogDatabase()->holdsEntry(entry)) return entry;
    problem = "called on an object that is not a dialogue entry";
  }
  FastString message("CDialogDatabaseEntry::%s - %s", method, problem);
  OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  return nullptr;
}

void returnFloat(void* block, float value) {
  if (block) std::memcpy(block, &value, 4);
}

}  // namespace

float CDialogDatabaseEntry::estimateDurationBasedOnText() const {
  // strlen counts bytes: a text of 50 gives 1 + 2 = 3 seconds, an empty one 1 second.
  return 1.0f + 0.04f * static_cast<float>(std::strlen(text));
}

void CDialogDatabaseEntry_getDuration_proxy(void* block) {
  if (const CDialogDatabaseEntry* entry = entryAt(block, "getDuration")) returnFloat(block, entry->getDuration());
}

void CDialogDatabaseEntry_estimateDurationBasedOnText_proxy(void* block) {
  if (const CDialogDatabaseEntry* entry = entryAt(block, "estimateDurationBasedOnText"))
    returnFloat(block, entry->estimateDurationBasedOnText());
}

void CDialogDatabaseEntry::initClass() {
  // Size -1: scripts reach entries only through references, never by value.
  OstrelVirtualMachine::exportClass(kClassName, nullptr, -1);
  // offsetof keeps the script's view right when the fields of the class are reordered.
  OstrelVirtualMachine::exportMemberVariable(kClassName, "string tag", offsetof(CDialogDatabaseEntry, tag));
  OstrelVirtualMachine::exportMemberVariable(kClassName, "string text", offsetof(CDialogDatabaseEntry, text));
  OstrelVirtualMachine::exportNativeFunction(kClassName, "float getDuration()", CDialogDatabaseEntry_getDuration_proxy);
  OstrelVirtualMachine::exportNativeFunction(kClassName, "float estimateDurationBasedOnText()",
                                             CDialogDatabaseEntry_estimateDurationBasedOnText_proxy);
}
