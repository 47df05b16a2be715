/*
 * Binds the array classes to the script machine. Each initClass declares a class under its script
 * name and byte size, then exports its methods, each paired with the proxy that runs it. A proxy
 * wraps the raw argument block, takes the array out of it, calls the inline method of the header
 * and writes back a result if there is one. The proxies do no range checks themselves: the
 * header's getSize and isIndexValid decide what an index or a size may be.
 */
#include "game/flow/ScriptArray.h"

#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

void CScriptArrayBase::initClass() {
  // A null parent makes this the root, so setSize and getSize are exported here once and the three
  // element classes name this class as their parent.
  OstrelVirtualMachine::exportClass("CScriptArrayBase", nullptr, static_cast<int>(sizeof(CScriptArrayBase)));
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayBase", "void setSize(int nSize)",
                                             CScriptArrayBase_setSize_proxy);
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayBase", "int getSize()", CScriptArrayBase_getSize_proxy);
}

void CScriptArrayFloat::initClass() {
  // The size covers the base words and the elements: 8 + 512 * 4 = 2056 bytes.
  OstrelVirtualMachine::exportClass("CScriptArrayFloat", "CScriptArrayBase",
                                    static_cast<int>(sizeof(CScriptArrayFloat)));
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayFloat", "float getValue(int nIndex)",
                                             CScriptArrayFloat_getValue_proxy);
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayFloat", "void setValue(int nIndex, float fValue)",
                                             CScriptArrayFloat_setValue_proxy);
}

void CScriptArrayInt::initClass() {
  OstrelVirtualMachine::exportClass("CScriptArrayInt", "CScriptArrayBase", static_cast<int>(sizeof(CScriptArrayInt)));
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayInt", "int getValue(int nIndex)",
                                             CScriptArrayInt_getValue_proxy);
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayInt", "void setValue(int nIndex, int nValue)",
                                             CScriptArrayInt_setValue_proxy);
}

void CScriptArrayVector::initClass() {
  // A vector takes three floats, so the size is 8 + 512 * 12 = 6152 bytes.
  OstrelVirtualMachine::exportClass("CScriptArrayVector", "CScriptArrayBase",
                                    static_cast<int>(sizeof(CScriptArrayVector)));
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayVector", "Vector getValue(int nIndex)",
                                             CScriptArrayVector_getValue_proxy);
  OstrelVirtualMachine::exportNativeFunction("CScriptArrayVector", "void setValue(int nIndex, Vector vecValue)",
                                             CScriptArrayVector_setValue_proxy);
}

// Blocks: the result slot first when there is one, then the array, then the arguments.

void CScriptArrayBase_setSize_proxy(void* block) {
  // With no result the array comes first at offset 0 and the size follows one word later at 4.
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayBase>(0, "CScriptArrayBase", "setSize"))
    array->setSize(args.integer(4));
}

void CScriptArrayBase_getSize_proxy(void* block) {
  // The int result takes bytes 0 to 3, which moves the array to offset 4.
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayBase>(4, "CScriptArrayBase", "getSize"))
    args.setWord(0, static_cast<uint32_t>(array->getSize()));
}

void CScriptArrayFloat_getValue_proxy(void* block) {
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayFloat>(4, "CScriptArrayFloat", "getValue"))
    args.setNumber(0, array->getValue(args.integer(8)));
}

void CScriptArrayFloat_setValue_proxy(void* block) {
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayFloat>(0, "CScriptArrayFloat", "setValue"))
    array->setValue(args.integer(4), args.number(8));
}

void CScriptArrayInt_getValue_proxy(void* block) {
  // The cast keeps the bits of a negative value: -1 is stored as 0xFFFFFFFF.
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayInt>(4, "CScriptArrayInt", "getValue"))
    args.setWord(0, static_cast<uint32_t>(array->getValue(args.integer(8))));
}

void CScriptArrayInt_setValue_proxy(void* block) {
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayInt>(0, "CScriptArrayInt", "setValue"))
    array->setValue(args.integer(4), args.integer(8));
}

void CScriptArrayVector_getValue_proxy(void* block) {
  // The vector result fills bytes 0 to 11, so the array is at 12 and the index at 16.
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayVector>(12, "CScriptArrayVector", "getValue"))
    args.setVector(0, array->getValue(args.integer(16)));
}

void CScriptArrayVector_setValue_proxy(void* block) {
  // The index at 4 is one word, so the vector fills bytes 8 to 19.
  COstrelArguments args(block);
  if (auto* array = args.thisObject<CScriptArrayVector>(0, "CScriptArrayVector", "setValue"))
    array->setValue(args.integer(4), args.vector(8));
}
