// Clips coming to life and moving through their frames, and the view's levels.
#include "kits/vectorui/VuiMovie.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void vuiApplyProperty(CVuiDisplay& target, UByte property, float value) {
  switch (property) {
    case kVuiPropX: target.m_fX = value; break;
    case kVuiPropY: target.m_fY = value; break;
    case kVuiPropRotation: target.m_fRotation = value; break;
    case kVuiPropXScale: target.m_fXScale = value; break;
    case kVuiPropYScale: target.m_fYScale = value; break;
    case kVuiPropAlpha: target.m_fAlpha = value; break;
    case kVuiPropVisible: target.m_bVisible = value != 0.0f; break;
    default: break;
  }
}

// The copy is made before the old name is released, so a display keeps its name when the heap has
// no room.
bool vuiNameDisplay(CVuiDisplay* display, const char* name) {
  CVuiString* copy = CVuiString::create(display->heap(), name);
  if (copy == nullptr) return false;
  if (display->m_poName) display->m_poName->Release();
  display->m_poName = copy;
  return true;
}

}  // namespace

// Builds a clip with its whole subtree but runs no frame: startClip() does that once the tree is
// in place. The caller owns the one reference returned. If any child can't be made, the partial
// tree is released and the result is null.
CVuiClip* CVuiMovieViewImpl::instantiate(CVuiMovieDefImpl* movie, int def) {
  CVuiClip* clip = new (m_poHeap) CVuiClip(m_nSerial, m_poHeap, movie, def);
  if (clip == nullptr) return nullptr;
  const CVuiMovieData& data = movie->data();
  const SVuiClipDef& d = data.aDefs[def];
  clip->m_bPlaying = d.nFrames > 1;
  for (int i = 0; i < d.nChildren; ++i) {
    const SVuiChildDef& c = data.aChildren[d.nFirstChild + i];
    CVuiDisplay* child = nullptr;
    if (c.eKind == kVuiChildClip) {
      child = instantiate(movie, c.nDef);
    } else {
      CVuiText* text = new (m_poHeap) CVuiText(m_nSerial, m_poHeap, movie);
      if (text != nullptr) {
        if (c.nFont != kVuiNone) text->m_poFont = CVuiString::create(m_poHeap, data.string(c.nFont));
        text->m_fSize = c.fSize;
        text->m_nColour = c.nColour;
        text->m_eAlign = c.eAlign;
        text->m_eAutoSize = c.eAutoSize;
        text->m_nFlags = c.nFlags;
        text->m_fWidth = c.fWidth;
        text->m_fHeight = c.fHeight;
        if (!text->setText(c.nText == kVuiNone ? "" : data.string(c.nText))) {
          text->Release();
          text = nullptr;
        }
      }
      child = text;
    }
    if (child == nullptr || !vuiNameDisplay(child, data.string(c.nName))) {
      if (child) child->Release();
      clip->Release();
      return nullptr;
    }
    child->m_nDepth = c.nDepth;
    child->m_fX = c.x;
    child->m_fY = c.y;
    child->m_fRotation = c.fRotation;
    child->m_fXScale = c.fXScale;
    child->m_fYScale = c.fYScale;
    child->m_fAlpha = c.fAlpha;
    child->m_bVisible = c.bVisible;
    const bool bInserted = clip->insertChild(child);
    // Drops the reference from creation; from here the holder's own keeps the child alive. If the
    // insertion failed, this frees the child.
    child->Release();
    if (!bInserted) {
      clip->Release();
      return nullptr;
    }
  }
  // Runs after the children are inserted, so nested clips have had their turn before the clip that
  // holds them.
  vuiComponentStart(*this, *clip);
  return clip;
}

// Applies only this frame's record; a jump does not replay the frames between. Properties are set
// first, then the stop, and the action runs last, so it sees the new state and can change it. The
// hold keeps the clip alive if the action removes it.
void CVuiMovieViewImpl::enterFrame(CVuiClip* clip, int frame) {
  SVuiValue hold = SVuiValue::makeNode(clip);
  clip->m_nFrame = frame;
  const CVuiMovieData& data = clip->m_poMovie->data();
  const SVuiClipDef& d = clip->def();
  const SVuiFrameDef* record = data.findFrame(d, frame);
  if (record == nullptr) return;
  for (int i = 0; i < record->nSets; ++i) {
    const SVuiFrameSet& set = data.aSets[record->nFirstSet + i];
    CVuiDisplay* target = clip;
    // The target is looked up by name among the present children, so one that has since been
    // removed is skipped.
    if (set.nTarget != kVuiNone) target = clip->findChild(data.string(data.aChildren[d.nFirstChild + set.nTarget].nName));
    if (target != nullptr) vuiApplyProperty(*target, set.eProperty, set.fValue);
  }
  if (record->bStop) clip->m_bPlaying = false;
  if (record->nAction != kVuiNone)
    runFunction(clip, data.aFunctions[d.nFirstFunction + record->nAction], nullptr, 0, nullptr);
}

// Runs frame 0 of the clip before that of its children. The child count is read again on each turn
// because an action may change the list.
void CVuiMovieViewImpl::startClip(CVuiClip* clip) {
  SVuiValue hold = SVuiValue::makeNode(clip);
  enterFrame(clip, 0);
  for (int i = 0; i < clip->childCount(); ++i) {
    CVuiDisplay* child = clip->child(i);
    if (child->kind() == kVuiNodeClip) startClip(static_cast<CVuiClip*>(child));
  }
}

// Takes a label or a frame number counted from 1; a label wins over a number written the same way.
// False leaves the clip as it was.
bool CVuiMovieViewImpl::gotoFrame(CVuiClip* clip, const SVuiValue& frame, bool bStop) {
  int index = -1;
  if (frame.isString()) {
    index = clip->m_poMovie->data().findLabel(clip->def(), frame.string());
    if (index < 0) {
      char* end = nullptr;
      const long number = std::strtol(frame.string(), &end, 10);
      // The whole text must be a number: "3" gives index 2, "3a" gives none.
      if (*end == 0 && end != frame.string() && number >= 1 && number <= kVuiMaxFrames) index = static_cast<int>(number) - 1;
    }
  } else if (frame.eKind == SVuiValue::kNumber) {
    const double number = frame.fValue;
    // The range is tested before the cast, which also turns away NaN. Fractions are cut: 2.7 gives
    // index 1.
    if (number >= 1.0 && number <= kVuiMaxFrames) index = static_cast<int>(number) - 1;
  }
  if (index < 0 || index >= clip->def().nFrames) return false;
  // Set before the frame is entered, so that a stop or an action in that frame has the last word.
  clip->m_bPlaying = !bStop;
  enterFrame(clip, index);
  return true;
}

SVuiValue CVuiMovieViewImpl::attach(CVuiClip* holder, CVuiMovieDefImpl* movie, const char* symbol, const char* name,
                                    SInt32 depth) {
  const int def = movie->data().findSymbol(symbol);
  if (def < 0 || name == nullptr || name[0] == 0) return SVuiValue();
  // A tree grown past its depth by attaching clips into clips would take the kit's walks
  // over it as deep: the view refuses.
  if (holder->depth() + kVuiMaxNesting >= kVuiMaxTreeDepth) {
    logf("%s: clips nested deeper than %d; '%s' not attached", m_poMovie->GetFileURL(), kVuiMaxTreeDepth, name);
    return SVuiValue();
  }
  CVuiClip* clip = instantiate(movie, def);
  if (clip == nullptr) return SVuiValue();
  if (!vuiNameDisplay(clip, name)) {
    clip->Release();
    return SVuiValue();
  }
  // A negative depth asks for a place above the topmost child.
  clip->m_nDepth = depth < 0 ? holder->topDepth() + 1 : depth;
  const bool bInserted = holder->insertChild(clip);
  // Keeps the clip alive past the Release() below and through startClip(), whose actions may
  // remove it from the holder again.
  SVuiValue made = SVuiValue::makeNode(clip);
  clip->Release();
  if (!bInserted) return SVuiValue();
  startClip(clip);
  return made;
}

// Moves a playing clip one frame on, from the last back to the first: with 3 frames, 2 is followed
// by 0. Children tick after their parent, even when the parent is stopped.
void CVuiMovieViewImpl::tickClip(CVuiClip* clip) {
  SVuiValue hold = SVuiValue::makeNode(clip);
  const int frames = clip->def().nFrames;
  if (clip->m_bPlaying && frames > 1) enterFrame(clip, (clip->m_nFrame + 1) % frames);
  for (int i = 0; i < clip->childCount(); ++i) {
    CVuiDisplay* child = clip->child(i);
    if (child->kind() == kVuiNodeClip) tickClip(static_cast<CVuiClip*>(child));
  }
}

void CVuiMovieViewImpl::tick() {
  for (int i = 0; i < m_aLevels.size(); ++i) tickClip(m_aLevels[i].poRoot);
}

CVuiClip* CVuiMovieViewImpl::levelRoot(int number) const {
  for (const SVuiLevel& level : m_aLevels)
    if (level.nLevel == number) return level.poRoot;
  return nullptr;
}

// Puts root at a level, replacing the one there, and keeps m_aLevels sorted by number. The view
// takes its own reference; the caller keeps its own.
bool CVuiMovieViewImpl::setLevel(int number, CVuiClip* root) {
  char name[24];
  snprintf(name, sizeof name, "_level%d", number);
  if (!vuiNameDisplay(root, name)) return false;
  int at = 0;
  while (at < m_aLevels.size() && m_aLevels[at].nLevel < number) ++at;
  if (at < m_aLevels.size() && m_aLevels[at].nLevel == number) {
    CVuiClip* old = m_aLevels[at].poRoot;
    // The new root is referenced before the old one is released, so setting the same clip again
    // does not destroy it. The lines after the branch then restore its level and its tie to the
    // view.
    root->AddRef();
    m_aLevels[at].poRoot = root;
    old->attachTo(nullptr);
    old->m_nLevel = -1;
    old->Release();
  } else {
    if (!m_aLevels.insert(at, SVuiLevel{number, root})) return false;
    root->AddRef();
  }
  root->m_nLevel = number;
  root->m_poParent = nullptr;
  root->attachTo(this);
  return true;
}

// A display with a parent is removed from it; otherwise it must be the root of a level. Level 0
// can't be removed.
bool CVuiMovieViewImpl::removeDisplay(CVuiDisplay* display) {
  if (display->m_poParent != nullptr) return display->m_poParent->removeChild(display);
  for (int i = 0; i < m_aLevels.size(); ++i) {
    if (m_aLevels[i].poRoot != display) continue;
    if (m_aLevels[i].nLevel == 0) return false;
    CVuiClip* root = m_aLevels[i].poRoot;
    m_aLevels.erase(i);
    root->attachTo(nullptr);
    root->m_nLevel = -1;
    // Released last, because this may be the final reference and the lines above still use the
    // clip.
    root->Release();
    return true;
  }
  return false;
}
