// A debug view of the collision geometry: a tree's faces as flat-lit coloured polygons,
// leaf by leaf, and the edge and corner flags of each face as lines. Nothing here affects
// the game.
#include "world/BoundingVolumeTree.h"

#include "core/math/MathUtil.h"
#include "physics/Ground.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "render/VertexDesc.h"
#include "world/Room.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace {

const int kTreeRenderLights = 5;
// The value has to be even. addRenderEdge tests the count before it adds two vertices, so 252
// grows to 254 and the next edge flushes first. With an odd limit such as 255, a count of 254
// would still pass the test and grow to 256.
const int kTreeRenderEdgeBatch = 254;  // line vertices drawn at once
const int kTreeRenderShowFlag = 0x4000;
const int kTreeRenderNodeCheck = 0x42;
const int kTreeRenderNodeSeen = 0x807;
const uint32_t kTreeRenderGrey = 0xFF808080u;
const uint32_t kTreeRenderRed = 0xFFB26666u;
const uint32_t kTreeRenderWhite = 0xFFFFFFFFu;
const uint32_t kTreeRenderBlack = 0xFF000000u;
const int kTreeRenderFlickerGround = 32;
const float kTreeRenderFlickerSlope = 0.9396926f;  // cos 20 degrees
const float kTreeRenderPull = 0.005f;               // towards the camera, against depth fighting
const float kTreeRenderCornerMark = 0.1f;

// The line list being filled while edges are drawn: the device's temporary buffer.
SD3DLVertex* renderEdgesVertexList = nullptr;
int renderEdgesVertexCount = 0;
// The room of the tree being drawn (its root's), whose parts the faces name.
const CRoom* renderTreeRoom = nullptr;

// One arbitrary opaque colour for an address.
uint32_t treeRenderAddressColour(uintptr_t address) {
  // Shifts and an odd multiplier spread the address over the low 32 bits, so neighbouring
  // addresses get unlike colours. Zero stays zero through each step, so a null pointer comes out
  // as opaque black.
  uint64_t h = static_cast<uint64_t>(address);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 29;
  return static_cast<uint32_t>(h) | 0xFF000000u;
}

SD3DLVertex treeRenderVertex(const CVector& position, uint32_t colour) {
  SD3DLVertex v;
  v.m_vPosition = position;
  v.m_fRhw = 0.0f;
  v.m_nDiffuse = colour;
  v.m_nSpecular = 0;
  v.m_fU = v.m_fV = 0.0f;
  return v;
}

// A full batch is drawn before the new edge goes in, never after, so the last edges stay in the
// buffer until render draws the remainder. The list pointer must be set before the first call.
void addRenderEdge(const CVector& p, const CVector& q, uint32_t colour) {
  if (renderEdgesVertexCount >= kTreeRenderEdgeBatch) {
    CMini3D::lineList(renderEdgesVertexList, renderEdgesVertexCount, false);
    renderEdgesVertexCount = 0;
  }
  for (const CVector* point : {&p, &q}) {
    renderEdgesVertexList[renderEdgesVertexCount++] = treeRenderVertex(*point, colour);
  }
}

// A null node counts as not visible, so the recursive methods can pass on a root or child without
// testing it.
bool treeRenderNodeVisible(const CBoundingVolumeNode* node) {
  return node != nullptr && CMini3D::setClippingWithFog(node->box.min, node->box.max);
}

// The face's colour before lighting, alpha included; 0 alpha with skip set for a face the
// mode leaves out.
uint32_t treeRenderFaceColour(const CBoundingVolumeNode* node, int f, const SCollisionTri& tri,
                              const CBoundingVolumeTree::SRenderOptions& options, bool* skip) {
  const CBoundingVolumeLeaf* leaf = node->leaf;
  // Without a room, or when the room gives no part, the flags are taken as 0 and the ground type
  // as 0, so the face can still be coloured.
  const CCollisionPart* part =
      renderTreeRoom ? renderTreeRoom->getCollisionPart(bvtFacePart(leaf->faces[f])) : nullptr;
  const uint32_t flags = part ? part->m_nFlags : 0u;
  *skip = false;
  uint32_t alpha = 0xFFu;
  // Faces whose part has the 0x4000 flag are half transparent (alpha 0x80) in each mode. Mode 2
  // draws those alone: the other faces are skipped there and opaque in the remaining modes.
  if (flags & kTreeRenderShowFlag) {
    alpha = 0x80u;
  } else if (options.mode == 2) {
    *skip = true;
    return 0;
  }
  uint32_t colour = kTreeRenderWhite;
  switch (options.colourMode) {
    case 3:
      colour = treeRenderAddressColour(reinterpret_cast<uintptr_t>(part));
      break;
    case 4:
      // The face number is added in steps of 32, so faces of one leaf hash from different values:
      // face 3 uses the vertex address plus 96.
      colour = treeRenderAddressColour(reinterpret_cast<uintptr_t>(leaf->vertices) + 32u * static_cast<uintptr_t>(f));
      break;
    case 5:
      // Grey means that the flag bits under the mask match the pattern 0x404E80: bit 0x100000
      // clear and the other tested bits set. With a mask of 0x4000, a part with that flag gives 0
      // and grey, and a part without it gives 0x4000 and red. Mask bits outside 0x504E80 have no
      // effect.
      colour = (((flags & 0x504E80u) ^ 0x404E80u) & options.flagMask) == 0 ? kTreeRenderGrey : kTreeRenderRed;
      break;
    case 6: {
      const int ground = part ? part->m_nGroundType : 0;
      colour = getGroundTypeDebugColor(ground);
      // For a unit normal this picks faces tilted less than 20 degrees from the y axis. The random
      // test is made afresh at each draw, so such a face comes and goes from frame to frame. Zero
      // alpha also replaces the 0x80 chosen above.
      if (ground == kTreeRenderFlickerGround && tri.getNormal().y > kTreeRenderFlickerSlope && !(fRandUnit() < 0.5f))
        alpha = 0;
      break;
    }
    default:
      break;
  }
  // A suspicious triangle gets a new random colour each time it is drawn, whatever the colour mode
  // chose, which makes it flash. Its alpha is kept. Faces that mode 2 skips have already returned
  // and are not marked.
  if (tri.isSuspicious()) {
    // Separate statements fix the order of the three draws; within one expression C++ would leave
    // it open.
    const uint32_t first = randomDraw();
    const uint32_t second = randomDraw();
    const uint32_t third = randomDraw();
    colour = (first << 8) ^ second ^ (third << 16);
  }
  return (colour & 0x00FFFFFFu) | (alpha << 24);
}

// The colour's channels scaled by the device's lighting of the normal; the alpha stays.
uint32_t treeRenderLight(uint32_t colour, const CVector& normal) {
  SVertex vertex;
  vertex.m_vPosition = CVector(0.0f, 0.0f, 0.0f);
  vertex.m_vNormal = normal;
  vertex.m_fU = vertex.m_fV = 0.0f;
  float lit[4];
  CMini3D::lightPoint(&vertex, lit);  // blue, green, red, alpha
  uint32_t out = colour & 0xFF000000u;
  for (int channel = 0; channel < 3; ++channel) {
    const int shift = 8 * channel;
    const float value = static_cast<float>((colour >> shift) & 0xFFu) * lit[channel];
    // Ambient and two lights can add up to more than 1, so the product is clamped before the
    // shift; otherwise the excess would spill into the next channel. A channel of 128 lit by 1.5
    // gives 192, while 255 lit by 1.5 gives 382.5 and is held at 255.
    const int clamped = value < 0.0f ? 0 : value > 255.0f ? 255 : static_cast<int>(value);
    out |= static_cast<uint32_t>(clamped) << shift;
  }
  return out;
}

void treeRenderCallback(SDisplayListCallbackInfo* info) {
  CBoundingVolumeNode* root = nullptr;
  // The user data holds the bytes of a pointer, not a node. Copying them out makes no demand on
  // how the list aligns its storage.
  std::memcpy(&root, info->poNode->m_pUserData, sizeof(root));
  const SRenderOptions& display = info->poDisplayList->m_oRenderOptions;
  CBoundingVolumeTree::SRenderOptions options;
  options.mode = display.m_nCollisionDisplay;
  options.colourMode = display.m_nCollisionDisplayOption;
  // One display setting serves both as the mode and as the flag mask that colour mode 5 compares
  // with.
  options.flagMask = static_cast<unsigned int>(display.m_nCollisionDisplay);
  options.drawEdges = true;
  CBoundingVolumeTree::render(root, options);
}

}  // namespace

void CBoundingVolumeTree::addToDisplayList(CDisplayList& list) const {
  if (m_poRoot == nullptr) return;
  const int flags = list.checkBox(m_poRoot->box, kTreeRenderNodeCheck);
  if (!(flags & kTreeRenderNodeSeen)) return;
  // The node keeps a copy of the root pointer, which is all the drawing reads.
  CBoundingVolumeNode* root = m_poRoot;
  // The size is that of the pointer, so the nodes themselves are not copied. The tree must still
  // exist when the callback runs.
  list.addNodeNoTrivialReject(m_poRoot->box, treeRenderCallback, flags, nullptr, static_cast<int>(sizeof(root)),
                              &root);
}

// Draws the faces first and the edge lines over them, under lighting of its own. A null root draws
// nothing, but the device state is still set and the lights restored.
void CBoundingVolumeTree::render(CBoundingVolumeNode* root, const SRenderOptions& options) {
  CVector savedDirections[kTreeRenderLights];
  float savedColours[kTreeRenderLights][3];
  float savedAmbient[3];
  // The lights belong to the device and are shared with other drawing, so ambient, directions and
  // colours are all read before the first one is changed.
  CMini3D::getAmbientLight(&savedAmbient[0], &savedAmbient[1], &savedAmbient[2]);
  for (int n = 0; n < kTreeRenderLights; ++n) {
    savedDirections[n] = CMini3D::getLightVector(n);
    CMini3D::getLightColor(&savedColours[n][0], &savedColours[n][1], &savedColours[n][2], n);
  }
  CMini3D::setLightVector(CVector(0.5f, -1.0f, 1.0f), 0);
  CMini3D::setLightColor(0.48f, 0.48f, 0.5f, 0);
  CMini3D::setLightVector(CVector(-1.0f, 0.8f, 0.5f), 1);
  CMini3D::setLightColor(0.52f, 0.52f, 0.5f, 1);
  // The remaining lights are put out, or whatever was last set in them would tint the faces
  // through treeRenderLight.
  for (int n = 2; n < kTreeRenderLights; ++n) {
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), n);
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, n);
  }
  CMini3D::setAmbientLight(0.4f, 0.4f, 0.4f);

  // Vertices are passed on in the tree's own coordinates, so the origin must be zero. It is set
  // again before the edges.
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setDefaultMaterialStates();
  CMini3D::selectWhiteTexture(0);
  renderTreeRoom = root ? root->room : nullptr;
  renderRecursive(root, options);
  // Only the face colours look up parts, so the room is dropped before the edge pass.
  renderTreeRoom = nullptr;
  if (options.drawEdges) {
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    // Faces and edges use the same temporary buffer. The edge pass may fill it only because the
    // face pass has already handed its last leaf to polyList.
    renderEdgesVertexList = reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer);
    renderEdgesVertexCount = 0;
    renderEdgesRecursive(root);
    // Draws what the last batch left over; addRenderEdge flushes only when a further edge arrives.
    if (renderEdgesVertexCount > 0) CMini3D::lineList(renderEdgesVertexList, renderEdgesVertexCount, false);
    renderEdgesVertexList = nullptr;
    renderEdgesVertexCount = 0;
  }

  for (int n = 0; n < kTreeRenderLights; ++n) {
    CMini3D::setLightVector(savedDirections[n], n);
    CMini3D::setLightColor(savedColours[n][0], savedColours[n][1], savedColours[n][2], n);
  }
  CMini3D::setAmbientLight(savedAmbient[0], savedAmbient[1], savedAmbient[2]);
}

void CBoundingVolumeTree::renderRecursive(CBoundingVolumeNode* node, const SRenderOptions& options) {
  // A box that fails the test ends the descent, so its whole subtree costs one check.
  if (!treeRenderNodeVisible(node)) return;
  if (!node->isLeaf()) {
    renderRecursive(node->child0, options);
    renderRecursive(node->child1, options);
    return;
  }
  const CBoundingVolumeLeaf* leaf = node->leaf;
  SD3DLVertex* vertices = reinterpret_cast<SD3DLVertex*>(CMini3D::tempVertexBuffer);
  // The array has room for kMaxFaces triangles, which is why the loop is bounded by that number as
  // well as by the leaf's own count.
  unsigned short indices[3 * CBoundingVolumeLeaf::kMaxFaces];
  int count = 0;
  for (int f = 0; f < leaf->faceCount && f < CBoundingVolumeLeaf::kMaxFaces; ++f) {
    SCollisionTri tri;
    leaf->getTri(f, tri);
    bool skip = false;
    const uint32_t unlit = treeRenderFaceColour(node, f, tri, options, &skip);
    if (skip) continue;
    const uint32_t colour = treeRenderLight(unlit, tri.getNormal());
    const CVector corners[3] = {tri.m_vecP0, tri.m_vecP1, tri.m_vecP2};
    for (int k = 0; k < 3; ++k) {
      // Each face gets three vertices of its own, since the flat colour is stored per vertex and
      // neighbours may differ. Positions follow count, not f, so skipped faces leave no gap: if
      // face 0 is skipped, face 1 takes vertices 0 to 2.
      vertices[3 * count + k] = treeRenderVertex(corners[k], colour);
      indices[3 * count + k] = static_cast<unsigned short>(3 * count + k);
    }
    ++count;
  }
  if (count == 0) return;
  CMini3D::setDefaultMaterialStates();
  CMini3D::selectWhiteTexture(0);
  CMini3D::polyList(vertices, 3 * count, indices, count);
}

void CBoundingVolumeTree::renderEdgesRecursive(CBoundingVolumeNode* node) {
  if (!treeRenderNodeVisible(node)) return;
  if (!node->isLeaf()) {
    renderEdgesRecursive(node->child0);
    renderEdgesRecursive(node->child1);
    return;
  }
  const CBoundingVolumeLeaf* leaf = node->leaf;
  const CVector camera(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  for (int f = 0; f < leaf->faceCount; ++f) {
    // Bits 0 to 2 mark the edges from corner k to the next one, bits 3 to 5 the corners. Flags of
    // 0x09 draw the edge from corner 0 to corner 1 and the mark at corner 0.
    const uint32_t flags = bvtFaceFlags(leaf->faces[f]);
    if (flags == 0) continue;
    CVector p[3];
    for (int k = 0; k < 3; ++k) p[k] = leaf->vertices[bvtFaceCorner(leaf->faces[f], k)];
    // The normal is left unnormalised, because only the comparison of the two dot products
    // matters. A face without area gives 0 on both sides and is not culled.
    const CVector n = (p[1] - p[0]).crossProduct(p[2] - p[1]);
    if (n * camera < n * p[0]) continue;  // the camera is behind the face
    for (CVector& corner : p) corner = corner + (camera - corner) * kTreeRenderPull;
    for (int k = 0; k < 3; ++k)
      if (flags & (1u << k)) addRenderEdge(p[k], p[(k + 1) % 3], kTreeRenderBlack);
    // The second pull puts the white corner marks in front of the black edges they overlap. A
    // corner 10 units from the camera is moved to 9.95 for the edges and to about 9.90 for the
    // marks.
    for (CVector& corner : p) corner = corner + (camera - corner) * kTreeRenderPull;
    for (int k = 0; k < 3; ++k) {
      if (!(flags & (8u << k))) continue;
      const CVector& next = p[(k + 1) % 3];
      const CVector& previous = p[(k + 2) % 3];
      // Each mark is two short lines running a tenth of the way along the edges that meet at the
      // corner, so an edge 2 units long gets a mark of 0.2.
      addRenderEdge(p[k], p[k] + (next - p[k]) * kTreeRenderCornerMark, kTreeRenderWhite);
      addRenderEdge(p[k], p[k] + (previous - p[k]) * kTreeRenderCornerMark, kTreeRenderWhite);
    }
  }
}
