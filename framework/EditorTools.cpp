/*
 * Holds timed debug primitives in a fixed queue, stops the program on a message screen when one
 * can be shown, and gathers bare file names from archives and staging folders. Queue calls claim a
 * slot through takeQueueSlot and fill in its record; once a frame the countdown drops spent slots,
 * and the live ones are then handed to a display list. The queue is file-level state, so it is
 * shared by every CEditorTools object. Warnings and errors format into m_szLastError first and
 * then pass that text to messageUI, which runs its own draw loop until a key dismisses it.
 */
#include "framework/EditorTools.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Language.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "io/FileFinder.h"
#include "io/FileInfo.h"
#include "io/Path.h"
#include "io/Pod.h"
#include "core/math/MathUtil.h"
#include "platform/input/Key.h"
#include "platform/input/MenuControls.h"
#include "render/BitFont.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

CEditorTools gEd;
bool gNonInteractiveMode = false;
// Null until set from elsewhere, so messageUI tests it before each use.
CBitFont* gEdFont = nullptr;
int gBusyCounter = 0;
unsigned int CEditorTools::warningTextColor = 0xFFFFFFFF;
unsigned int CEditorTools::errorTextColor = 0xFFFFFFFF;

namespace {

// Must equal the size of SQueuedRenderCall::m_szName. It bounds both the comparison and the copy,
// so two names that agree in their first 32 characters share one slot.
const int kQueuedNameSize = 32;

// The queue: slots 0 .. count - 1 are live. Fixed, so queuing never allocates.
SQueuedRenderCall s_aQueuedRenderCalls[CEditorTools::kMaxQueuedRenderCalls];
// Slots at or past this count hold stale data; takeQueueSlot rewrites name and frames before a
// slot becomes visible again.
int s_nQueuedRenderCalls = 0;

}  // namespace

// The queue ------------------------------------------------------------------------------

SQueuedRenderCall* CEditorTools::takeQueueSlot(const char* name, int frames) {
  SQueuedRenderCall* slot = nullptr;
  // An unnamed call skips the search, so it takes a new slot each time and never replaces another
  // primitive.
  if (name && *name) {
    for (int i = 0; i < s_nQueuedRenderCalls && !slot; ++i)
      if (__qev_strnicmp(s_aQueuedRenderCalls[i].m_szName, name, kQueuedNameSize) == 0) slot = &s_aQueuedRenderCalls[i];
  }
  if (!slot) {
    // Tested only after the search, so a named primitive that is already live can still be updated
    // when all 250 slots are taken.
    if (s_nQueuedRenderCalls >= kMaxQueuedRenderCalls) return nullptr;
    slot = &s_aQueuedRenderCalls[s_nQueuedRenderCalls++];
  }
  // A null name leaves these zeros in place. The search looks only for non-empty names, so such a
  // slot is never matched.
  memset(slot->m_szName, 0, sizeof slot->m_szName);
  if (name) strncpy(slot->m_szName, name, kQueuedNameSize);
  // Reusing a name restarts its countdown: a primitive posted again each frame with frames = 1
  // stays up for as long as the posting goes on.
  slot->m_nFramesLeft = frames;
  return slot;
}

void CEditorTools::queueSphere(const CVector& centre, float radius, int detail, unsigned int color, int frames,
                               const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return;
  auto& sphere = slot->prim<CDisplayListPrim_Sphere>();
  // A slot found by name may last have held another kind of primitive, such as a line, so the
  // defaults go in before the kind and the fields. The other queue calls keep the same order.
  sphere.setDefaults();
  sphere.m_nKind = kDisplayPrimSphere;
  sphere.m_vCentre = centre;
  sphere.m_fRadius = radius;
  sphere.m_nDetail = detail;
  sphere.m_nColor = color;
  sphere.m_bUnlit = true;
}

void CEditorTools::queueLine(const CVector& a, const CVector& b, unsigned int color, int frames, const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return;
  auto& line = slot->prim<CDisplayListPrim_Line3D>();
  line.setDefaults();
  line.m_nKind = kDisplayPrimLine3D;
  line.m_vA = a;
  line.m_vB = b;
  line.m_nColor = color;
}

void CEditorTools::queueCylinder(const CVector& a, const CVector& b, float radius, unsigned int color, int frames,
                                 const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return;
  auto& cylinder = slot->prim<CDisplayListPrim_Cylinder>();
  cylinder.setDefaults();
  cylinder.m_nKind = kDisplayPrimCylinder;
  cylinder.m_vEnd0 = a;
  cylinder.m_vEnd1 = b;
  cylinder.m_fRadius = radius;
  cylinder.m_nColor = color;
}

// The returned pointer leads into the queue itself. Use it at once and don't keep it: the next
// countdown may move another primitive into that slot.
CDisplayListPrim_Text2D* CEditorTools::queueText2D(const char* text, int x, int y, unsigned int color, int frames,
                                                   const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return nullptr;
  auto& prim = slot->prim<CDisplayListPrim_Text2D>();
  prim.setDefaults();
  prim.m_nKind = kDisplayPrimText2D;
  prim.m_nX = x;
  prim.m_nY = y;
  prim.m_nColor = color;
  // A null text becomes an empty string, and a long one is cut to the record's buffer with its
  // terminator kept.
  snprintf(prim.m_szText, sizeof prim.m_szText, "%s", text ? text : "");
  return &prim;
}

CDisplayListPrim_Text3DPos* CEditorTools::queueText3D(const char* text, const CVector& position, unsigned int color,
                                                      int frames, const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return nullptr;
  auto& prim = slot->prim<CDisplayListPrim_Text3DPos>();
  prim.setDefaults();
  prim.m_nKind = kDisplayPrimText3DPos;
  prim.m_vPosition = position;
  prim.m_nColor = color;
  snprintf(prim.m_szText, sizeof prim.m_szText, "%s", text ? text : "");
  return &prim;
}

void CEditorTools::processQueuedRenderCalls() {
  for (int i = 0; i < s_nQueuedRenderCalls;) {
    // Counts down before testing. A primitive posted with 3 after this frame's countdown goes to
    // 2, then 1, then is removed at 0, so it was there for three frames. Zero or a negative count
    // still gives one frame.
    if (--s_aQueuedRenderCalls[i].m_nFramesLeft > 0) {
      ++i;
      continue;
    }
    // Closes the gap while keeping the order. The index stays put because the next primitive has
    // just moved into this slot and still needs its own countdown.
    memmove(&s_aQueuedRenderCalls[i], &s_aQueuedRenderCalls[i + 1],
            sizeof(SQueuedRenderCall) * static_cast<size_t>(s_nQueuedRenderCalls - i - 1));
    --s_nQueuedRenderCalls;
  }
}

// Leaves the queue as it is, so the same primitives are posted again next frame until the
// countdown removes them.
void CEditorTools::addQueuedRenderCallsToDisplayList(CDisplayList& displayList) {
  for (int i = 0; i < s_nQueuedRenderCalls; ++i) displayList.addPrim(s_aQueuedRenderCalls[i].m_oPrim.oBase);
}

void CEditorTools::clearQueuedRenderCalls() { s_nQueuedRenderCalls = 0; }
int CEditorTools::getQueuedRenderCallCount() const { return s_nQueuedRenderCalls; }
// The index is not checked; it must be from 0 to getQueuedRenderCallCount() - 1. The reference
// names a slot, not a primitive, so it may show a different one after a countdown.
SQueuedRenderCall& CEditorTools::getQueuedRenderCall(int index) { return s_aQueuedRenderCalls[index]; }

// Messages -------------------------------------------------------------------------------

void CEditorTools::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted before messageUI decides whether to draw, so szGetLastError has the text even in a
  // run that shows no screen.
  std::vsnprintf(m_szLastError, sizeof m_szLastError, format, args);
  va_end(args);
  messageUI("Warning", m_szLastError, warningTextColor);
}

void CEditorTools::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_szLastError, sizeof m_szLastError, format, args);
  va_end(args);
  messageUI("Error", m_szLastError, errorTextColor);
}

void CEditorTools::messageUI(const char* title, const char* text, unsigned int color) {
  // Without a render device there is nothing to draw on and nothing to dismiss the screen
  // with; a headless run must never wait on a player.
  if (gNonInteractiveMode || !CMini3D::tempVertexBuffer) return;
  // Only the debug keyboard dismisses the screen; without it the screen would hold the
  // program for good, and on this host a stop ends the process with its report instead.
  if (gAllowEditorMouseAndKeyboardInput == 0) return;
  clearInput();
  // The message may interrupt a frame that is half drawn, so the open scene is ended under the
  // render lock before the loop below begins scenes of its own.
  CMini3D::lockMutex();
  CMini3D::endScene();
  // Whatever off-screen drawing was in progress is ended: the message goes to the screen.
  if (CMini3D::renderToTextureFlag) CMini3D::endRenderToTexture();
  if (CMini3D::inCubeMapRender) CMini3D::endCubeMapRender();
  if (CMini3D::inShadowMapRender) CMini3D::endShadowMapRender();
  if (CMini3D::inShadowCubeRender) CMini3D::endShadowCubeRender();
  CMini3D::unlockMutex();
  // Saved here and put back after the loop, so the caller's menu control mode survives the
  // message.
  const int savedMenuMode = getMenuControlMode();
  setMenuControlMode(1);

  float width = 0.0f, height = 0.0f;
  CMini3D::getExternalFrameBufferSize(&width, &height);
  // The margin is a tenth of the width on each side: at 640 by 480 the text starts at 64, 120 and
  // wraps within 640 - 128 = 512 pixels.
  const int x = static_cast<int>(0.1f * width);
  const int y = static_cast<int>(0.25f * height);
  char lines[kMessageLines][kMessageLineBytes];
  int lineCount = 0, lineHeight = 0;
  if (gEdFont != nullptr) {
    lineHeight = static_cast<int>(static_cast<float>(gEdFont->getCharacterHeight()) * gEdFont->getScale());
    lineCount = gEdFont->wrapText(text != nullptr ? text : "", &lines[0][0], kMessageLines, kMessageLineBytes,
                                  static_cast<int>(width) - 2 * x);
    // The draw loop indexes lines[] by this count, so it is held between 0 and kMessageLines
    // whatever wrapText returns.
    lineCount = lineCount < 0 ? 0 : (lineCount > kMessageLines ? kMessageLines : lineCount);
  }
  // The screen is drawn at least once before the keys are read. The lock is taken and released
  // within each pass, so it is not held while the keys are polled.
  do {
    CMini3D::lockMutex();
    CMini3D::beginScene();
    CMini3D::setValidStates();
    CMini3D::clear(3);
    CMini3D::setWindow(0.0f, 0.0f, width, height);
    // Without the editor font the screen is blank but still waits to be dismissed.
    if (gEdFont != nullptr) {
      gEdFont->drawText(x, y, color, 0, title != nullptr ? title : "");
      // The body starts two line heights below the title, which leaves one blank line between
      // them.
      for (int i = 0; i < lineCount; ++i) gEdFont->drawText(x, y + (2 + i) * lineHeight, 0xFFFFFFFF, 0, lines[i]);
    }
    CBitFont::flushAllFonts();
    CMini3D::endScene();
    CMini3D::toggle();
    CMini3D::unlockMutex();
  } while (!messageDismissed());
  setMenuControlMode(savedMenuMode);
  clearInput();
}

// Enter or Escape; both keys are read so that neither press is left for the game.
bool CEditorTools::messageDismissed() {
  const bool bEnter = gKey.debounce(kMessageKeyEnter);
  const bool bEscape = gKey.debounce(kMessageKeyEscape);
  return bEnter || bEscape;
}

// Helpers --------------------------------------------------------------------------------

void CEditorTools::formatMemorySizeStringApprox(double bytes, char* out) {
  // Two decimals below ten units and none from there up: 1536 gives 1.50KB, 20480 gives 20KB and
  // 5242880 gives 5.00MB. Anything under one byte, negatives included, gives 0. No size is passed,
  // so the caller's buffer must have room.
  const double kKilo = 1024.0, kMega = 1048576.0, kGiga = 1073741824.0;
  if (bytes < 1.0) sprintf(out, "0");
  else if (bytes < 1024.0) sprintf(out, "%db", static_cast<int>(bytes));
  else if (bytes < 10240.0) sprintf(out, "%1.2fKB", bytes / kKilo);
  else if (bytes < 102400.0) sprintf(out, "%2.lfKB", bytes / kKilo);
  else if (bytes < 1048576.0) sprintf(out, "%3.0fKB", bytes / kKilo);
  else if (bytes < 10485760.0) sprintf(out, "%1.2fMB", bytes / kMega);
  else if (bytes < 104857600.0) sprintf(out, "%2.lfMB", bytes / kMega);
  else if (bytes < 1073741824.0) sprintf(out, "%3.0fMB", bytes / kMega);
  else sprintf(out, "%1.2fGB", bytes / kGiga);
}

namespace {

// Adds the name and extension of every match in one staging folder (folders excluded:
// the finder reports files only).
void addStagingFileNames(CStrList* list, const char* folder, const char* search) {
  char path[kMaxPath];
  appendPath(folder, search, path);
  CFileFinder finder;
  for (bool bFound = finder.open(path); bFound; bFound = finder.next()) {
    char name[kMaxPath], extension[kMaxPath];
    splitFilename(finder.getFoundName(), nullptr, nullptr, name, extension);
    list->addf("%s%s", name, extension);
  }
  // Reached also when open found nothing, so the finder is closed on both paths.
  finder.close();
}

}  // namespace

// Archives come first, then the two staging folders, with the same search string for each. With no
// directory the pattern stands alone; a null pattern counts as empty.
void CEditorTools::buildFileListShort(CStrList* list, const char* directory, const char* pattern) {
  char search[kMaxPath];
  if (directory != nullptr && directory[0] != 0)
    snprintf(search, sizeof search, "%s\\%s", directory, pattern != nullptr ? pattern : "");
  else
    snprintf(search, sizeof search, "%s", pattern != nullptr ? pattern : "");
  if (gUsePods && gPod != nullptr && gPod->getPodCount() > 0) {
    SPodFileSearch found;
    for (bool bFound = gPod->findFirstFile(search, &found); bFound; bFound = gPod->findNextFile(&found)) {
      char name[kMaxPath], extension[kMaxPath], shortName[2 * kMaxPath];
      splitFilename(found.file.name, nullptr, nullptr, name, extension);
      snprintf(shortName, sizeof shortName, "%s%s", name, extension);
      // The same name can turn up in several archives or folders, because the path is stripped
      // before the comparison.
      if (list->find(shortName) < 0) list->add(shortName);
    }
  }
  if (gUseStagingArea) {
    char platform[16];
    snprintf(platform, sizeof platform, "%s", getPlatformCode(kThisPlatform));
    __qev_strlwr(platform);
    char common[32];
    // The fixed parts take 23 characters, so a platform code of up to 8 fits the 32 bytes with the
    // terminator.
    const int written = snprintf(common, sizeof common, "editData\\staging\\%scommon", platform);
    if (written < 0 || written >= static_cast<int>(sizeof common))
      GTFO("buildFileListShort: Tried to copy too many characters into the buffer when building a platform "
           "specific path");
    addStagingFileNames(list, common, search);
    char own[kMaxPath];
    appendPath("editData\\staging", platform, own);
    addStagingFileNames(list, own, search);
  }
  // The staging names were added without a look at the list, so repeats among them and against the
  // archive names are removed here.
  list->removeDuplicates(false);
}

// The buffer needs at least 50 bytes for the sentence and its terminator.
void CEditorTools::getMemUsageInfo(char* out) { strcpy(out, "No memory debug info available for this compiler."); }
// A counter rather than a flag, so busy stretches can nest; each beginBusy needs its own endBusy
// to bring it back to zero.
void CEditorTools::beginBusy() { ++gBusyCounter; }
void CEditorTools::endBusy() { --gBusyCounter; }

// Puts back the same values the two colours start with.
void CEditorTools::defaultColors() {
  warningTextColor = 0xFFFFFFFF;
  errorTextColor = 0xFFFFFFFF;
}
