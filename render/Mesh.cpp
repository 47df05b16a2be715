#include "render/Mesh.h"

void CMesh::render() {
  CRenderPacket* list[1] = {this};
  CRenderPacket::renderPacketList(list, 1);
}
