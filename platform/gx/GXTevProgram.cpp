/*
 * Turns the stages selected for a draw into GX state: coordinate generators, TEV stages, light
 * objects, channel controls and channel colours. buildTexCoordGens fills stageTexCoord, which
 * CTevBuilder::emit reads to pair textures with coordinates, so the generators are built first.
 * sendChannels also reads the generator count, so sendTexCoordGensAndTevProgram has to run before
 * sendLightsAndChannels. The TEV stages take raster and K0 inputs that sendChannels and
 * sendChannelColors set up. Directional lights, channel controls and colours are cached in
 * file-level state that resetTevProgramState invalidates, while generators and TEV stages are sent
 * on each call.
 */
#include "platform/gx/GXTevProgram.h"

#include "core/Fatal.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"
#include "render/ViewStack.h"

#include <cmath>
#include <cstring>

float directionalLightVector[kMaxDirectionalLights][3];
float lightR[kMaxDirectionalLights];
float lightG[kMaxDirectionalLights];
float lightB[kMaxDirectionalLights];
GXColor directionalLightColor[kMaxDirectionalLights];
// Bit i makes sendLights load directional light i again if it is active. sendLights itself notices
// only a changed direction vector, so a new light colour, shininess or posMatrix[0] needs a bit
// set here or bForce.
uint32_t directionalLightsChanged = 0xFFFFFFFF;
float specularShininess = 128.0f;
float omniLightColorR = 0.0f, omniLightColorG = 0.0f, omniLightColorB = 0.0f;
float omniRadius = 0.0f;
GXColor ambientLightColor = {128, 128, 128, 255};
GXColor selfIlluminationColor = {128, 128, 128, 255};
GXColor constantColor = {255, 255, 255, 255};
bool gUsePlanarReflectionUVMapping = true;
Mtx texMat3x4;
Mtx planarTexMat3x4;
float falloffTexMat2x4[2][4];

namespace {

const float kOmniLightMinLightLevel = 0.0625f;
const int kMaxTexCoordGens = 8;
const int kBumpSlot0 = kNumTextureStages;  // the generator of stage 1's bump
const int kBumpSlot1 = kNumTextureStages + 1;

// Two stages may share a generator only when all five fields match. The size counts because the
// hardware scales a coordinate by the size of the texture it is ordered with, so one coordinate
// cannot serve both a 64-wide and a 128-wide texture.
struct STexCoordGenInfo {
  int nKind;    // GXTexGenType
  int nSource;  // GXTexGenSrc
  int nMatrix;
  int nWidth, nHeight;
};

STexCoordGenInfo texCoordGenInfo[kMaxTexCoordGens];
int s_nTexCoordGenCount = 0;
// Maps a texture stage to its generator index, with two extra entries for the bump generators.
// GX_TEXCOORD_NULL marks a stage that has none in the current program.
int stageTexCoord[kNumTextureStages + 2];

// The inputs of the channel controls last sent.
struct SChannelInputs {
  bool bPrelit, bLighting, bSpecular, bDetail;
  uint32_t nLightMask;
  int nMode, nVertexType;
  uint32_t nVertexFlags;
  bool operator==(const SChannelInputs& o) const {
    return bPrelit == o.bPrelit && bLighting == o.bLighting && bSpecular == o.bSpecular && bDetail == o.bDetail &&
           nLightMask == o.nLightMask && nMode == o.nMode && nVertexType == o.nVertexType &&
           nVertexFlags == o.nVertexFlags;
  }
};
SChannelInputs s_oLastChannels;
bool s_bChannelsSent = false;
// Wider than a packed 32-bit colour, so that -1 equals no colour and the first compare after a
// reset sends the register.
int64_t currentAmbientLightColor = -1;
int64_t currentConstantColor = -1;
bool s_bFixedColoursSent = false;

// Red lands in the top byte and alpha in the lowest: {128, 128, 128, 255} packs to 0x808080FF.
uint32_t packColour(GXColor c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

// Generators ---------------------------------------------------------------------------

int addTexCoordGen(int kind, int source, int matrix, int stage, bool share) {
  const CTexture* texture = stage < kNumTextureStages ? desiredTexture[stage] : nullptr;
  STexCoordGenInfo info{kind, source, matrix, texture ? texture->m_nWidth : 0, texture ? texture->m_nHeight : 0};
  if (share) {
    for (int i = 0; i < s_nTexCoordGenCount; ++i) {
      const STexCoordGenInfo& g = texCoordGenInfo[i];
      if (g.nKind == info.nKind && g.nSource == info.nSource && g.nMatrix == info.nMatrix &&
          g.nWidth == info.nWidth && g.nHeight == info.nHeight) {
        return i;
      }
    }
  }
  // Tested only after the search for a match, so a full table still serves stages that can share.
  if (s_nTexCoordGenCount == kMaxTexCoordGens) GTFO("Too many tex coord gens!");
  texCoordGenInfo[s_nTexCoordGenCount] = info;
  return s_nTexCoordGenCount++;
}

// Rebuilds the generator list from nothing for each program. With stages 0 and 6 in use and
// textures of equal size, stage 0 creates generator 0, stage 6 finds it again, and one generator
// is sent.
void buildTexCoordGens(const SStageSelection& sel) {
  s_nTexCoordGenCount = 0;
  for (int& slot : stageTexCoord) slot = GX_TEXCOORD_NULL;
  struct SGen {
    int nStage, nKind, nSource, nMatrix;
  };
  // The order of the rows fixes the generator numbers. Stages 1 and 13 come last, so their bump
  // generators follow those of the other stages. Stages 39 and 33 both read texture matrix 3, so
  // within one draw they see the same matrix.
  static const SGen s_aoGens[] = {
      {0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},  {6, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
      {12, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0}, {20, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
      {21, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0}, {23, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
      {3, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY}, {10, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
      {39, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX3},  {35, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX1},
      {8, GX_TG_MTX2x4, GX_TG_POS, GX_TEXMTX2},   {33, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX3},
      {1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},  {13, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0},
  };
  for (const SGen& gen : s_aoGens) {
    if (!sel.abUsed[gen.nStage]) continue;
    int index = addTexCoordGen(gen.nKind, gen.nSource, gen.nMatrix, gen.nStage, true);
    stageTexCoord[gen.nStage] = index;
    if (gen.nStage == 1 || gen.nStage == 13) {
      // A bump generator offsets a coordinate that was generated before it, so its source is the
      // index just obtained. It is not shared, because its result differs from the plain
      // coordinate of the same texture.
      int bump = addTexCoordGen(gen.nStage == 1 ? GX_TG_BUMP0 : GX_TG_BUMP1, GX_TG_TEXCOORD0 + index, GX_IDENTITY,
                                gen.nStage, false);
      stageTexCoord[gen.nStage == 1 ? kBumpSlot0 : kBumpSlot1] = bump;
    }
  }
  for (int i = 0; i < s_nTexCoordGenCount; ++i) {
    const STexCoordGenInfo& g = texCoordGenInfo[i];
    GXSetTexCoordGen2(static_cast<GXTexCoordID>(i), static_cast<GXTexGenType>(g.nKind),
                      static_cast<GXTexGenSrc>(g.nSource), static_cast<uint32_t>(g.nMatrix), 0, GX_PTIDENTITY);
  }
  GXSetNumTexGens(static_cast<uint8_t>(s_nTexCoordGenCount));
}

// TEV stages -------------------------------------------------------------------------------

// A colour or alpha input with the constant it needs, if any.
struct SColourIn {
  // eKonst matters only when eArg is the KONST input; in the other entries it is a filler that
  // emit ignores.
  GXTevColorArg eArg;
  GXTevKColorSel eKonst;
};
struct SAlphaIn {
  GXTevAlphaArg eArg;
  GXTevKAlphaSel eKonst;
};

const SColourIn cZero = {GX_CC_ZERO, GX_TEV_KCSEL_1};
const SColourIn cOne = {GX_CC_ONE, GX_TEV_KCSEL_1};
const SColourIn cPrev = {GX_CC_CPREV, GX_TEV_KCSEL_1};
const SColourIn cTex = {GX_CC_TEXC, GX_TEV_KCSEL_1};
const SColourIn cRas = {GX_CC_RASC, GX_TEV_KCSEL_1};
const SColourIn cRasA = {GX_CC_RASA, GX_TEV_KCSEL_1};
const SColourIn cPrevA = {GX_CC_APREV, GX_TEV_KCSEL_1};
const SColourIn cReg0 = {GX_CC_C0, GX_TEV_KCSEL_1};
const SColourIn cReg1 = {GX_CC_C1, GX_TEV_KCSEL_1};
const SColourIn cReg2 = {GX_CC_C2, GX_TEV_KCSEL_1};
const SColourIn cK0 = {GX_CC_KONST, GX_TEV_KCSEL_K0};
const SColourIn cK1 = {GX_CC_KONST, GX_TEV_KCSEL_K1};
const SColourIn cK3 = {GX_CC_KONST, GX_TEV_KCSEL_K3};
const SAlphaIn aZero = {GX_CA_ZERO, GX_TEV_KASEL_1};
// TEV alpha has no input for a literal one, unlike colour, so the value comes through the constant
// selector.
const SAlphaIn aOne = {GX_CA_KONST, GX_TEV_KASEL_1};
const SAlphaIn aPrev = {GX_CA_APREV, GX_TEV_KASEL_1};
const SAlphaIn aTex = {GX_CA_TEXA, GX_TEV_KASEL_1};
const SAlphaIn aRas = {GX_CA_RASA, GX_TEV_KASEL_1};
const SAlphaIn aReg0 = {GX_CA_A0, GX_TEV_KASEL_1};
const SAlphaIn aK0 = {GX_CA_KONST, GX_TEV_KASEL_K0_A};
const SAlphaIn aK1 = {GX_CA_KONST, GX_TEV_KASEL_K1_A};

// One TEV stage: out = d + (1 - c) a + c b (or d minus that), times the scale.
struct STevStage {
  int nTexStage = -1;     // -1: no texture
  bool bBump = false;     // the texture through the stage's bump generator
  GXChannelID eChannel = GX_COLOR_NULL;
  GXTevSwapSel eRasSwap = GX_TEV_SWAP0;
  SColourIn aoColour[4] = {cZero, cZero, cZero, cZero};
  GXTevOp eColourOp = GX_TEV_ADD;
  GXTevScale eColourScale = GX_CS_SCALE_1;
  // When off, the output register keeps values beyond 0 to 1, which a later stage can still use
  // through its d input.
  bool bColourClamp = true;
  GXTevRegID eColourOut = GX_TEVPREV;
  // Unset alpha: 1 on the first stage, the previous alpha after it.
  bool bAlphaSet = false;
  SAlphaIn aoAlpha[4] = {aZero, aZero, aZero, aZero};
  GXTevRegID eAlphaOut = GX_TEVPREV;
};

class CTevBuilder {
 public:
  int m_nStages = 0;

  // Sends one stage under the next free TEV number. The stage is taken by value because the
  // default alpha is filled into it here. Generators must already be built, since the coordinate
  // is looked up in stageTexCoord.
  void emit(STevStage stage) {
    if (m_nStages == GX_MAX_TEVSTAGE) GTFO("Too many TEV stages!");
    GXTevStageID id = static_cast<GXTevStageID>(m_nStages);
    if (!stage.bAlphaSet) {
      stage.aoAlpha[0] = stage.aoAlpha[1] = stage.aoAlpha[2] = aZero;
      // On the first stage PREV holds nothing from this program yet, so alpha starts at 1; later
      // stages hand the previous alpha on unchanged.
      stage.aoAlpha[3] = m_nStages == 0 ? aOne : aPrev;
    }
    GXTexCoordID coord = GX_TEXCOORD_NULL;
    GXTexMapID map = GX_TEXMAP_NULL;
    if (stage.nTexStage >= 0) {
      int slot = stage.nTexStage;
      // The bump lookup uses the same texture map as the plain one and differs only in the
      // coordinate.
      if (stage.bBump) slot = stage.nTexStage == 1 ? kBumpSlot0 : kBumpSlot1;
      coord = static_cast<GXTexCoordID>(stageTexCoord[slot]);
      map = static_cast<GXTexMapID>(textureStageMapID[stage.nTexStage]);
    }
    GXSetTevOrder(id, coord, map, stage.eChannel);
    GXSetTevSwapMode(id, stage.eRasSwap, GX_TEV_SWAP0);
    // The hardware has one colour and one alpha constant selector per stage. If several inputs ask
    // for KONST, the last one decides for all of them, so a stage must not mix two constants.
    GXTevKColorSel kc = GX_TEV_KCSEL_1;
    for (const SColourIn& in : stage.aoColour) {
      if (in.eArg == GX_CC_KONST) kc = in.eKonst;
    }
    GXTevKAlphaSel ka = GX_TEV_KASEL_1;
    for (const SAlphaIn& in : stage.aoAlpha) {
      if (in.eArg == GX_CA_KONST) ka = in.eKonst;
    }
    GXSetTevKColorSel(id, kc);
    GXSetTevKAlphaSel(id, ka);
    GXSetTevColorIn(id, stage.aoColour[0].eArg, stage.aoColour[1].eArg, stage.aoColour[2].eArg,
                    stage.aoColour[3].eArg);
    GXSetTevColorOp(id, stage.eColourOp, GX_TB_ZERO, stage.eColourScale, stage.bColourClamp, stage.eColourOut);
    GXSetTevAlphaIn(id, stage.aoAlpha[0].eArg, stage.aoAlpha[1].eArg, stage.aoAlpha[2].eArg, stage.aoAlpha[3].eArg);
    GXSetTevAlphaOp(id, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, stage.eAlphaOut);
    ++m_nStages;
  }
};

// Shorthands for the common forms.
void setColour(STevStage& s, SColourIn a, SColourIn b, SColourIn c, SColourIn d) {
  s.aoColour[0] = a;
  s.aoColour[1] = b;
  s.aoColour[2] = c;
  s.aoColour[3] = d;
}

// Also raises bAlphaSet; without it emit would replace these inputs with its default.
void setAlpha(STevStage& s, SAlphaIn a, SAlphaIn b, SAlphaIn c, SAlphaIn d) {
  s.bAlphaSet = true;
  s.aoAlpha[0] = a;
  s.aoAlpha[1] = b;
  s.aoAlpha[2] = c;
  s.aoAlpha[3] = d;
}

GXTevScale scaleOf(bool twice) { return twice ? GX_CS_SCALE_2 : GX_CS_SCALE_1; }

GXChannelID channel0() { return GX_COLOR0A0; }

// The channel of stages 21 and 23: none without a second colour, else channel 0 through
// swap table 2 when the vertex has texture set 1, else channel 1.
void secondColourChannel(STevStage& s, uint32_t vflags) {
  if (!(vflags & kVertexColor2)) return;
  if (vflags & kVertexTexCoord1) {
    s.eChannel = GX_COLOR0A0;
    s.eRasSwap = GX_TEV_SWAP2;
  } else {
    s.eChannel = GX_COLOR1A1;
  }
}

// Emits the stages in a fixed order: light, detail, base, overlays, specular, main colour, bump,
// then the added maps. PREV is overwritten along the way, so values needed later wait in REG0
// (base), REG1 (specular) and REG2 (projected light, then emboss).
void buildTevProgram(const SStageSelection& sel) {
  const bool* used = sel.abUsed;
  uint32_t vflags = sel.nVertexFlags;
  int mode = sel.nMode;
  bool hasAlpha = (vflags & kVertexAlpha) != 0;
  bool hasSet1 = (vflags & kVertexTexCoord1) != 0;
  // Projected, omni and specular light sit in channel 1 when channel 0 carries ordinary lighting.
  // This has to match the choice of next in sendChannels.
  GXChannelID lit = sel.bLightingChannel ? GX_COLOR1A1 : GX_COLOR0A0;
  bool modes5960 = mode == 59 || mode == 60;
  CTevBuilder tev;

  // R and A are the colour and alpha that modulate the base, C is the channel they come from, and
  // S is the specular term to add. B records that the colour stage ran, so later stages know
  // whether PREV holds a base to add to.
  SColourIn R = cRas;
  SAlphaIn A = aRas;
  GXChannelID C = channel0();
  SColourIn S = cZero;
  bool B = false;

  if (mode == 30 || sel.bGobo) {
    SColourIn factor = cOne;
    GXChannelID channel = GX_COLOR_NULL;
    GXTevScale scale = GX_CS_SCALE_1;
    // With bGobo and a zero radius sendChannels sets up no omni channel, so the projected texture
    // is multiplied by one instead of a raster colour.
    if (mode == 30 || omniRadius > 0.0f) {
      factor = cRas;
      channel = lit;
      scale = scaleOf(omniLightScaleFactor == 1);
    }
    if (used[8]) {
      STevStage falloff;
      falloff.nTexStage = 8;
      falloff.eChannel = channel;
      setColour(falloff, cZero, cTex, factor, cZero);
      falloff.eColourScale = scale;
      tev.emit(falloff);
      // The light colour and its scale were spent in the falloff stage. Resetting them keeps the
      // projected texture from applying either twice.
      factor = cPrev;
      channel = GX_COLOR_NULL;
      scale = GX_CS_SCALE_1;
    }
    STevStage gobo;
    gobo.nTexStage = 35;
    gobo.eChannel = channel;
    setColour(gobo, cZero, cTex, factor, cZero);
    gobo.eColourScale = scale;
    // When a base texture follows, the light waits in REG2, because detail and overlay stages in
    // between write PREV.
    gobo.eColourOut = used[0] ? GX_TEVREG2 : GX_TEVPREV;
    tev.emit(gobo);
    R = used[0] ? cReg2 : cPrev;
    C = GX_COLOR_NULL;
    A = aK0;
  } else if (!used[3] && !enableLighting && !sel.bPrelit) {
    // Without stage 3, lighting or prelit vertices the colour is just the constant, read from K0
    // with no raster channel.
    R = cK0;
    C = GX_COLOR_NULL;
    A = aK0;
  } else if (!sel.bVertexAlpha) {
    A = aK0;
  }

  bool detailRan = false;
  if (used[12]) {
    STevStage detail;
    detail.nTexStage = 12;
    if (hasAlpha) detail.eChannel = GX_COLOR0A0;
    if (hasSet1) detail.eRasSwap = GX_TEV_SWAP1;
    // Puts the detail colour and its blend weight into PREV. The weight is the texture's alpha,
    // times the vertex alpha when there is one.
    setColour(detail, cZero, cZero, cZero, cTex);
    if (hasAlpha) {
      setAlpha(detail, aZero, aTex, aRas, aZero);
    } else {
      setAlpha(detail, aZero, aZero, aZero, aTex);
    }
    tev.emit(detail);
    detailRan = true;
  }

  if (used[0] && (used[3] || sel.bDetail)) {
    STevStage base;
    base.nTexStage = 0;
    if (detailRan) {
      // Mixes base and detail by the detail weight: at 0.25 the result is 0.75 base plus 0.25
      // detail.
      setColour(base, cTex, cPrev, cPrevA, cZero);
    } else {
      setColour(base, cZero, cZero, cZero, cTex);
    }
    // REG0 keeps colour and alpha of the base until the colour stage reads them, whatever the
    // overlays do to PREV.
    base.eColourOut = GX_TEVREG0;
    setAlpha(base, aZero, aTex, A, aZero);
    base.eAlphaOut = GX_TEVREG0;
    tev.emit(base);
  }

  if (used[21]) {
    // The blend weight can be a product of texture and vertex alpha, so it is computed into PREV
    // alpha first and applied to REG0 by a second stage.
    STevStage overlay;
    overlay.nTexStage = 21;
    secondColourChannel(overlay, vflags);
    setColour(overlay, cZero, cZero, cZero, cTex);
    if (vflags & kVertexColor2) {
      setAlpha(overlay, aZero, aTex, aRas, aZero);
    } else {
      setAlpha(overlay, aZero, aZero, aZero, aTex);
    }
    tev.emit(overlay);
    STevStage blend;
    setColour(blend, cReg0, cPrev, cPrevA, cZero);
    blend.eColourOut = GX_TEVREG0;
    tev.emit(blend);
  }

  if (used[20]) {
    // Here the specular map is loaded into REG1 on its own, so that stage 20 can be blended over
    // it before light is applied.
    STevStage specularMap;
    specularMap.nTexStage = 6;
    setColour(specularMap, cZero, cZero, cZero, cTex);
    specularMap.eColourOut = GX_TEVREG1;
    tev.emit(specularMap);
    STevStage detail2;
    detail2.nTexStage = 20;
    if (hasAlpha) detail2.eChannel = GX_COLOR0A0;
    if (hasSet1) detail2.eRasSwap = GX_TEV_SWAP1;
    // The weight is the raster alpha. Without vertex alpha it is one, and stage 20 replaces the
    // specular map completely.
    setColour(detail2, cReg1, cTex, hasAlpha ? cRasA : cOne, cZero);
    detail2.eColourOut = GX_TEVREG1;
    tev.emit(detail2);
  }

  if (used[23]) {
    STevStage overlay;
    overlay.nTexStage = 23;
    secondColourChannel(overlay, vflags);
    // Same form as stage 20: raster alpha weighs the overlay when there is a second colour,
    // otherwise the overlay replaces REG1.
    setColour(overlay, cReg1, cTex, (vflags & kVertexColor2) ? cRasA : cOne, cZero);
    overlay.eColourOut = GX_TEVREG1;
    tev.emit(overlay);
  }

  if (used[6]) {
    STevStage specular;
    specular.eChannel = lit;
    if (used[20]) {
      setColour(specular, cZero, cReg1, cRas, cZero);
    } else {
      specular.nTexStage = 6;
      setColour(specular, cZero, cTex, cRas, cZero);
    }
    // Modes 59 and 60 double the whole sum in the colour stage instead, so specular is doubled
    // once either way. A map of 0.5 under light 0.8 gives 0.4, stored as 0.8 in other modes and as
    // 0.4 in these two.
    specular.eColourScale = scaleOf(!modes5960);
    specular.eColourOut = GX_TEVREG1;
    tev.emit(specular);
    S = cReg1;
  }

  if (mode == 3) {
    // A sixteenth of the light colour: a component of 255 gives 15.9, truncated to 15.
    GXColor k1 = {static_cast<uint8_t>(omniLightColorR * kOmniLightMinLightLevel),
                  static_cast<uint8_t>(omniLightColorG * kOmniLightMinLightLevel),
                  static_cast<uint8_t>(omniLightColorB * kOmniLightMinLightLevel), 255};
    GXSetTevKColor(GX_KCOLOR1, k1);
    STevStage ambient;
    ambient.eChannel = GX_COLOR1A1;
    // With c at one the stage yields raster minus K1. A raster value of 100 less 15 is 85, or 170
    // when the scale doubles it; values below K1 clamp to 0.
    setColour(ambient, cZero, cK1, cOne, cRas);
    ambient.eColourOp = GX_TEV_SUB;
    ambient.eColourScale = scaleOf(omniLightScaleFactor == 1);
    setAlpha(ambient, aZero, aZero, aZero, aK1);
    tev.emit(ambient);
    R = cPrev;
    C = GX_COLOR_NULL;
    A = aK0;
  }

  STevStage colour;
  colour.eColourScale = scaleOf(modes5960);
  // The first matching case wins: stage 3 times the stored base, then the stored base times R,
  // then the base texture fetched directly. Each adds S, and the first two take alpha from REG0.
  if (used[3]) {
    colour.nTexStage = 3;
    setColour(colour, cZero, cTex, cReg0, S);
    setAlpha(colour, aZero, aZero, aZero, aReg0);
    B = true;
  } else if (sel.bDetail) {
    colour.eChannel = C;
    setColour(colour, cZero, cReg0, R, S);
    setAlpha(colour, aZero, aZero, aZero, aReg0);
    B = true;
  } else if (used[0]) {
    colour.nTexStage = 0;
    colour.eChannel = C;
    if (mode == 12 && !sel.bPrelit) {
      // The mix weight is a colour input, so the constant alpha is copied into all components of
      // K3. An alpha of 64 gives about a quarter texture and three quarters raster colour.
      uint8_t a = constantColor.a;
      GXSetTevKColor(GX_KCOLOR3, GXColor{a, a, a, a});
      setColour(colour, cRas, cTex, cK3, S);
      setAlpha(colour, aZero, aZero, aZero, aOne);
    } else if (mode == 12) {
      // Prelit vertices bring their own weight, the raster alpha, in place of the constant one.
      setColour(colour, cRas, cTex, cRasA, S);
      setAlpha(colour, aZero, aZero, aZero, aOne);
    } else {
      setColour(colour, cZero, cTex, R, S);
      setAlpha(colour, aZero, aTex, A, aZero);
    }
    B = true;
  }
  if (B) {
    tev.emit(colour);
    R = cPrev;
  }

  if (used[1]) {
    // Emboss in two stages: R + R * h1 goes to REG2, then R * h2 is taken off, h1 and h2 being the
    // texture at the plain and the shifted coordinate. Where both samples agree, R comes out
    // unchanged. The first stage leaves PREV alone because the second still needs it.
    STevStage emboss;
    emboss.nTexStage = 1;
    setColour(emboss, cZero, cTex, R, R);
    // The sum can exceed 1. With R 0.8, h1 0.5 and h2 0.4 it is 1.2, and the result is 0.88;
    // clamped first, it would be 0.68. Only the d input accepts such values, which is why the
    // second stage reads REG2 there.
    emboss.bColourClamp = false;
    emboss.eColourOut = GX_TEVREG2;
    tev.emit(emboss);
    STevStage bump;
    bump.nTexStage = 1;
    bump.bBump = true;
    setColour(bump, cZero, cTex, cPrev, cReg2);
    bump.eColourOp = GX_TEV_SUB;
    tev.emit(bump);
    R = cPrev;
  }

  if (used[10]) {
    uint8_t g = static_cast<uint8_t>(glowStrength);
    GXSetTevKColor(GX_KCOLOR3, GXColor{g, g, g, 255});
    STevStage glow;
    glow.nTexStage = 10;
    setColour(glow, cZero, cTex, cK3, B ? cPrev : cOne);
    tev.emit(glow);
  }

  if (used[39]) {
    STevStage sphere;
    sphere.nTexStage = 39;
    // With c at zero the a input passes whole, so the sphere map is added to the base at full
    // strength.
    setColour(sphere, cTex, cZero, cZero, B ? cPrev : cZero);
    tev.emit(sphere);
  }

  if (used[33]) {
    STevStage reflection;
    reflection.nTexStage = 33;
    // The reflection is scaled by the constant colour that sendChannelColors puts in K0, then
    // added.
    setColour(reflection, cZero, cTex, cK0, B ? cPrev : cZero);
    tev.emit(reflection);
  }

  // GX needs at least one TEV stage, so a draw that emitted none passes R plus S through.
  if (tev.m_nStages == 0) {
    // The plain add into PREV is sent too, so the stage never keeps an older operation.
    STevStage plain;
    plain.eChannel = C;
    setColour(plain, R, cZero, cZero, S);
    setAlpha(plain, aZero, aZero, aZero, A);
    tev.emit(plain);
  }
  GXSetNumTevStages(static_cast<uint8_t>(tev.m_nStages));
}

// Lights -------------------------------------------------------------------------------

void transformPoint(const Mtx m, const CVector& p, float out[3]) {
  // The fourth column is the translation, which applies to points but must be left out for
  // directions.
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z + m[r][3];
}

void transformDirection(const Mtx m, const float v[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
}

// Clamps before the cast, because converting a float outside the byte range is undefined.
// Fractions are dropped: 127.9 becomes 127.
uint8_t colourByte(float v) {
  if (v <= 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

void loadOmniLight(int mode) {
  GXLightObj light;
  memset(&light, 0, sizeof light);
  GXInitLightColor(&light, GXColor{colourByte(omniLightColorR), colourByte(omniLightColorG),
                                   colourByte(omniLightColorB), 255});
  float position[3];
  // GX lights live in view space, so the object-space position goes through the same matrix as the
  // vertices.
  transformPoint(posMatrix[0], *CMini3D::getOmniPosObjectSpace(), position);
  GXInitLightPos(&light, position[0], position[1], position[2]);
  GXInitLightDir(&light, 0.0f, -1.0f, 0.0f);
  GXInitLightSpot(&light, 0.0f, GX_SP_OFF);
  if (mode == 3 && omniRadius > 0.0f) {
    float r = omniRadius / 2.0f;
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f - kOmniLightMinLightLevel, -1.0f / r, 2.0f / (r * r));
  } else {
    GXInitLightAttn(&light, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
  }
  GXLoadLightObjImm(&light, GX_LIGHT0);
  // The omni light has overwritten hardware light 0, so directional light 0 must be loaded again
  // before its next use.
  directionalLightsChanged |= 1;
}

// The length of the vector is the light's strength: it is divided out of the direction and
// multiplied into the colour. A length of 2 with lightR 0.4 gives 0.4 * 2 * 255 = 204.
void loadDirectionalLight(int i) {
  float v[3] = {directionalLightVector[i][0], directionalLightVector[i][1], directionalLightVector[i][2]};
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0f) {
    // A zero vector is left as it is, which avoids a division by zero, and the colour is not
    // scaled.
    length = 1.0f;
  } else {
    for (float& c : v) c /= length;
  }
  float direction[3];
  transformDirection(posMatrix[0], v, direction);
  if (direction[0] == 0.0f && direction[1] == 0.0f && direction[2] == 1.0f) {
    // Straight along the view axis the specular half-angle degenerates.
    float n = std::sqrt(0.01f * 0.01f + 0.99f * 0.99f);
    // Tilts the direction slightly and keeps unit length: about (0, 0.0101, 0.99995).
    direction[0] = 0.0f;
    direction[1] = 0.01f / n;
    direction[2] = 0.99f / n;
  }
  GXColor colour = {colourByte(length * lightR[i] * 255.0f), colourByte(length * lightG[i] * 255.0f),
                    colourByte(length * lightB[i] * 255.0f), 255};
  directionalLightColor[i] = colour;
  GXLightObj light;
  memset(&light, 0, sizeof light);
  GXInitLightColor(&light, colour);
  GXInitLightSpecularDir(&light, direction[0], direction[1], direction[2]);
  float s = specularShininess;
  // For the specular channel these coefficients give c * c / (s/2 + (1 - s/2) * c * c), c being
  // the cosine to the half-angle. With s = 128 that is 1 at c = 1 and about 0.06 at c = 0.9, so a
  // larger s narrows the highlight.
  GXInitLightAttn(&light, 0.0f, 0.0f, 1.0f, s / 2.0f, 0.0f, 1.0f - s / 2.0f);
  GXLoadLightObjImm(&light, static_cast<GXLightID>(1 << i));
}

// Loads the lights this draw needs and returns their mask for the channel controls. The omni light
// excludes the directional ones and is loaded on each call, since its position depends on the
// current matrix.
uint32_t sendLights(const SStageSelection& sel) {
  if (sel.bGobo || sel.nMode == 3) {
    loadOmniLight(sel.nMode);
    return GX_LIGHT0;
  }
  if (!enableLighting) return 0;
  uint32_t mask = 0;
  for (int i = 0; i < kMaxDirectionalLights; ++i) {
    if (!CMini3D::isLightActive(i)) continue;
    mask |= 1u << i;
    CVector vector = CMini3D::getLightVector(i);
    float* stored = directionalLightVector[i];
    // Compares the vector as delivered, before normalising and transforming, so it does not notice
    // a change of matrix.
    if (sel.bForce || stored[0] != vector.x || stored[1] != vector.y || stored[2] != vector.z) {
      stored[0] = vector.x;
      stored[1] = vector.y;
      stored[2] = vector.z;
      directionalLightsChanged |= 1u << i;
    }
    if (directionalLightsChanged & (1u << i)) loadDirectionalLight(i);
  }
  directionalLightsChanged = 0;
  return mask;
}

// Configures channel 0 for ordinary lighting or vertex colour, the next free channel for omni or
// specular light, and channel 1 for a second vertex colour. n counts the channels in use and
// becomes the channel count.
void sendChannels(const SStageSelection& sel, uint32_t mask) {
  uint32_t vflags = sel.nVertexFlags;
  int n = 0;
  if (sel.bLightingChannel) {
    if (enableLighting && (!sel.bPrelit || sel.nVertexType == kWiiVertexLitColor)) {
      GXSetChanCtrl(GX_COLOR0, 1, GX_SRC_REG, sel.nVertexType == kWiiVertexLitColor ? GX_SRC_VTX : GX_SRC_REG, mask,
                    GX_DF_CLAMP, GX_AF_NONE);
    } else if (sel.bPrelit && !(vflags & kVertexTexCoord1)) {
      // Enabled with no lights, a channel outputs ambient times material, here vertex colour times
      // the constant colour. A disabled channel would output the material source alone.
      GXSetChanCtrl(GX_COLOR0, 1, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    } else {
      GXSetChanCtrl(GX_COLOR0, 0, GX_SRC_REG, (vflags & kVertexTexCoord1) ? GX_SRC_VTX : GX_SRC_REG, GX_LIGHT_NULL,
                    GX_DF_NONE, GX_AF_NONE);
    }
    if (sel.bVertexAlpha) {
      GXSetChanCtrl(GX_ALPHA0, 1, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    } else {
      GXSetChanCtrl(GX_ALPHA0, 0, GX_SRC_REG, sel.bDetail ? GX_SRC_VTX : GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE,
                    GX_AF_NONE);
    }
    n = 1;
  }
  // The first free channel; buildTevProgram makes the same choice in lit.
  GXChannelID next = n == 0 ? GX_COLOR0 : GX_COLOR1;
  if ((sel.bGobo || sel.nMode == 3) && omniRadius > 0.0f) {
    // Without normals no diffuse angle can be computed, so the light counts in full.
    GXSetChanCtrl(next, 1, GX_SRC_REG, GX_SRC_REG, mask, (vflags & kVertexNormal) ? GX_DF_CLAMP : GX_DF_NONE,
                  GX_AF_NONE);
    ++n;
  } else if (sel.abUsed[6] || sel.abUsed[1]) {
    GXSetChanCtrl(next, 1, GX_SRC_REG, GX_SRC_REG, mask, GX_DF_NONE, GX_AF_SPEC);
    ++n;
  }
  if (sel.bDetail && (vflags & kVertexColor2) && !(vflags & kVertexTexCoord1)) {
    // secondColourChannel reads this alpha from channel 1. If omni or specular light already holds
    // the colour half, only the alpha half is changed.
    GXSetChanCtrl(GX_ALPHA1, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    if (n < 2) GXSetChanCtrl(GX_COLOR1, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    n = 2;
  }
  if (n == 0) GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  if (n < 2) GXSetChanCtrl(GX_COLOR1A1, 0, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  // The hardware must pass at least one colour or coordinate to the rasterizer, so a draw with
  // neither still declares one channel.
  if (s_nTexCoordGenCount == 0 && n == 0) n = 1;
  GXSetNumChans(static_cast<uint8_t>(n));
}

}  // namespace

void sendTexCoordGensAndTevProgram(const SStageSelection& selection) {
  buildTexCoordGens(selection);
  buildTevProgram(selection);
}

void sendLightsAndChannels(const SStageSelection& selection) {
  // Lights go first, because their mask is part of the comparison that decides whether the
  // controls are sent.
  uint32_t mask = sendLights(selection);
  SChannelInputs inputs{selection.bPrelit, enableLighting,       selection.bSpecular,    selection.bDetail,
                        mask,              selection.nMode,      selection.nVertexType, selection.nVertexFlags};
  if (!selection.bForce && s_bChannelsSent && inputs == s_oLastChannels) return;
  sendChannels(selection, mask);
  s_oLastChannels = inputs;
  s_bChannelsSent = true;
}

// Without the lighting channel the ambient colour is black, so channel 0 adds nothing to the light
// it may carry.
void sendChannelColors(const SStageSelection& selection) {
  GXColor ambient = {0, 0, 0, 255};
  if (selection.bLightingChannel) {
    // Colours saturate: the defaults 128 + 128 give 255. Alpha below wraps instead, so 255 + 255
    // gives 254.
    auto sum = [](int a, int b) { return static_cast<uint8_t>(a + b > 255 ? 255 : a + b); };
    ambient.r = sum(ambientLightColor.r, selfIlluminationColor.r);
    ambient.g = sum(ambientLightColor.g, selfIlluminationColor.g);
    ambient.b = sum(ambientLightColor.b, selfIlluminationColor.b);
    ambient.a = static_cast<uint8_t>((ambientLightColor.a + selfIlluminationColor.a) & 0xFF);
  }
  if (selection.bForce || currentAmbientLightColor != packColour(ambient)) {
    GXSetChanAmbColor(GX_COLOR0A0, ambient);
    currentAmbientLightColor = packColour(ambient);
  }
  if (selection.bForce || !s_bFixedColoursSent) {
    // Black ambient and white material let channel 1 deliver the plain sum of its lights.
    GXSetChanAmbColor(GX_COLOR1A1, GXColor{0, 0, 0, 255});
    GXSetChanMatColor(GX_COLOR1A1, GXColor{255, 255, 255, 255});
    s_bFixedColoursSent = true;
  }
  GXColor k0 = constantColor;
  if (blendMode == GX_BM_SUBTRACT && (selection.nFlags & kRenderBlend)) {
    // Subtracting a faded colour must subtract less: premultiply by alpha.
    k0.r = static_cast<uint8_t>(k0.r * k0.a / 255);
    k0.g = static_cast<uint8_t>(k0.g * k0.a / 255);
    k0.b = static_cast<uint8_t>(k0.b * k0.a / 255);
  }
  if (selection.bForce || currentConstantColor != packColour(k0)) {
    // Material and K0 get the same value, so stages that read the constant directly match those
    // that get it through the channel.
    GXSetChanMatColor(GX_COLOR0A0, k0);
    GXSetTevKColor(GX_KCOLOR0, k0);
    currentConstantColor = packColour(k0);
  }
}

int texCoordGenCount() { return s_nTexCoordGenCount; }

void resetTevProgramState() {
  s_bChannelsSent = false;
  currentAmbientLightColor = -1;
  currentConstantColor = -1;
  s_bFixedColoursSent = false;
  directionalLightsChanged = 0xFFFFFFFF;
}

int loadGoboMatrix() {
  const CXForm& m = *CMini3D::getObjectToLightMatrixWithProjection();
  // Source matrices are for row vectors, so columns become GX rows. The z column is dropped and w
  // becomes the third row, by which the 3x4 generator of stage 35 divides s and t.
  const int columns[3] = {0, 1, 3};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; i < 4; ++i) texMat3x4[r][i] = m.m[i][columns[r]];
  }
  GXLoadTexMtxImm(texMat3x4, GX_TEXMTX1, GX_MTX3x4);
  return GX_TEXMTX1;
}

int loadPlanarReflectionMatrix() {
  float v[4][4];
  static const float s_identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // Works on a copy, so the sign changes below do not touch the view's own matrix.
  memcpy(v, CMini3D::vptr != nullptr ? CMini3D::vptr->m_oUnscaledViewMatrix.m : s_identity, sizeof v);
  for (int r = 0; r < 4; ++r) {
    if (!gUsePlanarReflectionUVMapping) v[r][0] = -v[r][0];
    v[r][1] = -v[r][1];
    v[r][2] = -v[r][2];
  }
  // Gives s = 0.5x + 0.5z, t = 0.5z - 0.5y and q = z. After the division a point on the axis maps
  // to 0.5, 0.5, and x equal to z maps to s = 1.
  static const float s_bias[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0.5f, 0.5f, 0, 1}, {0, 0, 0, 0}};
  float r[4][4];
  matrixMult(r, v, s_bias);
  const int columns[3] = {0, 1, 3};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 4; ++i) planarTexMat3x4[row][i] = r[i][columns[row]];
  }
  GXLoadTexMtxImm(planarTexMat3x4, GX_TEXMTX3, GX_MTX3x4);
  return GX_TEXMTX3;
}

void matrixMult(float out[4][4], const float a[4][4], const float b[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    }
  }
}
