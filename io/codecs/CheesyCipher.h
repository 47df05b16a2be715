// A light byte-wise scrambler with a keystream (codec number 7): it hides data from
// casual inspection and protects nothing. Mode 0 enciphers, mode 1 deciphers. start does
// not reset the keystream: one object serves one stream from its creation, so each side
// of a stream uses a fresh object.
#pragma once

#include "io/codecs/Codec.h"

enum ECipherMode { kCipherEncipher = 0, kCipherDecipher = 1 };

class CCheesyCipher : public CCodec {
 public:
  explicit CCheesyCipher(int mode);
  int convertData(CInStream& in, COutStream& out) override;

 private:
  int m_nMode;
  int m_nState;  // 24 bits
};
