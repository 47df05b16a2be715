/*
 * Turns the text of an event binding into something callable and runs it to its end in one go.
 * Setup looks the text up among the script exports and records a binding kind and an address; a
 * name not found may stay unresolved until a call looks it up again. A call writes a constant,
 * runs a native on a block, or copies the arguments onto the stack of a new VM thread and the
 * results back. beginCall and processCall share one static stack of calls in progress, so calls
 * must nest and each successful beginCall needs its endCall.
 */
#include "script/EventBase.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "io/InStream.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

// While on, setup succeeds for a name with no export and leaves the binding unresolved, so resolve
// tries again at each call until the export turns up.
bool CEventBase::allowLateBinding = true;

namespace {

const int kBinaryVersion = kEventBaseBinaryFileVersion;

// One event call in progress.
struct SEventCall {
  const CEventBase* poBinding;
  int nThreadSlot;  // -1 when the binding is not a VM function
  // Holds the block for constants and natives; a VM call uses its thread's stack instead.
  alignas(4) uint8_t buffer[CEventBase::kCallBufferBytes];
};

SEventCall eventCallStackList[CEventBase::kCallStackDepth];
int eventCallStackPtr = 0;

// What the empty function and the two constants do to a block.
void applyConstant(int binding, void* block) {
  // Nothing leaves the block as it is, whereas false writes a 0 over its first 4 bytes.
  if (binding == CEventBase::eBindingNothing || !block) return;
  int32_t value = binding == CEventBase::eBindingTrue ? 1 : 0;
  std::memcpy(block, &value, sizeof(value));
}

}  // namespace

CEventBase::CEventBase(int argumentSize) : m_nArgumentSize(argumentSize), m_nBinding(eBindingUnresolved), m_nAddress(0) {}

CEventBase::CEventBase(const CEventBase& other)
    : m_nArgumentSize(other.m_nArgumentSize), m_nBinding(other.m_nBinding), m_nAddress(other.m_nAddress) {
  m_data = other.m_data;
}

CEventBase& CEventBase::operator=(const CEventBase& other) {
  m_nArgumentSize = other.m_nArgumentSize;
  m_data = other.m_data;
  m_nBinding = other.m_nBinding;
  m_nAddress = other.m_nAddress;
  return *this;
}

CEventBase::~CEventBase() {}

void CEventBase::setData(const char* text) {
  m_data = text;
  m_nBinding = eBindingUnresolved;
  m_nAddress = 0;
}

void CEventBase::loadBinary(CInStream& stream) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  stream.read(bytes, 4);
  // Little-endian: bytes 01 00 00 00 give 1. The top byte is made unsigned before the shift, since
  // 0x80 or more shifted by 24 does not fit a signed int.
  int32_t version = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  if (version != kBinaryVersion) GTFO("CEventBase::loadBinary - Bad version %d must be %d", version, kBinaryVersion);
  m_data.readBinary(stream, -4);
  m_nBinding = eBindingUnresolved;
  m_nAddress = 0;
}

bool CEventBase::loadBinary(CInStream& stream, String& error) {
  // Dropped before the first read, so a failing return cannot leave the binding on a function of
  // the former text.
  m_nBinding = eBindingUnresolved;
  m_nAddress = 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (stream.read(bytes, 4) != 4) {
    error = "The file ends inside an event record";
    return false;
  }
  int32_t version = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  if (version != kBinaryVersion) {
    error.printf("CEventBase::loadBinary - Bad version %d must be %d", version, kBinaryVersion);
    return false;
  }
  if (!m_data.readBinary(stream, -4)) {
    error = "The file ends inside an event record";
    return false;
  }
  return true;
}

bool CEventBase::setup(String& error) {
  m_nBinding = eBindingUnresolved;
  m_nAddress = 0;
  const OstrelExport* function = OstrelVirtualMachine::findExport(m_data);
  if (!function) {
    if (allowLateBinding) return true;
    error.printf("Function '%s' not found", static_cast<const char*>(m_data));
    return false;
  }
  if (function->kind == OstrelExport::eKindCode) {
    m_nBinding = eBindingVM;
  } else if (function->kind == OstrelExport::eKindNative) {
    m_nBinding = eBindingNative;
  } else {
    // The kind is a letter code, so a member variable, kind 'M', is reported as #77.
    error.printf("'%s' is not a function.  (It is a symbol of kind #%d.)", static_cast<const char*>(m_data), function->kind);
    return false;
  }
  m_nAddress = function->value;
  return true;
}

bool CEventBase::namesMissingFunction() const {
  // These texts need no export: the setup of commands and conditions deals with them before any
  // lookup.
  if (m_data.isEmpty() || __qev_stricmp(m_data, "true") == 0 || __qev_stricmp(m_data, "false") == 0) return false;
  return OstrelVirtualMachine::findExport(m_data) == nullptr;
}

void CEventBase::warnOfMissingFunction(const char* owner, const char* tag, const char* where,
                                       CStrList& warnings) const {
  if (!namesMissingFunction()) return;
  warnings.addf("%s%s = \"%.400s\" names a function no script has: the event never fires%s", owner ? owner : "", tag,
                static_cast<const char*>(m_data), where ? where : "");
}

void CEventBase::setFunctionAddress(int address) {
  m_data = "";
  m_nAddress = address;
  // Compared as unsigned, so a negative address counts as a large one: 0x1234 binds to the VM,
  // 0x10000 and 0xFFFFFFFF to a native.
  m_nBinding = address == 0 ? eBindingNothing : static_cast<uint32_t>(address) < 0x10000 ? eBindingVM : eBindingNative;
}

bool CEventBase::resolve(String& error) const {
  // A binding once found is kept. Otherwise the virtual setup runs, so a command or condition
  // gives its own meaning to empty and constant texts.
  if (m_nBinding != eBindingUnresolved) return true;
  // Set-up changes only the binding, which lazily resolving const calls may do.
  const_cast<CEventBase*>(this)->setup(error);
  // Late binding lets setup return true with nothing found, so the binding is tested here and not
  // the return value.
  if (m_nBinding != eBindingUnresolved) return true;
  if (error.isEmpty()) error.printf("Function '%s' not found", static_cast<const char*>(m_data));
  return false;
}

bool CEventBase::callNative(int reference, void* block, int size, String& error) const {
  int argumentBytes = 0;
  OstrelNativeFunction native = OstrelVirtualMachine::findNative(static_cast<uint32_t>(reference), &argumentBytes);
  if (!native) {
    error.printf("Call of invalid native function 0x%X", static_cast<uint32_t>(reference));
    return false;
  }
  // The native reads as much as its declaration says: the block must hold it.
  if (argumentBytes > size) {
    error.printf("Argument block of %d bytes is too small for the native function (%d bytes)", size, argumentBytes);
    return false;
  }
  native(argumentBytes > 0 ? block : nullptr);
  if (OstrelVirtualMachine::nativeFunctionExceptionCode == 0) return true;
  error = OstrelVirtualMachine::nativeFunctionExceptionMessage;
  // Cleared once the message is copied, or the next native called would be taken for a failure
  // too.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  OstrelVirtualMachine::nativeFunctionExceptionMessage.empty();
  return false;
}

bool CEventBase::call(void* block, int size, String* error) const {
  FastString message;
  bool bOk = false;
  bool bRunFailed = false;
  // Checked before anything is copied: the copies below move size bytes to and from a thread stack
  // requested for m_nArgumentSize.
  if (size != m_nArgumentSize) {
    message.printf("STACK FRAME SIZE MISMATCH!!  Expected stack frame to be %d bytes, received %d bytes", m_nArgumentSize,
                   size);
  } else if (resolve(message)) {
    switch (m_nBinding) {
      case eBindingNothing:
      case eBindingFalse:
      case eBindingTrue:
        // A block under 4 bytes cannot take the 32-bit constant; nothing is written then and the
        // call still succeeds.
        applyConstant(m_nBinding, size >= 4 ? block : nullptr);
        bOk = true;
        break;
      case eBindingNative:
        bOk = callNative(m_nAddress, block, size, message);
        break;
      case eBindingVM: {
        void* arguments = beginCall(message);
        // On null, beginCall has left the call stack as it found it, so endCall must not run.
        if (!arguments) break;
        if (size > 0) std::memcpy(arguments, block, size);
        bOk = processCall(message);
        bRunFailed = !bOk;
        // Copied before endCall gives up the entry, and after a failed run as well, so the block
        // may then hold unfinished results.
        if (size > 0) std::memcpy(block, arguments, size);
        endCall();
        break;
      }
      default:
        message = "Unknown type";
        break;
    }
  }
  if (bOk) return true;
  if (error) {
    error->printf("Call of event %s failed.%s", static_cast<const char*>(m_data), static_cast<const char*>(message));
  } else if (bRunFailed) {
    FastString report("Call of event %s failed.\n%s", static_cast<const char*>(m_data), static_cast<const char*>(message));
    if (gGameBase) gGameBase->reportScriptException(report);
  }
  return false;
}

void* CEventBase::beginCall(String& error) const {
  if (!resolve(error)) return nullptr;
  // Entries 0 to 7 exist, so a ninth nested call stops here instead of writing past the table.
  if (eventCallStackPtr >= kCallStackDepth)
    GTFO("CEventBase::beginCall - call stack overflow calling '%s'.  (Check debug output for call stack - somebody "
         "probably forgot to end() their call)",
         static_cast<const char*>(m_data));
  if (m_nBinding != eBindingVM && m_nArgumentSize > kCallBufferBytes) {
    error.printf("Argument block of %d bytes is too big for an event call", m_nArgumentSize);
    return nullptr;
  }
  SEventCall& entry = eventCallStackList[eventCallStackPtr++];
  entry.poBinding = this;
  entry.nThreadSlot = -1;
  if (m_nBinding != eBindingVM) {
    // Entries are reused, so the arguments of an earlier call are wiped and a result the function
    // never writes reads as 0.
    std::memset(entry.buffer, 0, sizeof(entry.buffer));
    return entry.buffer;
  }
  FastString reason;
  int slot = OstrelVirtualMachine::createThread(m_nAddress, m_nArgumentSize, nullptr, reason);
  if (slot < 0) {
    // Gives the entry back, since a caller that gets null does not call endCall.
    --eventCallStackPtr;
    error.printf("Can't create thread.  %s", static_cast<const char*>(reason));
    return nullptr;
  }
  entry.nThreadSlot = slot;
  return OstrelVirtualMachine::threadList[slot].stack;
}

bool CEventBase::processCall(String& error) const {
  if (eventCallStackPtr == 0) return false;
  SEventCall& entry = eventCallStackList[eventCallStackPtr - 1];
  if (entry.nThreadSlot < 0) {
    // The limit is the whole buffer, not m_nArgumentSize, so a native declared with up to 128
    // argument bytes stays inside it.
    if (m_nBinding == eBindingNative) return callNative(m_nAddress, entry.buffer, kCallBufferBytes, error);
    applyConstant(m_nBinding, entry.buffer);
    return true;
  }
  int result = OstrelVirtualMachine::processThreadSynchronously(entry.nThreadSlot, error);
  if (result == eProcessTickFinished) return true;
  // An event gets a single run: a function that idles is killed here, not resumed on a later
  // frame.
  OstrelVirtualMachine::killThread(entry.nThreadSlot);
  if (result == eProcessTickIdle) error = "Event call became idle - the function did not complete in one frame.";
  return false;
}

void CEventBase::endCall() const {
  // Releases only the entry and leaves the thread alone. Results must be read before this, because
  // the next beginCall may take the same entry and clear it.
  if (eventCallStackPtr > 0) --eventCallStackPtr;
}
