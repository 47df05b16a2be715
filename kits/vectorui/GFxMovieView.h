// A running movie: the instance of a movie definition that a program advances, draws and
// talks to. Paths name values the way the movie's script does: "_root" (or "_level0"),
// "_level<n>", then members separated by dots ("_root.ButtonIcons.m_abmpButtonIcons");
// a path that starts with a member name starts at "_level0".
//
// Every Invoke, variable access, event and external-interface callback is recorded per
// view while the host keeps records (GFxHost.h).
#pragma once

#include "kits/vectorui/GFxState.h"
#include "kits/vectorui/GFxValue.h"

class GFxMovieDef;

// The rectangle of the frame buffer a movie draws into, in pixels.
class GViewport {
 public:
  enum Flags { View_IsRenderTexture = 1, View_AlphaComposite = 2, View_UseScissorRect = 4 };
  GViewport()
      : BufferWidth(0), BufferHeight(0), Left(0), Top(0), Width(0), Height(0), ScissorLeft(0), ScissorTop(0),
        ScissorWidth(0), ScissorHeight(0), Scale(1.0f), AspectRatio(1.0f), Flags(0) {}
  GViewport(int bufferWidth, int bufferHeight, int left, int top, int width, int height, unsigned flags = 0)
      : BufferWidth(bufferWidth), BufferHeight(bufferHeight), Left(left), Top(top), Width(width), Height(height),
        ScissorLeft(0), ScissorTop(0), ScissorWidth(0), ScissorHeight(0), Scale(1.0f), AspectRatio(1.0f),
        Flags(flags) {}
  int BufferWidth, BufferHeight;
  int Left, Top, Width, Height;
  int ScissorLeft, ScissorTop, ScissorWidth, ScissorHeight;
  float Scale, AspectRatio;
  unsigned Flags;
};

class GFxEvent {
 public:
  enum EventType { None = 0, MouseMove, MouseDown, MouseUp, MouseWheel, KeyDown, KeyUp };
  explicit GFxEvent(EventType type = None) : Type(type) {}
  EventType Type;
};

// A key going down or up. This kit's movies look at the key code alone.
class GFxKeyEvent : public GFxEvent {
 public:
  GFxKeyEvent(EventType type, unsigned keyCode, UByte asciiCode = 0, UInt32 wcharCode = 0, UByte keyboardIndex = 0)
      : GFxEvent(type), KeyCode(keyCode), AsciiCode(asciiCode), WcharCode(wcharCode), KeyboardIndex(keyboardIndex) {}
  unsigned KeyCode;
  UByte AsciiCode;
  UInt32 WcharCode;
  UByte KeyboardIndex;
};

// The pointer moving or a button going down or up, at a position relative to the
// viewport's top left corner, in pixels.
class GFxMouseEvent : public GFxEvent {
 public:
  GFxMouseEvent(EventType type, unsigned button, float x, float y, float scrollDelta = 0.0f, unsigned mouseIndex = 0)
      : GFxEvent(type), x(x), y(y), ScrollDelta(scrollDelta), Button(button), MouseIndex(mouseIndex) {}
  float x, y;
  float ScrollDelta;
  unsigned Button;
  unsigned MouseIndex;
};

class GFxMovieView : public GRefCountBase {
 public:
  enum ScaleModeType { SM_NoScale = 0, SM_ShowAll = 1, SM_ExactFit = 2, SM_NoBorder = 3 };
  enum AlignType {
    Align_Center = 0, Align_TopCenter, Align_BottomCenter, Align_CenterLeft, Align_CenterRight, Align_TopLeft,
    Align_TopRight, Align_BottomLeft, Align_BottomRight
  };
  // SV_Sticky: a variable whose object does not exist yet is set once it does.
  enum SetVarType { SV_Normal = 0, SV_Sticky = 1, SV_Permanent = 2 };
  enum HandleEventResult { HE_NotHandled = 0, HE_Handled = 1, HE_NoDefaultAction = 2, HE_Completed = 3 };

  virtual GFxMovieDef* GetMovieDef() const = 0;

  // Calls a function of the movie: the path's last part names it, the rest the object it
  // is called on. The arguments come from a printf-style format: %s (a null pointer gives
  // undefined), %d and %i, %u, %f and %g, %b (an int read as a bool); other characters are
  // separators. The function has run when Invoke returns. False when there is no such
  // function.
  virtual bool Invoke(const char* methodName, const char* argFormat, ...) = 0;
  virtual bool Invoke(const char* methodName, GFxValue* result, const GFxValue* args, unsigned argCount) = 0;
  virtual bool SetVariable(const char* path, const GFxValue& value, SetVarType setType = SV_Sticky) = 0;
  // False (value undefined) when the path leads nowhere.
  virtual bool GetVariable(GFxValue* value, const char* path) const = 0;
  // A new object ("Object", or null) or array ("Array") of this movie.
  virtual void CreateObject(GFxValue* value, const char* className = nullptr, const GFxValue* args = nullptr,
                            unsigned argCount = 0) = 0;
  virtual void CreateArray(GFxValue* value) = 0;

  virtual void SetViewport(const GViewport& viewport) = 0;
  virtual void GetViewport(GViewport* viewport) const = 0;
  virtual void SetViewScaleMode(ScaleModeType mode) = 0;
  virtual ScaleModeType GetViewScaleMode() const = 0;
  virtual void SetViewAlignment(AlignType align) = 0;
  virtual AlignType GetViewAlignment() const = 0;
  virtual void SetBackgroundAlpha(float alpha) = 0;
  virtual float GetBackgroundAlpha() const = 0;

  // Completes pending movie loads, then moves the timelines on by the frames that the
  // time covers (at most 1 + frameCatchUpCount). Answers the time to the next frame.
  virtual float Advance(float deltaSeconds, unsigned frameCatchUpCount = 2) = 0;
  // Draws the visible tree through the renderer of the render configuration, between the
  // renderer's BeginFrame and EndFrame.
  virtual void Display() = 0;
  virtual HandleEventResult HandleEvent(const GFxEvent& event) = 0;

  // The external interface; other states belong to the loader.
  virtual void SetState(GFxState::StateType type, GFxState* state) = 0;
  virtual GFxState* GetState(GFxState::StateType type) const = 0;
  void SetExternalInterface(GFxExternalInterface* handler) { SetState(GFxState::State_ExternalInterface, handler); }

  // Objects are freed as soon as nothing holds them; objects that hold each other in a
  // circle no one reaches are freed by a collection: here, when a view goes and at the
  // memory system's shut-down.
  virtual void ForceCollectGarbage() = 0;
  // The view's serial number in the host's records.
  virtual UInt32 GetSerial() const = 0;
};
