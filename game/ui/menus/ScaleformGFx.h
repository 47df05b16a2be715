// The game's glue to the vector-UI kit: the one object through which the game owns the
// kit. It gives the kit its memory as two fixed arenas, creates the kit's loader with the
// game's own file opener, zlib support and log, creates the kit's renderer for the
// console's graphics, loads movie definitions, brackets the kit's drawing, keeps the asset
// cache through which movie files are read from memory instead of the disc, and owns the
// eight controller adaptors that turn pad input into the movies' key events.
//
// gScaleform exists from init to kill; every caller outside this file checks it.
#pragma once

#include "core/Array.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"
#include "kits/vectorui/GFile.h"
#include "kits/vectorui/GSysAllocStatic.h"

class COutStream;
class CStrList;
class String;
struct SController;
class GFxLoader;
class GFxMovieDef;
class GFxMovieView;
class GFxRenderConfig;
class GRendererWii;
class GRenderSync;

// The kit's system allocator over the two arenas. The kit cannot do without its memory:
// an allocation the arenas cannot serve is fatal ("Out of heap space for Scaleform GFX.
// ..."). Keeps the most that was ever in use.
class GSysAllocStaticWrapper : public GSysAllocStatic {
 public:
  GSysAllocStaticWrapper(void* mem1, unsigned size1, void* mem2, unsigned size2);
  void* Alloc(UPInt size, UPInt align) override;
  bool ReallocInPlace(void* block, UPInt oldSize, UPInt newSize, UPInt align) override;

  unsigned m_nPeakUsed;
};

// One entry of the asset cache: a file named while a level's assets were prepared, read
// whole into the second bank by loadAssetCache. An empty name marks a free entry.
struct SScaleformAssetCache {
  char m_szName[512];
  void* m_poData;  // owned; null until loaded, or when the file did not load
  unsigned m_nSize;
};
const int kScaleformAssetCacheEntries = 200;
extern SScaleformAssetCache gasAssetCache[kScaleformAssetCacheEntries];

// The kit's files: served from the asset cache when the file is there with its data,
// else read from the disc. Read-only.
class CGFxQEVFile : public GFile {
 public:
  CGFxQEVFile();
  ~CGFxQEVFile() override;
  // Opens the path (from the cache or the disc); false when neither has it.
  bool OpenFile(const char* path);

  const char* GetFilePath() override { return m_szPath; }
  bool IsValid() override;
  bool IsWritable() override { return false; }
  int Tell() override;
  SInt64 LTell() override { return Tell(); }
  int GetLength() override;
  SInt64 LGetLength() override { return GetLength(); }
  int GetErrorCode() override { return 0; }
  int Write(const UByte*, int) override { return -1; }
  // Bytes read; 0 at the end of the file, -1 when the stream fails.
  int Read(UByte* buffer, int count) override;
  int SkipBytes(int count) override;
  int BytesAvailable() override;
  bool Flush() override { return false; }
  // Seeks from the origin (GFile::Seek_Set, Seek_Cur or Seek_End); the new position, or -1
  // when the target lies outside the file.
  int Seek(int offset, int origin) override;
  // The same for a 64-bit offset; -1 for one no file of this console can reach.
  SInt64 LSeek(SInt64 offset, int origin) override;
  bool ChangeSize(int) override { return false; }
  int CopyFromStream(GFile*, int) override { return -1; }
  bool Close() override;

 private:
  CInStreamFile m_oFileStream;
  CInStreamMemory m_oMemoryStream;
  CInStream* m_poStream;
  char m_szPath[256];  // the disc path; empty for a file served from the cache
};

class CGFxQEVFileOpener : public GFxFileOpenerBase {
 public:
  ~CGFxQEVFileOpener() override;
  GFile* OpenFile(const char* path, int flags, int mode) override;
  SInt64 GetFileModifyTime(const char* path) override;
  // Null for writing, truncating or creating (flags 0x2, 0x4, 0x8), and for a file that
  // does not open.
  GFile* OpenFileEx(const char* path, GFxLog* log, int flags, int mode) override;
};

// The kit's log: its messages (a movie that does not load, a script that fails in it) go to
// the warning channel.
class GFxQEVLog : public GFxLog {
 public:
  void LogMessageVarg(LogMessageType type, const char* format, va_list args) override;
};

class CScaleformGFx {
 public:
  static const int kControllerSlots = 8;

  // One controller slot's adaptor: its key mappings (controller button to kit key code),
  // the movie view it sends key events to, whether the stick also drives the cross, and
  // the key-repeat timer the cross and the stick share.
  struct SScaleformController {
    struct SKeyMapping {
      int m_nControl;  // the controller record's button index
      unsigned m_nKey;
      bool m_bConsume;  // a press is taken from the game
      bool m_bRepeat;   // holding repeats the key
      bool m_bHeld;     // the key is down in the movie
    };

    SScaleformController();
    ~SScaleformController();
    SScaleformController(const SScaleformController&) = delete;
    SScaleformController& operator=(const SScaleformController&) = delete;

    // One frame of the controller record: stick and cross directions, then each mapped
    // button, as key events to the view (seconds: the frame's time step).
    void handleInput(SController* controller, float seconds);
    // Key-up for every held key; directions and repeat timer back to rest.
    void clear();
    void setView(GFxMovieView* view);
    // The first mapping of the button, or null.
    SKeyMapping* findMapping(int control);

    bool m_bMapAnalogToDPad;
    Array<SKeyMapping> m_aoKeyMappings;
    GFxMovieView* m_poView;  // a reference of its own
    int m_nStickX;
    int m_nStickY;
    float m_fRepeatTimer;

   private:
    void sendKey(bool bDown, unsigned key);
    // A direction change on one axis: key-up for the old side's button, key-down for the
    // new side's (their first mappings).
    void changeDirection(int oldDirection, int newDirection, int negativeButton, int positiveButton);
  };

  CScaleformGFx();
  virtual ~CScaleformGFx();

  // Starts the kit with two arenas of these sizes (first and second memory bank); false,
  // with nothing changed, when it runs already. Every failure inside is fatal.
  static bool init(unsigned size1, unsigned size2);
  // Tears everything down, whatever of it exists. Everything the kit made for movies must
  // have been released before.
  static void kill();
  // kill and init with the new sizes, when the kit runs with another total.
  static void resize(unsigned size1, unsigned size2);
  // The movie definition of the file named, opened as the ".gfx" file of the same path;
  // null with the error text "Unable to load '<path>'.  Debug log may have more info.".
  static GFxMovieDef* load(const char* name, unsigned loadFlags, String& error, CStrList& warnings);
  // Loads "flash\<movieName>" into def and makes the view the menus and the HUD play it
  // in: transparent, the whole movie shown and centred, the wide screen flag set. Null,
  // with def released and null, when either fails.
  static GFxMovieView* loadMovieView(const char* movieName, GFxMovieDef*& def, String& error, CStrList& warnings);
  static void beginRendering();
  // The kit's frame ends, then the graphics back end takes its states back.
  static void endRendering();

  unsigned getTotalMemSize() const { return m_nTotalMemSize; }
  // "Total for Scaleform system" and the kit's memory in use, in kilobytes.
  void getMemoryUsageReport(COutStream& stream, bool bDetail);

  // The asset cache (names compared ignoring case). add: true when the name is there or
  // was added; false when the cache is full or the name does not fit an entry.
  static bool addAssetCache(const char* name);
  static void removeAssetCache(const char* name);
  // Reads every named entry without data from the disc; unload empties the cache.
  static void loadAssetCache();
  static void unloadAssetCache();
  // True with the entry's data and size (the data may be null) when the name is there.
  static bool getAssetCache(const char* name, void** data, unsigned* size);

  static void setAllowInput(bool allow) { allowInputFlag = allow; }

  // Controller input: each slot handles the controller record of the same number.
  virtual void handleAllControllerInput(float seconds);
  virtual void clearControllerInput(int slot);
  void setControllerInputView(GFxMovieView* view, int slot);
  void removeFromInput(GFxMovieView* view);
  void setKeyMapping(int control, unsigned key, int slot, bool bConsume, bool bRepeat);
  void clearKeyMapping(int control, int slot);
  void setMapAnalogToDPad(bool bMap, int slot);

  // The views that take the pointer as the mouse.
  void addWiiPointer(GFxMovieView* view);
  void removeWiiPointer(GFxMovieView* view);
  void updateWiiPointerPosition(float x, float y);
  void handleMousePress(float x, float y, bool bPressed);

  // Lets controller input reach the movies; the dialog boxes switch it off while they pause.
  static bool allowInputFlag;

  unsigned m_nTotalMemSize;
  Array<GFxMovieView*> m_apoPointerViews;
  SScaleformController m_aoControllers[kControllerSlots];

 private:
  void sendMouse(int type, float x, float y);
};

extern CScaleformGFx* gScaleform;

// What init makes and kill ends (null or zero outside).
extern void* heapPtr;
extern void* heapPtr2;
extern GSysAllocStaticWrapper* sysAlloc;
extern GRenderSync* renderSync;
extern GFxLoader* loader;
extern GRendererWii* renderer;
extern GFxRenderConfig* renderConfig;
