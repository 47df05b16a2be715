// The vector-UI kit stand-in's movie file (".gfx"), shared by the kit's reader and the
// writer in tools/. Little-endian throughout.
//
// A file starts with a 4-byte magic: "VUIM" and the body follows as it is, or "VUIZ", the
// body's size (u32) and the body as one zlib stream.
//
// Body:
//   u16 version, u16 flags (0)
//   f32 stage width, f32 stage height, f32 frame rate, u32 background colour (RRGGBBAA)
//   u16 string count, each: u16 length, the bytes (no terminator)
//   u16 font count, each: u16 name, u16 em, u16 ascent, u16 glyph count, each glyph:
//       u16 character, u16 advance, u8 rect count, rects of u8 x, y, w, h (em units,
//       y down from the top of the em)
//   u16 bitmap count, each: u16 name, u16 file (a ".tga" beside the movie)
//   u16 clip definition count (definition 0 is the movie's root), each:
//       u16 frame count, the component record (kVuiComponentBytes: u8 kind, f32 width,
//           f32 row height, u16 rows, u16 font, f32 text size, u32 text, highlight,
//           disabled and back colours, f32 minimum, maximum, step; then, from version 2,
//           kVuiComponentIconBytes: u16 icon symbol, u16 icon property, kVuiNone for none)
//       u16 item count, each: u8 kind, then by kind
//           fill:   f32 x, y, w, h, u32 colour
//           line:   f32 x, y, w, h, u32 colour, f32 thickness
//           bitmap: u16 bitmap, f32 x, y, w, h
//       u16 child count, each: u8 kind, u16 instance name, s16 depth, f32 x, y, rotation
//           (degrees), x scale, y scale (percent), alpha (percent), u8 visible, then
//           clip: u16 definition
//           text: u16 font name, f32 size, u32 colour, u8 align, u8 auto-size, u8 flags,
//                 f32 width, f32 height, u16 text (kVuiNone: empty)
//       u16 label count, each: u16 frame, u16 name
//       u16 frame record count, each: u16 frame, u8 stop, u16 action (a function of this
//           definition, or kVuiNone), u16 set count, each: u16 target (a child, or
//           kVuiNone for the clip itself), u8 property, f32 value
//       u16 function count, each: u16 name, u16 action count, each: u8 opcode, u8 operand
//           count, the operands
//   u16 symbol count, each: u16 name, u16 definition
//
// An operand is a u8 kind and its payload: number f64; string, path and bitmap u16; arg
// and register u8; member two operands (object, name). Names index the string table.
#pragma once

#include <cstdint>

const char kVuiMagicPlain[4] = {'V', 'U', 'I', 'M'};
const char kVuiMagicZlib[4] = {'V', 'U', 'I', 'Z'};
const uint16_t kVuiVersion = 2;
// The oldest version the kit still reads (its components have no icons).
const uint16_t kVuiOldestVersion = 1;
const uint16_t kVuiNone = 0xFFFF;

// What the reader accepts.
const uint32_t kVuiMaxBodyBytes = 8u << 20;
const int kVuiMaxStrings = 8192;
const int kVuiMaxStringBytes = 4096;
const int kVuiMaxFonts = 16;
const int kVuiMaxGlyphs = 256;
const int kVuiMaxGlyphRects = 64;
const int kVuiMaxBitmaps = 128;
const int kVuiMaxClipDefs = 1024;
const int kVuiMaxItems = 256;
const int kVuiMaxChildren = 256;
const int kVuiMaxFrames = 2048;
const int kVuiMaxLabels = 256;
const int kVuiMaxFrameSets = 64;
const int kVuiMaxFunctions = 128;
const int kVuiMaxActions = 64;
const int kVuiMaxOperands = 8;
const int kVuiMaxOperandDepth = 4;
const int kVuiMaxSymbols = 512;
const int kVuiMaxArgs = 8;
const int kVuiMaxRegisters = 4;
// Clips one placement of a definition makes, its own and its children's: a bound on what
// instantiating any definition builds.
const int kVuiMaxInstances = 4096;
// Clips inside clips: how deep one definition's placements go, and how deep a view lets
// its tree grow when movies attach and load into it.
const int kVuiMaxNesting = 32;
const int kVuiMaxTreeDepth = 64;
const float kVuiMaxStageSize = 4096.0f;
const float kVuiMinFrameRate = 0.01f;
const float kVuiMaxFrameRate = 120.0f;

// Stored sizes of the fixed records, in bytes.
const int kVuiHeaderBytes = 2 + 2 + 4 * 3 + 4;
const int kVuiComponentBytes = 1 + 4 + 4 + 2 + 2 + 4 + 4 * 4 + 4 * 3;
// Version 2's component record ends in the icon symbol and property; version 1's has neither.
const int kVuiComponentIconBytes = 2 + 2;
inline int vuiComponentBytes(uint16_t version) {
  return kVuiComponentBytes + (version >= 2 ? kVuiComponentIconBytes : 0);
}
const int kVuiChildBytes = 1 + 2 + 2 + 4 * 6 + 1;
const int kVuiChildClipBytes = 2;
const int kVuiChildTextBytes = 2 + 4 + 4 + 1 + 1 + 1 + 4 + 4 + 2;
const int kVuiFrameSetBytes = 2 + 1 + 4;
static_assert(kVuiComponentBytes == 45, "the component record is 45 bytes");
static_assert(kVuiChildBytes == 30, "a child's common record is 30 bytes");
static_assert(kVuiChildTextBytes == 23, "a text child's record is 23 bytes");

enum EVuiItemKind : uint8_t { kVuiItemFill = 0, kVuiItemLine = 1, kVuiItemBitmap = 2, kVuiItemKindCount };
enum EVuiChildKind : uint8_t { kVuiChildClip = 0, kVuiChildText = 1, kVuiChildKindCount };
enum EVuiAlign : uint8_t { kVuiAlignLeft = 0, kVuiAlignCenter = 1, kVuiAlignRight = 2, kVuiAlignCount };
enum EVuiAutoSize : uint8_t {
  kVuiAutoSizeNone = 0, kVuiAutoSizeLeft = 1, kVuiAutoSizeCenter = 2, kVuiAutoSizeRight = 3, kVuiAutoSizeCount
};
enum EVuiTextFlags : uint8_t { kVuiTextWrap = 1, kVuiTextMultiline = 2, kVuiTextFlagMask = 3 };

// Properties a frame can set on a clip or a child.
enum EVuiProperty : uint8_t {
  kVuiPropX = 0, kVuiPropY, kVuiPropRotation, kVuiPropXScale, kVuiPropYScale, kVuiPropAlpha, kVuiPropVisible,
  kVuiPropertyCount
};

// The built-in components, with their key handling and callbacks in the kit.
enum EVuiComponent : uint8_t {
  kVuiComponentNone = 0, kVuiComponentList, kVuiComponentTileList, kVuiComponentStepper, kVuiComponentSlider,
  kVuiComponentDialog, kVuiComponentScrollBar, kVuiComponentKindCount
};

// The actions a function is made of, with their operands:
//   loadLevel    file, level [, then, else]        a movie into _level<n>
//   loadObject   file, holder, name [, then, else] a movie into holder's child <name>
//   pushMovie    holder, file [, then, else]       a movie into a new top child of holder
//   popChild     holder                            removes holder's top child
//   remove       target                            removes a clip from its parent or level
//   attach       holder, symbol, name, depth [, register]
//   gotoPlay     target, frame                     (a label or a frame number from 1)
//   gotoStop     target, frame
//   setMember    target, name, value
//   callMethod   target, name [, arguments]
//   callExternal name [, arguments]                the external interface
//   newObject    register
//   newArray     register
//   append       array, value
//   returnValue  value
// A load's then and else name functions of the same definition, run with (clip, file,
// target) when the load has succeeded or (undefined, file, target) when it failed; loads
// complete at the view's next Advance.
enum EVuiOpcode : uint8_t {
  kVuiOpLoadLevel = 0, kVuiOpLoadObject, kVuiOpPushMovie, kVuiOpPopChild, kVuiOpRemove, kVuiOpAttach,
  kVuiOpGotoPlay, kVuiOpGotoStop, kVuiOpSetMember, kVuiOpCallMethod, kVuiOpCallExternal, kVuiOpNewObject,
  kVuiOpNewArray, kVuiOpAppend, kVuiOpReturnValue, kVuiOpcodeCount
};

enum EVuiOperandKind : uint8_t {
  kVuiOperandUndefined = 0, kVuiOperandNull, kVuiOperandFalse, kVuiOperandTrue, kVuiOperandNumber,
  kVuiOperandString, kVuiOperandArg, kVuiOperandRegister, kVuiOperandPath, kVuiOperandMember,
  kVuiOperandBitmap, kVuiOperandThis, kVuiOperandKindCount
};

// Fewest and most operands of each opcode, in opcode order.
const uint8_t kVuiOpcodeOperands[kVuiOpcodeCount][2] = {
    {2, 4}, {3, 5}, {2, 4}, {1, 1}, {1, 1}, {4, 5}, {2, 2}, {2, 2},
    {3, 3}, {2, kVuiMaxOperands}, {1, kVuiMaxOperands}, {1, 1}, {1, 1}, {2, 2}, {1, 1},
};
