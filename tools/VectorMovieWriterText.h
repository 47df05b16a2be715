// The readable form of a vector-UI movie, as the sample disc keeps its movies: one
// command a line, "#" to the end of a line is a comment, texts in double quotes.
//
//   movie <width> <height> <frame rate> [background RRGGBB[AA]] [compressed]
//   font "<name>" folio|stencil          a font made by the writer, exported
//   bitmap <name> "<file.tga>"           a picture read beside the movie
//   tga "<file.tga>" <w> <h> button <letter> <colour> <ink> | fill <colour> |
//       paint <recipe> [| <recipe>...]   (the texture painter's lines, tools/TexturePainter.h)
//   symbol <Name> ... end                a library symbol (a clip definition)
// In the root (outside symbols), a symbol or a clip:
//   frames <n>                           label <frame> <name>
//   stop <frame>                         action <frame> <function>
//   set <frame> this|<child> <property> <value>      (x y rotation xscale yscale alpha visible)
//   tween <from> <to> this|<child> <property> <v0> <v1>
//   fill <x> <y> <w> <h> <colour>        outline <x> <y> <w> <h> <colour> <thickness>
//   image <bitmap> <x> <y> <w> <h>
//   component list|tilelist|stepper|slider|dialog|scrollbar [width W] [rowheight H] [rows N]
//       [font "F"] [size S] [colour C] [highlight C] [disabled C] [back C] [min A] [max B] [step S]
//       [icons <symbol> <property>]   (a tile list's icon: the symbol, shown in a tile whose
//                                      item sets the property, at the frame its value labels)
//   place <instance> <Symbol> [options]  a symbol's clip
//   clip <instance> [options] ... end    a clip defined in place
//   text <instance> [options] [size S] [box W H] [font "F"] [colour C] [align left|center|right]
//       [autosize none|left|center|right] [wrap] [multiline] [value "text"]
//   function <name> ... end
// Options: at X Y, depth D, rotation R, scale SX SY, alpha A, hidden. Frames count from 1.
//
// In a function, one action a line (kits/vectorui/VectorMovieFormat.h):
//   loadLevel <file> <level> [then F] [else F]     loadObject <file> <holder> <name> [then F] [else F]
//   pushMovie <holder> <file> [then F] [else F]    popChild <holder>    remove <target>
//   attach <holder> <symbol> <name> <depth> [into rN]
//   gotoPlay <target> <frame>   gotoStop <target> <frame>   setMember <target> <name> <value>
//   call <target> <method> [args]   external <name> [args]   newObject rN   newArray rN
//   append <array> <value>   return <value>
// Operands: numbers, "texts", true false null undefined this, arg0..arg7, r0..r3, @path
// (from the clip: @this.list, @_root.screens, @_level999), %bitmap, and <operand>[<operand>]
// for a member named by a value.
#pragma once

#include "tools/VectorMovieWriter.h"

struct SVmPicture {
  std::string szFile;
  int nWidth = 0, nHeight = 0;
  std::vector<uint32_t> oPixels;
};

// False with "line N: reason" at the first fault.
bool readVectorMovieText(const std::string& text, SVmMovie& movie, std::vector<SVmPicture>& pictures,
                         std::string& error);
