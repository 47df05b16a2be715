/*
 * Draws a movie view's display tree as textured or plain quads through GX, back to front without a
 * depth test. Display builds a trace line and calls drawView, which sets the GX state, works out
 * the stage's place on screen, then walks each level. On the way down, drawDisplay joins each
 * node's matrix and colour transform with its parent's, and the shapes end up in quad. There they
 * are gathered into a batch that flush sends when the texture or colour offsets change or the
 * batch is full. When the host is listening, shapes are also reported to it with their screen box
 * and the clip being drawn.
 */
#include "kits/vectorui/VuiDraw.h"

#include "kits/KitPixelView.h"
#include "kits/vectorui/GFxHost.h"
#include "kits/vectorui/VuiHostRecords.h"
#include "sdk/gx/GXHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

UByte vuiClampByte(float v) {
  // Written as a negated test so that NaN also gives 0 instead of reaching the cast. In between,
  // adding a half rounds to nearest: 127.5 becomes 128.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<UByte>(v + 0.5f);
}

const GXVtxFmt kVuiVertexFormat = GX_VTXFMT7;
const float kVuiMostCoordinate = 1.0e6f;

// Whether a box on the screen covers the whole stage there (within half a pixel).
bool vuiCoversStage(const float box[4], const float stage[4]) {
  return box[0] <= stage[0] + 0.5f && box[1] <= stage[1] + 0.5f && box[2] >= stage[2] - 0.5f &&
         box[3] >= stage[3] - 0.5f;
}

// Grows a box (left, top, right, bottom) to take in the point; the first point of a box
// (bFirst) is the whole of it.
void vuiTakeIn(float box[4], float x, float y, bool bFirst = false) {
  // With bFirst the old contents are not read, so a caller may pass an uninitialised box.
  box[0] = bFirst ? x : std::fmin(box[0], x);
  box[1] = bFirst ? y : std::fmin(box[1], y);
  box[2] = bFirst ? x : std::fmax(box[2], x);
  box[3] = bFirst ? y : std::fmax(box[3], y);
}

// Whether the shapes a clip draws itself cover the whole stage together: a tint, a veil or
// a frame round the screen, which a player sees as part of the screen, not as a box.
bool vuiClipCoversStage(const CVuiMovieData& data, const SVuiClipDef& def, const float m[6], const float stage[4]) {
  // The test is on the bounds of all the shapes joined, so four thin bars along the stage's edges
  // count as covering it although the middle is empty. Colour and alpha play no part.
  bool bAny = false;
  float all[4] = {};
  for (int i = 0; i < def.nItems; ++i) {
    const SVuiItemDef& item = data.aItems[def.nFirstItem + i];
    if (item.eKind != kVuiItemFill && item.eKind != kVuiItemLine && item.eKind != kVuiItemBitmap) continue;
    const float xs[2] = {item.x, item.x + item.w}, ys[2] = {item.y, item.y + item.h};
    for (float x : xs) {
      for (float y : ys) {
        // All four corners are transformed, since a matrix that turns or mirrors can make any of
        // them the outermost.
        vuiTakeIn(all, m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5], !bAny);
        bAny = true;
      }
    }
  }
  // Without bAny, a clip with no shapes would be judged by the zeroed box.
  return bAny && vuiCoversStage(all, stage);
}

}  // namespace

// The result applies inner first and then this transform: m1 * (m2 * c + a2) + a1. With an outer
// multiplier of 0.5 and offset of 10 over an inner 1 and 40, the result is 0.5 and 0.5 * 40 + 10 =
// 30.
SVuiColourTransform SVuiColourTransform::compose(const GRenderer::Cxform& inner, float alpha) const {
  SVuiColourTransform out;
  for (int i = 0; i < 4; ++i) {
    float mult = inner.M_[i][0];
    // The node's own alpha, as a fraction, scales the alpha multiplier and leaves the alpha offset
    // as it is.
    if (i == GRenderer::Cxform::A_Index) mult *= alpha;
    out.afMult[i] = afMult[i] * mult;
    out.afAdd[i] = afMult[i] * inner.M_[i][1] + afAdd[i];
  }
  return out;
}

CVuiDrawer::CVuiDrawer(CVuiMovieViewImpl& view)
    : m_oView(view), m_poBatchTexture(nullptr), m_aBatchAdd(), m_nBatchQuads(0), m_aoBatch(), m_bTextureMode(false),
      m_bStateSet(false), m_poDrawing(nullptr), m_bScreenWide(false), m_afStage(), m_afScreen(), m_bInText(false),
      m_bTextShown(false), m_afTextBox() {}

CVuiDrawer::~CVuiDrawer() { flush(); }

// Sets what stays the same for the whole view; flush adds the parts that depend on having a
// texture. The video mode is dereferenced here, so drawView checks for it first.
void CVuiDrawer::setUp() {
  const GXRenderModeObj* mode = m_oView.states()->renderer()->GetVideoMode();
  kitSetPixelView(*mode);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(kVuiVertexFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(kVuiVertexFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(kVuiVertexFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetNumChans(1);
  // Lighting is off and the material colour comes from the vertex, so the vertex colour reaches
  // the TEV stage unchanged.
  GXSetChanCtrl(GX_COLOR0A0, 0, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, 0, GX_PTIDENTITY);
  GXSetNumIndStages(0);
  GXSetTevDirect(GX_TEVSTAGE0);
  GXSetNumTevStages(1);
  // The TEV gives d + (1 - c) * a + c * b. Clamping is on, so a colour plus its offset saturates
  // instead of wrapping round.
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  // With no depth test or depth writes, order of drawing alone decides what lies on top.
  GXSetZMode(0, GX_ALWAYS, 0);
  // A matrix with a negative scale reverses the winding of a quad, which culling would then drop.
  GXSetCullMode(GX_CULL_NONE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetFog(GX_FOG_NONE, 0.0f, 1.0f, 0.0f, 1.0f, GXColor{0, 0, 0, 0});
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  // The stage itself is chosen by the first batch.
  m_bStateSet = false;
}

void CVuiDrawer::flush() {
  if (m_nBatchQuads == 0) return;
  const bool bTexture = m_poBatchTexture != nullptr;
  // Colour stage: the vertex colour plus the transform's offsets (register 0); with a
  // texture, texel times vertex colour plus the offsets.
  if (bTexture != m_bTextureMode || !m_bStateSet) {
    // The stage is set again only when batches switch between textured and plain, or for the first
    // batch after setUp, when m_bTextureMode says nothing about the hardware.
    m_bTextureMode = bTexture;
    m_bStateSet = true;
    if (bTexture) {
      GXSetNumTexGens(1);
      GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_C0);
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_A0);
    } else {
      GXSetNumTexGens(0);
      GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
      GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_C0);
      // The alpha inputs have no constant one as the colour inputs do, so the vertex alpha goes in
      // as a, with c at zero, to pass through whole.
      GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_RASA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
    }
  }
  // The batch keeps just a pointer to the texture object, so the object must live until the flush.
  if (bTexture) GXLoadTexObj(m_poBatchTexture, GX_TEXMAP0);
  GXSetTevColor(GX_TEVREG0, GXColor{m_aBatchAdd[0], m_aBatchAdd[1], m_aBatchAdd[2], m_aBatchAdd[3]});
  const int vertices = m_nBatchQuads * 4;
  // The count announced here must match the vertices sent before GXEnd: 3 quads make 12.
  GXBegin(GX_QUADS, kVuiVertexFormat, static_cast<uint16_t>(vertices));
  for (int i = 0; i < vertices; ++i) {
    const SVertex& v = m_aoBatch[i];
    GXPosition3f32(v.x, v.y, 0.0f);
    GXColor4u8(v.r, v.g, v.b, v.a);
    // Sent for plain quads too, because the vertex descriptor declares the coordinate as direct
    // data; leaving it out would put the rest of the stream out of step.
    GXTexCoord2f32(v.s, v.t);
  }
  GXEnd();
  m_nBatchQuads = 0;
}

// Queues one quad and returns true, with its screen bounds in box. When it returns false nothing
// was queued and box is untouched, so callers must test the result before reading it.
bool CVuiDrawer::quad(const float m[6], const float corners[4][2], const float uv[4][2], const GXTexObj* texture,
                      UInt32 colour, const SVuiColourTransform& cx, float box[4]) {
  // The offsets go into a TEV register shared by the whole batch, whereas the multiplied colour
  // below is stored per vertex. Quads of different colours can therefore share a batch, but not
  // quads with different offsets.
  const UByte add[4] = {vuiClampByte(cx.afAdd[0]), vuiClampByte(cx.afAdd[1]), vuiClampByte(cx.afAdd[2]),
                        vuiClampByte(cx.afAdd[3])};
  const UByte rgba[4] = {vuiClampByte(vuiRed(colour) * cx.afMult[0]), vuiClampByte(vuiGreen(colour) * cx.afMult[1]),
                         vuiClampByte(vuiBlue(colour) * cx.afMult[2]), vuiClampByte(vuiAlpha(colour) * cx.afMult[3])};
  // Nothing shows of a quad whose colour and offset leave it fully transparent.
  if (rgba[3] == 0 && add[3] == 0) return false;
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = m[0] * corners[i][0] + m[2] * corners[i][1] + m[4];
    y[i] = m[1] * corners[i][0] + m[3] * corners[i][1] + m[5];
    // A corner scaled beyond any screen (or past the numbers) is not drawn at all.
    if (!(std::fabs(x[i]) < kVuiMostCoordinate && std::fabs(y[i]) < kVuiMostCoordinate)) return false;
  }
  for (int i = 0; i < 4; ++i) vuiTakeIn(box, x[i], y[i], i == 0);
  // The flush must come before the texture and offsets are replaced below, as the waiting quads
  // still need the old ones. It also empties a full batch, so the four vertices written next have
  // room.
  if (m_nBatchQuads > 0 &&
      (texture != m_poBatchTexture || std::memcmp(add, m_aBatchAdd, sizeof add) != 0 || m_nBatchQuads == kBatchQuads))
    flush();
  m_poBatchTexture = texture;
  std::memcpy(m_aBatchAdd, add, sizeof add);
  SVertex* out = &m_aoBatch[m_nBatchQuads * 4];
  for (int i = 0; i < 4; ++i) {
    out[i].x = x[i];
    out[i].y = y[i];
    out[i].s = uv[i][0];
    out[i].t = uv[i][1];
    out[i].r = rgba[0];
    out[i].g = rgba[1];
    out[i].b = rgba[2];
    out[i].a = rgba[3];
  }
  ++m_nBatchQuads;
  return true;
}

// Outside text a shape is reported at once. While m_bInText is set, the boxes are merged into
// m_afTextBox instead, and m_bTextShown records that it holds something.
void CVuiDrawer::noteShape(const float box[4], bool bOpaque) {
  if (!m_bInText) {
    noteDrawn(false, box, nullptr, bOpaque);
    return;
  }
  // Two opposite corners are enough, since box is already ordered left, top, right, bottom.
  vuiTakeIn(m_afTextBox, box[0], box[1], !m_bTextShown);
  vuiTakeIn(m_afTextBox, box[2], box[3]);
  m_bTextShown = true;
}

void CVuiDrawer::noteDrawn(bool bText, const float box[4], const char* text, bool bOpaque) {
  GFxHostDrawn drawn;
  drawn.bText = bText;
  drawn.bOpaque = bOpaque;
  for (int i = 0; i < 4; ++i) drawn.afBox[i] = box[i];
  // Off the screen it is seen by no one (the digit strips wait there).
  if (box[2] <= 0.0f || box[3] <= 0.0f || box[0] >= m_afScreen[0] || box[1] >= m_afScreen[1]) return;
  // A single bar of a frame counts as covering the stage when its clip's shapes do so together,
  // which is what m_bScreenWide carries.
  drawn.bCoversStage = !bText && (m_bScreenWide || vuiCoversStage(box, m_afStage));
  // Climbs to the topmost clip that still belongs to the same movie. For a clip in a movie loaded
  // into another one, the climb stops at the loaded movie's root.
  const CVuiClip* root = m_poDrawing;
  while (root != nullptr && root->m_poParent != nullptr && root->m_poParent->m_poMovie == root->m_poMovie)
    root = root->m_poParent;
  drawn.poClip = m_poDrawing;
  drawn.poMovieRoot = root;
  // For shapes pszText points into this local buffer, so it is valid only during the call to the
  // host. The path stays empty when no clip is being drawn, as for the stage background.
  char path[128];
  path[0] = 0;
  if (!bText && m_poDrawing != nullptr) m_poDrawing->path(path, static_cast<int>(sizeof path));
  drawn.pszText = bText ? text : path;
  vuiHostNoteDrawn(drawn);
}

void CVuiDrawer::fillRect(const float m[6], float x, float y, float w, float h, UInt32 colour,
                          const SVuiColourTransform& cx) {
  // Also turns away NaN sizes, and the negative side heights that outlineRect can pass.
  if (!(w > 0.0f && h > 0.0f)) return;
  const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  const float uv[4][2] = {};
  float box[4];
  // quad comes first in the test because it must queue the shape whether or not the host is
  // listening.
  if (!quad(m, corners, uv, nullptr, colour, cx, box) || !vuiHostListeningToDrawing()) return;
  // Opacity is judged after the transform: alpha 255 at a multiplier of 0.5 with an offset of 128
  // gives 255.5, which clamps to 255 and is opaque.
  noteShape(box, vuiClampByte(vuiAlpha(colour) * cx.afMult[3] + cx.afAdd[3]) == 0xFF);
}

void CVuiDrawer::outlineRect(const float m[6], float x, float y, float w, float h, float thickness, UInt32 colour,
                             const SVuiColourTransform& cx) {
  // Zero, negative and NaN thicknesses become a line one unit wide.
  if (!(thickness > 0.0f)) thickness = 1.0f;
  fillRect(m, x, y, w, thickness, colour, cx);
  fillRect(m, x, y + h - thickness, w, thickness, colour, cx);
  // The sides run between the top and bottom bars, so a translucent colour is not blended twice at
  // the corners. For h = 20 and thickness 2 they start at y + 2 and are 16 high.
  fillRect(m, x, y + thickness, thickness, h - 2.0f * thickness, colour, cx);
  fillRect(m, x + w - thickness, y + thickness, thickness, h - 2.0f * thickness, colour, cx);
}

void CVuiDrawer::bitmap(const float m[6], const SVuiBitmapDef& bitmap, float x, float y, float w, float h,
                        const SVuiColourTransform& cx) {
  if (bitmap.poTexels == nullptr || !(w > 0.0f && h > 0.0f)) return;
  const float corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  // The picture's own texels, not the padding that rounds it up to whole tiles.
  const float s1 = static_cast<float>(bitmap.nWidth) / bitmap.oTexture.width;
  const float t1 = static_cast<float>(bitmap.nHeight) / bitmap.oTexture.height;
  const float uv[4][2] = {{0, 0}, {s1, 0}, {s1, t1}, {0, t1}};
  float box[4];
  // A picture's texels may let through what lies under it.
  if (quad(m, corners, uv, &bitmap.oTexture, 0xFFFFFFFF, cx, box) && vuiHostListeningToDrawing()) noteShape(box, false);
}

void CVuiDrawer::drawTextField(CVuiText& field, const float m[6], const SVuiColourTransform& cx) {
  SVuiValue shown = m_oView.translate(SVuiValue::makeNode(field.m_poText), field.m_poName ? field.m_poName->text() : "");
  SVuiTextStyle style;
  style.oFont = vuiFindFont(m_oView.states(), field.m_poMovie, field.m_poFont ? field.m_poFont->text() : nullptr);
  style.fSize = field.m_fSize;
  style.nColour = field.m_nColour;
  style.eAlign = field.m_eAlign;
  style.eAutoSize = field.m_eAutoSize;
  style.bWrap = (field.m_nFlags & kVuiTextWrap) != 0;
  // The text box starts at the origin because m already includes the field's own position.
  style.x = 0.0f;
  style.y = 0.0f;
  style.w = field.m_fWidth;
  style.h = field.m_fHeight;
  // A text field is not a clip, so what it draws is put down to the clip that holds it.
  m_poDrawing = field.m_poParent;
  m_bScreenWide = false;
  text(m, cx, style, shown.string(), field.m_oSubstitutions);
}

// Draws the clip's own shapes, then its component, then its children, each over the last.
// m_poDrawing is not restored after the children, as the clip itself draws nothing more.
void CVuiDrawer::drawClip(CVuiClip& clip, const float m[6], const SVuiColourTransform& cx) {
  const CVuiMovieData& data = clip.m_poMovie->data();
  const SVuiClipDef& def = clip.def();
  m_poDrawing = &clip;
  // Must be known before the first shape is drawn, since each is reported as it is queued. The
  // test is skipped when nobody listens.
  m_bScreenWide = vuiHostListeningToDrawing() && vuiClipCoversStage(data, def, m, m_afStage);
  for (int i = 0; i < def.nItems; ++i) {
    const SVuiItemDef& item = data.aItems[def.nFirstItem + i];
    switch (item.eKind) {
      case kVuiItemFill: fillRect(m, item.x, item.y, item.w, item.h, item.nColour, cx); break;
      case kVuiItemLine: outlineRect(m, item.x, item.y, item.w, item.h, item.fThickness, item.nColour, cx); break;
      case kVuiItemBitmap: bitmap(m, data.aBitmaps[item.nBitmap], item.x, item.y, item.w, item.h, cx); break;
      default: break;
    }
  }
  // Cleared so that the component's and children's shapes are not reported as covering the stage
  // on the strength of this clip's own.
  m_bScreenWide = false;
  vuiComponentDraw(*this, clip, m, cx);
  for (int i = 0; i < clip.childCount(); ++i) drawDisplay(*clip.child(i), m, cx);
}

void CVuiDrawer::drawDisplay(CVuiDisplay& display, const float parent[6], const SVuiColourTransform& cx) {
  // Hiding a clip hides everything below it, as its children are reached only through drawClip.
  if (!display.m_bVisible) return;
  float local[6], m[6];
  display.localMatrix(local);
  vuiConcatMatrix(parent, local, m);
  // m_fAlpha is a percentage. A node at 50 inside a parent at 50 ends with an alpha multiplier of
  // 0.25.
  const SVuiColourTransform inner = cx.compose(display.m_oCxform, display.m_fAlpha / 100.0f);
  if (display.kind() == kVuiNodeClip) drawClip(static_cast<CVuiClip&>(display), m, inner);
  else drawTextField(static_cast<CVuiText&>(display), m, inner);
}

// Returns false, with no GX call made, unless there is a renderer with a video mode and a frame in
// progress.
bool CVuiDrawer::drawView() {
  GRendererWii* renderer = m_oView.states()->renderer();
  if (renderer == nullptr || renderer->GetVideoMode() == nullptr || !renderer->IsInFrame()) return false;
  float scaleX, scaleY, offsetX, offsetY;
  m_oView.stageToScreen(scaleX, scaleY, offsetX, offsetY);
  setUp();
  const float stage[6] = {scaleX, 0.0f, 0.0f, scaleY, offsetX, offsetY};
  const CVuiMovieData& root = m_oView.movie()->data();
  // The stage's edges on screen, needed before anything is drawn because the reports compare
  // against them. A stage 640 wide at scale 1.5 and offset 10 ends at 10 + 960 = 970.
  m_afStage[0] = offsetX;
  m_afStage[1] = offsetY;
  m_afStage[2] = offsetX + root.fStageWidth * scaleX;
  m_afStage[3] = offsetY + root.fStageHeight * scaleY;
  GViewport viewport;
  m_oView.GetViewport(&viewport);
  // Without a viewport size, the stage's right and bottom edges stand in for the screen's.
  m_afScreen[0] = viewport.Width > 0 ? static_cast<float>(viewport.Width) : m_afStage[2];
  m_afScreen[1] = viewport.Height > 0 ? static_cast<float>(viewport.Height) : m_afStage[3];
  const SVuiColourTransform identity = SVuiColourTransform::identity();
  m_poDrawing = nullptr;
  // Set for the background, which belongs to no clip; each clip then sets the flag for itself.
  m_bScreenWide = true;
  const float background = m_oView.GetBackgroundAlpha();
  if (background > 0.0f) {
    SVuiColourTransform faded = identity;
    faded.afMult[3] = background > 1.0f ? 1.0f : background;
    fillRect(stage, 0.0f, 0.0f, root.fStageWidth, root.fStageHeight, root.nBackground, faded);
  }
  for (int i = 0; i < m_oView.levelCount(); ++i) drawDisplay(*m_oView.level(i).poRoot, stage, identity);
  // The last batch is still waiting here and must go out while the frame is open.
  flush();
  return true;
}

namespace {

// Appends to the note, in brackets after their level's movie, the movies loaded into the
// visible clips below a clip (a screen pushed into a container, a loaded background),
// depth first. at stays at the note's end; a note that is full takes nothing more.
void vuiNoteLoadedMovies(const CVuiClip& clip, char* note, int size, int& at, bool& bOpen) {
  for (int i = 0; i < clip.childCount(); ++i) {
    const CVuiDisplay* child = clip.child(i);
    if (child->kind() != kVuiNodeClip || !child->m_bVisible) continue;
    const CVuiClip& inner = *static_cast<const CVuiClip*>(child);
    // Each clip is compared with its direct parent, so a movie is named once where it begins and
    // not again for the clips inside it.
    if (inner.m_poMovie != clip.m_poMovie && at < size) {
      // snprintf returns the length it wanted, so at can pass size when the note is cut short. The
      // test on at before each append keeps size - at from wrapping to a huge size_t.
      at += snprintf(note + at, static_cast<size_t>(size - at), "%s%s", bOpen ? ", " : " (", inner.m_poMovie->GetFileURL());
      bOpen = true;
    }
    // bOpen is shared through the whole descent, so one bracket holds the nested movies too, as in
    // " (b, c". Display closes it.
    vuiNoteLoadedMovies(inner, note, size, at, bOpen);
  }
}

}  // namespace

void CVuiMovieViewImpl::Display() {
  // The trace names the movie of each level drawn, with the movies loaded into its clips:
  // one line for the whole view.
  char note[512];
  const int size = static_cast<int>(sizeof note);
  int at = snprintf(note, sizeof note, "vector-UI");
  for (int i = 0; i < m_aLevels.size() && at < size; ++i) {
    const CVuiClip* root = m_aLevels[i].poRoot;
    if (!root->m_bVisible) continue;
    at += snprintf(note + at, sizeof note - static_cast<size_t>(at), "%s _level%d %s", i ? "," : "", m_aLevels[i].nLevel,
                   root->m_poMovie->GetFileURL());
    bool bOpen = false;
    vuiNoteLoadedMovies(*root, note, size, at, bOpen);
    if (bOpen && at < size) at += snprintf(note + at, sizeof note - static_cast<size_t>(at), ")");
  }
  CVuiDrawer drawer(*this);
  GRendererWii* renderer = states()->renderer();
  // The note goes out before drawView, so it precedes the view's drawing commands.
  if (renderer != nullptr && renderer->IsInFrame()) GXHostTraceNote(note);
  if (!drawer.drawView()) logf("%s: Display needs a renderer with a video mode, between BeginFrame and EndFrame",
                               m_poMovie->GetFileURL());
}
