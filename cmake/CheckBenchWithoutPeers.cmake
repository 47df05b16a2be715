# The clang reading on a benchmark that reads cleanly only with its peer: the checkout with
# one benchmark (io_blocktext, whose peer is the JSON parser) replaced by a planted one whose
# helper only the peer's code uses, configured with a made-up peer found. clang's reading
# with the peer passes; its reading without it must stop on the unused helper, as a machine
# without the peer would.
#   cmake -DSOURCE=<checkout> -DSCRATCH=<folder> -DCC=<C compiler> -DCXX=<C++ compiler>
#         -DCLANGXX=<clang++> -P CheckBenchWithoutPeers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/ExpectCheckOutcome.cmake)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/checkout/bench ${SCRATCH}/peer)
# The checkout's files are linked, not copied; its build folders and the repository are left out.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(entry ${entries})
  if(NOT entry MATCHES "^(\\.|build|bench$)")
    file(CREATE_LINK ${SOURCE}/${entry} ${SCRATCH}/checkout/${entry} SYMBOLIC)
  endif()
endforeach()
file(GLOB entries RELATIVE ${SOURCE}/bench ${SOURCE}/bench/*)
foreach(entry ${entries})
  if(NOT entry STREQUAL "io_blocktext.cpp")
    file(CREATE_LINK ${SOURCE}/bench/${entry} ${SCRATCH}/checkout/bench/${entry} SYMBOLIC)
  endif()
endforeach()
file(WRITE ${SCRATCH}/checkout/bench/io_blocktext.cpp [=[
namespace {
int plantedPeerHelper() { return 1; }
}  // namespace
#ifdef GAME_BENCH_RAPIDJSON
int plantedPeerSide() { return plantedPeerHelper(); }
#endif
]=])

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SCRATCH}/checkout -B ${SCRATCH}/build -G Ninja
                        -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DGAME_CLANGXX=${CLANGXX}
                        -DGAME_TESTS=OFF -DGAME_WERROR=ON -DGAME_CLANG_CHECK=ON
                        -DRAPIDJSON_INCLUDE_DIR=${SCRATCH}/peer
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_check_outcome("The checkout with the planted benchmark's configure" "${status}" "${out}${err}" "")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build
                        --target clang-check/bench_io_blocktext/bench/io_blocktext.ok
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_check_outcome("The planted benchmark read with its peer" "${status}" "${out}${err}" "")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH}/build
                        --target clang-check/bench_io_blocktext_without_peers/bench/io_blocktext.ok
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_check_outcome("The planted benchmark read without its peer" "${status}" "${out}${err}"
                     "unused function 'plantedPeerHelper' \\[-Werror,-Wunused-function\\]")
file(REMOVE_RECURSE ${SCRATCH})
