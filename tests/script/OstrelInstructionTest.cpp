/*
 * Checks the interpreter one instruction at a time, for its result and for the way it fails. A
 * test fills a block of raw bytes with operands, runs a tiny program over it and reads the
 * destination from the same block, which the run brings up to date. Expected behaviour is held
 * mainly in tables, so a new case is usually a new row. Programs are loaded under one name, so a
 * test unloads one before it runs the next. Strings and destructors need more care, because they
 * belong to a slot in the thread's stack and not to the copied block.
 */
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "entity/Entity.h"
#include "entity/EntityClassTypeRegistry.h"

#include <climits>
#include <cmath>

namespace {

// The argument block: destination, first and second source, 12 bytes each, and the frame
// starts right after it.
const int kD = 0, kA = 12, kB = 24, kBlock = 48;
// Turns a block offset into a frame offset: slot(kA) is 12 - 48 = -36.
SOstrelOperand slot(int offset) { return ostrelFrame16(offset - kBlock); }

// Lets floats travel and be compared as raw words, so results are matched bit for bit and a
// negative zero differs from a positive one.
uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

class OstrelInstructionTest : public OstrelTestMachine {
 protected:
  // Runs one instruction over the d, a and b slots, then RET.
  int runOne(int opcode, std::vector<uint8_t>& block, FastString& error, SOstrelOperand d = slot(kD),
             SOstrelOperand a = slot(kA), SOstrelOperand b = slot(kB)) {
    // The program stays loaded after the run; a caller that runs another one unloads it first.
    COstrelWriter writer;
    writer.emit(opcode, d, a, b);
    writer.emit(eOpRET);
    return run(writer, block, error);
  }

  uint32_t binary(int opcode, uint32_t a, uint32_t b) {
    // The 0xCD filling makes a destination that was not written stand out from a result such as 0
    // or 1.
    std::vector<uint8_t> block(kBlock, 0xCD);
    putSlot(block, kA, a);
    putSlot(block, kB, b);
    FastString error;
    EXPECT_EQ(eProcessTickFinished, runOne(opcode, block, error)) << static_cast<const char*>(error);
    OstrelVirtualMachine::unloadProgramByName("t");
    return getSlot<uint32_t>(block, kD);
  }

  std::string failure(int opcode, std::vector<uint8_t> block, int expectedResult, SOstrelOperand d = slot(kD),
                      SOstrelOperand a = slot(kA), SOstrelOperand b = slot(kB)) {
    FastString error;
    EXPECT_EQ(expectedResult, runOne(opcode, block, error, d, a, b));
    OstrelVirtualMachine::unloadProgramByName("t");
    return static_cast<const char*>(error);
  }
};

// Conversion to int rounds down, so -0.5 gives -1, and it saturates: 1e20 gives INT_MAX. Integer
// division drops the fraction instead, so -7 / 2 is -3. The bool comparisons look at the low byte
// alone: 1 equals 0x201, and 0x100 equals 0.
TEST_F(OstrelInstructionTest, IntegerAndFloatOperations) {
  struct SCase {
    const char* name;
    int opcode;
    uint32_t a, b, expected;
  };
  // Comparisons with NaN are false except for "not equal", also when NaN is compared with itself.
  const float nan = std::nanf("");
  // Integer results wrap at 32 bits: 0x10001 * 0x10000 is 0x100010000 and keeps 0x10000, and
  // INT_MIN / -1 stays INT_MIN, where a plain C++ division would be undefined. With the positive
  // divisors used here a remainder is not negative: -1 by 3 gives 2, and INT_MIN is 3 * -715827883
  // + 1, which gives 1.
  const SCase cases[] = {
      {"addi", eOpADDI, 2, static_cast<uint32_t>(-3), static_cast<uint32_t>(-1)},
      {"addi wraps", eOpADDI, INT_MAX, 1, static_cast<uint32_t>(INT_MIN)},
      {"subi", eOpSUBI, 2, 3, static_cast<uint32_t>(-1)},
      {"muli wraps", eOpMULI, 0x10001, 0x10000, 0x10000},
      {"divi truncates", eOpDIVI, static_cast<uint32_t>(-7), 2, static_cast<uint32_t>(-3)},
      {"divi min by -1", eOpDIVI, static_cast<uint32_t>(INT_MIN), static_cast<uint32_t>(-1), static_cast<uint32_t>(INT_MIN)},
      {"modi positive", eOpMODI, 7, 3, 1},
      {"modi -1 3", eOpMODI, static_cast<uint32_t>(-1), 3, 2},
      {"modi -3 3", eOpMODI, static_cast<uint32_t>(-3), 3, 0},
      {"modi min", eOpMODI, static_cast<uint32_t>(INT_MIN), 3, 1},
      {"addf", eOpADDF, bitsOf(1.5f), bitsOf(2.25f), bitsOf(3.75f)},
      {"subf", eOpSUBF, bitsOf(1.5f), bitsOf(2.25f), bitsOf(-0.75f)},
      {"mulf", eOpMULF, bitsOf(1.5f), bitsOf(-2.0f), bitsOf(-3.0f)},
      {"divf", eOpDIVF, bitsOf(1.0f), bitsOf(4.0f), bitsOf(0.25f)},
      {"modf -1 3", eOpMODF, bitsOf(-1.0f), bitsOf(3.0f), bitsOf(2.0f)},
      {"modf 7.5 2", eOpMODF, bitsOf(7.5f), bitsOf(2.0f), bitsOf(1.5f)},
      {"lti", eOpLTI, static_cast<uint32_t>(-1), 0, 1},
      {"lti equal", eOpLTI, 4, 4, 0},
      {"lei equal", eOpLEI, 4, 4, 1},
      {"eqi", eOpEQI, 4, 5, 0},
      {"nei", eOpNEI, 4, 5, 1},
      {"ltf", eOpLTF, bitsOf(-0.5f), bitsOf(0.0f), 1},
      {"lef", eOpLEF, bitsOf(0.0f), bitsOf(-0.0f), 1},
      {"eqf zeros", eOpEQF, bitsOf(0.0f), bitsOf(-0.0f), 1},
      {"ltf nan", eOpLTF, bitsOf(nan), bitsOf(1.0f), 0},
      {"lef nan", eOpLEF, bitsOf(1.0f), bitsOf(nan), 0},
      {"eqf nan", eOpEQF, bitsOf(nan), bitsOf(nan), 0},
      {"nef nan", eOpNEF, bitsOf(nan), bitsOf(nan), 1},
      {"eqb truth", eOpEQB, 1, 0x201, 1},
      {"eqb low byte", eOpEQB, 0x100, 0, 1},
      {"neb", eOpNEB, 2, 0, 1},
      {"ftoi -0.5", eOpFTOI, bitsOf(-0.5f), 0, static_cast<uint32_t>(-1)},
      {"ftoi 2.7", eOpFTOI, bitsOf(2.7f), 0, 2},
      {"ftoi huge", eOpFTOI, bitsOf(1e20f), 0, static_cast<uint32_t>(INT_MAX)},
      {"ftoi -huge", eOpFTOI, bitsOf(-1e20f), 0, static_cast<uint32_t>(INT_MIN)},
      {"itof", eOpITOF, static_cast<uint32_t>(-3), 0, bitsOf(-3.0f)},
      {"mov", eOpMOV, 0xDEADBEEF, 0, 0xDEADBEEF},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.expected, binary(c.opcode, c.a, c.b)) << c.name;
}

TEST_F(OstrelInstructionTest, VectorOperations) {
  struct SCase {
    const char* name;
    int opcode;
    float a[3], b[3], expected[3];
  };
  // MULVF and DIVVF take a single float as second source; the 99s after it would show up in y and
  // z if it were read as a vector.
  const SCase cases[] = {
      {"addv", eOpADDV, {1, 2, 3}, {0.5f, -2, 4}, {1.5f, 0, 7}},
      {"subv", eOpSUBV, {1, 2, 3}, {0.5f, -2, 4}, {0.5f, 4, -1}},
      {"mulvf", eOpMULVF, {1, 2, 3}, {2, 99, 99}, {2, 4, 6}},
      {"divvf", eOpDIVVF, {1, 2, 3}, {4, 99, 99}, {0.25f, 0.5f, 0.75f}},
      {"movvec", eOpMOVVEC, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> block(kBlock, 0);
    std::memcpy(block.data() + kA, c.a, 12);
    std::memcpy(block.data() + kB, c.b, 12);
    FastString error;
    ASSERT_EQ(eProcessTickFinished, runOne(c.opcode, block, error)) << c.name;
    OstrelVirtualMachine::unloadProgramByName("t");
    float result[3];
    std::memcpy(result, block.data() + kD, 12);
    // The inputs are chosen so that the results have an exact float form, so no tolerance is
    // needed.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expected[i], result[i]) << c.name << " " << i;
  }
  float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  uint32_t dot = 0, equal = 0, notEqual = 0;
  // These three read vectors but write one word: the dot product as float bits, 1 * 4 + 2 * 5 + 3
  // * 6 = 32, and the comparisons as 1 or 0.
  for (int opcode : {eOpDOTV, eOpEQV, eOpNEV}) {
    std::vector<uint8_t> block(kBlock, 0);
    std::memcpy(block.data() + kA, a, 12);
    // The comparisons get the same vector twice, so EQV must give 1 and NEV 0.
    std::memcpy(block.data() + kB, opcode == eOpDOTV ? b : a, 12);
    FastString error;
    ASSERT_EQ(eProcessTickFinished, runOne(opcode, block, error));
    OstrelVirtualMachine::unloadProgramByName("t");
    (opcode == eOpDOTV ? dot : opcode == eOpEQV ? equal : notEqual) = getSlot<uint32_t>(block, kD);
  }
  EXPECT_EQ(bitsOf(32.0f), dot);
  EXPECT_EQ(1u, equal);
  EXPECT_EQ(0u, notEqual);
}

TEST_F(OstrelInstructionTest, StringOperations) {
  struct SCase {
    const char* name;
    int opcode;
    const char* a;  // text, or null for the raw words below
    const char* b;
    uint32_t rawA[3];
    const char* expected;  // the text at d, or null for the int 1/0 in expectedWord
    uint32_t expectedWord;
  };
  // String comparison ignores case. A bool is judged by its low byte, so 0x100 reads "false".
  // Floats are written without trailing zeros, and a vector as its three numbers in braces.
  const SCase cases[] = {
      {"movstring", eOpMOVSTRING, "text", nullptr, {}, "text", 0},
      {"addstring", eOpADDSTRING, "ab", "CD", {}, "abCD", 0},
      {"eqstring case", eOpEQSTRING, "Abc", "aBC", {}, nullptr, 1},
      {"nestring", eOpNESTRING, "abc", "abd", {}, nullptr, 1},
      {"itos", eOpITOS, nullptr, nullptr, {static_cast<uint32_t>(-12)}, "-12", 0},
      {"ftos", eOpFTOS, nullptr, nullptr, {bitsOf(0.5f)}, "0.5", 0},
      {"btos true", eOpBTOS, nullptr, nullptr, {1}, "true", 0},
      {"btos low byte", eOpBTOS, nullptr, nullptr, {0x100}, "false", 0},
      {"vtos", eOpVTOS, nullptr, nullptr, {bitsOf(1.0f), bitsOf(2.5f), bitsOf(-3.0f)}, "{1, 2.5, -3}", 0},
  };
  // Taken before the test makes its strings, so equality at the end shows that operands and
  // results gave their pool blocks back.
  int poolBlocks = String::getFastHeap().getUsedBlocks();
  for (const SCase& c : cases) {
    std::vector<uint8_t> block(kBlock, 0);
    // The raw words go in first. Rows with text leave them zero, so assignString meets no old
    // string word in the slot.
    std::memcpy(block.data() + kA, c.rawA, sizeof(c.rawA));
    if (c.a) OstrelVirtualMachine::assignString(block.data() + kA, c.a);
    if (c.b) OstrelVirtualMachine::assignString(block.data() + kB, c.b);
    FastString error;
    ASSERT_EQ(eProcessTickFinished, runOne(c.opcode, block, error)) << c.name << static_cast<const char*>(error);
    OstrelVirtualMachine::unloadProgramByName("t");
    if (c.expected)
      EXPECT_EQ(c.expected, scriptString(getSlot<uint32_t>(block, kD))) << c.name;
    else
      EXPECT_EQ(c.expectedWord, getSlot<uint32_t>(block, kD)) << c.name;
    // The instruction made the slot in the thread's stack the owner of the result, and the word in
    // the block is only a copy, so the release goes through the stack. It has to follow the
    // comparison above, which still needs the text.
    if (c.expected) OstrelVirtualMachine::releaseString(m_poLastStack + kD);
    // The sources belong to the block's own slots, where assignString put them.
    if (c.a) OstrelVirtualMachine::releaseString(block.data() + kA);
    OstrelVirtualMachine::releaseString(block.data() + kB);
  }
  EXPECT_EQ(poolBlocks, String::getFastHeap().getUsedBlocks());
}

TEST_F(OstrelInstructionTest, BranchesAreRelativeToTheBranch) {
  struct SCase {
    int opcode;
    uint32_t a, b;
    bool bTaken;
  };
  const float nan = std::nanf("");
  // The NaN rows agree with the comparison instructions: BEQF is not taken for NaN against itself,
  // and BNEF is. As bools 1 and 2 are both true, so BNEB does not branch.
  const SCase cases[] = {{eOpBLTI, 1, 2, true},          {eOpBLTI, 2, 2, false},
                         {eOpBLEI, 2, 2, true},          {eOpBEQI, 3, 3, true},
                         {eOpBNEI, 3, 3, false},         {eOpBLTF, bitsOf(nan), bitsOf(1.0f), false},
                         {eOpBLEF, bitsOf(1.0f), bitsOf(1.0f), true}, {eOpBEQF, bitsOf(nan), bitsOf(nan), false},
                         {eOpBNEF, bitsOf(nan), bitsOf(nan), true},   {eOpBEQB, 0x100, 0, true},
                         {eOpBNEB, 1, 2, false}};
  for (const SCase& c : cases) {
    COstrelWriter writer;
    // The distance is not known until the code after the branch is written, so patchDest16 sets it
    // later. It is measured from the branch itself, not from the instruction after it.
    int branch = writer.emit(c.opcode, ostrelImm16(0), slot(kA), slot(kB));
    // Falling through leaves 1 and the branch leaves 2, so the destination tells which path ran;
    // its starting 0 would mean neither.
    writer.emit(eOpMOV, slot(kD), ostrelImm16(1));
    writer.emit(eOpRET);
    writer.patchDest16(branch, writer.here() - branch);
    writer.emit(eOpMOV, slot(kD), ostrelImm16(2));
    writer.emit(eOpRET);
    std::vector<uint8_t> block(kBlock, 0);
    putSlot(block, kA, c.a);
    putSlot(block, kB, c.b);
    FastString error;
    ASSERT_EQ(eProcessTickFinished, run(writer, block, error));
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.bTaken ? 2 : 1, getSlot<int>(block, kD)) << c.opcode;
  }
}

// Operands are checked even when the instruction has no use for them: the RET row fails on its
// second source. Division by zero is an error for floats and vectors too and does not give an
// infinity.
TEST_F(OstrelInstructionTest, FailuresAndTheirResults) {
  std::vector<uint8_t> zeros(kBlock, 0);
  struct SCase {
    const char* name;
    int opcode;
    SOstrelOperand d, a, b;
    int result;
    const char* message;
  };
  // A frame offset plus 48 is the place in the stack, which is 4096 bytes long. So -52 is 4 bytes
  // below the stack, -49 one byte below, and 4096 - 48 the first byte above. The vector starts at
  // 4088, inside, but its 12 bytes end at 4100. CHKSTACK with 4080 - 48 reaches byte 4080, which
  // already counts as overflow.
  const SCase cases[] = {
      {"opcode 2", 2, ostrelZero(), ostrelZero(), ostrelZero(), eProcessTickInvalidOpcode, "Invalid opcode 2"},
      {"opcode 66", 66, ostrelZero(), ostrelZero(), ostrelZero(), eProcessTickInvalidOpcode, "Invalid opcode 66"},
      {"divi", eOpDIVI, slot(kD), slot(kA), ostrelZero(), eProcessTickDivideByZero, "Divide by zero"},
      {"modi", eOpMODI, slot(kD), slot(kA), ostrelZero(), eProcessTickDivideByZero, "Divide by zero"},
      {"divf", eOpDIVF, slot(kD), slot(kA), ostrelZero(), eProcessTickDivideByZero, "Divide by zero"},
      {"modf", eOpMODF, slot(kD), slot(kA), ostrelZero(), eProcessTickDivideByZero, "Divide by zero"},
      {"divvf", eOpDIVVF, slot(kD), slot(kA), ostrelZero(), eProcessTickDivideByZero, "Divide by zero"},
      {"underflow src1", eOpMOV, slot(kD), ostrelFrame16(-kBlock - 4), ostrelZero(), eProcessTickStackError,
       "Stack underflow in src1 operand"},
      {"underflow dest", eOpMOV, ostrelFrame32(-kBlock - 1), slot(kA), ostrelZero(), eProcessTickStackError,
       "Stack underflow in dest operand"},
      {"overflow src2", eOpADDI, slot(kD), slot(kA), ostrelFrame16(4096 - kBlock), eProcessTickStackError,
       "Stack overflow in src2 operand"},
      {"unused operand checked", eOpRET, ostrelZero(), ostrelZero(), ostrelFrame32(1 << 20), eProcessTickStackError,
       "Stack overflow in src2 operand"},
      {"vector past the stack", eOpMOVVEC, ostrelFrame16(4096 - kBlock - 8), slot(kA), ostrelZero(),
       eProcessTickStackError, "Stack overflow in dest operand"},
      {"null pointer", eOpMOV, ostrelAbs32(0x100), slot(kA), ostrelZero(), eProcessTickInvalidPointer,
       "Invalid pointer in dest operand"},
      {"null member", eOpMOV, slot(kD), ostrelPtrMember16(kA - kBlock, 8), ostrelZero(), eProcessTickInvalidPointer,
       "Invalid pointer in src1 operand"},
      {"write to a constant", eOpMOV, ostrelOne(), slot(kA), ostrelZero(), eProcessTickInvalidPointer,
       "Invalid pointer in dest operand"},
      {"call null", eOpCALL, slot(kA), ostrelZero(), ostrelZero(), eProcessTickInvalidPointer, "Call of NULL function"},
      {"chkstack", eOpCHKSTACK, ostrelImm16(4080 - kBlock), ostrelZero(), ostrelZero(), eProcessTickStackError,
       "Stack overflow"},
      {"ctr bad handle", eOpCTR, slot(kD), ostrelImm16(7), ostrelImm16(5), eProcessTickThreadError,
       "Invalid thread handle 7 for CTR"},
      {"allocthread bad size", eOpALLOCTHREAD, slot(kD), ostrelImm16(1), ostrelImm16(6), eProcessTickThreadError,
       "ALLOCTHREAD failed.  Invalid thread argument size 6"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> block(kBlock, 0);
    // A marker for the destination: a failing instruction must stop before it stores anything, so
    // this value has to come back unchanged.
    putSlot(block, kD, 0x5A5A5A5Au);
    FastString error;
    int result = runOne(c.opcode, block, error, c.d, c.a, c.b);
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.result, result) << c.name;
    EXPECT_STREQ(c.message, error) << c.name;
    EXPECT_EQ(0x5A5A5A5Au, getSlot<uint32_t>(block, kD)) << c.name << ": the destination is untouched";
  }
}

TEST_F(OstrelInstructionTest, AddressesAndCasts) {
  std::vector<uint8_t> block(kBlock, 0);
  FastString error;
  // LEA stores the address of its source and not the content, so the expected value is where a
  // lies in the thread's stack.
  ASSERT_EQ(eProcessTickFinished, runOne(eOpLEA, block, error));
  // The thread has finished, but its entry still gives the stack's address. The next run uses the
  // same slot, and the reference built below depends on that.
  const OstrelThread& thread = OstrelVirtualMachine::threadList[0];
  EXPECT_EQ(pointerToAddress32(thread.stack + kA), getSlot<uint32_t>(block, kD));
  OstrelVirtualMachine::unloadProgramByName("t");

  // A member read through a reference held in a frame slot: the vector at a, member y.
  std::vector<uint8_t> member(kBlock, 0);
  // This is the word the read should find: slot b holds the address of a, and the member offset 4
  // is added to it.
  putSlot(member, kA + 4, 77);
  putSlot(member, kB, pointerToAddress32(thread.stack + kA));
  ASSERT_EQ(eProcessTickFinished, runOne(eOpMOV, member, error, slot(kD), ostrelPtrMember16(kB - kBlock, 4)));
  EXPECT_EQ(77, getSlot<int>(member, kD));
  OstrelVirtualMachine::unloadProgramByName("t");

  std::vector<uint8_t> cast(kBlock, 0);
  // Starts at 5, so that a CAST that wrote nothing would fail the test.
  putSlot(cast, kD, 5);
  putSlot(cast, kA, pointerToAddress32(thread.stack));  // not an entity
  ASSERT_EQ(eProcessTickFinished, runOne(eOpCAST, cast, error));
  EXPECT_EQ(0, getSlot<int>(cast, kD));
}

// The plainest entity: of class CEntity and nothing else.
class CCastEntity : public CEntity {
 public:
  // CAST goes by this class; returning CEntity's own entry makes the object match CEntity but not
  // CActor.
  CEntityClassType* getClassType() const override { return &CEntity::registryEntry(); }
};

TEST_F(OstrelInstructionTest, CastKeepsOnlyLiveEntitiesOfTheClass) {
  // Allocated on the heap because a script reference is a 32-bit address, which an object on the
  // host stack would not have.
  CCastEntity* entity = new CCastEntity;
  uint32_t reference = pointerToAddress32(entity);
  struct SCase {
    uint32_t reference;
    const char* className;
    uint32_t expected;
  };
  // A cast that does not fit is no error: the run finishes and the result is 0. The last row
  // points 4 bytes into the entity, so an address within a live object is not enough; it has to be
  // the object's own.
  const SCase cases[] = {{reference, "CEntity", reference}, {reference, "CActor", 0}, {0, "CEntity", 0},
                         {reference + 4, "CEntity", 0}};
  for (const SCase& c : cases) {
    std::vector<uint8_t> block(kBlock, 0);
    putSlot(block, kD, 5);
    putSlot(block, kA, c.reference);
    // The class to cast to is passed as the hash of its name, in the second source.
    putSlot(block, kB, CEntityClassTypeRegistry::computeHash(c.className));
    FastString error;
    ASSERT_EQ(eProcessTickFinished, runOne(eOpCAST, block, error));
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.expected, getSlot<uint32_t>(block, kD)) << c.className;
  }
  // From here on the same reference must give 0, so a script that kept it past the entity's life
  // can find out by casting.
  delete entity;
  std::vector<uint8_t> gone(kBlock, 0);
  putSlot(gone, kA, reference);
  putSlot(gone, kB, CEntityClassTypeRegistry::computeHash("CEntity"));
  FastString error;
  ASSERT_EQ(eProcessTickFinished, runOne(eOpCAST, gone, error));
  EXPECT_EQ(0u, getSlot<uint32_t>(gone, kD));
}

// Counts the calls of a native destructor and keeps the address it was given.
int s_destroyed = 0;
uint32_t s_destroyedAddress = 0;
// A void native has no result word, so its argument, the address of the variable being destroyed,
// is at the start of the block.
void countingDestructor(void* block) {
  ++s_destroyed;
  std::memcpy(&s_destroyedAddress, block, 4);
}

TEST_F(OstrelInstructionTest, DestructorsRunWhenTheirVariablesEnd) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void destroy(int address)", countingDestructor);
  s_destroyed = 0;
  COstrelWriter writer;
  // CTR registers a destructor for the variable at a. Its second operand is a thread handle, and 0
  // means the running thread.
  writer.emit(eOpCTR, slot(kA), ostrelZero(), ostrelImm32(0));
  // The destructor's address begins at word 2: the opcode and the 16-bit slot take words 0 and 1,
  // and a zero operand takes none.
  writer.addFixup('N', "void destroy(int)", {{2, 32}});
  // TRY and ENDTRY name the same address, 40 words past the TRY. Each offset counts from its own
  // instruction, so ENDTRY has to allow for the code in between. Nothing fails inside, so the
  // address is not jumped to.
  int tryAddress = writer.emit(eOpTRY, ostrelImm16(40));
  // Registrations form a stack: this string begins inside the TRY, so it has to end before ENDTRY,
  // and the variable at a, registered first, ends last.
  writer.emit(eOpCTRSTRING, slot(kB), ostrelZero());
  writer.emit(eOpITOS, slot(kB), ostrelOne());
  writer.emit(eOpDTRSTRING, slot(kB));
  writer.emit(eOpENDTRY, ostrelImm16(tryAddress + 40 - writer.here()));
  writer.emit(eOpDTR, slot(kA));
  writer.emit(eOpRET);
  std::vector<uint8_t> block(kBlock, 0);
  int poolBlocks = String::getFastHeap().getUsedBlocks();
  FastString error;
  ASSERT_EQ(eProcessTickFinished, run(writer, block, error)) << static_cast<const char*>(error);
  EXPECT_EQ(1, s_destroyed);
  EXPECT_EQ(pointerToAddress32(OstrelVirtualMachine::threadList[0].stack + kA), s_destroyedAddress);
  // The text that ITOS made must have been given back by DTRSTRING.
  EXPECT_EQ(poolBlocks, String::getFastHeap().getUsedBlocks());

  // A variable still registered when its thread ends is destroyed then.
  COstrelWriter leaves;
  // No DTR follows, so the count reaches 2 only if the end of the thread runs the destructor.
  leaves.emit(eOpCTR, slot(kA), ostrelZero(), ostrelImm32(0));
  leaves.addFixup('N', "void destroy(int)", {{2, 32}});
  leaves.emit(eOpRET);
  OstrelVirtualMachine::unloadProgramByName("t");
  ASSERT_EQ(eProcessTickFinished, run(leaves, block, error));
  EXPECT_EQ(2, s_destroyed);
}

TEST_F(OstrelInstructionTest, DestructorStackFaultsAreFatal) {
  std::vector<uint8_t> block(kBlock, 0);
  FastString error;
  // A death test runs its statement in a child process, so the machine in this one stays usable
  // and nothing has to be unloaded in between. DTR has no matching CTR here, and the ENDTRY below
  // has no TRY.
  EXPECT_DEATH(runOne(eOpDTR, block, error), "Thread destructor stack mismatch");
  EXPECT_DEATH(runOne(eOpENDTRY, block, error, ostrelZero()), "Thread destructor stack mismatch on ENDTRY");
  COstrelWriter full;
  // None of these is closed by an ENDTRY, so their entries pile up until the destructor stack has
  // no room; 33 are enough for that.
  for (int i = 0; i < 33; ++i) full.emit(eOpTRY, ostrelZero());
  full.emit(eOpRET);
  EXPECT_DEATH(run(full, block, error), "Thread destructor stack full.");
}

}  // namespace
