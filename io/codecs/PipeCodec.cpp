/*
 * Pushes data through the stages in passes, each stage reading the buffer before it and writing
 * the one after. convertData fills the first buffer from the caller's input and has pipeData run
 * the later stages; end has pipeData finish the stages in order, with m_nEnded marking how far
 * that got. m_anFill counts the unread bytes, which start at the front of each buffer. The calls
 * go setCodecs, start, convertData until the input is used up, then end; after a full output the
 * same call is repeated and goes on from this state.
 */
#include "io/codecs/PipeCodec.h"

#include "io/codecs/CodecFatal.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "io/codecs/CodecFactory.h"
#include "io/codecs/CodecHeap.h"
#include "io/codecs/HuffmanDecompress.h"
#include "io/codecs/RLEDecompress.h"

#include <cstdarg>
#include <cstring>

CPipeCodec::CPipeCodec()
    : m_nStages(0), m_apoStages(nullptr), m_apoBuffers(nullptr), m_anFill(nullptr), m_nEnded(0), m_nFillerStage(-1) {}

CPipeCodec::~CPipeCodec() { dismantle(); }

void CPipeCodec::dismantle() {
  for (int stage = 0; stage < m_nStages; ++stage) {
    if (m_apoStages) releaseCodec(m_apoStages[stage]);
    if (m_apoBuffers && stage < m_nStages - 1) codecFree(m_apoBuffers[stage]);
  }
  codecFree(m_apoStages);
  codecFree(m_apoBuffers);
  codecFree(m_anFill);
  m_apoStages = nullptr;
  m_apoBuffers = nullptr;
  m_anFill = nullptr;
  m_nStages = 0;
  m_nEnded = 0;
  m_nFillerStage = -1;
}

void CPipeCodec::setCodecs(int count, ...) {
  dismantle();
  if (count <= 0) return;
  m_apoStages = static_cast<CCodec**>(codecAlloc(count * static_cast<int>(sizeof(CCodec*))));
  if (!m_apoStages) CODEC_GTFO("Out of codec memory");
  std::memset(m_apoStages, 0, count * sizeof(CCodec*));
  if (count >= 2) {
    m_apoBuffers = static_cast<unsigned char**>(codecAlloc((count - 1) * static_cast<int>(sizeof(unsigned char*))));
    m_anFill = static_cast<int*>(codecAlloc((count - 1) * static_cast<int>(sizeof(int))));
    if (!m_apoBuffers || !m_anFill) CODEC_GTFO("Out of codec memory");
    for (int i = 0; i < count - 1; ++i) {
      m_apoBuffers[i] = static_cast<unsigned char*>(codecAlloc(kPipeBufferSize));
      if (!m_apoBuffers[i]) CODEC_GTFO("Out of codec memory");
      m_anFill[i] = 0;
    }
  }
  m_nStages = count;
  va_list args;
  va_start(args, count);
  bool bHuffmanBefore = false;
  for (int stage = 0; stage < count; ++stage) {
    // Number and flag are read in two statements because the order of two va_arg calls inside one
    // argument list is not fixed.
    int codec = va_arg(args, int);
    int bEncoder = va_arg(args, int);
    m_apoStages[stage] = createCodec(static_cast<ECodec>(codec), bEncoder != 0);
    if (!m_apoStages[stage]) CODEC_GTFO("Error allocating codec type %d", codec);
    // bHuffmanBefore is false at stage 0, so a recorded stage is at least 1 and fillerHeld can
    // look at the one before it.
    if (bHuffmanBefore && codec == kCodecRLE && !bEncoder && m_nFillerStage < 0) m_nFillerStage = stage;
    bHuffmanBefore = codec == kCodecHuffman && !bEncoder;
  }
  va_end(args);
}

void CPipeCodec::start() {
  for (int stage = 0; stage < m_nStages; ++stage) m_apoStages[stage]->start();
  // Runs no step for a chain of one stage or none, where m_anFill is null.
  for (int i = 0; i < m_nStages - 1; ++i) m_anFill[i] = 0;
  m_nEnded = 0;
}

int CPipeCodec::fillerHeld(int stage) const {
  if (stage != m_nFillerStage) return 0;
  int tentative = static_cast<const CHuffmanDecompress*>(m_apoStages[stage - 1])->getTentativeBytes();
  // The smaller count keeps inputFill - held from going negative. It also lets settleFiller resume
  // after a full output: with 5 tentative bytes and 3 left in the buffer, held is 3 and still
  // equals the fill, as runStage requires.
  return tentative < m_anFill[stage - 1] ? tentative : m_anFill[stage - 1];
}

// The Huffman code stream has no end mark: zero bits that fill its last byte can decode
// as extra bytes. The run-length data it carries ends with a whole packet, so of the
// bytes that may be filler, those the packet under way still needs are data and the
// rest are filler.
int CPipeCodec::settleFiller(int stage, COutStream& out, bool& bProgress) {
  CRLEDecompress* codec = static_cast<CRLEDecompress*>(m_apoStages[stage]);
  unsigned char* input = m_apoBuffers[stage - 1];
  int& inputFill = m_anFill[stage - 1];
  while (inputFill > 0 && codec->needsInput()) {
    // One byte at a time, so that needsInput is asked again after each. With 1-byte elements, two
    // literals still due and five bytes held, two are fed and three dropped.
    CInStreamMemory in(input, 1);
    int result = codec->convertData(in, out);
    if (in.tell() > 0) {
      std::memmove(input, input + 1, inputFill - 1);
      --inputFill;
      bProgress = true;
    }
    if (result != kCodecDone) return result;
  }
  // If the packet still lacks bytes when the buffer is empty, nothing is dropped here and the
  // stage's own end call fails.
  if (!codec->needsInput() && inputFill > 0) {
    inputFill = 0;
    bProgress = true;
  }
  return kCodecDone;
}

int CPipeCodec::runStage(int stage, COutStream& out, bool& bProgress) {
  CCodec* codec = m_apoStages[stage];
  unsigned char* input = m_apoBuffers[stage - 1];
  int& inputFill = m_anFill[stage - 1];
  int held = fillerHeld(stage);
  int result = kCodecDone;
  if (inputFill > held) {
    // The held bytes stay out of the stage's sight until the stage before has ended; only then can
    // settleFiller tell data from filler.
    CInStreamMemory in(input, inputFill - held);
    result = codec->convertData(in, out);
    int used = in.tell();
    if (used > 0) {
      std::memmove(input, input + used, inputFill - used);
      inputFill -= used;
      bProgress = true;
    }
    if (result == kCodecFailed) return kCodecFailed;
  }
  if (held > 0 && m_nEnded == stage && result == kCodecDone && inputFill == held) {
    result = settleFiller(stage, out, bProgress);
    if (result == kCodecFailed) return kCodecFailed;
  }
  // Also reached again after end reported a full output: m_nEnded has not moved, so end is called
  // once more to go on.
  if (m_nEnded == stage && result == kCodecDone) {
    result = codec->end(out);
    if (result == kCodecFailed) return kCodecFailed;
    if (result == kCodecDone) {
      // Bytes its predecessors left that the stage never took are data cut short.
      if (inputFill > 0) return kCodecFailed;
      ++m_nEnded;
      bProgress = true;
    }
  }
  return result;
}

int CPipeCodec::pipeData(COutStream& out, bool bFinal) {
  bool bProgress = true;
  while (m_nEnded < m_nStages && bProgress) {
    bProgress = false;
    // With the first buffer full, stage 0 has to wait until stage 1 has drained some of it, which
    // a later pass of the loop allows.
    if (bFinal && m_nEnded == 0 && m_anFill[0] < kPipeBufferSize) {
      COutStreamMemory first(m_apoBuffers[0] + m_anFill[0], kPipeBufferSize - m_anFill[0]);
      int result = m_apoStages[0]->end(first);
      if (result == kCodecFailed) return kCodecFailed;
      if (first.tell() > 0) bProgress = true;
      m_anFill[0] += first.tell();
      if (result == kCodecDone) {
        m_nEnded = 1;
        bProgress = true;
      }
    }
    int last = m_nStages - 1;
    for (int stage = m_nEnded > 1 ? m_nEnded : 1; stage < last; ++stage) {
      // No room to write. The stages after it may drain this buffer in the same pass, and that
      // progress brings the loop round again.
      if (m_anFill[stage] == kPipeBufferSize) continue;
      COutStreamMemory next(m_apoBuffers[stage] + m_anFill[stage], kPipeBufferSize - m_anFill[stage]);
      int result = runStage(stage, next, bProgress);
      // Output counts as progress even when no input was taken, as when a stage writes out what it
      // had buffered itself.
      if (next.tell() > 0) bProgress = true;
      m_anFill[stage] += next.tell();
      if (result == kCodecFailed) return kCodecFailed;
    }
    if (m_nEnded <= last) {
      int result = runStage(last, out, bProgress);
      // Only the last stage writes to the caller's output, so only its full result is passed on; a
      // full inner buffer is left for the next stage to empty.
      if (result != kCodecDone) return result;
    }
  }
  if (bFinal && m_nEnded < m_nStages) CODEC_GTFO("Weirdness in piped decompression");
  return kCodecDone;
}

int CPipeCodec::convertData(CInStream& in, COutStream& out) {
  if (m_nStages == 0) return CCodec::convertData(in, out);
  if (m_nStages == 1) return m_apoStages[0]->convertData(in, out);
  for (;;) {
    bool bInputUsedUp = false;
    int fillBefore = m_anFill[0];
    if (fillBefore < kPipeBufferSize) {
      COutStreamMemory first(m_apoBuffers[0] + fillBefore, kPipeBufferSize - fillBefore);
      int result = m_apoStages[0]->convertData(in, first);
      m_anFill[0] += first.tell();
      if (result == kCodecFailed) return kCodecFailed;
      // A full result here means only that the 2048-byte buffer filled up, so the loop goes round
      // for the rest of the input.
      bInputUsedUp = result == kCodecDone;
    }
    int result = pipeData(out, false);
    if (result != kCodecDone) return result;
    // Bytes may still lie in the buffers, held filler among them; they wait for more input or for
    // end.
    if (bInputUsedUp) return kCodecDone;
    // A full first buffer that no later stage could take from would never drain.
    if (fillBefore == kPipeBufferSize && m_anFill[0] == kPipeBufferSize) return kCodecFailed;
  }
}

int CPipeCodec::end(COutStream& out) {
  if (m_nStages == 0) return kCodecDone;
  if (m_nStages == 1) return m_apoStages[0]->end(out);
  return pipeData(out, true);
}
