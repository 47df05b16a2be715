// States: the objects a program hands the kit's loader or a movie view to change how it
// works (the file opener, the log, zlib support, the render configuration, the
// translator, fonts, the external interface). All are reference counted and live in the
// kit's heaps; SetState takes a reference of its own.
#pragma once

#include "kits/vectorui/GTypes.h"

#include <cstdarg>

class GFxMovieView;
class GFxValue;

class GFxState : public GRefCountBase {
 public:
  enum StateType {
    State_None = 0,
    State_FileOpener,
    State_Log,
    State_ZlibSupport,
    State_JpegSupport,
    State_RenderConfig,
    State_Translator,
    State_FontLib,
    State_FontMap,
    State_FontCacheManager,
    State_ExternalInterface,
    State_Count
  };
  explicit GFxState(StateType type);
  StateType GetStateType() const { return m_eType; }
  // Changes with every state made: a movie remembers which translator it asked.
  UInt32 GetSerial() const { return m_nSerial; }

 private:
  StateType m_eType;
  UInt32 m_nSerial;
};

// Where the kit's messages go: load failures (one line naming the file and the reason),
// missing functions, refused calls. The default writes them to the console's report.
class GFxLog : public GFxState {
 public:
  enum LogMessageType { Log_Message = 0, Log_Warning = 1, Log_Error = 2 };
  GFxLog() : GFxState(State_Log) {}
  virtual void LogMessageVarg(LogMessageType type, const char* format, va_list args);
  void LogMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// With it the loader reads compressed movies (inflated with zlib in the kit's heaps).
class GFxZlibSupportBase : public GFxState {
 public:
  GFxZlibSupportBase() : GFxState(State_ZlibSupport) {}
};
class GFxZlibSupport : public GFxZlibSupportBase {};

// Pictures in JPEG form: this kit's movies have none, so it has no implementation.
class GFxJpegSupportBase : public GFxState {
 public:
  GFxJpegSupportBase() : GFxState(State_JpegSupport) {}
};

// Receives a movie's external-interface calls: a name and its values, on the thread
// that runs the movie (inside Advance, HandleEvent or Invoke). The values live for the
// call only.
class GFxExternalInterface : public GFxState {
 public:
  GFxExternalInterface() : GFxState(State_ExternalInterface) {}
  virtual void Callback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                        unsigned argCount) = 0;
};

// The glyph cache switches. This kit draws glyphs straight from their shapes and caches
// none; the switches are kept for what asks about them.
class GFxFontCacheManager : public GFxState {
 public:
  explicit GFxFontCacheManager(bool enableDynamicCache = true, bool debugHeap = false)
      : GFxState(State_FontCacheManager), m_bDynamicCache(enableDynamicCache), m_bDebugHeap(debugHeap) {}
  void EnableDynamicCache(bool enable) { m_bDynamicCache = enable; }
  bool IsDynamicCacheEnabled() const { return m_bDynamicCache; }
  bool IsDebugHeap() const { return m_bDebugHeap; }

 private:
  bool m_bDynamicCache;
  bool m_bDebugHeap;
};
