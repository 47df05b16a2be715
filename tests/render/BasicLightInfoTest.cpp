// Light descriptions: what each light type derives from its settings, and how it answers
// for boxes, spheres and points.
#include "render/BasicLightInfo.h"

#include "render/DynamicLightInfo.h"
#include "render/TextureStruct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Type and size go in before precomputeStuff, because the range, aspect and focal length are
// worked out from them at that moment.
CBasicLightInfo makeLight(ELightType type, const CVector& size) {
  CBasicLightInfo light;
  light.m_eLightType = type;
  light.m_vSize = size;
  light.precomputeStuff();
  return light;
}

struct SLightDeriveCase {
  // Becomes the suffix of the generated test's name, so it must be unique within the table and
  // hold just letters, digits or underscores.
  const char* name;
  ELightType type;
  CVector size;
  float fallOff, aspect, focalLength;
  CVector derivedSize;  // deriveSize after precomputeStuff
};

class LightDeriveTest : public ::testing::TestWithParam<SLightDeriveCase> {};

// The way back need not give the starting size. An omni of (2, 2, 2) returns as a cube of twice
// its range, about 3.46 a side, while the spot rows return unchanged.
TEST_P(LightDeriveTest, RangeAspectAndFocalLengthFromTheSizeAndBack) {
  const SLightDeriveCase& c = GetParam();
  CBasicLightInfo light = makeLight(c.type, c.size);
  EXPECT_NEAR(light.m_fFallOff, c.fallOff, 1e-4f);
  EXPECT_NEAR(light.m_fAspect, c.aspect, 1e-5f);
  EXPECT_NEAR(light.m_fFocalLength, c.focalLength, 1e-4f);
  light.deriveSize();
  EXPECT_NEAR(light.m_vSize.x, c.derivedSize.x, 1e-3f);
  EXPECT_NEAR(light.m_vSize.y, c.derivedSize.y, 1e-3f);
  EXPECT_NEAR(light.m_vSize.z, c.derivedSize.z, 1e-3f);
  // The half size has to follow the new size. In the Directional row the width goes from 8 to 36 /
  // 28, so a half size left over from before would still be 4.
  EXPECT_FLOAT_EQ(light.m_vHalfSize.x, light.m_vSize.x * 0.5f);
}

// SpotWide, (40, 20, 10), takes its range from the depth 10, its aspect from 40 / 20 = 2 and its
// focal length from 36 * 10 / 40 = 9. Omni and FakeSpot take half the diagonal of the size: (6, 8,
// 0) gives sqrt(9 + 16) = 5, and deriveSize turns that into a cube of side 10. BoxPerspective uses
// half its depth as range, so its focal length is 36 * 5 / 10 = 18.
INSTANTIATE_TEST_SUITE_P(
    Types, LightDeriveTest,
    ::testing::Values(
        SLightDeriveCase{"Spot", eLightTypeSpot, CVector(32, 32, 32), 32, 1, 36, CVector(32, 32, 32)},
        SLightDeriveCase{"SpotWide", eLightTypeSpot, CVector(40, 20, 10), 10, 2, 9, CVector(40, 20, 10)},
        SLightDeriveCase{"Omni", eLightTypeOmni, CVector(2, 2, 2), std::sqrt(3.0f), 1, 28,
                         CVector(2 * std::sqrt(3.0f), 2 * std::sqrt(3.0f), 2 * std::sqrt(3.0f))},
        // Focal length 28 and aspect 1 stay: the derived width is 36 / 28.
        SLightDeriveCase{"Directional", eLightTypeDirectional, CVector(8, 4, 50), 50, 1, 28,
                         CVector(36.0f / 28, 36.0f / 28, 50)},
        SLightDeriveCase{"BoxPerspective", eLightTypeBoxPerspective, CVector(10, 10, 10), 5, 1, 18, CVector(10, 10, 10)},
        SLightDeriveCase{"FakeSpot", eLightTypeFakeSpot, CVector(6, 8, 0), 5, 1, 28, CVector(10, 10, 10)},
        SLightDeriveCase{"SpotPlain", eLightTypeSpotPlain, CVector(32, 32, 32), 32, 1, 36, CVector(32, 32, 32)}),
    [](const ::testing::TestParamInfo<SLightDeriveCase>& info) { return std::string(info.param.name); });

TEST(BasicLightInfo, DefaultsAreAWhiteOmniLightOfRange32ThatLightsEverything) {
  CBasicLightInfo light;
  // Starting as a spot makes the omni expectation prove that setDefaults writes the type, whatever
  // the constructor chose.
  light.m_eLightType = eLightTypeSpot;
  light.setDefaults();
  EXPECT_EQ(light.m_eLightType, eLightTypeOmni);
  // The default range stands apart from the size: precomputeStuff would give an omni cube of side
  // 32 a range of 16 * sqrt(3), about 27.7, not 32.
  EXPECT_EQ(light.m_fFallOff, 32.0f);
  EXPECT_EQ(light.m_vHalfSize.z, 16.0f);
  EXPECT_EQ(light.m_fFocalLength, 28.0f);
  EXPECT_EQ(light.m_fNearClip, 1.0f);
  EXPECT_EQ(light.m_nLightSetFlag, 1);
  EXPECT_EQ(light.m_nLightActorFlag, 1);
  // One sum covers both flags: as neither is negative, it is zero just when both are off.
  EXPECT_EQ(light.m_nCastActorShadows + light.m_nCastSetShadows, 0);
  EXPECT_EQ(light.m_nColor, 0x00FFFFFFu);
}

// The position and the turn are both non-trivial, so a matrix that left out either, or applied
// them in the wrong order, would miss the expected values.
TEST(BasicLightInfo, WorldToLightTakesPointsIntoTheLightsAxesScaledForTheSpot) {
  CBasicLightInfo light;
  light.m_eLightType = eLightTypeSpot;
  light.m_vPosition = CVector(1, 2, 3);
  light.m_vSize = CVector(32, 32, 32);
  light.m_oOrientation = CEulerAngles(0, 3.14159265f / 2, 0);  // heading a quarter turn: Z along world +X
  light.precomputeStuff();
  // The point lies 10 along world +X from the light, which the quarter turn makes its own +Z,
  // hence (0, 0, 10). A tolerance is needed because the float angle is not exactly a quarter turn.
  const CVector l = light.toLightSpace(CVector(11, 2, 3));
  EXPECT_NEAR(l.z, 10, 1e-4f);
  EXPECT_NEAR(l.x, 0, 1e-4f);
  EXPECT_NEAR(l.y, 0, 1e-4f);
  // x and y are scaled by 2d / w = 2.
  const CVector side = light.toLightSpace(CVector(11, 3, 3));
  // One unit of world height becomes 2 in light space, as 2 * 32 / 32 = 2. The absolute value
  // leaves the direction of the light's y axis open.
  EXPECT_NEAR(std::fabs(side.y), 2, 1e-4f);
  // The projection puts the axis at the texture's centre.
  EXPECT_FLOAT_EQ(light.m_afProjection[2][0], 0.5f);
  // With a near clip of 1 and a range of 32 this is -near / (range - near) = -1 / 31, which maps
  // the near clip to depth 0.
  EXPECT_FLOAT_EQ(light.m_afProjection[3][2], -1.0f / 31.0f);
}

// The light stands at the origin with height 8, so its shining point is at y = 4, not at its
// position.
TEST(BasicLightInfo, AFakeSpotShinesFromHalfItsHeightUp) {
  CBasicLightInfo light = makeLight(eLightTypeFakeSpot, CVector(4, 8, 4));
  const CVector pos = light.getLightPos();
  EXPECT_NEAR(pos.y, 4, 1e-5f);
  EXPECT_TRUE(light.useCubeShadow());
  EXPECT_FALSE(makeLight(eLightTypeSpot, CVector(4, 4, 4)).useCubeShadow());
}

TEST(BasicLightInfo, TheNoShadowFlagClearsBothCastFlags) {
  CBasicLightInfo light;
  light.m_nCastActorShadows = light.m_nCastSetShadows = 1;
  light.m_nNoShadow = 1;
  // The cast flags are cleared here, not when m_nNoShadow is set, so a change to that flag takes
  // effect at the next precomputeStuff.
  light.precomputeStuff();
  EXPECT_EQ(light.m_nCastActorShadows, 0);
  EXPECT_EQ(light.m_nCastSetShadows, 0);
}

TEST(BasicLightInfo, PlainTypesKeepTheirProjection) {
  CBasicLightInfo light;
  // 7 is a marker: if precomputeStuff wrote a projection for this type, it would be overwritten.
  light.m_afProjection[1][3] = 7.0f;
  light.m_eLightType = eLightTypeSpotPlain;
  light.precomputeStuff();
  EXPECT_EQ(light.m_afProjection[1][3], 7.0f);
}

struct SLightStrengthCase {
  const char* name;
  ELightType type;
  CVector size;
  // Distance from the light within which the strength stays at 1.
  float innerFalloff;
  CVector point;
  float strength;
};

class LightStrengthTest : public ::testing::TestWithParam<SLightStrengthCase> {};

TEST_P(LightStrengthTest, LinearFalloff) {
  const SLightStrengthCase& c = GetParam();
  CBasicLightInfo light = makeLight(c.type, c.size);
  // Set after precomputeStuff has run, so the inner falloff must be read when the strength is
  // asked for.
  light.m_fInnerFalloff = c.innerFalloff;
  EXPECT_NEAR(light.getStrengthBasedOnLinearFalloff(c.point), c.strength, 1e-5f);
}

// An omni light of size 20/sqrt(3) has range 10. Spots and directionals shine along +Z.
const float kOmniSide = 20.0f / std::sqrt(3.0f);
// Omni strength is 1 - distance / range, so 5 of 10 gives 0.5; on a spot's axis 5 of 20 gives
// 0.75. With an inner falloff of 8 the point at distance 5 is still at full strength. Directional
// lights do not fade with depth but cut off at the sides: x = 6 is past the half width 5. BoxPlain
// reaches half its depth from the centre, so 0.9 is inside 2 / 2 = 1.
INSTANTIATE_TEST_SUITE_P(
    Types, LightStrengthTest,
    ::testing::Values(
        SLightStrengthCase{"OmniAtTheLight", eLightTypeOmni, CVector(kOmniSide, kOmniSide, kOmniSide), 0, CVector(0, 0, 0), 1},
        SLightStrengthCase{"OmniHalfway", eLightTypeOmni, CVector(kOmniSide, kOmniSide, kOmniSide), 0, CVector(0, 5, 0), 0.5f},
        SLightStrengthCase{"OmniBeyond", eLightTypeOmni, CVector(kOmniSide, kOmniSide, kOmniSide), 0, CVector(0, 0, 10.5f), 0},
        SLightStrengthCase{"SpotOnAxis", eLightTypeSpot, CVector(20, 20, 20), 0, CVector(0, 0, 5), 0.75f},
        SLightStrengthCase{"SpotInsideInner", eLightTypeSpot, CVector(20, 20, 20), 8, CVector(0, 0, 5), 1},
        // Off the axis by a light-space x/z of 0.5 (x is scaled by 2): half the distance falloff.
        SLightStrengthCase{"SpotOffAxis", eLightTypeSpot, CVector(20, 20, 20), 0, CVector(1.25f, 0, 5),
                           (1 - std::sqrt(1.25f * 1.25f + 25) / 20) * 0.5f},
        SLightStrengthCase{"SpotBehind", eLightTypeSpot, CVector(20, 20, 20), 0, CVector(0, 0, -5), 0},
        SLightStrengthCase{"DirectionalInside", eLightTypeDirectional, CVector(10, 10, 20), 0, CVector(1, 1, 5), 1},
        SLightStrengthCase{"DirectionalBeside", eLightTypeDirectional, CVector(10, 10, 20), 0, CVector(6, 0, 5), 0},
        SLightStrengthCase{"BoxPlainInsideItsDepth", eLightTypeBoxPlain, CVector(40, 40, 2), 0, CVector(0, 0, 0.9f), 1}),
    [](const ::testing::TestParamInfo<SLightStrengthCase>& info) { return std::string(info.param.name); });

struct SLightVisibilityCase {
  const char* name;
  ELightType type;
  CVector centre;
  float radius;
  bool bVisible;
};

class LightVisibilityTest : public ::testing::TestWithParam<SLightVisibilityCase> {};

// A light of size (10, 10, 20) at the origin shining along +Z; boxes and spheres agree.
TEST_P(LightVisibilityTest, BoxesAndSpheres) {
  const SLightVisibilityCase& c = GetParam();
  CBasicLightInfo light = makeLight(c.type, CVector(10, 10, 20));
  EXPECT_EQ(light.isSphereVisible(c.centre, c.radius), c.bVisible);
  // The cube around the sphere has corners that reach further than the sphere. The two tests can
  // be held to one answer because the rows move the centre along a single axis.
  const CVector r(c.radius, c.radius, c.radius);
  EXPECT_EQ(light.isBoxVisible(CBoundingBox3D(c.centre - r, c.centre + r)), c.bVisible);
}

// An omni is tested against its box, not its range. At z = -11 with radius 0.5 the nearest point
// is -10.5, beyond the half depth 10, though the range is sqrt(25 + 25 + 100), about 12.2. A
// directional light covers z from 0 to 20, so -1 + 0.5 and 21 - 0.5 both miss. The spot's near
// clip of 1 shuts out a sphere that ends at z = 0.25.
INSTANTIATE_TEST_SUITE_P(
    Types, LightVisibilityTest,
    ::testing::Values(SLightVisibilityCase{"OmniInside", eLightTypeOmni, CVector(0, 0, -9), 0.5f, true},
                      SLightVisibilityCase{"OmniBelowTheBox", eLightTypeOmni, CVector(0, 0, -11), 0.5f, false},
                      SLightVisibilityCase{"OmniBeside", eLightTypeOmni, CVector(6, 0, 0), 0.5f, false},
                      SLightVisibilityCase{"DirectionalBehind", eLightTypeDirectional, CVector(0, 0, -1), 0.5f, false},
                      SLightVisibilityCase{"DirectionalAhead", eLightTypeDirectional, CVector(0, 0, 19), 0.5f, true},
                      SLightVisibilityCase{"DirectionalPastItsDepth", eLightTypeDirectional, CVector(0, 0, 21), 0.5f, false},
                      SLightVisibilityCase{"SpotAhead", eLightTypeSpot, CVector(0, 0, 10), 0.5f, true},
                      SLightVisibilityCase{"SpotBeforeTheNearClip", eLightTypeSpot, CVector(0, 0, 0), 0.25f, false}),
    [](const ::testing::TestParamInfo<SLightVisibilityCase>& info) { return std::string(info.param.name); });

// The normals point out of the light: a point is inside while its dot product with each normal
// stays at or below that plane's distance. The small margin keeps points on a face inside despite
// rounding.
bool insideLightPlanes(const CBasicLightInfo& light, const CVector& q) {
  CVector normals[6];
  float distances[6];
  const int n = light.getWorldSpaceClipPlanes(normals, distances);
  for (int i = 0; i < n; ++i) {
    if (q * normals[i] > distances[i] + 1e-4f) return false;
  }
  // With no planes the loop rejects nothing, so the count is checked too; otherwise a light
  // without planes would seem to hold every point.
  return n == 6;
}

bool insideLightVolume(const CBasicLightInfo& light, const CVector& q) {
  CClipVolume volume;
  // If getWorldSpaceClipVolume leaves the volume alone, -1 survives, the loop is skipped and the
  // result is false.
  volume.m_nSlabs = -1;
  light.getWorldSpaceClipVolume(&volume);
  for (int i = 0; i < volume.m_nSlabs; ++i) {
    // A slab is the space between two parallel planes, so one normal with a minimum and a maximum
    // does the work of two planes.
    const float d = q * volume.m_slabs[i].vecNormal;
    if (d < volume.m_slabs[i].fMin - 1e-4f || d > volume.m_slabs[i].fMax + 1e-4f) return false;
  }
  return volume.m_nSlabs > 0;
}

// Planes and slabs hold what the sphere test holds: a turned, moved light of each type.
TEST(BasicLightInfo, PlanesAndSlabsAgreeWithTheSphereTest) {
  const ELightType types[] = {eLightTypeSpot, eLightTypeOmni, eLightTypeDirectional, eLightTypeFakeSpot,
                              eLightTypeDirectionalReversed};
  // Relative to the light at (3, 4, 5), the points lie on the axis ahead and behind, far to the
  // side, and just inside the half width or height: (3, 8.9f, 10) is 4.9 up, against a half height
  // of 5. The last, 0.5 behind, separates lights that start at their position from those that
  // reach to both sides.
  const CVector points[] = {CVector(3, 4, 5), CVector(3, 4, 12), CVector(3, 4, -3), CVector(12, 4, 5),
                            CVector(3, 4, 20), CVector(4.9f, 4, 10), CVector(3, 8.9f, 10), CVector(3, 4, 4.5f)};
  for (ELightType type : types) {
    CBasicLightInfo light;
    light.m_eLightType = type;
    light.m_vPosition = CVector(3, 4, 5);
    light.m_vSize = CVector(10, 10, 20);
    // Zero angles keep the light's axes parallel to the world's, which is what lets the spot check
    // below use a plain subtraction as its light space.
    light.m_oOrientation = CEulerAngles(0, 0, 0);
    light.precomputeStuff();
    for (const CVector& q : points) {
      // The sphere test's spot is a box; its planes and slab are the frustum.
      CVector l = q - light.m_vPosition;
      bool bInside = light.isSphereVisible(q, 0);
      // The slope 0.25 is half the width over the depth, 5 / 20, and z runs from the near clip 1
      // to the range 20. At (4.9f, 4, 10) the offset is x = 1.9 at z = 5, where the frustum
      // reaches just 1.25, so the point is outside.
      if (type == eLightTypeSpot) bInside = l.z >= 1 && l.z <= 20 && std::fabs(l.x) <= 0.25f * l.z && std::fabs(l.y) <= 0.25f * l.z;
      EXPECT_EQ(insideLightPlanes(light, q), bInside) << "type " << type << " at " << q.x << "," << q.y << "," << q.z;
      EXPECT_EQ(insideLightVolume(light, q), bInside) << "type " << type << " at " << q.x << "," << q.y << "," << q.z;
    }
  }
}

TEST(BasicLightInfo, PlainTypesLeaveTheVolumeAndUnknownTypesHaveNoPlanes) {
  CBasicLightInfo light = makeLight(eLightTypeOmniPlain, CVector(4, 4, 4));
  CClipVolume volume;
  volume.m_nSlabs = 7;
  light.getWorldSpaceClipVolume(&volume);
  EXPECT_EQ(volume.m_nSlabs, 7);
  // Set after makeLight, because precomputeStuff ends the program on a type it does not know. The
  // plane query instead answers such a type with a count of 0.
  light.m_eLightType = static_cast<ELightType>(12);
  CVector normals[6];
  float distances[6];
  EXPECT_EQ(light.getWorldSpaceClipPlanes(normals, distances), 0);
}

TEST(BasicLightInfo, TextureNamesShareTheListsRecordsWhateverTheirCase) {
  // The texture list is static and shared by all lights and tests, so the record indices expected
  // below hold just after a reset.
  CBasicLightInfo::resetTextureList();
  CBasicLightInfo a, b;
  a.setFalloffTexture("lights\\glow.tga");
  b.setGoboTexture("LIGHTS\\GLOW.TGA");
  a.setGoboTexture("lights\\bars.tga");
  EXPECT_EQ(a.m_poFalloffTexture, &CBasicLightInfo::textureList[0]);
  EXPECT_EQ(b.m_poGoboTexture, &CBasicLightInfo::textureList[0]);
  EXPECT_EQ(a.m_poGoboTexture, &CBasicLightInfo::textureList[1]);
  // An empty name clears the pointer and takes no record.
  a.setGoboTexture("");
  EXPECT_EQ(a.m_poGoboTexture, nullptr);
  // The reset does not know which lights point into the list. Pointers taken before it must not be
  // relied on, since the first record goes from glow to bars here.
  CBasicLightInfo::resetTextureList();
  b.setFalloffTexture("lights\\bars.tga");
  EXPECT_EQ(b.m_poFalloffTexture, &CBasicLightInfo::textureList[0]) << "a reset list starts again at its first record";
  CBasicLightInfo::resetTextureList();
}

// The default setters go by the type at the time of the call, so each change of type needs them
// called again.
TEST(BasicLightInfo, DefaultTexturesByType) {
  CBasicLightInfo light;
  light.m_eLightType = eLightTypeOmni;
  light.setDefaultGoboTexture();
  light.setDefaultFalloffTexture();
  EXPECT_STREQ(light.m_poGoboTexture->getName(), "lights\\default_spot.tga");
  EXPECT_STREQ(light.m_poFalloffTexture->getName(), "lights\\default_omni_falloff.tga");
  light.m_eLightType = eLightTypeFakeSpot;
  light.setDefaultFalloffTexture();
  EXPECT_STREQ(light.m_poFalloffTexture->getName(), "lights\\default_fake_spot_falloff.tga");
  // The gobo still points at the spot default from above, so null here shows that the setter
  // clears it for this type.
  light.m_eLightType = eLightTypeBoxPlain;
  light.setDefaultGoboTexture();
  EXPECT_EQ(light.m_poGoboTexture, nullptr);
}

TEST(BasicLightInfo, ACopyOwnsItsOwnThirdTextureAndSharesTheOthers) {
  CBasicLightInfo::resetTextureList();
  CDynamicLightInfo source;
  source.m_nBlendMode = 1;
  source.m_nLightSetting1 = 7;
  source.m_afLightSettingMatrix[3][0] = 2.5f;
  source.setFalloffTexture("lights\\glow.tga");
  // The light takes ownership of this record, and freeMemory below releases it.
  source.m_poOwnedTexture = new textureStruct;
  source.m_poOwnedTexture->setName("lights\\cookie.tga");

  CDynamicLightInfo copy(source);
  ASSERT_NE(copy.m_poOwnedTexture, nullptr);
  EXPECT_NE(copy.m_poOwnedTexture, source.m_poOwnedTexture);
  EXPECT_STREQ(copy.m_poOwnedTexture->getName(), "lights\\cookie.tga");
  EXPECT_EQ(copy.m_poFalloffTexture, source.m_poFalloffTexture) << "the list's records are shared";
  EXPECT_EQ(copy.m_nLightSetting1, 7);
  EXPECT_EQ(copy.m_afLightSettingMatrix[3][0], 2.5f);

  CDynamicLightInfo target;
  target.m_nBlendMode = 0;
  // The cast picks the base class's assignment, which copies the light part and leaves the members
  // of CDynamicLightInfo, such as the blend mode, as they were.
  static_cast<CBasicLightInfo&>(target) = source;
  EXPECT_EQ(target.m_nBlendMode, 0) << "the blend mode is not part of the light's copy";
  textureStruct* const owned = target.m_poOwnedTexture;
  ASSERT_NE(owned, nullptr);
  // The alias puts one object on both sides of the assignment. Freeing the owned record before
  // copying it would then read released memory, hence the checks of both pointer and name.
  const CBasicLightInfo& same = target;
  static_cast<CBasicLightInfo&>(target) = same;
  EXPECT_EQ(target.m_poOwnedTexture, owned) << "assigning a light to itself changes nothing";
  EXPECT_STREQ(target.m_poOwnedTexture->getName(), "lights\\cookie.tga");
  // Assigning again frees the record the target held before.
  static_cast<CBasicLightInfo&>(target) = CBasicLightInfo();
  EXPECT_EQ(target.m_poOwnedTexture, nullptr);

  source.freeMemory();
  EXPECT_EQ(source.m_poOwnedTexture, nullptr);
  EXPECT_EQ(source.m_poFalloffTexture, nullptr);
  // A second call finds the pointers already null and must do nothing.
  source.freeMemory();
  EXPECT_STREQ(copy.m_poOwnedTexture->getName(), "lights\\cookie.tga") << "the copy keeps its own";
  CBasicLightInfo::resetTextureList();
}

TEST(BasicLightInfo, DefaultsLeaveTheOwnedTextureAndSetThePlainSettings) {
  CBasicLightInfo light;
  EXPECT_EQ(light.m_poOwnedTexture, nullptr);
  // Non-default values go in first, so the zeros checked below come from setDefaults and not from
  // construction.
  light.m_nLightSetting2 = 5;
  light.m_anLightSettings[1] = 3;
  light.m_afLightSettingMatrix[0][1] = 4;
  light.setDefaults();
  EXPECT_EQ(light.m_nLightSetting1, 1);
  EXPECT_EQ(light.m_nLightSetting2, 0);
  EXPECT_EQ(light.m_fLightSetting3, 0.0f);
  EXPECT_EQ(light.m_anLightSettings[1], 0);
  EXPECT_EQ(light.m_afLightSettingMatrix[0][1], 0.0f);
  EXPECT_EQ(light.m_afLightSettingMatrix[2][2], 1.0f);
}

using BasicLightInfoDeathTest = ::testing::Test;

TEST_F(BasicLightInfoDeathTest, The129thTextureNameStopsTheProgram) {
  // The statement runs in a child process, so the list it fills is not the one the other tests
  // see. The loop's <= asks for one name more than the list holds.
  EXPECT_DEATH(
      {
        CBasicLightInfo::resetTextureList();
        CBasicLightInfo light;
        char name[32];
        for (int i = 0; i <= CBasicLightInfo::kTextureListSize; ++i) {
          // Each name must differ, because a repeated name would share its record and the list
          // would not fill up.
          snprintf(name, sizeof name, "lights\\t%d.tga", i);
          light.setFalloffTexture(name);
        }
      },
      "CBasicLightInfo::findTexture - no free texture slots");
}

TEST_F(BasicLightInfoDeathTest, UnknownTypesStopTheProgram) {
  CBasicLightInfo light;
  light.m_eLightType = static_cast<ELightType>(9);
  EXPECT_DEATH(light.precomputeStuff(), "CBasicLightInfo::precomputeStuff - Don't know light of 9 type");
  // The null matrix can be passed because the type is checked before anything is written; a write
  // through null would die without this message.
  EXPECT_DEATH(light.computeWorldToLightMatrix(nullptr), "CBasicLightInfo::computeWorldToLightMatrix - Don't know light of 9 type");
  EXPECT_DEATH(light.deriveSize(), "CBasicLightInfo::deriveSize - Shouldn't have type here 9");
  EXPECT_DEATH(light.isSphereVisible(CVector(0, 0, 0), 1), "CBasicLightInfo::isSphereVisible - Unknown light type 9");
  EXPECT_DEATH(light.isBoxVisible(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1))),
               "CBasicLightInfo::isBoxVisible - Unknown light type 9");
}

}  // namespace
