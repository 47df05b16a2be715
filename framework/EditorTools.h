// The editor tools: the engine's toolbox for debugging on the running game. A queue of
// named debug primitives that stay on screen for a number of frames, the debug shapes they
// are drawn with, the message box, and a few small helpers. One object, gEd.
#pragma once

#include "core/math/CubicSpline.h"
#include "core/math/Vector.h"
#include "render/DisplayListPrim.h"

class CBitFont;
class CStrList;
class CBoundingBox3D;
class CDisplayList;

struct SDrawSplineRecursive_Point {
  float t;
  CVector p;
};

// One queued debug primitive: the record, its name (32 characters, compared without regard
// to case; a 32-character name has no terminator) and the frames it has left.
struct SQueuedRenderCall {
  // Room for the largest record the queue posts.
  union UPrim {
    CDisplayListPrim oBase;
    unsigned char aBytes[sizeof(CDisplayListPrim_Text3DPos) > sizeof(CDisplayListPrim_Text2D)
                             ? sizeof(CDisplayListPrim_Text3DPos)
                             : sizeof(CDisplayListPrim_Text2D)];
    double fAlign;
  } m_oPrim;
  char m_szName[32];
  int m_nFramesLeft;

  template <class T>
  T& prim() {
    static_assert(sizeof(T) <= sizeof(UPrim), "a queued primitive must fit");
    return *reinterpret_cast<T*>(&m_oPrim);
  }
};

class CEditorTools {
 public:
  static constexpr int kMaxQueuedRenderCalls = 250;
  static unsigned int warningTextColor;
  static unsigned int errorTextColor;

  virtual ~CEditorTools() = default;

  // ---- The debug-primitive queue ----
  // A named call reuses the live slot of that name; an unnamed one, or a new name, takes
  // the next slot, and a full queue drops the call. Each primitive is drawn in as many
  // frames as asked (at least one).
  void queueSphere(const CVector& centre, float radius, int detail, unsigned int color, int frames, const char* name);
  void queueLine(const CVector& a, const CVector& b, unsigned int color, int frames, const char* name);
  void queueCylinder(const CVector& a, const CVector& b, float radius, unsigned int color, int frames,
                     const char* name);
  // The primitive for further fields, or null when the queue is full. Text over 211
  // characters is cut.
  CDisplayListPrim_Text2D* queueText2D(const char* text, int x, int y, unsigned int color, int frames,
                                       const char* name);
  CDisplayListPrim_Text3DPos* queueText3D(const char* text, const CVector& position, unsigned int color, int frames,
                                          const char* name);
  // Once a frame, before the actors run: counts every slot down and removes the spent ones,
  // keeping the order of the rest.
  void processQueuedRenderCalls();
  void addQueuedRenderCallsToDisplayList(CDisplayList& displayList);
  void clearQueuedRenderCalls();
  int getQueuedRenderCallCount() const;
  SQueuedRenderCall& getQueuedRenderCall(int index);

  // ---- Script interface ----
  // Exports the class, the global object "editorTools" and its three queue natives, and
  // publishes the debug switches; during start-up, once the script machine is up.
  static void initClass();
  static bool renderQueuedRenderCallsFlag;
  static bool renderRedTextFlag;
  static bool clearCurrentRedTextFlag;

  // ---- Messages ----
  // Formats the message (at most 2,047 characters) and shows it on the message screen, in
  // gEdFont, until Enter or Escape is newly pressed on the debug keyboard. A headless run
  // (gNonInteractiveMode), one without a render device, or one whose debug keyboard is not
  // allowed (nothing could dismiss the screen) never waits on it and draws nothing.
  virtual void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void messageUI(const char* title, const char* text, unsigned int color);
  // The text of the last message, for whoever draws the box.
  const char* szGetLastError() const { return m_szLastError; }

  // ---- Helpers ----
  static void formatMemorySizeStringApprox(double bytes, char* out);
  static void getMemUsageInfo(char* out);
  // Adds the names (name and extension, no directory) of the archive entries and staging
  // files matching the pattern in the directory; each name once, ignoring case.
  static void buildFileListShort(CStrList* list, const char* directory, const char* pattern);
  static void beginBusy();
  static void endBusy();
  static void defaultColors();

  // ---- Debug shapes, drawn at once through the render device in model space ----
  void drawSphere(float radius, int detail);
  void drawEllipticalCone(const CVector& c0, const CVector& c1, const CVector& a0, const CVector& b0,
                          const CVector& a1, const CVector& b1, bool bClose0, bool bClose1, int sides, bool bLit);
  void drawCylinder(const CVector& end0, const CVector& end1, float radius, bool bClose0, bool bClose1, int sides,
                    bool bLit);
  void drawCone(const CVector& end0, const CVector& end1, float radius0, float radius1, bool bClose0, bool bClose1,
                int sides, bool bLit);
  // The ellipsoid's clip test stays in force after the call, and so does its white material.
  void drawEllipsoid(float rx, float ry, float rz, int detail);
  void drawElliptalCylinder(const CVector& c0, const CVector& c1, const CVector& a, const CVector& b, bool bClose0,
                            bool bClose1, int sides, bool bLit);
  void drawBoxSolid(const CVector& minimum, const CVector& maximum);
  void drawBoxSolid(const CBoundingBox3D& box);
  void drawBoxCorners(const CVector& minimum, const CVector& maximum);
  void drawBoxCorners(const CBoundingBox3D& box);
  // Screen-adaptive line segments within the tolerance in pixels (at least 0.5).
  void drawSpline(const C3DCubicSpline& spline, float tolerance);
  void drawEllipse(const CVector& centre, const CVector& a, const CVector& b, float tolerance);
  void drawCircle(const CVector& centre, const CVector& normal, float radius, float tolerance);
  void drawAnX(const CVector&, float) {}
  void drawAnX3D(const CVector&, float) {}
  void draw3DCross(const CVector& centre, float size, unsigned int color);
  void drawLine(const CVector& a, const CVector& b, unsigned int color);
  void drawAxis(float) {}
  void drawColoredAxis(float) {}

 private:
  void drawSplineSegmentRecursive(const C3DCubicSpline& spline, const SDrawSplineRecursive_Point& a,
                                  const SDrawSplineRecursive_Point& b, float toleranceSq);
  SQueuedRenderCall* takeQueueSlot(const char* name, int frames);
  static bool messageDismissed();
  // The message screen: wrapped lines, and the keys that dismiss it (keyboard scan codes).
  static const int kMessageLines = 12;
  static const int kMessageLineBytes = 160;
  static const int kMessageKeyEnter = 28;
  static const int kMessageKeyEscape = 1;
  char m_szLastError[2048] = {};
};

extern CEditorTools gEd;
extern bool gNonInteractiveMode;
// The font of the message screens and debug texts; the game layer sets it.
extern CBitFont* gEdFont;
extern int gBusyCounter;

// The script natives: the colour is a << 24 | r << 16 | g << 8 | b whatever order the
// signature lists the four in, and " from script" is added to the name.
void CEditorTools_ostrel_queueSphere(void* block);
void CEditorTools_ostrel_queueLine(void* block);
void CEditorTools_ostrel_queueText3D(void* block);
