// The states' own workings: serial numbers, the default log, translations' results, the
// font library and map, the renderer and its configuration.
#include "kits/vectorui/GFxFontLib.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxTranslator.h"
#include "kits/vectorui/GRendererWii.h"
#include "kits/vectorui/VuiMovie.h"
#include "sdk/os/OS.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Hands out the serial number each state takes when it is made, starting at 1. The three log calls
// funnel into one virtual function, a TranslateInfo carries a question to the translator and keeps
// a copy of the answer, and the font library and map are searched by name. The renderer draws
// nothing here: it tracks the video mode and the frame bracket, counts finished frames and sets a
// fence after each when it has a sync object.
std::atomic<UInt32> s_nNextStateSerial{1};

}  // namespace

GFxState::GFxState(StateType type) : m_eType(type), m_nSerial(s_nNextStateSerial.fetch_add(1)) {}

// GFxLog ------------------------------------------------------------------------------------

void GFxLog::LogMessageVarg(LogMessageType, const char* format, va_list args) {
  // Messages are cut at 511 characters. The type is ignored here, so all three levels print alike;
  // an override can tell them apart.
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  OSReport("%s", line);
}

void GFxLog::LogMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageVarg(Log_Message, format, args);
  va_end(args);
}

void GFxLog::LogWarning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageVarg(Log_Warning, format, args);
  va_end(args);
}

void GFxLog::LogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogMessageVarg(Log_Error, format, args);
  va_end(args);
}

// GFxTranslator::TranslateInfo -----------------------------------------------------------------

GFxTranslator::TranslateInfo::TranslateInfo(const char16_t* key, const char* instanceName, GMemoryHeap* heap)
    : m_szKey(key), m_szInstanceName(instanceName), m_poHeap(heap), m_szResult(nullptr), m_nResultLength(0),
      m_bResultSet(false) {}

// Only the result is owned. The key and instance name are borrowed and must outlive this object.
GFxTranslator::TranslateInfo::~TranslateInfo() { GMemoryHeap::Free(m_szResult); }

// Null text or a failed allocation leaves any earlier result as it was. An empty text counts as a
// result, with length 0. A given length is trusted up to the limit, so that many characters must
// be readable.
void GFxTranslator::TranslateInfo::SetResult(const char16_t* text, UPInt length) {
  if (text == nullptr) return;
  if (length == ~UPInt(0)) {
    length = 0;
    while (text[length]) ++length;
  }
  // Results are texts to show: a longer one is cut.
  const UPInt kMostCharacters = 16384;
  if (length > kMostCharacters) length = kMostCharacters;
  char16_t* copy = static_cast<char16_t*>(m_poHeap->Alloc((length + 1) * sizeof(char16_t), 16, "translation"));
  if (copy == nullptr) return;
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  // The old result is freed only after the copy, so the text passed in may be the old result
  // itself.
  GMemoryHeap::Free(m_szResult);
  m_szResult = copy;
  m_nResultLength = length;
  m_bResultSet = true;
}

// GFxFontLib, GFxFontMap ----------------------------------------------------------------------

GFxFontLib::GFxFontLib() : GFxState(State_FontLib) {}

GFxFontLib::~GFxFontLib() {
  for (GFxMovieDef* movie : m_aMovies) movie->Release();
}

// Adding a movie twice returns true and keeps a single reference. The reference is taken only
// after the list has accepted the movie, so a full heap leaves nothing to undo.
bool GFxFontLib::AddFontsFrom(GFxMovieDef* movieDef, bool) {
  if (movieDef == nullptr) return false;
  for (GFxMovieDef* movie : m_aMovies)
    if (movie == movieDef) return true;
  if (!m_aMovies.push_back(movieDef)) return false;
  movieDef->AddRef();
  return true;
}

// Movies are searched in the order they were added, and the first with the name wins. The result
// carries no new reference; when nothing matches, fontIndex is -1.
GFxMovieDef* GFxFontLib::FindFont(const char* name, int& fontIndex) const {
  fontIndex = -1;
  for (GFxMovieDef* movie : m_aMovies) {
    const int index = static_cast<CVuiMovieDefImpl*>(movie)->data().findFont(name);
    if (index >= 0) {
      fontIndex = index;
      return movie;
    }
  }
  return nullptr;
}

GFxFontMap::~GFxFontMap() {}

bool GFxFontMap::MapFont(const char* fontName, const char* newFontName, unsigned flags, float scaleFactor,
                         float offsetX, float offsetY) {
  if (fontName == nullptr || newFontName == nullptr || fontName[0] == 0 || newFontName[0] == 0) return false;
  MapEntry entry;
  // A name as long as its array is refused, not cut, because the terminator needs a place too.
  if (std::strlen(fontName) >= sizeof entry.szName || std::strlen(newFontName) >= sizeof entry.szSubstitute) return false;
  // Written as a negated range so that a NaN, which fails every comparison, also becomes 1. So do
  // 0, negative values, and 100 or more.
  if (!(scaleFactor > 0.0f && scaleFactor < 100.0f)) scaleFactor = 1.0f;
  snprintf(entry.szName, sizeof entry.szName, "%s", fontName);
  snprintf(entry.szSubstitute, sizeof entry.szSubstitute, "%s", newFontName);
  entry.nFlags = flags;
  entry.fScale = scaleFactor;
  entry.fOffsetX = offsetX;
  entry.fOffsetY = offsetY;
  // A name already mapped, compared without case, is overwritten: mapping "Arial" and then "arial"
  // leaves one entry, the second.
  for (MapEntry& existing : m_aEntries) {
    if (strcasecmp(existing.szName, fontName) == 0) {
      existing = entry;
      return true;
    }
  }
  return m_aEntries.push_back(entry);
}

// The pointer leads into the map's own array, so a later MapFont for the same name changes what it
// shows.
const GFxFontMap::MapEntry* GFxFontMap::GetFontMapping(const char* fontName) const {
  if (fontName == nullptr) return nullptr;
  for (const MapEntry& entry : m_aEntries)
    if (strcasecmp(entry.szName, fontName) == 0) return &entry;
  return nullptr;
}

// Renderer ----------------------------------------------------------------------------------

void GRenderSync::InsertFence() { ++m_nFences; }

GRendererWii* GRendererWii::CreateRenderer() { return new GRendererWii(); }

GRenderSync* GRendererWii::CreateRenderSync_DrawSync() { return new GRenderSync(); }

bool GRendererWii::SetDependentVideoMode(const GXRenderModeObj* mode, GRenderSync* sync, unsigned, void*) {
  if (mode == nullptr) return false;
  m_poMode = mode;
  m_poSync = sync;
  return true;
}

// Also ends an open frame, so an EndFrame that follows neither counts nor sets a fence.
void GRendererWii::ResetVideoMode() {
  m_poMode = nullptr;
  m_poSync = nullptr;
  m_bInFrame = false;
}

void GRendererWii::BeginFrame() { m_bInFrame = true; }

void GRendererWii::EndFrame() {
  // Without a matching BeginFrame nothing happens, so calling EndFrame twice counts one frame.
  if (!m_bInFrame) return;
  m_bInFrame = false;
  ++m_nFrames;
  if (m_poSync) m_poSync->InsertFence();
}

GFxRenderConfig::GFxRenderConfig(GRenderer* renderer, unsigned renderFlags)
    : GFxState(State_RenderConfig), m_poRenderer(renderer), m_nFlags(renderFlags) {
  // The configuration holds the renderer for its own lifetime, so the program may drop its
  // reference after this.
  if (m_poRenderer) m_poRenderer->AddRef();
}

GFxRenderConfig::~GFxRenderConfig() {
  if (m_poRenderer) m_poRenderer->Release();
}
