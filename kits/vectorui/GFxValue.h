// A value of a movie's script: undefined, null, a bool, a number, a string or an object
// (a plain object, an array, or a display object: a clip or a text field).
//
// A value that holds an object (or a string the kit made) keeps the kit object alive by
// reference; copying a value shares it, and destroying or reassigning the value lets go.
// Values must be gone before GSystem::Destroy: one still alive then is reported and
// emptied. A string set by the program is not copied: the program keeps it alive while
// the value holds it; the kit copies it when it stores it in a movie.
//
// The object operations work on object values only and answer false otherwise.
#pragma once

#include "kits/vectorui/GRendererWii.h"
#include "kits/vectorui/GTypes.h"

class CVuiNode;
struct SVuiValueBridge;

class GFxValue {
 public:
  enum ValueType {
    VT_Undefined = 0,
    VT_Null,
    VT_Boolean,
    VT_Number,
    VT_String,
    VT_Object,
    VT_Array,
    VT_DisplayObject,
  };

  // What GetDisplayInfo reads and SetDisplayInfo changes of a display object: only the
  // fields that were set are changed. Rotation in degrees; scales and alpha in percent.
  class DisplayInfo {
   public:
    enum Flags { V_x = 1, V_y = 2, V_rotation = 4, V_xscale = 8, V_yscale = 16, V_alpha = 32, V_visible = 64 };
    DisplayInfo() : mX(0), mY(0), mRotation(0), mXScale(100), mYScale(100), mAlpha(100), mVisible(true), mVarsSet(0) {}
    explicit DisplayInfo(bool visible) : DisplayInfo() { SetVisible(visible); }
    void Clear() { mVarsSet = 0; }
    void SetX(double x) { mX = x; mVarsSet |= V_x; }
    void SetY(double y) { mY = y; mVarsSet |= V_y; }
    void SetPosition(double x, double y) { SetX(x); SetY(y); }
    void SetRotation(double degrees) { mRotation = degrees; mVarsSet |= V_rotation; }
    void SetXScale(double percent) { mXScale = percent; mVarsSet |= V_xscale; }
    void SetYScale(double percent) { mYScale = percent; mVarsSet |= V_yscale; }
    void SetScale(double x, double y) { SetXScale(x); SetYScale(y); }
    void SetAlpha(double percent) { mAlpha = percent; mVarsSet |= V_alpha; }
    void SetVisible(bool visible) { mVisible = visible; mVarsSet |= V_visible; }
    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetRotation() const { return mRotation; }
    double GetXScale() const { return mXScale; }
    double GetYScale() const { return mYScale; }
    double GetAlpha() const { return mAlpha; }
    bool GetVisible() const { return mVisible; }
    bool IsFlagSet(unsigned flag) const { return (mVarsSet & flag) != 0; }
    unsigned GetFlags() const { return mVarsSet; }

   private:
    double mX, mY, mRotation, mXScale, mYScale, mAlpha;
    bool mVisible;
    unsigned mVarsSet;
  };

  // The operations on an object value's kit object (data): what GFxValue's object
  // operations call. One interface serves every movie.
  class ObjectInterface {
   public:
    bool GetMember(void* data, const char* name, GFxValue* value, bool isDisplayObject) const;
    bool SetMember(void* data, const char* name, const GFxValue& value, bool isDisplayObject);
    bool Invoke(void* data, GFxValue* result, const char* name, const GFxValue* args, UPInt argCount,
                bool isDisplayObject);
    unsigned GetArraySize(void* data) const;
    bool GetElement(void* data, unsigned index, GFxValue* value) const;
    bool SetElement(void* data, unsigned index, const GFxValue& value);
    bool PushBack(void* data, const GFxValue& value);
    // From index, count elements (-1: all to the end).
    bool RemoveElements(void* data, unsigned index, int count);
    bool GetDisplayInfo(void* data, DisplayInfo* info) const;
    bool SetDisplayInfo(void* data, const DisplayInfo& info);
    bool GetText(void* data, GFxValue* value, bool isHtml) const;
    bool SetText(void* data, const char* text, bool isHtml);
    // Goes to a frame label, or a frame number from 1, and plays on or stops there.
    bool GotoAndPlay(void* data, const char* frame, bool stop);
    bool GotoAndPlay(void* data, unsigned frame, bool stop);
    bool GetCxform(void* data, GRenderer::Cxform* cxform) const;
    bool SetCxform(void* data, const GRenderer::Cxform& cxform);
    // A new clip of a library symbol of the clip's movie as its child; depth -1 puts it
    // above the others.
    bool AttachMovie(void* data, GFxValue* movieClip, const char* symbolName, const char* instanceName, SInt32 depth,
                     const GFxValue* initObject);
  };

  GFxValue();
  explicit GFxValue(ValueType type);
  GFxValue(double number);
  GFxValue(int number);
  GFxValue(unsigned number);
  GFxValue(bool value);
  GFxValue(const char* text);
  GFxValue(const GFxValue& other);
  ~GFxValue();
  GFxValue& operator=(const GFxValue& other);
  // Same kind and same content (objects: the same object).
  bool operator==(const GFxValue& other) const;
  bool operator!=(const GFxValue& other) const { return !(*this == other); }

  ValueType GetType() const { return m_eType; }
  bool IsUndefined() const { return m_eType == VT_Undefined; }
  bool IsNull() const { return m_eType == VT_Null; }
  bool IsBool() const { return m_eType == VT_Boolean; }
  bool IsNumber() const { return m_eType == VT_Number; }
  bool IsString() const { return m_eType == VT_String; }
  bool IsObject() const { return m_eType >= VT_Object; }
  bool IsArray() const { return m_eType == VT_Array; }
  bool IsDisplayObject() const { return m_eType == VT_DisplayObject; }

  bool GetBool() const { return m_eType == VT_Boolean && m_bValue; }
  double GetNumber() const { return m_eType == VT_Number ? m_fValue : 0.0; }
  // The characters; "" for a value that is not a string.
  const char* GetString() const { return m_eType == VT_String && m_szValue ? m_szValue : ""; }

  void SetUndefined();
  void SetNull();
  void SetBoolean(bool value);
  void SetNumber(double number);
  void SetString(const char* text);

  bool GetMember(const char* name, GFxValue* value) const;
  bool SetMember(const char* name, const GFxValue& value);
  bool Invoke(const char* name, GFxValue* result, const GFxValue* args, UPInt argCount);
  bool Invoke(const char* name, GFxValue* result = nullptr) { return Invoke(name, result, nullptr, 0); }
  unsigned GetArraySize() const;
  bool GetElement(unsigned index, GFxValue* value) const;
  bool SetElement(unsigned index, const GFxValue& value);
  bool PushBack(const GFxValue& value);
  bool RemoveElements(unsigned index, int count = -1);
  bool ClearElements() { return RemoveElements(0, -1); }
  bool GetDisplayInfo(DisplayInfo* info) const;
  bool SetDisplayInfo(const DisplayInfo& info);
  bool GetText(GFxValue* value) const;
  bool SetText(const char* text);
  bool SetTextHTML(const char* text);
  bool GotoAndPlay(const char* frame);
  bool GotoAndStop(const char* frame);
  bool GotoAndPlay(unsigned frame);
  bool GotoAndStop(unsigned frame);
  bool GetCxform(GRenderer::Cxform* cxform) const;
  bool SetCxform(const GRenderer::Cxform& cxform);
  bool AttachMovie(GFxValue* movieClip, const char* symbolName, const char* instanceName, SInt32 depth = -1,
                   const GFxValue* initObject = nullptr);

  static ObjectInterface* GetObjectInterface();

 private:
  friend class GSystem;
  friend struct SVuiValueBridge;

  // Empties every value that still holds a kit object, one report line each (GSystem).
  static void releaseAllLive();
  void hold(CVuiNode* node);
  void letGo();

  ValueType m_eType;
  bool m_bValue;
  double m_fValue;
  const char* m_szValue;
  CVuiNode* m_poNode;  // the kit object held, or null
  GFxValue* m_poPrevLive;
  GFxValue* m_poNextLive;
};
