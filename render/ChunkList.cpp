#include "render/ChunkList.h"

#include "core/Fatal.h"
#include "core/math/Matrix.h"
#include "framework/GameBase.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "world/PortalSet.h"

#include <new>

CChunkManager theChunkManager;
CChunkManager* gChunks = &theChunkManager;

namespace {

CModelChunk* chunkFreeListHead = nullptr;
CChunkList* chunkListsHead = nullptr;
bool chunkPoolMade = false;

// A chunk with this many seconds or fewer left fades out.
constexpr float kChunkFadeTime = 1.0f;
// The node bits that let a chunk be drawn: opaque, transparent, shadow caster, cheap shadow.
constexpr int kChunkDrawnBits = 0x807;

void linkChunkAtHead(CModelChunk* chunk, CModelChunk** head) {
  chunk->m_poNext = *head;
  if (*head != nullptr) (*head)->m_ppoBackLink = &chunk->m_poNext;
  chunk->m_ppoBackLink = head;
  *head = chunk;
}

void unlinkChunk(CModelChunk* chunk) {
  if (chunk->m_poNext != nullptr) chunk->m_poNext->m_ppoBackLink = chunk->m_ppoBackLink;
  if (chunk->m_ppoBackLink != nullptr) *chunk->m_ppoBackLink = chunk->m_poNext;
  chunk->m_poNext = nullptr;
  chunk->m_ppoBackLink = nullptr;
}

// Back to the pool. The level's debris chunk that moved it forgets it first, so that the
// chunk never writes a record that the pool hands out again.
void returnChunkToPool(CModelChunk* chunk) {
  gPortalSet.detachModelChunk(chunk);
  unlinkChunk(chunk);
  linkChunkAtHead(chunk, &chunkFreeListHead);
}

void returnChunksToPool(CModelChunk** head) {
  while (*head != nullptr) returnChunkToPool(*head);
}

// What a fading chunk's node draws through: the mesh node's own callback and value, and
// the chunk's remaining life.
struct SModelChunkFade {
  SDisplayListChainData oChain;
  float fFade;
};

}  // namespace

// Lists -------------------------------------------------------------------------------------------

CChunkList::CChunkList()
    : m_poModel(nullptr), m_nFlag(0), m_vReferencePosition(0.0f, 0.0f, 0.0f), m_fReferenceSize(1.0f),
      m_poChunks(nullptr), m_poNextList(chunkListsHead), m_ppoBackLink(&chunkListsHead) {
  if (chunkListsHead != nullptr) chunkListsHead->m_ppoBackLink = &m_poNextList;
  chunkListsHead = this;
}

CChunkList::~CChunkList() {
  empty();
  if (m_poNextList != nullptr) m_poNextList->m_ppoBackLink = m_ppoBackLink;
  if (m_ppoBackLink != nullptr) *m_ppoBackLink = m_poNextList;
  m_poNextList = nullptr;
  m_ppoBackLink = nullptr;
}

void CChunkList::empty() { returnChunksToPool(&m_poChunks); }

int CChunkList::getChunkCount() const {
  int count = 0;
  for (const CModelChunk* c = m_poChunks; c != nullptr; c = c->m_poNext) ++count;
  return count;
}

bool CChunkList::addChunk(int part, const CVector& position, const CEulerAngles& angles, const CVector& velocity,
                          float life) {
  if (m_poModel == nullptr || chunkFreeListHead == nullptr) return false;
  // The part comes from the physics file: only a part the model draws can fly off.
  if (part < 0 || part >= m_poModel->getRenderPartCount() || m_poModel->renderParts[part].mesh == nullptr) return false;
  CModelChunk* chunk = chunkFreeListHead;
  unlinkChunk(chunk);
  chunk->m_nPart = part;
  chunk->m_vPosition = position;
  chunk->m_oAngles = angles;
  chunk->m_fLife = life >= 0.0f ? life : (gGameBase != nullptr ? gGameBase->m_fChipFadeTime : 8.0f);
  const CBoundingBox3D& box = m_poModel->getPartBoundingBox(part);
  const CVector size = box.max - box.min;
  gPortalSet.createChunkFromModel(chunk, position, angles, velocity, size);
  if (m_poChunks == nullptr) {
    m_vReferencePosition = position;
    m_fReferenceSize = size.x > size.y ? (size.x > size.z ? size.x : size.z) : (size.y > size.z ? size.y : size.z);
  }
  linkChunkAtHead(chunk, &m_poChunks);
  return true;
}

void CChunkList::addToDisplayList(CDisplayList& list) {
  if (m_poModel == nullptr) return;
  for (CModelChunk* chunk = m_poChunks; chunk != nullptr; chunk = chunk->m_poNext) {
    // The list may have been given another model since the chunk flew off.
    if (chunk->m_nPart < 0 || chunk->m_nPart >= m_poModel->getRenderPartCount()) continue;
    const SPart& part = m_poModel->renderParts[chunk->m_nPart];
    // The material index comes from the model file: a part without a material of the
    // model's table is not drawn.
    if (part.materialIndex < 0 || part.materialIndex >= m_poModel->materialCount) continue;
    CMesh* mesh = part.mesh;
    CMaterial* material = m_poModel->materialPal[part.materialIndex];
    if (mesh == nullptr || material == nullptr) continue;

    const CBoundingBox3D& box = mesh->boundingBox;
    const CVector centre = (box.min + box.max) * 0.5f;
    CMatrix rotation;
    rotation.genMatrix(chunk->m_oAngles);
    // The piece turns about its box centre, which lies at the chunk's position.
    list.instance(chunk->m_vPosition - rotation.xformB2I(centre), rotation);

    const bool bFading = chunk->m_fLife <= kChunkFadeTime;
    const int kind = material->getBlendClass() == 8 || bFading ? kNodeTransparent : kNodeOpaque;
    const int surviving = list.checkBox(box, kind);
    if (surviving & kChunkDrawnBits) {
      CDisplayListNode* node = list.addMeshListNoTrivialReject(&mesh, &material, 1, box, surviving);
      if (node != nullptr && bFading) {
        SModelChunkFade* fade = static_cast<SModelChunkFade*>(list.allocUserData(static_cast<int>(sizeof(SModelChunkFade))));
        fade->oChain.pfnCallback = node->m_pfnCallback;
        fade->oChain.pUserData = node->m_pUserData;
        fade->fFade = chunk->m_fLife;
        node->m_pfnCallback = modelChunkChainCallback;
        node->m_pUserData = fade;
      }
    }
    list.instanceRestore();
  }
}

void modelChunkChainCallback(SDisplayListCallbackInfo* info) {
  const SModelChunkFade* fade = static_cast<const SModelChunkFade*>(info->poNode->m_pUserData);
  const float opacity = CMini3D::constantColorA;
  CMini3D::setOpacity(opacity * fade->fFade);
  fade->oChain.chain(info);
  CMini3D::setOpacity(opacity);
}

// The manager ---------------------------------------------------------------------------------

void CChunkManager::init() {
  // The lists live as long as the physics files that own them, across a kill and a new
  // init: forgetting them here would leave their links pointing into a chain they are no
  // longer in. A second init makes the pool afresh.
  if (chunkPoolMade) kill();
  chunkFreeListHead = nullptr;
  chunkPoolMade = true;
  for (int i = 0; i < kPoolSize; ++i) {
    CModelChunk* chunk = new (std::nothrow) CModelChunk;
    if (chunk == nullptr) GTFO("CChunkList::initChunkPool - out of memory");
    chunk->m_nPart = -1;
    chunk->m_vPosition = CVector(0.0f, 0.0f, 0.0f);
    chunk->m_oAngles = CEulerAngles(0.0f, 0.0f, 0.0f);
    chunk->m_fLife = 0.0f;
    chunk->m_poNext = nullptr;
    chunk->m_ppoBackLink = nullptr;
    linkChunkAtHead(chunk, &chunkFreeListHead);
  }
}

void CChunkManager::kill() {
  reset();
  while (chunkFreeListHead != nullptr) {
    CModelChunk* chunk = chunkFreeListHead;
    unlinkChunk(chunk);
    delete chunk;
  }
  chunkPoolMade = false;
}

void CChunkManager::reset() {
  for (CChunkList* list = chunkListsHead; list != nullptr; list = list->m_poNextList) list->empty();
}

void CChunkManager::process(float dt) {
  for (CChunkList* list = chunkListsHead; list != nullptr; list = list->m_poNextList) {
    CModelChunk* chunk = list->m_poChunks;
    while (chunk != nullptr) {
      CModelChunk* next = chunk->m_poNext;
      chunk->m_fLife -= dt;
      if (chunk->m_fLife <= 0.0f) returnChunkToPool(chunk);
      chunk = next;
    }
  }
}

void CChunkManager::addToDisplayList(CDisplayList& list) {
  for (CChunkList* chunks = chunkListsHead; chunks != nullptr; chunks = chunks->m_poNextList)
    if (chunks->hasChunks()) chunks->addToDisplayList(list);
}

int CChunkManager::getFreeCount() const {
  int count = 0;
  for (const CModelChunk* c = chunkFreeListHead; c != nullptr; c = c->m_poNext) ++count;
  return count;
}
