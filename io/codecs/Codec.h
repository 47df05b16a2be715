// The interface of every codec: a converter from one byte stream to another that is fed
// from a CInStream, writes to a COutStream, may stop when the output is full and continue
// later, and flushes what it still holds in a separate end step.
//
// Results of convertData and end, the same for every codec:
//   kCodecDone (1)  convertData used up its input (more may come in a later call);
//                   end flushed everything
//   kCodecFull (2)  the output refused a byte; nothing is lost, call again with room
//   kCodecFailed (0) a stream failed, the input is malformed or a limit was reached
// A codec keeps all partial state itself, so input and output may be cut into pieces
// anywhere. Codecs live in the codec heap: make them with getCodec or getCompressor,
// call start before the first conversion, and give them back with releaseCodec.
//
// CCodec itself is the copy codec.
#pragma once

class CInStream;
class COutStream;

enum { kCodecFailed = 0, kCodecDone = 1, kCodecFull = 2 };

class CCodec {
 public:
  virtual ~CCodec() {}
  // Back to the beginning of a new stream.
  virtual void start() {}
  // Decodes and discards up to count output bytes (running the end step too when bEnd):
  // the number of bytes produced, or -1 when the conversion failed.
  virtual int skipData(CInStream& in, int count, bool bEnd);
  virtual int convertData(CInStream& in, COutStream& out);
  virtual int end(COutStream& out) { return kCodecDone; }
  // Converts into buffer, whose room is lowered by the bytes written. 1 only when the
  // input was used up and, with bEnd, the end step finished; a full buffer gives 0.
  virtual int convertToBuffer(CInStream& in, void* buffer, int& room, int bEnd);
  // Converts the bytes given; length is lowered by the bytes used. True when the input
  // was used up.
  virtual int convertFromBuffer(const void* source, int& length, COutStream& out);
  // Buffer to buffer: 1 when the source was used up, 2 when the room ran out (decoders
  // that decode whole blocks directly), 0 on failure. Both counts are lowered.
  virtual int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd);
  // Converts the file at the first path (read in binary mode through the file lookup) into
  // a new file at the second; true when the conversion and the end step both finished.
  virtual bool convertFileToFile(const char* sourcePath, const char* destPath);
  // The end step into a buffer; true when it finished.
  virtual int endToBuffer(void* buffer, int& room);
};

// Writes data[sent..size) to out, advancing sent: a codec result (full when the output
// stopped taking bytes, nothing lost).
int writeRest(COutStream& out, const unsigned char* data, int size, int& sent);
