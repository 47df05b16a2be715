// What the picture tests of whole levels share: the level's frames on a clock of their own,
// the camera a view drew its frame with, and the picture the device copied last.
#pragma once

#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "render/Mini3D.h"
#include "render/VisibilityCamera.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"

#include <cstddef>

// Called at a level's first frame. How long the load took on the manual clock depends on
// the host: its waits for the disc, the save thread and the sound kit's threads poll with
// sleeps that move the clock. The level's frames start again from a clock of their own (the
// processor idle, the frame time begun on it), so that where they fall between the video
// retraces, and so each frame's step, is the same in every run.
inline void levelPicturesStartClock() {
  GXDrawDone();
  OSHostUseManualClock(0);
  gGame.initFrameTime();
}

// The camera the view drew its frame with.
inline void levelPicturesKeepCamera(const CGameView& view, CVisibilityCamera& camera) {
  CMini3D::setWindow(view.m_afWindow[0], view.m_afWindow[1], view.m_afWindow[2], view.m_afWindow[3]);
  CMini3D::setProjectionMode(0);
  CMini3D::setZoom(view.m_fFocalLength / 18.0f, view.m_eZoomMethod);
  CMini3D::setViewPosition(view.m_vPosition);
  CMini3D::setViewOrientation(view.m_oAngles);
  camera.setCameraFromMini3D();
}

// The picture of the frame before, the one the device copied last, cut to the rows a frame
// draws: a larger display copy another test left in the processor is cut to them.
inline SGXPicture levelPicturesLastPicture(int nDrawnRows) {
  GXDrawDone();
  SGXPicture picture = GXHostLastPicture();
  if (picture.nHeight > nDrawnRows) {
    picture.nHeight = nDrawnRows;
    picture.oRgb.resize(static_cast<size_t>(picture.nWidth) * nDrawnRows * 3);
  }
  return picture;
}

// One frame of a level's run: the frame the device copied at the Nth toggle (the one the
// game's program, given --shots, writes as frame-N.png), drawn from two frames before it so
// that it has what it takes over from them. Taking it ends the run, or with a next capture
// (a later frame of the same run, more than two frames on) the run goes on to that one.
struct SLevelFrameCapture {
  int nFrame = 0;
  int nDrawnRows = 0;
  bool bOwnClock = false;  // the level's frames start on a clock of their own
  int nToggles = 0;
  bool bTaken = false;
  SGXPicture oPicture;
  SLevelFrameCapture* poNext = nullptr;
};

inline SLevelFrameCapture*& levelFrameCapture() {
  static SLevelFrameCapture* s_poCapture = nullptr;
  return s_poCapture;
}

// The device's toggle callback for the capture levelFrameCapture() points at.
inline void captureLevelFrame() {
  SLevelFrameCapture& capture = *levelFrameCapture();
  const int frame = ++capture.nToggles;
  if (frame == 1 && capture.bOwnClock) levelPicturesStartClock();
  if (capture.bTaken) return;
  if (frame == capture.nFrame - 2) GXHostSetDrawing(true);
  if (frame != capture.nFrame) return;
  capture.oPicture = levelPicturesLastPicture(capture.nDrawnRows);
  GXHostSetDrawing(false);
  capture.bTaken = true;
  if (capture.poNext == nullptr) {
    gQuitFlag = 1;
    return;
  }
  capture.poNext->nToggles = frame;
  levelFrameCapture() = capture.poNext;
}
