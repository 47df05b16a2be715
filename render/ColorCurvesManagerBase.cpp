/*
 * Holds a set of colour curves, each made of 16 lookup tables that lead from an input to an output
 * channel, and the operations that fill, mix and copy them. init allocates the set and resets each
 * curve to identity; use picks the curve in force and marks the texture stale when the choice
 * changes. Separately, a static cache per table format keeps named curves read from files or
 * package chunks, and load copies curve data into a slot of the set. The script proxies at the end
 * unpack a call's argument block, find the manager and forward to these same operations.
 */
#include "render/ColorCurvesManagerBase.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kColorCurvesFolder = "colorcurves";

// 256 × a weight or blend factor as an unsigned step count; negative gives 0.
unsigned int colorCurveSteps(float value) {
  // The fixed-point scale shared by setCCLerp and setCCBlend: 0.5 becomes 128 steps, and their
  // shift by 8 takes the factor of 256 out again. The fraction is dropped, so 0.999 gives 255
  // steps.
  float steps = 256.0f * value;
  // Written as a negated test so that a NaN, which fails every comparison, also ends up as 0.
  if (!(steps > 0.0f)) return 0;
  // 4294967040 is 0xFFFFFF00, the largest float below 2^32. Converting a float beyond the unsigned
  // range is undefined, so larger values are capped here before the cast.
  if (steps >= 4294967040.0f) return 0xFFFFFF00u;
  return static_cast<unsigned int>(steps);
}

// The same guarded conversion as colorCurveSteps without the factor of 256: negative and NaN
// positions become 0, fractions are dropped. The caller still has to limit the result to its
// table.
unsigned int colorCurvePosition(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967040.0f) return 0xFFFFFF00u;
  return static_cast<unsigned int>(value);
}

}  // namespace

// Static members of a template exist once per instantiation, so the 8-bit and the 16-bit managers
// have separate caches and separate counts. Only the first CacheCount entries are in use; the one
// after them is scratch space for a load in progress.
template <typename TEntry, int kEntryCount>
typename TColorCurvesManager<TEntry, kEntryCount>::SCacheEntry
    TColorCurvesManager<TEntry, kEntryCount>::aColorCurveCache[kCacheSize];
template <typename TEntry, int kEntryCount>
int TColorCurvesManager<TEntry, kEntryCount>::CacheCount = 0;

// Each table format needs its own specialisation of these names: the class name for scripts and
// messages, the file extension, and whether entries are stored high byte first.
template <>
const SColorCurvesNames TColorCurvesManager<uint8_t, 256>::kNames = {"CColorCurvesManager", ".ccb", false};
template <>
const SColorCurvesNames TColorCurvesManager<uint16_t, 1024>::kNames = {"CColorCurvesHDRManager", ".cchdrb", true};

// Can be called again to change the number of curves: the earlier set is freed first, and its
// contents are lost.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::init(unsigned int n) {
  kill();
  textureValid = 0;
  curveInUse = 0;
  // The allocation reports failure by null instead of throwing. The count is raised only after it
  // succeeds, so load and setCCBlend, which test against curveCount, never index a missing array.
  curves = new (std::nothrow) CColorCurves[n];
  if (!curves) return;
  curveCount = n;
  for (unsigned int i = 0; i < n; ++i) setCCIdentity(static_cast<int>(i));
}

// Repeated calls are harmless, because the pointer is cleared along with the count. The static
// name cache is not affected; clearCache empties that.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::kill() {
  if (!curves) return;
  delete[] curves;
  curves = nullptr;
  curveCount = 0;
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::use(int index) {
  if (!isValid(index)) return;
  // Choosing the curve already in use keeps the texture valid, so repeating the same call does not
  // make it stale.
  if (index != curveInUse) textureValid = 0;
  curveInUse = index;
}

// Overwrites all 16 tables of the curve at once. The data must be a complete CColorCurves of this
// same entry type and size, since the copy is a plain block copy without conversion.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::load(unsigned int index, const CColorCurves* data) {
  if (!data || index >= curveCount) return;
  std::memcpy(&curves[index], data, sizeof(CColorCurves));
  touched(static_cast<int>(index));
}

// ---- The name cache ----------------------------------------------------------------------------

template <typename TEntry, int kEntryCount>
typename TColorCurvesManager<TEntry, kEntryCount>::CColorCurves* TColorCurvesManager<TEntry, kEntryCount>::findCCByName(
    const char* name) {
  if (!name) return nullptr;
  // Only counted entries are searched, so a slot that was partly filled by a failed read is never
  // found.
  for (int i = 0; i < CacheCount; ++i)
    if (__qev_stricmp(aColorCurveCache[i].szName, name) == 0) return &aColorCurveCache[i].oCurve;
  return nullptr;
}

// Null with the reason when the name cannot take a cache entry.
template <typename TEntry, int kEntryCount>
const char* TColorCurvesManager<TEntry, kEntryCount>::claimCacheEntry(const char* name, String& error) {
  // The name must leave room for its terminator: a name of kCacheNameSize characters is refused,
  // one of kCacheNameSize - 1 fits. Refusing it beats cutting it short, since a cut name would no
  // longer match in findCCByName.
  if (std::strlen(name) >= static_cast<size_t>(kCacheNameSize)) {
    error.printf("%s::cache - name '%s' is longer than %d characters", kNames.szClassName, name, kCacheNameSize - 1);
    return nullptr;
  }
  // One curve per run is all the cache holds: a second one is refused, and the game goes on.
  if (CacheCount >= kCacheSize) {
    error.printf("%s::cache - Max color curves cached (%i)", kNames.szClassName, kCacheSize);
    return nullptr;
  }
  // The slot is only offered here, not taken: CacheCount stays as it is until the caller has read
  // a whole curve. The callers use the result just as a yes or no.
  return aColorCurveCache[CacheCount].szName;
}

// The curve after the version word; wide entries arrive high byte first. False when short.
template <typename TEntry, int kEntryCount>
bool TColorCurvesManager<TEntry, kEntryCount>::readCurve(CInStream& stream, CColorCurves& curve) {
  if (stream.read(curve.aEntries, kCurveSize) != kCurveSize) return false;
  if (sizeof(TEntry) == 2 && kNames.bBigEndianFile) {
    for (TEntry& entry : curve.aEntries) {
      // Both bytes are read before the entry is overwritten, so the swap works in place and gives
      // the same result on any host byte order. Bytes 01 02 become 0x0102, which is 258. The 8-bit
      // format never enters this loop.
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&entry);
      entry = static_cast<TEntry>((bytes[0] << 8) | bytes[1]);
    }
  }
  return true;
}

// Returns the cached curve, loading it from its file on first use. The result points into the
// static cache, so it stays in place for the whole run, but clearCache zeroes the data behind it.
// Null means that nothing was added to the cache.
template <typename TEntry, int kEntryCount>
typename TColorCurvesManager<TEntry, kEntryCount>::CColorCurves* TColorCurvesManager<TEntry, kEntryCount>::cacheCC(
    const char* name, String& error, CStrList&) {
  if (!name || !*name) return nullptr;
  // The lookup comes before the claim, so a name already held is still served when the cache is
  // full.
  if (CColorCurves* cached = findCCByName(name)) return cached;
  if (!claimCacheEntry(name, error)) return nullptr;
  // claimCacheEntry has limited the name to kCacheNameSize - 1 characters, which leaves 16 spare
  // bytes for the extension.
  char fileName[kCacheNameSize + 16];
  std::snprintf(fileName, sizeof fileName, "%s", name);
  changeExtension(fileName, kNames.szExtension);
  CInStreamFile file;
  if (!file.open(kColorCurvesFolder, fileName, eFileModeBinary)) {
    error.printf("Can't open '%s\\%s'", kColorCurvesFolder, fileName);
    return nullptr;
  }
  uint32_t version = 0;
  // The curve is read straight into the first free slot, without a temporary copy. That is
  // harmless on failure, because the slot is not counted until the end.
  SCacheEntry& entry = aColorCurveCache[CacheCount];
  if (!readBinary(file, &version) || version != 1) {
    file.close();
    return nullptr;
  }
  if (!readCurve(file, entry.oCurve)) {
    file.close();
    error.printf("%s::cache - '%s\\%s' is shorter than a curve", kNames.szClassName, kColorCurvesFolder, fileName);
    return nullptr;
  }
  file.close();
  // The name and the count come last, and this order is what commits the entry: any earlier return
  // leaves the cache as it was for lookups, and the next load reuses the slot.
  std::snprintf(entry.szName, sizeof entry.szName, "%s", name);
  ++CacheCount;
  return &entry.oCurve;
}

// The package counterpart of cacheCC, with the same layout after the version word and the same
// commit order. The first curve cached under a name wins: a later chunk of that name returns
// before its stream is read. Problems are reported as red text, since there is no caller to take
// an error string.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::cacheChunk(const char* name, CInStream& stream) {
  if (!name || !*name || findCCByName(name)) return;
  DynamicString error;
  if (!claimCacheEntry(name, error)) {
    REDTEXT("colorcurves", "%s", static_cast<const char*>(error));
    return;
  }
  uint32_t version = 0;
  if (!readBinary(stream, &version) || version != 1) return;
  SCacheEntry& entry = aColorCurveCache[CacheCount];
  if (!readCurve(stream, entry.oCurve)) {
    REDTEXT("colorcurves", "%s::cache - chunk '%s' is shorter than a curve", kNames.szClassName, name);
    return;
  }
  std::snprintf(entry.szName, sizeof entry.szName, "%s", name);
  ++CacheCount;
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::clearCache() {
  CacheCount = 0;
  std::memset(aColorCurveCache, 0, sizeof aColorCurveCache);
}

// ---- Table operations --------------------------------------------------------------------------

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCIdentity(int cc) {
  if (!isValid(cc)) return;
  for (int in = 0; in < 4; ++in)
    for (int out = 0; out < 4; ++out) {
      // The 12 tables that cross channels become zero and the 4 on the diagonal become table[k] =
      // k, so each output channel is just its own input.
      if (in != out) {
        setCCFill(cc, in, out, 0, 0, kEntryCount - 1);
        continue;
      }
      TEntry* table = curves[cc].table(in, out);
      for (int k = 0; k < kEntryCount; ++k) table[k] = static_cast<TEntry>(k);
    }
  touched(cc);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCFill(int cc, int in, int out, int value, int start, int end) {
  if (!isValid(cc)) return;
  // The masks work because both table sizes are powers of two, and they keep each bound inside the
  // table. In the 8-bit format an end of -1 becomes 255, while 256 wraps to 0. If the first bound
  // ends up above the last, the loop writes nothing.
  int first = start & (kEntryCount - 1);
  int last = end & (kEntryCount - 1);
  TEntry* table = curves[cc].table(in, out);
  // The value is cut to the entry type, not clamped: 256 is stored as 0 in an 8-bit table.
  for (int k = first; k <= last; ++k) table[k] = static_cast<TEntry>(value);
  touched(cc);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCValue(int cc, int in, int out, int index, int value) {
  if (!isValid(cc)) return;
  curves[cc].table(in, out)[index & (kEntryCount - 1)] = static_cast<TEntry>(value);
}

template <typename TEntry, int kEntryCount>
int TColorCurvesManager<TEntry, kEntryCount>::getCCValue(int cc, int in, int out, int index) const {
  // Entries are unsigned, so -1 cannot be confused with a stored value.
  if (!isValid(cc)) return -1;
  return curves[cc].table(in, out)[index & (kEntryCount - 1)];
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCTableIdentity(int cc, int in, int out) {
  if (!isValid(cc)) return;
  TEntry* table = curves[cc].table(in, out);
  for (int k = 0; k < kEntryCount; ++k) table[k] = static_cast<TEntry>(k);
  touched(cc);
}

// Each result entry depends only on the same entry of the two sources, so dest may be one of them.
// A blend of 0 or less gives src0 and 1 gives src1 exactly; above 1 the result runs past src1 and
// is cut to the entry type, not clamped.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCLerp(int dest, int src0, int src1, float blend) {
  if (!isValid(dest) || !isValid(src0) || !isValid(src1)) return;
  const int64_t t = colorCurveSteps(blend);
  TEntry* d = curves[dest].aEntries;
  const TEntry* a = curves[src0].aEntries;
  const TEntry* b = curves[src1].aEntries;
  for (int k = 0; k < kCurveEntries; ++k) {
    // 64 bits hold the product even for the largest step count. With from 100, to 50 and blend
    // 0.25, t is 64 and the product -3200; the shift gives -13, not -12, and the entry becomes 87.
    const int64_t from = a[k];
    const int64_t to = b[k];
    // The shift floors the signed product, as the blend wants.
    d[k] = static_cast<TEntry>(from + ((t * (to - from)) >> 8));
  }
  touched(dest);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCBlend(unsigned int dest, unsigned int n, const SBlendPair* pairs) {
  if (dest >= curveCount || n == 0) return;
  // The weights are few (ten at most from scripts) and the sums are taken one at a time.
  for (unsigned int i = 0; i < n; ++i)
    if (!isValid(pairs[i].nTable)) return;
  TEntry* d = curves[dest].aEntries;
  for (int k = 0; k < kCurveEntries; ++k) {
    uint64_t sum = 0;
    // The weights are not normalised, so they should add up to 1 to keep the overall level.
    // Dropping the fraction once, after the sum, loses less than doing it per term: 100 and 51 at
    // 0.5 each give 12800 + 6528 = 19328, which is 75 after the shift.
    for (unsigned int i = 0; i < n; ++i)
      sum += uint64_t(colorCurveSteps(static_cast<float>(pairs[i].dWeight))) * curves[pairs[i].nTable].aEntries[k];
    d[k] = static_cast<TEntry>(sum >> 8);
  }
  touched(static_cast<int>(dest));
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::ostrel_setCCBlend(int dest, const int* tables, const float* weights,
                                                                 int count) {
  // Finds the end of the list by its last weight that is not negative, because the script
  // declaration fills omitted pairs with -1. A negative weight before that end still counts as a
  // pair, and its table index must be valid or setCCBlend refuses the whole blend.
  int used = 0;
  for (int i = 0; i < count; ++i)
    if (weights[i] >= 0.0f) used = i + 1;
  if (used == 0) return;
  // A single table at full weight is a plain copy. The blend would give the same entries, as
  // multiplying by 256 and shifting by 8 cancel out.
  if (used == 1 && weights[0] == 1.0f) {
    copyCC(dest, tables[0]);
    return;
  }
  SBlendPair pairs[16];
  if (used > 16) used = 16;
  for (int i = 0; i < used; ++i) pairs[i] = {tables[i], weights[i]};
  if (dest >= 0) setCCBlend(static_cast<unsigned int>(dest), static_cast<unsigned int>(used), pairs);
}

// Builds the colour tables from five settings instead of from an existing curve. With h = 0, s = 1
// and v, b and c at 0.5, each of entries 0 to 255 maps to itself on the diagonal and to 0 across
// channels. The tables that lead to alpha are not written.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCHSVBC(int cc, float h, float s, float v, float b, float c) {
  if (!isValid(cc)) return;
  // The hue runs through three sectors, and within each the weight moves from one channel to
  // another while the three add up to 1. For h = 0.5, x is 1.5 and the weights are 0, 0.5 and 0.5.
  const float x = 3.0f * std::fmod(h, 1.0f);
  float w[3];
  if (x < 1.0f) {
    w[0] = 1.0f - x, w[1] = x, w[2] = 0.0f;
  } else if (x < 2.0f) {
    w[0] = 0.0f, w[1] = 2.0f - x, w[2] = x - 1.0f;
  } else {
    w[0] = x - 2.0f, w[1] = 0.0f, w[2] = 3.0f - x;
  }
  // Pulls the weights towards one third each as saturation falls: s = 1 leaves them alone, and at
  // s = 0 every output takes the same even mix of the inputs, which is grey.
  for (float& weight : w) weight += (0.3333333f - weight) * (1.0f - s);
  // 0.5 is the neutral point of v, where the amount is 0. Above it the curve is pulled towards 256
  // and below it towards 0, completely so at 1 and 0. At v = 0.75 it moves half of the way up.
  const float target = v > 0.5f ? 256.0f : 0.0f;
  const float amount = v > 0.5f ? 2.0f * v - 1.0f : 1.0f - 2.0f * v;
  // Output o takes input i with the weight w[(i - o) mod 3]; alpha contributes nothing.
  for (int k = 0; k < 256; ++k) {
    // Contrast turns the line around its middle at 128, with slope 2c, and brightness then shifts
    // it. With both at 0.5 the slope is 1 and the shift 0, so y equals k.
    float y = 128.0f + (k - 128.0f) * 2.0f * c + 256.0f * (b - 0.5f);
    y += amount * (target - y);
    if (y > 255.0f) y = 255.0f;
    if (y < 0.0f) y = 0.0f;
    for (int out = 0; out < 3; ++out) {
      for (int in = 0; in < 3; ++in) {
        // The 3 is added because the remainder of a negative number is negative in C++: input 0
        // for output 2 would give index -2 without it, and gives 1 with it.
        const int product = static_cast<int>(w[(in - out + 3) % 3] * y);
        curves[cc].table(in, out)[k] = static_cast<TEntry>(product & 0xFF);
      }
      curves[cc].table(3, out)[k] = 0;
    }
  }
  touched(cc);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::copyCCTable(int dest, int inDest, int outDest, int src, int inSrc,
                                                           int outSrc) {
  if (!isValid(dest) || !isValid(src)) return;
  // memmove, because a table may be copied onto itself, and memcpy does not allow overlapping
  // ranges.
  std::memmove(curves[dest].table(inDest, outDest), curves[src].table(inSrc, outSrc), kEntryCount * sizeof(TEntry));
  touched(dest);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::copyCC(int dest, int src) {
  if (!isValid(dest) || !isValid(src)) return;
  // Copying a curve to itself is skipped, since memcpy must not be given overlapping ranges;
  // touched is still called.
  if (dest != src) std::memcpy(&curves[dest], &curves[src], sizeof(CColorCurves));
  touched(dest);
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::applyBrightnessContrast(int dest, int src, float brightness,
                                                                       float contrast) {
  if (!isValid(dest) || !isValid(src)) return;
  // Contrast 0.5 gives m = 256, a factor of 1 after the shift by 8. The offset depends on
  // brightness minus contrast, so with both at 0.5 the tables come out unchanged, apart from
  // clamping.
  const int m = static_cast<int>(512.0f * contrast);
  const float f = 256.0f * (brightness - contrast);
  for (int in = 0; in < 3; ++in)
    for (int out = 0; out < 3; ++out) {
      const TEntry* from = curves[src].table(in, out);
      TEntry* to = curves[dest].table(in, out);
      // The offset follows the table's sum over the 8-bit range only, also in a wide table.
      int64_t sum = 0;
      for (int k = 0; k < 256; ++k) sum += from[k];
      // Scaling by the table's sum fits the shift to the table's share of the output: an all-zero
      // table gets no offset and stays zero. An 8-bit identity table sums to 32640, so brightness
      // 0.5 and contrast 1 give f = -128 and an offset of -127. Entry 128 then becomes -127 + 256
      // = 129, and entry 255 is clamped from 383 to 255. The sum is complete before any write, so
      // dest may equal src.
      const int off = static_cast<int>(f * static_cast<float>(sum) / 32768.0f);
      for (int k = 0; k < kEntryCount; ++k) {
        int64_t value = off + ((int64_t(from[k]) * m) >> 8);
        if (value < 0) value = 0;
        if (value > kEntryCount - 1) value = kEntryCount - 1;
        to[k] = static_cast<TEntry>(value);
      }
    }
  // The seven tables with alpha (3) as input or output are carried over unchanged, so that dest
  // still ends up as a complete curve.
  static const int kAlphaTables[7][2] = {{0, 3}, {1, 3}, {2, 3}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
  for (const int* t : kAlphaTables) copyCCTable(dest, t[0], t[1], src, t[0], t[1]);
  touched(dest);
}

// Chains two curves: each entry of src is looked up in the diagonal table of diag for the same
// input channel, giving lookup[from[k]]. With an identity diag, dest becomes src, as long as the
// entries lie within the table.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::applyMajorDiagonal(int dest, int diag, int src) {
  if (!isValid(dest) || !isValid(diag) || !isValid(src)) return;
  for (int in = 0; in < 4; ++in)
    for (int out = 0; out < 4; ++out) {
      const TEntry* lookup = curves[diag].table(in, in);
      const TEntry* from = curves[src].table(in, out);
      TEntry* to = curves[dest].table(in, out);
      for (int k = 0; k < kEntryCount; ++k) {
        int index = from[k];
        // A 16-bit entry can hold up to 65535 but its table ends at 1023, so the index has to be
        // limited. In the 8-bit format every entry is a valid index already.
        if (index > kEntryCount - 1) index = kEntryCount - 1;
        to[k] = lookup[index];
      }
    }
  touched(dest);
}

// Draws a smooth curve through the points into one table. Bit 1 of the type says that positions
// are fractions where 1.0 means 255, bit 2 says the same of values. Positions must not decrease.
// Entries before the first position and after the last keep what they held.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCSpline(unsigned int cc, int in, int out, ESplineDataType type,
                                                           unsigned int n, const SSplinePoint* points) {
  if (n < 2 || cc >= curveCount) return;
  const int count = static_cast<int>(n);
  // Positions and values with a phantom point at either end.
  auto position = [&](int j) -> unsigned int {
    // Past either end the nearest real point's position is repeated. The segment loop sees that as
    // p0 == p1 or p3 == p2 and uses the phantom value unscaled.
    j = j < 0 ? 0 : (j >= count ? count - 1 : j);
    unsigned int p = colorCurvePosition(type & 1 ? points[j].fPosition * 255.0f : points[j].fPosition);
    // A position past the table would index beyond it (and a huge one would loop for
    // ever): the last entry stands for it.
    if (p > unsigned(kEntryCount - 1)) p = kEntryCount - 1;
    return p;
  };
  auto given = [&](int j) -> double { return type & 2 ? points[j].fValue * 255.0 : points[j].fValue; };
  auto value = [&](int j) -> double {
    // The phantom points continue the line through the outer two points, so the curve does not
    // flatten at its ends. First values of 10 and 30 give a phantom of -10.
    if (j < 0) return 2.0 * given(0) - given(1);
    if (j >= count) return 2.0 * given(count - 1) - given(count - 2);
    return given(j);
  };
  TEntry* table = curves[cc].table(in, out);
  for (int j = 0; j + 1 < count; ++j) {
    const double p0 = position(j - 1), p1 = position(j), p2 = position(j + 1), p3 = position(j + 2);
    if (p2 < p1) return;
    const double span = p2 - p1;
    const double P1 = value(j), P2 = value(j + 1);
    // The cubic assumes evenly spaced points, so each outer neighbour is moved along its line to
    // one span's distance. For points (0, 0), (64, 64) and (192, 192), the second segment has a
    // span of 128 and P0 becomes 64 + (0 - 64) * 128 / 64 = -64, which keeps the straight line
    // straight.
    const double P0 = p0 != p1 ? P1 + (value(j - 1) - P1) * span / (p1 - p0) : value(j - 1);
    const double P3 = p3 != p2 ? P2 + (value(j + 2) - P2) * span / (p3 - p2) : value(j + 2);
    const unsigned int first = position(j), last = position(j + 1);
    // Both ends are included, so an inner point is written by the segments on either side of it.
    // Two points at the same entry have a span of 0; t is then set to 0 to avoid dividing by it.
    for (unsigned int k = first; k <= last; ++k) {
      const double t = span > 0 ? (k - first) / span : 0.0;
      // The Catmull-Rom cubic: it gives P1 at t = 0 and P2 at t = 1, so the curve passes through
      // every given point.
      double y = 0.5 * (2 * P1 + (P2 - P0) * t + (2 * P0 - 5 * P1 + 4 * P2 - P3) * t * t +
                        (3 * P1 - P0 - 3 * P2 + P3) * t * t * t);
      // Between points the cubic can swing beyond the given values, so the result is clamped
      // before the cast, which would otherwise wrap it.
      if (y > kEntryCount - 1) y = kEntryCount - 1;
      if (y < 0) y = 0;
      table[k] = static_cast<TEntry>(static_cast<int>(y));
    }
  }
  touched(static_cast<int>(cc));
}

template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::setCCSplineCounted(int cc, int in, int out, ESplineDataType type,
                                                                  const SSplinePoint* points, int count) {
  // Omitted script points arrive with the value -1, so the list ends after the last value that is
  // not negative. Three points given out of eleven make used 3. A spline needs at least two.
  int used = 0;
  for (int i = 0; i < count; ++i)
    if (points[i].fValue >= 0.0f) used = i + 1;
  if (used < 2 || cc < 0) return;
  setCCSpline(static_cast<unsigned int>(cc), in, out, type, static_cast<unsigned int>(used), points);
}


// ---- Script bindings ---------------------------------------------------------------------------

namespace {

// Argument blocks are rows of 4-byte words addressed by byte offset. Copying with memcpy reads
// them without relying on the block's alignment or type.
uint32_t ccWordAt(const void* block, int offset) {
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(block) + offset, 4);
  return word;
}
int ccIntAt(const void* block, int offset) { return static_cast<int32_t>(ccWordAt(block, offset)); }
float ccFloatAt(const void* block, int offset) {
  float value = 0.0f;
  std::memcpy(&value, static_cast<const char*>(block) + offset, 4);
  return value;
}
// The result goes into the first word of the block. Methods that return a value therefore have
// their object at offset 4 and arguments from 8, while void methods have the object at 0 and
// arguments from 4.
void ccReturnInt(void* block, int value) {
  const int32_t word = value;
  std::memcpy(block, &word, 4);
}

// The manager a method is called on, or null after reporting the call on null.
template <class TManager>
TManager* ccObjectAt(const void* block, int offset, const char* method) {
  // The word in the block is a script address, not a pointer, so the virtual machine translates
  // it. The size passed is that of the manager, the same one exportScriptClass registers for the
  // global.
  void* object = block ? OstrelVirtualMachine::resolveAddress(ccWordAt(block, offset), sizeof(TManager)) : nullptr;
  if (!object) {
    FastString message("%s::%s - called on NULL object", TManager::kNames.szClassName, method);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return static_cast<TManager*>(object);
}

template <class M>
void ccUseProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "use")) m->use(ccIntAt(block, 4));
}
template <class M>
void ccInUseProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 4, "inUse")) ccReturnInt(block, m->curveInUse);
}
template <class M>
void ccInvalidateTextureProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "ostrel_invalidateTexture")) m->textureValid = 0;
}
template <class M>
void ccCountProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 4, "getNumberOfColorCurvesAllocated")) ccReturnInt(block, static_cast<int>(m->curveCount));
}
template <class M>
void ccSizeProxy(void* block) {
  if (ccObjectAt<M>(block, 4, "getColorCurveSize")) ccReturnInt(block, M::getColorCurveSize());
}
template <class M>
void ccSetValueProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "ostrel_setCCValue"))
    m->setCCValue(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12), ccIntAt(block, 16), ccIntAt(block, 20));
}
template <class M>
void ccGetValueProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 4, "ostrel_getCCValue"))
    ccReturnInt(block, m->getCCValue(ccIntAt(block, 8), ccIntAt(block, 12), ccIntAt(block, 16), ccIntAt(block, 20)));
}
template <class M>
void ccIdentityProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "setCCIdentity")) m->setCCIdentity(ccIntAt(block, 4));
}
template <class M>
void ccTableIdentityProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "setCCTableIdentity"))
    m->setCCTableIdentity(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12));
}
template <class M>
void ccFillProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "setCCFill"))
    m->setCCFill(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12), ccIntAt(block, 16), ccIntAt(block, 20),
                 ccIntAt(block, 24));
}
// The spline forms: eleven (position, value) pairs after the curve and the two channels.
template <class M, int kType>
void ccSplineProxy(void* block) {
  // Indexed by the type's bits, so the order matters: 1 stands for float positions and 2 for float
  // values, as setCCSpline tests them.
  static const char* const kMethods[4] = {"setCCSplineIntInt", "setCCSplineFloatInt", "setCCSplineIntFloat",
                                          "setCCSplineFloatFloat"};
  M* m = ccObjectAt<M>(block, 0, kMethods[kType]);
  if (!m) return;
  typename M::SSplinePoint points[11];
  for (int i = 0; i < 11; ++i) {
    // The object, the curve and the two channels take the first 16 bytes, and each pair takes 8
    // more. The last pair, i = 10, has its position at 96 and its value at 100.
    const int at = 16 + 8 * i;
    points[i].fPosition = kType & 1 ? ccFloatAt(block, at) : static_cast<float>(ccIntAt(block, at));
    // Fractions are passed on unscaled, as setCCSpline multiplies them by 255 itself. An omitted
    // value stays at -1, where setCCSplineCounted can recognise it.
    points[i].fValue = kType & 2 ? ccFloatAt(block, at + 4) : static_cast<float>(ccIntAt(block, at + 4));
  }
  m->setCCSplineCounted(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12),
                        static_cast<typename M::ESplineDataType>(kType), points, 11);
}
template <class M>
void ccHSVBCProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "setCCHSVBC"))
    m->setCCHSVBC(ccIntAt(block, 4), ccFloatAt(block, 8), ccFloatAt(block, 12), ccFloatAt(block, 16),
                  ccFloatAt(block, 20), ccFloatAt(block, 24));
}
template <class M>
void ccCopyTableProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "copyCCTable"))
    m->copyCCTable(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12), ccIntAt(block, 16), ccIntAt(block, 20),
                   ccIntAt(block, 24));
}
template <class M>
void ccCopyProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "copyCC")) m->copyCC(ccIntAt(block, 4), ccIntAt(block, 8));
}
template <class M>
void ccBrightnessContrastProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "applyBrightnessContrast"))
    m->applyBrightnessContrast(ccIntAt(block, 4), ccIntAt(block, 8), ccFloatAt(block, 12), ccFloatAt(block, 16));
}
template <class M>
void ccMajorDiagonalProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "applyMajorDiagonal"))
    m->applyMajorDiagonal(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12));
}
template <class M>
void ccLerpProxy(void* block) {
  if (M* m = ccObjectAt<M>(block, 0, "setCCLerp"))
    m->setCCLerp(ccIntAt(block, 4), ccIntAt(block, 8), ccIntAt(block, 12), ccFloatAt(block, 16));
}
template <class M>
void ccBlendProxy(void* block) {
  M* m = ccObjectAt<M>(block, 0, "ostrel_setCCBlend");
  if (!m) return;
  int tables[10];
  float weights[10];
  for (int i = 0; i < 10; ++i) {
    // Ten pairs follow the object and the destination, table first and weight 4 bytes later. The
    // last weight is at offset 84.
    tables[i] = ccIntAt(block, 8 + 8 * i);
    weights[i] = ccFloatAt(block, 12 + 8 * i);
  }
  m->ostrel_setCCBlend(ccIntAt(block, 4), tables, weights, 10);
}

// The number, order and types of the parameters in these declarations must agree with the offsets
// the proxies read. The -1 defaults matter as well, since the counting of used points and weights
// relies on them.
const char* const kColorCurveSplineIntFloat =
    "void setCCSplineIntFloat(int ccDest, EColorCurvesColorChannel in, EColorCurvesColorChannel out, int table0 = -1, "
    "float value0 = -1, int table1 = -1, float value1 = -1, int table2 = -1, float value2 = -1, int table3 = -1, float "
    "value3 = -1, int table4 = -1, float value4 = -1, int table5 = -1, float value5 = -1, int table6 = -1, float value6 "
    "= -1, int table7 = -1, float value7 = -1, int table8 = -1, float value8 = -1, int table9 = -1, float value9 = -1, "
    "int tablea = -1, float valuea = -1)";
const char* const kColorCurveSplineIntInt =
    "void setCCSplineIntInt(int ccDest, EColorCurvesColorChannel in, EColorCurvesColorChannel out, int table0 = -1, "
    "int value0 = -1, int table1 = -1, int value1 = -1, int table2 = -1, int value2 = -1, int table3 = -1, int value3 "
    "= -1, int table4 = -1, int value4 = -1, int table5 = -1, int value5 = -1, int table6 = -1, int value6 = -1, int "
    "table7 = -1, int value7 = -1, int table8 = -1, int value8 = -1, int table9 = -1, int value9 = -1, int tablea = -1, "
    "int valuea = -1)";
const char* const kColorCurveSplineFloatInt =
    "void setCCSplineFloatInt(int ccDest, EColorCurvesColorChannel in, EColorCurvesColorChannel out, float table0 = "
    "-1, int value0 = -1, float table1 = -1, int value1 = -1, float table2 = -1, int value2 = -1, float table3 = -1, "
    "int value3 = -1, float table4 = -1, int value4 = -1, float table5 = -1, int value5 = -1, float table6 = -1, int "
    "value6 = -1, float table7 = -1, int value7 = -1, float table8 = -1, int value8 = -1, float table9 = -1, int value9 "
    "= -1, float tablea = -1, int valuea = -1)";
const char* const kColorCurveSplineFloatFloat =
    "void setCCSplineFloatFloat(int ccDest, EColorCurvesColorChannel in, EColorCurvesColorChannel out, float table0 = "
    "-1, float value0 = -1, float table1 = -1, float value1 = -1, float table2 = -1, float value2 = -1, float table3 = "
    "-1, float value3 = -1, float table4 = -1, float value4 = -1, float table5 = -1, float value5 = -1, float table6 = "
    "-1, float value6 = -1, float table7 = -1, float value7 = -1, float table8 = -1, float value8 = -1, float table9 = "
    "-1, float value9 = -1, float tablea = -1, float valuea = -1)";
const char* const kColorCurveBlend =
    "void setCCBlend(int ccDest,int table0=-1,float weight0=-1,int table1=-1,float weight1=-1,int table2=-1,float "
    "weight2=-1,int table3=-1,float weight3=-1,int table4=-1,float weight4=-1,int table5=-1,float weight5=-1,int "
    "table6=-1,float weight6=-1,int table7=-1,float weight7=-1,int table8=-1,float weight8=-1,int table9=-1,float "
    "weight9=-1)";

}  // namespace

void ColorCurvesGlobals::initClass() {
  const char* const names[4] = {"eCCRed", "eCCGreen", "eCCBlue", "eCCAlpha"};
  OstrelVirtualMachine::exportEnum("EColorCurvesColorChannel");
  // The values are the channel indices that the table operations take directly, so alpha has to
  // stay 3.
  for (int i = 0; i < 4; ++i) OstrelVirtualMachine::exportEnumValue("EColorCurvesColorChannel", names[i], i);
}

// Registers the class, then its global object, then the methods under that class name. The
// setCCFill declaration is passed in because its default end index depends on the table size; the
// other declarations serve both formats.
template <typename TEntry, int kEntryCount>
void TColorCurvesManager<TEntry, kEntryCount>::exportScriptClass(TColorCurvesManager* object, const char* global,
                                                                 const char* fillDeclaration) {
  typedef TColorCurvesManager M;
  const char* className = kNames.szClassName;
  OstrelVirtualMachine::exportClass(className, nullptr, -1);
  OstrelVirtualMachine::exportGlobalVariable(global, object, nullptr, nullptr, static_cast<int>(sizeof(M)));
  struct SMethod {
    const char* szDeclaration;
    OstrelNativeFunction pfnProxy;
  };
  // Each declaration is paired with the proxy that reads its arguments, so a changed signature
  // needs a matching change of offsets there.
  const SMethod methods[] = {
      {"void use(int ccIndex)", ccUseProxy<M>},
      {"int inUse()", ccInUseProxy<M>},
      {"void invalidateTexture()", ccInvalidateTextureProxy<M>},
      {"int getNumberOfColorCurvesAllocated()", ccCountProxy<M>},
      {"int getColorCurveSize()", ccSizeProxy<M>},
      {"void setCCValue(int ccIndex, EColorCurvesColorChannel in, EColorCurvesColorChannel out,int index,int value)",
       ccSetValueProxy<M>},
      {"int getCCValue(int ccIndex, EColorCurvesColorChannel in, EColorCurvesColorChannel out,int index)",
       ccGetValueProxy<M>},
      {"void setCCIdentity(int ccIndex)", ccIdentityProxy<M>},
      {"void setCCTableIdentity(int ccIndex, EColorCurvesColorChannel in, EColorCurvesColorChannel out)",
       ccTableIdentityProxy<M>},
      {fillDeclaration, ccFillProxy<M>},
      {kColorCurveSplineIntFloat, ccSplineProxy<M, eSplineIntFloat>},
      {kColorCurveSplineIntInt, ccSplineProxy<M, eSplineIntInt>},
      {kColorCurveSplineFloatInt, ccSplineProxy<M, eSplineFloatInt>},
      {kColorCurveSplineFloatFloat, ccSplineProxy<M, eSplineFloatFloat>},
      {"void setCCHSVBC(int ccIndex, float h, float s, float v, float b, float c)", ccHSVBCProxy<M>},
      {"void copyCCTable(int ccDest, EColorCurvesColorChannel inDest, EColorCurvesColorChannel outDest, int ccSrc, "
       "EColorCurvesColorChannel inSrc, EColorCurvesColorChannel outSrc)",
       ccCopyTableProxy<M>},
      {"void copyCC(int ccDest, int ccSrc)", ccCopyProxy<M>},
      {"void applyBrightnessContrast(int ccDest, int ccSrc, float brightness, float contrast)",
       ccBrightnessContrastProxy<M>},
      {"void applyMajorDiagonal(int ccDest, int ccSrcDiag, int ccSrc)", ccMajorDiagonalProxy<M>},
      {"void setCCLerp(int ccDest, int ccSrc0, int ccSrc1, float blend)", ccLerpProxy<M>},
      {kColorCurveBlend, ccBlendProxy<M>},
  };
  for (const SMethod& m : methods) OstrelVirtualMachine::exportNativeFunction(className, m.szDeclaration, m.pfnProxy);
}

// The member functions are defined in a source file, so other code can link only to the formats
// instantiated here. Another format needs its own line and its own kNames.
template class TColorCurvesManager<uint8_t, 256>;
template class TColorCurvesManager<uint16_t, 1024>;
