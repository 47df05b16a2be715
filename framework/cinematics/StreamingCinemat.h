// Streaming cinematics: animations baked frame by frame and played from disc while the
// game runs. The header (elements bound to the level's actors, breakers or the camera) is
// read when the cinematic is cached; its frames come through a read-ahead stream while it
// plays, two at a time, and move the camera, whole actors and a skinned actor's bones.
//
// A cached cinematic is idle, cued (its stream open and positioned) or playing. Every frame
// the game advances the playing ones (processStreamingCinemats) and then, after the actors
// have moved themselves, applies them (applyStreamingCinemats), so their placements win.
// Level scripts drive them through the global natives that CinematGlobals::initClass
// exports; the timeline event CCinematMaxMaya drives one from a cinematic.
#pragma once

#include "core/Array.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "framework/subtitles/SubtitleSet.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

#include <cstdint>

class CActor;
class CInStream;
class CInStreamFileAsync;
class String;

class CStreamingCinemat {
 public:
  // Names up to 66 characters (with the extension) are used; longer ones are cut.
  static const int kNameSize = 67;
  static const int kVersion = 10;
  static const int kOldestVersion = 8;
  static const int kRoomMaskBytes = 64;
  static const int kSkippedRecordSize = 520;
  static const int kRecordSize = 20;
  static const int kCameraBytes = 68;
  static const int kOriginBytes = 24;
  // Bounds on the counts a file may give: more elements than entity slots, or more parts
  // than a skeleton could have, only come from a damaged file.
  static const int kMaxElements = 7999;
  static const int kMaxParts = 1024;
  // Element names longer than this only come from a damaged file.
  static const int kMaxElementNameLength = 255;

  enum EState { eIdle = 0, eCued = 1, ePlaying = 2 };

  struct SAngles16 {
    int16_t pitch, heading, bank;
  };

  struct SPart {
    uint32_t boneNameHash;
    int boneIndex;  // the file's hint until a skeleton says otherwise
    CVector position;
    SAngles16 angles;
  };

  struct SRoot {
    CVector position;
    SAngles16 angles;
  };

  class CElement {
   public:
    enum EType { eUnbound = 0, eCamera = 1, eSkinnedActor = 2, eBreaker = 4, eActor = 5 };

    CElement();
    // A deep copy: the element table copies its members when it moves them.
    CElement(const CElement& other);
    CElement& operator=(const CElement& other) = delete;

    // Reads the name and the parts; while a level is loaded binds the element by its name:
    // an actor (skinned when it has a skinned model), else a breaker of the level set,
    // else the camera for the name "camera"; otherwise fails. False with the reason in
    // error (at least 256 bytes).
    bool loadHeaderBinary(CInStream& stream, char* error);
    // Places the element at the interpolated root (scaled, then offset). An actor element
    // whose actor is gone places nothing.
    void apply(const CVector& scale, const CVector& offset, float fraction, bool flag);
    // The bound actor while it lives; once it is deleted the element forgets it and null.
    CActor* liveActor();
    // The current frame's part records onto the bones of the actor's skinned model, each
    // part's bone found by its name hash (the file's index hint first); a part no bone
    // matches is skipped with a warning. A model without a skeleton is fatal.
    void poseBones(CActor& actor, const CVector& scale);

    int m_type;
    int m_frameBytes;
    CActor* m_actor;
    // The level may delete a bound actor while the cinematic is cached: the handle tells.
    CEntityHandle<CActor> m_hActor;
    int m_breaker;  // index of the bound breaker in the level set, -1 when none
    Array<SPart> m_parts;
    SRoot m_root;
    SRoot m_nextRoot;
  };

  CStreamingCinemat();
  ~CStreamingCinemat();
  CStreamingCinemat(const CStreamingCinemat&) = delete;
  CStreamingCinemat& operator=(const CStreamingCinemat&) = delete;

  // Reads the header of "cinemats\<base name>.cinemat"; false with the reason in error (at
  // least 256 bytes). A file too short for the frames its header promises is refused.
  bool load(const char* name, char* error);
  // Reads the header from the stream; the name, when given, becomes the cinematic's name.
  bool loadHeader(CInStream& stream, char* error, const char* name);
  // Stops the cinematic and forgets the header.
  void empty();

  // ---- Playback ----
  // Opens the stream (once) and positions it on the cursor's frame; the audio track
  // starts. False, with the reason in error, when the file is no longer what the header
  // promised (it left the disc or lost frames); the cinematic is then idle.
  bool cue(float cursor, char* error);
  // 1 ready, 0 the stream holds less than two frames (one for the last), -1 refused (never cued, already
  // playing); the reason goes to reason (at least 256 bytes).
  int isReadyToPlay(char* reason);
  // Waits, polling every 5 ms, until ready; gives up after kStallTimeout seconds of the
  // platform clock, or when the program is stopping. The last readiness.
  int waitUntilReadyToPlay(char* reason);
  // Takes the camera and the actors and starts the audio; false, with the reason reported,
  // when the cinematic is not ready and does not become ready in time.
  bool play(bool flag, char* reason);
  void stop();
  // Reads the frame the stream stands on and the next; false when the stream fell behind.
  bool read();
  void apply();
  // The playback time moved on by dt (or by the audio track while it plays); stops at the
  // end.
  void advance(float dt);
  // The playback time and the stream on its frame.
  void setCursor(float cursor);

  float getDuration() const;
  int frameOfTime(float time) const;
  const char* getName() const { return m_name; }
  int getState() const { return m_state; }
  bool isPlaying() const { return m_state == ePlaying; }
  float getCursor() const { return m_cursor; }
  int getVersion() const { return m_version; }
  int getFrameCount() const { return m_frameCount; }
  float getFramesPerSecond() const { return m_framesPerSecond; }
  int getFrameSize() const { return m_frameSize; }
  int getHeaderSize() const { return m_headerSize; }
  bool hasCamera() const { return m_hasCamera; }
  int getElementCount() const { return m_elements.n(); }
  CElement& getElement(int index) { return m_elements[index]; }
  const uint8_t* getRoomMask() const { return m_roomMask; }
  float getFrameFocal() const { return m_frameFocal; }
  CInStreamFileAsync* getStream() const { return m_stream; }
  bool hasUnboundElements() const;

  // How long play waits for the first two frames before giving up.
  static const float kStallTimeout;

  // The package loader of "_cin" chunks: the header of a cinematic, cached under the
  // chunk's name; a damaged header is fatal.
  static void packageHandler__cin(int tag, const char* name, CInStream& stream);

  bool m_hasCamera;
  char m_name[kNameSize];
  HSound m_sound;
  HSoundInstance m_soundInstance;
  // The subtitles of the audio track; every applied frame hands a newly current one to
  // the game base.
  CSubtitleSetInstance m_subtitles;

 private:
  void applyRoomMask();
  void positionStream();
  // The bytes the stream must hold to read the frame of the playback time and the next
  // (just that frame when it is the last).
  int bytesNeededAhead() const;
  bool readFrameRecords(bool bCurrent);

  int m_version;
  int m_extra;
  int m_frameCount;
  float m_framesPerSecond;
  int m_frameSize;
  int m_headerSize;
  float m_cursor;
  bool m_textureIOSuspended;
  int m_state;
  CVector m_origin[4];
  float m_frameFocal;
  float m_savedFocalLength;
  Array<CElement> m_elements;
  uint8_t m_roomMask[kRoomMaskBytes];
  CInStreamFileAsync* m_stream;
  unsigned long m_buffer;  // the ring buffer's address in streamBufferHeap, 0 for none
};

const int kMaxStreamingCinemats = 64;
extern CStreamingCinemat* gStreamingCinematList[kMaxStreamingCinemats];
extern int gStreamingCinematCount;
extern const char* const kCinematDirectory;
const int kStreamingCinematInputBufferSize = 153600;
const int kStreamingCinematBufferHeapSize = 307200;
class CRemoteHeap;
// The block every read-ahead stream takes its ring buffer from, and its heap.
extern void* streamBuffer;
extern CRemoteHeap streamBufferHeap;

// Caches the cinematic (the name with or without a folder; the key is the base name with
// ".cinemat"); true when it is cached now.
bool cacheStreamingCinemat(const char* name);
// The same, false with why: empty when the disc has no such file, else why it cannot be
// cached (a file there but damaged is named).
bool cacheStreamingCinemat(const char* name, String& why);
// The cached cinematic of that full name (with ".cinemat"), letter case ignored; null when
// none.
CStreamingCinemat* findStreamingCinemat(const char* name);
// Stops, empties and deletes every cached cinematic.
void resetStreamingCinematCache();

// What the scripts reach (script errors go through the script machine's native exception).
void cueStreamingCinemat(const char* name, float cursor);
void playStreamingCinemat(const char* name, float cursor);
void processStreamingCinemats(float dt);
void applyStreamingCinemats();
void stopStreamingCinemats();
void reportCinematError(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CinematGlobals {
 public:
  // Takes the read-ahead buffer block (once per start-up) and exports the script natives.
  static void initClass();
  // Gives the block back (tests and shut-down).
  static void kill();
};
