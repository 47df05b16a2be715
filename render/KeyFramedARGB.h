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

  CKeyFramedARGB();
  ~CKeyFramedARGB();
  CKeyFramedARGB(const CKeyFramedARGB&) = delete;
  CKeyFramedARGB& operator=(const CKeyFramedARGB&) = delete;

  // Reads the form saveText writes; false with "Corrupt CKeyFramedARGB" or the version
  // message, leaving the colour as it was.
  bool loadText(CInStream& in, String& error);
  void saveText(COutStream& out) const;

  // Replaces the keys with a copy of count keys (a count below 1 clears them).
  bool setKeys(int type, const SKey* keys, int count);
  int getType() const { return m_type; }
  int getCount() const { return m_count; }
  const SKey* getKeys() const { return m_keys; }

 private:
  int m_type;
  int m_count;
  SKey* m_keys;
};
