// The kit's script: paths, members, methods and the functions movies are made of.
#include "kits/vectorui/VuiMovie.h"

#include "kits/vectorui/VuiHostRecords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs the functions stored in a movie's data and resolves the paths and member names they use.
// callMethod looks a name up on a clip and hands a movie function to runFunction, which builds a
// CVuiScriptRun; that run evaluates operands, acts on the view and may come back into callMethod.
// Call depth and the action budget live in the view, so nested runs share them. Load actions are
// queued rather than carried out on the spot, and calls to the host leave through callExternal.
// Dotted paths, from operands and from invokePath, are walked one part at a time with
// vuiGetMember.
const int kVuiPathPartBytes = 128;

// A member name from a value: a string as it is, a number as an integer when it is one.
void vuiNameOf(const SVuiValue& value, char* out, int size) {
  if (value.eKind == SVuiValue::kNumber) {
    const double v = value.fValue;
    // 3.0 becomes "3" and so can index an array, while 2.5 stays "2.5". The bound of 1.0e9 keeps
    // the cast within int; larger values and NaN take the %g form.
    if (std::floor(v) == v && std::fabs(v) < 1.0e9) snprintf(out, static_cast<size_t>(size), "%d", static_cast<int>(v));
    else snprintf(out, static_cast<size_t>(size), "%g", v);
    return;
  }
  // A value that is neither number nor string gives an empty name, which vuiSetMember refuses. A
  // name too long for the buffer is cut, whereas resolvePath gives up on such a part.
  snprintf(out, static_cast<size_t>(size), "%s", value.string());
}

// An array element index from a member name, or -1.
int vuiIndexOf(const char* name) {
  if (name[0] == 0) return -1;
  char* end = nullptr;
  const long v = std::strtol(name, &end, 10);
  // The whole name must be digits to the end: "12" gives 12, "12a" gives -1. The cap of 1 << 20
  // (1048576) limits how far a single assignment can grow an array.
  return *end == 0 && v >= 0 && v <= (1 << 20) ? static_cast<int>(v) : -1;
}

// Indexed by an action's eOpcode for the messages of fail, so the order must follow the opcode
// enum. The array takes its size from kVuiOpcodeCount, so an opcode added without a name here
// would leave a null entry.
const char* const kVuiOpcodeNames[kVuiOpcodeCount] = {
    "loadLevel", "loadObject", "pushMovie", "popChild", "remove", "attach", "gotoPlay", "gotoStop",
    "setMember", "callMethod", "callExternal", "newObject", "newArray", "append", "returnValue",
};

}  // namespace

bool vuiGetMember(const SVuiValue& object, const char* name, SVuiValue& out) {
  // Cleared before object is read, so out must not be the same variable as object: the reset would
  // wipe the value being looked into.
  out = SVuiValue();
  if (name == nullptr || !object.isObject()) return false;
  CVuiNode* node = object.poNode;
  if (node->kind() == kVuiNodeArray) {
    const CVuiArray* array = static_cast<CVuiArray*>(node);
    if (std::strcmp(name, "length") == 0) {
      out = SVuiValue::makeNumber(array->size());
      return true;
    }
    const int index = vuiIndexOf(name);
    if (index < 0 || index >= array->size()) return false;
    out = array->at(index);
    return true;
  }
  if (node->isDisplay()) {
    const CVuiDisplay* display = static_cast<CVuiDisplay*>(node);
    // Lookup order on a display object is built-in property, then child clip or text, then plain
    // member. A child therefore hides a member of the same name.
    if (display->getProperty(name, out)) return true;
    if (node->kind() == kVuiNodeClip) {
      CVuiDisplay* child = static_cast<CVuiClip*>(node)->findChild(name);
      if (child != nullptr) {
        out = SVuiValue::makeNode(child);
        return true;
      }
    }
  }
  const CVuiObject* members = object.object();
  if (members == nullptr) return false;
  const SVuiValue* found = members->findMember(name);
  if (found == nullptr) return false;
  out = *found;
  return true;
}

bool vuiSetMember(const SVuiValue& object, const char* name, const SVuiValue& value) {
  if (name == nullptr || name[0] == 0 || !object.isObject()) return false;
  CVuiNode* node = object.poNode;
  if (node->kind() == kVuiNodeArray) {
    CVuiArray* array = static_cast<CVuiArray*>(node);
    if (std::strcmp(name, "length") == 0) {
      const double length = value.toNumber();
      // Written as a negated range so that NaN, which fails both comparisons, is refused before
      // the cast to int.
      if (!(length >= 0.0 && length <= (1 << 20))) return false;
      const int n = static_cast<int>(length);
      if (n < array->size()) array->erase(n, array->size() - n);
      else if (n > array->size()) return array->set(n - 1, SVuiValue());
      return true;
    }
    const int index = vuiIndexOf(name);
    return index >= 0 && array->set(index, value);
  }
  // A built-in property takes the value first; other names become plain members. Children are not
  // considered, so a member stored under a child's name is kept but reading that name still finds
  // the child.
  if (node->isDisplay() && static_cast<CVuiDisplay*>(node)->setProperty(name, value)) return true;
  CVuiObject* members = object.object();
  return members != nullptr && members->setMember(name, value);
}

// Walks the path from left to right, keeping the value reached so far in current. Special names
// count only in the first part; any other first part is looked up on the context clip, or on the
// root of level 0 when there is none.
SVuiValue CVuiMovieViewImpl::resolvePath(CVuiClip* context, const char* path) const {
  if (path == nullptr) return SVuiValue();
  SVuiValue current;
  bool bFirst = true;
  const char* at = path;
  while (true) {
    const char* dot = std::strchr(at, '.');
    const size_t length = dot ? static_cast<size_t>(dot - at) : std::strlen(at);
    // An empty part ends the walk as undefined, which covers "", "a..b" and a trailing dot as in
    // "a.". A part may have at most 127 characters, leaving a byte for the terminator.
    if (length == 0 || length >= static_cast<size_t>(kVuiPathPartBytes)) return SVuiValue();
    char part[kVuiPathPartBytes];
    std::memcpy(part, at, length);
    part[length] = 0;
    if (bFirst) {
      bFirst = false;
      if (std::strcmp(part, "_root") == 0) {
        // "_level12" passes "12" to vuiIndexOf and selects level 12. A bare "_level" gives -1
        // there and is looked up as an ordinary member.
        current = SVuiValue::makeNode(levelRoot(0));
      } else if (std::strncmp(part, "_level", 6) == 0 && vuiIndexOf(part + 6) >= 0) {
        current = SVuiValue::makeNode(levelRoot(vuiIndexOf(part + 6)));
      } else if (std::strcmp(part, "this") == 0) {
        current = SVuiValue::makeNode(context ? context : levelRoot(0));
      } else {
        SVuiValue start = SVuiValue::makeNode(context ? context : levelRoot(0));
        vuiGetMember(start, part, current);
      }
    } else {
      // A separate variable is needed because vuiGetMember clears its output before reading the
      // object; passing current for both would lose it.
      SVuiValue next;
      vuiGetMember(current, part, next);
      current = next;
    }
    if (current.isUndefined() || dot == nullptr) return current;
    at = dot + 1;
  }
}

// One run of a function: its arguments, registers and result, and the clip it runs on.
class CVuiScriptRun {
 public:
  // self must not be null, and function must belong to the data of self's movie, since its indexes
  // are read from there. m_oSelf holds a reference, so the clip outlives the run even if an action
  // removes it from the tree.
  CVuiScriptRun(CVuiMovieViewImpl& view, CVuiClip* self, const SVuiFunctionDef& function, const SVuiValue* args,
                int argCount)
      : m_oView(view), m_oSelf(SVuiValue::makeNode(self)), m_poSelf(self), m_oData(self->m_poMovie->data()),
        m_oFunction(function), m_nArgs(argCount) {
    for (int i = 0; i < argCount && i < kVuiMaxArgs; ++i) m_aoArgs[i] = args[i];
  }

  void execute() {
    for (int i = 0; i < m_oFunction.nActions; ++i) {
      // Each action costs one unit of the budget. When it runs out the function stops where it is,
      // and since the count is shared, its callers stop at their next action too.
      if (!m_oView.budgetLeft()) return;
      const SVuiActionDef& action = m_oData.aActions[m_oFunction.nFirstAction + i];
      if (act(action)) return;
    }
  }

  SVuiValue m_oResult;

 private:
  SVuiValue operand(const SVuiActionDef& action, int n) const {
    // Two steps: entry nFirstOperand + n of aActionOperands gives the index into aOperands. An
    // operand the action does not have reads as undefined, which is how optional trailing operands
    // work.
    return n < action.nOperands ? eval(m_oData.aActionOperands[action.nFirstOperand + n]) : SVuiValue();
  }

  // Evaluates afresh at each use, so a path sees the tree as the earlier actions left it, and a
  // string operand makes a new string each time.
  SVuiValue eval(int index) const {
    const SVuiOperand& op = m_oData.aOperands[index];
    switch (op.eKind) {
      case kVuiOperandNull: return SVuiValue::makeNull();
      case kVuiOperandFalse: return SVuiValue::makeBool(false);
      case kVuiOperandTrue: return SVuiValue::makeBool(true);
      case kVuiOperandNumber: return SVuiValue::makeNumber(op.fNumber);
      case kVuiOperandString: return m_oView.makeString(m_oData.string(op.nIndex));
      case kVuiOperandArg: return op.nSmall < m_nArgs ? m_aoArgs[op.nSmall] : SVuiValue();
      case kVuiOperandRegister: return m_aoRegisters[op.nSmall];
      case kVuiOperandPath: return m_oView.resolvePath(m_poSelf, m_oData.string(op.nIndex));
      case kVuiOperandThis: return m_oSelf;
      case kVuiOperandBitmap: {
        CVuiBitmap* bitmap = new (m_oView.heap()) CVuiBitmap(m_oView.GetSerial(), m_poSelf->m_poMovie, op.nIndex);
        SVuiValue v = SVuiValue::makeNode(bitmap);
        // makeNode took its own reference, so the one from creation is given back and the returned
        // value becomes the sole owner.
        if (bitmap) bitmap->Release();
        return v;
      }
      case kVuiOperandMember: {
        // Both sides are operand indexes themselves, so member operands nest: the left one may be
        // another member lookup, and the right one a register holding the name or array index.
        SVuiValue object = eval(op.nLeft);
        char name[kVuiPathPartBytes];
        vuiNameOf(eval(op.nRight), name, sizeof name);
        SVuiValue out;
        vuiGetMember(object, name, out);
        return out;
      }
      default: return SVuiValue();
    }
  }

  // Only reports. The actions that call it still return false from act, so the function goes on
  // with its next action.
  void fail(const SVuiActionDef& action, const char* why) {
    m_oView.logf("%s: function '%s', action %s: %s", m_oView.movie()->GetFileURL(), m_oData.string(m_oFunction.nName),
                 kVuiOpcodeNames[action.eOpcode], why);
  }

  // Runs one action; true when the function ends with it.
  bool act(const SVuiActionDef& action) {
    switch (action.eOpcode) {
      case kVuiOpLoadLevel:
      case kVuiOpLoadObject:
      case kVuiOpPushMovie: load(action); return false;
      case kVuiOpPopChild: {
        CVuiClip* holder = operand(action, 0).clip();
        CVuiDisplay* top = holder ? holder->topChild() : nullptr;
        if (top == nullptr) fail(action, "no clip to pop");
        else m_oView.removeDisplay(top);
        return false;
      }
      case kVuiOpRemove: {
        // Held in a local value so that the display object stays alive through its own removal.
        SVuiValue target = operand(action, 0);
        // Removing what is not there (a dependency that never loaded) is nothing to do, as
        // in the player the menus were written for; a value that is there and no display
        // object is still a fault of the movie.
        if (target.isUndefined()) return false;
        if (target.display() == nullptr) fail(action, "not a display object");
        else if (!m_oView.removeDisplay(target.display())) fail(action, "cannot be removed");
        return false;
      }
      case kVuiOpAttach: {
        CVuiClip* holder = operand(action, 0).clip();
        SVuiValue symbol = operand(action, 1);
        SVuiValue name = operand(action, 2);
        const double depth = operand(action, 3).toNumber();
        // The negated test also refuses a NaN depth, and the bound keeps the later cast in range.
        // The cast drops the fraction: 2.9 becomes depth 2.
        if (holder == nullptr || !symbol.isString() || !name.isString() || !(std::fabs(depth) < 1.0e6)) {
          fail(action, "needs a clip, a symbol, a name and a depth");
          return false;
        }
        // The symbol is sought in the movie of the running clip, not in the holder's; attachMovie
        // in callMethod uses the target clip's movie instead.
        SVuiValue made = m_oView.attach(holder, m_poSelf->m_poMovie, symbol.string(), name.string(),
                                        static_cast<SInt32>(depth));
        if (made.isUndefined()) fail(action, "no such symbol, or no room");
        // The fifth operand is an optional register for the new object. A failed attach stores
        // undefined over its old content, while the early return above leaves it alone.
        if (action.nOperands == 5) store(action, 4, made);
        return false;
      }
      case kVuiOpGotoPlay:
      case kVuiOpGotoStop: {
        CVuiClip* target = operand(action, 0).clip();
        if (target == nullptr) fail(action, "not a clip");
        else if (!m_oView.gotoFrame(target, operand(action, 1), action.eOpcode == kVuiOpGotoStop))
          fail(action, "no such frame");
        return false;
      }
      case kVuiOpSetMember: {
        char name[kVuiPathPartBytes];
        vuiNameOf(operand(action, 1), name, sizeof name);
        if (!vuiSetMember(operand(action, 0), name, operand(action, 2))) fail(action, "cannot set the member");
        return false;
      }
      case kVuiOpCallMethod: {
        SVuiValue target = operand(action, 0);
        char name[kVuiPathPartBytes];
        vuiNameOf(operand(action, 1), name, sizeof name);
        SVuiValue args[kVuiMaxArgs];
        const int count = action.nOperands - 2;
        for (int i = 0; i < count; ++i) args[i] = operand(action, i + 2);
        // The result is dropped. A movie function called this way goes through runFunction again,
        // one level deeper and on the same action budget.
        if (!m_oView.callMethod(target, name, args, count, nullptr)) fail(action, "no such method");
        return false;
      }
      case kVuiOpCallExternal: {
        SVuiValue name = operand(action, 0);
        SVuiValue args[kVuiMaxArgs];
        const int count = action.nOperands - 1;
        for (int i = 0; i < count; ++i) args[i] = operand(action, i + 1);
        if (!name.isString()) fail(action, "the name is not a string");
        else m_oView.callExternal(name.string(), args, count);
        return false;
      }
      case kVuiOpNewObject:
      case kVuiOpNewArray: {
        SVuiValue made = action.eOpcode == kVuiOpNewObject ? m_oView.newObject() : m_oView.newArray();
        if (made.isUndefined()) fail(action, "no room");
        // Stored even when creation failed, so the register then reads as undefined and not as an
        // earlier object.
        store(action, 0, made);
        return false;
      }
      case kVuiOpAppend: {
        // The temporary value is released at the end of this line; the pointer stays good because
        // the argument, register or member it was read from still holds the array.
        CVuiArray* array = operand(action, 0).array();
        if (array == nullptr) fail(action, "not an array");
        else if (!array->push(operand(action, 1))) fail(action, "no room");
        return false;
      }
      // The one action that ends a function early. A function that runs to its end without it
      // leaves m_oResult undefined.
      case kVuiOpReturnValue: m_oResult = operand(action, 0); return true;
      default: return false;
    }
  }

  // The reader made sure the operand is a register.
  void store(const SVuiActionDef& action, int n, const SVuiValue& value) {
    const SVuiOperand& op = m_oData.aOperands[m_oData.aActionOperands[action.nFirstOperand + n]];
    m_aoRegisters[op.nSmall] = value;
  }

  // Builds a request and queues it. Its operands are evaluated now, so later changes to registers
  // or paths do not affect it, and the references in the request keep the context and holder alive
  // meanwhile. Operand order: pushMovie has holder, file; loadLevel has file, level; loadObject
  // has file, holder, name.
  void load(const SVuiActionDef& action) {
    SVuiLoadRequest request;
    request.eOpcode = action.eOpcode;
    request.nLevel = 0;
    request.oContext = m_oSelf;
    int next = 0;
    if (action.eOpcode == kVuiOpPushMovie) {
      request.oHolder = operand(action, 0);
      request.oFile = operand(action, 1);
      next = 2;
    } else {
      request.oFile = operand(action, 0);
      if (action.eOpcode == kVuiOpLoadLevel) {
        const double level = operand(action, 1).toNumber();
        if (!(level >= 0.0 && level <= 9999.0)) {
          fail(action, "level out of range");
          return;
        }
        request.nLevel = static_cast<int>(level);
        next = 2;
      } else {
        request.oHolder = operand(action, 1);
        request.oName = operand(action, 2);
        next = 3;
        if (!request.oName.isString() || request.oName.string()[0] == 0) {
          fail(action, "needs a name");
          return;
        }
      }
    }
    if (!request.oFile.isString() || (action.eOpcode != kVuiOpLoadLevel && request.oHolder.clip() == nullptr)) {
      fail(action, "needs a file name and a clip");
      return;
    }
    // next is the first index after the fixed operands: 2 for pushMovie and loadLevel, 3 for
    // loadObject. Either of these two may be absent and is then undefined.
    request.oThen = operand(action, next);
    request.oElse = operand(action, next + 1);
    if (!m_oView.queueLoad(request)) fail(action, "too many loads pending");
  }

  CVuiMovieViewImpl& m_oView;
  SVuiValue m_oSelf;
  CVuiClip* m_poSelf;
  const CVuiMovieData& m_oData;
  const SVuiFunctionDef& m_oFunction;
  SVuiValue m_aoArgs[kVuiMaxArgs];
  int m_nArgs;
  // Fresh for each run and undefined until stored to, so a function that calls itself does not
  // disturb its caller's registers.
  SVuiValue m_aoRegisters[kVuiMaxRegisters];
};

// Returns false only when the nesting limit refuses the run; a function cut short by the budget
// still counts as run. On refusal, result is left untouched.
bool CVuiMovieViewImpl::runFunction(CVuiClip* self, const SVuiFunctionDef& function, const SVuiValue* args,
                                    int argCount, SVuiValue* result) {
  if (m_nCallDepth >= kMaxCallDepth) {
    logf("%s: calls nested deeper than %d; '%s' not run", m_poMovie->GetFileURL(), kMaxCallDepth,
         self->m_poMovie->data().string(function.nName));
    return false;
  }
  CVuiScriptRun run(*this, self, function, args, argCount);
  ++m_nCallDepth;
  run.execute();
  --m_nCallDepth;
  if (result) *result = run.m_oResult;
  return true;
}

// Not a plain query: a true answer uses up one action. With one left, the first call returns true
// and the next returns false. The flag keeps the message from being repeated for each run that
// then stops.
bool CVuiMovieViewImpl::budgetLeft() {
  if (m_nActionsLeft > 0) {
    --m_nActionsLeft;
    return true;
  }
  if (!m_bBudgetReported) {
    m_bBudgetReported = true;
    logf("%s: more than %d actions in one call; the rest is not run", m_poMovie->GetFileURL(), kActionBudget);
  }
  return false;
}

bool CVuiMovieViewImpl::callMethod(const SVuiValue& target, const char* name, const SVuiValue* args, int argCount,
                                   SVuiValue* result) {
  // Cleared before target and args are read, so result must not point at either of them.
  if (result) *result = SVuiValue();
  if (name == nullptr) return false;
  CVuiClip* clip = target.clip();
  if (clip != nullptr) {
    // The movie's own functions come first, then component methods, then the built-in names below,
    // so a movie can define its own "play" and replace the built-in one.
    const SVuiFunctionDef* function = clip->m_poMovie->data().findFunction(clip->def(), name);
    if (function != nullptr) {
      // A run refused (calls nested too deep) has been reported where it was refused.
      runFunction(clip, *function, args, argCount, result);
      return true;
    }
    if (vuiComponentMethod(*this, *clip, name, args, argCount, result)) return true;
    if (std::strcmp(name, "gotoAndPlay") == 0 || std::strcmp(name, "gotoAndStop") == 0)
      return argCount >= 1 && gotoFrame(clip, args[0], name[6] == 'S');
    if (std::strcmp(name, "play") == 0 || std::strcmp(name, "stop") == 0) {
      // The second letter tells the two names apart: 'l' in "play", 't' in "stop".
      clip->m_bPlaying = name[1] == 'l';
      return true;
    }
    if (std::strcmp(name, "removeMovieClip") == 0) return removeDisplay(clip);
    if (std::strcmp(name, "localToGlobal") == 0) return argCount >= 1 && vuiLocalToGlobal(*clip, args[0]);
    if (std::strcmp(name, "getNextHighestDepth") == 0) {
      // topDepth gives -1 for a clip without children, so the first free depth is 0; with a top
      // child at depth 7 it is 8.
      if (result) *result = SVuiValue::makeNumber(clip->topDepth() + 1);
      return true;
    }
    if (std::strcmp(name, "attachMovie") == 0 && argCount >= 3 && args[0].isString() && args[1].isString()) {
      const double depth = args[2].toNumber();
      SVuiValue made = attach(clip, clip->m_poMovie, args[0].string(), args[1].string(),
                              std::fabs(depth) < 1.0e6 ? static_cast<SInt32>(depth) : -1);
      if (result) *result = made;
      return !made.isUndefined();
    }
    return false;
  }
  CVuiText* text = target.text();
  if (text != nullptr && std::strcmp(name, "setImageSubstitutions") == 0) {
    // Shares the array instead of copying it, so later changes to its elements show here as well.
    // Anything but an array clears the substitutions.
    text->m_oSubstitutions = argCount >= 1 && args[0].array() ? args[0] : SVuiValue();
    return true;
  }
  return false;
}

SVuiValue CVuiMovieViewImpl::resolveOwner(const char* path, const char** member) const {
  // Splits at the last dot: "_root.menu.open" gives the owner "_root.menu" and the member "open".
  // member points into path, so it is valid only as long as path is.
  const char* dot = std::strrchr(path, '.');
  *member = dot ? dot + 1 : path;
  if (dot == nullptr) return SVuiValue::makeNode(levelRoot(0));
  const size_t length = static_cast<size_t>(dot - path);
  if (length >= 256) return SVuiValue();
  char objectPath[256];
  std::memcpy(objectPath, path, length);
  objectPath[length] = 0;
  return resolvePath(nullptr, objectPath);
}

bool CVuiMovieViewImpl::invokePath(const char* path, const SVuiValue* args, int argCount, SVuiValue* result) {
  if (path == nullptr) return false;
  const char* method = path;
  SVuiValue target = resolveOwner(path, &method);
  // An owner that was not found arrives as undefined, has no methods, and so ends in the same
  // message as an unknown name.
  if (!callMethod(target, method, args, argCount, result)) {
    logf("%s: Invoke of '%s': no such method", m_poMovie->GetFileURL(), path);
    return false;
  }
  return true;
}

void CVuiMovieViewImpl::callExternal(const char* name, const SVuiValue* args, int argCount) {
  // Recorded before the handler is looked at, so the call shows up in the records even when no
  // handler is set.
  if (vuiHostKeepingRecords()) {
    char list[512];
    int at = 0;
    list[0] = 0;
    for (int i = 0; i < argCount && at < static_cast<int>(sizeof list); ++i) {
      char one[160];
      vuiFormatValue(args[i], one, sizeof one);
      // snprintf returns the length it wanted, so at can pass the buffer's size: from 500, a
      // further 22 characters give 522, the loop ends, and list holds the first 511 characters.
      at += snprintf(list + at, sizeof list - static_cast<size_t>(at), "%s%s", i ? ", " : "", one);
    }
    recordf("Callback %s(%s)", name, list);
  }
  if (m_poExternal == nullptr) return;
  GFxValue values[kVuiMaxArgs];
  for (int i = 0; i < argCount && i < kVuiMaxArgs; ++i) SVuiValueBridge::toGFx(args[i], &values[i]);
  m_poExternal->Callback(this, name, values, static_cast<unsigned>(argCount));
}
