/*
 * Lays out a pod archive in memory and encodes its entries. Entries are compressed before anything
 * is written, because the table ahead of the data needs their stored sizes and offsets. Names are
 * gathered in a second writer for the same reason, and two header fields written as zero are
 * filled in last.
 */
#include "tools/PodWriter.h"

#include "io/MemoryStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/CodecFactory.h"

Bytes compressBytes(int compression, const Bytes& data) {
  CCodec* codec = getCompressor(static_cast<ECompressionType>(compression), true);
  codec->start();
  COutStreamMemory out;
  int length = static_cast<int>(data.size());
  // The data pointer of an empty vector may be null, so the codec gets a valid address with length
  // 0.
  static const uint8_t s_nothing = 0;
  codec->convertFromBuffer(data.empty() ? &s_nothing : data.data(), length, out);
  codec->end(out);
  releaseCodec(codec);
  // The bytes are copied out before the stream goes out of scope; a null buffer gives an empty
  // result.
  const uint8_t* written = reinterpret_cast<const uint8_t*>(out.getBuffer());
  return written == nullptr ? Bytes() : Bytes(written, written + out.getLength());
}

namespace {

void writeHeader(CBinaryWriter& out, const SPodWriterHeader& header, size_t count) {
  out.putBytes("POD", 3);
  out.put8(static_cast<uint8_t>('0' + header.version));
  out.put32(0);
  out.putFixedText(header.texts[0], 80);
  out.put32(static_cast<uint32_t>(count));
  out.put32(0);
  out.put32(0);
  out.put32(static_cast<uint32_t>(header.priority));
  out.putFixedText(header.texts[1], 80);
  out.putFixedText(header.texts[2], 80);
  out.put32(0);  // entry table offset, patched
  out.put32(0);
  out.put32(0);  // name table size, patched
  out.put32(0);  // no 264-byte records
  out.put32(0);
  out.put32(0);
  if (header.version >= 5) out.putFixedText(header.nextPod, 80);
}

}  // namespace

SPodImage writePod(const SPodWriterHeader& header, const std::vector<SPodWriterEntry>& entries) {
  SPodImage image;
  bool bCompressed = header.version >= 4;
  std::vector<Bytes> stored;
  for (const auto& entry : entries) {
    stored.push_back(bCompressed && entry.compression != 0 ? compressBytes(entry.compression, entry.data)
                                                           : entry.data);
  }

  CBinaryWriter out;
  writeHeader(out, header, entries.size());
  image.headerSize = static_cast<uint32_t>(out.size());
  image.entryTableOffset = image.headerSize;
  // Five words an entry in version 3; the later versions add the uncompressed size and the
  // compression type, making seven.
  image.entrySize = bCompressed ? 28 : 20;
  // For version 4 the header is 288 bytes, so two entries put the name table at 288 + 2 * 28 =
  // 344.
  image.nameTableOffset = image.entryTableOffset + image.entrySize * static_cast<uint32_t>(entries.size());

  CBinaryWriter names;
  std::vector<uint32_t> nameOffsets;
  for (const auto& entry : entries) {
    nameOffsets.push_back(static_cast<uint32_t>(names.size()));
    names.putString(entry.name, 1);
  }
  image.nameTableSize = static_cast<uint32_t>(names.size());

  // Data follows the name table, each entry on a 32-byte boundary.
  uint32_t offset = (image.nameTableOffset + image.nameTableSize + 31) & ~31u;
  for (const auto& bytes : stored) {
    image.dataOffsets.push_back(offset);
    image.storedSizes.push_back(static_cast<uint32_t>(bytes.size()));
    // Rounded up to the next multiple of 32: 10 bytes at 384 end at 394, and the next entry starts
    // at 416.
    offset = (offset + static_cast<uint32_t>(bytes.size()) + 31) & ~31u;
  }

  for (size_t i = 0; i < entries.size(); ++i) {
    out.put32(nameOffsets[i]);
    out.put32(image.storedSizes[i]);
    out.put32(image.dataOffsets[i]);
    if (bCompressed) {
      out.put32(static_cast<uint32_t>(entries[i].data.size()));
      out.put32(static_cast<uint32_t>(entries[i].compression));
    }
    out.put32(0);
    out.put32(0);
  }
  out.putBytes(names.bytes());
  for (const auto& bytes : stored) {
    // This padding must land on the offsets already written to the table, so both have to round to
    // the same 32.
    out.padTo(32);
    out.putBytes(bytes);
  }
  out.patch32(kPodEntryTableOffset, image.entryTableOffset);
  out.patch32(kPodNameTableSizeOffset, image.nameTableSize);
  image.bytes = out.bytes();
  return image;
}
