// One mesh on screen: its matrix and its triangles, from buffer objects or
// from client arrays.
#include <GL/glew.h>

#include "core/assert.h"
#include "model/material.h"
#include "view/gl/matrix.h"
#include "view/gl/mesh_arrays.h"
#include "view/opengl.h"

namespace {

// Offsets into a bound buffer are passed where pointers go.
const void* atOffset(size_t offset) { return reinterpret_cast<const void*>(offset); }

}  // namespace

// Writes into m the matrix that takes the mesh's local coordinates to eye coordinates: the world
// transform, with modelView applied after it.
void VIEW_OpenGL::objectMatrix(MDL_Mesh* mesh, double m[16]) {
  const RigidTransform& world = mesh->getWorld();
  glm4::fromTransform(m, world);
  if (mesh->type == OBJECT_MESH && mesh->displayMode == DISPLAY_MODE_SPRITE) {
    // The mesh keeps its world orientation against the screen: only its
    // position goes through the view.
    double w = 0;
    Vec3 p = glm4::transformPoint(modelView, world.position, &w);
    if (w != 0) p *= 1.0 / w;
    m[12] = p.x;
    m[13] = p.y;
    m[14] = p.z;
  } else {
    glm4::multiply(m, modelView, m);
  }
}

// Replaces the current modelview matrix rather than multiplying it, so whatever the caller had
// loaded is lost.
void VIEW_OpenGL::loadObjectMatrix(MDL_Mesh* mesh) {
  double m[16];
  objectMatrix(mesh, m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(m);
}

// Returns without drawing when mesh data, vertices, triangles or positions are missing. Array and
// buffer state goes through glState, so within a run only what differs from the previous mesh is
// sent.
void VIEW_OpenGL::drawMesh(MDL_Mesh* mesh) {
  VS_ASSERT(mesh);
  if (!mesh->meshData) return;
  const MeshData& data = *mesh->meshData;
  const MeshArrays arrays(*mesh);
  const Vec3* positions = mesh->vertex(0);
  if (arrays.vertices <= 0 || data.triangleCount <= 0 || !data.triangles || !positions) return;
  // A mesh drawn alone is a run of its own.
  const bool alone = !glState.active();
  if (alone) glState.begin();
  loadObjectMatrix(mesh);
  glState.set(GLStateCache::kCullFace, !data.doubleSided);

  Material* material = mesh->material;
  const bool lit = !(material && material->shadeless);
  // Normals are passed only for lit materials that have normals; shadeless ones draw with the
  // normal array off.
  const Vec3* normals = arrays.normals && lit ? mesh->normal(0) : nullptr;
  // Buffer objects are used only when that path is chosen, the mesh qualifies and meshBuffers
  // holds an entry for its data; a null result falls back to client arrays.
  MeshBuffers* const* cached =
      geometryPath == kGeometryBufferObjects && drawnFromBuffers(*mesh) ? meshBuffers.find(&data) : nullptr;

  const void* indices = data.triangles;
  if (cached) {
    glState.bindArrayBuffer((*cached)->vertexBuffer);
    glState.pointer(GLStateCache::kVertices, atOffset(0));
    if (normals) glState.pointer(GLStateCache::kNormals, atOffset(arrays.normalOffset()));
    if (arrays.colors) glState.pointer(GLStateCache::kColors, atOffset(arrays.colorOffset()));
    if (arrays.uvs) glState.pointer(GLStateCache::kTexCoords, atOffset(arrays.uvOffset()));
    glState.bindElementBuffer((*cached)->indexBuffer);
    indices = atOffset(0);
  } else {
    // What an earlier mesh of the run left bound would turn these
    // addresses into offsets.
    glState.bindArrayBuffer(0);
    glState.pointer(GLStateCache::kVertices, positions);
    if (normals) glState.pointer(GLStateCache::kNormals, normals);
    if (arrays.colors) glState.pointer(GLStateCache::kColors, data.colors);
    if (arrays.uvs) glState.pointer(GLStateCache::kTexCoords, data.uvs);
    // Unbinding the element buffer makes glDrawElements read data.triangles as a client address.
    glState.bindElementBuffer(0);
  }
  glState.setArray(GLStateCache::kNormalArray, normals != nullptr);
  glState.setArray(GLStateCache::kColorArray, arrays.colors);
  glState.set(GLStateCache::kColorMaterial, arrays.colors);
  glState.setArray(GLStateCache::kTexCoordArray, arrays.uvs);

  // There is always at least one pass: a material with three layers draws the same triangles three
  // times, each after applyMaterial sets up its layer.
  const int32_t layers = material && material->layers.count > 1 ? material->layers.count : 1;
  for (int32_t layer = 0; layer < layers; ++layer) {
    applyMaterial(material, layer, false, false);
    // Three 32-bit indices per triangle, so 100 triangles read 300 indices.
    glDrawElements(GL_TRIANGLES, 3 * data.triangleCount, GL_UNSIGNED_INT, indices);
  }
  // Vertex colours leave GL's current colour and colour-tracked material colours different from
  // what the cache holds, so those slots are marked unknown.
  if (arrays.colors) glState.forgetColors();
  if (alone) glState.end();
}

// Draws positions only, for depth or stencil, with direct GL calls rather than through glState.
void VIEW_OpenGL::drawMeshDepth(MDL_Mesh* mesh) {
  VS_ASSERT(mesh);
  if (!mesh->meshData) return;
  const MeshData& data = *mesh->meshData;
  const Vec3* positions = mesh->vertex(0);
  if (data.vertexCount <= 0 || data.triangleCount <= 0 || !data.triangles || !positions) return;
  loadObjectMatrix(mesh);
  if (data.doubleSided)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
  // The push and pop keep the caller's array enables and vertex pointer as they were.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_DOUBLE, 0, positions);
  glDrawElements(GL_TRIANGLES, 3 * data.triangleCount, GL_UNSIGNED_INT, data.triangles);
  glPopClientAttrib();
}
