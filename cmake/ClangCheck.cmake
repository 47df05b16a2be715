# clang's reading of a g++ build (GAME_CLANG_CHECK): every C++ source that g++ compiles in
# this build folder, whatever its target (the engine's libraries, the tools, the game, the
# fuzz targets' replay, the benchmarks, each also without the peers found here), is read by
# clang too, with its target's definitions and include folders and the project's warnings
# (errors when the build's are). Reading makes no code; a source is read again only when it
# or a header it reads changes.

# The targets defined in folder and the folders below it.
function(game_targets_below folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    game_targets_below(${subfolder} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# game_clang_check(clang++ warning flags...): the target clang_check, built with everything.
function(game_clang_check clang)
  set(flags ${ARGN})
  game_targets_below(${CMAKE_SOURCE_DIR} targets)
  # Folders of the checkout (the source root, generated files in the build folder) are the
  # project's own and warned about; the others are libraries' and read as system headers,
  # as the compiler reads an imported target's.
  # The compiler's own folders (/usr/include) are left to it: named again they would change
  # the order its headers find one another in.
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" own "${CMAKE_SOURCE_DIR}")
  set(implicit "")
  foreach(folder ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" folder "${folder}")
    list(APPEND implicit "${folder}")
  endforeach()
  list(JOIN implicit "|" implicit)
  set(stamps "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    # Targets that clang compiles already (the test files, GAME_TEST_CLANG).
    get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
    if(launcher MATCHES "TestCompiler\\.sh")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_folder ${target} SOURCE_DIR)
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    set(folders "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(own_folders "$<FILTER:${folders},INCLUDE,^${own}(/|$)>")
    set(other_folders "$<REMOVE_DUPLICATES:$<FILTER:$<FILTER:${folders},EXCLUDE,^${own}(/|$)>,EXCLUDE,^(${implicit})/?$>>")
    foreach(source ${sources})
      # The generated font image is data; object files of other targets are not sources.
      if(NOT source MATCHES "\\.cpp$" OR source MATCHES "/generated/")
        continue()
      endif()
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_folder}/${source})
      endif()
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${source} NORMALIZE generated)
      if(generated)
        file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${source})
      else()
        file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
      endif()
      string(REGEX REPLACE "\\.cpp$" "" name ${name})
      set(stamp ${CMAKE_BINARY_DIR}/clang-check/${target}/${name}.ok)
      get_filename_component(stamp_folder ${stamp} DIRECTORY)
      file(MAKE_DIRECTORY ${stamp_folder})
      add_custom_command(OUTPUT ${stamp}
        COMMAND ${clang} -std=c++17 -fsyntax-only ${flags}
                "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},;-D>>"
                "$<$<BOOL:${own_folders}>:-I$<JOIN:${own_folders},;-I>>"
                "$<$<BOOL:${other_folders}>:-isystem;$<JOIN:${other_folders},;-isystem;>>"
                -MD -MF ${stamp}.d -MT ${stamp} ${source}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${source} DEPFILE ${stamp}.d
        COMMENT "clang reads ${target}/${name}" VERBATIM COMMAND_EXPAND_LISTS)
      list(APPEND stamps ${stamp})
    endforeach()
  endforeach()
  add_custom_target(clang_check ALL DEPENDS ${stamps})
endfunction()
