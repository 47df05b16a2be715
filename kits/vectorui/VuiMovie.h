// The kit's movie definitions and views as they are inside: the loader's states shared by
// movies, the definition over its checked data, and the view with its levels, script
// interpreter, timelines, loads and records.
#pragma once

#include "kits/vectorui/GFile.h"
#include "kits/vectorui/GFxFontLib.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "kits/vectorui/GFxTranslator.h"
#include "kits/vectorui/VectorMovieData.h"
#include "kits/vectorui/VuiObjects.h"

#include <cstring>
#include <strings.h>

// The loader's states, shared by reference with every movie it loads, so a movie keeps
// working with them after the loader is gone.
class CVuiStateBag : public GRefCountBase {
 public:
  CVuiStateBag();
  ~CVuiStateBag() override;
  void set(GFxState::StateType type, GFxState* state);
  GFxState* get(GFxState::StateType type) const;
  GFxLog* log() const;
  GFxFileOpenerBase* opener() const;
  GFxTranslator* translator() const;
  GFxFontLib* fontLib() const;
  GFxFontMap* fontMap() const;
  GRendererWii* renderer() const;
  bool hasZlib() const { return get(GFxState::State_ZlibSupport) != nullptr; }
  // One message line to the log state, or to the console's report without one.
  void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  GFxState* m_apoStates[GFxState::State_Count];
};

class CVuiMovieDefImpl : public GFxMovieDef {
 public:
  // Takes over the heap and the data in it.
  CVuiMovieDefImpl(CVuiStateBag* states, GMemoryHeap* heap, CVuiMovieData* data, const char* path);
  ~CVuiMovieDefImpl() override;

  GFxMovieView* CreateInstance(const MemoryParams& memParams, bool initFirstFrame) override;
  GMemoryHeap* GetLoadDataHeap() const override { return m_poHeap; }
  GFxFontCacheManager* GetFontCacheManager() const override;
  const char* GetFileURL() const override { return m_szPath; }
  float GetWidth() const override;
  float GetHeight() const override;
  float GetFrameRate() const override;
  unsigned GetFrameCount() const override;

  const CVuiMovieData& data() const { return *m_poData; }
  CVuiStateBag* states() const { return m_poStates; }
  // The file's folder with its separator ("flash\frontend\"), or "".
  const char* folder() const { return m_szFolder; }
  // The file name without its folder.
  const char* name() const { return m_szPath + std::strlen(m_szFolder); }

 private:
  CVuiStateBag* m_poStates;
  GMemoryHeap* m_poHeap;
  CVuiMovieData* m_poData;
  char m_szPath[256];
  char m_szFolder[256];
};

// Reads a movie file through the states' file opener. Null when the file does not open
// (bMissing set, nothing logged: the caller may look elsewhere) or when it is not a good
// movie (one log line naming the file and the reason).
CVuiMovieDefImpl* vuiLoadMovie(CVuiStateBag* states, const char* path, bool* bMissing);

// True for a file name taken from a movie that stays inside the folders the kit looks in:
// not empty, no drive, no leading separator, no "..".
bool vuiRelativeNameOk(const char* name);

struct SVuiLevel {
  int nLevel;
  CVuiClip* poRoot;
};

// A movie load a function asked for, completed at the next Advance.
struct SVuiLoadRequest {
  UByte eOpcode;  // kVuiOpLoadLevel, kVuiOpLoadObject or kVuiOpPushMovie
  int nLevel;
  SVuiValue oHolder;
  SVuiValue oFile;
  SVuiValue oName;
  SVuiValue oThen;
  SVuiValue oElse;
  SVuiValue oContext;  // the clip whose function asked
};

// An external-interface call a component makes at the next Advance.
struct SVuiDeferredCall {
  SVuiValue oName;
  SVuiValue oArg;
  int nArgs;
};

struct SVuiStickyVariable {
  SVuiValue oPath;
  SVuiValue oValue;
};

// A translation remembered: the text shown for a string by one translator.
struct SVuiTranslation {
  SVuiValue oSource;
  SVuiValue oShown;
  UInt32 nSerial;
};

class CVuiMovieViewImpl : public GFxMovieView {
 public:
  static const int kMaxCallDepth = 32;
  static const int kActionBudget = 200000;
  static const int kMaxPendingLoads = 256;
  static const int kLoadsPerAdvance = 64;
  static const int kTranslationSlots = 64;

  CVuiMovieViewImpl(CVuiMovieDefImpl* movie, GMemoryHeap* heap, UInt32 serial);
  ~CVuiMovieViewImpl() override;
  // Builds _level0; with initFirstFrame runs its first frame. False when there is no room.
  bool start(bool initFirstFrame);

  // GFxMovieView
  GFxMovieDef* GetMovieDef() const override { return m_poMovie; }
  bool Invoke(const char* methodName, const char* argFormat, ...) override;
  bool Invoke(const char* methodName, GFxValue* result, const GFxValue* args, unsigned argCount) override;
  bool SetVariable(const char* path, const GFxValue& value, SetVarType setType) override;
  bool GetVariable(GFxValue* value, const char* path) const override;
  void CreateObject(GFxValue* value, const char* className, const GFxValue* args, unsigned argCount) override;
  void CreateArray(GFxValue* value) override;
  void SetViewport(const GViewport& viewport) override;
  void GetViewport(GViewport* viewport) const override { *viewport = m_oViewport; }
  void SetViewScaleMode(ScaleModeType mode) override { m_eScaleMode = mode; }
  ScaleModeType GetViewScaleMode() const override { return m_eScaleMode; }
  void SetViewAlignment(AlignType align) override { m_eAlign = align; }
  AlignType GetViewAlignment() const override { return m_eAlign; }
  void SetBackgroundAlpha(float alpha) override { m_fBackgroundAlpha = alpha; }
  float GetBackgroundAlpha() const override { return m_fBackgroundAlpha; }
  float Advance(float deltaSeconds, unsigned frameCatchUpCount) override;
  void Display() override;
  HandleEventResult HandleEvent(const GFxEvent& event) override;
  void SetState(GFxState::StateType type, GFxState* state) override;
  GFxState* GetState(GFxState::StateType type) const override;
  void ForceCollectGarbage() override;
  UInt32 GetSerial() const override { return m_nSerial; }

  // Calls from the program through values: the same bookkeeping as the view's own entry
  // points (the view stays alive, the work budget starts), then the work.
  bool programCall(const SVuiValue& target, const char* name, const SVuiValue* args, int argCount, SVuiValue* result);
  bool programGoto(CVuiClip* clip, const SVuiValue& frame, bool bStop);
  SVuiValue programAttach(CVuiClip* holder, const char* symbol, const char* name, SInt32 depth);
  void programExternal(const char* name, const SVuiValue* args, int argCount);

  // What the script, the components and the drawing use.
  GMemoryHeap* heap() const { return m_poHeap; }
  CVuiMovieDefImpl* movie() const { return m_poMovie; }
  CVuiStateBag* states() const { return m_poMovie->states(); }
  int levelCount() const { return m_aLevels.size(); }
  const SVuiLevel& level(int index) const { return m_aLevels[index]; }
  CVuiClip* levelRoot(int number) const;
  // The stage rectangle's place in the frame buffer: stage point (x, y) is at
  // (x * scaleX + offsetX, y * scaleY + offsetY).
  void stageToScreen(float& scaleX, float& scaleY, float& offsetX, float& offsetY) const;

  // Clips: a new clip of a definition with its children (no frame entered yet).
  CVuiClip* instantiate(CVuiMovieDefImpl* movie, int def);
  // Enters frame 0 of the clip and of everything below it.
  void startClip(CVuiClip* clip);
  void enterFrame(CVuiClip* clip, int frame);
  // frame: a label or a number from 1.
  bool gotoFrame(CVuiClip* clip, const SVuiValue& frame, bool bStop);
  // A clip of a symbol of the movie as the holder's child (depth < 0: on top), started;
  // undefined when there is no such symbol or no room.
  SVuiValue attach(CVuiClip* holder, CVuiMovieDefImpl* movie, const char* symbol, const char* name, SInt32 depth);
  bool setLevel(int number, CVuiClip* root);
  // Takes a clip out of its parent or its level (not _level0).
  bool removeDisplay(CVuiDisplay* display);

  // Script.
  SVuiValue resolvePath(CVuiClip* context, const char* path) const;
  // The object a dotted path's last part belongs to (_level0 for a path of one part),
  // and that part.
  SVuiValue resolveOwner(const char* path, const char** member) const;
  // A method of a clip (its movie's function, a component's or a built-in one) or of an
  // array; false when it has none of that name.
  bool callMethod(const SVuiValue& target, const char* name, const SVuiValue* args, int argCount, SVuiValue* result);
  bool runFunction(CVuiClip* self, const SVuiFunctionDef& function, const SVuiValue* args, int argCount,
                   SVuiValue* result);
  // An external-interface call now, or at the next Advance.
  void callExternal(const char* name, const SVuiValue* args, int argCount);
  void deferExternal(const char* name, const SVuiValue& arg, int argCount);
  bool queueLoad(const SVuiLoadRequest& request);
  SVuiValue makeString(const char* text) const { return SVuiValue::makeString(m_poHeap, text); }
  SVuiValue newObject();
  SVuiValue newArray();
  // The text shown for a string: its translation when the translator gives one.
  SVuiValue translate(const SVuiValue& text, const char* instanceName);

  void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The collector's view of the views: each live view and what it holds outside its tree.
  static CVuiMovieViewImpl* firstView();
  CVuiMovieViewImpl* nextView() const { return m_poNextView; }
  void visitRoots(void (*visit)(CVuiNode* node, void* context), void* context) const;
  // True while any view runs script: the collector then waits, since values on the way
  // through a function are no root it can see.
  static bool anyViewBusy();
  // One line of the host's record of this view (kept only while records are kept).
  void recordf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  friend class CVuiScriptRun;
  friend class CVuiViewEntry;
  void tick();
  void tickClip(CVuiClip* clip);
  void processLoads();
  void completeLoad(const SVuiLoadRequest& request);
  void processDeferred();
  void processSticky();
  void detachAll();
  bool budgetLeft();
  void beginEntry();
  void routeKey(const GFxKeyEvent& event);
  void routeMouse(const GFxMouseEvent& event);
  bool invokePath(const char* path, const SVuiValue* args, int argCount, SVuiValue* result);

  CVuiMovieDefImpl* m_poMovie;
  GMemoryHeap* m_poHeap;
  UInt32 m_nSerial;
  CVuiVector<SVuiLevel> m_aLevels;
  CVuiVector<SVuiLoadRequest> m_aLoads;
  CVuiVector<SVuiDeferredCall> m_aDeferred;
  CVuiVector<SVuiStickyVariable> m_aSticky;
  SVuiTranslation m_aoTranslations[kTranslationSlots];
  int m_nNextTranslation;
  GFxExternalInterface* m_poExternal;
  GViewport m_oViewport;
  ScaleModeType m_eScaleMode;
  AlignType m_eAlign;
  float m_fBackgroundAlpha;
  float m_fTime;  // seconds not yet turned into frames
  int m_nCallDepth;
  int m_nEntryDepth;
  int m_nActionsLeft;
  bool m_bBudgetReported;
  CVuiMovieViewImpl* m_poPrevView;
  CVuiMovieViewImpl* m_poNextView;
};

// Breaks the circles among objects that nothing reaches any more (no view's tree, pending
// work or program value): each such object lets go of what it holds, so the circle goes.
// Does nothing while a view runs script or when the heap has no room for its work list.
void vuiCollectGarbage();

// Members of any object value: a display object's properties, a clip's children, then its
// plain members; an array's "length" and elements by number. Work on detached objects too.
bool vuiGetMember(const SVuiValue& object, const char* name, SVuiValue& out);
// False when the object cannot take the member (not an object, no room).
bool vuiSetMember(const SVuiValue& object, const char* name, const SVuiValue& value);

// A clip's "localToGlobal": the point object's "x" and "y", from the display object's own
// space to the stage's, written back into the point. False without a point object.
bool vuiLocalToGlobal(const CVuiDisplay& display, const SVuiValue& point);

// Between the kit's values and the program's.
struct SVuiValueBridge {
  static void toGFx(const SVuiValue& value, GFxValue* out);
  // Strings the program set are copied into the heap.
  static SVuiValue fromGFx(const GFxValue& value, GMemoryHeap* heap);
  static CVuiNode* node(const GFxValue& value) { return value.m_poNode; }
  // Every kit object the program's values hold.
  static void visitLive(void (*visit)(CVuiNode* node, void* context), void* context);
};

// A value as the records show it: undefined, null, true, 12.5, "text", [object],
// [array 3], [clip _level0.screens], [text _level0.header.label], [bitmap name].
void vuiFormatValue(const SVuiValue& value, char* out, int size);

// Components (VuiComponents.cpp): the members a component starts with, its methods, keys,
// pointer and drawing.
void vuiComponentStart(CVuiMovieViewImpl& view, CVuiClip& clip);
bool vuiComponentMethod(CVuiMovieViewImpl& view, CVuiClip& clip, const char* name, const SVuiValue* args,
                        int argCount, SVuiValue* result);
bool vuiComponentKey(CVuiMovieViewImpl& view, CVuiClip& clip, unsigned keyCode);
// A pointer event at a point in the clip's own space; true when it was on the component.
bool vuiComponentPointer(CVuiMovieViewImpl& view, CVuiClip& clip, GFxEvent::EventType type, float x, float y);
bool vuiComponentIsOpenDialog(const CVuiClip& clip);
bool vuiComponentHasFocus(const CVuiClip& clip);
// The component's own rectangle in its clip's space (false for a plain clip).
bool vuiComponentBounds(const CVuiClip& clip, float& x0, float& y0, float& x1, float& y1);

// Text (VuiText.cpp): laying out and measuring text in a movie's fonts.
class CVuiDrawer;
struct SVuiFontRef {
  const CVuiMovieDefImpl* poMovie;  // null: the kit's own box font
  int nFont;
  float fScale;    // from the font map
  float fOffsetX;  // ems
  float fOffsetY;
};
SVuiFontRef vuiFindFont(const CVuiStateBag* states, const CVuiMovieDefImpl* movie, const char* name);

// Conversions between the kit's UTF-8 texts and the translator's 16-bit ones; both stop at
// the output's end and terminate it. Answer the characters written (without terminator).
UPInt vuiUtf8ToUtf16(const char* text, UPInt bytes, char16_t* out, UPInt outCount);
UPInt vuiUtf16ToUtf8(const char16_t* text, UPInt count, char* out, UPInt outBytes);
// The next code point of a UTF-8 text (a broken sequence gives '?'); moves the pointer.
UInt32 vuiNextCodePoint(const char*& text);
