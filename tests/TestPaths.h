// Where the tests find the project's files: the source tree (seed corpora, sample
// sources) and the build folder (scratch folders, traces written by tests), and the cmake
// that runs the level checks' scripts. All are absolute paths, fixed when the build is
// configured.
#pragma once

const char* gameTestSourceDir();
const char* gameTestBinaryDir();
const char* gameTestCMakeCommand();

#define GAME_SOURCE_DIR (gameTestSourceDir())
#define GAME_BINARY_DIR (gameTestBinaryDir())
#define GAME_CMAKE_COMMAND (gameTestCMakeCommand())
