/*
 * Plays cached cinematics from a read-ahead stream. cue opens the stream and seeks to the cursor,
 * isReadyToPlay tells when enough is buffered, and play takes over the camera and the actors. From
 * then on each game frame calls advance, which moves the cursor and seeks, and then apply, which
 * reads the pair of frames at that place into the elements, blends their roots and places them.
 * stop gives back what cue and play took, and advance calls it at the end. The cursor and the
 * stream have to move together through setCursor, because read takes whatever bytes the stream
 * stands on.
 */
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "core/RemoteHeap.h"
#include "core/math/EulerAngles.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "framework/cinematics/StreamingCinemat.h"
#include "game/actors/Actor.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "io/FileInfo.h"
#include "io/FixBytes.h"
#include "io/InStreamFileAsync.h"
#include "platform/Thread.h"
#include "render/Mini3D.h"
#include "sdk/os/OS.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

const float CStreamingCinemat::kStallTimeout = 10.0f;

namespace {

const int kPlaybackReasonSize = 256;
const float kStreamingCinematPi = 3.14159265358979f;
const float kStreamingCinematPollSeconds = 0.005f;
// Between two frames a camera that moves further than this, or turns further than this
// about any axis, cuts instead of gliding.
const float kCameraCutDistance = 1.0f;
const float kCameraCutAngle = kStreamingCinematPi / 6.0f;

CEulerAngles cinematRecordAngles(const CStreamingCinemat::SAngles16& angles) {
  // 32767 stands for pi, so 16384 is about 1.5708, a quarter turn.
  const float unit = kStreamingCinematPi / 32767.0f;
  return CEulerAngles(angles.pitch * unit, angles.heading * unit, angles.bank * unit);
}

bool readCinematRecord(CInStream& stream, CVector& position, CStreamingCinemat::SAngles16& angles) {
  // Three floats, three 16-bit angles and this filler are 12 + 6 + 2 = 20 bytes, kRecordSize.
  // Leaving the filler unread would shift the records after it.
  int16_t filler = 0;
  return readBinary(stream, &position.x) && readBinary(stream, &position.y) && readBinary(stream, &position.z) &&
         readBinary(stream, &angles.pitch) && readBinary(stream, &angles.heading) && readBinary(stream, &angles.bank) &&
         readBinary(stream, &filler);
}

bool skipCinematBytes(CInStream& stream, int count) {
  unsigned char scratch[64];
  while (count > 0) {
    int take = count < static_cast<int>(sizeof scratch) ? count : static_cast<int>(sizeof scratch);
    if (stream.read(scratch, take) != take) return false;
    count -= take;
  }
  return true;
}

CGameView* streamingCinematView() { return gGameViewList[0]; }

bool isCinematControlledActor(const CActor* actor) {
  return actor && (actor->getActorFlags() & CActorBase::kFlagCinematControl) != 0;
}

}  // namespace

// ---- Elements -------------------------------------------------------------------------------

void CStreamingCinemat::CElement::apply(const CVector& scale, const CVector& offset, float fraction, bool flag) {
  CEulerAngles a0 = cinematRecordAngles(m_root.angles);
  CEulerAngles a1 = cinematRecordAngles(m_nextRoot.angles);
  const CVector& p0 = m_root.position;
  const CVector& p1 = m_nextRoot.position;
  CVector position = p0 + (p1 - p0) * fraction;
  CEulerAngles angles = quat2euler_L2P(slerp(euler2quat_L2P(a0), euler2quat_L2P(a1), fraction));
  // Elements that jump between frames are shown where they were, not on the way.
  if ((p1 - p0).length() >= 1.0f) {
    // Position and angles fall back together, so the element stays put until the cursor reaches
    // the next frame. A move of exactly 1.0 counts as a jump here, while the camera cut in
    // CStreamingCinemat::apply needs more than that.
    position = p0;
    angles = a0;
  }
  position = CVector(position.x * scale.x + offset.x, position.y * scale.y + offset.y, position.z * scale.z + offset.z);
  switch (m_type) {
    case eCamera:
      if (CGameView* view = streamingCinematView()) view->applyStreamingCinemat(position, angles);
      break;
    case eSkinnedActor:
      if (CActor* actor = liveActor()) {
        // Only the root is blended. The bones take the current frame's records as they are, since
        // readFrameRecords skips the parts of the next frame.
        poseBones(*actor, scale);
        actor->warpToEulerAngles(position, angles);
      }
      break;
    case eActor:
      if (CActor* actor = liveActor()) actor->warpToEulerAngles(position, angles);
      break;
    case eBreaker:
      break;
    default:
      GTFO("Unknown streaming cinemat element type.");
  }
}

void CStreamingCinemat::CElement::poseBones(CActor& actor, const CVector& scale) {
  CDeformableModelInstance* model = actor.getDFMInstancePtr();
  if (!model) return;
  CSkeleton* skeleton = model->getModelPtr() && model->getModelPtr()->hasSkeleton() ? model->getSkeletonPtr() : nullptr;
  if (!skeleton) GTFO("Can't get skeleton for DFM %s\n", model->getModelName());
  // The home pose comes first because the loop sets only bones that have a matching part; the
  // others keep what this call leaves.
  model->poseToHome(nullptr);
  for (int p = 0; p < m_parts.n(); ++p) {
    SPart& part = m_parts[p];
    // The file's hint is tried first; a bone found by its hash is kept for next time.
    bool bHintFits = part.boneIndex >= 0 && part.boneIndex < skeleton->getBoneCount() &&
                     static_cast<uint32_t>(skeleton->getBone(part.boneIndex).m_nameHash) == part.boneNameHash;
    if (!bHintFits) {
      int found = skeleton->findBoneByNameHash(static_cast<int>(part.boneNameHash));
      if (found < 0) {
        REDTEXT("General", "Cannot match cinemat bone to %s bone on name hash %i\n", model->getModelName(),
                static_cast<int>(part.boneNameHash));
        continue;
      }
      part.boneIndex = found;
    }
    const CVector& at = part.position;
    model->setBoneOrgInBodySpace(part.boneIndex, CVector(at.x * scale.x, at.y * scale.y, at.z * scale.z));
    model->setBoneOrientInBodySpace(part.boneIndex, euler2quat_L2P(cinematRecordAngles(part.angles)));
  }
}

// ---- Positioning and reading ------------------------------------------------------------------

float CStreamingCinemat::getDuration() const {
  if (m_frameCount <= 0 || !(m_framesPerSecond > 0.0f)) return 0.0f;
  // The last frame starts at the duration: 301 frames at 30 per second span 300 steps, so 10
  // seconds.
  return static_cast<float>(m_frameCount - 1) / m_framesPerSecond;
}

int CStreamingCinemat::frameOfTime(float time) const {
  float frames = std::floor(time * m_framesPerSecond);
  // Negative times and NaN land on frame 0. The upper bound is tested as a float before the cast,
  // so a huge time cannot overflow the int. At 30 frames per second, 0.51 seconds is 15.3, so
  // frame 15.
  if (!(frames > 0.0f)) return 0;
  if (frames >= static_cast<float>(m_frameCount - 1)) return m_frameCount > 0 ? m_frameCount - 1 : 0;
  return static_cast<int>(frames);
}

void CStreamingCinemat::positionStream() {
  // Frames have one fixed size, so the position is plain arithmetic: a 1000-byte header and
  // 732-byte frames put frame 15 at 1000 + 10980 = 11980.
  if (m_stream) m_stream->seek(m_headerSize + m_frameSize * frameOfTime(m_cursor), 0);
}

void CStreamingCinemat::setCursor(float cursor) {
  m_cursor = cursor > 0.0f ? cursor : 0.0f;
  positionStream();
}

// Bit j of byte i belongs to room 8 * i + j, lowest bit first: 0x05 in byte 2 marks rooms 16 and
// 18. Rooms past the level's count are not looked up. A zero byte is passed over, so its eight
// rooms keep the flags they have.
void CStreamingCinemat::applyRoomMask() {
  const int rooms = gPortalSet.getRoomCount();
  for (int i = 0; i < kRoomMaskBytes && 8 * i < rooms; ++i) {
    if (m_roomMask[i] == 0) continue;
    for (int j = 0; j < 8 && 8 * i + j < rooms; ++j)
      gPortalSet.getRoom(8 * i + j)->m_bCinematicStreaming = (m_roomMask[i] >> j) & 1;
  }
}

// Reads one frame in file order: origins from version 9 on, then for each element the camera block
// if it is the camera, the root and the parts. For the next frame only origins and roots are kept;
// the rest still has to be consumed so that the total matches m_frameSize.
bool CStreamingCinemat::readFrameRecords(bool bCurrent) {
  CInStream& stream = *m_stream;
  if (m_version >= 9) {
    CVector* origin = bCurrent ? &m_origin[0] : &m_origin[2];
    for (int v = 0; v < 2; ++v)
      if (!readBinary(stream, &origin[v].x) || !readBinary(stream, &origin[v].y) || !readBinary(stream, &origin[v].z))
        return false;
  }
  for (int e = 0; e < m_elements.n(); ++e) {
    CElement& element = m_elements[e];
    if (element.m_type == CElement::eCamera) {
      if (bCurrent) {
        uint16_t focal = 0, filler = 0;
        if (!readBinary(stream, &focal) || !readBinary(stream, &filler)) return false;
        if (stream.read(m_roomMask, kRoomMaskBytes) != kRoomMaskBytes) return false;
        // Fixed point with 2048 for 1.0: 4096 gives 2.0, which apply turns into a focal length of
        // 36. The mask read above replaces the one from the header.
        m_frameFocal = focal / 2048.0f;
      } else if (!skipCinematBytes(stream, kCameraBytes)) {
        return false;
      }
    }
    SRoot& root = bCurrent ? element.m_root : element.m_nextRoot;
    if (!readCinematRecord(stream, root.position, root.angles)) return false;
    if (bCurrent) {
      for (int p = 0; p < element.m_parts.n(); ++p) {
        SPart& part = element.m_parts[p];
        if (!readCinematRecord(stream, part.position, part.angles)) return false;
      }
    } else if (!skipCinematBytes(stream, kRecordSize * element.m_parts.n())) {
      return false;
    }
  }
  return true;
}

int CStreamingCinemat::bytesNeededAhead() const {
  // The last frame has no next one: it is its own.
  return (frameOfTime(m_cursor) < m_frameCount - 1 ? 2 : 1) * m_frameSize;
}

bool CStreamingCinemat::read() {
  if (!m_stream) return false;
  m_stream->poll();
  // With 732-byte frames this asks for 1464 bytes, or 732 on the last frame. When it fails no
  // record has been touched, so the elements still hold what was read before.
  if (m_stream->getLookahead() < bytesNeededAhead()) {
    reportCinematError("WARNING!  Streaming fell behind for cinemat %s\n", m_name);
    return false;
  }
  // Both frames are buffered: the reads below cannot come up short.
  if (!readFrameRecords(true)) return false;
  if (frameOfTime(m_cursor) < m_frameCount - 1) return readFrameRecords(false);
  // With the next frame equal to the current one, blending leaves the roots in place whatever the
  // fraction.
  for (int e = 0; e < m_elements.n(); ++e) m_elements[e].m_nextRoot = m_elements[e].m_root;
  m_origin[2] = m_origin[0];
  m_origin[3] = m_origin[1];
  return true;
}

// ---- Cue, play, stop --------------------------------------------------------------------------

bool CStreamingCinemat::cue(float cursor, char* error) {
  // Unbound elements have nowhere to go: the cinematic was cached before the level.
  if (hasUnboundElements()) {
    snprintf(error, kPlaybackReasonSize, "It was cached while no level was loaded");
    return false;
  }
  m_state = eCued;
  if (!m_stream) {
    SFileInfo info;
    info.setName(kCinematDirectory, m_name);
    // The flag is lifted for this one lookup, and only with a staging area. It is restored before
    // the result is tested, so no exit below leaves it changed.
    uint8_t savedNoDisk = gShouldNotHitTheDisk;
    if (gUseStagingArea) gShouldNotHitTheDisk = 0;
    bool bFound = getFileInfo(&info);
    gShouldNotHitTheDisk = savedNoDisk;
    if (!bFound) GTFO("Couldn't get file info when cueing up %s", m_name);
    // Frames are found by seeking to a computed byte, which works only if the stored bytes are the
    // frames themselves.
    if (info.compression != 0) GTFO("Streaming cinemats cannot be compressed");
    // The header may have come from a package: the file must still hold every frame, or
    // playback would wait for bytes that never come.
    if (int64_t(m_headerSize) + int64_t(m_frameCount) * m_frameSize > info.uncompressedSize) {
      m_state = eIdle;
      snprintf(error, kPlaybackReasonSize, "The file holds fewer than its %d frames", m_frameCount);
      return false;
    }
    m_stream = new CInStreamFileAsync;
    if (!m_stream) GTFO("Out of memory");
    int bufferSize = info.size < kStreamingCinematInputBufferSize ? info.size : kStreamingCinematInputBufferSize;
    m_buffer = streamBuffer ? streamBufferHeap.allocMemory(bufferSize) : 0;
    if (!m_stream->open(info, bufferSize, m_buffer ? reinterpret_cast<void*>(m_buffer) : nullptr, m_frameSize + 1) ||
        !m_stream->ok())
      GTFO("Couldn't open file when cueing up %s", m_name);
  }
  applyRoomMask();
  for (int e = 0; e < m_elements.n(); ++e)
    if (CActor* actor = m_elements[e].liveActor())
      if (isCinematControlledActor(actor)) actor->prepareRender(true);
  if (m_sound) m_soundInstance = m_sound.prepare(nullptr, nullptr, 0, false, 0.0f);
  setCursor(cursor);
  return true;
}

int CStreamingCinemat::isReadyToPlay(char* reason) {
  if (m_state == eIdle || !m_stream) {
    snprintf(reason, kPlaybackReasonSize, "The cinemat was never cued");
    return -1;
  }
  if (m_state == ePlaying) {
    snprintf(reason, kPlaybackReasonSize, "The cinemat is already playing");
    return -1;
  }
  m_stream->poll();
  if (m_stream->getLookahead() < bytesNeededAhead()) {
    snprintf(reason, kPlaybackReasonSize,
             "The data has not been read from disk yet.  You didn't cue the cinemat far enough in advance.");
    return 0;
  }
  return 1;
}

int CStreamingCinemat::waitUntilReadyToPlay(char* reason) {
  const OSTime start = OSGetTime();
  const OSTime limit = static_cast<OSTime>(kStallTimeout * static_cast<float>(OS_TIMER_CLOCK));
  for (;;) {
    int ready = isReadyToPlay(reason);
    if (ready != 0) return ready;
    // play treats this 0 and the -1 of a timeout alike: neither starts the cinematic.
    if (gtfoCalled && gQuitFlag) return 0;
    // A disc that never delivers must not hold the game for ever.
    if (OSGetTime() - start >= limit) {
      snprintf(reason, kPlaybackReasonSize, "Timed out after %g seconds waiting for the data from disk", kStallTimeout);
      return -1;
    }
    sleepThread(kStreamingCinematPollSeconds);
  }
}

bool CStreamingCinemat::play(bool flag, char* reason) {
  int ready = isReadyToPlay(reason);
  if (ready < 0) {
    reportCinematError("**ERROR** Can't start playing cinemat '%s'.  %s\n", m_name, reason);
    return false;
  }
  if (ready == 0) {
    reportCinematError("**WARNING** Not really ready to play cinemat '%s', stalling.  %s\n", m_name, reason);
    if (waitUntilReadyToPlay(reason) <= 0) {
      reportCinematError("**ERROR** Can't start playing cinemat '%s'.  %s\n", m_name, reason);
      return false;
    }
  }
  m_state = ePlaying;
  // -1 means no value yet. Without a camera or a view, stop then leaves the focal length alone,
  // and apply does not touch the zoom until a camera frame has been read.
  m_savedFocalLength = -1.0f;
  m_frameFocal = -1.0f;
  CGameView* view = streamingCinematView();
  for (int e = 0; e < m_elements.n(); ++e) {
    if (m_elements[e].m_type != CElement::eCamera) continue;
    if (view) {
      m_savedFocalLength = view->m_fFocalLength;
      view->m_bCinematic = true;
    }
    gPortalSet.m_bCinematicStreaming = 1;
    break;
  }
  // Control has to be taken before the first apply, which passes over a bound actor whose control
  // flag is not set.
  for (int e = 0; e < m_elements.n(); ++e)
    if (CActor* actor = m_elements[e].liveActor()) actor->beginCinematControl();
  read();
  if (m_soundInstance) m_soundInstance.pause(false);
  CMini3D::suspendManagedTextureCacheIO(true);
  // Lets stop lift the suspension once, and not lift one this cinematic never made.
  m_textureIOSuspended = true;
  return true;
}

// May be called in any state and more than once. The camera, rooms and actors are given back only
// from ePlaying; stream, buffer and texture suspension each have their own test, so a cinematic
// that was only cued releases what it holds.
void CStreamingCinemat::stop() {
  if (m_state == ePlaying) {
    CGameView* view = streamingCinematView();
    if (view) {
      if (m_savedFocalLength != -1.0f) view->m_fFocalLength = m_savedFocalLength;
      view->m_eZoomMethod = eZoomFit;
      if (m_hasCamera) view->m_bCinematic = false;
    }
    gPortalSet.m_bCinematicStreaming = 0;
    // All rooms are cleared, not just those in m_roomMask, because camera frames replace the mask
    // during playback.
    for (int r = 0; r < gPortalSet.getRoomCount(); ++r) gPortalSet.getRoom(r)->m_bCinematicStreaming = 0;
    for (int e = 0; e < m_elements.n(); ++e)
      if (CActor* actor = m_elements[e].liveActor())
        if (isCinematControlledActor(actor)) actor->endCinematControl();
  }
  if (m_textureIOSuspended) {
    CMini3D::suspendManagedTextureCacheIO(false);
    m_textureIOSuspended = false;
  }
  m_state = eIdle;
  // The stream is closed before its buffer is freed, since it was opened on that block.
  if (m_stream) {
    m_stream->close();
    delete m_stream;
    m_stream = nullptr;
  }
  if (m_buffer) {
    streamBufferHeap.freeMemory(m_buffer);
    m_buffer = 0;
  }
  if (m_soundInstance) m_soundInstance.stop(false, false);
}

// ---- Every frame ------------------------------------------------------------------------------

void CStreamingCinemat::advance(float dt) {
  float t = m_cursor + dt;
  // The audio track sets the time while it plays; once it has ended (or was never heard)
  // the frame time carries the cinematic on to its end.
  if (m_soundInstance.isActive()) {
    float audio = m_soundInstance.getPlaybackTime();
    if (audio >= 0.0f) t = audio;
  }
  // A single frame has a duration of 0 and ends on its first advance; a NaN time ends the
  // cinematic too.
  if (!(t < getDuration())) {
    m_cursor = getDuration();
    stop();
    return;
  }
  // Seeks even when the frame stays the same, because the last read left the stream beyond it.
  setCursor(t);
}

void CStreamingCinemat::apply() {
  const int frame = frameOfTime(m_cursor);
  const bool bLast = frame >= m_frameCount - 1;
  read();
  CGameView* view = streamingCinematView();
  if (m_frameFocal >= 0.0f && view) {
    view->m_eZoomMethod = eZoomHorizontal;
    view->m_fFocalLength = 18.0f * m_frameFocal;
  }
  applyRoomMask();
  float frames = m_cursor * m_framesPerSecond;
  float fraction = frames - std::floor(frames);
  if (!(fraction > 0.0f)) fraction = 0.0f;
  for (int e = 0; e < m_elements.n(); ++e) {
    const CElement& element = m_elements[e];
    if (element.m_type != CElement::eCamera) continue;
    // wrapPi keeps a turn across the half circle small: from 179 to -179 degrees counts as 2, not
    // 358, and stays under the 30-degree limit. A cut zeroes the fraction for all elements, so the
    // actors hold their frame along with the camera.
    CEulerAngles turn = cinematRecordAngles(element.m_nextRoot.angles) - cinematRecordAngles(element.m_root.angles);
    if ((element.m_nextRoot.position - element.m_root.position).length() > kCameraCutDistance ||
        std::fabs(wrapPi(turn.pitch)) > kCameraCutAngle || std::fabs(wrapPi(turn.heading)) > kCameraCutAngle ||
        std::fabs(wrapPi(turn.bank)) > kCameraCutAngle)
      fraction = 0.0f;
  }
  const CVector scale(1.0f, 1.0f, 1.0f);
  const CVector offset(0.0f, 0.0f, 0.0f);
  for (int e = 0; e < m_elements.n(); ++e) {
    CElement& element = m_elements[e];
    CActor* actor = element.liveActor();
    // An element without a live actor goes through too, which covers the camera; a bound actor
    // that is not under cinematic control is left alone.
    if (!actor || isCinematControlledActor(actor)) element.apply(scale, offset, fraction, false);
  }
  // A second pass, so that the actors are told only after all elements have been placed.
  for (int e = 0; e < m_elements.n(); ++e)
    if (CActor* actor = m_elements[e].liveActor())
      if (isCinematControlledActor(actor)) actor->onCinematApplied(bLast);
  // A gap between subtitles has no text to show: the one shown runs out by its duration.
  if (m_subtitles.getSet() && m_subtitles.update(m_cursor) && gGameBase) {
    float fDuration = 0.0f;
    if (const char* text = m_subtitles.getCurrentText(&fDuration)) gGameBase->setSubtitle(text, fDuration);
  }
}

void processStreamingCinemats(float dt) {
  for (int i = 0; i < gStreamingCinematCount; ++i) {
    CStreamingCinemat* cinemat = gStreamingCinematList[i];
    if (cinemat && cinemat->isPlaying()) cinemat->advance(dt);
  }
}

void applyStreamingCinemats() {
  for (int i = 0; i < gStreamingCinematCount; ++i) {
    CStreamingCinemat* cinemat = gStreamingCinematList[i];
    if (cinemat && cinemat->isPlaying()) cinemat->apply();
  }
}

// Cued cinematics are stopped as well, which frees their streams and buffers; all of them stay
// cached.
void stopStreamingCinemats() {
  for (int i = 0; i < gStreamingCinematCount; ++i) {
    CStreamingCinemat* cinemat = gStreamingCinematList[i];
    if (cinemat && cinemat->getState() != CStreamingCinemat::eIdle) cinemat->stop();
  }
}

// Nothing is printed, so callers learn of a failure only through return values and reason buffers.
void reportCinematError(const char* format, ...) {
  // The module's diagnostics are silent on this platform.
  (void)format;
}
