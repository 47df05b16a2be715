// The folder of development output: the automation log, its recovery file and memory
// reports. On the host it is the option --output (default: the working directory).
//
// Names come from command files a tester writes, so each is checked before it is used: it
// must be relative, without a drive, and must not climb out of the folder.
#pragma once

#include "io/Path.h"

const char* getDevOutputFolder();
// Ends the run (status 2, as other bad host options) when --output names no folder that
// exists and can be written: the logs and reports would be lost without a word.
void checkDevOutputFolder();
// out (kMaxPath bytes) = the folder joined with name, slashes only. False (out empty) when
// name is empty, absolute, carries a drive, climbs out of the folder or does not fit.
bool makeDevOutputPath(char* out, const char* name);
// Creates the folders on the way to the file at path (the file itself is not made).
void makeDevOutputFolders(const char* path);
