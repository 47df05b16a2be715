/*
 * Collects meshes into hash buckets keyed by material address, then copies them in bucket order
 * into one display-list node, whose callback hands the arrays to the render context. Because the
 * arrays are copied, the list may be reset once the node exists, but the meshes and materials are
 * only pointed to and must outlive the draw.
 */
#include "render/StaticOpaqueMeshList.h"

#include "render/DisplayList.h"
#include "render/RenderContext.h"

#include <cstddef>
#include <cstdint>

CStaticOpaqueMeshList ourMeshList;
CStaticOpaqueMeshList* gStaticOpaqueMeshList = &ourMeshList;

namespace {

// The node's user data: the count in a header as wide as a pointer, so that the pointer
// arrays behind it are aligned on any host, then the three arrays.
const int kMeshListHeaderSize = static_cast<int>(sizeof(void*) > sizeof(int) ? sizeof(void*) : sizeof(int));

int meshListUserDataSize(int count) {
  return kMeshListHeaderSize + count * static_cast<int>(sizeof(CMesh*) + sizeof(CMaterial*) + sizeof(CXForm));
}

struct SMeshListUserData {
  int nCount;
  CMesh** apoMeshes;
  CMaterial** apoMaterials;
  CXForm* aoTransforms;

  // Reads the count from the block to place the arrays, so the count must be stored before this
  // runs.
  explicit SMeshListUserData(void* block) {
    uint8_t* bytes = static_cast<uint8_t*>(block);
    nCount = *reinterpret_cast<int*>(bytes);
    apoMeshes = reinterpret_cast<CMesh**>(bytes + kMeshListHeaderSize);
    apoMaterials = reinterpret_cast<CMaterial**>(apoMeshes + nCount);
    aoTransforms = reinterpret_cast<CXForm*>(apoMaterials + nCount);
  }
};

}  // namespace

void CStaticOpaqueMeshList::reset() {
  m_nCount = 0;
  for (SEntry*& head : m_apoBuckets) head = nullptr;
}

bool CStaticOpaqueMeshList::add(CMesh* mesh, CMaterial* material, const CXForm& transform) {
  if (m_nCount >= kMaxEntries) return false;
  SEntry& entry = m_aoEntries[m_nCount++];
  entry.poMesh = mesh;
  entry.poMaterial = material;
  entry.oTransform = transform;
  const uintptr_t key = reinterpret_cast<uintptr_t>(material);
  // The shifts mix higher address bits into the bucket number: for address 0x12340, 0x1234 ^ 0x4
  // is 0x1230, and modulo 1024 gives bucket 560. Different materials can still share a bucket.
  const int bucket = static_cast<int>((key >> 4 ^ key >> 14) % kBucketCount);
  // The new entry becomes the head, so a bucket is walked newest first.
  entry.poNext = m_apoBuckets[bucket];
  m_apoBuckets[bucket] = &entry;
  return true;
}

void CStaticOpaqueMeshList::addToDisplayList(CDisplayList& list) const {
  if (m_nCount == 0) return;
  // The stored transforms are already world transforms, so the node is added under the identity;
  // instanceRestore runs even when no node came back.
  list.instance(kXFormIdentity);
  const CBoundingBox3D everywhere(CVector(-9999.9f, -9999.9f, -9999.9f), CVector(9999.9f, 9999.9f, 9999.9f));
  CDisplayListNode* node =
      list.addNodeNoTrivialReject(everywhere, displayListCallback, kNodeKind, nullptr, 0, nullptr);
  if (node != nullptr) {
    void* block = list.allocUserData(meshListUserDataSize(m_nCount));
    *static_cast<int*>(block) = m_nCount;
    SMeshListUserData data(block);
    int i = 0;
    for (SEntry* const head : m_apoBuckets) {
      for (const SEntry* e = head; e != nullptr; e = e->poNext, ++i) {
        data.apoMeshes[i] = e->poMesh;
        data.apoMaterials[i] = e->poMaterial;
        data.aoTransforms[i] = e->oTransform;
      }
    }
    node->m_pUserData = block;
  }
  list.instanceRestore();
}

void CStaticOpaqueMeshList::displayListCallback(SDisplayListCallbackInfo* info) {
  const SMeshListUserData data(info->poNode->m_pUserData);
  info->oContext.renderMesh(data.apoMeshes, data.apoMaterials, data.nCount, data.aoTransforms);
}
