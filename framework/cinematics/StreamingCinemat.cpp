/*
 * Turns the header of a streaming cinematic into a CStreamingCinemat and keeps the finished ones
 * in a fixed table. Two routes fill the table: cacheStreamingCinemat opens the disc file through
 * load, and packageHandler__cin is handed a stream. Both go through loadHeader, which checks the
 * version and the counts, lets each element bind itself to the level and adds up the bytes of one
 * frame. Playback finds its frames by position from the header and frame sizes worked out here. A
 * cinematic enters the table only after its header has been read.
 */
#include "framework/cinematics/StreamingCinemat.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "entity/ActorBase.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "io/FileInfo.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/InStreamFileAsync.h"
#include "io/Path.h"
#include "world/PortalSet.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Slots fill from index 0 upwards and are released all together, so gStreamingCinematCount is at
// once the number of cached cinematics and the index of the next free slot.
CStreamingCinemat* gStreamingCinematList[kMaxStreamingCinemats];
int gStreamingCinematCount = 0;
const char* const kCinematDirectory = "cinemats";

namespace {

// setCinematError is given no buffer size and writes up to this many bytes, terminator included,
// so a buffer passed as error must be at least this long.
const int kCinematErrorSize = 256;

bool isStreamingCinematLevelLoaded() { return gGameBase && gGameBase->getLevelName()[0] != '\0'; }

// The bytes the stream has left, or -1 when it cannot tell; counts read from the file are
// checked against it before anything is allocated for them.
bool cinematBytesFit(CInStream& stream, int64_t bytes) {
  int left = streamBytesLeft(stream);
  return left < 0 || bytes <= left;
}

// Messages go through a va_list so that long names are cut quietly at the buffer's end.
void setCinematError(char* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
void setCinematError(char* error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(error, kCinematErrorSize, format, args);
  va_end(args);
}

void clearCinematRoot(CStreamingCinemat::SRoot& root) {
  root.position = CVector(0.0f, 0.0f, 0.0f);
  root.angles = CStreamingCinemat::SAngles16{0, 0, 0};
}

// "<base name>.cinemat", cut to the name field.
void makeStreamingCinematName(char* out, const char* name) {
  char base[kMaxPath];
  splitFilename(name ? name : "", nullptr, nullptr, base, nullptr);
  // 58 characters of base name, 8 of extension and the terminator make 67, which is kNameSize.
  snprintf(out, CStreamingCinemat::kNameSize, "%.58s.cinemat", base);
}

}  // namespace

// ---- Elements -------------------------------------------------------------------------------

CStreamingCinemat::CElement::CElement()
    : m_type(eUnbound), m_frameBytes(0), m_actor(nullptr), m_breaker(-1), m_parts(0, kMaxParts) {
  clearCinematRoot(m_root);
  clearCinematRoot(m_nextRoot);
}

CStreamingCinemat::CElement::CElement(const CElement& other)
    : m_type(other.m_type), m_frameBytes(other.m_frameBytes), m_actor(other.m_actor), m_hActor(other.m_hActor),
      m_breaker(other.m_breaker),
      m_parts(0, kMaxParts), m_root(other.m_root), m_nextRoot(other.m_nextRoot) {
  m_parts.n(other.m_parts.n());
  for (int i = 0; i < m_parts.n(); ++i) m_parts[i] = other.m_parts[i];
}

bool CStreamingCinemat::CElement::loadHeaderBinary(CInStream& stream, char* error) {
  // A frame holds a 20-byte root record per element, another 20 bytes per part and 68 more for the
  // camera. An actor with 30 parts takes 20 + 30 * 20 = 620 bytes, a camera without parts 88.
  // readFrameRecords must consume exactly this much, or the elements after it are read from the
  // wrong place.
  m_frameBytes = kRecordSize;
  // The name: zero-terminated, then filler up to a multiple of 4 bytes.
  char name[kMaxElementNameLength + 1];
  int length = 0;
  for (;;) {
    int c = stream.getChar();
    if (c < 0) {
      setCinematError(error, "Truncated element name");
      return false;
    }
    if (c == 0) break;
    // The test comes before the store, so a name of exactly 255 characters is accepted and its
    // terminator still fits in the 256-byte array.
    if (length == kMaxElementNameLength) {
      setCinematError(error, "Element name longer than %d characters", kMaxElementNameLength);
      return false;
    }
    name[length++] = static_cast<char>(c);
  }
  name[length] = '\0';
  // The terminator counts towards the multiple of 4: "box" fills 4 bytes and has no filler, "door"
  // takes 5 and 3 more are skipped.
  for (int used = length + 1; used % 4 != 0; ++used) {
    if (stream.getChar() < 0) {
      setCinematError(error, "Truncated element name");
      return false;
    }
  }

  int32_t partCount = 0;
  if (!readBinary(stream, &partCount)) {
    setCinematError(error, "Truncated element %s", name);
    return false;
  }
  if (partCount < 0 || partCount > kMaxParts || !cinematBytesFit(stream, int64_t(partCount) * 8)) {
    setCinematError(error, "Element %s has a bad part count (%d)", name, partCount);
    return false;
  }
  m_parts.n(partCount);
  for (int i = 0; i < partCount; ++i) {
    SPart& part = m_parts[i];
    part.position = CVector(0.0f, 0.0f, 0.0f);
    part.angles = SAngles16{0, 0, 0};
    int32_t index = 0;
    if (!readBinary(stream, &part.boneNameHash) || !readBinary(stream, &index)) {
      setCinematError(error, "Truncated element %s", name);
      return false;
    }
    part.boneIndex = index;
    m_frameBytes += kRecordSize;
  }

  // Without a level the parts are read and counted, but the type is not set, and the camera's
  // extra 68 bytes are not in m_frameBytes because the camera is recognised only below. cue
  // refuses a cinematic with unbound elements, so such a frame size never reaches playback.
  if (!isStreamingCinematLevelLoaded()) return true;
  CActor* actor = gGameBase->findActorByName(name);
  int breaker = actor ? -1 : gPortalSet.findBreakerByName(name);
  if (actor) {
    m_actor = actor;
    m_hActor = CEntityHandle<CActor>(actor);
    m_type = actor->getDFMInstancePtr() ? eSkinnedActor : eActor;
  } else if (breaker >= 0) {
    m_breaker = breaker;
    m_type = eBreaker;
  } else if (__qev_stricmp(name, "camera") == 0) {
    m_type = eCamera;
    // The camera block in a frame is the focal length and a filler, 2 bytes each, and a 64-byte
    // room mask.
    m_frameBytes += kCameraBytes;
  } else {
    setCinematError(error, "Could not find actor/breaker for %s", name);
    return false;
  }
  return true;
}

CActor* CStreamingCinemat::CElement::liveActor() {
  // The actor may already be deleted here, so the pointer is compared but not followed. Once null
  // it stays null while m_type keeps its value, which is why apply asks for the live actor in both
  // actor cases.
  if (m_actor && m_hActor.ptr() != m_actor) m_actor = nullptr;
  return m_actor;
}

// ---- The header -----------------------------------------------------------------------------

CStreamingCinemat::CStreamingCinemat()
    : m_hasCamera(false), m_version(0), m_extra(0), m_frameCount(0), m_framesPerSecond(0.0f), m_frameSize(0),
      m_headerSize(0), m_cursor(0.0f), m_textureIOSuspended(false), m_state(eIdle), m_frameFocal(-1.0f),
      m_savedFocalLength(-1.0f), m_elements(0, kMaxElements), m_stream(nullptr), m_buffer(0) {
  m_name[0] = '\0';
  for (CVector& origin : m_origin) origin = CVector(0.0f, 0.0f, 0.0f);
  memset(m_roomMask, 0, sizeof m_roomMask);
}

CStreamingCinemat::~CStreamingCinemat() { empty(); }

void CStreamingCinemat::empty() {
  // stop walks m_elements to hand the actors back, so it has to run before the table is cleared.
  stop();
  m_elements.n(0);
  m_elements.allocate(0);
  m_frameCount = 0;
  m_frameSize = 0;
  m_headerSize = 0;
  m_framesPerSecond = 0.0f;
  m_savedFocalLength = 0.0f;
  m_hasCamera = false;
  m_subtitles.freeMemory();
  memset(m_roomMask, 0, sizeof m_roomMask);
}

bool CStreamingCinemat::load(const char* name, char* error) {
  makeStreamingCinematName(m_name, name);
  SFileInfo info;
  info.setName(kCinematDirectory, m_name);
  CInStreamFile stream;
  if (!getFileInfo(&info) || !stream.open(info, eFileModeBinary)) {
    setCinematError(error, "Could not open cinemat file");
    return false;
  }
  // The null name keeps the one made above: empty, which loadHeader calls first, leaves m_name
  // untouched.
  bool bOk = loadHeader(stream, error, nullptr);
  // Frames are read by position while the cinematic plays: a file without all of them
  // would leave playback waiting for bytes that never come.
  if (bOk && int64_t(m_headerSize) + int64_t(m_frameCount) * m_frameSize > info.uncompressedSize) {
    setCinematError(error, "Could not load cinemat %s. File is truncated: %d frames of %d bytes promised",
             m_name, m_frameCount, m_frameSize);
    bOk = false;
  }
  stream.close();
  return bOk;
}

// Fields are stored as they are read, so a failure can leave the object partly filled. It must not
// be cached then: cacheStreamingCinemat deletes it and packageHandler__cin treats the failure as
// fatal.
bool CStreamingCinemat::loadHeader(CInStream& stream, char* error, const char* name) {
  empty();
  if (name) snprintf(m_name, sizeof m_name, "%s", name);
  int start = stream.tell();
  int consumed = 0;  // counted as well, for streams that cannot tell their position

  uint32_t word = 0;
  int32_t frameCount = 0;
  float framesPerSecond = 0.0f;
  if (!readBinary(stream, &word)) {
    setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
    return false;
  }
  // The low 16 bits are the version and the high 16 the extra value: 0x0001000A gives version 10
  // and extra 1.
  m_version = static_cast<int>(word & 0xFFFF);
  m_extra = static_cast<int>(word >> 16);
  if (m_version > kVersion) {
    setCinematError(error, "Could not load cinemat %s. Invalid version %d. Corrupt file?", m_name,
             m_version);
    return false;
  }
  if (m_version < kOldestVersion) {
    setCinematError(error, "Old streaming cinemat %s is version %d (newest is %d)", m_name, m_version,
             kVersion);
    return false;
  }
  if (!readBinary(stream, &frameCount) || !readBinary(stream, &framesPerSecond)) {
    setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
    return false;
  }
  consumed += 12;
  // The duration divides by the rate and frames are found by it: a cinematic needs a frame
  // and a finite, positive rate.
  if (frameCount < 1 || !(framesPerSecond > 0.0f) || !(framesPerSecond <= 1.0e6f)) {
    // The negated comparisons also catch a NaN rate, for which both are false, and the upper bound
    // catches infinity.
    setCinematError(error, "Could not load cinemat %s. Bad frame count (%d) or rate (%g).", m_name,
             frameCount, framesPerSecond);
    return false;
  }
  m_frameCount = frameCount;
  m_framesPerSecond = framesPerSecond;

  if (m_extra >= 1) {
    int32_t skipped = 0;
    if (!readBinary(stream, &skipped)) {
      setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
      return false;
    }
    consumed += 4;
    // Computed in 64 bits: 5000000 records of 520 bytes are 2600000000, more than an int holds,
    // and the next test refuses them. What passes fits the cast to int below.
    int64_t skipBytes = int64_t(skipped) * kSkippedRecordSize;
    if (skipped < 0 || skipBytes > 0x7FFFFFFF || !cinematBytesFit(stream, skipBytes)) {
      setCinematError(error, "Could not load cinemat %s. Bad skipped record count (%d).", m_name, skipped);
      return false;
    }
    for (int64_t i = 0; i < skipBytes; ++i) {
      if (stream.getChar() < 0) {
        setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
        return false;
      }
    }
    consumed += static_cast<int>(skipBytes);
  }
  // Version 8 has six floats once in the header, read here only to get past them. From version 9
  // on each frame starts with 24 bytes of its own, which is why m_frameSize starts at kOriginBytes
  // below.
  if (m_version == 8) {
    float origin[6];
    for (float& value : origin) {
      if (!readBinary(stream, &value)) {
        setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
        return false;
      }
    }
    consumed += kOriginBytes;
  }
  int32_t elementCount = 0;
  if (stream.read(m_roomMask, kRoomMaskBytes) != kRoomMaskBytes || !readBinary(stream, &elementCount)) {
    setCinematError(error, "Could not load cinemat %s. Truncated header.", m_name);
    return false;
  }
  consumed += kRoomMaskBytes + 4;
  if (elementCount <= 0) {
    setCinematError(error, "Could not load cinemat %s. No elements.", m_name);
    return false;
  }
  // Every element header takes at least 8 bytes (a name field and the part count).
  if (elementCount > kMaxElements || !cinematBytesFit(stream, int64_t(elementCount) * 8)) {
    setCinematError(error, "Could not load cinemat %s. Bad element count (%d).", m_name, elementCount);
    return false;
  }
  m_elements.n(elementCount);
  // A version 10 cinematic with an 88-byte camera and a 620-byte actor has frames of 24 + 88 + 620
  // = 732 bytes.
  m_frameSize = m_version >= 9 ? kOriginBytes : 0;
  m_hasCamera = false;
  for (int i = 0; i < elementCount; ++i) {
    // The element writes to a buffer of its own because its message becomes an argument of the one
    // below, and vsnprintf must not read from the buffer it is writing.
    char elementError[kCinematErrorSize];
    int before = stream.tell();
    if (!m_elements[i].loadHeaderBinary(stream, elementError)) {
      setCinematError(error, "Could not load cinemat %s.  %s", m_name, elementError);
      return false;
    }
    if (m_elements[i].m_type == CElement::eCamera) m_hasCamera = true;
    m_frameSize += m_elements[i].m_frameBytes;
    consumed += before >= 0 ? stream.tell() - before : 0;
  }
  m_headerSize = start >= 0 && stream.tell() >= 0 ? stream.tell() - start : consumed;
  return true;
}

bool CStreamingCinemat::hasUnboundElements() const {
  for (int i = 0; i < m_elements.n(); ++i)
    if (m_elements[i].m_type == CElement::eUnbound) return true;
  return false;
}

// ---- The cache ------------------------------------------------------------------------------

CStreamingCinemat* findStreamingCinemat(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < gStreamingCinematCount; ++i)
    if (gStreamingCinematList[i] && __qev_stricmp(gStreamingCinematList[i]->getName(), name) == 0)
      return gStreamingCinematList[i];
  return nullptr;
}

bool cacheStreamingCinemat(const char* name) {
  DynamicString why;
  return cacheStreamingCinemat(name, why);
}

bool cacheStreamingCinemat(const char* name, String& why) {
  why.empty();
  if (!name) return false;
  if (findStreamingCinemat(name)) return true;
  char reason[kCinematErrorSize];
  bool bOk = false;
  if (gStreamingCinematCount >= kMaxStreamingCinemats) {
    snprintf(reason, sizeof reason, "Streaming cinemat cache full.  (Size is %d)", gStreamingCinematCount);
    why = reason;
  } else {
    CStreamingCinemat* cinemat = new CStreamingCinemat;
    if (!cinemat) GTFO("Out of memory");
    // Loading also binds the elements, so the level has to be there already if the cinematic is to
    // be cued later.
    if (cinemat->load(name, reason)) {
      gStreamingCinematList[gStreamingCinematCount++] = cinemat;
      bOk = true;
    } else {
      cinemat->empty();
      delete cinemat;
      // A file that is there but cannot be read is damaged, not missing.
      char key[CStreamingCinemat::kNameSize];
      makeStreamingCinematName(key, name);
      SFileInfo info;
      info.setName(kCinematDirectory, key);
      if (getFileInfo(&info)) why.printf("%s (in %s\\%s)", reason, kCinematDirectory, key);
    }
  }
  if (!bOk) {
    // The caller sees only the result; the message is composed for the reporter.
    char message[2 * kCinematErrorSize];
    snprintf(message, sizeof message, "Can't cache cinemat '%s'.  %s", name, reason);
    reportCinematError("%s", message);
  }
  return bOk;
}

void resetStreamingCinematCache() {
  for (int i = 0; i < kMaxStreamingCinemats; ++i) {
    CStreamingCinemat* cinemat = gStreamingCinematList[i];
    if (cinemat) {
      cinemat->stop();
      cinemat->empty();
      delete cinemat;
    }
    gStreamingCinematList[i] = nullptr;
  }
  gStreamingCinematCount = 0;
}

void CStreamingCinemat::packageHandler__cin(int tag, const char* name, CInStream& stream) {
  char key[kNameSize];
  makeStreamingCinematName(key, name);
  // With the name already cached or the table full, the chunk is passed over without being read or
  // reported.
  if (findStreamingCinemat(key) || gStreamingCinematCount >= kMaxStreamingCinemats) return;
  CStreamingCinemat* cinemat = new CStreamingCinemat;
  if (!cinemat) GTFO("Out of memory");
  char error[kCinematErrorSize];
  // No file size is known here to check the promised frames against; cue makes that check when it
  // opens the file.
  if (!cinemat->loadHeader(stream, error, key)) GTFO("%s", error);
  gStreamingCinematList[gStreamingCinematCount++] = cinemat;
}
