// A small level for the views: rooms in a row along z on the level set, each with render
// parts of writer-made packet data and a material table of untextured materials. Header
// only: the view tests, the frame trace test and the view benchmark share it.
#pragma once

#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/Material.h"
#include "tools/ModelWriter.h"
#include "world/PortalSet.h"
#include "world/Room.h"

#include <memory>
#include <vector>

struct SViewFixturePart {
  int nLightingKind;
  int nMaterial;  // index into the fixture's materials
  float fX, fY, fZ;  // centre; each part is a 2-unit cube
};

class CViewFixtureLevel {
 public:
  // Materials: 0 opaque, 1 opaque, 2 transparent (blend type 1).
  static constexpr int kMaterialCount = 3;
  static constexpr float kRoomDepth = 40.0f;

  CMaterial m_aoMaterials[kMaterialCount];
  CMaterial* m_apoMaterials[kMaterialCount];

  CViewFixtureLevel() {
    for (int i = 0; i < kMaterialCount; ++i) {
      m_aoMaterials[i].setDefaults();
      m_aoMaterials[i].cachedFlag = 1;
      m_apoMaterials[i] = &m_aoMaterials[i];
    }
    m_aoMaterials[2].blendType = 1;
    m_oBlock = writePacketBlock(3);
  }
  ~CViewFixtureLevel() { unload(); }

  // Rooms 0 .. n-1 along z, room r spanning z from r * 40 to (r + 1) * 40, x and y from
  // -20 to 20. Room 0 sees the others through its potentially visible set. Moon-lit rooms
  // are outdoor.
  void build(const std::vector<std::vector<SViewFixturePart>>& rooms, const std::vector<bool>& moonLit) {
    unload();
    DynamicString error;
    const int roomCount = static_cast<int>(rooms.size());
    gPortalSet.setupRooms(roomCount, 0, error);
    gPortalSet.m_oBoundingBox.setToEmpty();
    m_oParts.resize(static_cast<size_t>(roomCount));
    for (int r = 0; r < roomCount; ++r) {
      CRoom& room = *gPortalSet.getRoom(r);
      room.m_oBoundingBox = CBoundingBox3D(CVector(-20.0f, -20.0f, kRoomDepth * static_cast<float>(r)),
                                           CVector(20.0f, 20.0f, kRoomDepth * static_cast<float>(r + 1)));
      gPortalSet.m_oBoundingBox.add(room.m_oBoundingBox);
      room.m_bOutdoor = r < static_cast<int>(moonLit.size()) && moonLit[r];
      if (r == 0) {
        room.m_nSimpleVisibility = 1;
        for (int other = 1; other < roomCount; ++other) room.addPvsLink(roomLink(other));
      }
      const std::vector<SViewFixturePart>& parts = rooms[static_cast<size_t>(r)];
      m_oParts[static_cast<size_t>(r)].reset(new CRenderPart[parts.size() > 0 ? parts.size() : 1]);
      CRenderPart* built = m_oParts[static_cast<size_t>(r)].get();
      for (size_t p = 0; p < parts.size(); ++p) {
        CRenderPart& part = built[p];
        const SViewFixturePart& d = parts[p];
        part.m_nType = kRenderPacketStatic;
        part.m_nDataLength = static_cast<int>(m_oBlock.size());
        part.m_nVertexCount = 3;
        part.m_nFaceCount = 1;
        CInStreamMemory stream(m_oBlock.data(), static_cast<int>(m_oBlock.size()));
        part.loadData(stream);
        const CVector centre(d.fX, d.fY, d.fZ);
        part.boundingBox = CBoundingBox3D(centre - CVector(1, 1, 1), centre + CVector(1, 1, 1));
        part.m_oWorldBox = part.boundingBox;
        part.m_nPartType = d.nLightingKind;
        part.m_nMaterialIndex = static_cast<uint16_t>(d.nMaterial);
      }
      room.m_nRenderPartCount = static_cast<int>(parts.size());
      room.m_aoRenderParts = built;
      room.m_nRenderStamp = 0;
    }
    gPortalSet.m_nMaterialCount = kMaterialCount;
    gPortalSet.m_apoMaterials = m_apoMaterials;
    gPortalSet.m_nLightContextCount = 0;
  }

  void unload() {
    for (int r = 0; r < gPortalSet.getRoomCount(); ++r) {
      gPortalSet.getRoom(r)->m_nRenderPartCount = 0;
      gPortalSet.getRoom(r)->m_aoRenderParts = nullptr;
    }
    gPortalSet.unloadRooms();
    gPortalSet.m_nMaterialCount = 0;
    gPortalSet.m_apoMaterials = nullptr;
    gPortalSet.m_nLightContextCount = 0;
    gPortalSet.m_oBoundingBox.setToEmpty();
    gPortalSet.setMoonColor(0, 0, 0);
    m_oParts.clear();
  }

 private:
  Bytes m_oBlock;
  std::vector<std::unique_ptr<CRenderPart[]>> m_oParts;
};
