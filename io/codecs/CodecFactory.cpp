/*
 * Turns a codec number or a compression type into an object in the codec heap. The two create
 * functions do the choosing and hand back null when the object finds no room; the two get
 * functions call them, make that null fatal and start the few codecs that are to be usable at
 * once. A compression type ends up as one codec or as a pipe of three or five stages. Encoder and
 * decoder are picked by the same flag all the way down, and releaseCodec takes back either kind.
 */
#include "io/codecs/CodecFactory.h"

#include "io/codecs/CodecFatal.h"
#include "io/codecs/AsciiArmor.h"
#include "io/codecs/AsciiUnarmor.h"
#include "io/codecs/BurrowsWheeler.h"
#include "io/codecs/CheesyCipher.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/DBCCompress.h"
#include "io/codecs/DBCDecompress.h"
#include "io/codecs/FiboCompress.h"
#include "io/codecs/FiboDecompress.h"
#include "io/codecs/HuffmanCompress.h"
#include "io/codecs/HuffmanDecompress.h"
#include "io/codecs/LZWCompress.h"
#include "io/codecs/LZWDecompress.h"
#include "io/codecs/MoveToFront.h"
#include "io/codecs/PipeCodec.h"
#include "io/codecs/RLECompress.h"
#include "io/codecs/RLEDecompress.h"
#include "io/codecs/UnBurrowsWheeler.h"
#include "io/codecs/UnMoveToFront.h"

// Indexed by ECompressionType, so the order must follow that enum. A type added without its name
// would leave a null entry at the end, which still compiles.
const char* const compressorNames[kNumCompressionTypes] = {
    "None", "LZW", "RLE", "DBC", "Huffman", "Fibonacci", "RLE2", "RLE4", "BZip-Huffman", "BZip-LZW", "BZip-Fibonacci"};

namespace {

// Encoder and decoder both take their capacity and initial width from these constants, which keeps
// the two sides in step.
const int kLZWCapacity = 8192;
const int kLZWInitialWidth = 8;
const int kLZWSymbolMask = 255;

// Element sizes 2 and 4 have no ECodec number, so createCompressor calls this directly for them,
// and they cannot be stages of a chain.
CCodec* createRunLength(int elementSize, bool bEncoder) {
  if (bEncoder) return codecNew<CRLECompress>(elementSize);
  return codecNew<CRLEDecompress>(elementSize);
}

// Takes the stages in the order they are to run; the caller picks the encoder or decoder list, and
// nothing is reversed here. The count must be 3 or 5, because any value but 3 reads five entries
// from stages.
CCodec* createChain(bool bEncoder, int count, const ECodec* stages) {
  CPipeCodec* pipe = codecNew<CPipeCodec>();
  if (!pipe) return nullptr;
  int flag = bEncoder ? 1 : 0;
  // Each stage is passed as a codec number followed by its direction. BZip-LZW encoding, for
  // example, passes 3, then Burrows-Wheeler 1, move-to-front 1, LZW 1; decoding passes 0 as every
  // flag.
  if (count == 3)
    pipe->setCodecs(3, stages[0], flag, stages[1], flag, stages[2], flag);
  else
    pipe->setCodecs(5, stages[0], flag, stages[1], flag, stages[2], flag, stages[3], flag, stages[4], flag);
  return pipe;
}

}  // namespace

// The direction makes no difference for the copy codec and the pipe, and the pipe comes back
// without stages. An unknown number goes to the fatal error instead of giving null, so callers can
// read null as lack of room.
CCodec* createCodec(ECodec codec, bool bEncoder) {
  switch (codec) {
    case kCodecCopy:
      return codecNew<CCodec>();
    case kCodecLZW:
      if (bEncoder) return codecNew<CLZWCompress>(kLZWCapacity, kLZWInitialWidth, kLZWSymbolMask);
      return codecNew<CLZWDecompress>(kLZWCapacity, kLZWInitialWidth);
    case kCodecRLE:
      return createRunLength(1, bEncoder);
    case kCodecBurrowsWheeler:
      if (bEncoder) return codecNew<CBurrowsWheeler>();
      return codecNew<CUnBurrowsWheeler>();
    case kCodecMoveToFront:
      if (bEncoder) return codecNew<CMoveToFront>();
      return codecNew<CUnMoveToFront>();
    case kCodecAsciiArmor:
      if (bEncoder) return codecNew<CAsciiArmor>();
      return codecNew<CAsciiUnarmor>();
    case kCodecPipe:
      return codecNew<CPipeCodec>();
    case kCodecCheesyCipher:
      // One class serves both directions, so the direction goes in as a constructor argument.
      return codecNew<CCheesyCipher>(bEncoder ? kCipherEncipher : kCipherDecipher);
    case kCodecFibonacci:
      if (bEncoder) return codecNew<CFiboCompress>();
      return codecNew<CFiboDecompress>();
    case kCodecDBC:
      // Only the encoder needs a block size; the decoder learns the sizes from each record's
      // header.
      if (bEncoder) return codecNew<CDBCCompress>(kDBCDefaultBlockSize);
      return codecNew<CDBCDecompress>();
    case kCodecHuffman:
      if (bEncoder) return codecNew<CHuffmanCompress>();
      return codecNew<CHuffmanDecompress>();
    default:
      CODEC_GTFO("Invalid codec type specified for getCodec");
  }
}

CCodec* getCodec(ECodec codec, bool bEncoder) {
  CCodec* result = createCodec(codec, bEncoder);
  if (!result) {
    if (codec == kCodecCheesyCipher) CODEC_GTFO("Out of memory allocating cheesy cipher");
    CODEC_GTFO("Out of memory allocating codec");
  }
  // These are usable from creation: the pipe empty, the decoders with their tables set.
  if (codec == kCodecPipe || codec == kCodecMoveToFront || (codec == kCodecDBC && !bEncoder)) result->start();
  return result;
}

CCodec* createCompressor(ECompressionType type, bool bEncoder) {
  // Stage lists in running order. Each list ending in Back is its partner reversed, since the last
  // coding applied must be undone first: data that left the Huffman stage last has to enter the
  // Huffman decoder first. Nothing ties the pairs together, so a change to one list needs the same
  // change in the other.
  static const ECodec s_bzipHuffman[] = {kCodecRLE, kCodecBurrowsWheeler, kCodecMoveToFront, kCodecRLE,
                                         kCodecHuffman};
  static const ECodec s_bzipLZW[] = {kCodecBurrowsWheeler, kCodecMoveToFront, kCodecLZW};
  static const ECodec s_bzipFibonacci[] = {kCodecRLE, kCodecBurrowsWheeler, kCodecMoveToFront, kCodecRLE,
                                           kCodecFibonacci};
  static const ECodec s_bzipHuffmanBack[] = {kCodecHuffman, kCodecRLE, kCodecMoveToFront, kCodecBurrowsWheeler,
                                             kCodecRLE};
  static const ECodec s_bzipLZWBack[] = {kCodecLZW, kCodecMoveToFront, kCodecBurrowsWheeler};
  static const ECodec s_bzipFibonacciBack[] = {kCodecFibonacci, kCodecRLE, kCodecMoveToFront, kCodecBurrowsWheeler,
                                               kCodecRLE};
  switch (type) {
    case kCompressionNone: return createCodec(kCodecCopy, bEncoder);
    case kCompressionLZW: return createCodec(kCodecLZW, bEncoder);
    case kCompressionRLE: return createCodec(kCodecRLE, bEncoder);
    case kCompressionDBC: return createCodec(kCodecDBC, bEncoder);
    case kCompressionHuffman: return createCodec(kCodecHuffman, bEncoder);
    case kCompressionFibonacci: return createCodec(kCodecFibonacci, bEncoder);
    case kCompressionRLE2: return createRunLength(2, bEncoder);
    case kCompressionRLE4: return createRunLength(4, bEncoder);
    // The count must equal the length of both lists passed beside it.
    case kCompressionBZipHuffman: return createChain(bEncoder, 5, bEncoder ? s_bzipHuffman : s_bzipHuffmanBack);
    case kCompressionBZipLZW: return createChain(bEncoder, 3, bEncoder ? s_bzipLZW : s_bzipLZWBack);
    case kCompressionBZipFibonacci:
      return createChain(bEncoder, 5, bEncoder ? s_bzipFibonacci : s_bzipFibonacciBack);
    default:
      CODEC_GTFO("Invalid compression type specified for getCompressor");
  }
}

CCodec* getCompressor(ECompressionType type, bool bEncoder) {
  CCodec* result = createCompressor(type, bEncoder);
  if (!result) {
    if (type == kCompressionRLE2 || type == kCompressionRLE4 || type >= kCompressionBZipHuffman)
      CODEC_GTFO("Out of codec memory");
    CODEC_GTFO("Out of memory allocating codec");
  }
  // Of all the types only the DBC decoder is started here. Unlike getCodec, this function does not
  // start a pipe it returns, so callers must call start on a chain before converting.
  if (type == kCompressionDBC && !bEncoder) result->start();
  return result;
}

// Works through the base pointer: the virtual destructor runs the derived class's cleanup, and
// then the same address goes back to the heap. A codec class must therefore have CCodec at the
// very start of its object.
void releaseCodec(CCodec* codec) { codecDelete(codec); }
