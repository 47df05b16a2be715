// A recording is "GXRR", a version word, then records: a kind byte and its fields, all
// little-endian. Textures and palettes carry the bytes their samples can reach.
#include "sdk/gx/GXRasterRecord.h"

#include "sdk/gx/GXPicture.h"
#include "sdk/gx/GXRaster.h"
#include "sdk/gx/GXTexSample.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace gxraster {

// True only between a successful start in GXHostRecordRaster and the next call of that function.
// The record functions below don't test it, and putBytes writes to s_poRecording as it stands, so
// a caller has to test this flag first.
bool g_bRecording = false;

}  // namespace gxraster

namespace {

// putU32 writes the low byte first, so the file begins with the bytes 47 58 52 52, which read as
// G, X, R, R.
const uint32_t kRecordingMagic = 0x52525847;  // "GXRR"
// Raise it whenever a record's fields or an ERecord value change, as check takes no other version
// and nothing converts an older one. The message in check spells the number out and has to follow.
const uint32_t kRecordingVersion = 2;
// The texture copies' memories a replay keeps apart, each the size of a copy of the whole
// frame buffer in 32-bit texels; the copies into further memories share the last.
const int kReplayCopyMemories = 16;
// 1,351,680 bytes. It is also the stride between the slots of m_vecCopyTarget, so with 16 memories
// and the shared one a replay holds 17 of them, 22,978,560 bytes.
const size_t kCopyMemoryBytes = size_t(640) * 528 * 4;

// These values are the kind bytes in the file, from 0 for kRecordInit to 10 for kRecordCopy, so a
// new kind goes just before kRecordKinds, which is never written. It needs a case in both check
// and replay, whose default takes whatever is left to be a copy.
enum ERecord : uint8_t {
  kRecordInit, kRecordState, kRecordViewport, kRecordProjection, kRecordMatrix, kRecordFog, kRecordTexObj,
  kRecordTlut, kRecordLight, kRecordDraw, kRecordCopy, kRecordKinds
};

FILE* s_poRecording = nullptr;
std::string s_oRecordingPath;
// The host's reason for the first write of the recording that failed (0: none). A run's
// recording is hundreds of megabytes: a full disc must stop the run, not cut it silently.
int s_nRecordingError = 0;

// After the first failure all later bytes are dropped, so the error kept is the first one and
// nothing is written after a gap. A size of 0 returns before data is looked at, as for a palette
// without entries.
void putBytes(const void* data, size_t size) {
  if (size == 0 || s_nRecordingError != 0) return;
  // errno may still be 0 after a short write, and 0 here means no failure, so EIO stands in for
  // it.
  if (fwrite(data, 1, size, s_poRecording) != size) s_nRecordingError = errno != 0 ? errno : EIO;
}

// Keeps the low 8 bits only: values that may pass 255, such as sizes and counts, go through
// putU32.
void putU8(uint32_t v) {
  uint8_t b = static_cast<uint8_t>(v);
  putBytes(&b, 1);
}

void putU32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  putBytes(b, 4);
}

// Where the game's memory was: only told apart, never read.
void putAddress(const void* address) {
  // Widened to 64 bits first, so a host with 32-bit pointers writes the same eight bytes and
  // SRecordReader::u64 can read either.
  const uint64_t v = reinterpret_cast<uintptr_t>(address);
  putU32(static_cast<uint32_t>(v));
  putU32(static_cast<uint32_t>(v >> 32));
}

void putFloats(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t u;
    // The bits are copied, not converted, so a negative zero or a NaN comes back from the file
    // exactly as it was drawn with.
    memcpy(&u, &values[i], sizeof u);
    putU32(u);
  }
}

// Reading: a cursor over the bytes that fails, and stays failed, at the first read past
// their end.
struct SRecordReader {
  const uint8_t* poAt;
  const uint8_t* poEnd;
  bool bShort;

  bool has(size_t n) {
    // The bytes left are compared with n, rather than poAt + n with poEnd, so a huge size from a
    // damaged file can't carry the pointer past its range. Once bShort is set even a request for 0
    // bytes fails.
    if (bShort || size_t(poEnd - poAt) < n) bShort = true;
    return !bShort;
  }
  // A failed read gives 0 and leaves the cursor where it is. A caller may therefore read a whole
  // record and look at bShort once at its end, as check does.
  uint32_t u8() { return has(1) ? *poAt++ : 0; }
  uint32_t u32() {
    if (!has(4)) return 0;
    uint32_t v = uint32_t(poAt[0]) | uint32_t(poAt[1]) << 8 | uint32_t(poAt[2]) << 16 | uint32_t(poAt[3]) << 24;
    poAt += 4;
    return v;
  }
  uint64_t u64() {
    // The low half is read in a statement of its own: the operands of | may be evaluated in either
    // order, and two reads in one expression could swap the halves.
    const uint64_t low = u32();
    return low | uint64_t(u32()) << 32;
  }
  float f32() {
    uint32_t u = u32();
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
  }
  void floats(float* out, int count) {
    const uint8_t* at = bytes(size_t(count) * 4);
    if (at == nullptr) {
      // The caller's array is filled even when the bytes run out, so check can compare the values
      // before it looks at bShort.
      std::fill_n(out, count, 0.0f);
      return;
    }
    gxraster::littleEndianFloats(at, out, count);
  }
  // Gives a pointer into the recording itself, not a copy, so it lasts only as long as the
  // recording's bytes and may have any alignment. Asked for 0 bytes at the very end it still gives
  // a non-null pointer, so an empty palette in the last record is not taken for a failure.
  const uint8_t* bytes(size_t n) {
    if (!has(n)) return nullptr;
    const uint8_t* at = poAt;
    poAt += n;
    return at;
  }
};

// The arguments of a state call as the calls' checks let them through: the rasteriser
// indexes its tables with some of them.
bool stateCallAccepted(uint32_t call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  switch (call) {
    case kGXCallSetDispCopySrc: case kGXCallSetTexCopySrc: case kGXCallSetTexCopyDst:
      return a <= 0xFFFF && b <= 0xFFFF && c <= 0xFFFF && d <= 0xFFFF;
    case kGXCallSetScissor: return a <= 4096 && b <= 4096 && c <= 4096 && d <= 4096;
    case kGXCallSetScissorBoxOffset:
      // The offsets are signed but travel as unsigned words: 0xFFFFF000 reads as -4096 and passes,
      // 0xFFFFEFFF reads as -4097 and does not.
      return int32_t(a) >= -4096 && int32_t(a) <= 4096 && int32_t(b) >= -4096 && int32_t(b) <= 4096;
    case kGXCallSetCurrentMtx: return a < 10;
    case kGXCallSetVtxDesc: return a < GX_VA_MAX_ATTR || a == GX_VA_NULL;
    case kGXCallSetVtxAttrFmt: return a < GX_MAX_VTXFMT && b < GX_VA_MAX_ATTR;
    // A count, so the maximum itself is allowed; the coordinate in the next case is an index and
    // must stay below it.
    case kGXCallSetNumTexGens: return a <= GX_MAX_TEXCOORD;
    case kGXCallSetTexCoordGen: return a < GX_MAX_TEXCOORD && d <= GX_IDENTITY;
    case kGXCallSetNumTevStages: return a >= 1 && a <= GX_MAX_TEVSTAGE;
    case kGXCallSetTevOrder: case kGXCallSetTevColorIn: case kGXCallSetTevAlphaIn: case kGXCallSetTevColorOp:
    case kGXCallSetTevAlphaOp: case kGXCallSetTevKColorSel: case kGXCallSetTevKAlphaSel: case kGXCallSetTevSwapMode:
      return a < GX_MAX_TEVSTAGE;
    // The state calls without a case of their own pass with whatever arguments they carry. A new
    // call whose argument indexes a table needs its own case above.
    default: return call < kGXFirstNonStateCall;
  }
}

// A texture record's fields up to its bytes (the size, which the object holds in 16 bits,
// is given apart, to be checked first).
void readTexObj(SRecordReader& in, GXTexObj& obj, uint32_t& map, uint32_t& width, uint32_t& height, uint32_t& bytes,
                uint64_t& address) {
  // The fields are read in the order recordTexObj writes them, and check and replay both come
  // through here, so a changed field has to change in two places only. A record cut short leaves
  // zeros, which check then refuses by bShort.
  memset(&obj, 0, sizeof obj);
  map = in.u8();
  width = in.u32();
  height = in.u32();
  obj.format = in.u32();
  obj.wrapS = in.u32();
  obj.wrapT = in.u32();
  obj.mipmap = static_cast<GXBool>(in.u32() != 0);
  obj.tlut = in.u32();
  obj.minFilter = in.u32();
  obj.magFilter = in.u32();
  obj.minLod = in.f32();
  obj.maxLod = in.f32();
  obj.lodBias = in.f32();
  address = in.u64();
  bytes = in.u32();
}

// Where a texture's or palette's bytes lie in the recording.
struct SBlob {
  size_t nAt, nBytes;
};

// Each blob's place, or that of the first blob of the same bytes. The game loads a texture
// from the same memory many times a frame, and its rasteriser finds the decoding it made
// the first time by that memory and those bytes; each load's bytes are recorded apart, so
// were they sampled where they lie, every load would be decoded anew.
std::vector<size_t> firstOfAlike(const uint8_t* data, const std::vector<SBlob>& blobs) {
  std::vector<size_t> places(blobs.size());
  std::unordered_map<uint64_t, std::vector<size_t>> seen;  // by their bytes' hash: the blobs met first
  for (size_t i = 0; i < blobs.size(); ++i) {
    const SBlob& blob = blobs[i];
    places[i] = blob.nAt;
    // Mixing in the length only spreads the keys. Different blobs may still meet under one key, so
    // each key has a list and the bytes themselves decide.
    std::vector<size_t>& alike = seen[gxraster::bytesHash(data + blob.nAt, blob.nBytes) ^ blob.nBytes];
    for (size_t first : alike) {
      if (blobs[first].nBytes == blob.nBytes && memcmp(data + blobs[first].nAt, data + blob.nAt, blob.nBytes) == 0) {
        places[i] = blobs[first].nAt;
        break;
      }
    }
    // Only the first blob of its kind joins the list. With the same 32 bytes at 100, 900 and 1700,
    // the list holds the first blob alone and all three places come out as 100.
    if (places[i] == blob.nAt) alike.push_back(i);
  }
  return places;
}

// The game's memories that texture copies wrote, in the order first written, as many as
// a replay keeps apart.
struct SCopyMemories {
  std::vector<uint64_t> vecAddresses;
  void note(uint64_t address) {
    // Addresses past the first 16 are not noted, so copyMemoryOf gives -1 for them and their
    // copies go to the shared slot.
    if (vecAddresses.size() < size_t(kReplayCopyMemories) &&
        std::find(vecAddresses.begin(), vecAddresses.end(), address) == vecAddresses.end()) {
      vecAddresses.push_back(address);
    }
  }
};

bool textureFormatKnown(uint32_t format) {
  return format <= GX_TF_RGBA8 || format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2 ||
         format == GX_TF_CMPR;
}

}  // namespace

namespace gxraster {

void recordInit() { putU8(kRecordInit); }

// path and reason are set only when it returns true. The error is kept, so later calls go on
// returning true until GXHostRecordRaster closes the recording.
bool recordingFailed(std::string& path, std::string& reason) {
  if (s_poRecording == nullptr) return false;
  // Once a frame: a file that takes the opening but not the bytes shows at once.
  if (s_nRecordingError == 0 && fflush(s_poRecording) != 0) s_nRecordingError = errno != 0 ? errno : EIO;
  if (s_nRecordingError == 0) return false;
  path = s_oRecordingPath;
  reason = strerror(s_nRecordingError);
  return true;
}

void recordState(EGXCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // check refuses a state record with such a call, and with it the whole recording, so none may be
  // written.
  if (call >= kGXFirstNonStateCall) return;
  putU8(kRecordState);
  putU8(call);
  putU32(a);
  putU32(b);
  putU32(c);
  putU32(d);
}

void recordViewport(const float values[6]) {
  putU8(kRecordViewport);
  putFloats(values, 6);
}

void recordProjection(const Mtx44 matrix, GXProjectionType type) {
  putU8(kRecordProjection);
  putU8(type);
  putFloats(&matrix[0][0], 16);
}

// kind is 0 for a position matrix, 1 for a normal matrix and 2 for a texture matrix, as replay
// tells them apart. type is written for all three to keep the record one size, but replay uses it
// only for 2.
void recordMatrix(int kind, const Mtx matrix, uint32_t id, GXTexMtxType type) {
  putU8(kRecordMatrix);
  putU8(static_cast<uint32_t>(kind));
  putU8(id);
  putU8(type);
  putFloats(&matrix[0][0], 12);
}

void recordFog(GXFogType type, const float values[4], GXColor color) {
  putU8(kRecordFog);
  putU8(type);
  putFloats(values, 4);
  const uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
  putBytes(rgba, 4);
}

void recordTexObj(const GXTexObj& obj, GXTexMapID map) {
  putU8(kRecordTexObj);
  putU8(map);
  putU32(obj.width);
  putU32(obj.height);
  // The mipmap flag is brought down to 0 or 1, and each field takes a full word whatever its size
  // in the object.
  const uint32_t fields[7] = {obj.format, obj.wrapS,     obj.wrapT,    obj.mipmap != 0 ? 1u : 0u,
                              obj.tlut,   obj.minFilter, obj.magFilter};
  for (uint32_t field : fields) putU32(field);
  const float lods[3] = {obj.minLod, obj.maxLod, obj.lodBias};
  putFloats(lods, 3);
  putAddress(obj.image);
  uint32_t bytes = sampledTextureBytes(obj);
  putU32(bytes);
  // Queued copies may still owe this memory their pixels. Without the wait, the bytes recorded
  // could be those from before a copy that the game had already asked for.
  waitForCopiesInto(obj.image, bytes);
  putBytes(obj.image, bytes);
}

void recordTlut(const GXTlutObj& tlut, uint32_t slot) {
  putU8(kRecordTlut);
  putU32(slot);
  putU32(tlut.format);
  putU32(tlut.entries);
  waitForCopiesInto(tlut.lut, size_t(tlut.entries) * 2);
  putBytes(tlut.lut, size_t(tlut.entries) * 2);
}

void recordLight(const GXLightObj& light, int n) {
  putU8(kRecordLight);
  putU32(static_cast<uint32_t>(n));
  const uint8_t rgba[4] = {light.color.r, light.color.g, light.color.b, light.color.a};
  putBytes(rgba, 4);
  // replay takes these back by position, v[0] for a0 up to v[11] for nz, so the order must stay
  // the same in both.
  const float values[12] = {light.a0, light.a1, light.a2, light.k0, light.k1, light.k2,
                            light.px, light.py, light.pz, light.nx, light.ny, light.nz};
  putFloats(values, 12);
}

void recordDraw(uint8_t primitive, const float* vertices, int count) {
  putU8(kRecordDraw);
  putU8(primitive);
  putU32(static_cast<uint32_t>(count));
  // vertices holds kRecordedVertexFloats floats for each of count vertices, and check accepts at
  // most 65535 vertices in one record.
  putFloats(vertices, count * kRecordedVertexFloats);
}

void recordCopy(bool display, bool clear, const void* destination) {
  putU8(kRecordCopy);
  putU8(display ? 1 : 0);
  putU8(clear ? 1 : 0);
  // Only a texture copy has a destination worth telling apart. check and replay read the address
  // under the same condition, or every later record would be read from the wrong byte.
  if (!display) putAddress(destination);
}

}  // namespace gxraster

// Ends the recording in progress, if there is one, then starts a new one at path, or none when
// path is null. If the old one could not be written whole it returns false and starts nothing, so
// that the failure is not lost behind the new recording.
bool GXHostRecordRaster(const char* path, std::string& error) {
  bool bClosed = true;
  if (s_poRecording != nullptr) {
    // fclose writes out what is still buffered, so a full disc may show only here. The stream is
    // gone even when it fails, which is why s_poRecording is cleared either way.
    bClosed = fclose(s_poRecording) == 0 && s_nRecordingError == 0;
    const int reason = s_nRecordingError != 0 ? s_nRecordingError : errno;
    if (!bClosed) error = std::string("its records could not be written: ") + strerror(reason);
    s_poRecording = nullptr;
  }
  // Cleared before the new header is written: an error left from the last recording would make
  // putBytes drop everything.
  s_nRecordingError = 0;
  gxraster::g_bRecording = false;
  if (path == nullptr || !bClosed) return bClosed;
  s_poRecording = fopen(path, "wb");
  if (s_poRecording == nullptr) {
    error = std::string("cannot write ") + path + ": " + strerror(errno);
    return false;
  }
  s_oRecordingPath = path;
  gxraster::checkWritesAtExit();
  putU32(kRecordingMagic);
  putU32(kRecordingVersion);
  // Set after the magic and version are in, so no record can come before them.
  gxraster::g_bRecording = true;
  GXHostSetDrawing(true);
  return true;
}

// Walks the whole recording without drawing and stops at the first record that is short or out of
// range. replay tests nothing again, so each limit its calls rely on has to be kept here. The
// members are set only at the end, once every record has passed.
bool CGXRasterRecording::check(std::string& error) {
  const uint8_t* data = m_poBytes.get();
  SRecordReader in{data, data + m_nBytes, false};
  if (in.u32() != kRecordingMagic || in.u32() != kRecordingVersion) {
    error = "not a rasteriser recording of version 2";
    return false;
  }
  std::vector<SBlob> blobs;
  SCopyMemories copyMemories;
  int copies = 0, draws = 0, vertices = 0;
  while (in.poAt < in.poEnd) {
    size_t offset = size_t(in.poAt - data);
    uint32_t kind = in.u8();
    bool accepted = true;
    switch (kind) {
      case kRecordInit: break;
      case kRecordState: {
        // The declarators are evaluated from left to right, which keeps the reads in file order;
        // as arguments of one call they could come in another.
        uint32_t call = in.u8(), a = in.u32(), b = in.u32(), c = in.u32(), d = in.u32();
        accepted = stateCallAccepted(call, a, b, c, d);
        break;
      }
      case kRecordViewport: in.bytes(6 * 4); break;
      case kRecordProjection: accepted = in.u8() <= GX_ORTHOGRAPHIC && in.bytes(16 * 4) != nullptr; break;
      case kRecordMatrix: {
        uint32_t which = in.u8(), id = in.u8(), type = in.u8();
        accepted = which <= 2 && id < 10 && type <= GX_MTX2x4 && in.bytes(12 * 4) != nullptr;
        break;
      }
      case kRecordFog: {
        // As GXSetFog lets it through.
        uint32_t type = in.u8();
        float values[4];
        in.floats(values, 4);
        // Fog other than GX_FOG_NONE needs a far value above the near one and an end that differs
        // from the start; the values are stored as start, end, near, far.
        accepted = type <= GX_FOG_LIN && in.bytes(4) != nullptr &&
                   (type == GX_FOG_NONE || !(values[3] <= values[2] || values[1] == values[0]));
        break;
      }
      case kRecordTexObj: {
        GXTexObj obj;
        uint32_t map = 0, width = 0, height = 0, bytes = 0;
        uint64_t address = 0;
        readTexObj(in, obj, map, width, height, bytes, address);
        accepted = map < GX_MAX_TEXMAP && width >= 1 && width <= 1024 && height >= 1 && height <= 1024 &&
                   textureFormatKnown(obj.format) && obj.wrapS <= GX_MIRROR && obj.wrapT <= GX_MIRROR &&
                   obj.minFilter <= GX_LIN_MIP_LIN && obj.magFilter <= GX_LIN_MIP_LIN;
        if (accepted) {
          // Narrowed only after the range test: a width of 65537 would become 1 here and pass.
          // Both sizes must be in the object before sampledTextureBytes is asked about it.
          obj.width = static_cast<uint16_t>(width);
          obj.height = static_cast<uint16_t>(height);
          // Exactly what samples can reach, or the replay would read past the bytes kept.
          accepted = bytes == gxraster::sampledTextureBytes(obj);
        }
        const uint8_t* at = accepted ? in.bytes(bytes) : nullptr;
        // Each accepted texture or palette record adds exactly one blob, even an empty one. replay
        // counts through them in the same order, so a record that skipped this would give all
        // later ones the wrong bytes.
        if (at != nullptr) blobs.push_back(SBlob{size_t(at - data), bytes});
        accepted = accepted && at != nullptr;
        break;
      }
      case kRecordTlut: {
        uint32_t slot = in.u32(), format = in.u32(), entries = in.u32();
        accepted = slot < GX_MAX_TLUT && format <= GX_TL_RGB5A3 && entries <= 16384;
        const uint8_t* at = accepted ? in.bytes(size_t(entries) * 2) : nullptr;
        if (at != nullptr) blobs.push_back(SBlob{size_t(at - data), size_t(entries) * 2});
        accepted = accepted && at != nullptr;
        break;
      }
      // The colour's 4 bytes and 12 floats make 52 bytes after the light's index.
      case kRecordLight: accepted = in.u32() < 8 && in.bytes(4 + 12 * 4) != nullptr; break;
      case kRecordDraw: {
        in.u8();
        uint32_t count = in.u32();
        accepted = count <= 0xFFFF && in.bytes(size_t(count) * gxraster::kRecordedVertexFloats * 4) != nullptr;
        if (accepted) {
          ++draws;
          vertices += static_cast<int>(count);
        }
        break;
      }
      case kRecordCopy: {
        uint32_t display = in.u8(), clear = in.u8();
        accepted = display <= 1 && clear <= 1;
        // Only display copies are counted, so the total is one for each picture copied out;
        // texture copies are noted by address instead.
        copies += display == 1;
        if (display == 0) copyMemories.note(in.u64());
        break;
      }
      default: accepted = false; break;
    }
    // Tested before accepted, because missing fields read as 0 and often fail the range tests too:
    // a texture cut off before its width has width 0, and should be reported as cut short, not as
    // a wrong record.
    if (in.bShort) {
      error = "the recording is cut short in the record at byte " + std::to_string(offset);
      return false;
    }
    if (!accepted) {
      error = "record " + std::to_string(kind) + " at byte " + std::to_string(offset) + " is not one this stand-in writes";
      return false;
    }
  }
  // The blobs are compared only now, when every one is known to lie inside the data.
  m_vecBlobs = firstOfAlike(data, blobs);
  m_vecCopyMemories = std::move(copyMemories.vecAddresses);
  m_nDisplayCopies = copies;
  m_nDraws = draws;
  m_nVertices = vertices;
  return true;
}

void CGXRasterRecording::letGo() {
  m_poBytes.reset();
  m_nBytes = 0;
  m_vecBlobs.clear();
  m_vecCopyMemories.clear();
  m_nDisplayCopies = m_nDraws = m_nVertices = 0;
}

bool CGXRasterRecording::hold(size_t size, std::string& error) {
  // The old recording goes first, so the two never take memory together; after a failure here the
  // object is empty.
  letGo();
  // malloc(0) may give null, which would look like a lack of memory, so an empty recording gets
  // one byte. check then refuses it for its missing header.
  m_poBytes.reset(static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1)));
  if (!m_poBytes) {
    error = "no memory for a recording of " + std::to_string(size) + " bytes";
    return false;
  }
  m_nBytes = size;
  return true;
}

// Bytes that fail the check are let go of, so once parse or load has returned, bytes still held
// are bytes that passed. replay relies on it.
bool CGXRasterRecording::keepIfWhole(std::string& error) {
  if (check(error)) return true;
  letGo();
  return false;
}

// Works on its own copy, so data may be freed as soon as this returns.
bool CGXRasterRecording::parse(const uint8_t* data, size_t size, std::string& error) {
  if (!hold(size, error)) return false;
  if (size > 0) memcpy(m_poBytes.get(), data, size);
  return keepIfWhole(error);
}

bool CGXRasterRecording::load(const char* path, std::string& error) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    error = std::string("cannot read ") + path + ": " + strerror(errno);
    return false;
  }
  // -1 marks a file that can't be sought or measured, such as a pipe, and the reading below is
  // then skipped.
  long size = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
  bool read = size >= 0 && fseek(file, 0, SEEK_SET) == 0;
  if (read && !hold(size_t(size), error)) {
    fclose(file);
    error = std::string(path) + ": " + error;
    return false;
  }
  // The extra fgetc must meet the end: a file that grew after it was measured is refused rather
  // than cut. As fgetc gives EOF for an error too, ferror is asked next.
  read = read && fread(m_poBytes.get(), 1, size_t(size), file) == size_t(size) && fgetc(file) == EOF;
  read = read && ferror(file) == 0;
  fclose(file);
  if (!read) {
    letGo();
    error = std::string("cannot read ") + path + " whole";
    return false;
  }
  if (!keepIfWhole(error)) {
    error = std::string(path) + ": " + error;
    return false;
  }
  return true;
}

// Sends each record to the rasteriser in the order recorded. Pointers from in.bytes are used
// without a null test because check has walked these same bytes. It can be called again: the copy
// memories, the flags and the blob count start afresh each time.
void CGXRasterRecording::replay() {
  if (!m_poBytes) return;
  // Texture copies write at most the whole frame buffer in 32-bit texels, each into the
  // memory of its own that stands for the game's it wrote.
  m_vecCopyTarget.assign(kCopyMemoryBytes * (m_vecCopyMemories.size() + 1), 0);
  std::vector<bool> copied(m_vecCopyMemories.size(), false);
  // Starts past the 8 bytes of magic and version.
  SRecordReader in{m_poBytes.get() + 8, m_poBytes.get() + m_nBytes, false};
  size_t blob = 0;
  while (in.poAt < in.poEnd) {
    switch (in.u8()) {
      case kRecordInit: gxraster::init(); break;
      case kRecordState: {
        EGXCall call = static_cast<EGXCall>(in.u8());
        uint32_t a = in.u32(), b = in.u32(), c = in.u32(), d = in.u32();
        gxraster::state(call, a, b, c, d);
        break;
      }
      case kRecordViewport: {
        float v[6];
        in.floats(v, 6);
        gxraster::setViewport(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      }
      case kRecordProjection: {
        GXProjectionType type = static_cast<GXProjectionType>(in.u8());
        Mtx44 m;
        in.floats(&m[0][0], 16);
        gxraster::setProjection(m, type);
        break;
      }
      case kRecordMatrix: {
        uint32_t which = in.u8(), id = in.u8();
        GXTexMtxType type = static_cast<GXTexMtxType>(in.u8());
        Mtx m;
        in.floats(&m[0][0], 12);
        if (which == 0) gxraster::loadPosMtx(m, id);
        if (which == 1) gxraster::loadNrmMtx(m, id);
        if (which == 2) gxraster::loadTexMtx(m, id, type);
        break;
      }
      case kRecordFog: {
        GXFogType type = static_cast<GXFogType>(in.u8());
        float v[4];
        in.floats(v, 4);
        const uint8_t* c = in.bytes(4);
        gxraster::setFog(type, v[0], v[1], v[2], v[3], GXColor{c[0], c[1], c[2], c[3]});
        break;
      }
      case kRecordTexObj: {
        GXTexObj obj;
        uint32_t map = 0, width = 0, height = 0, bytes = 0;
        uint64_t address = 0;
        readTexObj(in, obj, map, width, height, bytes, address);
        // Only moves the cursor past the bytes. The image is taken from m_vecBlobs, which may
        // point to an earlier record with the same bytes.
        in.bytes(bytes);
        obj.width = static_cast<uint16_t>(width);
        obj.height = static_cast<uint16_t>(height);
        obj.image = m_poBytes.get() + m_vecBlobs[blob++];
        obj.initialised = 1;
        // The game sampled its own copy of the frame buffer where it copied one that this
        // texture is, without waiting for it; so does the replay.
        const int memory = copyMemoryOf(address);
        // The copy's memory is used only once this replay has copied into it. Before that it holds
        // zeros, and the recorded bytes are the right ones, as they are for an address that has no
        // memory of its own.
        if (memory >= 0 && copied[size_t(memory)]) {
          GXTexObj fromCopy = obj;
          fromCopy.image = copyMemory(memory);
          // When the copy does not make this texture, the object keeps the recorded bytes.
          if (gxraster::copyMakesTexture(fromCopy)) obj.image = fromCopy.image;
        }
        gxraster::loadTexObj(obj, static_cast<GXTexMapID>(map));
        break;
      }
      case kRecordTlut: {
        uint32_t slot = in.u32();
        GXTlutObj tlut;
        tlut.format = in.u32();
        // check allows at most 16384 entries, so the count fits 16 bits.
        tlut.entries = static_cast<uint16_t>(in.u32());
        in.bytes(size_t(tlut.entries) * 2);
        tlut.lut = m_poBytes.get() + m_vecBlobs[blob++];
        gxraster::loadTlut(tlut, slot);
        break;
      }
      case kRecordLight: {
        int n = static_cast<int>(in.u32());
        GXLightObj light;
        const uint8_t* c = in.bytes(4);
        light.color = GXColor{c[0], c[1], c[2], c[3]};
        float v[12];
        in.floats(v, 12);
        light.a0 = v[0], light.a1 = v[1], light.a2 = v[2], light.k0 = v[3], light.k1 = v[4], light.k2 = v[5];
        light.px = v[6], light.py = v[7], light.pz = v[8], light.nx = v[9], light.ny = v[10], light.nz = v[11];
        gxraster::loadLight(light, n);
        break;
      }
      case kRecordDraw: {
        uint8_t primitive = static_cast<uint8_t>(in.u8());
        int count = static_cast<int>(in.u32());
        gxraster::drawRecorded(primitive, in.bytes(size_t(count) * gxraster::kRecordedVertexFloats * 4), count);
        break;
      }
      default: {  // a copy
        bool display = in.u8() != 0, clear = in.u8() != 0;
        if (display) {
          gxraster::copyDisplay(clear);
          break;
        }
        const int memory = copyMemoryOf(in.u64());
        // A copy into the shared slot is not marked, as several addresses overwrite each other
        // there; textures at those addresses are loaded from the recorded bytes.
        if (memory >= 0) copied[size_t(memory)] = true;
        gxraster::copyTexture(copyMemory(memory), clear);
        break;
      }
    }
  }
  // The rasteriser keeps no texture of the recording's past the replay: its memory goes
  // with the recording.
  gxraster::forgetTextureMemory(m_poBytes.get(), m_poBytes.get() + m_nBytes);
  // The copy target stays with the object, but the next replay clears it and may move it, so
  // textures found by its addresses must not outlast this one.
  gxraster::forgetTextureMemory(m_vecCopyTarget.data(), m_vecCopyTarget.data() + m_vecCopyTarget.size());
}

int CGXRasterRecording::copyMemoryOf(uint64_t address) const {
  for (size_t i = 0; i < m_vecCopyMemories.size(); ++i) {
    if (m_vecCopyMemories[i] == address) return static_cast<int>(i);
  }
  return -1;
}

uint8_t* CGXRasterRecording::copyMemory(int memory) {
  // The shared slot comes after those of the noted memories. With 16 noted, memory 3 starts at
  // byte 4,055,040 and -1 leads to slot 16. The pointer holds until the next replay assigns
  // m_vecCopyTarget again.
  const size_t slot = memory >= 0 ? size_t(memory) : m_vecCopyMemories.size();
  return m_vecCopyTarget.data() + slot * kCopyMemoryBytes;
}
