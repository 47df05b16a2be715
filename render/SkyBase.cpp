/*
 * Loads, caches, advances and draws the sky's layers. Each layer class strings together blocks
 * that do the real work: LoadBinary reads them in the data's fixed order, Cache fetches the
 * texture, material and model, ReInit puts the moving parts back to their start, Process advances
 * them and Draw sends the result to CMini3D. CMini3D's render state is shared by everything drawn,
 * so the drawing code saves and restores much of it. The dome, billboard, cloud and model layers
 * do this between beginLayerDraw and endLayerDraw, while the star field saves its few flags
 * itself. Positions are relative to the camera.
 */
#include "render/SkyBase.h"

#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "io/FixBytes.h"
#include "io/Path.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Mini3D.h"
#include "render/Model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Goes through an int32_t so that the field is four bytes whatever the size of int. On a short
// read the caller's value stays as it was.
bool readSkyInt(CInStream& stream, int* value) {
  int32_t word = 0;
  if (!readBinary(stream, &word)) return false;
  *value = word;
  return true;
}

bool readSkyFloat(CInStream& stream, float* value) { return readBinary(stream, value); }

// The name is a fixed field: size bytes are consumed however short the text is. The last byte is
// overwritten with the terminator, so a 256-byte field holds at most 255 characters. After a short
// read the buffer may have no terminator and must not be used.
bool readSkyName(CInStream& stream, char* name, int size) {
  if (stream.read(name, size) != size) return false;
  name[size - 1] = '\0';
  return true;
}

namespace {

// The data's order is pitch, heading, bank. A short stream stops the chain, so the angles not yet
// reached keep their old values.
bool readSkyAngles(CInStream& stream, CEulerAngles* angles) {
  return readSkyFloat(stream, &angles->pitch) && readSkyFloat(stream, &angles->heading) &&
         readSkyFloat(stream, &angles->bank);
}

bool readSkyVector(CInStream& stream, CVector* vector) {
  return readSkyFloat(stream, &vector->x) && readSkyFloat(stream, &vector->y) && readSkyFloat(stream, &vector->z);
}

// The alpha byte in place for a packed colour. The fraction is cut off: 0.5 gives 127, so
// 0x7F000000. Nothing is clamped, so the opacity has to be within 0 to 1; 2.0 would give 510,
// whose top bit is lost in the shift.
uint32_t skyAlpha(float opacity) { return static_cast<uint32_t>(static_cast<int>(255.0f * opacity)) << 24; }

}  // namespace

// ---- Blocks -------------------------------------------------------------------------------------

bool SkyBoxLayerCommon::LoadBinary(CInStream& stream, String& error) {
  char texture[kNameSize];
  char material[kNameSize];
  if (!readSkyName(stream, texture, kNameSize) || !readSkyName(stream, material, kNameSize) ||
      !readSkyFloat(stream, &m_fOpacity) || !readSkyFloat(stream, &m_fFogAmount))
    return false;
  // The names are taken over only once the whole block has been read. The opacity and fog amount
  // are read straight into the members and may already have changed when a read fails.
  m_oTexture.setName(texture);
  m_szMaterialName = material;
  return true;
}

SkyBoxLayerCommon::~SkyBoxLayerCommon() { CMaterialCache::removeReference(m_poMaterial); }

bool SkyBoxLayerCommon::Cache(String& error, CStrList&) {
  // An unnamed texture is not loaded. The drawing code makes the same test on the name before it
  // selects the texture, and the two must agree.
  if (m_oTexture.getName()[0]) CMini3D::cacheTextureUngracefully(&m_oTexture);
  // The material held so far keeps one reference across the lookup, so that looking up the
  // same name again finds it in the cache instead of loading it anew.
  CMaterial* held = m_poMaterial;
  if (held) {
    CMaterialCache::addReference(held);
    CMaterialCache::removeReference(held);
  }
  // Cleared before the lookup, so that an empty name or a failed lookup leaves MaterialIsUsed
  // false.
  m_poMaterial = nullptr;
  bool cached = true;
  if (!m_szMaterialName.isEmpty()) {
    char name[kNameSize];
    std::snprintf(name, sizeof name, "%s", static_cast<const char*>(m_szMaterialName));
    // The extension is cut from a local copy, which keeps m_szMaterialName as it was loaded for
    // the next Cache.
    removeExtension(name);
    m_poMaterial = CMaterialCache::loadByName(name, 1, error);
    if (m_poMaterial) {
      m_poMaterial->cacheUngracefully();
    } else {
      m_szMaterialName = "";
      cached = false;
    }
  }
  // Reached after success and failure alike, so the reference from the previous Cache is given up
  // exactly once.
  CMaterialCache::removeReference(held);
  return cached;
}

bool SkyBoxLayerPosition::LoadBinary(CInStream& stream) { return readSkyVector(stream, &m_vPosition); }

bool SkyBoxLayerUsingModel::LoadBinary(CInStream& stream) {
  // This field is 128 bytes, against 256 for the texture and material names. The size is part of
  // the data's layout: another value would shift every later read.
  char name[kNameSize];
  if (!readSkyName(stream, name, kNameSize) || !name[0]) return false;
  m_oInstance.setModelName(name);
  return true;
}

bool SkyBoxLayerUsingModel::Cache(String& error, CStrList& warnings) {
  return !m_oInstance.getModelName()[0] || m_oInstance.cache(error, warnings, false);
}

void SkyBoxLayerUsingModel::Draw(textureStruct* texture, CMaterial* material, const CVector& position,
                                 const CEulerAngles& orientation, float opacity) {
  // Tested before any render state is touched, so the early return has nothing to undo.
  CModel* model = m_oInstance.getModelPtr();
  if (!model) return;
  CMini3D::enableClipping();
  // The origin moves with the camera, so the viewer never gets nearer to the model: with the
  // camera at x = 500 and a position of (0, -1, 0), the model stands at x = 500, one unit below
  // the camera. The instance below therefore gets a zero offset.
  CMini3D::setOrigin(CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz) + position);
  CMini3D::blendFlag = 1;
  CMini3D::setOpacity(opacity);
  CMini3D::instance(orientation, CVector(0.0f, 0.0f, 0.0f));
  // A model of no render parts has no first mesh to draw with the layer's own look.
  CMesh* first = model->getRenderPartCount() > 0 ? model->renderParts[0].mesh : nullptr;
  if (material) {
    material->select();
    if (first) first->render();
  } else if (texture && texture->getName()[0]) {
    CMini3D::texture(texture, 0);
    if (first) first->render();
  } else {
    m_oInstance.render();
  }
  // Blending is switched off here, not put back to its earlier value. A caller that needs the old
  // flag saves it around this call, as the dome does.
  CMini3D::blendFlag = 0;
  CMini3D::instanceRestore();
}

bool SkyBoxLayerSpinning::LoadBinary(CInStream& stream) {
  return readSkyAngles(stream, &m_oStart) && readSkyAngles(stream, &m_oRate);
}

// Wrapping keeps the angles small however long the sky runs, so small steps are not lost to float
// rounding. For example, 3.1 plus a step of 0.1 gives 3.2, which wraps to about -3.083.
void SkyBoxLayerSpinning::Process(float dt) {
  m_oCurrent.pitch = wrapPi(m_oCurrent.pitch + m_oRate.pitch * dt);
  m_oCurrent.heading = wrapPi(m_oCurrent.heading + m_oRate.heading * dt);
  m_oCurrent.bank = wrapPi(m_oCurrent.bank + m_oRate.bank * dt);
}

bool SkyBoxLayerWorldRotating::LoadBinary(CInStream& stream) {
  return readSkyAngles(stream, &m_oStart) && readSkyAngles(stream, &m_oRate) && readSkyFloat(stream, &m_fDistance);
}

// Turns heading and pitch into a direction and scales it by the distance. With a distance of 100,
// zero angles give (0, 0, 100), a heading of pi/2 gives (100, 0, 0) and a pitch of pi/2 gives (0,
// -100, 0), so positive pitch lowers the layer. Bank has no effect on the position.
void SkyBoxLayerWorldRotating::place() {
  const float p = m_oCurrent.pitch, h = m_oCurrent.heading;
  m_vPosition = CVector(std::sin(h) * std::cos(p), -std::sin(p), std::cos(h) * std::cos(p)) * m_fDistance;
}

// Places the layer at once, so that a draw before the first Process already finds it at its start.
void SkyBoxLayerWorldRotating::ReInit() {
  m_oCurrent = m_oStart;
  place();
}

// The angles may grow past pi because place takes only their sines and cosines.
void SkyBoxLayerWorldRotating::Process(float dt) {
  m_oCurrent.pitch += m_oRate.pitch * dt;
  m_oCurrent.heading += m_oRate.heading * dt;
  m_oCurrent.bank += m_oRate.bank * dt;
  place();
}

bool SkyBoxLayerTranslating::LoadBinary(CInStream& stream) {
  return readSkyVector(stream, &m_vStart) && readSkyVector(stream, &m_vVelocity) &&
         readSkyFloat(stream, &m_fWrapRadius);
}

void SkyBoxLayerTranslating::Process(float dt) {
  m_vPosition = m_vPosition + m_vVelocity * dt;
  // Height is left out, so climbing or sinking alone does not trigger the wrap.
  const float distance = std::sqrt(m_vPosition.x * m_vPosition.x + m_vPosition.z * m_vPosition.z);
  if (distance <= m_fWrapRadius) return;
  const float speed = std::sqrt(m_vVelocity.x * m_vVelocity.x + m_vVelocity.y * m_vVelocity.y +
                                m_vVelocity.z * m_vVelocity.z);
  // A layer without velocity has no direction to re-enter from; it stays where it is, and the
  // division below is avoided.
  if (speed == 0.0f) return;
  const float ux = m_vVelocity.x / speed, uz = m_vVelocity.z / speed;
  const float horizontal = std::sqrt(ux * ux + uz * uz);
  // A purely vertical drift has no side to re-enter from: it goes on drifting.
  if (horizontal == 0.0f) return;
  // Dividing by the horizontal share makes the horizontal distance come out as the radius even for
  // a slanted drift: velocity (3, 4, 0) has ux = 0.6, so a radius of 1000 gives k of about 1667
  // and x of about -1000. The new point lies on the line through the camera along the drift, so a
  // sideways offset is lost: a layer that started at z = 300 and moves along x comes back at z =
  // 0.
  const float k = m_fWrapRadius / horizontal - 0.00001f;
  m_vPosition = CVector(-ux * k, m_vStart.y, -uz * k);
}

bool SkyBoxLayerFading::LoadBinary(CInStream& stream) { return readSkyFloat(stream, &m_fFadeDistance); }

// Falls linearly: at 250 of 1000 the opacity is 0.75. A fade distance of 0 takes the first branch
// for every distance, so it is never divided by.
void SkyBoxLayerFading::Fade(float distance) {
  m_fOpacity = distance >= m_fFadeDistance ? 0.0f : 1.0f - distance / m_fFadeDistance;
}

bool SkyBoxLayerSizable::LoadBinary(CInStream& stream) {
  return readSkyFloat(stream, &m_fHalfWidth) && readSkyFloat(stream, &m_fHalfHeight);
}

bool SkyBoxLayerStars::LoadBinary(CInStream& stream, String& error) {
  int count = 0;
  if (!readSkyInt(stream, &count)) return false;
  // ReInit fills four vertices and six indices per star in arrays sized for kMaxStars, so this
  // check is what keeps it within them. A refused count sets the error and leaves m_nCount alone;
  // a short read leaves the error untouched.
  if (count < 0 || count > kMaxStars) {
    error.printf("CSkyBox::LoadBinary - star count %d is outside 0 to %d", count, kMaxStars);
    return false;
  }
  m_nCount = count;
  return true;
}

void SkyBoxLayerStars::ReInit(float opacity) {
  const float pi = 3.14159265f;
  // Half a star's angular size, 0.1 degrees. At radius 1000 a star is about 3.5 units high.
  const float d = pi / 1800.0f;
  // The alpha is baked into the vertices, so a later change of the layer's opacity shows only
  // after another ReInit.
  const uint32_t alpha = skyAlpha(opacity);
  for (int i = 0; i < m_nCount; ++i) {
    // Each star takes three numbers, for azimuth, elevation and grey. The generator is shared, so
    // taking more or fewer changes what its other users get.
    const uint32_t g1 = randomDraw();
    const uint32_t g2 = randomDraw();
    const uint32_t g3 = randomDraw();
    // Draws below 2^31 spread the azimuth over the full circle and the elevation from 9 to 72
    // degrees, which keeps stars off the horizon and the zenith. A draw of 2^30 for both gives
    // azimuth 0 and elevation 40.5 degrees.
    const float t = -pi + 2.0f * pi * static_cast<float>(g1) / 2147483648.0f;
    const float e = pi / 20.0f + 0.35f * pi * static_cast<float>(g2) / 2147483648.0f;
    const uint32_t grey = g3 % 255;
    const uint32_t colour = alpha | grey << 16 | grey << 8 | grey;
    const float corners[4][2] = {{t + d, e + d}, {t - d, e + d}, {t - d, e - d}, {t + d, e - d}};
    for (int c = 0; c < 4; ++c) {
      SD3DLVertex& v = m_aVertices[i * 4 + c];
      const float ct = std::cos(corners[c][0]), st = std::sin(corners[c][0]);
      const float ce = std::cos(corners[c][1]), se = std::sin(corners[c][1]);
      v.m_vPosition = CVector(1000.0f * ct * ce, 1000.0f * se, 1000.0f * st * ce);
      v.m_fRhw = 0.0f;
      v.m_nDiffuse = colour;
      v.m_nSpecular = 0;
      // All four corners share one texture coordinate, so a star takes its colour from the middle
      // of the texture and shows no pattern.
      v.m_fU = v.m_fV = 0.5f;
    }
    // The largest base is 4 * 255 = 1020, which fits 16 bits. Star 2 gets the indices 8, 9, 10 and
    // 8, 10, 11.
    const uint16_t base = static_cast<uint16_t>(4 * i);
    const uint16_t indices[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                 uint16_t(base + 3)};
    std::memcpy(&m_anIndices[6 * i], indices, sizeof indices);
  }
}

void SkyBoxLayerStars::Draw(textureStruct* texture, CMaterial* material) {
  if (m_nCount <= 0) return;
  CMini3D::enableClipping();
  CMini3D::setOrigin(CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz));
  if (material) {
    material->select();
  } else {
    CMini3D::setDefaultMaterialStates();
    if (texture && texture->getName()[0]) CMini3D::texture(texture, 0);
    else CMini3D::selectWhiteTexture(0);
  }
  // Saved after the material or texture is selected, so what comes back at the end is the state
  // that selection left.
  const int savedBlend = CMini3D::blendFlag, savedFog = CMini3D::fogFlag;
  CMini3D::blendFlag = 1;
  CMini3D::setDestBlend(1);
  CMini3D::fogFlag = 0;
  // The last argument counts triangles, two per star: 200 stars are 800 vertices and 400
  // triangles.
  CMini3D::polyList(m_aVertices, 4 * m_nCount, m_anIndices, 2 * m_nCount);
  CMini3D::setDestBlend(0);
  CMini3D::fogFlag = savedFog;
  CMini3D::blendFlag = savedBlend;
}

// ---- Layers -------------------------------------------------------------------------------------

void SkyBoxLayerInfo::beginLayerDraw(const SkyBoxLayerCommon& common) {
  m_nSavedFogColor = CMini3D::getFogColor();
  m_fSavedFogMin = CMini3D::fogMin;
  m_fSavedFogMax = CMini3D::fogMax;
  m_fSavedFogMaxValue = CMini3D::fogMaxValue;
  m_nSavedFogFlag = CMini3D::fogFlag;
  m_nSavedLighting = CMini3D::useLighting;
  m_nSavedPolyFlags = CMini3D::polyFlag;
  CMini3D::setLightEnable(0);
  if (common.m_fFogAmount > 0.0f) {
    const uint32_t fog = m_nSavedFogColor;
    // The fog ends at the near plane, so all that is visible lies at or beyond its end and takes
    // the layer's fog amount evenly, whatever its distance. The colour is unpacked from the saved
    // word: 0x804020 gives 128, 64, 32.
    CMini3D::setFog(fog >> 16 & 0xFF, fog >> 8 & 0xFF, fog & 0xFF, 0.0f, CMini3D::nearClip, common.m_fFogAmount);
    CMini3D::fogFlag = 1;
  } else {
    CMini3D::fogFlag = 0;
  }
}

void SkyBoxLayerInfo::endLayerDraw() {
  CMini3D::setLightEnable(m_nSavedLighting);
  CMini3D::polyFlag = m_nSavedPolyFlags;
  CMini3D::setDefaultMaterialStates();
  const uint32_t fog = m_nSavedFogColor;
  // The fog comes back after the default material states, so the saved values stand whatever those
  // states set.
  CMini3D::setFog(fog >> 16 & 0xFF, fog >> 8 & 0xFF, fog & 0xFF, m_fSavedFogMin, m_fSavedFogMax, m_fSavedFogMaxValue);
  CMini3D::fogFlag = m_nSavedFogFlag;
}

// Builds the quad's right and up axes from the angles; at zero angles they are +x and +y. The
// origin is the camera, which makes the position an offset from it. On return, lighting, blend
// flag and colour are as before, but the source and destination blend and the polygon flags are
// left at fixed values. The billboard and cloud rely on endLayerDraw to put the polygon flags
// back.
void SkyBoxLayerInfo::DrawQuad(textureStruct* texture, CMaterial* material, const CVector& position, const CEulerAngles& angles,
                               float halfWidth, float halfHeight, float opacity) {
  CMini3D::setOrigin(CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz));
  const float sp = std::sin(angles.pitch), cp = std::cos(angles.pitch);
  const float sh = std::sin(angles.heading), ch = std::cos(angles.heading);
  const float sb = std::sin(angles.bank), cb = std::cos(angles.bank);
  const CVector right(ch * cb + sb * sh * sp, sb * cp, -sh * cb + sb * ch * sp);
  const CVector up(-ch * sb + cb * sh * sp, cb * cp, sb * sh + cb * ch * sp);
  const CVector r = right * halfWidth, u = up * halfHeight;
  const uint32_t colour = skyAlpha(opacity) | 0xFFFFFF;
  // Zeroed because the loop sets only position, diffuse colour and texture coordinates.
  SD3DLVertex quad[4] = {};
  const CVector corners[4] = {position + r + u, position - r + u, position - r - u, position + r - u};
  const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    quad[i].m_vPosition = corners[i];
    quad[i].m_nDiffuse = colour;
    quad[i].m_fU = uv[i][0];
    quad[i].m_fV = uv[i][1];
  }
  float a, red, g, b;
  CMini3D::getARGB(&a, &red, &g, &b);
  const int savedLighting = CMini3D::useLighting, savedBlend = CMini3D::blendFlag;
  CMini3D::blendFlag = 1;
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(1);
  CMini3D::setLightEnable(0);
  CMini3D::polyFlag = 0;
  CMini3D::enableClipping();
  CMini3D::setTextureClamp(0, 0);
  // A layer without a texture name has nothing cached to select: it draws white.
  if (material) material->select();
  else if (texture && texture->getName()[0]) CMini3D::texture(texture, 0);
  else CMini3D::selectWhiteTexture(0);
  // Two triangles that share the diagonal from corner 0, top right, to corner 2, bottom left.
  static const uint16_t kQuadIndices[6] = {0, 2, 1, 0, 3, 2};
  CMini3D::polyList(quad, 4, kQuadIndices, 2);
  CMini3D::setARGB(a, red, g, b);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::blendFlag = savedBlend;
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(0);
  CMini3D::enableClipping();
  CMini3D::polyFlag = 0xC0;
}

// The order of the calls is the layout of the data, and && stops at the first block that fails.
// Reordering them would read one block's bytes as another's.
bool SkyBoxLayerDome::LoadBinary(CInStream& stream, String& error, CStrList&) {
  return m_oCommon.LoadBinary(stream, error) && m_oPosition.LoadBinary(stream) && m_oModel.LoadBinary(stream) &&
         m_oSpin.LoadBinary(stream);
}

// A failed material lookup returns before the model is cached. As the lookup also empties the
// material name, a second Cache gets past it and reaches the model.
bool SkyBoxLayerDome::Cache(String& error, CStrList& warnings) {
  return m_oCommon.Cache(error, warnings) && m_oModel.Cache(error, warnings);
}

bool SkyBoxLayerDome::ReInit(String&, CStrList&) {
  m_oSpin.ReInit();
  return true;
}

void SkyBoxLayerDome::Draw() {
  beginLayerDraw(m_oCommon);
  CMini3D::polyFlag = 0;
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  // Saved here because m_oModel.Draw ends with blending off.
  const int savedBlend = CMini3D::blendFlag;
  const EMultiTextureBlend savedTextureBlend = CMini3D::mtb;
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::blendFlag = 1;
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setDestBlend(0);
  CMini3D::enableClipping();
  CMini3D::setTextureClamp(0, 0);
  m_oModel.Draw(m_oCommon.GetTexture(), m_oCommon.GetMaterial(), m_oPosition.m_vPosition, m_oSpin.m_oCurrent,
                m_oCommon.m_fOpacity);
  CMini3D::setARGB(a, r, g, b);
  CMini3D::blendFlag = savedBlend;
  CMini3D::setMultiTextureBlend(savedTextureBlend);
  endLayerDraw();
}

bool SkyBoxLayerBillboard::LoadBinary(CInStream& stream, String& error, CStrList&) {
  return m_oCommon.LoadBinary(stream, error) && m_oSpin.LoadBinary(stream) && m_oRotating.LoadBinary(stream) &&
         m_oSize.LoadBinary(stream);
}

bool SkyBoxLayerBillboard::ReInit(String&, CStrList&) {
  m_oSpin.ReInit();
  m_oRotating.ReInit();
  return true;
}

void SkyBoxLayerBillboard::Process(float dt) {
  m_oSpin.Process(dt);
  m_oRotating.Process(dt);
}

void SkyBoxLayerBillboard::Draw() {
  beginLayerDraw(m_oCommon);
  CMini3D::polyFlag = 0;
  // Taking over the camera's pitch and heading keeps the quad facing the viewer. The spin's
  // heading goes in as the bank, so the picture turns about the line of sight.
  const CEulerAngles view = CMini3D::getViewOrientation();
  DrawQuad(m_oCommon.GetTexture(), m_oCommon.GetMaterial(), m_oRotating.m_vPosition,
           CEulerAngles(view.pitch, view.heading, m_oSpin.m_oCurrent.heading), m_oSize.m_fHalfWidth,
           m_oSize.m_fHalfHeight, m_oCommon.m_fOpacity);
  endLayerDraw();
}

bool SkyBoxLayerCloud::LoadBinary(CInStream& stream, String& error, CStrList&) {
  return m_oCommon.LoadBinary(stream, error) && m_oSpin.LoadBinary(stream) && m_oTranslating.LoadBinary(stream) &&
         m_oFading.LoadBinary(stream) && m_oSize.LoadBinary(stream);
}

bool SkyBoxLayerCloud::ReInit(String&, CStrList&) {
  m_oSpin.ReInit();
  m_oTranslating.ReInit();
  const CVector view = CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz);
  const float dx = m_oTranslating.m_vPosition.x - view.x, dz = m_oTranslating.m_vPosition.z - view.z;
  m_oFading.Fade(std::sqrt(dx * dx + dz * dz));
  return true;
}

void SkyBoxLayerCloud::Process(float dt) {
  m_oSpin.Process(dt);
  m_oTranslating.Process(dt);
  const CVector& p = m_oTranslating.m_vPosition;
  // Runs after the drift so that the opacity fits the new position. Height does not count: at
  // (300, 100, 400) the distance is 500, which with a fade distance of 1000 gives 0.5.
  m_oFading.Fade(std::sqrt(p.x * p.x + p.z * p.z));
}

void SkyBoxLayerCloud::Draw() {
  beginLayerDraw(m_oCommon);
  CMini3D::polyFlag = 0;
  // A pitch of -pi/2 lays the quad flat, with its up axis along -z at heading 0, and the spin's
  // heading turns it in that plane. The two opacities multiply: 0.8 with a fade of 0.5 draws at
  // 0.4.
  DrawQuad(m_oCommon.GetTexture(), m_oCommon.GetMaterial(), m_oTranslating.m_vPosition,
           CEulerAngles(-3.14159265f / 2.0f, m_oSpin.m_oCurrent.heading, 0.0f), m_oSize.m_fHalfWidth,
           m_oSize.m_fHalfHeight, m_oCommon.m_fOpacity * m_oFading.m_fOpacity);
  endLayerDraw();
}

bool SkyBoxLayerStarField::LoadBinary(CInStream& stream, String& error, CStrList&) {
  return m_oCommon.LoadBinary(stream, error) && m_oStars.LoadBinary(stream, error);
}

bool SkyBoxLayerStarField::ReInit(String&, CStrList&) {
  m_oStars.ReInit(m_oCommon.m_fOpacity);
  return true;
}

bool SkyBoxLayerModel::LoadBinary(CInStream& stream, String& error, CStrList&) {
  return m_oCommon.LoadBinary(stream, error) && m_oModel.LoadBinary(stream) && m_oSpin.LoadBinary(stream) &&
         m_oTranslating.LoadBinary(stream);
}

bool SkyBoxLayerModel::Cache(String& error, CStrList& warnings) {
  return m_oCommon.Cache(error, warnings) && m_oModel.Cache(error, warnings);
}

bool SkyBoxLayerModel::ReInit(String&, CStrList&) {
  m_oTranslating.ReInit();
  m_oSpin.ReInit();
  return true;
}

void SkyBoxLayerModel::Process(float dt) {
  m_oSpin.Process(dt);
  m_oTranslating.Process(dt);
}

void SkyBoxLayerModel::Draw() {
  beginLayerDraw(m_oCommon);
  // The dome, billboard and cloud set these flags to 0 at this point; endLayerDraw restores the
  // earlier flags in either case.
  CMini3D::polyFlag = 0xC0;
  // The layer's texture stands in only for a model without its own material.
  textureStruct* texture = m_oCommon.MaterialIsUsed() ? nullptr : m_oCommon.GetTexture();
  m_oModel.Draw(texture, m_oCommon.GetMaterial(), m_oTranslating.m_vPosition, m_oSpin.m_oCurrent,
                m_oCommon.m_fOpacity);
  endLayerDraw();
}
