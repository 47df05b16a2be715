// A colour that changes over time: keys of time, alpha, red, green and blue, with the
// interpolation type. Stored as lines of text:
//   // CKeyFramedARGB version / 1 / Type / <type> / Count / <count> / Data { /
//   one "t, a, r, g, b" line per key / } Data
#pragma once

class CInStream;
class COutStream;
class String;

class CKeyFramedARGB {
 public:
  static const int kVersion = 1;

  struct SKey {
    float fTime, fA, fR, fG, fB;
  };
  // A sampled colour, channels as the keys store them.
  struct SARGB {
    float fA, fR, fG, fB;
  };
  // How users play the track.
  enum : int { kTypeOnce = 1, kTypeLoop = 2 };

  CKeyFramedARGB();
  ~CKeyFramedARGB();
  CKeyFramedARGB(const CKeyFramedARGB&) = delete;
  CKeyFramedARGB& operator=(const CKeyFramedARGB&) = delete;

  // Reads the form saveText writes; false with "Corrupt CKeyFramedARGB" or the version
  // message, leaving the colour as it was.
  bool loadText(CInStream& in, String& error);
  // The same with the message copied into a caller's buffer of 1024 characters.
  bool loadText(CInStream& in, char* error);
  void saveText(COutStream& out) const;
  // Version (1), type, key count and the keys' five floats each. A wrong version, a
  // count the stream cannot hold and a record that ends early stop the program.
  void loadBinary(CInStream& in);
  // The same, false with that message instead of stopping; the track's keys are then
  // left as they were.
  bool loadBinary(CInStream& in, String& error);
  // No keys (their storage freed), type 0.
  void reset();
  // Clamped at both ends; between keys a linear blend. Empty tracks give zeros.
  SARGB computeLoopOnce(float t) const;
  // Repeats with the last key's time as the period; before the first key of each period
  // the colour runs from the last key back to the first.
  SARGB computeLoop(float t) const;
  // 48 and 20 bytes per key of storage.
  int getMemorySizeInBytes() const;

  // Replaces the keys with a copy of count keys (a count below 1 clears them).
  bool setKeys(int type, const SKey* keys, int count);
  int getType() const { return m_type; }
  int getCount() const { return m_count; }
  const SKey* getKeys() const { return m_keys; }

 private:
  bool storeKeys(SKey* keys, int count, int capacity);
  SARGB blend(int from, int to, float u) const;

  int m_nLeading;
  int m_type;
  int m_count;
  int m_nCapacity;
  SKey* m_keys;
};
