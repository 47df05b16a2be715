#include "game/flow/ScreenRecord.h"

#include "framework/TaggedText.h"
#include "kits/vectorui/GFxHost.h"
#include "render/Mini3D.h"

#include <cstdio>
#include <cstring>

CScreenRecord gScreenRecord;

namespace {

// Boxes that only touch, or meet by less than half a pixel (rounding), are not over each other.
const float kLeastOverlap = 0.5f;

bool bHolds(const CScreenRecord::SBox& outer, const CScreenRecord::SBox& inner) {
  return outer.fLeft <= inner.fLeft + kLeastOverlap && outer.fTop <= inner.fTop + kLeastOverlap &&
         outer.fRight >= inner.fRight - kLeastOverlap && outer.fBottom >= inner.fBottom - kLeastOverlap;
}

// Whether the panel is the other's box or background: the same picture's, holding it whole.
bool bIsBoxOf(const CScreenRecord::SBox& panel, const CScreenRecord::SBox& other) {
  return panel.eKind == CScreenRecord::ePanel && panel.poWhole == other.poWhole && bHolds(panel, other);
}

float fLesser(float a, float b) { return a < b ? a : b; }
float fGreater(float a, float b) { return a > b ? a : b; }

// Pictures of the HUD that are no box, by a part of their clip's path: a focus shard in
// flight from its place in the meter to the target marked in the world, and the cinema
// bars, which frame the picture (texts stand on them, and the meters come back as they
// slide away).
const char* const kNotBoxes[] = {".spawnedShard", ".letterbox.top", ".letterbox.bottom"};

bool bNotABox(const char* szPath) {
  for (const char* part : kNotBoxes)
    if (std::strstr(szPath, part) != nullptr) return true;
  return false;
}

// The kit draws in the frame buffer's pixels, the window over the whole of it; the record
// is in the window's. A tint or veil over the whole stage is part of the screen, no box:
// what lies under it is behind what follows.
void vNoteKitDrawing(const GFxHostDrawn& drawn, void* user) {
  CScreenRecord* record = static_cast<CScreenRecord*>(user);
  if (record == nullptr || !record->bOpen()) return;
  if (drawn.bCoversStage) {
    record->vNoteVeil();
    return;
  }
  if (!drawn.bText && drawn.pszText != nullptr && bNotABox(drawn.pszText)) return;
  float bufferWidth = 0.0f, bufferHeight = 0.0f, x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  CMini3D::getExternalFrameBufferSize(&bufferWidth, &bufferHeight);
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  if (!(bufferWidth > 0.0f) || !(bufferHeight > 0.0f)) return;
  record->vNoteBox(drawn.bText ? CScreenRecord::eText : CScreenRecord::ePanel, drawn.pszText,
                   x1 + drawn.afBox[0] * (x2 - x1) / bufferWidth, y1 + drawn.afBox[1] * (y2 - y1) / bufferHeight,
                   x1 + drawn.afBox[2] * (x2 - x1) / bufferWidth, y1 + drawn.afBox[3] * (y2 - y1) / bufferHeight,
                   drawn.poClip, drawn.poMovieRoot, drawn.bOpaque);
}

}  // namespace

CScreenRecord::CScreenRecord() : m_bOpen(false), m_nLayer(0), m_nBoxes(0), m_aoBoxes(), m_nFrames(0), m_aszFirst() {}

void CScreenRecord::vReset() {
  m_nFrames = 0;
  m_aszFirst[0][0] = m_aszFirst[1][0] = '\0';
}

void CScreenRecord::vOpenFrame() {
  m_nBoxes = 0;
  m_nLayer = 0;
  m_bOpen = true;
  // The kit tells what it draws only while a frame is open: the loading screen, drawn by
  // the loading thread, which no record reads, costs it nothing.
  GFxHostSetDrawnListener(vNoteKitDrawing, this);
}

void CScreenRecord::vNote(const SBox& box) {
  if (!m_bOpen || m_nBoxes >= kMaxBoxes) return;
  if (!(box.fRight > box.fLeft) || !(box.fBottom > box.fTop)) return;
  m_aoBoxes[m_nBoxes] = box;
  m_aoBoxes[m_nBoxes++].nLayer = m_nLayer;
}

void CScreenRecord::vNoteText(const char* szText, float fLeft, float fTop, float fRight, float fBottom,
                              const void* poOwner) {
  vNoteBox(eText, szText, fLeft, fTop, fRight, fBottom, poOwner, poOwner, false);
}

void CScreenRecord::vNoteText(const char* szText, const CTaggedTextParser& placed, const void* poOwner) {
  int box[4];
  if (placed.bCovers(box))
    vNoteText(szText, static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]),
              static_cast<float>(box[3]), poOwner);
}

void CScreenRecord::vNotePanel(const char* szWhat, float fLeft, float fTop, float fRight, float fBottom,
                               const void* poOwner, bool bOpaque) {
  vNoteBox(ePanel, szWhat, fLeft, fTop, fRight, fBottom, poOwner, poOwner, bOpaque);
}

void CScreenRecord::vNoteBox(EKind eKind, const char* szName, float fLeft, float fTop, float fRight, float fBottom,
                             const void* poOwner, const void* poWhole, bool bOpaque) {
  // Outside a frame nothing is noted: its name is not even copied.
  if (!m_bOpen) return;
  SBox box;
  box.eKind = eKind;
  box.fLeft = fLeft;
  box.fTop = fTop;
  box.fRight = fRight;
  box.fBottom = fBottom;
  std::snprintf(box.szName, sizeof box.szName, "%s", szName != nullptr ? szName : "");
  box.poOwner = poOwner;
  box.poWhole = poWhole;
  box.bOpaque = eKind == ePanel && bOpaque;
  box.nLayer = 0;
  vNote(box);
}

bool CScreenRecord::bOverEachOther(const SBox& a, const SBox& b) {
  if (a.nLayer != b.nLayer && (a.nLayer > b.nLayer ? a : b).bOpaque) return false;
  if (fLesser(a.fRight, b.fRight) - fGreater(a.fLeft, b.fLeft) <= kLeastOverlap) return false;
  if (fLesser(a.fBottom, b.fBottom) - fGreater(a.fTop, b.fTop) <= kLeastOverlap) return false;
  if (bIsBoxOf(a, b) || bIsBoxOf(b, a)) return false;
  if (a.poOwner != b.poOwner) return true;
  // Shapes of one owner make one picture; a text drawn twice in its place, the first a
  // shade offset, is the text and its shadow.
  if (a.eKind == ePanel && b.eKind == ePanel) return false;
  return !(a.eKind == eText && b.eKind == eText && std::strcmp(a.szName, b.szName) == 0);
}

bool CScreenRecord::bHiddenBetween(int i, int j) const {
  const SBox& a = m_aoBoxes[i];
  const SBox& b = m_aoBoxes[j];
  if (a.nLayer == b.nLayer) return false;
  const SBox meet = {ePanel, fGreater(a.fLeft, b.fLeft), fGreater(a.fTop, b.fTop), fLesser(a.fRight, b.fRight),
                     fLesser(a.fBottom, b.fBottom), "", nullptr, nullptr, false, 0};
  for (int k = i + 1; k < j; ++k) {
    const SBox& cover = m_aoBoxes[k];
    if (cover.bOpaque && cover.nLayer > a.nLayer && bHolds(cover, meet)) return true;
  }
  return false;
}

int CScreenRecord::nPairRank(const SBox& a, const SBox& b) { return (a.eKind == ePanel) + (b.eKind == ePanel); }

void CScreenRecord::vDescribe(const SBox& box, char* out, int size) {
  if (box.eKind == eText) std::snprintf(out, static_cast<size_t>(size), "\"%s\"", box.szName);
  else std::snprintf(out, static_cast<size_t>(size), "panel %s", box.szName);
}

void CScreenRecord::vCloseFrame(bool bShown) {
  if (!m_bOpen) return;
  m_bOpen = false;
  GFxHostSetDrawnListener(nullptr, nullptr);
  if (!bShown) return;
  int bestRank = 3, first = -1, second = -1;
  for (int j = 1; j < m_nBoxes && bestRank > 0; ++j) {
    for (int i = 0; i < j && bestRank > 0; ++i) {
      const int rank = nPairRank(m_aoBoxes[i], m_aoBoxes[j]);
      if (rank >= bestRank || !bOverEachOther(m_aoBoxes[i], m_aoBoxes[j]) || bHiddenBetween(i, j)) continue;
      bestRank = rank;
      first = i;
      second = j;
    }
  }
  if (first < 0) return;
  if (m_nFrames++ > 0) return;
  vDescribe(m_aoBoxes[first], m_aszFirst[0], static_cast<int>(sizeof m_aszFirst[0]));
  vDescribe(m_aoBoxes[second], m_aszFirst[1], static_cast<int>(sizeof m_aszFirst[1]));
}
