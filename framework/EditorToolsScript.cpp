// The editor tools as scripts see them: three queue natives on the global object.
#include "framework/EditorTools.h"

#include "core/String.h"
#include "framework/GlobalVarTable.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdint>
#include <cstring>

bool CEditorTools::renderQueuedRenderCallsFlag = false;
bool CEditorTools::renderRedTextFlag = true;
bool CEditorTools::clearCurrentRedTextFlag = false;

namespace {

const char* const kEditorToolsClassName = "CEditorTools";

uint32_t editorToolsWord(const void* block, int offset) {
  uint32_t word;
  memcpy(&word, static_cast<const uint8_t*>(block) + offset, sizeof word);
  return word;
}

CVector editorToolsVector(const void* block, int offset) {
  float v[3];
  memcpy(v, static_cast<const uint8_t*>(block) + offset, sizeof v);
  return CVector(v[0], v[1], v[2]);
}

// The object the native was called on (slot 1), or null after reporting the misuse.
CEditorTools* editorToolsThis(const void* block, const char* message) {
  auto* tools = static_cast<CEditorTools*>(
      OstrelVirtualMachine::resolveAddress(editorToolsWord(block, 4), static_cast<int>(sizeof(CEditorTools))));
  if (!tools) OstrelVirtualMachine::nativeFunctionException(message, -10);
  return tools;
}

// The name word at the offset with " from script" appended, so that script primitives
// never share a slot with code primitives of the same name.
FastString editorToolsScriptName(const void* block, int offset) {
  const char* name = OstrelVirtualMachine::getStringText(editorToolsWord(block, offset));
  return FastString("%s from script", name ? name : "");
}

// a, b, r, g at the offset, in the signature's order.
unsigned int editorToolsColor(const void* block, int offset) {
  const uint32_t a = editorToolsWord(block, offset), b = editorToolsWord(block, offset + 4);
  const uint32_t r = editorToolsWord(block, offset + 8), g = editorToolsWord(block, offset + 12);
  return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

int editorToolsFrames(const void* block, int offset) { return static_cast<int>(editorToolsWord(block, offset)); }

}  // namespace

// Block: return, object, point (12), radius, name, frames, a, b, r, g.
void CEditorTools_ostrel_queueSphere(void* block) {
  CEditorTools* tools = editorToolsThis(block, "CEditorTools::ostrel_queueSphere - called on NULL object");
  if (!tools) return;
  float radius;
  memcpy(&radius, static_cast<const uint8_t*>(block) + 20, sizeof radius);
  const FastString name = editorToolsScriptName(block, 24);
  tools->queueSphere(editorToolsVector(block, 8), radius, 0, editorToolsColor(block, 32), editorToolsFrames(block, 28),
                     name);
}

// Block: return, object, point1 (12), point2 (12), name, frames, a, b, r, g.
void CEditorTools_ostrel_queueLine(void* block) {
  CEditorTools* tools = editorToolsThis(block, "CEditorTools::ostrel_queueLine - called on NULL object");
  if (!tools) return;
  const FastString name = editorToolsScriptName(block, 32);
  tools->queueLine(editorToolsVector(block, 8), editorToolsVector(block, 20), editorToolsColor(block, 40),
                   editorToolsFrames(block, 36), name);
}

// Block: return, object, text, position (12), name, frames, a, b, r, g.
void CEditorTools_ostrel_queueText3D(void* block) {
  CEditorTools* tools = editorToolsThis(block, "CEditorTools::ostrel_queueText3D - called on NULL object");
  if (!tools) return;
  const char* text = OstrelVirtualMachine::getStringText(editorToolsWord(block, 8));
  const FastString name = editorToolsScriptName(block, 24);
  tools->queueText3D(text ? text : "", editorToolsVector(block, 12), editorToolsColor(block, 32),
                     editorToolsFrames(block, 28), name);
}

void CEditorTools::initClass() {
  OstrelVirtualMachine::exportClass(kEditorToolsClassName, nullptr, 0);
  OstrelVirtualMachine::exportGlobalVariable("CEditorTools editorTools", &gEd, nullptr, nullptr,
                                             static_cast<int>(sizeof(CEditorTools)));
  OstrelVirtualMachine::exportNativeFunction(
      kEditorToolsClassName,
      "void queueSphere(Vector point, float radius, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      CEditorTools_ostrel_queueSphere);
  OstrelVirtualMachine::exportNativeFunction(
      kEditorToolsClassName,
      "void queueLine(Vector point1, Vector point2, String name, int howManyFrames = 60, int a = 255, int b = 255, "
      "int r = 255, int g = 255)",
      CEditorTools_ostrel_queueLine);
  OstrelVirtualMachine::exportNativeFunction(
      kEditorToolsClassName,
      "void queueText3D(String text, Vector worldPosition, String name, int howManyFrames = 60, int a = 255, "
      "int b = 255, int r = 255, int g = 255)",
      CEditorTools_ostrel_queueText3D);
  if (gGVars) {
    gGVars->insertBool("Debug", "Render Queued Render Calls", &renderQueuedRenderCallsFlag);
    gGVars->insertBool("Debug", "Red Text: Render", &renderRedTextFlag);
    gGVars->insertBool("Debug", "Red Text: Clear", &clearCurrentRedTextFlag);
  }
}
