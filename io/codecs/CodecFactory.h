// Codec numbers and compression types, and the factories that turn them into codec
// objects in the codec heap.
//
// Compression types are the numbers stored with compressed data (archive entries,
// compressed files, background loads). Types 8 to 10 are chains of codecs: the encoder
// runs its stages left to right as listed, the decoder the reverse.
//   0 None             copy
//   1 LZW              LZW
//   2 RLE              run length, 1-byte elements
//   3 DBC              DBC blocks
//   4 Huffman          adaptive Huffman
//   5 Fibonacci        Fibonacci codes
//   6 RLE2             run length, 2-byte elements
//   7 RLE4             run length, 4-byte elements
//   8 BZip-Huffman     run length, Burrows-Wheeler, move-to-front, run length, Huffman
//   9 BZip-LZW         Burrows-Wheeler, move-to-front, LZW
//  10 BZip-Fibonacci   run length, Burrows-Wheeler, move-to-front, run length, Fibonacci
// A number outside the tables is a fatal error, so callers check numbers read from data.
#pragma once

class CCodec;

enum ECodec {
  kCodecCopy = 0,
  kCodecLZW = 1,
  kCodecRLE = 2,
  kCodecBurrowsWheeler = 3,
  kCodecMoveToFront = 4,
  kCodecAsciiArmor = 5,
  kCodecPipe = 6,
  kCodecCheesyCipher = 7,
  kCodecFibonacci = 8,
  kCodecDBC = 9,
  kCodecHuffman = 10,
  kNumCodecs = 11
};

enum ECompressionType {
  kCompressionNone = 0,
  kCompressionLZW = 1,
  kCompressionRLE = 2,
  kCompressionDBC = 3,
  kCompressionHuffman = 4,
  kCompressionFibonacci = 5,
  kCompressionRLE2 = 6,
  kCompressionRLE4 = 7,
  kCompressionBZipHuffman = 8,
  kCompressionBZipLZW = 9,
  kCompressionBZipFibonacci = 10,
  kNumCompressionTypes = 11
};

// Display names by compression type.
extern const char* const compressorNames[kNumCompressionTypes];

// One codec, not started (LZW takes its dictionary in start). Fatal when the number is
// unknown or the codec heap has no room.
CCodec* getCodec(ECodec codec, bool bEncoder);
// The same without the fatal error for lack of room: null instead.
CCodec* createCodec(ECodec codec, bool bEncoder);
// The codec of a compression type, chains included; fatal as getCodec.
CCodec* getCompressor(ECompressionType type, bool bEncoder);
// The same without the fatal error for lack of room: null instead.
CCodec* createCompressor(ECompressionType type, bool bEncoder);
// Destroys a factory-made codec and returns its memory; null is ignored.
void releaseCodec(CCodec* codec);
