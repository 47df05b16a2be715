// The colour-curve manager both grading managers are made of: a set of curves, each 16
// cross-channel lookup tables (input channel i to output channel o) of kEntryCount
// entries, the curve in use and whether the lookup texture built from it is still valid,
// and a one-entry cache of curves loaded by name from files or package chunks.
//
// The two managers differ only in the width of their tables: 256 entries of 8 bits
// (values taken modulo 256) or 1024 entries of 16 bits (modulo 65536, values up to 1023
// meaning above 1.0). Every operation that takes curve indices does nothing unless all of
// them are valid; every operation that writes a curve clears textureValid when the curve
// written is the one in use, unless its comment says otherwise. Channel arguments are
// taken modulo 4. Main thread only.
#pragma once

#include <cstdint>

class CInStream;
class CStrList;
class String;

// The input and output channels of a table.
enum EColorCurvesColorChannel { eCCRed = 0, eCCGreen = 1, eCCBlue = 2, eCCAlpha = 3 };

// The script enumeration "EColorCurvesColorChannel", shared by both managers.
struct ColorCurvesGlobals {
  static void initClass();
};

// What tells the two managers apart besides their table width.
struct SColorCurvesNames {
  const char* szClassName;  // "CColorCurvesManager", as the messages name it
  const char* szExtension;  // of the curve files
  bool bBigEndianFile;      // file entries are stored high byte first
};

template <typename TEntry, int kEntryCount>
class TColorCurvesManager {
 public:
  static const int kTableEntries = kEntryCount;
  static const int kCurveEntries = 16 * kEntryCount;
  static const int kCurveSize = kCurveEntries * static_cast<int>(sizeof(TEntry));
  static const int kCacheSize = 1;
  static const int kCacheNameSize = 64;

  struct CColorCurves {
    TEntry aEntries[kCurveEntries];
    TEntry* table(int in, int out) { return aEntries + ((in & 3) * 4 + (out & 3)) * kEntryCount; }
    const TEntry* table(int in, int out) const { return aEntries + ((in & 3) * 4 + (out & 3)) * kEntryCount; }
  };
  struct SCacheEntry {
    char szName[kCacheNameSize];
    CColorCurves oCurve;
  };
  // Bit 0: spline positions are floats (times 255); bit 1: values are floats (times 255).
  enum ESplineDataType { eSplineIntInt = 0, eSplineFloatInt = 1, eSplineIntFloat = 2, eSplineFloatFloat = 3 };
  // One spline point as the script gave it; the data type says which values are floats.
  struct SSplinePoint {
    float fPosition;
    float fValue;
  };
  struct SBlendPair {
    int nTable;
    double dWeight;
  };

  // textureValid = 0, curveInUse = 0; n identity curves. A manager already holding curves
  // frees them first.
  void init(unsigned int n);
  void kill();
  // A valid index becomes the curve in use (clearing textureValid when it changes);
  // an invalid one is ignored.
  void use(int index);
  bool isValid(int index) const { return index >= 0 && static_cast<unsigned int>(index) < curveCount; }
  CColorCurves* getCurve(int index) { return isValid(index) ? &curves[index] : nullptr; }

  // Copies a whole curve (kCurveSize bytes) into curve index; null data does nothing.
  void load(unsigned int index, const CColorCurves* data);

  // The cached curve of that name, or null.
  static CColorCurves* findCCByName(const char* name);
  // The cached curve of that name, loaded from "colorcurves" first when needed. Null with
  // the error filled in for a file that cannot be opened, is short, or holds a second name
  // while the cache is full; null and no text for a wrong version.
  static CColorCurves* cacheCC(const char* name, String& error, CStrList& warnings);
  // Caches a package chunk under its name; a name already cached is skipped. A second name
  // while the cache is full, or a short chunk, is skipped with a warning.
  static void cacheChunk(const char* name, CInStream& stream);
  // Empties the name cache (a fresh run of the game).
  static void clearCache();
  static int getColorCurveSize() { return kCurveSize; }

  void setCCIdentity(int cc);
  // Entries start to end inclusive (both modulo the table size) of table (in, out) =
  // value; nothing when start > end, but textureValid is cleared all the same.
  void setCCFill(int cc, int in, int out, int value, int start, int end);
  // Entry (index modulo the table size) = value, without touching textureValid.
  void setCCValue(int cc, int in, int out, int index, int value);
  // That entry, or -1 for an invalid curve.
  int getCCValue(int cc, int in, int out, int index) const;
  void setCCTableIdentity(int cc, int in, int out);
  // dest = src0 + (src1 - src0) * blend, in steps of 1/256; dest may be a source.
  void setCCLerp(int dest, int src0, int src1, float blend);
  // dest = the sum of the weighted curves, weights in steps of 1/256 (negative gives 0);
  // nothing when any table is not a valid curve.
  void setCCBlend(unsigned int dest, unsigned int n, const SBlendPair* pairs);
  // The script form: the pairs up to the last with a weight of at least 0 take part; one
  // pair of weight exactly 1 is a copy.
  void ostrel_setCCBlend(int dest, const int* tables, const float* weights, int count);
  void setCCHSVBC(int cc, float h, float s, float v, float b, float c);
  void copyCCTable(int dest, int inDest, int outDest, int src, int inSrc, int outSrc);
  void copyCC(int dest, int src);
  void applyBrightnessContrast(int dest, int src, float brightness, float contrast);
  // dest(i, o)[k] = diag(i, i)[src(i, o)[k]]; an entry beyond the table is clamped to
  // its last entry.
  void applyMajorDiagonal(int dest, int diag, int src);
  // Table (in, out) from a Catmull-Rom spline through n points; fewer than 2 points do
  // nothing; a position lower than the one before stops the writing there. Positions
  // beyond the table's last entry are clamped to it.
  void setCCSpline(unsigned int cc, int in, int out, ESplineDataType type, unsigned int n, const SSplinePoint* points);
  // The script forms: the points up to the last whose value is at least 0 take part.
  void setCCSplineCounted(int cc, int in, int out, ESplineDataType type, const SSplinePoint* points, int count);

  uint32_t reservedWord;
  int32_t textureValid;
  uint32_t curveCount;
  CColorCurves* curves;
  int32_t curveInUse;

  static SCacheEntry aColorCurveCache[kCacheSize];
  static int CacheCount;
  static const SColorCurvesNames kNames;

  // The script class (no size), the global bound to the object and the 21 methods, with
  // the fill declaration of the table width. A method called on a null object reports
  // "<class>::<method> - called on NULL object" (result code -10) and changes nothing.
  static void exportScriptClass(TColorCurvesManager* object, const char* global, const char* fillDeclaration);

 private:
  void touched(int cc) {
    if (cc == curveInUse) textureValid = 0;
  }
  static const char* claimCacheEntry(const char* name, String& error);
  static bool readCurve(CInStream& stream, CColorCurves& curve);
};

// The shared cache is defined in the source, which instantiates the two widths.
extern template int TColorCurvesManager<uint8_t, 256>::CacheCount;
extern template int TColorCurvesManager<uint16_t, 1024>::CacheCount;
// Each width's names are its own, defined in the source: declared here so that a user of
// kNames outside it names the specialisation instead of the template's undefined member.
template <>
const SColorCurvesNames TColorCurvesManager<uint8_t, 256>::kNames;
template <>
const SColorCurvesNames TColorCurvesManager<uint16_t, 1024>::kNames;
