// Debris chunks of models: when a physics object loses a component, the piece flies off as
// a short-lived chunk, one part of the object's model, tumbling under the level's debris
// physics and fading out before it disappears.
//
// The chunk records come from one fixed pool of 300 shared by all models; each model that
// can shed pieces owns a CChunkList of its live chunks, and CChunkManager ages every chunk
// each frame and adds the live ones to the display list. The level set's debris chunks move
// the pieces (CPortalSet::createChunkFromModel); a piece given back to the pool is
// detached from its debris chunk first, so that a chunk never writes a pooled record.
//
// Every chain here is doubly linked the same way: a record keeps its successor and the
// address of the link field that points at it, so unlinking needs no search and no
// knowledge of which chain holds the record.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

#include <cstdint>

class CDisplayList;
class CModel;
struct SDisplayListCallbackInfo;

class CModelChunk {
 public:
  int m_nPart;               // the model part drawn; -1 while in the pool
  CVector m_vPosition;       // world position of the centre of the part's box
  CEulerAngles m_oAngles;
  float m_fLife;             // seconds left; 0 while in the pool
  CModelChunk* m_poNext;     // next record of its chain
  CModelChunk** m_ppoBackLink;  // the link field that points at this record; null while unlinked
};

class CChunkList {
 public:
  // An empty list, linked at the head of the chain of all lists.
  CChunkList();
  // Its chunks go back to the pool; the list leaves the chain of all lists.
  ~CChunkList();
  CChunkList(const CChunkList&) = delete;
  CChunkList& operator=(const CChunkList&) = delete;

  void setup(const CModel* model) { m_poModel = model; }
  // Every chunk of the list back to the pool.
  void empty();
  // Adds one piece of the model's part at the position (the centre of the part's box)
  // and hands it to the level's debris physics. A negative life gives the game base's
  // chip fade time. False, changing nothing, without a model, for a part the model does
  // not have, or when the pool is empty.
  bool addChunk(int part, const CVector& position, const CEulerAngles& angles, const CVector& velocity, float life);
  // One mesh node per chunk the list does not reject; a chunk with a second or less to
  // live is drawn transparent, faded by its life.
  void addToDisplayList(CDisplayList& list);
  bool hasChunks() const { return m_poChunks != nullptr; }
  const CModelChunk* getChunks() const { return m_poChunks; }
  int getChunkCount() const;

  const CModel* m_poModel;
  uint8_t m_nFlag;
  CVector m_vReferencePosition;  // of the first chunk added to the empty list
  float m_fReferenceSize;        // largest extent of that chunk's part box
  CModelChunk* m_poChunks;       // newest first
  CChunkList* m_poNextList;
  CChunkList** m_ppoBackLink;
};

// Draw callback of a fading chunk's node: the chained mesh callback at the device's
// opacity times the chunk's remaining life.
void modelChunkChainCallback(SDisplayListCallbackInfo* info);

class CChunkManager {
 public:
  static constexpr int kPoolSize = 300;

  // Makes the pool (fatal when memory is out: "CChunkList::initChunkPool - out of memory").
  void init();
  // Every chunk back to the pool, then the pool is freed; the lists stay.
  void kill();
  // Every list emptied.
  void reset();
  // Ages every chunk by dt seconds; a chunk whose life is then 0 or less goes back.
  void process(float dt);
  // Every list that holds a chunk adds its nodes.
  void addToDisplayList(CDisplayList& list);
  // Records in the pool.
  int getFreeCount() const;
};

extern CChunkManager theChunkManager;
extern CChunkManager* gChunks;
