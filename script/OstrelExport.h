// One named export of the script machine: how compiled scripts and the engine find each
// other's functions, globals, class layouts and constants. The key itself is not kept,
// only its case-blind hash: two keys with one hash are the same export.
#pragma once

struct OstrelExport {
  // The kind is the character code of the kind letter used in object files.
  enum EKind {
    eKindCode = 'C',     // VM function: absolute code offset, 1 to 65,535
    eKindData = 'D',     // global variable: its 32-bit address, a multiple of 4
    eKindMember = 'M',   // member variable: byte offset in its class, a multiple of 4
    eKindSize = 'S',     // class size in bytes, 0 or more, a multiple of 4
    eKindInteger = 'I',  // enumeration value
    eKindNative = 'N'    // native function: its reference (above 0x10000)
  };

  int kind;
  int programIndex;  // the owning program; 0 for the native program
  int nameHash;      // computeStringHashIgnoreCase(key, 0)
  int value;
};
