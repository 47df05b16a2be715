// Drawing a view through the graphics processor, as a console renderer would: quads of
// position, colour and texture coordinates in one vertex format of the kit's own, one TEV
// stage that adds the colour transform's offsets, alpha blending, no depth. The kit leaves
// these states set; the program restores its own after EndFrame.
#pragma once

#include "kits/vectorui/VuiMovie.h"

// A colour transform composed down the tree: per channel (r, g, b, a) a multiplier and an
// offset in 0 to 255.
struct SVuiColourTransform {
  float afMult[4];
  float afAdd[4];
  static SVuiColourTransform identity() {
    SVuiColourTransform c;
    for (int i = 0; i < 4; ++i) {
      c.afMult[i] = 1.0f;
      c.afAdd[i] = 0.0f;
    }
    return c;
  }
  // This transform applied after the inner one.
  SVuiColourTransform compose(const GRenderer::Cxform& inner, float alpha) const;
};

struct SVuiTextStyle {
  SVuiFontRef oFont;
  float fSize;
  UInt32 nColour;
  UByte eAlign;
  UByte eAutoSize;
  bool bWrap;
  float x, y, w, h;  // the box
};

class CVuiDrawer {
 public:
  explicit CVuiDrawer(CVuiMovieViewImpl& view);
  ~CVuiDrawer();
  CVuiDrawer(const CVuiDrawer&) = delete;
  CVuiDrawer& operator=(const CVuiDrawer&) = delete;

  // Draws the view's levels in order; false when there is nothing to draw with.
  bool drawView();

  CVuiMovieViewImpl& view() const { return m_oView; }
  // Shapes in a local space; m maps it to the frame buffer (2 x 3, see vuiConcatMatrix).
  void fillRect(const float m[6], float x, float y, float w, float h, UInt32 colour, const SVuiColourTransform& cx);
  void outlineRect(const float m[6], float x, float y, float w, float h, float thickness, UInt32 colour,
                   const SVuiColourTransform& cx);
  void bitmap(const float m[6], const SVuiBitmapDef& bitmap, float x, float y, float w, float h,
              const SVuiColourTransform& cx);
  // A text in its box: lines broken at line feeds (and at spaces with wrapping), aligned,
  // with the substitutions' images in place of their tags.
  void text(const float m[6], const SVuiColourTransform& cx, const SVuiTextStyle& style, const char* utf8,
            const SVuiValue& substitutions);

 private:
  struct SVertex {
    float x, y, s, t;
    UByte r, g, b, a;
  };
  static const int kBatchQuads = 128;

  void setUp();
  void drawDisplay(CVuiDisplay& display, const float parent[6], const SVuiColourTransform& cx);
  void drawClip(CVuiClip& clip, const float m[6], const SVuiColourTransform& cx);
  void drawTextField(CVuiText& field, const float m[6], const SVuiColourTransform& cx);
  // Queues one quad; the batch is drawn when the texture or offsets change or it is full.
  // False when nothing of it shows; else box is where it lands (left, top, right, bottom).
  bool quad(const float m[6], const float corners[4][2], const float uv[4][2], const GXTexObj* texture, UInt32 colour,
            const SVuiColourTransform& cx, float box[4]);
  void flush();
  // Tells the host's listener of a shape that shows: a panel of the clip being drawn, or a
  // piece of the text being drawn.
  // bOpaque: nothing shows through it (a fill at full alpha).
  void noteShape(const float box[4], bool bOpaque);
  void noteDrawn(bool bText, const float box[4], const char* text, bool bOpaque);

  CVuiMovieViewImpl& m_oView;
  const GXTexObj* m_poBatchTexture;
  UByte m_aBatchAdd[4];
  int m_nBatchQuads;
  SVertex m_aoBatch[kBatchQuads * 4];
  bool m_bTextureMode;
  bool m_bStateSet;
  // For the host's listener: the clip whose shapes are drawn and whether they cover the
  // stage together, the stage on the screen (left, top, right, bottom), the screen's width
  // and height, and while a text is drawn, the box its pieces cover so far.
  const CVuiClip* m_poDrawing;
  bool m_bScreenWide;
  float m_afStage[4];
  float m_afScreen[2];
  bool m_bInText;
  bool m_bTextShown;
  float m_afTextBox[4];
};

// A component's own drawing (VuiComponents.cpp), under its clip's children.
void vuiComponentDraw(CVuiDrawer& drawer, CVuiClip& clip, const float m[6], const SVuiColourTransform& cx);

// Text layout (VuiText.cpp). Width and height of the text's lines.
void vuiMeasureText(const SVuiTextStyle& style, const char* utf8, const SVuiValue& substitutions, float& width,
                    float& height);
