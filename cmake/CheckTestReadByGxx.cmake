# The test compiler (cmake/TestCompiler.sh) on a planted test file: a bare assertion under an
# if, which clang compiles without a word and g++ warns about. The braced form must compile;
# the bare one must stop on g++'s warning, as the ThreadSanitizer build (g++ alone) would.
#   cmake -DSCRATCH=<folder> -DCXX=<g++> -DCLANGXX=<clang++> -DFLAGS=<warning flags> -DLAUNCHER=<script>
#         -P CheckTestReadByGxx.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectCheckOutcome.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(WRITE ${SCRATCH}/braced.cpp [=[
#include <gtest/gtest.h>
TEST(Planted, Braced) {
  const bool x = true;
  if (x) {
    EXPECT_TRUE(x);
  }
}
]=])
file(WRITE ${SCRATCH}/bare.cpp [=[
#include <gtest/gtest.h>
TEST(Planted, Bare) {
  const bool x = true;
  if (x) EXPECT_TRUE(x);
}
]=])
foreach(test braced bare)
  execute_process(COMMAND bash ${LAUNCHER} ${CLANGXX} -- ${CXX} -std=c++17 ${FLAGS} -Werror
                          -MD -MT ${test}.o -MF ${SCRATCH}/${test}.d -o ${SCRATCH}/${test}.o -c ${SCRATCH}/${test}.cpp
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${test}_status ${status})
  set(${test}_text "${out}${err}")
endforeach()
expect_check_outcome("The braced test file" "${braced_status}" "${braced_text}" "")
if(NOT EXISTS ${SCRATCH}/braced.o)
  message(FATAL_ERROR "The braced test file compiled to no object")
endif()
expect_check_outcome("The bare assertion under an if" "${bare_status}" "${bare_text}"
                     "bare.cpp:4:.*-Werror=dangling-else")
file(REMOVE_RECURSE ${SCRATCH})
