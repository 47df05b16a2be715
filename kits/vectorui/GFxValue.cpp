/*
 * Carries values between the program and a movie's script and runs the program's operations on
 * script objects. A value that refers to a kit node owns a reference and sits in one list, entered
 * through hold and left through letGo, so that shut-down can find and empty what remains. The
 * object methods of a value test its type and pass the node to one shared interface, which tests
 * the node again, may write a record, and then works on the node or asks its view. At that border
 * toGFx and fromGFx convert between the two kinds of value.
 */
#include "kits/vectorui/GFxValue.h"

#include "kits/vectorui/GSystem.h"
#include "kits/vectorui/VuiHostRecords.h"
#include "kits/vectorui/VuiMovie.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Head of a doubly linked list of the values that hold a node, newest first; values without a node
// stay out of it. The links are bare pointers with no lock, so values that hold nodes have to be
// changed by one thread at a time.
GFxValue* s_poLiveValues = nullptr;
// Has no state: each operation gets its node as an argument, so one object is enough for all
// values.
GFxValue::ObjectInterface s_oObjectInterface;

// One record line for the view that made the node.
void recordForNode(const CVuiNode* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into a fixed buffer, so a record longer than 511 characters is cut. Returns before any
// formatting when records are off or there is no node to name the view.
void recordForNode(const CVuiNode* node, const char* format, ...) {
  if (node == nullptr || !vuiHostKeepingRecords()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  vuiHostRecordLine(node->viewSerial(), line);
}

// The node's value as the records show it.
void describeNode(CVuiNode* node, char* out, int size) { vuiFormatValue(SVuiValue::makeNode(node), out, size); }

// Joins the texts with ", ". snprintf returns the length it wanted, so after a cut the position
// reaches size or more and the loop ends before anything is written past the buffer. With a count
// of 0 the text is empty and args is not read, so it may be null.
void describeArgs(const GFxValue* args, UPInt count, char* out, int size) {
  out[0] = 0;
  int at = 0;
  for (UPInt i = 0; i < count && at < size; ++i) {
    char one[160];
    vuiFormatValue(SVuiValueBridge::fromGFx(args[i], nullptr), one, sizeof one);
    at += snprintf(out + at, static_cast<size_t>(size - at), "%s%s", i ? ", " : "", one);
  }
}

// A void pointer may only be cast back to the type it came from, so data has to be passed as a
// CVuiNode*, not as a pointer to a derived class.
CVuiNode* nodeOf(void* data) { return static_cast<CVuiNode*>(data); }
SVuiValue valueOf(void* data) { return SVuiValue::makeNode(nodeOf(data)); }

}  // namespace

// GFxValue --------------------------------------------------------------------------------

GFxValue::GFxValue()
    : m_eType(VT_Undefined), m_bValue(false), m_fValue(0.0), m_szValue(nullptr), m_poNode(nullptr),
      m_poPrevLive(nullptr), m_poNextLive(nullptr) {}
// Types above VT_String need a node, which this constructor has not got, so they become undefined.
// This keeps the rule the object methods rely on: an object type comes with a node.
GFxValue::GFxValue(ValueType type) : GFxValue() { m_eType = type <= VT_String ? type : VT_Undefined; }
// The default constructor runs first because the setter calls letGo, which reads m_poNode.
GFxValue::GFxValue(double number) : GFxValue() { SetNumber(number); }
GFxValue::GFxValue(int number) : GFxValue() { SetNumber(number); }
GFxValue::GFxValue(unsigned number) : GFxValue() { SetNumber(number); }
GFxValue::GFxValue(bool value) : GFxValue() { SetBoolean(value); }
GFxValue::GFxValue(const char* text) : GFxValue() { SetString(text); }

GFxValue::GFxValue(const GFxValue& other) : GFxValue() { *this = other; }

GFxValue::~GFxValue() { letGo(); }

// The copy shares the node, not its content. A string set by the program is copied as a bare
// pointer, so the copy depends on the program's characters just as the original does.
GFxValue& GFxValue::operator=(const GFxValue& other) {
  if (this == &other) return *this;
  CVuiNode* node = other.m_poNode;
  // Taken before letGo, so that releasing the old node cannot bring the new one down before hold
  // has its own reference.
  if (node) node->AddRef();
  letGo();
  m_eType = other.m_eType;
  m_bValue = other.m_bValue;
  m_fValue = other.m_fValue;
  m_szValue = other.m_szValue;
  if (node) {
    hold(node);
    node->Release();  // hold took its own
  }
  return *this;
}

// The types have to match first, so the number 1 and the boolean true differ. Strings compare by
// their characters, whether they are the program's or the kit's. A NaN is unequal even to itself.
// Undefined and null have no content and are equal by type alone.
bool GFxValue::operator==(const GFxValue& other) const {
  if (m_eType != other.m_eType) return false;
  switch (m_eType) {
    case VT_Boolean: return m_bValue == other.m_bValue;
    case VT_Number: return m_fValue == other.m_fValue;
    case VT_String: return std::strcmp(GetString(), other.GetString()) == 0;
    case VT_Object:
    case VT_Array:
    case VT_DisplayObject: return m_poNode == other.m_poNode;
    default: return true;
  }
}

// Expects a value that holds nothing: a second hold without a letGo between would overwrite the
// links and lose a reference. Type and characters are left for the caller to set.
void GFxValue::hold(CVuiNode* node) {
  node->AddRef();
  m_poNode = node;
  m_poPrevLive = nullptr;
  m_poNextLive = s_poLiveValues;
  if (s_poLiveValues) s_poLiveValues->m_poPrevLive = this;
  s_poLiveValues = this;
  vuiHostCountValue(1);
}

// Undoes hold, and does nothing for a value without a node. The type stays as it was, so a caller
// that goes on using the value has to set a new one.
void GFxValue::letGo() {
  if (m_poNode == nullptr) return;
  // A value with no predecessor is the head, so the head moves on to its successor.
  if (m_poPrevLive) m_poPrevLive->m_poNextLive = m_poNextLive;
  else s_poLiveValues = m_poNextLive;
  if (m_poNextLive) m_poNextLive->m_poPrevLive = m_poPrevLive;
  m_poPrevLive = m_poNextLive = nullptr;
  // The members are cleared before Release, which may destroy the node; by then the value is off
  // the list and points at nothing. The characters go too, because those of a kit string belong to
  // its node.
  CVuiNode* node = m_poNode;
  m_poNode = nullptr;
  m_szValue = nullptr;
  vuiHostCountValue(-1);
  node->Release();
}

// Takes the head each round instead of walking the list, because letGo unlinks it; the loop ends
// when the list is empty. Listed values have a node, so describing them makes no temporary string.
void GFxValue::releaseAllLive() {
  while (s_poLiveValues != nullptr) {
    GFxValue* value = s_poLiveValues;
    char text[160];
    vuiFormatValue(SVuiValueBridge::fromGFx(*value, nullptr), text, sizeof text);
    GSystem::Report("GFxValue alive at shut-down: %s", text);
    value->letGo();
    // Without this the value would still call itself an object or a string although its node is
    // gone.
    value->m_eType = VT_Undefined;
  }
}

// The setters let go first and then store type and content. Fields that belong to other types keep
// their old contents, which the getters hide by testing the type.
void GFxValue::SetUndefined() {
  letGo();
  m_eType = VT_Undefined;
}
void GFxValue::SetNull() {
  letGo();
  m_eType = VT_Null;
}
void GFxValue::SetBoolean(bool value) {
  letGo();
  m_eType = VT_Boolean;
  m_bValue = value;
}
void GFxValue::SetNumber(double number) {
  letGo();
  m_eType = VT_Number;
  m_fValue = number;
}
// Stores only the pointer, so the value has no node and does not join the live list. A null text
// is allowed and reads as "" through GetString.
void GFxValue::SetString(const char* text) {
  letGo();
  m_eType = VT_String;
  m_szValue = text;
}

GFxValue::ObjectInterface* GFxValue::GetObjectInterface() { return &s_oObjectInterface; }

// The object methods test the type before they call the interface; on a mismatch they answer false
// and leave an output argument as it was. IsObject admits arrays and display objects as well,
// because their types come after VT_Object.
bool GFxValue::GetMember(const char* name, GFxValue* value) const {
  return IsObject() && s_oObjectInterface.GetMember(m_poNode, name, value, IsDisplayObject());
}
bool GFxValue::SetMember(const char* name, const GFxValue& value) {
  return IsObject() && s_oObjectInterface.SetMember(m_poNode, name, value, IsDisplayObject());
}
bool GFxValue::Invoke(const char* name, GFxValue* result, const GFxValue* args, UPInt argCount) {
  return IsObject() && s_oObjectInterface.Invoke(m_poNode, result, name, args, argCount, IsDisplayObject());
}
// An empty array and a value that is no array both give 0, so ask IsArray where the difference
// matters.
unsigned GFxValue::GetArraySize() const { return IsArray() ? s_oObjectInterface.GetArraySize(m_poNode) : 0; }
bool GFxValue::GetElement(unsigned index, GFxValue* value) const {
  return IsArray() && s_oObjectInterface.GetElement(m_poNode, index, value);
}
bool GFxValue::SetElement(unsigned index, const GFxValue& value) {
  return IsArray() && s_oObjectInterface.SetElement(m_poNode, index, value);
}
bool GFxValue::PushBack(const GFxValue& value) { return IsArray() && s_oObjectInterface.PushBack(m_poNode, value); }
bool GFxValue::RemoveElements(unsigned index, int count) {
  return IsArray() && s_oObjectInterface.RemoveElements(m_poNode, index, count);
}
bool GFxValue::GetDisplayInfo(DisplayInfo* info) const {
  return IsDisplayObject() && s_oObjectInterface.GetDisplayInfo(m_poNode, info);
}
bool GFxValue::SetDisplayInfo(const DisplayInfo& info) {
  return IsDisplayObject() && s_oObjectInterface.SetDisplayInfo(m_poNode, info);
}
bool GFxValue::GetText(GFxValue* value) const {
  return IsDisplayObject() && s_oObjectInterface.GetText(m_poNode, value, false);
}
bool GFxValue::SetText(const char* text) {
  return IsDisplayObject() && s_oObjectInterface.SetText(m_poNode, text, false);
}
bool GFxValue::SetTextHTML(const char* text) {
  return IsDisplayObject() && s_oObjectInterface.SetText(m_poNode, text, true);
}
bool GFxValue::GotoAndPlay(const char* frame) {
  return IsDisplayObject() && s_oObjectInterface.GotoAndPlay(m_poNode, frame, false);
}
// Stopping is the same operation as playing, with the last argument true.
bool GFxValue::GotoAndStop(const char* frame) {
  return IsDisplayObject() && s_oObjectInterface.GotoAndPlay(m_poNode, frame, true);
}
bool GFxValue::GotoAndPlay(unsigned frame) {
  return IsDisplayObject() && s_oObjectInterface.GotoAndPlay(m_poNode, frame, false);
}
bool GFxValue::GotoAndStop(unsigned frame) {
  return IsDisplayObject() && s_oObjectInterface.GotoAndPlay(m_poNode, frame, true);
}
bool GFxValue::GetCxform(GRenderer::Cxform* cxform) const {
  return IsDisplayObject() && s_oObjectInterface.GetCxform(m_poNode, cxform);
}
bool GFxValue::SetCxform(const GRenderer::Cxform& cxform) {
  return IsDisplayObject() && s_oObjectInterface.SetCxform(m_poNode, cxform);
}
bool GFxValue::AttachMovie(GFxValue* movieClip, const char* symbolName, const char* instanceName, SInt32 depth,
                           const GFxValue* initObject) {
  return IsDisplayObject() &&
         s_oObjectInterface.AttachMovie(m_poNode, movieClip, symbolName, instanceName, depth, initObject);
}

// The bridge ------------------------------------------------------------------------------

void SVuiValueBridge::visitLive(void (*visit)(CVuiNode* node, void* context), void* context) {
  // The next link is read after visit returns, so visit must not empty or destroy the value at
  // hand. A node held by three values is visited three times.
  for (GFxValue* value = s_poLiveValues; value != nullptr; value = value->m_poNextLive) visit(value->m_poNode, context);
}

// Replaces whatever out held. A null out drops the result, which lets the operations below pass an
// optional output straight through.
void SVuiValueBridge::toGFx(const SVuiValue& value, GFxValue* out) {
  if (out == nullptr) return;
  switch (value.eKind) {
    case SVuiValue::kNull: out->SetNull(); return;
    case SVuiValue::kBool: out->SetBoolean(value.bValue); return;
    case SVuiValue::kNumber: out->SetNumber(value.fValue); return;
    case SVuiValue::kString:
      // The old node has to be let go before hold links the value again. The characters then point
      // into the kit string, and the reference taken by hold keeps them valid.
      out->SetUndefined();
      out->m_eType = GFxValue::VT_String;
      out->m_szValue = static_cast<CVuiString*>(value.poNode)->text();
      out->hold(value.poNode);
      return;
    case SVuiValue::kObject: {
      out->SetUndefined();
      const EVuiNodeKind kind = value.poNode->kind();
      // Being a display object is tested before the array kind, and what is neither becomes a
      // plain object.
      out->m_eType = value.poNode->isDisplay() ? GFxValue::VT_DisplayObject
                     : kind == kVuiNodeArray   ? GFxValue::VT_Array
                                               : GFxValue::VT_Object;
      out->hold(value.poNode);
      return;
    }
    default: out->SetUndefined(); return;
  }
}

// The heap matters only for a string the program set, which has no node yet. A string that already
// has one is shared through it. Operations that store a value pass the heap of the node or view
// concerned.
SVuiValue SVuiValueBridge::fromGFx(const GFxValue& value, GMemoryHeap* heap) {
  switch (value.GetType()) {
    case GFxValue::VT_Null: return SVuiValue::makeNull();
    case GFxValue::VT_Boolean: return SVuiValue::makeBool(value.GetBool());
    case GFxValue::VT_Number: return SVuiValue::makeNumber(value.GetNumber());
    case GFxValue::VT_String: {
      if (value.m_poNode) return SVuiValue::makeNode(value.m_poNode);
      // Without a heap (records) the program's characters are described from a temporary
      // string of the global heap.
      return SVuiValue::makeString(heap ? heap : GMemory::GetGlobalHeap(), value.GetString());
    }
    case GFxValue::VT_Object:
    case GFxValue::VT_Array:
    case GFxValue::VT_DisplayObject: return SVuiValue::makeNode(value.m_poNode);
    default: return SVuiValue();
  }
}

// Writes terminated text cut to size, and nothing at all if size is not positive. Kinds without a
// case in the first switch go on to the second, which looks at the node.
void vuiFormatValue(const SVuiValue& value, char* out, int size) {
  if (size <= 0) return;
  switch (value.eKind) {
    case SVuiValue::kUndefined: snprintf(out, static_cast<size_t>(size), "undefined"); return;
    case SVuiValue::kNull: snprintf(out, static_cast<size_t>(size), "null"); return;
    case SVuiValue::kBool: snprintf(out, static_cast<size_t>(size), "%s", value.bValue ? "true" : "false"); return;
    case SVuiValue::kNumber: snprintf(out, static_cast<size_t>(size), "%g", value.fValue); return;
    case SVuiValue::kString: snprintf(out, static_cast<size_t>(size), "\"%s\"", value.string()); return;
    default: break;
  }
  char path[256];
  switch (value.poNode->kind()) {
    case kVuiNodeArray:
      snprintf(out, static_cast<size_t>(size), "[array %d]", static_cast<CVuiArray*>(value.poNode)->size());
      return;
    case kVuiNodeBitmap: {
      const CVuiBitmap* bitmap = static_cast<CVuiBitmap*>(value.poNode);
      const CVuiMovieData& data = bitmap->movie()->data();
      snprintf(out, static_cast<size_t>(size), "[bitmap %s]", data.string(data.aBitmaps[bitmap->index()].nName));
      return;
    }
    case kVuiNodeClip:
    case kVuiNodeText: {
      const CVuiDisplay* display = static_cast<CVuiDisplay*>(value.poNode);
      display->path(path, sizeof path);
      // A long path is cut to the record's line.
      const int written = snprintf(out, static_cast<size_t>(size), "[%s %s]",
                                   value.poNode->kind() == kVuiNodeClip ? "clip" : "text", path[0] ? path : "detached");
      // A result of size or more means the text was cut. With the 160-byte buffers used here the
      // characters then fill indexes 0 to 158 and the terminator takes 159, so index 158 becomes
      // the closing bracket.
      if (written >= size) out[size - 2] = ']';
      return;
    }
    default: snprintf(out, static_cast<size_t>(size), "[object]"); return;
  }
}

// ObjectInterface -------------------------------------------------------------------------

bool GFxValue::ObjectInterface::GetMember(void* data, const char* name, GFxValue* value, bool) const {
  // A null node or name leaves value untouched. After this test value is written even if the
  // member was not found, so the answer, not the value, tells whether it exists.
  if (data == nullptr || name == nullptr) return false;
  SVuiValue found;
  const bool bFound = vuiGetMember(valueOf(data), name, found);
  // The texts are built only while records are kept, which spares the other calls the formatting.
  if (vuiHostKeepingRecords()) {
    char self[160], got[160];
    describeNode(nodeOf(data), self, sizeof self);
    vuiFormatValue(found, got, sizeof got);
    recordForNode(nodeOf(data), "GetMember %s %s -> %s", self, name, got);
  }
  SVuiValueBridge::toGFx(found, value);
  return bFound;
}

bool GFxValue::ObjectInterface::SetMember(void* data, const char* name, const GFxValue& value, bool) {
  if (data == nullptr || name == nullptr) return false;
  // Converted once, so the record and the store use the same value. A string of the program goes
  // to the heap of the object that receives it.
  SVuiValue stored = SVuiValueBridge::fromGFx(value, nodeOf(data)->heap());
  if (vuiHostKeepingRecords()) {
    char self[160], text[160];
    describeNode(nodeOf(data), self, sizeof self);
    vuiFormatValue(stored, text, sizeof text);
    recordForNode(nodeOf(data), "SetMember %s %s = %s", self, name, text);
  }
  return vuiSetMember(valueOf(data), name, stored);
}

bool GFxValue::ObjectInterface::Invoke(void* data, GFxValue* result, const char* name, const GFxValue* args,
                                       UPInt argCount, bool) {
  if (data == nullptr || name == nullptr) return false;
  // Recorded ahead of the checks below, so a refused call shows up in the records too.
  if (vuiHostKeepingRecords()) {
    char self[160], list[384];
    describeNode(nodeOf(data), self, sizeof self);
    describeArgs(args, argCount, list, sizeof list);
    recordForNode(nodeOf(data), "Invoke %s.%s(%s)", self, name, list);
  }
  CVuiNode* node = nodeOf(data);
  // The view runs the call and only a display object leads to one, so invoking on a plain object
  // or an array fails here although IsObject let it pass.
  CVuiMovieViewImpl* view = node->isDisplay() ? static_cast<CVuiDisplay*>(node)->m_poView : nullptr;
  // kitArgs has room for kVuiMaxArgs values, so a longer list is refused whole. The result becomes
  // undefined, so that old content cannot pass for an answer.
  if (view == nullptr || argCount > static_cast<UPInt>(kVuiMaxArgs)) {
    if (result) result->SetUndefined();
    return false;
  }
  SVuiValue kitArgs[kVuiMaxArgs];
  for (UPInt i = 0; i < argCount; ++i) kitArgs[i] = SVuiValueBridge::fromGFx(args[i], view->heap());
  SVuiValue answer;
  const bool bCalled = view->programCall(valueOf(data), name, kitArgs, static_cast<int>(argCount), &answer);
  SVuiValueBridge::toGFx(answer, result);
  return bCalled;
}

unsigned GFxValue::ObjectInterface::GetArraySize(void* data) const {
  CVuiNode* node = nodeOf(data);
  return node && node->kind() == kVuiNodeArray ? static_cast<unsigned>(static_cast<CVuiArray*>(node)->size()) : 0;
}

bool GFxValue::ObjectInterface::GetElement(void* data, unsigned index, GFxValue* value) const {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeArray) return false;
  CVuiArray* array = static_cast<CVuiArray*>(node);
  // In an array of 3, index 2 is the last to succeed; index 3 makes value undefined and answers
  // false. A node that is no array leaves value alone.
  if (index >= static_cast<unsigned>(array->size())) {
    if (value) value->SetUndefined();
    return false;
  }
  SVuiValueBridge::toGFx(array->at(static_cast<int>(index)), value);
  return true;
}

bool GFxValue::ObjectInterface::SetElement(void* data, unsigned index, const GFxValue& value) {
  CVuiNode* node = nodeOf(data);
  // The bound is 1048576: that index is still accepted and the next one refused, which also keeps
  // the cast to int in range. Unlike GetElement, this does not compare the index with the array's
  // size.
  if (node == nullptr || node->kind() != kVuiNodeArray || index > (1u << 20)) return false;
  return static_cast<CVuiArray*>(node)->set(static_cast<int>(index), SVuiValueBridge::fromGFx(value, node->heap()));
}

bool GFxValue::ObjectInterface::PushBack(void* data, const GFxValue& value) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeArray) return false;
  SVuiValue stored = SVuiValueBridge::fromGFx(value, node->heap());
  // Recorded before the push, so the size shown for the array does not count the new element.
  if (vuiHostKeepingRecords()) {
    char self[160], text[160];
    describeNode(node, self, sizeof self);
    vuiFormatValue(stored, text, sizeof text);
    recordForNode(node, "PushBack %s %s", self, text);
  }
  return static_cast<CVuiArray*>(node)->push(stored);
}

bool GFxValue::ObjectInterface::RemoveElements(void* data, unsigned index, int count) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeArray) return false;
  CVuiArray* array = static_cast<CVuiArray*>(node);
  // An index equal to the size is allowed and erases nothing, so clearing an empty array succeeds.
  if (index > static_cast<unsigned>(array->size())) return false;
  // With size 5 and index 3, left is 2: a count of -1 or 10 erases both remaining elements, and a
  // count of 1 erases one.
  const int left = array->size() - static_cast<int>(index);
  array->erase(static_cast<int>(index), count < 0 || count > left ? left : count);
  return true;
}

bool GFxValue::ObjectInterface::GetDisplayInfo(void* data, DisplayInfo* info) const {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || !node->isDisplay() || info == nullptr) return false;
  const CVuiDisplay* d = static_cast<CVuiDisplay*>(node);
  // The setters mark their fields as set, so info comes back with all seven flags on. Handing it
  // to SetDisplayInfo unchanged writes all seven again; to change one field, start from a fresh or
  // cleared info.
  info->SetPosition(d->m_fX, d->m_fY);
  info->SetRotation(d->m_fRotation);
  info->SetScale(d->m_fXScale, d->m_fYScale);
  info->SetAlpha(d->m_fAlpha);
  info->SetVisible(d->m_bVisible);
  return true;
}

bool GFxValue::ObjectInterface::SetDisplayInfo(void* data, const DisplayInfo& info) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || !node->isDisplay()) return false;
  CVuiDisplay* d = static_cast<CVuiDisplay*>(node);
  // Shows the numbers as given, ahead of the range test below, so a number that is then ignored
  // appears as well.
  if (vuiHostKeepingRecords()) {
    char self[160], fields[200];
    int at = 0;
    fields[0] = 0;
    // Adds a space before each part but the first. A number printed with %g takes at most 13
    // characters, as in -1.23457e+100, so all seven fields together need at most 130 of the 200
    // bytes.
    auto add = [&](const char* text) { at += snprintf(fields + at, sizeof fields - at, "%s%s", at ? " " : "", text); };
    char part[48];
    if (info.IsFlagSet(DisplayInfo::V_x)) { snprintf(part, sizeof part, "x=%g", info.GetX()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_y)) { snprintf(part, sizeof part, "y=%g", info.GetY()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_rotation)) { snprintf(part, sizeof part, "rotation=%g", info.GetRotation()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_xscale)) { snprintf(part, sizeof part, "xscale=%g", info.GetXScale()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_yscale)) { snprintf(part, sizeof part, "yscale=%g", info.GetYScale()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_alpha)) { snprintf(part, sizeof part, "alpha=%g", info.GetAlpha()); add(part); }
    if (info.IsFlagSet(DisplayInfo::V_visible)) add(info.GetVisible() ? "visible=true" : "visible=false");
    describeNode(node, self, sizeof self);
    recordForNode(node, "SetDisplayInfo %s %s", self, fields);
  }
  // Keeps NaN, infinities and magnitudes of 1.0e7 or more out of the display object. Each field is
  // judged alone and the call still answers true: with x NaN and y 20, only m_fY changes.
  auto finite = [](double v) { return std::isfinite(v) && std::fabs(v) < 1.0e7; };
  if (info.IsFlagSet(DisplayInfo::V_x) && finite(info.GetX())) d->m_fX = static_cast<float>(info.GetX());
  if (info.IsFlagSet(DisplayInfo::V_y) && finite(info.GetY())) d->m_fY = static_cast<float>(info.GetY());
  if (info.IsFlagSet(DisplayInfo::V_rotation) && finite(info.GetRotation()))
    d->m_fRotation = static_cast<float>(info.GetRotation());
  if (info.IsFlagSet(DisplayInfo::V_xscale) && finite(info.GetXScale()))
    d->m_fXScale = static_cast<float>(info.GetXScale());
  if (info.IsFlagSet(DisplayInfo::V_yscale) && finite(info.GetYScale()))
    d->m_fYScale = static_cast<float>(info.GetYScale());
  if (info.IsFlagSet(DisplayInfo::V_alpha) && finite(info.GetAlpha())) d->m_fAlpha = static_cast<float>(info.GetAlpha());
  if (info.IsFlagSet(DisplayInfo::V_visible)) d->m_bVisible = info.GetVisible();
  return true;
}

bool GFxValue::ObjectInterface::GetText(void* data, GFxValue* value, bool) const {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeText) return false;
  SVuiValueBridge::toGFx(SVuiValue::makeNode(static_cast<CVuiText*>(node)->m_poText), value);
  // The caller gets a string even if the field has none. The literal lasts as long as the program,
  // so the value needs no node to keep it alive.
  if (value && value->IsUndefined()) value->SetString("");
  return true;
}

bool GFxValue::ObjectInterface::SetText(void* data, const char* text, bool) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeText) return false;
  if (vuiHostKeepingRecords()) {
    char self[160];
    describeNode(node, self, sizeof self);
    recordForNode(node, "SetText %s \"%s\"", self, text ? text : "");
  }
  // A null text counts as empty, here as in the record.
  return static_cast<CVuiText*>(node)->setText(text ? text : "");
}

bool GFxValue::ObjectInterface::GotoAndPlay(void* data, const char* frame, bool stop) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeClip || frame == nullptr) return false;
  CVuiClip* clip = static_cast<CVuiClip*>(node);
  if (vuiHostKeepingRecords()) {
    char self[160];
    describeNode(node, self, sizeof self);
    recordForNode(node, "%s %s %s", stop ? "GotoAndStop" : "GotoAndPlay", self, frame);
  }
  if (clip->m_poView == nullptr) return false;
  // The label is made into a script value first, so labels and numbers reach programGoto in the
  // same form.
  return clip->m_poView->programGoto(clip, clip->m_poView->makeString(frame), stop);
}

bool GFxValue::ObjectInterface::GotoAndPlay(void* data, unsigned frame, bool stop) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || node->kind() != kVuiNodeClip) return false;
  CVuiClip* clip = static_cast<CVuiClip*>(node);
  if (vuiHostKeepingRecords()) {
    char self[160];
    describeNode(node, self, sizeof self);
    recordForNode(node, "%s %s %u", stop ? "GotoAndStop" : "GotoAndPlay", self, frame);
  }
  if (clip->m_poView == nullptr) return false;
  return clip->m_poView->programGoto(clip, SVuiValue::makeNumber(frame), stop);
}

bool GFxValue::ObjectInterface::GetCxform(void* data, GRenderer::Cxform* cxform) const {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || !node->isDisplay() || cxform == nullptr) return false;
  *cxform = static_cast<CVuiDisplay*>(node)->m_oCxform;
  return true;
}

bool GFxValue::ObjectInterface::SetCxform(void* data, const GRenderer::Cxform& cxform) {
  CVuiNode* node = nodeOf(data);
  if (node == nullptr || !node->isDisplay()) return false;
  // All eight numbers are tested before anything is stored, so one NaN or infinity leaves the old
  // transform whole.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 2; ++j)
      if (!std::isfinite(cxform.M_[i][j])) return false;
  if (vuiHostKeepingRecords()) {
    char self[160];
    describeNode(node, self, sizeof self);
    // Column 0 of the matrix is printed as mult and column 1 as add, row by row, hence the order
    // of the indexes.
    recordForNode(node, "SetCxform %s mult %g %g %g %g add %g %g %g %g", self, cxform.M_[0][0], cxform.M_[1][0],
                  cxform.M_[2][0], cxform.M_[3][0], cxform.M_[0][1], cxform.M_[1][1], cxform.M_[2][1], cxform.M_[3][1]);
  }
  static_cast<CVuiDisplay*>(node)->m_oCxform = cxform;
  return true;
}

bool GFxValue::ObjectInterface::AttachMovie(void* data, GFxValue* movieClip, const char* symbolName,
                                            const char* instanceName, SInt32 depth, const GFxValue* initObject) {
  CVuiNode* node = nodeOf(data);
  // Emptied ahead of the checks, so a failure leaves an undefined value and not an earlier clip.
  if (movieClip) movieClip->SetUndefined();
  if (node == nullptr || node->kind() != kVuiNodeClip || symbolName == nullptr || instanceName == nullptr) return false;
  CVuiClip* holder = static_cast<CVuiClip*>(node);
  if (vuiHostKeepingRecords()) {
    char self[160];
    describeNode(node, self, sizeof self);
    recordForNode(node, "AttachMovie %s %s %s %d", self, symbolName, instanceName, static_cast<int>(depth));
  }
  CVuiMovieViewImpl* view = holder->m_poView;
  if (view == nullptr) return false;
  SVuiValue attached = view->programAttach(holder, symbolName, instanceName, depth);
  if (attached.isUndefined()) return false;
  if (initObject && initObject->IsObject()) {
    // The initial object's members become the new clip's.
    const CVuiNode* init = SVuiValueBridge::node(*initObject);
    // IsObject lets arrays and display objects through as well. Only a plain object's members are
    // copied; the others are ignored and the attach still succeeds.
    if (init->kind() == kVuiNodeObject) {
      const CVuiObject* members = static_cast<const CVuiObject*>(init);
      for (int i = 0; i < members->memberCount(); ++i)
        vuiSetMember(attached, members->member(i).poName->text(), members->member(i).oValue);
    }
  }
  SVuiValueBridge::toGFx(attached, movieClip);
  return true;
}
