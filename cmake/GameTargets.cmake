# Helpers that keep the per-folder CMake files free of repetition.

find_package(Threads REQUIRED)
set(GAME_ENGINE_LIBS "" CACHE INTERNAL "")

# Unity (jumbo) builds: the sources of a target are compiled a batch at a time, so the
# headers they share are parsed, and their inline functions instrumented, once per batch
# instead of once per file. The batch files are generated here rather than by CMake's own
# UNITY_BUILD, because CMake's include each member by its absolute path: that path would
# reach __FILE__ and the debug information, and a clone in another folder would miss the
# compiler cache on every batch. Ours include members by their path below the source root.
#
# Every source of a batch shares one translation unit with the others, so names private
# to a file (static functions, anonymous-namespace helpers, file-local macros) must not
# collide with those of another file of the same folder and target.
option(GAME_UNITY "Compile the sources of each target in batches (unity build)" ON)
# Sixteen rather than eight: a batch's code generation emits each inline function and
# template instance it uses once, so twice the members share that cost (two test batches
# made one took a sixth less CPU, the format writers' a quarter less; engine batches about
# even); on two cores the longest batch still ends well before the rest.
set(GAME_UNITY_BATCH 16 CACHE STRING "Largest number of sources in one unity batch")
# The format writers and the fuzz targets' replay program are batched sixty-four at a time:
# their sources share the writers' headers, and on 2026-12-18, compiled for the sanitizer
# build on two cores, the writers' batches took 52 s against 66 at sixteen and the replay
# program's 16 against 26. The engine's libraries stay at sixteen: all of them at
# sixty-four took 395 s against 367.
set(GAME_TOOLS_UNITY_BATCH 64 CACHE STRING "Largest number of sources in one unity batch of the writers and the replay program")
if(GAME_UNITY)
  # g++ warns when a class of an included file derives from or holds a type of an
  # anonymous namespace, since a header doing that breaks the one-definition rule. In a
  # batch every member is an included file, and its anonymous namespace is its own.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

# game_unity_sources(out target SOURCES... [BATCH n] [RENAME macro prefix])
# Sets out to the sources target should compile: batch files of at most n sources, taken
# in path order. With RENAME, every member is compiled with `macro` defined as
# prefix<file name>, so that files defining the same entry point can live in one program
# (with or without unity). C sources are passed through as they are.
function(game_unity_sources out target)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "BATCH" "SOURCES;RENAME")
  set(batch ${GAME_UNITY_BATCH})
  if(arg_BATCH)
    set(batch ${arg_BATCH})
  endif()
  if(NOT GAME_UNITY)
    if(NOT arg_RENAME)
      set(${out} ${arg_SOURCES} PARENT_SCOPE)
      return()
    endif()
    set(batch 1)
  endif()
  set(result "")
  set(members "")
  foreach(source ${arg_SOURCES})
    if(source MATCHES "\\.cpp$")
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
      list(APPEND members ${relative})
    else()
      list(APPEND result ${source})
    endif()
  endforeach()
  list(SORT members)
  list(LENGTH members total)
  set(root ${CMAKE_BINARY_DIR}/unity/${target})
  set(written "")
  set(content "")
  set(count 0)
  set(seen 0)
  set(index 0)
  foreach(relative ${members})
    if(arg_RENAME)
      list(GET arg_RENAME 0 macro)
      list(GET arg_RENAME 1 prefix)
      get_filename_component(stem ${relative} NAME_WE)
      string(APPEND content "#define ${macro} ${prefix}${stem}\n#include \"${relative}\"\n#undef ${macro}\n")
    else()
      string(APPEND content "#include \"${relative}\"\n")
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR seen "${seen} + 1")
    if(count EQUAL batch OR seen EQUAL total)
      set(file ${root}/${target}_${index}.cpp)
      # CONFIGURE rewrites only what changed, so a reconfigure rebuilds nothing else.
      file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one unity batch of ${target}.\n${content}" @ONLY)
      list(APPEND result ${file})
      list(APPEND written ${file})
      set(content "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  # Batches left over from files that were removed would only confuse a reader.
  file(GLOB stale ${root}/*.cpp)
  if(written)
    list(REMOVE_ITEM stale ${written})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# game_add_library(name folder): a static library of every source below the folder.
# The entry point (Main.cpp) belongs to the executable alone.
function(game_add_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/Main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/core/Heap\\.cpp$")
  if(NOT sources)
    return()
  endif()
  game_unity_sources(units ${name} SOURCES ${sources})
  add_library(${name} STATIC ${units})
  set(GAME_ENGINE_LIBS ${GAME_ENGINE_LIBS} ${name} CACHE INTERNAL "")
endfunction()

# The general heaps replace global new and delete. The sanitizer runtime defines those too
# and comes first on the link line, so an archive member holding them would never be
# pulled in: every executable gets the heaps as an object of its own.
add_library(game_heap OBJECT ${CMAKE_SOURCE_DIR}/core/Heap.cpp)

# game_link_engine(target): links the whole engine as one group, since its subsystems
# call one another in both directions.
function(game_link_engine target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:game_heap>)
  target_link_libraries(${target} PRIVATE
    "$<LINK_GROUP:RESCAN,${GAME_ENGINE_LIBS}>" Threads::Threads)
endfunction()
