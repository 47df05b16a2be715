/*
 * Chooses a decoder by the file name's extension, hands the movie to it, and can draw the current
 * frame into a render texture. Opening first closes the previous movie, then completes the name,
 * checks the extension, and keeps the decoder only if its own open succeeds. Drawing into a
 * texture borrows the render device's window and colour and sets them back afterwards.
 */
#include "render/VideoPlayer.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/CString.h"
#include "framework/video/BinkVideo.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"

#include <cstdio>
#include <cstring>

const char* const kVideoFileExt_Bink = ".bik";
char CVideoPlayer::defaultFileExt[CVideoPlayer::kExtensionSize] = "";

void CVideoPlayer::initPlatformVideoFileExtensions() {
  if (defaultFileExt[0] == 0 && strlen(kVideoFileExt_Bink) < static_cast<size_t>(kExtensionSize))
    snprintf(defaultFileExt, sizeof defaultFileExt, "%s", kVideoFileExt_Bink);
}

bool CVideoPlayer::open(const char* name, String& error, CStrList& warnings) {
  close();
  if (!name || strlen(name) >= static_cast<size_t>(kNameSize)) {
    error = "Video file name missing or too long";
    return false;
  }
  char fullName[kNameSize + kExtensionSize];
  snprintf(fullName, sizeof fullName, "%s", name);
  // The extension is what follows the last dot of the file's own name.
  const char* dot = strrchr(fullName, '.');
  const char* slash = strrchr(fullName, '/');
  const char* backslash = strrchr(fullName, '\\');
  // In "movies.v2/intro" the last dot comes before the slash and belongs to the directory, so the
  // name counts as having no extension and gets the default one.
  if (dot && ((slash && dot < slash) || (backslash && dot < backslash))) dot = nullptr;
  char extension[kNameSize];
  if (dot) {
    snprintf(extension, sizeof extension, "%s", dot);
  } else {
    if (defaultFileExt[0] == 0) {
      error = "No default video file extension set";
      return false;
    }
    snprintf(extension, sizeof extension, "%s", defaultFileExt);
    strncat(fullName, defaultFileExt, sizeof fullName - strlen(fullName) - 1);
  }
  if (__qev_stricmp(extension, kVideoFileExt_Bink) != 0) {
    error.printf("Unable to open file %s", fullName);
    return false;
  }
  CBinkVideo* video = new CBinkVideo;
  if (!video) {
    error = "Unable to allocate bink video";
    return false;
  }
  // Stored before opening, so that close() can delete the decoder if its open fails.
  m_poVideo = video;
  if (!m_poVideo->open(fullName, error, warnings)) {
    close();
    return false;
  }
  return true;
}

bool CVideoPlayer::open(const char* name) {
  FastString error;
  CStrList warnings;
  return open(name, error, warnings);
}

void CVideoPlayer::close() {
  // Deleting null does nothing, so close() may be called when nothing is open, as open() does.
  delete m_poVideo;
  m_poVideo = nullptr;
}

void CVideoPlayer::renderToTexture(int index) {
  const int count = gSpecialTextures.m_nCount < kMaxSpecialTextures ? gSpecialTextures.m_nCount : kMaxSpecialTextures;
  // Tested before the pass begins, so this early return never leaves one open.
  if (index < 0 || index >= count) return;
  CMini3D::beginRenderToTexture(index, 0);
  float x1, y1, x2, y2;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(gSpecialTextures.m_anWidth[index]),
                     static_cast<float>(gSpecialTextures.m_anHeight[index]));
  CMini3D::setARGB(0u);
  CMini3D::clear(16);
  render();
  CMini3D::endRenderToTexture();
  CMini3D::setARGB(alpha, red, green, blue);
  CMini3D::setWindow(x1, y1, x2, y2);
}
