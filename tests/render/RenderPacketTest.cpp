// Render packet headers and data as tables: the accepted headers with their morph targets,
// each refused header with its message, and the data's version byte, memory accounting and
// streamed data.
#include "core/Heap.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/MorphTarget.h"
#include "render/RenderPacket.h"
#include "tools/BinaryWriter.h"
#include "tools/ModelWriter.h"

#include <vector>

namespace {

// One morph target header as it stands in the file: 2 bytes of index, 4 of channel and 4 of vertex
// count, written in this order, so each entry adds 10 bytes to the packet header.
struct SPacketMorph {
  uint16_t nIndex;
  uint32_t nChannel;
  int32_t nVertices;
};

// Writes seven 32-bit words (28 bytes) and then 10 bytes for each morph, so a header with two
// morphs takes 48. No value is checked here, which lets the refusal cases pass bad ones straight
// through.
Bytes packetHeader(uint32_t version, int32_t dataSize, int32_t type, int32_t vertices, int32_t faces, int32_t fifth,
                   const std::vector<SPacketMorph>& morphs, int32_t morphCount = -2) {
  CBinaryWriter out;
  out.put32(version);
  out.put32(static_cast<uint32_t>(dataSize));
  out.put32(static_cast<uint32_t>(type));
  out.put32(static_cast<uint32_t>(vertices));
  out.put32(static_cast<uint32_t>(faces));
  out.put32(static_cast<uint32_t>(fifth));
  // -2 stands for "as many as are listed". It can't be -1, because the refusal table writes a
  // count of -1 on purpose and that value must reach the file.
  out.put32(static_cast<uint32_t>(morphCount == -2 ? static_cast<int32_t>(morphs.size()) : morphCount));
  for (const SPacketMorph& m : morphs) {
    out.put16(m.nIndex);
    out.put32(m.nChannel);
    out.put32(static_cast<uint32_t>(m.nVertices));
  }
  return out.bytes();
}

// A static packet's data: a header whose display list and arrays are empty, version 7.
Bytes packetData(uint8_t version) {
  // 32 bytes of block header and the 32 bytes of list named below fill the 64 exactly. The list
  // itself stays zero, so it holds only no-ops.
  Bytes data(64, 0);
  data[3] = 32;    // a display list of 32 bytes (big-endian), direct indices
  data[0x10] = 1;  // vertex format
  data[0x11] = version;
  return data;
}

// The stream ends with the bytes given, so a morph's vertex count is measured against just these.
// This form of loadHeader stops the program on a refusal: call it with a good header or inside
// EXPECT_DEATH.
void loadPacketHeader(CRenderPacket& packet, const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  packet.loadHeader(stream);
}

TEST(RenderPacketTest, HeadersAreReadWithTheirMorphTargets) {
  const struct {
    const char* szName;
    int nType;
    std::vector<SPacketMorph> morphs;
  } cases[] = {
      {"display list, no morphs", 6, {}},
      {"bone vertices, one morph", 4, {{3, 7, 2}}},
      {"two morphs", 6, {{1, 0, 0}, {65535, 0x12345678, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    CRenderPacket packet;
    Bytes header = packetHeader(9, 4096, c.nType, 30, 10, 0x5A5A, c.morphs);
    // Taken before the padding is added, since the resize changes header.size() and the position
    // check needs the end of the header alone.
    const int headerSize = static_cast<int>(header.size());
    // What follows the header (the data and the morph records) is not read.
    header.resize(header.size() + 4096 + 7 * CMorphTarget::kVertexRecordSize, 0xEE);
    // The padding has to be there: a vertex count larger than the file can hold is refused. Seven
    // records are enough for the largest case, whose second morph asks for five.
    CInStreamMemory stream(header.data(), static_cast<int>(header.size()));
    packet.loadHeader(stream);
    EXPECT_EQ(stream.tell(), headerSize);
    EXPECT_EQ(packet.m_nDataLength, 4096);
    EXPECT_EQ(packet.m_nType, c.nType);
    EXPECT_EQ(packet.m_nVertexCount, 30);
    EXPECT_EQ(packet.m_nFaceCount, 10);
    EXPECT_EQ(packet.m_nFifthValue, 0x5A5A);
    // An ASSERT, because the loop below indexes the target array by the expected count.
    ASSERT_EQ(packet.m_nMorphTargetCount, static_cast<int>(c.morphs.size()));
    EXPECT_EQ(packet.m_poMorphTargets == nullptr, c.morphs.empty());
    for (size_t i = 0; i < c.morphs.size(); ++i) {
      const CMorphTarget& m = packet.m_poMorphTargets[i];
      // The casts compare bit patterns, so index 65535 matches whether or not the packet's field
      // is signed.
      EXPECT_EQ(static_cast<uint16_t>(m.index), c.morphs[i].nIndex);
      EXPECT_EQ(static_cast<uint32_t>(m.vertexChannel), c.morphs[i].nChannel);
      EXPECT_EQ(m.vertexCount, c.morphs[i].nVertices);
      // The vertex list already exists after the header is read, before any record has been; a
      // target of no vertices gets none.
      EXPECT_EQ(m.vertexList == nullptr, c.morphs[i].nVertices == 0);
    }
    int headerBytes = 0, dataBytes = 0;
    // Only the header has been read here, yet the data bytes come from the length it announced.
    // The header figure is the packet object alone, even in the case with two morph targets.
    packet.getMemoryUsage(&headerBytes, &dataBytes, 0);
    EXPECT_EQ(headerBytes, static_cast<int>(sizeof(CRenderPacket)));
    EXPECT_EQ(dataBytes, 4096);
  }
}

TEST(RenderPacketTest, ReadingAHeaderAgainKeepsNothingOfTheFirst) {
  CRenderPacket packet;
  Bytes first = packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, 3}});
  first.resize(first.size() + 3 * CMorphTarget::kVertexRecordSize);  // the morph records follow
  loadPacketHeader(packet, first);
  // The second header names no morphs, so nothing overwrites the first array: both the count and
  // the pointer have to be cleared by the load itself.
  loadPacketHeader(packet, packetHeader(9, 64, 6, 3, 1, 0, {}));
  EXPECT_EQ(packet.m_nMorphTargetCount, 0);
  EXPECT_EQ(packet.m_poMorphTargets, nullptr);
}

// Used by two tests: the death test takes szMessage as a regular expression, the other compares it
// as plain text. A new message with brackets or other special characters would need escaping for
// the first.
struct SRefusedPacketCase {
  const char* szName;
  Bytes bytes;
  const char* szMessage;
};

std::vector<SRefusedPacketCase> refusedPacketHeaders() {
  Bytes cut = packetHeader(9, 64, 6, 3, 1, 0, {});
  // 20 bytes hold five of the seven words, so the read fails at the sixth.
  cut.resize(20);
  Bytes cutMorph = packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, 3}});
  // Two of the last four bytes are dropped: the index and the channel still read whole, and the
  // vertex count is the field that fails.
  cutMorph.resize(cutMorph.size() - 2);
  return {
      {"version 8", packetHeader(8, 64, 6, 3, 1, 0, {}), "CRenderPacket::loadBinary - Unknown version : 8"},
      {"version 10", packetHeader(10, 64, 6, 3, 1, 0, {}), "CRenderPacket::loadBinary - Unknown version : 10"},
      {"vertex type 5", packetHeader(9, 64, 5, 3, 1, 0, {}),
       "Unsupported vertex type.  Please rebuild assets non-incrementally."},
      {"header cut short", cut, "CRenderPacket::loadBinary - unable to read header."},
      {"morph header cut short", cutMorph, "CMorphTarget::loadHeader - unable to read vertexCount."},
      {"negative morph vertices", packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, -4}}),
       "CMorphTarget::setMorphCount - -4 is not valid"},
      {"impossible morph vertices", packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, 0x7FFFFFFF}}),
       "CMorphTarget::loadHeader - vertexCount 2147483647 is more than the file holds"},
      {"negative morph targets", packetHeader(9, 64, 6, 3, 1, 0, {}, -1),
       "CRenderPacket::loadBinary - morph target count -1 is not valid"},
      // Only as many targets as the stream has headers for are tried.
      {"morph targets past the end", packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, 0}, {3, 4, 0}}, 0x7FFFFFFF),
       "CMorphTarget::loadHeader - unable to read index."},
  };
}

TEST(RenderPacketDeathTest, RefusedHeadersStopWithTheirMessage) {
  for (const SRefusedPacketCase& c : refusedPacketHeaders()) {
    SCOPED_TRACE(c.szName);
    // The block runs in a child process, so the packet is built inside it and nothing the stop
    // leaves behind reaches the next case.
    EXPECT_DEATH(
        {
          CRenderPacket packet;
          loadPacketHeader(packet, c.bytes);
        },
        c.szMessage);
  }
}

// The recoverable reader refuses the same headers with the same reasons, and a packet it
// refused can be read again.
TEST(RenderPacketTest, RefusedHeadersGiveTheirMessageToTheCaller) {
  // One packet goes through every case, so each refusal also has to leave it in a state from which
  // the next header can be read.
  CRenderPacket packet;
  for (const SRefusedPacketCase& c : refusedPacketHeaders()) {
    CInStreamMemory stream(c.bytes.data(), static_cast<int>(c.bytes.size()));
    DynamicString error;
    EXPECT_FALSE(packet.loadHeader(stream, error)) << c.szName;
    EXPECT_STREQ(static_cast<const char*>(error), c.szMessage) << c.szName;
  }
  // The morph has no vertices, so the 38 header bytes are a complete stream and no records need to
  // follow.
  const Bytes good = packetHeader(9, 64, 6, 3, 1, 0, {{1, 2, 0}});
  CInStreamMemory stream(good.data(), static_cast<int>(good.size()));
  DynamicString error;
  ASSERT_TRUE(packet.loadHeader(stream, error)) << static_cast<const char*>(error);
  EXPECT_EQ(packet.m_nMorphTargetCount, 1);
  EXPECT_EQ(packet.m_nVertexCount, 3);
}

TEST(RenderPacketTest, DataLandsAlignedWithItsMorphDataAndStreamedDataIsNeverFreed) {
  CRenderPacket packet;
  // One file: the header, the packet data, then the morph target's records.
  Bytes file = packetHeader(9, 64, 6, 0, 0, 0, {{1, 0, 2}});
  const Bytes data0 = packetData(kGCPacketVersion);
  file.insert(file.end(), data0.begin(), data0.end());
  // Each byte holds its own offset within the records, so finding 55 at vertexList[55] shows that
  // reading began right behind the 64 data bytes.
  for (int i = 0; i < 2 * CMorphTarget::kVertexRecordSize; ++i) file.push_back(static_cast<uint8_t>(i));
  CInStreamMemory stream(file.data(), static_cast<int>(file.size()));
  packet.loadHeader(stream);
  // Must follow loadHeader on the same stream: it reads on from where the header ended, using the
  // length and the morph counts found there.
  packet.loadData(stream);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(packet.m_poData) % 64, 0u);
  EXPECT_EQ(packet.m_poMorphTargets[0].vertexList[55], 55);
  EXPECT_TRUE(packet.isStreamingDataLoaded());

  // The test owns this block from here to freePacketMemory below; the packet only points at it.
  uint8_t* streamed = CRenderPacket::allocPacketMemory(64);
  const Bytes data = packetData(kGCPacketVersion);
  std::memcpy(streamed, data.data(), data.size());
  packet.loadStreamingData(streamed);
  EXPECT_EQ(packet.m_poData, streamed);
  // The packet lets go of the block without releasing it, which is why the same pointer can be
  // handed over again two lines down.
  packet.freeStreamingData();
  EXPECT_FALSE(packet.isStreamingDataLoaded());
  packet.loadStreamingData(streamed);
  packet.freeMemory();  // the streamed block is the streaming heap's, not the packet's
  // freeMemory clears the length but leaves what else the header said, such as the type.
  EXPECT_EQ(packet.m_nDataLength, 0);
  EXPECT_EQ(packet.m_nType, 6);
  CRenderPacket::freePacketMemory(streamed);
  CRenderPacket::freePacketMemory(nullptr);
}

// A display list the processor would refuse when drawn is refused when its packet loads,
// command by command (one triangle of 16-bit indices: 3 + 3 x 8 bytes in a list of 32).
TEST(RenderPacketTest, DisplayListsAreCheckedCommandByCommandWhenTheyLoad) {
  // Byte 0 of the list is the draw command and bytes 1 and 2 its vertex count, high byte first, so
  // changing byte 2 changes the count. Six vertices would need 48 bytes where 29 are left. The
  // draw ends at byte 27 and no-ops follow, so the walk does reach a command put at byte 31.
  SMeshWriterDesc triangle;
  triangle.vertices.resize(3);
  triangle.triangles = {{{0, 1, 2}}};
  const struct {
    const char* szName;
    int nAt;  // the list byte changed, -1 for none
    uint8_t nValue;
    const char* szError;  // null: the packet loads
  } kCases[] = {
      {"as written", -1, 0, nullptr},
      {"an unknown command", 0, 0xEA, "Render packet display list: bad command 0xEA at byte 0"},
      {"a count triangles cannot take", 2, 4, "Render packet display list: 4 vertices do not make whole triangles"},
      {"vertices past the end", 2, 6, "Render packet display list: 6 vertices of 8 bytes run past the end of the list"},
      {"a draw cut off by the end", 31, 0x90, "Render packet display list: bad command 0x90 at byte 31"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    Bytes data = writeMeshPacketBlock(triangle);
    // The list begins 0x20 bytes into the block, so nAt counts from there, as the byte numbers in
    // the messages do.
    if (c.nAt >= 0) data[0x20 + c.nAt] = c.nValue;
    CRenderPacket packet;
    loadPacketHeader(packet, packetHeader(9, static_cast<int32_t>(data.size()), 6, 3, 1, 0, {}));
    CInStreamMemory stream(data.data(), static_cast<int>(data.size()));
    DynamicString error;
    // The result and the text are checked together: a packet that loads must also leave the error
    // empty.
    EXPECT_EQ(packet.loadData(stream, error), c.szError == nullptr);
    EXPECT_STREQ(static_cast<const char*>(error), c.szError ? c.szError : "");
  }
}

// A packet whose vertices sit in its display list itself is walked too, each draw's
// vertices taking the bytes of the format it names (the placeholder packet: float
// positions, format 1, a list of 32 no-ops).
TEST(RenderPacketTest, DirectVertexListsAreCheckedCommandByCommandWhenTheyLoad) {
  // A vertex takes 13 bytes here. One point needs 3 + 13 = 16 of the 32 bytes and fits; three
  // vertices need 39 where only 29 remain after the command and count.
  const struct {
    const char* szName;
    std::vector<uint8_t> oCommand;  // written at the list's start
    const char* szError;            // null: the packet loads
  } kCases[] = {
      {"no-ops alone", {}, nullptr},
      {"one point in format 1", {GX_POINTS | 1, 0, 1}, nullptr},
      {"an unknown command", {0x08}, "Render packet display list: bad command 0x08 at byte 0"},
      {"a triangle past the end", {GX_TRIANGLES | 1, 0, 3},
       "Render packet display list: 3 vertices of 13 bytes run past the end of the list"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    Bytes data = writePacketBlock(3);
    // Only the command bytes are replaced. An empty command leaves the list as the writer made it.
    std::copy(c.oCommand.begin(), c.oCommand.end(), data.begin() + 0x20);
    CRenderPacket packet;
    loadPacketHeader(packet, packetHeader(9, static_cast<int32_t>(data.size()), 6, 3, 1, 0, {}));
    CInStreamMemory stream(data.data(), static_cast<int>(data.size()));
    DynamicString error;
    EXPECT_EQ(packet.loadData(stream, error), c.szError == nullptr);
    EXPECT_STREQ(static_cast<const char*>(error), c.szError ? c.szError : "");
  }
}

TEST(RenderPacketDeathTest, DataThatCannotBeDrawnStops) {
  // The version byte sits in the data, not in the header, so this header loads and only loadData
  // can stop.
  EXPECT_DEATH(
      {
        CRenderPacket packet;
        loadPacketHeader(packet, packetHeader(9, 64, 6, 0, 0, 0, {}));
        const Bytes data = packetData(6);
        CInStreamMemory stream(data.data(), static_cast<int>(data.size()));
        packet.loadData(stream);
      },
      "Render packet version out of date.  Rebuild all sets/model non-incrementally!");
  // A length of 0 passes the header too; it is loadData that refuses to go on with nothing stored.
  EXPECT_DEATH(
      {
        CRenderPacket packet;
        loadPacketHeader(packet, packetHeader(9, 0, 6, 0, 0, 0, {}));
        CInStreamMemory stream(nullptr, 0);
        packet.loadData(stream);
      },
      "No data has been stored. Plonk!!");
  // A negative size ends in the out-of-memory stop with the size in its message, so callers get no
  // null pointer to test for.
  EXPECT_DEATH(CRenderPacket::allocPacketMemory(-1), "CRenderPacket::allocPacketMemory - Out of memory for -1 bytes");
}

}  // namespace
