# Helpers that keep the per-folder CMake files free of repetition.

find_package(Threads REQUIRED)
set(GAME_ENGINE_LIBS "" CACHE INTERNAL "")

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
  add_library(${name} STATIC ${sources})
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
