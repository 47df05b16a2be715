// The movie view's entry points: what the program calls on it, and what each of them
// sets going (loads, deferred calls, sticky variables, events, translations).
#include "kits/vectorui/VuiMovie.h"

#include "kits/vectorui/VuiHostRecords.h"
#include "sdk/os/OS.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Head of a doubly linked list of live views, newest first. The constructor puts a view in and the
// destructor takes it out; firstView and nextView walk it.
CVuiMovieViewImpl* s_poFirstView = nullptr;
// Counts open entries over all views together, so one busy view is enough for anyViewBusy to hold
// the collector back.
int s_nBusyEntries = 0;

}  // namespace

// Held for the length of each entry from the program: the view stays alive even when the
// program releases it from a callback, and the first entry starts the work budget.
class CVuiViewEntry {
 public:
  // Only the outermost entry fills the budget. When a callback inside Advance calls Invoke on the
  // same view, the depth goes from 1 to 2 and the inner call works with what is left, so nesting
  // cannot stretch the limit.
  explicit CVuiViewEntry(CVuiMovieViewImpl& view) : m_oView(view) {
    m_oView.AddRef();
    ++s_nBusyEntries;
    if (m_oView.m_nEntryDepth++ == 0) {
      m_oView.m_nActionsLeft = CVuiMovieViewImpl::kActionBudget;
      m_oView.m_bBudgetReported = false;
    }
  }
  // Release comes last because it may delete the view, and the depth is one of its members. The
  // busy count must also be down by then: the view's destructor runs the collector, which does
  // nothing while an entry is open.
  ~CVuiViewEntry() {
    --m_oView.m_nEntryDepth;
    --s_nBusyEntries;
    m_oView.Release();
  }
  CVuiViewEntry(const CVuiViewEntry&) = delete;
  CVuiViewEntry& operator=(const CVuiViewEntry&) = delete;

 private:
  CVuiMovieViewImpl& m_oView;
};

namespace {

// snprintf answers the length it wanted to write, so "at" can pass size once the text is cut. The
// loop test then ends the list before a negative room is handed on. The output needs at least one
// byte and ends up terminated.
void vuiDescribeList(const SVuiValue* values, int count, char* out, int size) {
  out[0] = 0;
  int at = 0;
  for (int i = 0; i < count && at < size; ++i) {
    char one[160];
    vuiFormatValue(values[i], one, sizeof one);
    at += snprintf(out + at, static_cast<size_t>(size - at), "%s%s", i ? ", " : "", one);
  }
}

const char* vuiEventName(GFxEvent::EventType type) {
  switch (type) {
    case GFxEvent::MouseMove: return "MouseMove";
    case GFxEvent::MouseDown: return "MouseDown";
    case GFxEvent::MouseUp: return "MouseUp";
    case GFxEvent::MouseWheel: return "MouseWheel";
    case GFxEvent::KeyDown: return "KeyDown";
    case GFxEvent::KeyUp: return "KeyUp";
    default: return "None";
  }
}

// A loaded file's name as a movie asks for it: ".swf" names the ".gfx" file of the same
// name. False for a name that would leave the folders the kit looks in.
bool vuiMovieFileName(const char* requested, char* out, int size) {
  if (requested == nullptr || !vuiRelativeNameOk(requested)) return false;
  const int length = static_cast<int>(std::strlen(requested));
  // The terminator counts too: a buffer of 256 takes names of up to 255 characters, and a longer
  // one is refused rather than cut to a different name.
  if (length + 1 > size) return false;
  std::memcpy(out, requested, static_cast<size_t>(length) + 1);
  // The ending matches in any letter case, so "Hud.SWF" becomes "Hud.gfx". Four characters replace
  // four, which leaves the terminator copied above in place. A bare ".swf" has no name before the
  // ending and stays as it is.
  if (length > 4 && strcasecmp(out + length - 4, ".swf") == 0) std::memcpy(out + length - 4, ".gfx", 4);
  return true;
}

}  // namespace

// The movie gets a reference of its own here, but the heap does not, although the destructor
// releases both: the view takes over the reference its creator had on the heap.
CVuiMovieViewImpl::CVuiMovieViewImpl(CVuiMovieDefImpl* movie, GMemoryHeap* heap, UInt32 serial)
    : m_poMovie(movie), m_poHeap(heap), m_nSerial(serial), m_aLevels(heap), m_aLoads(heap), m_aDeferred(heap),
      m_aSticky(heap), m_nNextTranslation(0), m_poExternal(nullptr), m_eScaleMode(SM_ShowAll),
      m_eAlign(Align_Center), m_fBackgroundAlpha(1.0f), m_fTime(0.0f), m_nCallDepth(0), m_nEntryDepth(0),
      m_nActionsLeft(kActionBudget), m_bBudgetReported(false), m_poPrevView(nullptr), m_poNextView(s_poFirstView) {
  if (s_poFirstView) s_poFirstView->m_poPrevView = this;
  s_poFirstView = this;
  m_poMovie->AddRef();
  vuiHostCountView(1);
}

CVuiMovieViewImpl::~CVuiMovieViewImpl() {
  // The view leaves the list before anything is torn down, so the collection below does not walk a
  // view that is half gone.
  if (m_poPrevView) m_poPrevView->m_poNextView = m_poNextView;
  else s_poFirstView = m_poNextView;
  if (m_poNextView) m_poNextView->m_poPrevView = m_poPrevView;
  // Levels, queues and remembered translations are let go before the collection; objects still
  // held by them would count as reached and their circles would stay. All this happens while the
  // heap their values live in is still held.
  detachAll();
  m_aLoads.clear();
  m_aDeferred.clear();
  m_aSticky.clear();
  for (SVuiTranslation& slot : m_aoTranslations) slot = SVuiTranslation();
  if (m_poExternal) m_poExternal->Release();
  // What only held itself in a circle goes with the view.
  vuiCollectGarbage();
  m_poMovie->Release();
  vuiHostCountView(-1);
  // The heap goes once this object's own block is freed.
  m_poHeap->Release();
}

// Each level owns one reference to its root and gives it up here. A root that a program value
// still holds lives on, so it is first cut from the view and its level number set to -1, which is
// no level of this view.
void CVuiMovieViewImpl::detachAll() {
  for (SVuiLevel& level : m_aLevels) {
    level.poRoot->attachTo(nullptr);
    level.poRoot->m_nLevel = -1;
    level.poRoot->Release();
  }
  m_aLevels.clear();
}

bool CVuiMovieViewImpl::start(bool initFirstFrame) {
  CVuiViewEntry entry(*this);
  CVuiClip* root = instantiate(m_poMovie, 0);
  if (root == nullptr) return false;
  // setLevel takes its own reference, so the one from instantiate can go at once. After that the
  // pointer is good only if the level was set; otherwise the release has freed the clip, which is
  // why bSet is tested before root is used again.
  const bool bSet = setLevel(0, root);
  root->Release();
  if (!bSet) return false;
  if (initFirstFrame) startClip(root);
  else root->m_nFrame = -1;  // started at the first Advance
  return true;
}

void CVuiMovieViewImpl::logf(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished line is passed as an argument to "%s", not as the format, so a percent sign in a
  // file name or a script text is not read as a conversion. Lines are cut at 511 characters.
  states()->logf("%s", line);
}

void CVuiMovieViewImpl::recordf(const char* format, ...) {
  if (!vuiHostKeepingRecords()) return;
  char line[768];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  vuiHostRecordLine(m_nSerial, line);
}

// Invoke, variables, objects ----------------------------------------------------------------

bool CVuiMovieViewImpl::Invoke(const char* methodName, const char* argFormat, ...) {
  // Declared first so that it is destroyed last: the argument values below let go of their strings
  // before the entry gives up its reference, which could be the last one on the view and with it
  // the heap. The other entry points keep the same order.
  CVuiViewEntry entry(*this);
  SVuiValue args[kVuiMaxArgs];
  int count = 0;
  bool bFormatOk = true;
  va_list list;
  va_start(list, argFormat);
  // Everything outside a conversion is passed over, so "%s, %d" and "%s%d" mean the same. A null
  // format reads as an empty one and gives a call without arguments.
  for (const char* p = argFormat ? argFormat : ""; *p && bFormatOk; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p == 'l' || *p == 'h') ++p;
    if (*p == '%') continue;
    if (count == kVuiMaxArgs) {
      bFormatOk = false;
      break;
    }
    switch (*p) {
      case 's': {
        // A null string is passed as undefined rather than followed.
        const char* text = va_arg(list, const char*);
        args[count++] = text ? makeString(text) : SVuiValue();
        break;
      }
      case 'd':
      case 'i': args[count++] = SVuiValue::makeNumber(va_arg(list, int)); break;
      case 'u': args[count++] = SVuiValue::makeNumber(va_arg(list, unsigned)); break;
      case 'f':
      case 'g':
      case 'e': args[count++] = SVuiValue::makeNumber(va_arg(list, double)); break;
      // A bool passed through an ellipsis arrives as an int, and a float as a double, so those are
      // the types to fetch; asking va_arg for the narrower type would be undefined.
      case 'b': args[count++] = SVuiValue::makeBool(va_arg(list, int) != 0); break;
      // Reading stops at an unknown letter, since without knowing the argument's type the ones
      // after it cannot be fetched either. Widths and precisions count as unknown: "%.2f" is
      // refused at the point.
      default: bFormatOk = false; break;
    }
  }
  va_end(list);
  char described[512];
  vuiDescribeList(args, count, described, sizeof described);
  recordf("Invoke %s(%s)", methodName ? methodName : "", described);
  // The call is recorded even when the format is refused, with the arguments read so far, but the
  // function is not run. argFormat cannot be null here, because a null format is read as empty
  // text and passes.
  if (!bFormatOk) {
    logf("%s: Invoke of '%s': format '%s' not understood", m_poMovie->GetFileURL(), methodName ? methodName : "",
         argFormat);
    return false;
  }
  return invokePath(methodName, args, count, nullptr);
}

bool CVuiMovieViewImpl::Invoke(const char* methodName, GFxValue* result, const GFxValue* args, unsigned argCount) {
  CVuiViewEntry entry(*this);
  // Tested before the fixed array below is filled. The result is left untouched on this way out.
  if (argCount > static_cast<unsigned>(kVuiMaxArgs)) {
    logf("%s: Invoke of '%s' with %u arguments (at most %d)", m_poMovie->GetFileURL(), methodName ? methodName : "",
         argCount, kVuiMaxArgs);
    return false;
  }
  SVuiValue kitArgs[kVuiMaxArgs];
  for (unsigned i = 0; i < argCount; ++i) kitArgs[i] = SVuiValueBridge::fromGFx(args[i], m_poHeap);
  char described[512];
  vuiDescribeList(kitArgs, static_cast<int>(argCount), described, sizeof described);
  recordf("Invoke %s(%s)", methodName ? methodName : "", described);
  SVuiValue answer;
  const bool bCalled = invokePath(methodName, kitArgs, static_cast<int>(argCount), &answer);
  // Written whether or not the function was found, so the caller does not go on reading an older
  // value; the returned flag tells the two cases apart.
  if (result) SVuiValueBridge::toGFx(answer, result);
  return bCalled;
}

bool CVuiMovieViewImpl::SetVariable(const char* path, const GFxValue& value, SetVarType setType) {
  if (path == nullptr) return false;
  SVuiValue stored = SVuiValueBridge::fromGFx(value, m_poHeap);
  char text[256];
  vuiFormatValue(stored, text, sizeof text);
  recordf("SetVariable %s = %s", path, text);
  const char* member = path;
  // For "_level0.hud.score" this gives the hud object and leaves member pointing at "score" inside
  // path itself, so path has to stay in place until the member is set.
  SVuiValue object = resolveOwner(path, &member);
  // An owner that exists but refuses the member ends the matter here: the value is not kept for
  // later, even for a sticky set.
  if (object.isObject()) return vuiSetMember(object, member, stored);
  // The owner does not exist yet. A normal set fails, while the other set types are stored and
  // tried again by processSticky at each Advance.
  if (setType == SV_Normal) return false;
  SVuiStickyVariable sticky;
  sticky.oPath = makeString(path);
  sticky.oValue = stored;
  // An undefined path means the heap had no room for the copy. Entries for the same path are not
  // merged; they are applied in the order they were set, so the last one wins.
  return !sticky.oPath.isUndefined() && m_aSticky.push_back(sticky);
}

bool CVuiMovieViewImpl::GetVariable(GFxValue* value, const char* path) const {
  SVuiValue found = resolvePath(nullptr, path);
  char text[256];
  vuiFormatValue(found, text, sizeof text);
  // recordf is not const, but it only writes to the host's record, so the cast changes nothing in
  // the view.
  const_cast<CVuiMovieViewImpl*>(this)->recordf("GetVariable %s -> %s", path ? path : "", text);
  if (value) SVuiValueBridge::toGFx(found, value);
  // A path that leads nowhere and a member that holds undefined give the same answer, false.
  return !found.isUndefined();
}

SVuiValue CVuiMovieViewImpl::newObject() {
  CVuiObject* object = new (m_poHeap) CVuiObject(kVuiNodeObject, m_nSerial, m_poHeap);
  SVuiValue v = SVuiValue::makeNode(object);
  // The new object starts with one reference and the value takes another. Dropping the first
  // leaves the value as the sole holder, so the object goes when the value does. The pointer is
  // null when the heap has no room.
  if (object) object->Release();
  return v;
}

SVuiValue CVuiMovieViewImpl::newArray() {
  CVuiArray* array = new (m_poHeap) CVuiArray(m_nSerial, m_poHeap);
  SVuiValue v = SVuiValue::makeNode(array);
  if (array) array->Release();
  return v;
}

void CVuiMovieViewImpl::CreateObject(GFxValue* value, const char* className, const GFxValue*, unsigned) {
  if (value == nullptr) return;
  // "Array", in exactly this spelling, is the one class name that matters. Any other name gives a
  // plain object, and the constructor arguments are ignored.
  if (className != nullptr && std::strcmp(className, "Array") == 0) {
    CreateArray(value);
    return;
  }
  SVuiValueBridge::toGFx(newObject(), value);
}

void CVuiMovieViewImpl::CreateArray(GFxValue* value) {
  if (value) SVuiValueBridge::toGFx(newArray(), value);
}

bool CVuiMovieViewImpl::programCall(const SVuiValue& target, const char* name, const SVuiValue* args, int argCount,
                                    SVuiValue* result) {
  CVuiViewEntry entry(*this);
  return callMethod(target, name, args, argCount, result);
}

bool CVuiMovieViewImpl::programGoto(CVuiClip* clip, const SVuiValue& frame, bool bStop) {
  CVuiViewEntry entry(*this);
  return gotoFrame(clip, frame, bStop);
}

SVuiValue CVuiMovieViewImpl::programAttach(CVuiClip* holder, const char* symbol, const char* name, SInt32 depth) {
  CVuiViewEntry entry(*this);
  // The symbol is looked up in the movie the holder came from, which for a loaded clip is not the
  // view's own movie. The holder must not be null.
  return attach(holder, holder->m_poMovie, symbol, name, depth);
}

void CVuiMovieViewImpl::programExternal(const char* name, const SVuiValue* args, int argCount) {
  CVuiViewEntry entry(*this);
  callExternal(name, args, argCount);
}

// Viewport and states ---------------------------------------------------------------------

void CVuiMovieViewImpl::SetViewport(const GViewport& viewport) { m_oViewport = viewport; }

void CVuiMovieViewImpl::SetState(GFxState::StateType type, GFxState* state) {
  if (type != GFxState::State_ExternalInterface) {
    logf("%s: a view takes only its external interface; give other states to the loader",
         m_poMovie->GetFileURL());
    return;
  }
  // The new state is referenced before the old one is released, so that setting the same interface
  // again cannot free it in between. A null state just removes the interface.
  if (state) state->AddRef();
  if (m_poExternal) m_poExternal->Release();
  m_poExternal = static_cast<GFxExternalInterface*>(state);
}

GFxState* CVuiMovieViewImpl::GetState(GFxState::StateType type) const {
  if (type == GFxState::State_ExternalInterface) return m_poExternal;
  return states()->get(type);
}

// Has no effect when called from a callback, since the view is then inside an entry and the
// collector waits.
void CVuiMovieViewImpl::ForceCollectGarbage() { vuiCollectGarbage(); }

CVuiMovieViewImpl* CVuiMovieViewImpl::firstView() { return s_poFirstView; }

bool CVuiMovieViewImpl::anyViewBusy() { return s_nBusyEntries > 0; }

// These are the places outside the program's values from which an object of this view can still be
// used. A new queue that holds objects has to be visited here as well, or the collector would take
// what only that queue holds for garbage and empty it. File and function names are skipped: they
// are texts and hold no other objects.
void CVuiMovieViewImpl::visitRoots(void (*visit)(CVuiNode* node, void* context), void* context) const {
  for (const SVuiLevel& level : m_aLevels) visit(level.poRoot, context);
  for (const SVuiLoadRequest& load : m_aLoads) {
    visit(load.oHolder.poNode, context);
    visit(load.oContext.poNode, context);
  }
  for (const SVuiDeferredCall& call : m_aDeferred) visit(call.oArg.poNode, context);
  for (const SVuiStickyVariable& sticky : m_aSticky) visit(sticky.oValue.poNode, context);
}

// With a stage of 800 x 600 in a viewport of 1280 x 720 the fits are 1.6 and 1.2. The default mode
// takes the smaller, so the picture is 960 x 720 with 320 spare across, and centring puts it at
// 160. SM_NoBorder takes 1.6, giving 1280 x 960 and an offset of -120 down. A viewport side of 0
// counts as the stage's own size.
void CVuiMovieViewImpl::stageToScreen(float& scaleX, float& scaleY, float& offsetX, float& offsetY) const {
  const float stageW = m_poMovie->data().fStageWidth;
  const float stageH = m_poMovie->data().fStageHeight;
  const float viewW = m_oViewport.Width > 0 ? static_cast<float>(m_oViewport.Width) : stageW;
  const float viewH = m_oViewport.Height > 0 ? static_cast<float>(m_oViewport.Height) : stageH;
  const float fitX = viewW / stageW, fitY = viewH / stageH;
  switch (m_eScaleMode) {
    case SM_NoScale: scaleX = scaleY = 1.0f; break;
    case SM_ExactFit: scaleX = fitX; scaleY = fitY; break;
    case SM_NoBorder: scaleX = scaleY = fitX > fitY ? fitX : fitY; break;
    default: scaleX = scaleY = fitX < fitY ? fitX : fitY; break;
  }
  // The spare space is negative where the picture is larger than the viewport. The same alignment
  // factors (0, 0.5 or 1) then choose which part hangs over the edge.
  const float spareX = viewW - stageW * scaleX;
  const float spareY = viewH - stageH * scaleY;
  float alignX = 0.5f, alignY = 0.5f;
  switch (m_eAlign) {
    case Align_TopCenter: alignY = 0.0f; break;
    case Align_BottomCenter: alignY = 1.0f; break;
    case Align_CenterLeft: alignX = 0.0f; break;
    case Align_CenterRight: alignX = 1.0f; break;
    case Align_TopLeft: alignX = alignY = 0.0f; break;
    case Align_TopRight: alignX = 1.0f; alignY = 0.0f; break;
    case Align_BottomLeft: alignX = 0.0f; alignY = 1.0f; break;
    case Align_BottomRight: alignX = alignY = 1.0f; break;
    default: break;
  }
  offsetX = static_cast<float>(m_oViewport.Left) + spareX * alignX;
  offsetY = static_cast<float>(m_oViewport.Top) + spareY * alignY;
}

// Advance -----------------------------------------------------------------------------------

float CVuiMovieViewImpl::Advance(float deltaSeconds, unsigned frameCatchUpCount) {
  CVuiViewEntry entry(*this);
  CVuiClip* root = levelRoot(0);
  // A negative frame is the mark start() leaves when it was told not to run the first frame; that
  // frame runs now, before any queued work looks at the tree.
  if (root != nullptr && root->m_nFrame < 0) startClip(root);
  // The order matters: variables are set before loads run their functions, and deferred calls come
  // after the loads, so they find the new clips in place. A variable whose owner is loaded by
  // processLoads in this call was tried too early and waits for the next processSticky.
  processSticky();
  processLoads();
  processDeferred();
  const float frameTime = 1.0f / m_poMovie->data().fFrameRate;
  // A negative, infinite or NaN step adds nothing. Without the test one NaN would stay in m_fTime
  // and spoil every later sum.
  if (std::isfinite(deltaSeconds) && deltaSeconds > 0.0f) m_fTime += deltaSeconds;
  // The small addition makes up for rounding: steps that add up to 0.99995 of a frame count as one
  // whole frame instead of waiting for the next call.
  int frames = static_cast<int>(std::floor(m_fTime / frameTime + 1.0e-4f));
  // The count is capped before the cast, so a huge unsigned cannot turn negative, and one call
  // runs at most 65 frames.
  const int most = 1 + static_cast<int>(frameCatchUpCount > 64 ? 64 : frameCatchUpCount);
  if (frames > most) {
    // Time the view could not catch up with is dropped.
    frames = most;
    // At 30 frames a second, a step of 0.1 s with no catch-up makes 3 frames due but allows 1. The
    // time is cut to one frame, so the subtraction below leaves 0 and the other two frames do not
    // come back in the next call.
    m_fTime = frames * frameTime;
  }
  for (int i = 0; i < frames; ++i) tick();
  m_fTime -= frames * frameTime;
  // The rounding allowance above can count a frame slightly early, which leaves the remainder just
  // below zero.
  if (m_fTime < 0.0f) m_fTime = 0.0f;
  // The time until the next frame is due, for a caller that wants to sleep until then.
  return frameTime - m_fTime;
}

bool CVuiMovieViewImpl::queueLoad(const SVuiLoadRequest& request) {
  // A request over the limit is not stored, and nothing is logged here; the caller learns of it
  // from the answer alone.
  if (m_aLoads.size() >= kMaxPendingLoads) return false;
  return m_aLoads.push_back(request);
}

void CVuiMovieViewImpl::processLoads() {
  for (int done = 0; done < kLoadsPerAdvance && !m_aLoads.empty(); ++done) {
    // The request is copied and taken off the queue first, because completing it runs script that
    // may queue more loads and move the array. Loads queued that way are handled in the same loop,
    // up to kLoadsPerAdvance, so a movie that keeps loading itself cannot hold up the call for
    // ever.
    SVuiLoadRequest request = m_aLoads[0];
    m_aLoads.erase(0);
    completeLoad(request);
  }
}

void CVuiMovieViewImpl::completeLoad(const SVuiLoadRequest& request) {
  CVuiClip* context = request.oContext.clip();
  // File names are relative to the movie whose function asked, which may itself have been loaded
  // from another folder. Without an asking clip the view's own movie stands in.
  CVuiMovieDefImpl* asking = context ? context->m_poMovie : m_poMovie;
  char name[256];
  CVuiMovieDefImpl* loaded = nullptr;
  if (vuiMovieFileName(request.oFile.string(), name, sizeof name)) {
    // The asking movie's folder first, then each folder above it.
    char folder[256];
    snprintf(folder, sizeof folder, "%s", asking->folder());
    while (loaded == nullptr) {
      char path[512];
      snprintf(path, sizeof path, "%s%s", folder, name);
      bool bMissing = false;
      loaded = vuiLoadMovie(states(), path, &bMissing);
      // Only a missing file sends the search on to the next folder. One that opens but is not a
      // good movie ends it, and vuiLoadMovie has already logged why.
      if (loaded != nullptr || !bMissing) break;
      if (folder[0] == 0) {
        logf("%s: the movie '%s' does not open in its folder or any above it", m_poMovie->GetFileURL(), name);
        break;
      }
      // "flash\frontend\" becomes "flash\", and that becomes "", which is the last place tried.
      // The folder is not empty here, as the test above has left the loop in that case, so the
      // subtraction cannot wrap round.
      size_t length = std::strlen(folder) - 1;  // drop the separator, then the last folder
      while (length > 0 && folder[length - 1] != '\\' && folder[length - 1] != '/') --length;
      folder[length] = 0;
    }
  } else {
    logf("%s: '%s' is not a movie name this kit loads", m_poMovie->GetFileURL(), request.oFile.string());
  }
  CVuiClip* clip = loaded ? instantiate(loaded, 0) : nullptr;
  // Drops the reference vuiLoadMovie handed over, whether or not a clip could be made from the
  // movie.
  if (loaded) loaded->Release();
  SVuiValue target = request.eOpcode == kVuiOpLoadLevel ? SVuiValue::makeNumber(request.nLevel) : request.oName;
  bool bPlaced = false;
  if (clip != nullptr) {
    CVuiClip* holder = request.oHolder.clip();
    if (request.eOpcode == kVuiOpLoadLevel) {
      bPlaced = setLevel(request.nLevel, clip);
    } else if (holder != nullptr && holder->m_poView == this && holder->depth() + kVuiMaxNesting >= kVuiMaxTreeDepth) {
      // The loaded clip can bring children of its own, so the holder's depth is tested with
      // kVuiMaxNesting added, before the clip goes into the tree.
      logf("%s: clips nested deeper than %d; '%s' not loaded", m_poMovie->GetFileURL(), kVuiMaxTreeDepth,
           request.oFile.string());
    } else if (holder != nullptr && holder->m_poView == this) {
      // Only kVuiOpLoadObject looks for a child of the same name, and the new clip then takes over
      // its depth, placement, alpha and visibility. A pushed movie goes above all the holder's
      // children.
      CVuiDisplay* existing = request.eOpcode == kVuiOpLoadObject ? holder->findChild(request.oName.string()) : nullptr;
      if (existing != nullptr) {
        clip->m_nDepth = existing->m_nDepth;
        clip->m_fX = existing->m_fX;
        clip->m_fY = existing->m_fY;
        clip->m_fRotation = existing->m_fRotation;
        clip->m_fXScale = existing->m_fXScale;
        clip->m_fYScale = existing->m_fYScale;
        clip->m_fAlpha = existing->m_fAlpha;
        clip->m_bVisible = existing->m_bVisible;
      } else {
        clip->m_nDepth = holder->topDepth() + 1;
      }
      char childName[64];
      // A pushed movie is named after its depth: with the top child at depth 4 it gets depth 5 and
      // the name "movie5".
      if (request.eOpcode == kVuiOpPushMovie) snprintf(childName, sizeof childName, "movie%d", static_cast<int>(clip->m_nDepth));
      CVuiString* named = CVuiString::create(m_poHeap, request.eOpcode == kVuiOpPushMovie ? childName : request.oName.string());
      if (named != nullptr) {
        // The clip takes over the reference from create, so there is no release here. When there
        // was no room for the name the clip is not placed, and the load counts as failed.
        clip->m_poName = named;
        bPlaced = holder->insertChild(clip);
      }
    }
  }
  // This value keeps the clip alive from here on. Its first frame runs script that may take it out
  // of the tree again, and the function called below is still handed it.
  SVuiValue made = SVuiValue::makeNode(bPlaced ? clip : nullptr);
  if (clip) clip->Release();
  if (bPlaced) startClip(made.clip());
  const SVuiValue& next = bPlaced ? request.oThen : request.oElse;
  // The asking clip is checked again at this point because time has passed since the request, and
  // the new clip's first frame has run script: it may no longer belong to this view.
  if (!next.isString() || context == nullptr || context->m_poView != this) return;
  const SVuiFunctionDef* function = context->m_poMovie->data().findFunction(context->def(), next.string());
  if (function == nullptr) {
    logf("%s: no function '%s' to run after a load", context->m_poMovie->GetFileURL(), next.string());
    return;
  }
  // Both functions get the same three arguments: the new clip, the file name as the movie wrote
  // it, and the level number or child name it was meant for. After a failure the first one holds
  // no clip.
  const SVuiValue args[3] = {made, request.oFile, target};
  runFunction(context, *function, args, 3, nullptr);
}

void CVuiMovieViewImpl::deferExternal(const char* name, const SVuiValue& arg, int argCount) {
  SVuiDeferredCall call;
  call.oName = makeString(name);
  call.oArg = arg;
  // One argument is the most a deferred call carries; a larger count is brought down to 1.
  call.nArgs = argCount > 0 ? 1 : 0;
  if (call.oName.isUndefined() || m_aDeferred.size() >= kMaxPendingLoads || !m_aDeferred.push_back(call))
    logf("%s: no room to remember the call '%s'", m_poMovie->GetFileURL(), name);
}

void CVuiMovieViewImpl::processDeferred() {
  // The count is taken beforehand, so calls deferred by the handlers that run here wait for the
  // next Advance. The test for an empty queue is still needed, since a handler may enter the view
  // again and use up the queue.
  const int count = m_aDeferred.size();
  for (int i = 0; i < count && !m_aDeferred.empty(); ++i) {
    SVuiDeferredCall call = m_aDeferred[0];
    m_aDeferred.erase(0);
    callExternal(call.oName.string(), &call.oArg, call.nArgs);
  }
}

void CVuiMovieViewImpl::processSticky() {
  for (int i = 0; i < m_aSticky.size();) {
    const char* member = nullptr;
    SVuiValue object = resolveOwner(m_aSticky[i].oPath.string(), &member);
    // After an erase the next entry slides into place i, so i moves on only when an entry is kept.
    // An entry that found no owner, or whose owner refused the value, is tried again at the next
    // Advance.
    if (object.isObject() && vuiSetMember(object, member, m_aSticky[i].oValue)) m_aSticky.erase(i);
    else ++i;
  }
}

// Events ------------------------------------------------------------------------------------

namespace {

// The first clip, from the top of the picture down, that the test accepts; only visible
// clips and what is inside them count.
CVuiClip* vuiFindTopmost(CVuiClip* clip, bool (*accept)(const CVuiClip&)) {
  if (!clip->m_bVisible) return nullptr;
  // Children are tried from the last to the first and ahead of the clip itself, because a
  // component's own drawing lies under its clip's children.
  for (int i = clip->childCount() - 1; i >= 0; --i) {
    CVuiDisplay* child = clip->child(i);
    if (child->kind() != kVuiNodeClip) continue;
    CVuiClip* found = vuiFindTopmost(static_cast<CVuiClip*>(child), accept);
    if (found) return found;
  }
  return accept(*clip) ? clip : nullptr;
}

bool vuiAcceptsKeys(const CVuiClip& clip) { return vuiComponentHasFocus(clip); }
bool vuiIsComponent(const CVuiClip& clip) { return clip.def().oComponent.eKind != kVuiComponentNone; }

// Starts with the display's own matrix and puts each parent's in front on the way up, giving the
// map from its own space to the stage: x' = m[0] x + m[2] y + m[4], y' = m[1] x + m[3] y + m[5].
// vuiConcatMatrix is given m as both input and output.
void vuiWorldMatrix(const CVuiDisplay* display, float m[6]) {
  display->localMatrix(m);
  for (const CVuiDisplay* up = display->m_poParent; up != nullptr; up = up->m_poParent) {
    float parent[6];
    up->localMatrix(parent);
    vuiConcatMatrix(parent, m, m);
  }
}

bool vuiInvertMatrix(const float m[6], float out[6]) {
  const float det = m[0] * m[3] - m[1] * m[2];
  // A clip scaled to nothing has no inverse, and no point of the stage lies in it.
  if (std::fabs(det) < 1.0e-12f) return false;
  out[0] = m[3] / det;
  out[1] = -m[1] / det;
  out[2] = -m[2] / det;
  out[3] = m[0] / det;
  // The offset is turned back through the inverted 2 x 2 part. Scale 2 with offset (10, 20) gives
  // scale 0.5 with offset (-5, -10), so stage point (30, 40) becomes (10, 10).
  out[4] = -(out[0] * m[4] + out[2] * m[5]);
  out[5] = -(out[1] * m[4] + out[3] * m[5]);
  return true;
}

// Components under the pointer, topmost first, get the event until one takes it.
bool vuiPointerToComponents(CVuiMovieViewImpl& view, CVuiClip* clip, GFxEvent::EventType type, float x, float y) {
  if (!clip->m_bVisible) return false;
  // x and y stay stage coordinates all the way down; each component converts them with its own
  // full matrix. A component gets the event itself only after its children have declined it.
  for (int i = clip->childCount() - 1; i >= 0; --i) {
    CVuiDisplay* child = clip->child(i);
    if (child->kind() == kVuiNodeClip && vuiPointerToComponents(view, static_cast<CVuiClip*>(child), type, x, y))
      return true;
  }
  if (!vuiIsComponent(*clip)) return false;
  float world[6], inverse[6];
  vuiWorldMatrix(clip, world);
  if (!vuiInvertMatrix(world, inverse)) return false;
  const float lx = inverse[0] * x + inverse[2] * y + inverse[4];
  const float ly = inverse[1] * x + inverse[3] * y + inverse[5];
  return vuiComponentPointer(view, *clip, type, lx, ly);
}

}  // namespace

bool vuiLocalToGlobal(const CVuiDisplay& display, const SVuiValue& point) {
  // The answer is written into the point, so it must be a plain object: a display object's "x" and
  // "y" are its position, and writing there would move it.
  if (!point.isObject() || point.poNode->isDisplay() || point.poNode->kind() == kVuiNodeArray) return false;
  SVuiValue x, y;
  vuiGetMember(point, "x", x);
  vuiGetMember(point, "y", y);
  float m[6];
  vuiWorldMatrix(&display, m);
  // Both coordinates are taken before either is written back, since the new y also depends on the
  // old x.
  const double localX = x.toNumber(), localY = y.toNumber();
  return vuiSetMember(point, "x", SVuiValue::makeNumber(m[0] * localX + m[2] * localY + m[4])) &&
         vuiSetMember(point, "y", SVuiValue::makeNumber(m[1] * localX + m[3] * localY + m[5]));
}

void CVuiMovieViewImpl::routeKey(const GFxKeyEvent& event) {
  if (event.Type == GFxEvent::KeyDown) {
    CVuiClip* target = nullptr;
    // An open dialog on any level goes before a focused component, even one on a higher level; the
    // second search runs only when no dialog was found. Key releases skip both and reach only the
    // handlers below.
    for (int i = m_aLevels.size() - 1; i >= 0 && target == nullptr; --i)
      target = vuiFindTopmost(m_aLevels[i].poRoot, [](const CVuiClip& c) { return vuiComponentIsOpenDialog(c); });
    for (int i = m_aLevels.size() - 1; i >= 0 && target == nullptr; --i)
      target = vuiFindTopmost(m_aLevels[i].poRoot, vuiAcceptsKeys);
    if (target != nullptr) {
      // Keeps the clip alive while it handles the key, as the script it sets off may remove it
      // from the tree.
      SVuiValue hold = SVuiValue::makeNode(target);
      vuiComponentKey(*this, *target, event.KeyCode);
    }
  }
  const char* handler = event.Type == GFxEvent::KeyDown ? "onKeyDown" : "onKeyUp";
  const SVuiValue code = SVuiValue::makeNumber(event.KeyCode);
  // The levels' own handlers run whether or not a component got the key, from the first level up.
  // The size is read anew each round because a handler may add or remove levels.
  for (int i = 0; i < m_aLevels.size(); ++i) {
    CVuiClip* root = m_aLevels[i].poRoot;
    const SVuiFunctionDef* function = root->m_poMovie->data().findFunction(root->def(), handler);
    if (function != nullptr) runFunction(root, *function, &code, 1, nullptr);
  }
}

void CVuiMovieViewImpl::routeMouse(const GFxMouseEvent& event) {
  float scaleX, scaleY, offsetX, offsetY;
  stageToScreen(scaleX, scaleY, offsetX, offsetY);
  if (scaleX <= 0.0f || scaleY <= 0.0f || !std::isfinite(event.x) || !std::isfinite(event.y)) return;
  // The event is measured from the viewport's corner, so the corner is added to get the frame
  // buffer position and then the stage mapping is undone. With scale 1.2 and an offset of 160 in a
  // viewport at 0, x = 400 is stage x = 200.
  const float x = (event.x + static_cast<float>(m_oViewport.Left) - offsetX) / scaleX;
  const float y = (event.y + static_cast<float>(m_oViewport.Top) - offsetY) / scaleY;
  const char* handler = event.Type == GFxEvent::MouseMove ? "onMouseMove"
                        : event.Type == GFxEvent::MouseDown ? "onMouseDown"
                                                            : "onMouseUp";
  const SVuiValue position[2] = {SVuiValue::makeNumber(x), SVuiValue::makeNumber(y)};
  // Unlike with keys, the levels' handlers run before the components and cannot stop the event.
  // The dialog is searched for afterwards, so one that a handler opens here already gets this
  // event.
  for (int i = 0; i < m_aLevels.size(); ++i) {
    CVuiClip* root = m_aLevels[i].poRoot;
    const SVuiFunctionDef* function = root->m_poMovie->data().findFunction(root->def(), handler);
    if (function != nullptr) runFunction(root, *function, position, 2, nullptr);
  }
  CVuiClip* dialog = nullptr;
  for (int i = m_aLevels.size() - 1; i >= 0 && dialog == nullptr; --i)
    dialog = vuiFindTopmost(m_aLevels[i].poRoot, [](const CVuiClip& c) { return vuiComponentIsOpenDialog(c); });
  if (dialog != nullptr) {
    // An open dialog keeps the pointer to itself.
    float world[6], inverse[6];
    vuiWorldMatrix(dialog, world);
    if (vuiInvertMatrix(world, inverse))
      vuiComponentPointer(*this, *dialog, event.Type, inverse[0] * x + inverse[2] * y + inverse[4],
                          inverse[1] * x + inverse[3] * y + inverse[5]);
    // Left even when the dialog declined the event or its matrix has no inverse, so nothing
    // beneath it reacts while it is open.
    return;
  }
  for (int i = m_aLevels.size() - 1; i >= 0; --i)
    if (vuiPointerToComponents(*this, m_aLevels[i].poRoot, event.Type, x, y)) return;
}

// Keys, moves and buttons are reported as handled even if no function or component wanted them.
// Other events, the wheel among them, are only recorded.
GFxMovieView::HandleEventResult CVuiMovieViewImpl::HandleEvent(const GFxEvent& event) {
  CVuiViewEntry entry(*this);
  switch (event.Type) {
    case GFxEvent::KeyDown:
    case GFxEvent::KeyUp: {
      const GFxKeyEvent& key = static_cast<const GFxKeyEvent&>(event);
      recordf("Event %s %u", vuiEventName(event.Type), key.KeyCode);
      routeKey(key);
      return HE_Handled;
    }
    case GFxEvent::MouseMove:
    case GFxEvent::MouseDown:
    case GFxEvent::MouseUp: {
      const GFxMouseEvent& mouse = static_cast<const GFxMouseEvent&>(event);
      recordf("Event %s %g %g", vuiEventName(event.Type), mouse.x, mouse.y);
      routeMouse(mouse);
      return HE_Handled;
    }
    default:
      recordf("Event %s", vuiEventName(event.Type));
      return HE_NotHandled;
  }
}

// Translations ------------------------------------------------------------------------------

SVuiValue CVuiMovieViewImpl::translate(const SVuiValue& text, const char* instanceName) {
  GFxTranslator* translator = states()->translator();
  if (translator == nullptr || !text.isString()) return text;
  // Strings are matched by object, not by their characters, which keeps the search cheap for a
  // text shown frame after frame. The slot holds its source, so the address cannot pass to another
  // string meanwhile. A translator with another serial makes the old entries miss.
  for (const SVuiTranslation& slot : m_aoTranslations)
    if (slot.oSource.poNode == text.poNode && slot.nSerial == translator->GetSerial()) return slot.oShown;
  // The text stands for itself when the translator gives no result or there is no room for the
  // key. That outcome is remembered as well, so the translator is not asked again while the slot
  // lasts.
  SVuiValue shown = text;
  const char* source = text.string();
  UPInt length = std::strlen(source);
  // Only the key loses its line ends. A text without a translation is shown with them, as it was.
  if (translator->GetCaps() & GFxTranslator::Cap_StripTrailingNewLines)
    while (length > 0 && (source[length - 1] == '\n' || source[length - 1] == '\r')) --length;
  // No UTF-8 sequence gives more 16-bit units than it has bytes (four bytes give two), so the byte
  // length plus a terminator is enough.
  char16_t* key = static_cast<char16_t*>(m_poHeap->Alloc((length + 1) * sizeof(char16_t), 16, "translation key"));
  if (key != nullptr) {
    vuiUtf8ToUtf16(source, length, key, length + 1);
    GFxTranslator::TranslateInfo info(key, instanceName ? instanceName : "", m_poHeap);
    translator->Translate(&info);
    if (info.IsResultSet()) {
      // One 16-bit unit needs at most three bytes in UTF-8, and a surrogate pair needs four for
      // its two units. A result of 10 units therefore gets 31 bytes with the terminator.
      const UPInt bytes = info.GetResultLength() * 3 + 1;
      char* utf8 = static_cast<char*>(m_poHeap->Alloc(bytes, 16, "translation"));
      if (utf8 != nullptr) {
        vuiUtf16ToUtf8(info.GetResult(), info.GetResultLength(), utf8, bytes);
        shown = makeString(utf8);
        GMemoryHeap::Free(utf8);
      }
    }
    GMemoryHeap::Free(key);
  }
  // The slots are filled in a ring, so with 64 of them the 65th translation replaces the oldest,
  // whether or not that one was used lately.
  SVuiTranslation& slot = m_aoTranslations[m_nNextTranslation];
  m_nNextTranslation = (m_nNextTranslation + 1) % kTranslationSlots;
  slot.oSource = text;
  slot.oShown = shown;
  slot.nSerial = translator->GetSerial();
  return shown;
}
