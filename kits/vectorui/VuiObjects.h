// The kit's objects behind values: strings, plain objects, arrays, bitmaps and the
// display objects (clips and text fields) of a movie view's tree. All are reference
// counted and live in a kit heap; a value (SVuiValue inside the kit, GFxValue outside)
// holds a reference.
//
// A display object knows its parent (weakly: the parent holds the child) and, while it is
// in a view's tree, that view. A clip taken out of the tree lives on for whoever holds it,
// detached: it draws nowhere and its callbacks reach no one.
#pragma once

#include "kits/vectorui/GRendererWii.h"
#include "kits/vectorui/VuiVector.h"

class CVuiMovieDefImpl;
class CVuiMovieViewImpl;
class CVuiClip;
struct SVuiClipDef;

enum EVuiNodeKind : UByte {
  kVuiNodeString = 0, kVuiNodeObject, kVuiNodeArray, kVuiNodeBitmap, kVuiNodeClip, kVuiNodeText
};

// Objects that hold other objects (plain objects, arrays, clips, text fields) are on one
// list the collector walks (VuiCollector.cpp): reference counts alone would keep a circle
// of objects that hold each other, such as a clip holding itself as a member.
class CVuiNode : public GRefCountBase {
 public:
  CVuiNode(EVuiNodeKind kind, UInt32 viewSerial);
  ~CVuiNode() override;
  EVuiNodeKind kind() const { return m_eKind; }
  bool isDisplay() const { return m_eKind >= kVuiNodeClip; }
  bool holdsOthers() const { return m_eKind != kVuiNodeString && m_eKind != kVuiNodeBitmap; }
  // The view that made it (0: none), for the records of what is asked of it.
  UInt32 viewSerial() const { return m_nViewSerial; }
  GMemoryHeap* heap() const { return GMemoryHeap::GetHeapOfBlock(this); }

  // The collector's list and mark.
  static CVuiNode* firstHolder();
  CVuiNode* nextHolder() const { return m_poNextHolder; }
  bool m_bMarked;

 private:
  EVuiNodeKind m_eKind;
  UInt32 m_nViewSerial;
  CVuiNode* m_poPrevHolder;
  CVuiNode* m_poNextHolder;
};

// A string the kit holds; its characters follow the node in the same block.
class CVuiString : public CVuiNode {
 public:
  // Null when the heap has no room. length -1: up to the terminator.
  static CVuiString* create(GMemoryHeap* heap, const char* text, UPInt length = ~UPInt(0));
  const char* text() const { return reinterpret_cast<const char*>(this + 1); }
  UPInt length() const { return m_nLength; }

 private:
  explicit CVuiString(UPInt length) : CVuiNode(kVuiNodeString, 0), m_nLength(length) {}
  char* characters() { return reinterpret_cast<char*>(this + 1); }
  UPInt m_nLength;
};

class CVuiObject;
class CVuiArray;
class CVuiDisplay;
class CVuiText;

// A value inside the kit. Strings and objects hold their node by reference.
struct SVuiValue {
  enum EKind : UByte { kUndefined = 0, kNull, kBool, kNumber, kString, kObject };

  SVuiValue() : eKind(kUndefined), bValue(false), fValue(0.0), poNode(nullptr) {}
  SVuiValue(const SVuiValue& other) : eKind(other.eKind), bValue(other.bValue), fValue(other.fValue), poNode(other.poNode) {
    if (poNode) poNode->AddRef();
  }
  ~SVuiValue() {
    if (poNode) poNode->Release();
  }
  SVuiValue& operator=(const SVuiValue& other) {
    if (other.poNode) other.poNode->AddRef();
    CVuiNode* old = poNode;
    eKind = other.eKind;
    bValue = other.bValue;
    fValue = other.fValue;
    poNode = other.poNode;
    if (old) old->Release();
    return *this;
  }

  static SVuiValue makeNull() { SVuiValue v; v.eKind = kNull; return v; }
  static SVuiValue makeBool(bool b) { SVuiValue v; v.eKind = kBool; v.bValue = b; return v; }
  static SVuiValue makeNumber(double f) { SVuiValue v; v.eKind = kNumber; v.fValue = f; return v; }
  // Shares the node (a new reference); null gives undefined.
  static SVuiValue makeNode(CVuiNode* node);
  // A new string in the heap; undefined when there is no room.
  static SVuiValue makeString(GMemoryHeap* heap, const char* text);

  bool isUndefined() const { return eKind == kUndefined; }
  bool isObject() const { return eKind == kObject; }
  bool isString() const { return eKind == kString; }
  const char* string() const;   // "" unless a string
  double toNumber() const;      // numbers, bools, numeric strings; else 0
  bool toBool() const;
  CVuiObject* object() const;   // plain objects and display objects (members)
  CVuiArray* array() const;
  CVuiDisplay* display() const;
  CVuiClip* clip() const;
  CVuiText* text() const;
  bool sameAs(const SVuiValue& other) const;

  EKind eKind;
  bool bValue;
  double fValue;
  CVuiNode* poNode;
};

struct SVuiMember {
  CVuiString* poName;
  SVuiValue oValue;
};

// An object with named members (case-sensitive names).
class CVuiObject : public CVuiNode {
 public:
  CVuiObject(EVuiNodeKind kind, UInt32 viewSerial, GMemoryHeap* heap);
  ~CVuiObject() override;
  const SVuiValue* findMember(const char* name) const;
  // False when the heap has no room for a new member.
  bool setMember(const char* name, const SVuiValue& value);
  void clearMembers();
  int memberCount() const { return m_aMembers.size(); }
  const SVuiMember& member(int index) const { return m_aMembers[index]; }

 private:
  CVuiVector<SVuiMember> m_aMembers;
};

class CVuiArray : public CVuiNode {
 public:
  CVuiArray(UInt32 viewSerial, GMemoryHeap* heap) : CVuiNode(kVuiNodeArray, viewSerial), m_aElements(heap) {}
  int size() const { return m_aElements.size(); }
  const SVuiValue& at(int index) const { return m_aElements[index]; }
  bool set(int index, const SVuiValue& value);  // grows with undefined values
  bool push(const SVuiValue& value) { return m_aElements.push_back(value); }
  void erase(int index, int count) { m_aElements.erase(index, count); }
  void clear() { m_aElements.clear(); }

 private:
  CVuiVector<SVuiValue> m_aElements;
};

// A bitmap of a movie: a handle on the movie's picture.
class CVuiBitmap : public CVuiNode {
 public:
  CVuiBitmap(UInt32 viewSerial, CVuiMovieDefImpl* movie, int index);
  ~CVuiBitmap() override;
  CVuiMovieDefImpl* movie() const { return m_poMovie; }
  int index() const { return m_nIndex; }

 private:
  CVuiMovieDefImpl* m_poMovie;
  int m_nIndex;
};

// What clips and text fields share: the place in the tree and the transform.
class CVuiDisplay : public CVuiObject {
 public:
  CVuiDisplay(EVuiNodeKind kind, UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie);
  ~CVuiDisplay() override;

  // The 2 x 3 matrix from this object's space to its parent's (a, b, c, d, tx, ty:
  // x' = a x + c y + tx, y' = b x + d y + ty).
  void localMatrix(float m[6]) const;
  // Display properties by name (_x, _y, _rotation, _xscale, _yscale, _alpha, _visible,
  // _name, _width, _height, and each kind's own); false when the name is none.
  virtual bool getProperty(const char* name, SVuiValue& out) const;
  virtual bool setProperty(const char* name, const SVuiValue& value);
  // Width and height of what it shows, in its own space.
  virtual void localBounds(float& x0, float& y0, float& x1, float& y1) const = 0;
  // How many clips hold it (0 for a level's root or a detached object).
  int depth() const;
  // The path from its level, such as "_level0.screens.item1"; "" when detached.
  void path(char* out, int size) const;
  // Sets the view of this object and of everything below it.
  virtual void attachTo(CVuiMovieViewImpl* view);

  CVuiString* m_poName;
  CVuiClip* m_poParent;
  SInt32 m_nDepth;
  int m_nLevel;  // the _level number of a level's root, else -1
  float m_fX, m_fY, m_fRotation, m_fXScale, m_fYScale, m_fAlpha;
  bool m_bVisible;
  GRenderer::Cxform m_oCxform;
  CVuiMovieViewImpl* m_poView;
  CVuiMovieDefImpl* m_poMovie;  // the movie it came from (a reference)
};

class CVuiClip : public CVuiDisplay {
 public:
  CVuiClip(UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie, int def);
  ~CVuiClip() override;

  const SVuiClipDef& def() const;
  bool getProperty(const char* name, SVuiValue& out) const override;
  bool setProperty(const char* name, const SVuiValue& value) override;
  void localBounds(float& x0, float& y0, float& x1, float& y1) const override;
  void attachTo(CVuiMovieViewImpl* view) override;

  CVuiDisplay* findChild(const char* name) const;
  // The child at the greatest depth, or null.
  CVuiDisplay* topChild() const;
  int topDepth() const;  // the greatest depth in use, or -1
  // Puts the child in depth order (taking a reference); a child at the same depth is
  // removed first. False when the heap has no room.
  bool insertChild(CVuiDisplay* child);
  // Takes the child out, detaching it; false when it is not a child.
  bool removeChild(CVuiDisplay* child);
  void removeAllChildren();
  int childCount() const { return m_aChildren.size(); }
  CVuiDisplay* child(int index) const { return m_aChildren[index]; }

  int m_nDef;
  int m_nFrame;  // 0-based
  bool m_bPlaying;

 private:
  CVuiVector<CVuiDisplay*> m_aChildren;
};

class CVuiText : public CVuiDisplay {
 public:
  CVuiText(UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie);
  ~CVuiText() override;
  bool getProperty(const char* name, SVuiValue& out) const override;
  bool setProperty(const char* name, const SVuiValue& value) override;
  void localBounds(float& x0, float& y0, float& x1, float& y1) const override;
  // Sets the text (copied); false when the heap has no room.
  bool setText(const char* text);
  const char* text() const;

  CVuiString* m_poFont;
  float m_fSize;
  UInt32 m_nColour;  // RRGGBBAA
  UByte m_eAlign;
  UByte m_eAutoSize;
  UByte m_nFlags;
  float m_fWidth, m_fHeight;
  CVuiString* m_poText;
  SVuiValue m_oSubstitutions;  // the array given to setImageSubstitutions
  // What was last shown: the translation of the text by which translator.
  CVuiString* m_poShown;
  const CVuiString* m_poShownFor;
  UInt32 m_nShownSerial;
};

// Colours are stored as 0xRRGGBBAA.
inline UByte vuiRed(UInt32 c) { return static_cast<UByte>(c >> 24); }
inline UByte vuiGreen(UInt32 c) { return static_cast<UByte>(c >> 16); }
inline UByte vuiBlue(UInt32 c) { return static_cast<UByte>(c >> 8); }
inline UByte vuiAlpha(UInt32 c) { return static_cast<UByte>(c); }

// The 2 x 3 matrix product a * b (b applied first).
void vuiConcatMatrix(const float a[6], const float b[6], float out[6]);
