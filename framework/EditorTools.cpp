#include "framework/EditorTools.h"

#include "core/CString.h"
#include "core/math/MathUtil.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

CEditorTools gEd;
bool gNonInteractiveMode = false;
CBitFont* gEdFont = nullptr;
int gBusyCounter = 0;
unsigned int CEditorTools::warningTextColor = 0xFFFFFFFF;
unsigned int CEditorTools::errorTextColor = 0xFFFFFFFF;

namespace {

const int kQueuedNameSize = 32;

// The queue: slots 0 .. count - 1 are live. Fixed, so queuing never allocates.
SQueuedRenderCall s_aQueuedRenderCalls[CEditorTools::kMaxQueuedRenderCalls];
int s_nQueuedRenderCalls = 0;

}  // namespace

// The queue ------------------------------------------------------------------------------

SQueuedRenderCall* CEditorTools::takeQueueSlot(const char* name, int frames) {
  SQueuedRenderCall* slot = nullptr;
  if (name && *name) {
    for (int i = 0; i < s_nQueuedRenderCalls && !slot; ++i)
      if (__qev_strnicmp(s_aQueuedRenderCalls[i].m_szName, name, kQueuedNameSize) == 0) slot = &s_aQueuedRenderCalls[i];
  }
  if (!slot) {
    if (s_nQueuedRenderCalls >= kMaxQueuedRenderCalls) return nullptr;
    slot = &s_aQueuedRenderCalls[s_nQueuedRenderCalls++];
  }
  memset(slot->m_szName, 0, sizeof slot->m_szName);
  if (name) strncpy(slot->m_szName, name, kQueuedNameSize);
  slot->m_nFramesLeft = frames;
  return slot;
}

void CEditorTools::queueSphere(const CVector& centre, float radius, int detail, unsigned int color, int frames,
                               const char* name) {
  SQueuedRenderCall* slot = takeQueueSlot(name, frames);
  if (!slot) return;
  auto& sphere = slot->prim<CDisplayListPrim_Sphere>();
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
    if (--s_aQueuedRenderCalls[i].m_nFramesLeft > 0) {
      ++i;
      continue;
    }
    memmove(&s_aQueuedRenderCalls[i], &s_aQueuedRenderCalls[i + 1],
            sizeof(SQueuedRenderCall) * static_cast<size_t>(s_nQueuedRenderCalls - i - 1));
    --s_nQueuedRenderCalls;
  }
}

void CEditorTools::addQueuedRenderCallsToDisplayList(CDisplayList& displayList) {
  for (int i = 0; i < s_nQueuedRenderCalls; ++i) displayList.addPrim(s_aQueuedRenderCalls[i].m_oPrim.oBase);
}

void CEditorTools::clearQueuedRenderCalls() { s_nQueuedRenderCalls = 0; }
int CEditorTools::getQueuedRenderCallCount() const { return s_nQueuedRenderCalls; }
SQueuedRenderCall& CEditorTools::getQueuedRenderCall(int index) { return s_aQueuedRenderCalls[index]; }

// Messages -------------------------------------------------------------------------------

void CEditorTools::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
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
}

// Helpers --------------------------------------------------------------------------------

void CEditorTools::formatMemorySizeStringApprox(double bytes, char* out) {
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

void CEditorTools::getMemUsageInfo(char* out) { strcpy(out, "No memory debug info available for this compiler."); }
void CEditorTools::beginBusy() { ++gBusyCounter; }
void CEditorTools::endBusy() { --gBusyCounter; }

void CEditorTools::defaultColors() {
  warningTextColor = 0xFFFFFFFF;
  errorTextColor = 0xFFFFFFFF;
}
