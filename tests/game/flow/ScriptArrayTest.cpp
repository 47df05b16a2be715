// Script arrays as scripts reach them: sizes clamped into 1 to 512, a size left outside
// that counted as an empty array, neutral reads and ignored writes outside the size, and
// calls on no array.
#include <cstring>
#include <utility>
#include <vector>

#include "game/flow/ScriptArray.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"

namespace {

// One block of script memory serves in turn as a float, an int and a vector array, and calls go
// through the exported natives by key. A call is a row of words: room for the result first, if
// there is one, then the array's address, then the arguments.
class ScriptArrays : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    CScriptArrayBase::initClass();
    CScriptArrayFloat::initClass();
    CScriptArrayInt::initClass();
    CScriptArrayVector::initClass();
    // The message is static and may hold what an earlier test raised, so it is cleared for the
    // check that expects none.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    // Arrays in script memory, as the machine allocates them: no constructor, so their
    // words hold what the memory held.
    std::memset(s_memory, 0xA5, sizeof(s_memory));
    OstrelVirtualMachine::exportGlobalVariable("CScriptArrayVector arrays", s_memory, nullptr, nullptr,
                                               static_cast<int>(sizeof(s_memory)));
  }
  static uint32_t address() { return OstrelVirtualMachine::getScriptAddress(s_memory); }
  static std::vector<uint32_t> call(const char* key, std::vector<uint32_t> words) {
    return callExportedNative(key, std::move(words));
  }
  // Copies the bits, not the value: 2.5f goes over as 0x40200000, where a plain cast would give 2.
  static uint32_t floatWord(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
  }
  // The leading 0 is the result's room, and the answer is read back from that same word.
  static int size() {
    return static_cast<int>(call("int CScriptArrayBase::getSize{@CScriptArrayBase}()", {0, address()})[0]);
  }
  static void setSize(int n) {
    call("void CScriptArrayBase::setSize{@CScriptArrayBase}(int)", {address(), static_cast<uint32_t>(n)});
  }

  alignas(8) static unsigned char s_memory[sizeof(CScriptArrayVector)];
};

alignas(8) unsigned char ScriptArrays::s_memory[sizeof(CScriptArrayVector)];

// The first read comes before any setSize: four bytes of 0xA5 make the int -1515870811, which
// counts as 0.
TEST_F(ScriptArrays, SizesAreClampedAndAnUnsetSizeIsEmpty) {
  EXPECT_EQ(size(), 0) << "a size the machine left outside 1 to 512 counts as empty";
  // A size under 1 goes to 512, not to the nearer end: both 0 and -3 give 512.
  const struct { int given, size; } cases[] = {{1, 1}, {512, 512}, {0, 512}, {-3, 512}, {600, 512}, {37, 37}};
  for (const auto& c : cases) {
    setSize(c.given);
    EXPECT_EQ(size(), c.size) << "setSize(" << c.given << ")";
  }
}

TEST_F(ScriptArrays, IndicesOutsideTheSizeReadZeroAndWriteNothing) {
  setSize(4);
  const char* const setFloat = "void CScriptArrayFloat::setValue{@CScriptArrayFloat}(int,float)";
  const char* const getFloat = "float CScriptArrayFloat::getValue{@CScriptArrayFloat}(int)";
  // In order: the first index past the size, -1, the first past the largest size, and the lowest
  // int.
  const uint32_t outside[] = {4u, 0xFFFFFFFFu, 512u, 0x80000000u};
  for (uint32_t index : outside) {
    call(setFloat, {address(), index, floatWord(2.5f)});
    EXPECT_EQ(call(getFloat, {0, address(), index})[0], floatWord(0.0f)) << index;
  }
  const CScriptArrayFloat* floats = reinterpret_cast<const CScriptArrayFloat*>(s_memory);
  // Read from the memory itself, since getValue gives 0 for index 4 even if a write had landed
  // there.
  EXPECT_NE(floats->m_aValues[4], 2.5f) << "the element past the size is untouched";
  call(setFloat, {address(), 3, floatWord(2.5f)});
  EXPECT_EQ(call(getFloat, {0, address(), 3})[0], floatWord(2.5f));

  // 0xFFFFFFF9 is -7. The array at this address still has the size 4 set above, so index 9 is
  // outside for ints too.
  call("void CScriptArrayInt::setValue{@CScriptArrayInt}(int,int)", {address(), 0, 0xFFFFFFF9u});
  EXPECT_EQ(call("int CScriptArrayInt::getValue{@CScriptArrayInt}(int)", {0, address(), 0})[0], 0xFFFFFFF9u);
  EXPECT_EQ(call("int CScriptArrayInt::getValue{@CScriptArrayInt}(int)", {0, address(), 9})[0], 0u);

  const char* const setVector = "void CScriptArrayVector::setValue{@CScriptArrayVector}(int,Vector)";
  const char* const getVector = "Vector CScriptArrayVector::getValue{@CScriptArrayVector}(int)";
  call(setVector, {address(), 1, floatWord(1.0f), floatWord(2.0f), floatWord(3.0f)});
  std::vector<uint32_t> got = call(getVector, {0, 0, 0, address(), 1});
  EXPECT_EQ(got[2], floatWord(3.0f));
  // The result's words start as 7, so zeros can only come from the call and not from what was
  // passed in.
  got = call(getVector, {7, 7, 7, address(), 4});
  EXPECT_EQ(got[0] | got[1] | got[2], 0u) << "the zero vector outside";
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "");
}

TEST_F(ScriptArrays, CallsOnNoArrayRaiseTheScriptError) {
  // The array's word is 0 in four of the cases; 0x12345678 in the float one is not null, yet
  // raises the same message.
  const struct {
    const char* key;
    std::vector<uint32_t> words;
    const char* message;
  } cases[] = {
      {"void CScriptArrayBase::setSize{@CScriptArrayBase}(int)",
       {0, 5},
       "CScriptArrayBase::setSize - called on NULL object"},
      {"int CScriptArrayBase::getSize{@CScriptArrayBase}()",
       {0, 0},
       "CScriptArrayBase::getSize - called on NULL object"},
      {"float CScriptArrayFloat::getValue{@CScriptArrayFloat}(int)",
       {0, 0x12345678u, 0},
       "CScriptArrayFloat::getValue - called on NULL object"},
      {"void CScriptArrayInt::setValue{@CScriptArrayInt}(int,int)",
       {0, 0, 0},
       "CScriptArrayInt::setValue - called on NULL object"},
      {"Vector CScriptArrayVector::getValue{@CScriptArrayVector}(int)",
       {0, 0, 0, 0, 0},
       "CScriptArrayVector::getValue - called on NULL object"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty message, so what is compared was raised by its own call.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    call(c.key, c.words);
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message);
  }
}

}  // namespace
