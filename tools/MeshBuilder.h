// Builds the geometry of drawn meshes for the writers: quads cut into cells, boxes,
// cylinders, gable roofs and domes with their normals and texture coordinates, and the
// light of a few lamps and the sun baked into the vertex colours (the set's vertex-lit
// geometry and the sample disc's models).
#pragma once
#include "tools/ModelWriter.h"

#include <array>
#include <istream>
#include <vector>

typedef std::array<float, 3> MeshVec3;

// Texture coordinates run one repeat per uvSize world units; surfaces are cut into cells
// of at most cellSize units, so that baked light can vary across them.
struct SMeshSurfaceDesc {
  float uvSize = 4.0f;
  float cellSize = 1e30f;
};

// A quad of corners counter-clockwise seen from its front: 0 bottom left, 1 bottom right,
// 2 top right, 3 top left. Texture u runs from corner 0 to 1, v from the top edge down.
void addMeshQuad(SMeshWriterDesc& mesh, const std::array<MeshVec3, 4>& corners, const SMeshSurfaceDesc& surface);
// The faces of a box (minimum x, y, z, maximum x, y, z) facing out; faces is a mask of
// -x, +x, -y, +y, -z, +z (bits 0 to 5).
void addMeshBox(SMeshWriterDesc& mesh, const std::array<float, 6>& box, const SMeshSurfaceDesc& surface,
                int faces = 0x3F);
// An upright cylinder about (x, z) from y0 to y1 with sides facets and its two caps; the
// texture wraps once around it.
void addMeshCylinder(SMeshWriterDesc& mesh, float x, float z, float y0, float y1, float radius, int sides);
// A roof over x0..x1 and z0..z1: two slopes from the eaves at yEave up to a ridge along x
// at yRidge, and the two gable ends.
void addMeshGableRoof(SMeshWriterDesc& mesh, float x0, float x1, float z0, float z1, float yEave, float yRidge,
                      const SMeshSurfaceDesc& surface);
// The inside of a half sphere of the radius about the origin, rings from the horizon to
// the top and a skirt of the horizon's colour below it; the colour goes from horizon to
// zenith, u around, v down from the top.
void addMeshDome(SMeshWriterDesc& mesh, float radius, int rings, int sides, uint32_t horizon, uint32_t zenith);

struct SMeshLightDesc {
  bool directional = true;
  MeshVec3 vector = {{0, -1, 0}};  // the direction the light travels, or its position
  MeshVec3 colour = {{1, 1, 1}};
  float range = 10.0f;  // a lamp's light falls to nothing at this distance
};

// A sun from the words "<direction x y z> <r g b>" of a description line, added to the
// lights; false when they do not read.
bool readMeshSunLight(std::istream& words, std::vector<SMeshLightDesc>& lights);

// Sets every vertex's colour: the ambient light plus each light by the cosine of its
// angle to the normal (and a lamp's distance), kept below white; the alpha stays.
void bakeMeshLighting(SMeshWriterDesc& mesh, const MeshVec3& ambient, const std::vector<SMeshLightDesc>& lights);
