#include "framework/DevOutput.h"

#include "io/FileInfo.h"
#include "sdk/os/OSHost.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const char* getDevOutputFolder() {
  const char* folder = OSHostGetOption("output", nullptr, nullptr);
  return folder && *folder ? folder : ".";
}

void checkDevOutputFolder() {
  const char* folder = OSHostGetOption("output", nullptr, nullptr);
  if (!folder || !*folder) return;
  const char* const kNeed = "needs a folder that exists and can be written";
  struct stat info;
  if (stat(folder, &info) != 0 || !S_ISDIR(info.st_mode) || access(folder, W_OK | X_OK) != 0)
    OSHostRefuseOption("output", folder, kNeed);
  // The permission bits do not bind the superuser, and some folders take no files whatever
  // they say (/proc, a read-only mount): a file is made there and taken away again.
  char probe[kMaxPath];
  if (snprintf(probe, sizeof probe, "%s/.output-check-XXXXXX", folder) >= static_cast<int>(sizeof probe))
    OSHostRefuseOption("output", folder, "needs a shorter path");
  const int file = mkstemp(probe);
  if (file < 0) {
    char need[256];
    snprintf(need, sizeof need, "%s: no file can be made in it (%s)", kNeed, strerror(errno));
    OSHostRefuseOption("output", folder, need);
  }
  close(file);
  unlink(probe);
}

bool makeDevOutputPath(char* out, const char* name) {
  out[0] = 0;
  if (!name || !*name || isPathSeparator(name[0]) || strchr(name, ':')) return false;
  char relative[kMaxPath];
  if (snprintf(relative, sizeof relative, "%s", name) >= static_cast<int>(sizeof relative)) return false;
  for (char* p = relative; *p; ++p)
    if (*p == '\\') *p = '/';
  // The disc's own check: a ".." that climbs past the start leaves a leading separator.
  handleRelativePathTokens(relative);
  if (!relative[0] || isPathSeparator(relative[0])) return false;
  // A trailing ".." without a separator after it is left alone by the disc's check.
  const size_t length = strlen(relative);
  if (strcmp(relative, "..") == 0 || (length >= 3 && strcmp(relative + length - 3, "/..") == 0)) return false;
  if (snprintf(out, kMaxPath, "%s/%s", getDevOutputFolder(), relative) >= kMaxPath) {
    out[0] = 0;
    return false;
  }
  return true;
}

void makeDevOutputFolders(const char* path) {
  char folder[kMaxPath];
  snprintf(folder, sizeof folder, "%s", path);
  for (char* p = folder + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    mkdir(folder, 0777);
    *p = '/';
  }
}
