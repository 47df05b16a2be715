// The interpreter: one instruction at a time for the current thread. Every operand is
// checked before anything is written: frame slots against the thread's stack for the full
// width of the value, absolute addresses against the memory scripts may address, code
// positions against the code memory.
//
// An instruction's words are decoded once into a cache entry that keeps a copy of them;
// the entry is used only while the code memory still holds those very words, so loaded,
// patched or overwritten code is decoded afresh whoever wrote it. Each entry runs through
// a handler chosen for its opcode and operand forms: the common forms (frame slots and
// constants) have their own handlers, which check every slot before touching anything and
// hand any case they do not take (an error among them) to the general path, so every
// result and message is the general path's own.
#include "script/OstrelVirtualMachine.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "script/OstrelCast.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelProgram.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Runs the current thread until its time slice is used up, it ends or an error stops it.
// processCurrentThread compares the cache entry for a position with the code memory and calls the
// entry's handler, which returns the next position or kStopped with the outcome in the run.
// Handlers for common forms fall back to runGeneral, where a CInstruction resolves the operands in
// prepare and acts in execute. The cache and work words are shared by all threads; frames and
// destructor entries belong to the thread. initInterpreter has to come first, as it makes the
// cache and its masks.
enum EOperandSource { eSourceFrame, eSourceConstant, eSourceWork, eSourceAbsolute };

// An operand after its mode is resolved but before its width is known. An absolute operand has
// just the address set; the other sources have pointer and room instead.
struct SOperand {
  uint8_t* pointer;  // frame, constant and work operands
  uint32_t address;  // absolute operands
  int room;          // bytes from pointer to the end of its block
  int source;
  // Kept because CTR and DTR tell a static variable from a thread's own by the abs32 mode.
  int mode;
};

struct SVector {
  float x, y, z;
};

const char* const kOperandNames[3] = {"dest", "src1", "src2"};
const int kWordBytes = 4;
const int kVectorBytes = 12;
const int kCallLimit = 4080;  // a callee frame or native block must start below this

// Twelve bytes each, so that any operand read through them stays inside.
alignas(4) const uint32_t s_zeroBlock[3] = {0, 0, 0};
// The word holds the integer 1. Read as a float it gives the value with those bits, not 1.0.
alignas(4) const uint32_t s_oneBlock[3] = {1, 0, 0};
// Shared by nested runs: an instruction is done with its operands before a native runs.
alignas(4) uint32_t s_work[3][3];

// Instruction results besides the error codes.
const int kContinue = 0;
// Positive results end the run without an error; negative ones are handed to the caller as errors.
const int kThreadFinished = 1;
const int kThreadEnded = 2;  // a native or destructor ended the thread itself

// One instruction decoded from the code memory, and what its handler needs besides. A
// handler returns the position to go on at, or kStopped with the instruction's result
// (and, for a result that goes on, the next position) left in the run.
struct SDecodedInstruction;
struct SInterpreterRun {
  OstrelThread& thread;
  String& error;
  // Has a meaning only after a handler returned kStopped.
  int result;
  int next;
};
// Negative, so it cannot be mistaken for a position to go on at.
const int kStopped = -1;
typedef int (*TInstructionHandler)(SInterpreterRun& run, const SDecodedInstruction& decoded, int position);

int stopWith(SInterpreterRun& run, int result, int next) {
  run.result = result;
  run.next = next;
  return kStopped;
}

// Thirty-two bytes, one per code position.
struct SDecodedInstruction {
  uint16_t words[7];   // the code words decoded: the instruction word and up to three 2-word operands
  uint8_t length;      // words the instruction takes; 0 for an entry not yet decoded
  int8_t fetched;      // operands whose words lie inside the code memory; -1 when its first word does not
  int32_t values[3];   // per operand: the constant, frame offset or absolute address
  // Zero selects runAfterDecoding, so a zeroed entry decodes itself when first used.
  uint16_t handler;    // index in s_instructionHandlers
};
// The fields take 14 + 1 + 1 + 12 + 2 = 30 bytes, padded to 32 by the alignment of the values.
static_assert(sizeof(SDecodedInstruction) == 32, "a decoded instruction takes 32 bytes");

// The member offset of a ptr+member16 operand: the second of its words.
int16_t memberOf(const SDecodedInstruction& decoded, int which) {
  // The opcode is in bits 0 to 6, and the modes of dest, src1 and src2 are in bits 7 to 9, 10 to
  // 12 and 13 to 15.
  int word = decoded.words[0];
  int index = 1;
  for (int before = 0; before < which; ++before) index += ostrelOperandWords((word >> (7 + 3 * before)) & 7);
  return static_cast<int16_t>(decoded.words[index + 1]);
}

// Copying the bytes avoids any demand on the pointer's alignment or on the type stored there.
int32_t readInt(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}
uint32_t readWord(const uint8_t* p) { return static_cast<uint32_t>(readInt(p)); }
float readFloat(const uint8_t* p) {
  float value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}
SVector readVector(const uint8_t* p) {
  SVector value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}
bool readBool(const uint8_t* p) { return p[0] != 0; }  // the low-order byte of the word
void writeInt(uint8_t* p, int32_t value) { std::memcpy(p, &value, sizeof(value)); }
void writeFloat(uint8_t* p, float value) { std::memcpy(p, &value, sizeof(value)); }
void writeVector(uint8_t* p, const SVector& value) { std::memcpy(p, &value, sizeof(value)); }

// The detour through unsigned makes overflow wrap, so INT32_MAX + 1 gives INT32_MIN; signed
// overflow would be undefined.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Rounds down rather than toward zero, so -1.5 gives -2. NaN gives 0 and values out of range stick
// at the nearest limit, because a plain cast of them would be undefined.
int32_t floatToInt(float value) {
  if (std::isnan(value)) return 0;
  double rounded = std::floor(static_cast<double>(value));
  if (rounded >= 2147483647.0) return INT32_MAX;
  if (rounded <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

// For a positive divisor the result is never negative: -7 with 3 has remainder 1, and 3 - 1 gives
// 2. The last modulo turns 3 into 0 when the division is exact, as for -6. The 64-bit steps let
// INT32_MIN be negated.
int32_t moduloInt(int32_t a, int32_t b) {
  int64_t divisor = b;
  if (a >= 0) return static_cast<int32_t>(a % divisor);
  int64_t remainder = (-static_cast<int64_t>(a)) % divisor;
  return static_cast<int32_t>((divisor - remainder) % divisor);
}

// Truncates toward zero, so -7 / 2 gives -3. The divisor must not be 0.
int32_t divideInt(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int64_t>(a) / static_cast<int64_t>(b));  // INT_MIN / -1 wraps
}

bool vectorsEqual(const SVector& a, const SVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// ADDI, SUBI, MULI, DIVI or MODI; b is not 0 for the last two.
inline int32_t integerArithmetic(int opcode, int32_t a, int32_t b) {
  switch (opcode) {
    case eOpADDI: return wrapAdd(a, b);
    case eOpSUBI: return wrapSub(a, b);
    case eOpMULI: return wrapMul(a, b);
    case eOpDIVI: return divideInt(a, b);
    default: return moduloInt(a, b);  // eOpMODI
  }
}

// ADDF, SUBF, MULF, DIVF or MODF; b is not 0 for the last two.
inline float floatArithmetic(int opcode, float a, float b) {
  switch (opcode) {
    case eOpADDF: return a + b;
    case eOpSUBF: return a - b;
    case eOpMULF: return a * b;
    case eOpDIVF: return a / b;
    // Rounding down gives the result the sign of b: -1 with 3 is -1 - 3 * -1 = 2.
    default: return a - b * std::floor(a / b);  // eOpMODF
  }
}

// Calls a native with its block. Ends the instruction: the native may have ended the
// thread, or reported an error that becomes the thread's.
int invokeNative(OstrelThread& thread, OstrelNativeFunction native, void* block, String& error) {
  // The thread is a slot in the thread list that can change hands during the call. A different
  // handle afterwards means the thread that was running is gone, and its frame must not be
  // touched.
  int handle = thread.handle;
  native(block);
  if (thread.handle != handle) return kThreadEnded;
  if (OstrelVirtualMachine::nativeFunctionExceptionCode != 0) {
    int code = OstrelVirtualMachine::nativeFunctionExceptionCode;
    error = OstrelVirtualMachine::nativeFunctionExceptionMessage;
    // The code is cleared once copied, so the next native does not inherit this error.
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage.empty();
    return code;
  }
  return kContinue;
}

// One instruction of one thread.
class CInstruction {
 public:
  // prepare sets the position, cursor, opcode and operands, so execute may be called only after
  // prepare returned 0.
  CInstruction(OstrelThread& thread, String& error) : m_thread(thread), m_error(error), m_nResult(0) {}

  // The decoded instruction's operands for the thread's frame: the decoding errors of the
  // instruction at the position, in the order the words come.
  int prepare(const SDecodedInstruction& decoded, int position);
  int execute(int& next);

 private:
  int resolveOperand(int which, int mode, int32_t value, int16_t member);
  int fail(int result, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The operand's bytes for a value of the given width, or null with the error set.
  uint8_t* at(int which, int width, bool bWrite);
  uint32_t addressOf(int which) const;
  const char* stringAt(int which);
  bool branchTo(int64_t target, int& next);
  int call(int& next);
  int callNative(uint32_t reference, int& next);
  int registerDestructor(bool bString);
  int destroy(bool bString);
  int executeBinary(int& next);

  OstrelThread& m_thread;
  String& m_error;
  // Set by at, stringAt and branchTo when they fail; the caller returns it.
  int m_nResult;
  // The instruction's own position, from which branch and TRY offsets are counted.
  int m_nPosition;
  // The position after the instruction: where to go on, and the return position a call saves.
  int m_nCursor;
  int m_nOpcode;
  SOperand m_operands[3];
};

// Hands its result back, so that an error can be worded and returned in one statement.
int CInstruction::fail(int result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_error.vprintf(format, args);
  va_end(args);
  return result;
}

int CInstruction::prepare(const SDecodedInstruction& decoded, int position) {
  m_nPosition = position;
  m_nCursor = position + decoded.length;
  if (decoded.fetched < 0) return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", m_nPosition);
  int word = decoded.words[0];
  m_nOpcode = word & 0x7F;
  for (int which = 0; which < 3; ++which) {
    // Reached when the operand's words run past the end of the code memory. The message gives the
    // position of the instruction, not of the missing word.
    if (which >= decoded.fetched) return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", m_nPosition);
    int mode = (word >> (7 + 3 * which)) & 7;
    m_operands[which].mode = mode;
    int result =
        resolveOperand(which, mode, decoded.values[which], mode == eModePtrMember16 ? memberOf(decoded, which) : 0);
    if (result < 0) return result;
  }
  // Tested after the operands, so an instruction with a bad operand and a bad opcode reports the
  // operand.
  if (m_nOpcode > eOpLastDefined || m_nOpcode == 2)
    return fail(eProcessTickInvalidOpcode, "Invalid opcode %d", m_nOpcode);
  return 0;
}

// Checks only where a frame operand starts; its width is known later and tested in at. An absolute
// address is merely recorded here.
int CInstruction::resolveOperand(int which, int mode, int32_t value, int16_t member) {
  SOperand& operand = m_operands[which];
  switch (mode) {
    case eModeZero:
    case eModeOne:
      operand.source = eSourceConstant;
      // The const is cast away to fit the shared pointer type; at refuses a write to this source.
      operand.pointer = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(mode ? s_oneBlock : s_zeroBlock));
      operand.room = sizeof(s_zeroBlock);
      return 0;
    case eModeImm16:
    case eModeImm32:
      s_work[which][0] = static_cast<uint32_t>(value);
      operand.source = eSourceWork;
      operand.pointer = reinterpret_cast<uint8_t*>(s_work[which]);
      operand.room = sizeof(s_work[which]);
      return 0;
    case eModeAbs32:
      operand.source = eSourceAbsolute;
      operand.address = static_cast<uint32_t>(value);
      return 0;
    default:  // the frame modes and ptr+member16
      break;
  }
  // The sum is 64 bits wide, so a large 32-bit offset cannot overflow and pass the range tests.
  int64_t frameSlot = static_cast<int64_t>(m_thread.frameBase) + value;
  if (frameSlot < 0) return fail(eProcessTickStackError, "Stack underflow in %s operand", kOperandNames[which]);
  if (frameSlot >= kOstrelStackBytes) return fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
  if (mode != eModePtrMember16) {
    operand.source = eSourceFrame;
    operand.pointer = m_thread.stack + frameSlot;
    // A slot 8 bytes before the end of the stack has room 8: enough for a word, too little for a
    // 12-byte vector.
    operand.room = static_cast<int>(kOstrelStackBytes - frameSlot);
    return 0;
  }
  // The pointer itself is read right here, so its whole word has to be on the stack.
  if (frameSlot + kWordBytes > kOstrelStackBytes)
    return fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
  uint32_t base = readWord(m_thread.stack + frameSlot);
  operand.source = eSourceAbsolute;
  // A null base stays null whatever the member offset. LEA of a member of a null pointer therefore
  // gives 0, not a small address that looks real.
  operand.address = base ? base + static_cast<uint32_t>(static_cast<int32_t>(member)) : 0;
  return 0;
}

// Operand bytes are reached through here, so the width and write checks sit in one place. On
// failure it returns null with m_nResult and the message set.
uint8_t* CInstruction::at(int which, int width, bool bWrite) {
  SOperand& operand = m_operands[which];
  if (operand.source == eSourceAbsolute) {
    uint8_t* pointer = static_cast<uint8_t*>(OstrelVirtualMachine::resolveAddress(operand.address, width));
    if (!pointer) m_nResult = fail(eProcessTickInvalidPointer, "Invalid pointer in %s operand", kOperandNames[which]);
    return pointer;
  }
  // Zero and one are shared by all instructions, so a write would change the constant for the rest
  // of them.
  if (operand.source == eSourceConstant && bWrite) {
    m_nResult = fail(eProcessTickInvalidPointer, "Invalid pointer in %s operand", kOperandNames[which]);
    return nullptr;
  }
  // Constant and work blocks hold 12 bytes, the widest access made, so this can fail only for a
  // frame operand.
  if (operand.room < width) {
    m_nResult = fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
    return nullptr;
  }
  return operand.pointer;
}

// Does not test whether the address can be used; that happens when something reads or writes
// through it.
uint32_t CInstruction::addressOf(int which) const {
  const SOperand& operand = m_operands[which];
  return operand.source == eSourceAbsolute ? operand.address : OstrelVirtualMachine::getScriptAddress(operand.pointer);
}

// The operand holds a reference to the text, so two things are checked: the word itself and what
// it refers to.
const char* CInstruction::stringAt(int which) {
  const uint8_t* slot = at(which, kWordBytes, false);
  if (!slot) return nullptr;
  const char* text = OstrelVirtualMachine::getStringText(readWord(slot));
  if (!text) m_nResult = fail(eProcessTickInvalidPointer, "Invalid string in %s operand", kOperandNames[which]);
  return text;
}

// Accepts 0 to kOstrelCodeWords - 1 and leaves next alone on failure. The wide target lets the
// caller add position and offset without overflow.
bool CInstruction::branchTo(int64_t target, int& next) {
  if (target < 0 || target >= kOstrelCodeWords) {
    m_nResult = fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", static_cast<uint32_t>(target));
    return false;
  }
  next = static_cast<int>(target);
  return true;
}

// src2 is the offset of the argument block from the current frame. A negative offset means no
// block, which is accepted only for a native that takes no bytes.
int CInstruction::callNative(uint32_t reference, int& next) {
  int argumentBytes = 0;
  OstrelNativeFunction native = OstrelVirtualMachine::findNative(reference, &argumentBytes);
  if (!native) return fail(eProcessTickInvalidPointer, "Call of invalid native function 0x%X", reference);
  const uint8_t* blockOperand = at(2, kWordBytes, false);
  if (!blockOperand) return m_nResult;
  int32_t blockOffset = readInt(blockOperand);
  void* block = nullptr;
  if (blockOffset >= 0) {
    int64_t start = static_cast<int64_t>(m_thread.frameBase) + blockOffset;
    // With the frame at 4000, an offset of 100 starts the block at 4100, past the limit of 4080,
    // and the call is refused however small the block is.
    if (start >= kCallLimit || start + argumentBytes > kOstrelStackBytes)
      return fail(eProcessTickStackError, "Stack overflow calling native function");
    if (start % 4 != 0) return fail(eProcessTickStackError, "Misaligned argument block calling native function");
    block = m_thread.stack + start;
  } else if (argumentBytes > 0) {
    return fail(eProcessTickStackError, "Native function called without its argument block");
  }
  next = m_nCursor;
  return invokeNative(m_thread, native, block, m_error);
}

// dest holds the function and src1 the distance from this frame to the callee's. With the frame at
// 100 and a distance of 32, the callee's frame starts at 132; the return position goes there and
// the caller's 100 goes to 136, where RET reads them.
int CInstruction::call(int& next) {
  const uint8_t* function = at(0, kWordBytes, false);
  if (!function) return m_nResult;
  uint32_t reference = readWord(function);
  if (reference == 0) return fail(eProcessTickInvalidPointer, "Call of NULL function");
  // The size of the reference tells a native from a code address; the code range is far below the
  // first native.
  if (reference > 0x10000) return callNative(reference, next);
  if (reference >= static_cast<uint32_t>(kOstrelCodeWords))
    return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", reference);
  const uint8_t* frameOperand = at(1, kWordBytes, false);
  if (!frameOperand) return m_nResult;
  int64_t frameBase = static_cast<int64_t>(m_thread.frameBase) + readInt(frameOperand);
  if (frameBase >= kCallLimit) return fail(eProcessTickStackError, "Stack overflow calling VM function");
  if (frameBase < 0) return fail(eProcessTickStackError, "Stack underflow calling VM function");
  if (frameBase % 4 != 0) return fail(eProcessTickStackError, "Misaligned frame calling VM function");
  // The stack is written only after the last check, so a refused call leaves it unchanged.
  writeInt(m_thread.stack + frameBase, m_nCursor);
  writeInt(m_thread.stack + frameBase + 4, m_thread.frameBase);
  m_thread.frameBase = static_cast<int>(frameBase);
  next = static_cast<int>(reference);
  return kContinue;
}

// Records how to destroy the variable in dest. A variable at an absolute address goes on the
// program's stack, any other on a thread's. src1 is the handle of the owning thread, 0 for the
// current one, and src2 is the destructor, which strings replace with their own.
int CInstruction::registerDestructor(bool bString) {
  uint8_t* variable = at(0, kWordBytes, bString);
  if (!variable) return m_nResult;
  OstrelDestructorStackEntry entry;
  entry.address = static_cast<int32_t>(addressOf(0));
  if (bString) {
    entry.destructor = static_cast<int32_t>(OstrelVirtualMachine::getStringDestructor());
  } else {
    const uint8_t* destructor = at(2, kWordBytes, false);
    if (!destructor) return m_nResult;
    entry.destructor = readInt(destructor);
  }
  uint32_t emptyString = OstrelVirtualMachine::getScriptAddress(String::fastEmptyString);
  if (m_operands[0].mode == eModeAbs32) {
    // Gives the string variable a valid value at once, as later assignments and releases act on
    // what it holds.
    if (bString) std::memcpy(variable, &emptyString, sizeof(emptyString));
    OstrelProgram* program = m_thread.program;
    if (program && !program->pushStaticDestructor(entry))
      GTFO("Program %s destructor stack full.  Too many statically-allocated variables", program->getName());
    return kContinue;
  }
  const uint8_t* handleOperand = at(1, kWordBytes, false);
  if (!handleOperand) return m_nResult;
  OstrelThread* owner = &m_thread;
  int handle = readInt(handleOperand);
  // A handle lets a caller register a variable with another thread, such as one just made by
  // ALLOCTHREAD. That thread then destroys it.
  if (handle != 0) {
    int slot = OstrelVirtualMachine::findThreadByHandle(handle);
    if (slot < 0) return fail(eProcessTickThreadError, "Invalid thread handle %d for CTR", handle);
    owner = &OstrelVirtualMachine::threadList[slot];
  }
  if (owner->destructorCount >= kOstrelThreadDestructors) GTFO("Thread destructor stack full.");
  if (bString) std::memcpy(variable, &emptyString, sizeof(emptyString));
  owner->destructorStack[owner->destructorCount++] = entry;
  return kContinue;
}

// Variables go in the reverse order of their registration: the top entry has to carry this
// variable's address. A mismatch is a GTFO, since the stack can no longer be relied on.
int CInstruction::destroy(bool bString) {
  uint8_t* variable = at(0, kWordBytes, bString);
  if (!variable) return m_nResult;
  if (bString) OstrelVirtualMachine::releaseString(variable);
  int32_t address = static_cast<int32_t>(addressOf(0));
  OstrelDestructorStackEntry entry;
  if (m_operands[0].mode == eModeAbs32) {
    OstrelProgram* program = m_thread.program;
    // Mirrors registerDestructor, which records nothing when the thread has no program.
    if (!program) return kContinue;
    if (!program->popStaticDestructor(entry) || entry.address != address)
      GTFO("Program %s destructor stack mismatch", program->getName());
  } else {
    if (m_thread.destructorCount == 0 || m_thread.destructorStack[m_thread.destructorCount - 1].address != address)
      GTFO("Thread destructor stack mismatch");
    // The entry leaves the stack before its destructor runs, so code run by the destructor does
    // not see it there.
    entry = m_thread.destructorStack[--m_thread.destructorCount];
  }
  // The string was released above, so its destructor entry needs no call.
  if (bString) return kContinue;
  int handle = m_thread.handle;
  OstrelVirtualMachine::destructVariable(entry);
  return m_thread.handle == handle ? kContinue : kThreadEnded;
}

int CInstruction::execute(int& next) {
  // The default is the following instruction; calls, returns and branches overwrite it.
  next = m_nCursor;
  uint8_t *d = nullptr, *a = nullptr, *b = nullptr;
  switch (m_nOpcode) {
    case eOpRET: {
      int frameBase = m_thread.frameBase;
      int32_t returnPosition = readInt(m_thread.stack + frameBase);
      int32_t callerFrame = readInt(m_thread.stack + frameBase + 4);
      // A negative return position marks the thread's outermost frame, so returning from it
      // finishes the thread.
      if (returnPosition < 0) return kThreadFinished;
      // The caller's frame needs its own 8 bytes of return position and frame base inside the
      // stack.
      if (callerFrame < 0 || callerFrame > kOstrelStackBytes - 8 || callerFrame % 4 != 0)
        return fail(eProcessTickStackError, "Stack corrupt on return");
      if (!branchTo(returnPosition, next)) return m_nResult;
      // Changed only once the return position is accepted, so an error leaves the failing frame
      // current.
      m_thread.frameBase = callerFrame;
      return kContinue;
    }
    case eOpCHKSTACK:
      if (!(d = at(0, kWordBytes, false))) return m_nResult;
      // With the frame at 4000, a size of 76 passes and 80 reaches 4080 and fails.
      if (static_cast<int64_t>(m_thread.frameBase) + readInt(d) >= kCallLimit)
        return fail(eProcessTickStackError, "Stack overflow");
      return kContinue;
    case eOpDTR:
      return destroy(false);
    case eOpDTRSTRING:
      return destroy(true);
    case eOpTRY:
    case eOpENDTRY: {
      if (!(d = at(0, kWordBytes, false))) return m_nResult;
      // The offset counts from the instruction itself. A TRY at 200 with 50 names position 250,
      // and its ENDTRY at 230 has to give 20 to match.
      int32_t handler = wrapAdd(m_nPosition, readInt(d));
      OstrelDestructorStackEntry* stack = m_thread.destructorStack;
      int& count = m_thread.destructorCount;
      if (m_nOpcode == eOpTRY) {
        if (count > kOstrelThreadDestructors - 2) GTFO("Thread destructor stack full.");
        // A TRY takes two entries on the destructor stack, told from variables by the addresses -1
        // and -2: the handler position, then the frame. ENDTRY expects exactly this pair on top,
        // so variables registered inside the block have to be gone by then.
        stack[count++] = {-1, handler};
        stack[count++] = {-2, m_thread.frameBase};
      } else {
        if (count < 2 || stack[count - 1].address != -2 || stack[count - 1].destructor != m_thread.frameBase ||
            stack[count - 2].address != -1 || stack[count - 2].destructor != handler)
          GTFO("Thread destructor stack mismatch on ENDTRY");
        count -= 2;
      }
      return kContinue;
    }
    case eOpMOV:
    case eOpLEA:
    case eOpMOVVEC: {
      int width = m_nOpcode == eOpMOVVEC ? kVectorBytes : kWordBytes;
      if (!(d = at(0, width, true))) return m_nResult;
      // LEA needs the address of src1, not its contents, so the source is not checked for reading.
      if (m_nOpcode == eOpLEA) {
        writeInt(d, static_cast<int32_t>(addressOf(1)));
        return kContinue;
      }
      if (!(a = at(1, width, false))) return m_nResult;
      // Two vectors in the same frame may overlap, which memcpy does not allow.
      std::memmove(d, a, width);
      return kContinue;
    }
    case eOpMOVSTRING: {
      if (!(d = at(0, kWordBytes, true))) return m_nResult;
      const char* text = stringAt(1);
      if (!text) return m_nResult;
      OstrelVirtualMachine::assignString(d, text);
      return kContinue;
    }
    case eOpFTOI:
    case eOpITOF:
      if (!(d = at(0, kWordBytes, true)) || !(a = at(1, kWordBytes, false))) return m_nResult;
      if (m_nOpcode == eOpFTOI)
        writeInt(d, floatToInt(readFloat(a)));
      else
        writeFloat(d, static_cast<float>(readInt(a)));
      return kContinue;
    case eOpITOS:
    case eOpFTOS:
    case eOpBTOS:
    case eOpVTOS: {
      // A vector source is read in full, while the destination is a single string reference in all
      // four cases.
      int width = m_nOpcode == eOpVTOS ? kVectorBytes : kWordBytes;
      if (!(d = at(0, kWordBytes, true)) || !(a = at(1, width, false))) return m_nResult;
      char text[128];
      if (m_nOpcode == eOpITOS) std::snprintf(text, sizeof(text), "%d", readInt(a));
      if (m_nOpcode == eOpFTOS) std::snprintf(text, sizeof(text), "%g", static_cast<double>(readFloat(a)));
      if (m_nOpcode == eOpBTOS) std::snprintf(text, sizeof(text), "%s", readBool(a) ? "true" : "false");
      if (m_nOpcode == eOpVTOS) {
        SVector v = readVector(a);
        // The vector 1, 2.5, 0 becomes "{1, 2.5, 0}".
        std::snprintf(text, sizeof(text), "{%g, %g, %g}", static_cast<double>(v.x), static_cast<double>(v.y),
                      static_cast<double>(v.z));
      }
      OstrelVirtualMachine::assignString(d, text);
      return kContinue;
    }
    case eOpADDSTRING: {
      if (!(d = at(0, kWordBytes, true))) return m_nResult;
      const char* first = stringAt(1);
      // The second string is not looked at after the first failed, so the error stays that of
      // src1.
      const char* second = first ? stringAt(2) : nullptr;
      if (!second) return m_nResult;
      FastString joined;
      joined = first;
      joined += second;
      // The joined text is built apart first, so the destination may also be one of the sources.
      OstrelVirtualMachine::assignString(d, joined);
      return kContinue;
    }
    case eOpADDV:
    case eOpSUBV:
    case eOpMULVF:
    case eOpDIVVF:
    case eOpDOTV: {
      bool bVectorResult = m_nOpcode != eOpDOTV;
      // MULVF and DIVVF take a single float as src2; the others take a second vector.
      int secondWidth = (m_nOpcode == eOpMULVF || m_nOpcode == eOpDIVVF) ? kWordBytes : kVectorBytes;
      if (!(d = at(0, bVectorResult ? kVectorBytes : kWordBytes, true)) || !(a = at(1, kVectorBytes, false)) ||
          !(b = at(2, secondWidth, false)))
        return m_nResult;
      SVector u = readVector(a);
      if (m_nOpcode == eOpDOTV) {
        SVector v = readVector(b);
        writeFloat(d, (u.x * v.x + u.y * v.y) + u.z * v.z);
        return kContinue;
      }
      SVector r;
      if (m_nOpcode == eOpADDV || m_nOpcode == eOpSUBV) {
        SVector v = readVector(b);
        r = m_nOpcode == eOpADDV ? SVector{u.x + v.x, u.y + v.y, u.z + v.z} : SVector{u.x - v.x, u.y - v.y, u.z - v.z};
      } else {
        float f = readFloat(b);
        if (m_nOpcode == eOpDIVVF) {
          if (f == 0.0f) return fail(eProcessTickDivideByZero, "Divide by zero");
          // The vector is multiplied by the reciprocal, so a component may differ in its last bit
          // from a direct division.
          f = 1.0f / f;
        }
        r = SVector{u.x * f, u.y * f, u.z * f};
      }
      writeVector(d, r);
      return kContinue;
    }
    case eOpCALL:
      return call(next);
    case eOpCTR:
      return registerDestructor(false);
    case eOpCTRSTRING:
      return registerDestructor(true);
    case eOpCAST:
      if (!(d = at(0, kWordBytes, true)) || !(a = at(1, kWordBytes, false)) || !(b = at(2, kWordBytes, false)))
        return m_nResult;
      writeInt(d, static_cast<int32_t>(castEntityReference(readWord(a), readInt(b))));
      return kContinue;
    case eOpALLOCTHREAD: {
      // The destination is two words, the new thread's handle and then the address of its stack,
      // so room for 8 bytes is needed.
      if (!(d = at(0, 2 * kWordBytes, true)) || !(a = at(1, kWordBytes, false)) || !(b = at(2, kWordBytes, false)))
        return m_nResult;
      FastString reason;
      int slot = OstrelVirtualMachine::createThread(readInt(a), readInt(b), m_thread.program, reason);
      if (slot < 0) return fail(eProcessTickThreadError, "ALLOCTHREAD failed.  %s", static_cast<const char*>(reason));
      const OstrelThread& created = OstrelVirtualMachine::threadList[slot];
      writeInt(d, created.handle);
      writeInt(d + 4, static_cast<int32_t>(OstrelVirtualMachine::getScriptAddress(created.stack)));
      return kContinue;
    }
    default:
      break;
  }
  // The remaining opcodes are handled there, where one without a case is reported as invalid.
  return executeBinary(next);
}

// Whether the relation of a branch opcode holds.
inline bool relationHolds(int opcode, const uint8_t* a, const uint8_t* b, const char* textA, const char* textB) {
  switch (opcode) {
    case eOpBLTI: return readInt(a) < readInt(b);
    case eOpBLTF: return readFloat(a) < readFloat(b);
    case eOpBLEI: return readInt(a) <= readInt(b);
    case eOpBLEF: return readFloat(a) <= readFloat(b);
    case eOpBEQI: return readInt(a) == readInt(b);
    case eOpBEQF: return readFloat(a) == readFloat(b);
    case eOpBEQV: return vectorsEqual(readVector(a), readVector(b));
    // Strings are compared without regard to case.
    case eOpBEQSTRING: return __qev_stricmp(textA, textB) == 0;
    case eOpBEQB: return readBool(a) == readBool(b);
    case eOpBNEI: return readInt(a) != readInt(b);
    case eOpBNEF: return readFloat(a) != readFloat(b);
    case eOpBNEV: return !vectorsEqual(readVector(a), readVector(b));
    case eOpBNESTRING: return __qev_stricmp(textA, textB) != 0;
    default: return readBool(a) != readBool(b);  // eOpBNEB
  }
}

// Arithmetic on ints and floats, branches and comparisons.
int CInstruction::executeBinary(int& next) {
  // The set opcodes follow the order of the branch opcodes at a fixed distance, so subtracting it
  // turns LTI into BLTI and one relation table serves both. A new relation needs the same place in
  // both groups.
  const int kSetToBranch = eOpLTI - eOpBLTI;
  bool bBranch = m_nOpcode >= eOpBLTI && m_nOpcode <= eOpBNEB;
  int relation = bBranch ? m_nOpcode : m_nOpcode - kSetToBranch;
  bool bVector = relation == eOpBEQV || relation == eOpBNEV;
  bool bString = relation == eOpBEQSTRING || relation == eOpBNESTRING;
  // A branch reads its offset from the destination, anything else writes its result there. The
  // operand is checked even for a branch that is not taken.
  uint8_t* d = at(0, kWordBytes, !bBranch);
  if (!d) return m_nResult;
  const char *textA = nullptr, *textB = nullptr;
  uint8_t *a = nullptr, *b = nullptr;
  if (bString) {
    if (!(textA = stringAt(1)) || !(textB = stringAt(2))) return m_nResult;
  } else if (!(a = at(1, bVector ? kVectorBytes : kWordBytes, false)) ||
             !(b = at(2, bVector ? kVectorBytes : kWordBytes, false))) {
    return m_nResult;
  }
  if (m_nOpcode >= eOpBLTI) {
    bool bHolds = relationHolds(relation, a, b, textA, textB);
    if (!bBranch) {
      writeInt(d, bHolds ? 1 : 0);
      return kContinue;
    }
    // The offset counts from the branch itself, not from the instruction after it: at position 300
    // an offset of -20 leads to 280.
    if (bHolds && !branchTo(static_cast<int64_t>(m_nPosition) + readInt(d), next)) return m_nResult;
    return kContinue;
  }
  // Both views of the same bits are taken and the opcode decides which pair counts.
  int32_t ia = readInt(a), ib = readInt(b);
  float fa = readFloat(a), fb = readFloat(b);
  switch (m_nOpcode) {
    case eOpDIVI:
    case eOpMODI:
      if (ib == 0) return fail(eProcessTickDivideByZero, "Divide by zero");
      [[fallthrough]];
    case eOpADDI:
    case eOpSUBI:
    case eOpMULI:
      writeInt(d, integerArithmetic(m_nOpcode, ia, ib));
      break;
    case eOpDIVF:
    case eOpMODF:
      // Negative zero compares equal to 0 and is refused too.
      if (fb == 0.0f) return fail(eProcessTickDivideByZero, "Divide by zero");
      [[fallthrough]];
    case eOpADDF:
    case eOpSUBF:
    case eOpMULF:
      writeFloat(d, floatArithmetic(m_nOpcode, fa, fb));
      break;
    default:
      return fail(eProcessTickInvalidOpcode, "Invalid opcode %d", m_nOpcode);
  }
  return kContinue;
}

// The general path: every opcode and operand form, every check in the order the
// instruction set gives them.
int runGeneral(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  CInstruction instruction(run.thread, run.error);
  int next = position;
  int result = instruction.prepare(decoded, position);
  if (result == 0) result = instruction.execute(next);
  // A next position below zero is returned through the run, since a handler's negative return
  // value means stopped.
  return result == kContinue && next >= 0 ? next : stopWith(run, result, next);
}

// Handlers for the common operand forms ------------------------------------------------------
// A frame operand (frame16, frame32) names a stack slot; a constant operand (zero, one,
// imm16, imm32) reads as its value followed by zeros, and a write to an immediate
// destination goes to a work word that the next decode refills, so it is dropped.

const int kFormFrame = 0;
// The two values serve as template arguments and as binary digits in the handler index, so they
// have to stay 0 and 1.
const int kFormConstant = 1;

// Whether every frame operand names a whole word inside the stack.
template <int kFormD, int kFormA, int kFormB>
inline bool frameSlotsFit(const OstrelThread& thread, const SDecodedInstruction& decoded) {
  // One unsigned comparison covers both ends of the stack: a slot at -4 becomes a huge number and
  // fails like one that is too high.
  const int64_t base = thread.frameBase;
  const uint64_t last = kOstrelStackBytes - kWordBytes;
  return (kFormD != kFormFrame || static_cast<uint64_t>(base + decoded.values[0]) <= last) &&
         (kFormA != kFormFrame || static_cast<uint64_t>(base + decoded.values[1]) <= last) &&
         (kFormB != kFormFrame || static_cast<uint64_t>(base + decoded.values[2]) <= last);
}

// Does no check, so frameSlotsFit has to have passed for the same forms. A constant is read
// straight from the cache entry, where only one word belongs to it.
template <int kForm>
inline const uint8_t* operandBytes(uint8_t* frame, const SDecodedInstruction& decoded, int which) {
  return kForm == kFormFrame ? frame + decoded.values[which] : reinterpret_cast<const uint8_t*>(&decoded.values[which]);
}

// Lets float results pass through the same integer write, bit for bit.
inline int32_t floatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// MOV, FTOI, ITOF and the int and float arithmetic: the result's bits, or false when the
// general path must report the instruction's failure.
template <int kOpcode>
inline bool wordResult(const uint8_t* a, const uint8_t* b, int32_t& result) {
  // The opcode is a template argument, so the case is settled at compile time.
  switch (kOpcode) {
    case eOpMOV:
      result = readInt(a);
      return true;
    case eOpFTOI:
      result = floatToInt(readFloat(a));
      return true;
    case eOpITOF:
      result = floatBits(static_cast<float>(readInt(a)));
      return true;
    case eOpDIVI:
    case eOpMODI:
      if (readInt(b) == 0) return false;
      [[fallthrough]];
    case eOpADDI:
    case eOpSUBI:
    case eOpMULI:
      result = integerArithmetic(kOpcode, readInt(a), readInt(b));
      return true;
    case eOpDIVF:
    case eOpMODF:
      if (readFloat(b) == 0.0f) return false;
      [[fallthrough]];
    // An opcode given to runWordOperation without a case of its own would end here and run as
    // MODF, the default of floatArithmetic.
    default:  // eOpADDF, eOpSUBF, eOpMULF
      result = floatBits(floatArithmetic(kOpcode, readFloat(a), readFloat(b)));
      return true;
  }
}

// Ends a word operation whose operands are all good: d is null when the result is dropped.
template <int kOpcode>
inline int completeWordOperation(SInterpreterRun& run, const SDecodedInstruction& decoded, int position, uint8_t* d,
                                 const uint8_t* a, const uint8_t* b) {
  int32_t result;
  // Nothing has been written yet, so the general path can repeat the instruction and word the
  // error.
  if (!wordResult<kOpcode>(a, b, result)) return runGeneral(run, decoded, position);
  if (d) writeInt(d, result);
  return position + decoded.length;
}

template <int kOpcode, int kFormD, int kFormA, int kFormB>
int runWordOperation(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  // All three operands count even for MOV, FTOI and ITOF, which do not use src2, because the
  // general path resolves all three as well.
  if (!frameSlotsFit<kFormD, kFormA, kFormB>(run.thread, decoded)) return runGeneral(run, decoded, position);
  uint8_t* frame = run.thread.stack + run.thread.frameBase;
  return completeWordOperation<kOpcode>(
      run, decoded, position, kFormD == kFormFrame ? frame + decoded.values[0] : nullptr,
      operandBytes<kFormA>(frame, decoded, 1), operandBytes<kFormB>(frame, decoded, 2));
}

// Whether a relation opcode branches (else it sets its destination).
template <int kOpcode>
inline bool relationBranches() {
  // Relies on the branch opcodes being numbered below the set opcodes.
  return kOpcode <= eOpBNEB;
}

// Ends a branch or comparison whose operands are all good: d is what a branch reads, and
// a comparison writes there unless bWriteD is false.
template <int kOpcode>
inline int completeRelation(SInterpreterRun& run, const SDecodedInstruction& decoded, int position, uint8_t* d,
                            bool bWriteD, const uint8_t* a, const uint8_t* b) {
  // No string relation has a handler row, so the texts can be null here.
  bool bHolds =
      relationHolds(relationBranches<kOpcode>() ? kOpcode : kOpcode - (eOpLTI - eOpBLTI), a, b, nullptr, nullptr);
  if (!relationBranches<kOpcode>()) {
    if (bWriteD) writeInt(d, bHolds ? 1 : 0);
  } else if (bHolds) {
    int64_t target = static_cast<int64_t>(position) + readInt(d);
    // The general path works out the same target and reports it; nothing has been changed so far.
    if (target < 0 || target >= kOstrelCodeWords) return runGeneral(run, decoded, position);
    return static_cast<int>(target);
  }
  return position + decoded.length;
}

// The int, float and bool branches and comparisons.
template <int kOpcode, int kFormD, int kFormA, int kFormB>
int runRelation(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  if (!frameSlotsFit<kFormD, kFormA, kFormB>(run.thread, decoded)) return runGeneral(run, decoded, position);
  uint8_t* frame = run.thread.stack + run.thread.frameBase;
  // The const is cast away so that one pointer serves both uses. A constant destination is only
  // read, as the write flag is false for it.
  return completeRelation<kOpcode>(run, decoded, position,
                                   const_cast<uint8_t*>(operandBytes<kFormD>(frame, decoded, 0)), kFormD == kFormFrame,
                                   operandBytes<kFormA>(frame, decoded, 1), operandBytes<kFormB>(frame, decoded, 2));
}

// Any operand form, for a word access: its bytes, or null when the general path must take
// the instruction. A constant reads from the entry and is never written through.
inline uint8_t* anyFormOperand(const OstrelThread& thread, const SDecodedInstruction& decoded, int which) {
  const int mode = (decoded.words[0] >> (7 + 3 * which)) & 7;
  // Computed for every mode but used just for the frame modes and ptr+member16, where the value is
  // a frame offset.
  const int64_t slot = static_cast<int64_t>(thread.frameBase) + decoded.values[which];
  const uint64_t last = kOstrelStackBytes - kWordBytes;
  switch (mode) {
    case eModeFrame16:
    case eModeFrame32:
      return static_cast<uint64_t>(slot) <= last ? thread.stack + slot : nullptr;
    case eModeAbs32:
      return static_cast<uint8_t*>(
          OstrelVirtualMachine::resolveAddress(static_cast<uint32_t>(decoded.values[which]), kWordBytes));
    case eModePtrMember16: {
      if (static_cast<uint64_t>(slot) > last) return nullptr;
      uint32_t base = readWord(thread.stack + slot);
      // A null base goes to the general path, which keeps the address at 0 and reports from there.
      if (!base) return nullptr;
      uint32_t address = base + static_cast<uint32_t>(static_cast<int32_t>(memberOf(decoded, which)));
      return static_cast<uint8_t*>(OstrelVirtualMachine::resolveAddress(address, kWordBytes));
    }
    default:
      // Points into the cache entry itself, so writing through it would alter the decoded
      // instruction. Callers ask isConstantMode first.
      return reinterpret_cast<uint8_t*>(const_cast<int32_t*>(&decoded.values[which]));
  }
}

inline bool isConstantMode(const SDecodedInstruction& decoded, int which) {
  int mode = (decoded.words[0] >> (7 + 3 * which)) & 7;
  return mode == eModeZero || mode == eModeOne || mode == eModeImm16 || mode == eModeImm32;
}

template <int kOpcode>
int runWordOperationAnyForm(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  // All three operands are resolved before anything is written, so a null among them can still go
  // to the general path.
  uint8_t* d = anyFormOperand(run.thread, decoded, 0);
  const uint8_t* a = anyFormOperand(run.thread, decoded, 1);
  const uint8_t* b = anyFormOperand(run.thread, decoded, 2);
  if (!d || !a || !b) return runGeneral(run, decoded, position);
  // A constant destination here is an immediate, since selectHandler sends zero and one to the
  // general path; its result is dropped.
  return completeWordOperation<kOpcode>(run, decoded, position, isConstantMode(decoded, 0) ? nullptr : d,
                                        a, b);
}

template <int kOpcode>
int runRelationAnyForm(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  uint8_t* d = anyFormOperand(run.thread, decoded, 0);
  const uint8_t* a = anyFormOperand(run.thread, decoded, 1);
  const uint8_t* b = anyFormOperand(run.thread, decoded, 2);
  if (!d || !a || !b) return runGeneral(run, decoded, position);
  // A branch still reads its offset through d when the destination is constant; the flag only
  // stops a comparison from writing.
  return completeRelation<kOpcode>(run, decoded, position, d, !isConstantMode(decoded, 0), a, b);
}

// Fills the last place of a handler row for RET, CALL and CHKSTACK, whose absolute and pointer
// operands are left to the general path.
template <int kOpcode>
int runGeneralAnyForm(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  return runGeneral(run, decoded, position);
}

// CALL of a VM function or a native.
template <int kOpcode, int kFormD, int kFormA, int kFormB>
int runCall(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  if (!frameSlotsFit<kFormD, kFormA, kFormB>(run.thread, decoded)) return runGeneral(run, decoded, position);
  OstrelThread& thread = run.thread;
  const int frameBase = thread.frameBase;
  uint8_t* frame = thread.stack + frameBase;
  // The function, the block offset and the callee's frame are read from the operands into locals
  // before anything is written.
  uint32_t reference = readWord(operandBytes<kFormD>(frame, decoded, 0));
  if (reference > 0x10000) {
    int argumentBytes = 0;
    OstrelNativeFunction native = OstrelVirtualMachine::findNative(reference, &argumentBytes);
    int32_t blockOffset = readInt(operandBytes<kFormB>(frame, decoded, 2));
    int64_t start = static_cast<int64_t>(frameBase) + blockOffset;
    void* block = nullptr;
    if (blockOffset >= 0) {
      // A missing native is tested first, because argumentBytes has no meaning without one.
      if (!native || start >= kCallLimit || start + argumentBytes > kOstrelStackBytes || start % 4 != 0)
        return runGeneral(run, decoded, position);
      block = thread.stack + start;
    } else if (!native || argumentBytes > 0) {
      return runGeneral(run, decoded, position);
    }
    // The entry is not read past this point: the native may run scripts that decode anew.
    int next = position + decoded.length;
    int result = invokeNative(thread, native, block, run.error);
    return result == kContinue ? next : stopWith(run, result, next);
  }
  if (reference == 0 || reference >= static_cast<uint32_t>(kOstrelCodeWords))
    return runGeneral(run, decoded, position);
  // The wide sum keeps a large distance from wrapping into the accepted range.
  int64_t calleeBase = static_cast<int64_t>(frameBase) + readInt(operandBytes<kFormA>(frame, decoded, 1));
  if (calleeBase >= kCallLimit || calleeBase < 0 || calleeBase % 4 != 0)
    return runGeneral(run, decoded, position);
  // Lays out the same two words as CInstruction::call, which either form of RET reads back.
  writeInt(thread.stack + calleeBase, position + decoded.length);
  writeInt(thread.stack + calleeBase + 4, frameBase);
  thread.frameBase = static_cast<int>(calleeBase);
  return static_cast<int>(reference);
}

// RET.
template <int kOpcode, int kFormD, int kFormA, int kFormB>
int runReturn(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  // RET uses none of its operands, but a bad frame slot among them is still an error that the
  // general path reports.
  if (!frameSlotsFit<kFormD, kFormA, kFormB>(run.thread, decoded)) return runGeneral(run, decoded, position);
  OstrelThread& thread = run.thread;
  const uint8_t* frame = thread.stack + thread.frameBase;
  int32_t returnPosition = readInt(frame);
  int32_t callerFrame = readInt(frame + 4);
  // The position stays at the RET, as there is nowhere to go on.
  if (returnPosition < 0) return stopWith(run, kThreadFinished, position);
  if (callerFrame < 0 || callerFrame > kOstrelStackBytes - 8 || callerFrame % 4 != 0 ||
      returnPosition >= kOstrelCodeWords)
    return runGeneral(run, decoded, position);
  thread.frameBase = callerFrame;
  return returnPosition;
}

// CHKSTACK.
template <int kOpcode, int kFormD, int kFormA, int kFormB>
int runCheckStack(SInterpreterRun& run, const SDecodedInstruction& decoded, int position) {
  if (!frameSlotsFit<kFormD, kFormA, kFormB>(run.thread, decoded)) return runGeneral(run, decoded, position);
  uint8_t* frame = run.thread.stack + run.thread.frameBase;
  // The stack is not touched here; the test only asks whether the function's frame stays below the
  // limit.
  if (static_cast<int64_t>(run.thread.frameBase) + readInt(operandBytes<kFormD>(frame, decoded, 0)) >= kCallLimit)
    return runGeneral(run, decoded, position);
  return position + decoded.length;
}

// The opcodes with handlers of their own: the handler for each combination of frame and
// constant forms, then the one for any other forms.
#define OSTREL_INTERPRETER_OPCODES(X)                                                       \
  X(runReturn, runGeneralAnyForm, eOpRET)                                                   \
  X(runCall, runGeneralAnyForm, eOpCALL)                                                    \
  X(runCheckStack, runGeneralAnyForm, eOpCHKSTACK)                                          \
  X(runWordOperation, runWordOperationAnyForm, eOpMOV)                                      \
  X(runWordOperation, runWordOperationAnyForm, eOpFTOI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpITOF)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpADDI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpSUBI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpMULI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpDIVI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpMODI)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpADDF)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpSUBF)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpMULF)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpDIVF)                                     \
  X(runWordOperation, runWordOperationAnyForm, eOpMODF)                                     \
  X(runRelation, runRelationAnyForm, eOpBLTI)                                               \
  X(runRelation, runRelationAnyForm, eOpBLTF)                                               \
  X(runRelation, runRelationAnyForm, eOpBLEI)                                               \
  X(runRelation, runRelationAnyForm, eOpBLEF)                                               \
  X(runRelation, runRelationAnyForm, eOpBEQI)                                               \
  X(runRelation, runRelationAnyForm, eOpBEQF)                                               \
  X(runRelation, runRelationAnyForm, eOpBEQB)                                               \
  X(runRelation, runRelationAnyForm, eOpBNEI)                                               \
  X(runRelation, runRelationAnyForm, eOpBNEF)                                               \
  X(runRelation, runRelationAnyForm, eOpBNEB)                                               \
  X(runRelation, runRelationAnyForm, eOpLTI)                                                \
  X(runRelation, runRelationAnyForm, eOpLTF)                                                \
  X(runRelation, runRelationAnyForm, eOpLEI)                                                \
  X(runRelation, runRelationAnyForm, eOpLEF)                                                \
  X(runRelation, runRelationAnyForm, eOpEQI)                                                \
  X(runRelation, runRelationAnyForm, eOpEQF)                                                \
  X(runRelation, runRelationAnyForm, eOpEQB)                                                \
  X(runRelation, runRelationAnyForm, eOpNEI)                                                \
  X(runRelation, runRelationAnyForm, eOpNEF)                                                \
  X(runRelation, runRelationAnyForm, eOpNEB)
// The digits count up in binary as dest, src1, src2, so the handler for 1, 0, 1 is at place 5.
// This order has to match the sum in selectHandler.
#define OSTREL_INTERPRETER_HANDLER_ROW(handler, anyFormHandler, opcode)                      \
  handler<opcode, 0, 0, 0>, handler<opcode, 0, 0, 1>, handler<opcode, 0, 1, 0>,              \
      handler<opcode, 0, 1, 1>, handler<opcode, 1, 0, 0>, handler<opcode, 1, 0, 1>,          \
      handler<opcode, 1, 1, 0>, handler<opcode, 1, 1, 1>, anyFormHandler<opcode>,
#define OSTREL_INTERPRETER_OPCODE_ENTRY(handler, anyFormHandler, opcode) opcode,

int runAfterDecoding(SInterpreterRun& run, const SDecodedInstruction&, int position);

// Index 0 decodes the position first (an entry not yet decoded is all zeros), 1 is the
// general path, then a row per opcode of kOwnHandlerOpcodes.
const TInstructionHandler s_instructionHandlers[] = {
    runAfterDecoding, runGeneral, OSTREL_INTERPRETER_OPCODES(OSTREL_INTERPRETER_HANDLER_ROW)};
// Made from the same list as the handler table, so row n of one belongs to entry n of the other.
const int kOwnHandlerOpcodes[] = {OSTREL_INTERPRETER_OPCODES(OSTREL_INTERPRETER_OPCODE_ENTRY)};
// Eight combinations of two forms for three operands, plus the handler for any other form.
const int kHandlerRow = 9;
const int kFirstRowHandler = 2;
const int kGeneralHandler = 1;
const int kAnyForms = 8;

#undef OSTREL_INTERPRETER_OPCODE_ENTRY
#undef OSTREL_INTERPRETER_HANDLER_ROW
#undef OSTREL_INTERPRETER_OPCODES

// The operand's form, or -1 for one that needs the memory check (abs32, ptr+member16).
int operandForm(int mode) {
  if (mode == eModeFrame16 || mode == eModeFrame32) return kFormFrame;
  return mode == eModeAbs32 || mode == eModePtrMember16 ? -1 : kFormConstant;
}

// The index is the first row's start plus 9 per row plus the forms. CALL is row 1, so with a frame
// dest and constant src1 and src2 it gets 2 + 9 + 3 = 14. The search through the rows runs only
// when an instruction is decoded.
int selectHandler(int word) {
  int opcode = word & 0x7F;
  int modeD = (word >> 7) & 7, modeA = (word >> 10) & 7, modeB = (word >> 13) & 7;
  // A destination that is written may not be the read-only zero or one.
  bool bReadsDestination = opcode == eOpRET || opcode == eOpCALL || opcode == eOpCHKSTACK ||
                           (opcode >= eOpBLTI && opcode <= eOpBNEB);
  // Zero and one are the modes below eModeImm16. Writing to them is an error, which the general
  // path reports.
  if (!bReadsDestination && modeD < eModeImm16) return kGeneralHandler;
  int formD = operandForm(modeD), formA = operandForm(modeA), formB = operandForm(modeB);
  int forms = formD < 0 || formA < 0 || formB < 0 ? kAnyForms : formD * 4 + formA * 2 + formB;
  for (int row = 0; row < static_cast<int>(sizeof(kOwnHandlerOpcodes) / sizeof(kOwnHandlerOpcodes[0])); ++row)
    if (kOwnHandlerOpcodes[row] == opcode) return kFirstRowHandler + row * kHandlerRow + forms;
  return kGeneralHandler;
}

// Decoding -------------------------------------------------------------------------------------

int32_t operandValue(int mode, uint16_t first, uint16_t second) {
  switch (mode) {
    case eModeZero: return 0;
    case eModeOne: return 1;
    case eModeImm16:
    case eModeFrame16:
    case eModePtrMember16: return static_cast<int16_t>(first);
    default: return static_cast<int32_t>(static_cast<uint32_t>(first) << 16 | second);  // the 32-bit modes
  }
}

// The instruction at the position, as far as its words lie inside the code memory.
void decodeInstruction(int position, SDecodedInstruction& decoded) {
  std::memset(&decoded, 0, sizeof(decoded));
  // Stays in force for a position or operand outside the code memory, so the general path gets to
  // report it from the fetched count.
  decoded.handler = kGeneralHandler;
  decoded.fetched = -1;
  if (position < 0 || position >= kOstrelCodeWords) return;
  const uint16_t* code = OstrelVirtualMachine::code;
  int word = code[position];
  decoded.words[0] = static_cast<uint16_t>(word);
  decoded.fetched = 0;
  int cursor = position + 1;
  for (int which = 0; which < 3; ++which) {
    int mode = (word >> (7 + 3 * which)) & 7;
    int words = ostrelOperandWords(mode);
    // Operands already read stay counted, which lets prepare report errors in those before the
    // missing one.
    if (cursor + words > kOstrelCodeWords) break;
    uint16_t first = words >= 1 ? code[cursor] : 0;
    uint16_t second = words == 2 ? code[cursor + 1] : 0;
    // The raw words are kept for stillMatches, and memberOf reads the member offset from them.
    for (int index = 0; index < words; ++index) decoded.words[cursor - position + index] = code[cursor + index];
    decoded.values[which] = operandValue(mode, first, second);
    cursor += words;
    ++decoded.fetched;
  }
  decoded.length = static_cast<uint8_t>(cursor - position);
  // Only a complete instruction gets a handler of its own, so those handlers need not look at
  // fetched.
  if (decoded.fetched == 3) decoded.handler = static_cast<uint16_t>(selectHandler(word));
}

// The cache: an entry per code position, decoded when the position first runs. An entry
// is compared with the code in two 8-byte windows (words 0 to 3 and 3 to 6); later
// positions are decoded each time they run.
const int kLastCachedPosition = kOstrelCodeWords - 7;

// Indexed by code position from 0 to kLastCachedPosition; null until initInterpreter has run.
SDecodedInstruction* s_decodedCode = nullptr;

// The bits of each window that a length covers (made from words, whatever the byte order).
uint64_t s_lowWindowMask[8];
uint64_t s_highWindowMask[8];

// Length 2 sets words 0 and 1 in the low mask and nothing in the high one; length 5 sets all of
// the low window and words 3 and 4 in the high one. Length 0 gives empty masks, so an undecoded
// entry matches any code and goes on to handler 0.
void initWindowMasks() {
  for (int length = 0; length < 8; ++length) {
    uint16_t covered[7] = {0};
    for (int word = 0; word < length; ++word) covered[word] = 0xFFFF;
    std::memcpy(&s_lowWindowMask[length], covered, sizeof(uint64_t));
    std::memcpy(&s_highWindowMask[length], covered + 3, sizeof(uint64_t));
  }
}

// Two 8-byte reads cover the seven words, with word 3 in both. Words past the length belong to
// what follows and are masked out, so a change there does not cause a new decoding. The code
// pointer needs seven readable words.
inline bool stillMatches(const SDecodedInstruction& decoded, const uint16_t* code) {
  uint64_t low, high, decodedLow, decodedHigh;
  std::memcpy(&low, code, sizeof(low));
  std::memcpy(&high, code + 3, sizeof(high));
  std::memcpy(&decodedLow, decoded.words, sizeof(decodedLow));
  std::memcpy(&decodedHigh, decoded.words + 3, sizeof(decodedHigh));
  return (((low ^ decodedLow) & s_lowWindowMask[decoded.length]) |
          ((high ^ decodedHigh) & s_highWindowMask[decoded.length])) == 0;
}

// The position has to be within the cache. The entry is overwritten in place, so a reference to it
// held elsewhere shows the new contents.
const SDecodedInstruction& decodeIntoCache(int position) {
  SDecodedInstruction& decoded = s_decodedCode[position];
  decodeInstruction(position, decoded);
  return decoded;
}

// Uses the fresh entry instead of the one passed in. Decoding always sets a handler other than 0,
// so this cannot call itself again.
int runAfterDecoding(SInterpreterRun& run, const SDecodedInstruction&, int position) {
  const SDecodedInstruction& decoded = decodeIntoCache(position);
  return s_instructionHandlers[decoded.handler](run, decoded, position);
}

}  // namespace

void OstrelVirtualMachine::initInterpreter() {
  s_decodedCode = new SDecodedInstruction[kLastCachedPosition + 1];
  if (!s_decodedCode) GTFO("Out of memory");
  // Zero means length 0 and handler 0, which is the state of an entry not yet decoded.
  std::memset(s_decodedCode, 0, (kLastCachedPosition + 1) * sizeof(SDecodedInstruction));
  initWindowMasks();
}

// No thread may be processed after this until initInterpreter has run again.
void OstrelVirtualMachine::killInterpreter() {
  delete[] s_decodedCode;
  s_decodedCode = nullptr;
}

// Returns eProcessTickIdle when the slice is used up or the position is negative,
// eProcessTickFinished when the thread returned from its outermost frame, and an error code with
// its text otherwise. After an instruction's own error, thread.position still names that
// instruction.
int OstrelVirtualMachine::processCurrentThread(String& error) {
  if (currentThreadIndex < 0) return eProcessTickIdle;
  int slot = currentThreadIndex;
  OstrelThread& thread = threadList[slot];
  SInterpreterRun run = {thread, error, kContinue, 0};
  int count = 0;
  SDecodedInstruction uncached;
  // Only this loop moves the position: a native that changed it would see it stored over.
  int position = thread.position;
  // The slice is read again before each instruction, so a native that brings it to zero ends the
  // run right after its own call.
  while (*thread.timeSlice > 0.0f && position >= 0) {
    const SDecodedInstruction* decoded;
    // Comparing reads seven words, so the last cached position is the last one from which seven
    // words still lie inside the code memory.
    if (position <= kLastCachedPosition) {
      decoded = &s_decodedCode[position];
      if (!stillMatches(*decoded, code + position)) decoded = &decodeIntoCache(position);
    } else {
      // The local entry is decoded anew each turn, so code changed near the end of the memory
      // needs no comparison.
      decodeInstruction(position, uncached);
      decoded = &uncached;
    }
    int next = s_instructionHandlers[decoded->handler](run, *decoded, position);
    if (next == kStopped) {
      int result = run.result;
      if (result < 0) return result;
      if (result == kThreadFinished) {
        killThread(slot);
        return eProcessTickFinished;
      }
      // The slot may belong to another thread by now, so it is left without storing a position.
      if (result == kThreadEnded) return eProcessTickIdle;
      // Reached when the instruction succeeded but its next position is negative; it is stored and
      // then ends the loop.
      next = run.next;
    }
    thread.position = next;
    position = next;
    // The count starts at 0 in each call, so the budget limits one run, not the thread's whole
    // life. The position has been stored by then and names the next instruction.
    if (++count >= kOstrelInstructionBudget) {
      error = "Infinite loop.  (Missing idle() call?)";
      return eProcessTickInfiniteLoop;
    }
  }
  return eProcessTickIdle;
}
