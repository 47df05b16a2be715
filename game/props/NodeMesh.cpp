/*
 * Steers the hero over a mesh of linked keys toward a goal. Loading fills the keys' sibling slots,
 * and set-up adds closed entries for the opposite directions so that a search can walk links
 * backwards. calcPathToPosFromPos spreads out from the key nearest the goal and leaves a cost and
 * a parent, the next key on the way, in the keys it reaches. getPosToPointAt follows those parents
 * and returns a point to head for, or kZeroVector when it has none. The route lives in the keys,
 * so a mesh holds one at a time, and the search must run first.
 */
#include "game/props/NodeMesh.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

int CNodeMesh::fileVersion = 1;

namespace {

const char* const kSiblingPrefix = "SiblingNumber";
const char* const kTooManyKeys = "TOO many Keys Added!!";

CVector normalised(CVector v) {
  v.normalize();
  return v;
}

// b + t (a - b).
CVector lerpTo(const CVector& a, const CVector& b, float t) { return b + (a - b) * t; }

// A ratio of lengths; a zero length below it gives 0 (the hero is on the key).
float ratio(float part, float whole) { return whole > 0.0f ? part / whole : 0.0f; }

}  // namespace

CEntityClassType& CNodeMesh::registryEntry() {
  static CEntityClassType type("CNodeMesh", &CNodeMesh::CreateFunc, &fileVersion, 1, &CLinePath::registryEntry(),
                               sizeof(CNodeMesh), nullptr);
  return type;
}

void CNodeMesh::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeUnsigned, "Desired Path Color", "desiredRenderLineColor",
             ENTITY_MEMBER_OFFSET(CNodeMesh, desiredRenderLineColor), true, 4);
    type.add(P::kTypeUnsigned, "Desired 'fake' Path Color", "fakeRenderLineColor",
             ENTITY_MEMBER_OFFSET(CNodeMesh, fakeRenderLineColor), true, 4);
  }
  OstrelVirtualMachine::exportClass("CNodeMesh", "CLinePath", -1);
}

// The base is told the size of SNode rather than of its own key, since the keys lie in one block
// and are stepped through by that size.
CNodeMesh::CNodeMesh() : CLinePath(static_cast<int>(sizeof(SNode))) { setEditorLook(); }

// Emptied here while the object is still a CNodeMesh; in the base destructor, virtual calls would
// no longer reach this class's overrides.
CNodeMesh::~CNodeMesh() { setKeyCount(0); }

// Called by the constructor and again after the base set-up, so other values given to these three
// fields in between do not last.
void CNodeMesh::setEditorLook() {
  renderKeyColor = 0x64FF00FFu;
  renderLineColor = 0xC0FF0080u;
  keyMarkerSize = 0.5f;
}

bool CNodeMesh::setup(String& error, CStrList& warnings) {
  if (!CLinePath::setup(error, warnings)) return false;
  setEditorLook();
  m_poNearestKey = nullptr;
  m_bPathReady = false;
  m_vecStartPos = kZeroVector;
  // Cleared after the base set-up so that neither flag survives from it.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagMayProcess);
  initializeNodeMesh();
  return true;
}

// ---- Keys ----------------------------------------------------------------------------------

void CNodeMesh::vInitKey(SLineKey* key) const {
  CLinePath::vInitKey(key);
  SNode* node = static_cast<SNode*>(key);
  // A cost of -1 means the key has not been reached; a sibling of -1 means the slot is free. Links
  // start enabled, so a sibling number read from a file is an open link without further data.
  node->fCost = -1.0f;
  for (int i = 0; i < kMaxSiblings; ++i) {
    node->anSibling[i] = -1;
    node->abLinkEnabled[i] = true;
  }
  node->poPrev = nullptr;
  node->poParent = nullptr;
}

// The key arrives as raw storage, so an SNode is constructed in place before its fields are set.
void CNodeMesh::initKey(void* key) const { vInitKey(new (key) SNode); }

// Gives -1 for null, for a pointer outside the keys and for one inside a record. With records of
// 100 bytes, offset 200 is key 2 and offset 250 is refused.
int CNodeMesh::indexOfNode(const SNode* node) const {
  // The keys are records of one size in one block: a key's index is its offset's quotient.
  const SNode* first = getNode(0);
  if (!node || !first) return -1;
  const ptrdiff_t offset = reinterpret_cast<const char*>(node) - reinterpret_cast<const char*>(first);
  const ptrdiff_t size = getKeySize();
  if (offset < 0 || offset % size != 0 || offset / size >= m_nKeyCount) return -1;
  return static_cast<int>(offset / size);
}

bool CNodeMesh::readBlockText(const char* blockName, CReader& reader, String& error) {
  if (!blockName || strcasecmp(blockName, kKeysBlockName) != 0) return CLinePath::readBlockText(blockName, reader, error);
  // More keys than a route can hold refuse the mesh instead of stopping the game.
  return readKeysBlock(blockName, reader, kMaxNodeKeys, error);
}

bool CNodeMesh::readKeyProperty(int key, const char* name, CReader& reader, String& error) {
  if (m_nKeyCount > kMaxNodeKeys) {
    error = kTooManyKeys;
    return false;
  }
  SNode* node = getNode(key);
  const size_t prefix = std::strlen(kSiblingPrefix);
  if (!node || strncasecmp(name, kSiblingPrefix, prefix) != 0) return CLinePath::readKeyProperty(key, name, reader, error);
  int number = 0;
  // Names count from 1 and slots from 0: "SiblingNumber3" fills slot 2.
  if (!CRWBase::parseTagNumber(name + prefix, &number) || number < 1 || number > kMaxSiblings) {
    error.printf("Invalid sibling '%s': the number must be 1 to %d", name, kMaxSiblings);
    return false;
  }
  // The key index read here is not checked against the key count; initializeNodeMesh drops those
  // past the last key.
  return reader.read_int(name, &node->anSibling[number - 1], error);
}

bool CNodeMesh::writeKey(int key, CWriter& writer, String& error) {
  if (m_nKeyCount > kMaxNodeKeys) {
    error = kTooManyKeys;
    return false;
  }
  SNode* node = getNode(key);
  if (!node) return CLinePath::writeKey(key, writer, error);
  for (int i = 0; i < kMaxSiblings; ++i) {
    // Stops after the first free slot, which is itself written: slots 4, 7, -1, -1 give
    // SiblingNumber1 = 4, SiblingNumber2 = 7 and SiblingNumber3 = -1.
    if (i > 0 && node->anSibling[i - 1] < 0) break;
    char name[32];
    std::snprintf(name, sizeof name, "%s%d", kSiblingPrefix, i + 1);
    if (!writer.write_int(name, &node->anSibling[i], error)) return false;
  }
  return CLinePath::writeKey(key, writer, error);
}

// ---- Links ---------------------------------------------------------------------------------

bool CNodeMesh::linksTo(const SNode* from, int to, bool bEnabledOnly) const {
  for (int i = 0; i < kMaxSiblings; ++i)
    if (from->anSibling[i] == to && (!bEnabledOnly || from->abLinkEnabled[i])) return true;
  return false;
}

// The search looks for neighbours in the slots of the key it expands, yet needs links that lead
// into that key. If key 2 links to key 5 and not back, key 5 gets a closed entry for 2; a search
// at 5 then finds 2 and sees that 2 to 5 is open. Without the entry a one-way link would go
// unnoticed.
void CNodeMesh::initializeNodeMesh() {
  for (int k = 0; k < m_nKeyCount; ++k) {
    SNode* node = getNode(k);
    node->fCost = -1.0f;
    node->poPrev = nullptr;
    for (int i = 0; i < kMaxSiblings; ++i) {
      const int sibling = node->anSibling[i];
      if (sibling < 0) continue;
      if (sibling >= m_nKeyCount) {
        REDTEXT("General", "CNodeMesh '%s': key %d links to missing key %d; link skipped", getName(), k, sibling);
        node->anSibling[i] = -1;
        continue;
      }
      // Closed entries, among them those added by this loop, need no counterpart of their own.
      if (!node->abLinkEnabled[i]) continue;
      SNode* other = getNode(sibling);
      if (!linksTo(other, k, false)) addTraversal(other, node, false);
    }
  }
}

// An existing entry only has its flag changed, so a target is not listed twice; otherwise the
// first free slot is used, and with none free nothing changes. The target must be a key of this
// mesh, because its index would otherwise be -1, which matches a free slot.
void CNodeMesh::addTraversal(SNode* from, SNode* to, bool bEnabled) {
  const int target = indexOfNode(to);
  int freeSlot = -1;
  for (int i = 0; i < kMaxSiblings; ++i) {
    if (from->anSibling[i] == target) {
      from->abLinkEnabled[i] = bEnabled;
      return;
    }
    if (freeSlot < 0 && from->anSibling[i] == -1) freeSlot = i;
  }
  if (freeSlot < 0) return;
  from->anSibling[freeSlot] = target;
  from->abLinkEnabled[freeSlot] = bEnabled;
}

CNodeMesh::SNode* CNodeMesh::findNode(const char* pattern) const {
  if (!pattern) return nullptr;
  for (int k = 0; k < m_nKeyCount; ++k)
    if (simplePatternMatch(pattern, getNode(k)->keyName, false)) return getNode(k);
  return nullptr;
}

// Sets both directions on each call: false closes a direction, it does not leave it as it was.
// Closing keeps the slot, so the search can still find the neighbour through it. Costs and parents
// are untouched, so a change affects the route only after the next calcPathToPosFromPos.
void CNodeMesh::enableNavLink(const char* fromName, const char* toName, bool bEnableAtoB, bool bEnableBtoA) {
  SNode* a = findNode(fromName);
  SNode* b = findNode(toName);
  if (!a || !b) {
    REDTEXT("General", "CNodeMesh::enableNavLink - no key matches '%s' in '%s'", a ? toName : fromName, getName());
    return;
  }
  const int ia = indexOfNode(a), ib = indexOfNode(b);
  if (bEnableAtoB) addTraversal(a, b, true);
  else
    for (int i = 0; i < kMaxSiblings; ++i)
      if (a->anSibling[i] == ib) a->abLinkEnabled[i] = false;
  if (bEnableBtoA) addTraversal(b, a, true);
  else
    for (int i = 0; i < kMaxSiblings; ++i)
      if (b->anSibling[i] == ia) b->abLinkEnabled[i] = false;
}

// ---- Routes --------------------------------------------------------------------------------

CNodeMesh::SNode* CNodeMesh::nearestNode(const CVector& position) const {
  SNode* best = nullptr;
  // Starting from the range limit makes the result null when no key is nearer than that. Of two
  // equally near keys the lower index wins.
  float bestDistance = kNearestKeyRange;
  for (int k = 0; k < m_nKeyCount; ++k) {
    const float d = distance(nodePos(getNode(k)), position);
    if (d < bestDistance) {
      bestDistance = d;
      best = getNode(k);
    }
  }
  return best;
}

void CNodeMesh::calcPathToPosFromPos(const CVector& goal, const CVector& from) {
  SNode* goalNode = nearestNode(goal);
  // Leaves before anything is reset, so an earlier route stays in the keys.
  if (!goalNode) {
    REDTEXT("General", "CNodeMesh::calcPathToPosFromPos - no key of '%s' near the goal", getName());
    return;
  }
  m_bGoalIsolated = false;
  m_vecStartPos = kZeroVector;
  // Bounded by the key limit, the search's lists and the keys' world positions live in this
  // frame: a route costs no heap.
  const int count = m_nKeyCount < kMaxNodeKeys ? m_nKeyCount : kMaxNodeKeys;
  CVector world[kMaxNodeKeys];
  for (int k = 0; k < count; ++k) {
    SNode* node = getNode(k);
    node->fCost = -1.0f;
    node->poPrev = nullptr;
    node->poParent = nullptr;
    world[k] = nodePos(node);
  }
  // Null when the start is out of range of all keys; getPosToPointAt then begins with key 0.
  m_poNearestKey = nearestNode(from);
  goalNode->fCost = 0.0f;
  int open[kMaxNodeKeys];
  bool seen[kMaxNodeKeys] = {};
  int openCount = 0;
  const int goalIndex = indexOfNode(goalNode);
  if (goalIndex < count) {
    open[openCount++] = goalIndex;
    seen[goalIndex] = true;
  }
  // The list is a queue that each key enters at most once, so it cannot outgrow its array. Keys
  // are expanded in the order they were found, not by cost.
  for (int head = 0; head < openCount; ++head) {
    const int ic = open[head];
    SNode* c = getNode(ic);
    for (int i = 0; i < kMaxSiblings; ++i) {
      const int in = c->anSibling[i];
      if (in < 0 || in >= count) continue;
      SNode* n = getNode(in);
      // The route runs backwards from the goal: n is usable when the hero may go n -> c.
      if (!linksTo(n, ic, true)) continue;
      const float cost = c->fCost + distance(world[ic], world[in]);
      // A later, cheaper way replaces the parent even if the key is already listed: one reached
      // over two links at 30 + 30 = 60 drops to 30 when three links of 10 lead to it. The goal's 0
      // cannot be beaten, so it keeps no parent.
      if (n->fCost == -1.0f || n->fCost > cost) {
        n->fCost = cost;
        n->poParent = c;
      }
      if (!seen[in]) {
        seen[in] = true;
        open[openCount++] = in;
      }
    }
  }
  // Every key put on the open list was expanded: the goal alone means nothing leads to it.
  m_bGoalIsolated = openCount <= 1;
  m_bPathReady = true;
}

CVector CNodeMesh::getPosToPointAt(const CVector& pos, float) {
  if (!m_poNearestKey) m_poNearestKey = getNode(0);
  if (m_poNearestKey) {
    float current = distance(nodePos(m_poNearestKey), pos);
    for (int k = 0; k < m_nKeyCount; ++k) {
      SNode* node = getNode(k);
      if (node == m_poNearestKey) continue;
      const float d = distance(nodePos(node), pos);
      // The margin stops the choice from flickering between two keys about equally near. With a
      // margin of 2, a hero 10 away from the current key changes only to one nearer than 8.
      if (d + kKeySwitchMargin < current) {
        m_poNearestKey = node;
        current = d;
      }
    }
  }
  if (!m_poNearestKey || m_nKeyCount <= 0 || m_nKeyCount >= kMaxNodeKeys || m_bGoalIsolated) return kZeroVector;
  SNode* c = m_poNearestKey;
  SNode* p = c->poParent;
  if (!p) {
    REDTEXT("General", "CNodeMesh::getPosToPointAt - Trying to force path to unreachable location.");
    return kZeroVector;
  }
  const CVector p0 = nodePos(c), p1 = nodePos(p);
  const CVector pp = c->poPrev ? nodePos(c->poPrev) : kZeroVector;
  if (c->fCost == 0.0f) return p0;
  const CVector d = p1 - p0;
  const CVector h = pos - p0;
  const CVector dn = normalised(d);
  m_vecProjection = p0 + dn * dn.dotProduct(h);
  const CVector e = m_vecProjection - p0;
  CVector m;
  if (c->poPrev) {
    // The direction through the current key, taken from the previous key to the next, decides
    // which side of it the hero is on. With keys at (0,0,0), (10,0,0) and (10,10,0) it is (5,5,0);
    // a hero at (8,0,0) has offset (-2,0,0) and product -10, so the middle key is still ahead.
    m = (p1 - pp) * 0.5f;
  } else {
    // kZeroVector stands for not recorded. The hero's position at the first such call takes the
    // place of the missing previous key.
    if (m_vecStartPos == kZeroVector) m_vecStartPos = pos;
    m = (p1 - m_vecStartPos) * 0.5f;
  }
  if (m.dotProduct(h) < 0.0f) {
    // The hero has not yet passed the current key: turn from it toward the segment.
    const CVector v = p0 - pos;
    if (!c->poPrev) {
      const CVector en = normalised(p0 - m_vecStartPos);
      m_vecProjection = p0 + en * en.dotProduct(h);
      const float t = ratio(e.length(), (p0 - m_vecStartPos).length());
      return pos + lerpTo(d, v, t);
    }
    const CVector b = pp - p0;
    const CVector bn = normalised(b);
    // A hero who is not on the incoming side is projected onto the key itself, which makes the
    // blend below 0.
    m_vecProjection = b.dotProduct(h) > 0.0f ? p0 + bn * bn.dotProduct(h) : p0;
    const CVector e2 = m_vecProjection - p0;
    const CVector f = m_vecProjection - pp;
    // Blends from aiming at the key to running along the next segment, which rounds off the
    // corner. On an incoming segment of length 10, a hero 5 before the key gets 1 and heads
    // straight for it, at 2.5 the two directions count equally, and at the key only the next
    // segment counts.
    const float t = 2.0f * ratio(e2.length(), (p0 - pp).length());
    const CVector result = pos + lerpTo(d, v, t);
    // Nearer the previous key than this one, so the following call works from that key; the
    // present result is already computed.
    if (f.length() < e2.length()) m_poNearestKey = c->poPrev;
    return result;
  }
  // The hero has passed it: point along the segment, and step on when nearer the next key.
  const float t = ratio(e.length(), d.length());
  const CVector w = p1 - pos;
  const CVector g = m_vecProjection - p1;
  const CVector result = pos + lerpTo(d, w, t);
  if (g.length() < e.length()) {
    // Recording the key just left gives the next call its incoming segment; without it the corner
    // would be measured from the start position instead.
    p->poPrev = c;
    m_poNearestKey = p;
  }
  return result;
}
