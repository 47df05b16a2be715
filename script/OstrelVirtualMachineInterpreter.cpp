// The interpreter: one instruction at a time for the current thread. Every operand is
// checked before anything is written: frame slots against the thread's stack for the full
// width of the value, absolute addresses against the memory scripts may address, code
// positions against the code memory.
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

enum EOperandSource { eSourceFrame, eSourceConstant, eSourceWork, eSourceAbsolute };

struct SOperand {
  uint8_t* pointer;  // frame, constant and work operands
  uint32_t address;  // absolute operands
  int room;          // bytes from pointer to the end of its block
  int source;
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
alignas(4) const uint32_t s_oneBlock[3] = {1, 0, 0};
// Shared by nested runs: an instruction is done with its operands before a native runs.
alignas(4) uint32_t s_work[3][3];

// Instruction results besides the error codes.
const int kContinue = 0;
const int kThreadFinished = 1;
const int kThreadEnded = 2;  // a native or destructor ended the thread itself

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

int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

int32_t floatToInt(float value) {
  if (std::isnan(value)) return 0;
  double rounded = std::floor(static_cast<double>(value));
  if (rounded >= 2147483647.0) return INT32_MAX;
  if (rounded <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

int32_t moduloInt(int32_t a, int32_t b) {
  int64_t divisor = b;
  if (a >= 0) return static_cast<int32_t>(a % divisor);
  int64_t remainder = (-static_cast<int64_t>(a)) % divisor;
  return static_cast<int32_t>((divisor - remainder) % divisor);
}

int32_t divideInt(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<int64_t>(a) / static_cast<int64_t>(b));  // INT_MIN / -1 wraps
}

bool vectorsEqual(const SVector& a, const SVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One instruction of one thread.
class CInstruction {
 public:
  CInstruction(OstrelThread& thread, String& error) : m_thread(thread), m_error(error), m_nResult(0) {}

  int decode();
  int execute(int& next);

 private:
  bool fetch(uint16_t& word);
  int decodeOperand(int which);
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
  int m_nResult;
  int m_nPosition;
  int m_nCursor;
  int m_nOpcode;
  SOperand m_operands[3];
};

int CInstruction::fail(int result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  m_error.vprintf(format, args);
  va_end(args);
  return result;
}

bool CInstruction::fetch(uint16_t& word) {
  if (m_nCursor >= kOstrelCodeWords) return false;
  word = OstrelVirtualMachine::code[m_nCursor++];
  return true;
}

int CInstruction::decode() {
  m_nPosition = m_thread.position;
  m_nCursor = m_nPosition;
  uint16_t word;
  if (!fetch(word)) return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", m_nPosition);
  m_nOpcode = word & 0x7F;
  for (int which = 0; which < 3; ++which) {
    m_operands[which].mode = (word >> (7 + 3 * which)) & 7;
    int result = decodeOperand(which);
    if (result < 0) return result;
  }
  if (m_nOpcode > eOpLastDefined || m_nOpcode == 2)
    return fail(eProcessTickInvalidOpcode, "Invalid opcode %d", m_nOpcode);
  return 0;
}

int CInstruction::decodeOperand(int which) {
  SOperand& operand = m_operands[which];
  uint16_t first = 0, second = 0;
  int words = ostrelOperandWords(operand.mode);
  if ((words >= 1 && !fetch(first)) || (words == 2 && !fetch(second)))
    return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", m_nPosition);
  int64_t frameSlot = 0;
  switch (operand.mode) {
    case eModeZero:
    case eModeOne:
      operand.source = eSourceConstant;
      operand.pointer = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(operand.mode ? s_oneBlock : s_zeroBlock));
      operand.room = sizeof(s_zeroBlock);
      return 0;
    case eModeImm16:
    case eModeImm32:
      s_work[which][0] = operand.mode == eModeImm16 ? static_cast<uint32_t>(static_cast<int16_t>(first))
                                                    : static_cast<uint32_t>(first) << 16 | second;
      operand.source = eSourceWork;
      operand.pointer = reinterpret_cast<uint8_t*>(s_work[which]);
      operand.room = sizeof(s_work[which]);
      return 0;
    case eModeAbs32:
      operand.source = eSourceAbsolute;
      operand.address = static_cast<uint32_t>(first) << 16 | second;
      return 0;
    case eModeFrame16:
    case eModePtrMember16:
      frameSlot = static_cast<int64_t>(m_thread.frameBase) + static_cast<int16_t>(first);
      break;
    default:  // eModeFrame32
      frameSlot = static_cast<int64_t>(m_thread.frameBase) + static_cast<int32_t>(static_cast<uint32_t>(first) << 16 | second);
      break;
  }
  if (frameSlot < 0) return fail(eProcessTickStackError, "Stack underflow in %s operand", kOperandNames[which]);
  if (frameSlot >= kOstrelStackBytes) return fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
  if (operand.mode != eModePtrMember16) {
    operand.source = eSourceFrame;
    operand.pointer = m_thread.stack + frameSlot;
    operand.room = static_cast<int>(kOstrelStackBytes - frameSlot);
    return 0;
  }
  if (frameSlot + kWordBytes > kOstrelStackBytes)
    return fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
  uint32_t base = readWord(m_thread.stack + frameSlot);
  operand.source = eSourceAbsolute;
  operand.address = base ? base + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(second))) : 0;
  return 0;
}

uint8_t* CInstruction::at(int which, int width, bool bWrite) {
  SOperand& operand = m_operands[which];
  if (operand.source == eSourceAbsolute) {
    uint8_t* pointer = static_cast<uint8_t*>(OstrelVirtualMachine::resolveAddress(operand.address, width));
    if (!pointer) m_nResult = fail(eProcessTickInvalidPointer, "Invalid pointer in %s operand", kOperandNames[which]);
    return pointer;
  }
  if (operand.source == eSourceConstant && bWrite) {
    m_nResult = fail(eProcessTickInvalidPointer, "Invalid pointer in %s operand", kOperandNames[which]);
    return nullptr;
  }
  if (operand.room < width) {
    m_nResult = fail(eProcessTickStackError, "Stack overflow in %s operand", kOperandNames[which]);
    return nullptr;
  }
  return operand.pointer;
}

uint32_t CInstruction::addressOf(int which) const {
  const SOperand& operand = m_operands[which];
  return operand.source == eSourceAbsolute ? operand.address : OstrelVirtualMachine::getScriptAddress(operand.pointer);
}

const char* CInstruction::stringAt(int which) {
  const uint8_t* slot = at(which, kWordBytes, false);
  if (!slot) return nullptr;
  const char* text = OstrelVirtualMachine::getStringText(readWord(slot));
  if (!text) m_nResult = fail(eProcessTickInvalidPointer, "Invalid string in %s operand", kOperandNames[which]);
  return text;
}

bool CInstruction::branchTo(int64_t target, int& next) {
  if (target < 0 || target >= kOstrelCodeWords) {
    m_nResult = fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", static_cast<uint32_t>(target));
    return false;
  }
  next = static_cast<int>(target);
  return true;
}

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
    if (start >= kCallLimit || start + argumentBytes > kOstrelStackBytes)
      return fail(eProcessTickStackError, "Stack overflow calling native function");
    if (start % 4 != 0) return fail(eProcessTickStackError, "Misaligned argument block calling native function");
    block = m_thread.stack + start;
  } else if (argumentBytes > 0) {
    return fail(eProcessTickStackError, "Native function called without its argument block");
  }
  int handle = m_thread.handle;
  next = m_nCursor;
  native(block);
  if (m_thread.handle != handle) return kThreadEnded;
  if (OstrelVirtualMachine::nativeFunctionExceptionCode != 0) {
    int code = OstrelVirtualMachine::nativeFunctionExceptionCode;
    m_error = OstrelVirtualMachine::nativeFunctionExceptionMessage;
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::nativeFunctionExceptionMessage.empty();
    return code;
  }
  return kContinue;
}

int CInstruction::call(int& next) {
  const uint8_t* function = at(0, kWordBytes, false);
  if (!function) return m_nResult;
  uint32_t reference = readWord(function);
  if (reference == 0) return fail(eProcessTickInvalidPointer, "Call of NULL function");
  if (reference > 0x10000) return callNative(reference, next);
  if (reference >= static_cast<uint32_t>(kOstrelCodeWords))
    return fail(eProcessTickInvalidPointer, "Invalid code address 0x%X", reference);
  const uint8_t* frameOperand = at(1, kWordBytes, false);
  if (!frameOperand) return m_nResult;
  int64_t frameBase = static_cast<int64_t>(m_thread.frameBase) + readInt(frameOperand);
  if (frameBase >= kCallLimit) return fail(eProcessTickStackError, "Stack overflow calling VM function");
  if (frameBase < 0) return fail(eProcessTickStackError, "Stack underflow calling VM function");
  if (frameBase % 4 != 0) return fail(eProcessTickStackError, "Misaligned frame calling VM function");
  writeInt(m_thread.stack + frameBase, m_nCursor);
  writeInt(m_thread.stack + frameBase + 4, m_thread.frameBase);
  m_thread.frameBase = static_cast<int>(frameBase);
  next = static_cast<int>(reference);
  return kContinue;
}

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

int CInstruction::destroy(bool bString) {
  uint8_t* variable = at(0, kWordBytes, bString);
  if (!variable) return m_nResult;
  if (bString) OstrelVirtualMachine::releaseString(variable);
  int32_t address = static_cast<int32_t>(addressOf(0));
  OstrelDestructorStackEntry entry;
  if (m_operands[0].mode == eModeAbs32) {
    OstrelProgram* program = m_thread.program;
    if (!program) return kContinue;
    if (!program->popStaticDestructor(entry) || entry.address != address)
      GTFO("Program %s destructor stack mismatch", program->getName());
  } else {
    if (m_thread.destructorCount == 0 || m_thread.destructorStack[m_thread.destructorCount - 1].address != address)
      GTFO("Thread destructor stack mismatch");
    entry = m_thread.destructorStack[--m_thread.destructorCount];
  }
  if (bString) return kContinue;
  int handle = m_thread.handle;
  OstrelVirtualMachine::destructVariable(entry);
  return m_thread.handle == handle ? kContinue : kThreadEnded;
}

int CInstruction::execute(int& next) {
  next = m_nCursor;
  uint8_t *d = nullptr, *a = nullptr, *b = nullptr;
  switch (m_nOpcode) {
    case eOpRET: {
      int frameBase = m_thread.frameBase;
      int32_t returnPosition = readInt(m_thread.stack + frameBase);
      int32_t callerFrame = readInt(m_thread.stack + frameBase + 4);
      if (returnPosition < 0) return kThreadFinished;
      if (callerFrame < 0 || callerFrame > kOstrelStackBytes - 8 || callerFrame % 4 != 0)
        return fail(eProcessTickStackError, "Stack corrupt on return");
      if (!branchTo(returnPosition, next)) return m_nResult;
      m_thread.frameBase = callerFrame;
      return kContinue;
    }
    case eOpCHKSTACK:
      if (!(d = at(0, kWordBytes, false))) return m_nResult;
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
      int32_t handler = wrapAdd(m_nPosition, readInt(d));
      OstrelDestructorStackEntry* stack = m_thread.destructorStack;
      int& count = m_thread.destructorCount;
      if (m_nOpcode == eOpTRY) {
        if (count > kOstrelThreadDestructors - 2) GTFO("Thread destructor stack full.");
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
      if (m_nOpcode == eOpLEA) {
        writeInt(d, static_cast<int32_t>(addressOf(1)));
        return kContinue;
      }
      if (!(a = at(1, width, false))) return m_nResult;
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
      int width = m_nOpcode == eOpVTOS ? kVectorBytes : kWordBytes;
      if (!(d = at(0, kWordBytes, true)) || !(a = at(1, width, false))) return m_nResult;
      char text[128];
      if (m_nOpcode == eOpITOS) std::snprintf(text, sizeof(text), "%d", readInt(a));
      if (m_nOpcode == eOpFTOS) std::snprintf(text, sizeof(text), "%g", static_cast<double>(readFloat(a)));
      if (m_nOpcode == eOpBTOS) std::snprintf(text, sizeof(text), "%s", readBool(a) ? "true" : "false");
      if (m_nOpcode == eOpVTOS) {
        SVector v = readVector(a);
        std::snprintf(text, sizeof(text), "{%g, %g, %g}", static_cast<double>(v.x), static_cast<double>(v.y),
                      static_cast<double>(v.z));
      }
      OstrelVirtualMachine::assignString(d, text);
      return kContinue;
    }
    case eOpADDSTRING: {
      if (!(d = at(0, kWordBytes, true))) return m_nResult;
      const char* first = stringAt(1);
      const char* second = first ? stringAt(2) : nullptr;
      if (!second) return m_nResult;
      FastString joined;
      joined = first;
      joined += second;
      OstrelVirtualMachine::assignString(d, joined);
      return kContinue;
    }
    case eOpADDV:
    case eOpSUBV:
    case eOpMULVF:
    case eOpDIVVF:
    case eOpDOTV: {
      bool bVectorResult = m_nOpcode != eOpDOTV;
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
  return executeBinary(next);
}

// Whether the relation of a branch opcode holds.
bool relationHolds(int opcode, const uint8_t* a, const uint8_t* b, const char* textA, const char* textB) {
  switch (opcode) {
    case eOpBLTI: return readInt(a) < readInt(b);
    case eOpBLTF: return readFloat(a) < readFloat(b);
    case eOpBLEI: return readInt(a) <= readInt(b);
    case eOpBLEF: return readFloat(a) <= readFloat(b);
    case eOpBEQI: return readInt(a) == readInt(b);
    case eOpBEQF: return readFloat(a) == readFloat(b);
    case eOpBEQV: return vectorsEqual(readVector(a), readVector(b));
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
  const int kSetToBranch = eOpLTI - eOpBLTI;
  bool bBranch = m_nOpcode >= eOpBLTI && m_nOpcode <= eOpBNEB;
  int relation = bBranch ? m_nOpcode : m_nOpcode - kSetToBranch;
  bool bVector = relation == eOpBEQV || relation == eOpBNEV;
  bool bString = relation == eOpBEQSTRING || relation == eOpBNESTRING;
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
    if (bHolds && !branchTo(static_cast<int64_t>(m_nPosition) + readInt(d), next)) return m_nResult;
    return kContinue;
  }
  int32_t ia = readInt(a), ib = readInt(b);
  float fa = readFloat(a), fb = readFloat(b);
  switch (m_nOpcode) {
    case eOpADDI: writeInt(d, wrapAdd(ia, ib)); break;
    case eOpSUBI: writeInt(d, wrapSub(ia, ib)); break;
    case eOpMULI: writeInt(d, wrapMul(ia, ib)); break;
    case eOpADDF: writeFloat(d, fa + fb); break;
    case eOpSUBF: writeFloat(d, fa - fb); break;
    case eOpMULF: writeFloat(d, fa * fb); break;
    case eOpDIVI:
    case eOpMODI:
      if (ib == 0) return fail(eProcessTickDivideByZero, "Divide by zero");
      writeInt(d, m_nOpcode == eOpDIVI ? divideInt(ia, ib) : moduloInt(ia, ib));
      break;
    case eOpDIVF:
    case eOpMODF:
      if (fb == 0.0f) return fail(eProcessTickDivideByZero, "Divide by zero");
      writeFloat(d, m_nOpcode == eOpDIVF ? fa / fb : fa - fb * std::floor(fa / fb));
      break;
    default:
      return fail(eProcessTickInvalidOpcode, "Invalid opcode %d", m_nOpcode);
  }
  return kContinue;
}

}  // namespace

int OstrelVirtualMachine::processCurrentThread(String& error) {
  if (currentThreadIndex < 0) return eProcessTickIdle;
  int slot = currentThreadIndex;
  OstrelThread& thread = threadList[slot];
  int count = 0;
  while (*thread.timeSlice > 0.0f && thread.position >= 0) {
    CInstruction instruction(thread, error);
    int result = instruction.decode();
    int next = thread.position;
    if (result == 0) result = instruction.execute(next);
    if (result < 0) return result;
    if (result == kThreadFinished) {
      killThread(slot);
      return eProcessTickFinished;
    }
    if (result == kThreadEnded) return eProcessTickIdle;
    thread.position = next;
    if (++count >= kOstrelInstructionBudget) {
      error = "Infinite loop.  (Missing idle() call?)";
      return eProcessTickInfiniteLoop;
    }
  }
  return eProcessTickIdle;
}
