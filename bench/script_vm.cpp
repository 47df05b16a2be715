// The script machine's interpreter: a hand-assembled object file with a counting loop, a
// recursive Fibonacci and a loop of native calls, each run to its end on a thread as the
// engine runs script functions. Every run stays under the instruction budget of one run.
// Lua 5.4, where the build found it, runs the same three programs beside it: one call
// from the host into the function per run, with a C function for the native.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "tools/OstrelWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#ifdef GAME_BENCH_LUA
#include <lua.hpp>
#endif

namespace {

const int kLoopCount = 4000;  // 2 instructions each
const int kFibonacciOf = 13;  // 753 calls
const int kNativeCalls = 3000;  // 3 instructions and one native call each

void add_proxy(void* block) {
  int32_t words[3];
  std::memcpy(words, block, sizeof(words));
  words[0] = words[1] + words[2];
  std::memcpy(block, words, 4);
}

// The program: "void count()", "int fib(int n)" and "void natives()".
std::string benchProgram() {
  COstrelWriter w;
  // count: a local at fb+8 counts up to kLoopCount.
  int count = w.emit(eOpMOV, ostrelFrame16(8), ostrelZero());
  int loop = w.emit(eOpADDI, ostrelFrame16(8), ostrelFrame16(8), ostrelOne());
  w.emit(eOpBLTI, ostrelImm16(loop - w.here()), ostrelFrame16(8), ostrelImm16(kLoopCount));
  w.emit(eOpRET);
  // fib(n): block ret at -8, n at -4; locals: saved at +8, callee ret +12, callee n +16,
  // callee frame at +20.
  int fib = w.emit(eOpBLTI, ostrelImm16(0), ostrelFrame16(-4), ostrelImm16(2));
  w.emit(eOpSUBI, ostrelFrame16(16), ostrelFrame16(-4), ostrelOne());
  int call1 = w.emit(eOpCALL, ostrelImm32(0), ostrelImm16(20));
  w.emit(eOpMOV, ostrelFrame16(8), ostrelFrame16(12));
  w.emit(eOpSUBI, ostrelFrame16(16), ostrelFrame16(-4), ostrelImm16(2));
  int call2 = w.emit(eOpCALL, ostrelImm32(0), ostrelImm16(20));
  w.emit(eOpADDI, ostrelFrame16(-8), ostrelFrame16(8), ostrelFrame16(12));
  w.emit(eOpRET);
  w.patchDest16(fib, w.here() - fib);
  w.emit(eOpMOV, ostrelFrame16(-8), ostrelFrame16(-4));
  w.emit(eOpRET);
  w.addFixup('C', "int fib(int)", {{call1 + 1, 32}, {call2 + 1, 32}});
  // natives: i at fb+8; the native's block (ret, a, b) at fb+12.
  int natives = w.emit(eOpMOV, ostrelFrame16(8), ostrelZero());
  int nativeLoop = w.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(12));
  w.addFixup('N', "int add(int,int)", {{nativeLoop + 1, 32}});
  w.emit(eOpADDI, ostrelFrame16(8), ostrelFrame16(8), ostrelOne());
  w.emit(eOpBLTI, ostrelImm16(nativeLoop - w.here()), ostrelFrame16(8), ostrelImm16(kNativeCalls));
  w.emit(eOpRET);
  w.addExport('C', static_cast<uint32_t>(count), "void count()");
  w.addExport('C', static_cast<uint32_t>(fib), "int fib(int)");
  w.addExport('C', static_cast<uint32_t>(natives), "void natives()");
  w.addInitFunction("bench");
  return w.text();
}

class CBenchMachine {
 public:
  CBenchMachine() {
    OstrelVirtualMachine::init();
    OstrelVirtualMachine::exportNativeFunction(nullptr, "int add(int a, int b)", add_proxy);
    std::string text = benchProgram();
    FastString error;
    OstrelProgram* program = OstrelVirtualMachine::createProgram("bench", nullptr, error);
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    if (!program || !program->loadFromStream(stream, error)) std::fprintf(stderr, "%s\n", static_cast<const char*>(error));
  }
  ~CBenchMachine() { OstrelVirtualMachine::kill(); }

  // Runs the function to its end; false when it did not finish.
  bool run(const char* key, int argumentBytes, int argument) {
    FastString error;
    int slot = OstrelVirtualMachine::createThread(key, argumentBytes, nullptr, error);
    if (slot < 0) return false;
    if (argumentBytes >= 8) std::memcpy(OstrelVirtualMachine::threadList[slot].stack + 4, &argument, 4);
    return OstrelVirtualMachine::processThreadSynchronously(slot, error) == eProcessTickFinished;
  }
};

int fibonacci(int n) { return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2); }
int fibonacciCalls(int n) { return n < 2 ? 1 : 1 + fibonacciCalls(n - 1) + fibonacciCalls(n - 2); }

void report(benchmark::State& state, double instructionsPerRun, double callsPerRun) {
  double runs = static_cast<double>(state.iterations());
  state.counters["instructions/s"] = benchmark::Counter(instructionsPerRun * runs, benchmark::Counter::kIsRate);
  if (callsPerRun > 0) state.counters["calls/s"] = benchmark::Counter(callsPerRun * runs, benchmark::Counter::kIsRate);
}

// The time of one loop iteration or one call, the figure both machines are compared by.
void reportUnit(benchmark::State& state, double unitsPerRun) {
  state.counters["s/unit"] = benchmark::Counter(unitsPerRun, benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void BM_CountingLoop(benchmark::State& state) {
  CBenchMachine machine;
  for (auto _ : state)
    if (!machine.run("void count()", 0, 0)) state.SkipWithError("count did not finish");
  report(state, 2.0 + 2.0 * kLoopCount, 0);
  reportUnit(state, kLoopCount);
}
BENCHMARK(BM_CountingLoop);

void BM_RecursiveFibonacci(benchmark::State& state) {
  CBenchMachine machine;
  for (auto _ : state)
    if (!machine.run("int fib(int)", 8, kFibonacciOf)) state.SkipWithError("fib did not finish");
  // Every call that recurses runs 8 instructions, every leaf 3.
  int calls = fibonacciCalls(kFibonacciOf);
  int leaves = fibonacci(kFibonacciOf + 1);
  report(state, 8.0 * (calls - leaves) + 3.0 * leaves, calls);
  reportUnit(state, calls);
}
BENCHMARK(BM_RecursiveFibonacci);

void BM_NativeCalls(benchmark::State& state) {
  CBenchMachine machine;
  for (auto _ : state)
    if (!machine.run("void natives()", 0, 0)) state.SkipWithError("natives did not finish");
  report(state, 2.0 + 3.0 * kNativeCalls, kNativeCalls);
  reportUnit(state, kNativeCalls);
}
BENCHMARK(BM_NativeCalls);

#ifdef GAME_BENCH_LUA
// The same programs in Lua: locals for the counter, the recursion and the native, as a
// compiled script reaches them through its frame and fixed-up addresses; the bounds are
// constants in the text, as they are immediates in the script.
const char* const kLuaBenchProgram = R"(
local add = add
function count()
  local i = 0
  repeat i = i + 1 until i >= %d
end
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
fibonacci = fib
function natives()
  local i = 0
  repeat add(0, 0) i = i + 1 until i >= %d
end
)";

int luaAdd(lua_State* state) {
  lua_Integer a = lua_tointeger(state, 1);
  lua_Integer b = lua_tointeger(state, 2);
  lua_pushinteger(state, a + b);
  return 1;
}

class CLuaMachine {
 public:
  CLuaMachine() : m_state(luaL_newstate()) {
    luaL_openlibs(m_state);
    lua_register(m_state, "add", luaAdd);
    char program[1024];
    std::snprintf(program, sizeof(program), kLuaBenchProgram, kLoopCount, kNativeCalls);
    if (luaL_dostring(m_state, program) != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(m_state, -1));
  }
  ~CLuaMachine() { lua_close(m_state); }

  // Calls the global function with an optional integer; its integer result, or -1 when
  // the call failed.
  lua_Integer run(const char* name, int argumentCount, lua_Integer argument) {
    lua_getglobal(m_state, name);
    if (argumentCount > 0) lua_pushinteger(m_state, argument);
    if (lua_pcall(m_state, argumentCount, 1, 0) != LUA_OK) {
      lua_pop(m_state, 1);
      return -1;
    }
    lua_Integer result = lua_isinteger(m_state, -1) ? lua_tointeger(m_state, -1) : 0;
    lua_pop(m_state, 1);
    return result;
  }

 private:
  lua_State* m_state;
};

void BM_LuaCountingLoop(benchmark::State& state) {
  CLuaMachine machine;
  for (auto _ : state)
    if (machine.run("count", 0, 0) < 0) state.SkipWithError("count failed");
  reportUnit(state, kLoopCount);
}
BENCHMARK(BM_LuaCountingLoop);

void BM_LuaRecursiveFibonacci(benchmark::State& state) {
  CLuaMachine machine;
  for (auto _ : state)
    if (machine.run("fibonacci", 1, kFibonacciOf) != fibonacci(kFibonacciOf)) state.SkipWithError("fib failed");
  reportUnit(state, fibonacciCalls(kFibonacciOf));
}
BENCHMARK(BM_LuaRecursiveFibonacci);

void BM_LuaNativeCalls(benchmark::State& state) {
  CLuaMachine machine;
  for (auto _ : state)
    if (machine.run("natives", 0, 0) < 0) state.SkipWithError("natives failed");
  reportUnit(state, kNativeCalls);
}
BENCHMARK(BM_LuaNativeCalls);
#endif

}  // namespace
