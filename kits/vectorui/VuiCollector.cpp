// The collector: marks what the views and the program's values reach, then makes every
// object that holds others and was not reached let go of them.
#include "kits/vectorui/VuiMovie.h"

namespace {

// The marker's work list: objects marked but not yet looked into. bFailed records that a push
// found no room, after which the marks can't be relied on.
struct SVuiMarkWork {
  CVuiVector<CVuiNode*> aStack;
  bool bFailed = false;
};

// Marks before pushing, so each object goes on the stack at most once and a ring of objects ends
// the walk. The stack also keeps deep nesting off the call stack.
void vuiMark(CVuiNode* node, void* context) {
  if (node == nullptr || !node->holdsOthers() || node->m_bMarked) return;
  SVuiMarkWork& work = *static_cast<SVuiMarkWork*>(context);
  node->m_bMarked = true;
  if (!work.aStack.push_back(node)) work.bFailed = true;
}

void vuiMarkValue(const SVuiValue& value, SVuiMarkWork& work) { vuiMark(value.poNode, &work); }

// Marks what one object holds.
void vuiMarkHeld(CVuiNode* node, SVuiMarkWork& work) {
  if (node->kind() == kVuiNodeArray) {
    const CVuiArray* array = static_cast<CVuiArray*>(node);
    for (int i = 0; i < array->size(); ++i) vuiMarkValue(array->at(i), work);
    return;
  }
  const CVuiObject* object = static_cast<CVuiObject*>(node);
  for (int i = 0; i < object->memberCount(); ++i) vuiMarkValue(object->member(i).oValue, work);
  if (node->kind() == kVuiNodeClip) {
    const CVuiClip* clip = static_cast<CVuiClip*>(node);
    for (int i = 0; i < clip->childCount(); ++i) vuiMark(clip->child(i), &work);
  } else if (node->kind() == kVuiNodeText) {
    vuiMarkValue(static_cast<CVuiText*>(node)->m_oSubstitutions, work);
  }
}

// Lets go of everything the object holds.
void vuiBreak(CVuiNode* node) {
  // Every object kind but the array also has members, so clips and texts drop those as well as
  // their own children or substitutions.
  switch (node->kind()) {
    case kVuiNodeArray: static_cast<CVuiArray*>(node)->clear(); break;
    case kVuiNodeClip:
      static_cast<CVuiClip*>(node)->removeAllChildren();
      static_cast<CVuiObject*>(node)->clearMembers();
      break;
    case kVuiNodeText:
      static_cast<CVuiText*>(node)->m_oSubstitutions = SVuiValue();
      static_cast<CVuiObject*>(node)->clearMembers();
      break;
    default: static_cast<CVuiObject*>(node)->clearMembers(); break;
  }
}

}  // namespace

// Runs in two phases, marking from the roots and then breaking what stayed unmarked. Nothing is
// deleted here directly: cleared links drop references, and the counts do the rest.
void vuiCollectGarbage() {
  if (CVuiMovieViewImpl::anyViewBusy() || CVuiNode::firstHolder() == nullptr) return;
  for (CVuiNode* node = CVuiNode::firstHolder(); node != nullptr; node = node->nextHolder()) node->m_bMarked = false;
  SVuiMarkWork work;
  for (const CVuiMovieViewImpl* view = CVuiMovieViewImpl::firstView(); view != nullptr; view = view->nextView())
    view->visitRoots(vuiMark, &work);
  SVuiValueBridge::visitLive(vuiMark, &work);
  while (!work.aStack.empty() && !work.bFailed) {
    CVuiNode* node = work.aStack[work.aStack.size() - 1];
    work.aStack.erase(work.aStack.size() - 1);
    vuiMarkHeld(node, work);
  }
  // Without room to finish the marks nothing can be known unreached: nothing is broken.
  if (work.bFailed) return;
  CVuiVector<CVuiNode*> garbage;
  for (CVuiNode* node = CVuiNode::firstHolder(); node != nullptr; node = node->nextHolder()) {
    if (node->m_bMarked) continue;
    // Out of room, the objects gathered so far are still broken; the others stay unmarked for a
    // later run.
    if (!garbage.push_back(node)) break;
    // Breaking one object can release another in the list, so each is held until all are broken.
    node->AddRef();
  }
  for (CVuiNode* node : garbage) vuiBreak(node);
  for (CVuiNode* node : garbage) node->Release();
}
