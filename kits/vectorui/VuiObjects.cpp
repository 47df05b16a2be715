/*
 * Builds the reference-counted objects behind a vector UI movie: strings, script values, member
 * objects, arrays, bitmaps, and a display tree of clips and text fields. A clip owns its children
 * through counted references, while a child's parent and view pointers are plain back pointers
 * that insertion sets and removal clears. Property access starts in the most derived class and
 * falls through to CVuiDisplay, where false means the name is no built-in property. Bounds are
 * gathered the other way, from children up into the clip's own space through each child's local
 * matrix.
 */
#include "kits/vectorui/VuiObjects.h"

#include "kits/vectorui/VuiDraw.h"
#include "kits/vectorui/VuiMovie.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// CVuiNode ---------------------------------------------------------------------------------

namespace {

// Head of a doubly linked list threaded through the nodes themselves, newest first, and null when
// no holder is alive.
CVuiNode* s_poFirstHolder = nullptr;

}  // namespace

// Only nodes whose holdsOthers() is true enter the list, at its head, so linking needs no
// allocation and cannot fail.
CVuiNode::CVuiNode(EVuiNodeKind kind, UInt32 viewSerial)
    : m_bMarked(false), m_eKind(kind), m_nViewSerial(viewSerial), m_poPrevHolder(nullptr), m_poNextHolder(nullptr) {
  if (!holdsOthers()) return;
  m_poNextHolder = s_poFirstHolder;
  if (s_poFirstHolder) s_poFirstHolder->m_poPrevHolder = this;
  s_poFirstHolder = this;
}

// Unlinks the node in constant time. holdsOthers() must answer as it did in the constructor, or a
// destroyed node would stay in the list.
CVuiNode::~CVuiNode() {
  if (!holdsOthers()) return;
  // A node without a predecessor is the head, so the head moves on to its successor.
  if (m_poPrevHolder) m_poPrevHolder->m_poNextHolder = m_poNextHolder;
  else s_poFirstHolder = m_poNextHolder;
  if (m_poNextHolder) m_poNextHolder->m_poPrevHolder = m_poPrevHolder;
}

CVuiNode* CVuiNode::firstHolder() { return s_poFirstHolder; }

// CVuiString ------------------------------------------------------------------------------

CVuiString* CVuiString::create(GMemoryHeap* heap, const char* text, UPInt length) {
  if (heap == nullptr) return nullptr;
  if (text == nullptr) text = "";
  // The largest UPInt value is the marker for "measure the text up to its terminator".
  if (length == ~UPInt(0)) length = std::strlen(text);
  // Keeps header, characters and terminator together below 32 bits, so the size sum in the
  // allocation cannot wrap.
  if (length > 0xFFFF0000u - sizeof(CVuiString)) return nullptr;
  // Header and characters share one block: a 3-character text takes sizeof(CVuiString) + 4 bytes,
  // the last for the terminator.
  void* block = heap->Alloc(sizeof(CVuiString) + length + 1, 16, "string");
  if (block == nullptr) return nullptr;
  CVuiString* string = new (block) CVuiString(length);
  std::memcpy(string->characters(), text, length);
  string->characters()[length] = 0;
  return string;
}

// SVuiValue -------------------------------------------------------------------------------

SVuiValue SVuiValue::makeNode(CVuiNode* node) {
  SVuiValue v;
  if (node == nullptr) return v;
  // The value holds its own reference; the caller keeps whichever one it had. A null node returns
  // earlier with the default value.
  node->AddRef();
  v.poNode = node;
  // String nodes get their own kind so that comparison and conversion work on their characters and
  // not on the node's identity.
  v.eKind = node->kind() == kVuiNodeString ? kString : kObject;
  return v;
}

SVuiValue SVuiValue::makeString(GMemoryHeap* heap, const char* text) {
  SVuiValue v;
  CVuiString* string = CVuiString::create(heap, text);
  if (string == nullptr) return v;
  v.eKind = kString;
  v.poNode = string;  // the creation's reference becomes the value's
  return v;
}

// Never returns null: a value of another kind reads as "". The pointer belongs to the node, so it
// lasts only as long as something keeps a reference to that node.
const char* SVuiValue::string() const {
  return eKind == kString && poNode ? static_cast<CVuiString*>(poNode)->text() : "";
}

double SVuiValue::toNumber() const {
  switch (eKind) {
    case kNumber: return fValue;
    case kBool: return bValue ? 1.0 : 0.0;
    case kString: {
      const char* text = string();
      char* end = nullptr;
      double v = std::strtod(text, &end);
      // A leading number is enough, so "12px" gives 12. Text with no number at its start gives 0,
      // as does one that overflows, such as "1e999".
      return end != text && std::isfinite(v) ? v : 0.0;
    }
    default: return 0.0;
  }
}

bool SVuiValue::toBool() const {
  switch (eKind) {
    case kBool: return bValue;
    case kNumber: return fValue != 0.0 && !std::isnan(fValue);
    // Any non-empty text is true, so "0" and "false" both count as true.
    case kString: return string()[0] != 0;
    case kObject: return true;
    default: return false;
  }
}

// The kind is checked before the static cast, since the cast itself checks nothing. Arrays and
// bitmaps are also kObject values but give nullptr here.
CVuiObject* SVuiValue::object() const {
  if (eKind != kObject) return nullptr;
  EVuiNodeKind k = poNode->kind();
  return k == kVuiNodeObject || k == kVuiNodeClip || k == kVuiNodeText ? static_cast<CVuiObject*>(poNode) : nullptr;
}
CVuiArray* SVuiValue::array() const {
  return eKind == kObject && poNode->kind() == kVuiNodeArray ? static_cast<CVuiArray*>(poNode) : nullptr;
}
CVuiDisplay* SVuiValue::display() const {
  return eKind == kObject && poNode->isDisplay() ? static_cast<CVuiDisplay*>(poNode) : nullptr;
}
CVuiClip* SVuiValue::clip() const {
  return eKind == kObject && poNode->kind() == kVuiNodeClip ? static_cast<CVuiClip*>(poNode) : nullptr;
}
CVuiText* SVuiValue::text() const {
  return eKind == kObject && poNode->kind() == kVuiNodeText ? static_cast<CVuiText*>(poNode) : nullptr;
}

// Compares without conversion: the number 1 and the text "1" differ. Strings match by content and
// objects by identity, and a NaN number does not equal even itself.
bool SVuiValue::sameAs(const SVuiValue& other) const {
  if (eKind != other.eKind) return false;
  switch (eKind) {
    case kBool: return bValue == other.bValue;
    case kNumber: return fValue == other.fValue;
    case kString: return std::strcmp(string(), other.string()) == 0;
    case kObject: return poNode == other.poNode;
    default: return true;
  }
}

// CVuiObject ------------------------------------------------------------------------------

CVuiObject::CVuiObject(EVuiNodeKind kind, UInt32 viewSerial, GMemoryHeap* heap)
    : CVuiNode(kind, viewSerial), m_aMembers(heap) {}

CVuiObject::~CVuiObject() { clearMembers(); }

void CVuiObject::clearMembers() {
  // Each member holds a counted reference to its name through a raw pointer, so the names must be
  // released before the array drops them.
  for (SVuiMember& member : m_aMembers) member.poName->Release();
  m_aMembers.clear();
}

// Linear, case-sensitive search. The pointer leads into the member array, so adding or clearing
// members can invalidate it.
const SVuiValue* CVuiObject::findMember(const char* name) const {
  for (const SVuiMember& member : m_aMembers)
    if (std::strcmp(member.poName->text(), name) == 0) return &member.oValue;
  return nullptr;
}

// Overwrites the value in place when the name exists, which keeps names unique. False means memory
// ran out and no member was added.
bool CVuiObject::setMember(const char* name, const SVuiValue& value) {
  for (SVuiMember& member : m_aMembers) {
    if (std::strcmp(member.poName->text(), name) == 0) {
      member.oValue = value;
      return true;
    }
  }
  CVuiString* key = CVuiString::create(heap(), name);
  if (key == nullptr) return false;
  SVuiMember member;
  member.poName = key;
  member.oValue = value;
  if (!m_aMembers.push_back(member)) {
    // On success the creation's reference passes to the stored member; on failure nobody else has
    // it, so it is given back here.
    key->Release();
    return false;
  }
  return true;
}

bool CVuiArray::set(int index, const SVuiValue& value) {
  // The limit keeps one stray index from demanding a huge allocation. Index 1048576 is the last
  // accepted.
  if (index < 0 || index > (1 << 20)) return false;
  // Grows just far enough to hold the index: writing index 5 into an array of 2 makes its size 6.
  if (index >= m_aElements.size() && !m_aElements.resize(index + 1)) return false;
  m_aElements[index] = value;
  return true;
}

// CVuiBitmap ------------------------------------------------------------------------------

CVuiBitmap::CVuiBitmap(UInt32 viewSerial, CVuiMovieDefImpl* movie, int index)
    : CVuiNode(kVuiNodeBitmap, viewSerial), m_poMovie(movie), m_nIndex(index) {
  // The bitmap is an index into its movie, so it keeps the movie alive until its destructor.
  m_poMovie->AddRef();
}

CVuiBitmap::~CVuiBitmap() { m_poMovie->Release(); }

// CVuiDisplay -----------------------------------------------------------------------------

void vuiConcatMatrix(const float a[6], const float b[6], float out[6]) {
  // The result is built apart from the inputs, so out may be the same array as a or b.
  float r[6];
  r[0] = a[0] * b[0] + a[2] * b[1];
  r[1] = a[1] * b[0] + a[3] * b[1];
  r[2] = a[0] * b[2] + a[2] * b[3];
  r[3] = a[1] * b[2] + a[3] * b[3];
  r[4] = a[0] * b[4] + a[2] * b[5] + a[4];
  r[5] = a[1] * b[4] + a[3] * b[5] + a[5];
  std::memcpy(out, r, sizeof r);
}

CVuiDisplay::CVuiDisplay(EVuiNodeKind kind, UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie)
    : CVuiObject(kind, viewSerial, heap), m_poName(nullptr), m_poParent(nullptr), m_nDepth(0), m_nLevel(-1),
      m_fX(0), m_fY(0), m_fRotation(0), m_fXScale(100), m_fYScale(100), m_fAlpha(100), m_bVisible(true),
      m_poView(nullptr), m_poMovie(movie) {
  m_poMovie->AddRef();
}

CVuiDisplay::~CVuiDisplay() {
  if (m_poName) m_poName->Release();
  m_poMovie->Release();
}

// Scales first, then rotates, then moves. Rotation is in degrees and scale in percent: 90 degrees
// at scale 100 gives about {0, 1, -1, 0}, which takes (1, 0) to (0, 1).
void CVuiDisplay::localMatrix(float m[6]) const {
  const double radians = m_fRotation * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  const float sx = m_fXScale / 100.0f;
  const float sy = m_fYScale / 100.0f;
  m[0] = c * sx;
  m[1] = s * sx;
  m[2] = -s * sy;
  m[3] = c * sy;
  m[4] = m_fX;
  m[5] = m_fY;
}

namespace {

bool vuiFiniteNumber(const SVuiValue& value, float& out) {
  double v = value.toNumber();
  // Refuses NaN, infinity and magnitudes above ten million, leaving out untouched so the caller's
  // property keeps its value.
  if (!std::isfinite(v) || std::fabs(v) > 1.0e7) return false;
  out = static_cast<float>(v);
  return true;
}

}  // namespace

// Returns false for a name it doesn't know and leaves out alone. Every name handled here begins
// with an underscore, so others are turned away before the comparisons.
bool CVuiDisplay::getProperty(const char* name, SVuiValue& out) const {
  if (name[0] != '_') return false;
  float x0, y0, x1, y1;
  if (std::strcmp(name, "_x") == 0) out = SVuiValue::makeNumber(m_fX);
  else if (std::strcmp(name, "_y") == 0) out = SVuiValue::makeNumber(m_fY);
  else if (std::strcmp(name, "_rotation") == 0) out = SVuiValue::makeNumber(m_fRotation);
  else if (std::strcmp(name, "_xscale") == 0) out = SVuiValue::makeNumber(m_fXScale);
  else if (std::strcmp(name, "_yscale") == 0) out = SVuiValue::makeNumber(m_fYScale);
  else if (std::strcmp(name, "_alpha") == 0) out = SVuiValue::makeNumber(m_fAlpha);
  else if (std::strcmp(name, "_visible") == 0) out = SVuiValue::makeBool(m_bVisible);
  else if (std::strcmp(name, "_name") == 0) out = SVuiValue::makeNode(m_poName);
  else if (std::strcmp(name, "_parent") == 0) out = SVuiValue::makeNode(m_poParent);
  else if (std::strcmp(name, "_width") == 0) {
    localBounds(x0, y0, x1, y1);
    // Width is the local extent times the scale and leaves rotation out: an extent of 50 at scale
    // 200 reads as 100.
    out = SVuiValue::makeNumber((x1 - x0) * m_fXScale / 100.0f);
  } else if (std::strcmp(name, "_height") == 0) {
    localBounds(x0, y0, x1, y1);
    out = SVuiValue::makeNumber((y1 - y0) * m_fYScale / 100.0f);
  } else {
    return false;
  }
  return true;
}

// True means the name belongs to the display, not that the value was taken; a refused or read-only
// write returns true as well.
bool CVuiDisplay::setProperty(const char* name, const SVuiValue& value) {
  if (name[0] != '_') return false;
  float v = 0.0f;
  float* field = nullptr;
  if (std::strcmp(name, "_x") == 0) field = &m_fX;
  else if (std::strcmp(name, "_y") == 0) field = &m_fY;
  else if (std::strcmp(name, "_rotation") == 0) field = &m_fRotation;
  else if (std::strcmp(name, "_xscale") == 0) field = &m_fXScale;
  else if (std::strcmp(name, "_yscale") == 0) field = &m_fYScale;
  else if (std::strcmp(name, "_alpha") == 0) field = &m_fAlpha;
  if (field != nullptr) {
    // A value that is no number leaves the property as it was, as the player would.
    if (vuiFiniteNumber(value, v)) *field = v;
    return true;
  }
  if (std::strcmp(name, "_visible") == 0) {
    m_bVisible = value.toBool();
    return true;
  }
  if (std::strcmp(name, "_width") == 0 || std::strcmp(name, "_height") == 0) {
    const bool bWidth = name[1] == 'w';
    float x0, y0, x1, y1;
    localBounds(x0, y0, x1, y1);
    const float extent = bWidth ? x1 - x0 : y1 - y0;
    // Solves the getter's formula for the scale: width 150 over an extent of 50 sets scale 300. An
    // empty extent is skipped, as it would divide by zero.
    if (extent > 0.0f && vuiFiniteNumber(value, v)) (bWidth ? m_fXScale : m_fYScale) = v / extent * 100.0f;
    return true;
  }
  // _name, _parent and the rest cannot be set.
  return std::strcmp(name, "_name") == 0 || std::strcmp(name, "_parent") == 0;
}

// Counts the ancestors, so a node without a parent gives 0. This is nesting, unlike m_nDepth,
// which orders siblings.
int CVuiDisplay::depth() const {
  int n = 0;
  for (const CVuiClip* up = m_poParent; up != nullptr; up = up->m_poParent) ++n;
  return n;
}

// Writes a dotted path from the root down, such as "_level0.menu.ok". The text stays empty when
// the topmost node reached has no level, as in a detached subtree.
void CVuiDisplay::path(char* out, int size) const {
  if (size <= 0) return;
  out[0] = 0;
  const CVuiDisplay* chain[64];
  int n = 0;
  // Collects nodes from this one upwards, 64 at most, so chain[n - 1] is the topmost one reached.
  // It is never empty, because this is always added.
  for (const CVuiDisplay* d = this; d != nullptr && n < 64; d = d->m_poParent) chain[n++] = d;
  const CVuiDisplay* top = chain[n - 1];
  if (top->m_nLevel < 0) return;
  int at = snprintf(out, static_cast<size_t>(size), "_level%d", top->m_nLevel);
  // snprintf returns the length it wanted, so at can reach or pass size when the text is cut off.
  // The test then ends the loop before size - at could go wrong, and the buffer stays terminated.
  for (int i = n - 2; i >= 0 && at >= 0 && at < size; --i)
    at += snprintf(out + at, static_cast<size_t>(size - at), ".%s", chain[i]->m_poName ? chain[i]->m_poName->text() : "");
}

void CVuiDisplay::attachTo(CVuiMovieViewImpl* view) { m_poView = view; }

// CVuiClip --------------------------------------------------------------------------------

CVuiClip::CVuiClip(UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie, int def)
    : CVuiDisplay(kVuiNodeClip, viewSerial, heap, movie), m_nDef(def), m_nFrame(0), m_bPlaying(true),
      m_aChildren(heap) {}

CVuiClip::~CVuiClip() {
  for (CVuiDisplay* child : m_aChildren) {
    // A child may outlive the clip if someone else holds a reference, so its back pointers are
    // cleared before this clip's reference is dropped.
    child->m_poParent = nullptr;
    child->attachTo(nullptr);
    child->Release();
  }
}

const SVuiClipDef& CVuiClip::def() const { return m_poMovie->data().aDefs[m_nDef]; }

bool CVuiClip::getProperty(const char* name, SVuiValue& out) const {
  if (std::strcmp(name, "_currentframe") == 0) {
    // Frames are stored from 0 but scripts count from 1.
    out = SVuiValue::makeNumber(m_nFrame + 1);
    return true;
  }
  if (std::strcmp(name, "_totalframes") == 0) {
    out = SVuiValue::makeNumber(def().nFrames);
    return true;
  }
  return CVuiDisplay::getProperty(name, out);
}

bool CVuiClip::setProperty(const char* name, const SVuiValue& value) {
  // Both are read-only. Returning true claims the name, so the write is ignored here and not
  // reported as an unknown property.
  if (std::strcmp(name, "_currentframe") == 0 || std::strcmp(name, "_totalframes") == 0) return true;
  return CVuiDisplay::setProperty(name, value);
}

// Grows one box around the clip's items, its component bounds and its children, all in the clip's
// own space. The first point sets the box, so no starting extremes are needed; with no point at
// all the box is zero.
void CVuiClip::localBounds(float& x0, float& y0, float& x1, float& y1) const {
  bool bAny = false;
  auto add = [&](float ax, float ay) {
    if (!bAny) {
      x0 = x1 = ax;
      y0 = y1 = ay;
      bAny = true;
      return;
    }
    if (ax < x0) x0 = ax;
    if (ax > x1) x1 = ax;
    if (ay < y0) y0 = ay;
    if (ay > y1) y1 = ay;
  };
  const SVuiClipDef& d = def();
  const CVuiMovieData& data = m_poMovie->data();
  for (int i = 0; i < d.nItems; ++i) {
    const SVuiItemDef& item = data.aItems[d.nFirstItem + i];
    add(item.x, item.y);
    add(item.x + item.w, item.y + item.h);
  }
  float cx0, cy0, cx1, cy1;
  if (vuiComponentBounds(*this, cx0, cy0, cx1, cy1)) {
    add(cx0, cy0);
    add(cx1, cy1);
  }
  for (const CVuiDisplay* child : m_aChildren) {
    child->localBounds(cx0, cy0, cx1, cy1);
    float m[6];
    child->localMatrix(m);
    const float corners[4][2] = {{cx0, cy0}, {cx1, cy0}, {cx1, cy1}, {cx0, cy1}};
    // All four corners are needed because a turned box has its extremes at different ones. A 10 by
    // 20 child turned 90 degrees covers x from -20 to 0 and y from 0 to 10. An empty child still
    // adds its position as a point.
    for (const auto& c : corners) add(m[0] * c[0] + m[2] * c[1] + m[4], m[1] * c[0] + m[3] * c[1] + m[5]);
  }
  if (!bAny) x0 = y0 = x1 = y1 = 0.0f;
}

// Passes the view down the whole subtree, so nodes at every level agree on it.
void CVuiClip::attachTo(CVuiMovieViewImpl* view) {
  CVuiDisplay::attachTo(view);
  for (CVuiDisplay* child : m_aChildren) child->attachTo(view);
}

// Looks at direct children only and returns the first match from the lowest depth up. Unnamed
// children are skipped, and no reference is added for the caller.
CVuiDisplay* CVuiClip::findChild(const char* name) const {
  for (CVuiDisplay* child : m_aChildren)
    if (child->m_poName && std::strcmp(child->m_poName->text(), name) == 0) return child;
  return nullptr;
}

CVuiDisplay* CVuiClip::topChild() const { return m_aChildren.empty() ? nullptr : m_aChildren[m_aChildren.size() - 1]; }

// An empty clip gives -1, so one above the result is a free depth in either case.
int CVuiClip::topDepth() const { return m_aChildren.empty() ? -1 : m_aChildren[m_aChildren.size() - 1]->m_nDepth; }

// Keeps children sorted by rising m_nDepth with one child per depth. With depths 1, 3 and 5, a new
// child at 3 stops at slot 1, the old one is removed, and the new one takes that slot. The child's
// depth must be set beforehand and not changed while it is listed, as the search relies on the
// order.
bool CVuiClip::insertChild(CVuiDisplay* child) {
  int at = 0;
  while (at < m_aChildren.size() && m_aChildren[at]->m_nDepth < child->m_nDepth) ++at;
  if (at < m_aChildren.size() && m_aChildren[at]->m_nDepth == child->m_nDepth) removeChild(m_aChildren[at]);
  if (!m_aChildren.insert(at, child)) return false;
  // The clip takes its own reference only once the child is listed; the caller still owns the one
  // it came with.
  child->AddRef();
  child->m_poParent = this;
  child->attachTo(m_poView);
  return true;
}

void CVuiClip::removeAllChildren() {
  while (!m_aChildren.empty()) removeChild(m_aChildren[m_aChildren.size() - 1]);
}

// Matches by pointer and returns false if the node is not a direct child.
bool CVuiClip::removeChild(CVuiDisplay* child) {
  for (int i = 0; i < m_aChildren.size(); ++i) {
    if (m_aChildren[i] != child) continue;
    m_aChildren.erase(i);
    child->m_poParent = nullptr;
    child->attachTo(nullptr);
    // This may destroy the child, so it comes after the last use; a caller that needs the node
    // afterwards must hold its own reference.
    child->Release();
    return true;
  }
  return false;
}

// CVuiText --------------------------------------------------------------------------------

CVuiText::CVuiText(UInt32 viewSerial, GMemoryHeap* heap, CVuiMovieDefImpl* movie)
    : CVuiDisplay(kVuiNodeText, viewSerial, heap, movie), m_poFont(nullptr), m_fSize(12.0f), m_nColour(0xFFFFFFFF),
      m_eAlign(kVuiAlignLeft), m_eAutoSize(kVuiAutoSizeNone), m_nFlags(0), m_fWidth(100.0f), m_fHeight(20.0f),
      m_poText(nullptr), m_poShown(nullptr), m_poShownFor(nullptr), m_nShownSerial(0) {}

// m_poShownFor is not released here, so it must not be given a counted reference.
CVuiText::~CVuiText() {
  if (m_poFont) m_poFont->Release();
  if (m_poText) m_poText->Release();
  if (m_poShown) m_poShown->Release();
}

bool CVuiText::setText(const char* text) {
  // The copy is made before the old text is released, so text may point into the current string,
  // and a failed allocation leaves the old text in place.
  CVuiString* copy = CVuiString::create(heap(), text);
  if (copy == nullptr) return false;
  if (m_poText) m_poText->Release();
  m_poText = copy;
  return true;
}

const char* CVuiText::text() const { return m_poText ? m_poText->text() : ""; }

namespace {

// The position of each name is its enum value, used for both reading and writing, so these tables
// must stay in the order of their enums.
const char* const kVuiAlignNames[kVuiAlignCount] = {"left", "center", "right"};
const char* const kVuiAutoSizeNames[kVuiAutoSizeCount] = {"none", "left", "center", "right"};

}  // namespace

// Strings are handed out as new copies on the field's heap. Both text names return the same stored
// characters, and names not matched here go on to CVuiDisplay.
bool CVuiText::getProperty(const char* name, SVuiValue& out) const {
  GMemoryHeap* h = heap();
  if (std::strcmp(name, "text") == 0 || std::strcmp(name, "htmlText") == 0) out = SVuiValue::makeString(h, text());
  else if (std::strcmp(name, "autoSize") == 0) out = SVuiValue::makeString(h, kVuiAutoSizeNames[m_eAutoSize]);
  else if (std::strcmp(name, "align") == 0) out = SVuiValue::makeString(h, kVuiAlignNames[m_eAlign]);
  else if (std::strcmp(name, "textColor") == 0) out = SVuiValue::makeNumber(m_nColour >> 8);
  else if (std::strcmp(name, "wordWrap") == 0) out = SVuiValue::makeBool((m_nFlags & kVuiTextWrap) != 0);
  else if (std::strcmp(name, "multiline") == 0) out = SVuiValue::makeBool((m_nFlags & kVuiTextMultiline) != 0);
  else if (std::strcmp(name, "textWidth") == 0 || std::strcmp(name, "textHeight") == 0) {
    // The text as set, laid out in the field's box with its font, as it would be drawn.
    SVuiTextStyle style{vuiFindFont(m_poMovie ? m_poMovie->states() : nullptr, m_poMovie, m_poFont ? m_poFont->text() : nullptr),
                        m_fSize, m_nColour, m_eAlign, m_eAutoSize, (m_nFlags & kVuiTextWrap) != 0, 0.0f, 0.0f, m_fWidth,
                        m_fHeight};
    float width = 0.0f, height = 0.0f;
    vuiMeasureText(style, text(), m_oSubstitutions, width, height);
    // The fifth letter tells the two names apart: "textWidth" has 'W' there, "textHeight" has 'H'.
    out = SVuiValue::makeNumber(name[4] == 'W' ? width : height);
  } else return CVuiDisplay::getProperty(name, out);
  return true;
}

bool CVuiText::setProperty(const char* name, const SVuiValue& value) {
  if (std::strcmp(name, "text") == 0 || std::strcmp(name, "htmlText") == 0) {
    if (value.isString()) setText(value.string());
    else if (value.eKind == SVuiValue::kNumber) {
      char number[32];
      // %g keeps six significant digits, so 0.5 becomes "0.5" and 1234567 becomes "1.23457e+06".
      snprintf(number, sizeof number, "%g", value.fValue);
      setText(number);
    } else setText("");
    return true;
  }
  if (std::strcmp(name, "autoSize") == 0) {
    // true means "left", false "none", as the player reads it.
    if (value.eKind == SVuiValue::kBool) m_eAutoSize = value.bValue ? kVuiAutoSizeLeft : kVuiAutoSizeNone;
    // Text that matches no name leaves the setting unchanged, and a value that isn't text passes
    // through the loop without effect.
    for (int i = 0; i < kVuiAutoSizeCount; ++i)
      if (value.isString() && std::strcmp(value.string(), kVuiAutoSizeNames[i]) == 0) m_eAutoSize = static_cast<UByte>(i);
    return true;
  }
  if (std::strcmp(name, "align") == 0) {
    for (int i = 0; i < kVuiAlignCount; ++i)
      if (value.isString() && std::strcmp(value.string(), kVuiAlignNames[i]) == 0) m_eAlign = static_cast<UByte>(i);
    return true;
  }
  if (std::strcmp(name, "textColor") == 0) {
    const double v = value.toNumber();
    // Scripts see the upper 24 bits only; the low byte is kept as it was. Writing 0xFF8800 over
    // 0xFFFFFFFF stores 0xFF8800FF. NaN fails both comparisons and changes nothing.
    if (v >= 0.0 && v <= 16777215.0) m_nColour = static_cast<UInt32>(v) << 8 | (m_nColour & 0xFF);
    return true;
  }
  if (std::strcmp(name, "wordWrap") == 0 || std::strcmp(name, "multiline") == 0) {
    const UByte flag = name[0] == 'w' ? kVuiTextWrap : kVuiTextMultiline;
    m_nFlags = static_cast<UByte>(value.toBool() ? m_nFlags | flag : m_nFlags & ~flag);
    return true;
  }
  if (std::strcmp(name, "_width") == 0 || std::strcmp(name, "_height") == 0) {
    const double v = value.toNumber();
    // A text field resizes its box and leaves the scale alone, unlike the base class, so this must
    // be handled before the call to CVuiDisplay.
    if (std::isfinite(v) && v >= 0.0 && v < 1.0e6) (name[1] == 'w' ? m_fWidth : m_fHeight) = static_cast<float>(v);
    return true;
  }
  return CVuiDisplay::setProperty(name, value);
}

// The box is the set size from the field's own origin, whatever the length of the text.
void CVuiText::localBounds(float& x0, float& y0, float& x1, float& y1) const {
  x0 = 0.0f;
  y0 = 0.0f;
  x1 = m_fWidth;
  y1 = m_fHeight;
}
