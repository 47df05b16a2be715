// A render device over the recording back end, and counts of what drawing sent to it.
#pragma once

#include "RecordingBackEnd.h"
#include "render/Mini3D.h"
#include "tests/render/MaterialFixture.h"

#include <gtest/gtest.h>

// The stock materials are up (drawing in plain white selects one), and their textures
// are accepted by the recording back end.
class CRecordingDeviceFixture : public CMaterialFixture {
 protected:
  void SetUp() override {
    CMaterialFixture::SetUp();
    CMini3D::cache2DTextures();
    CMini3D::init();
    CRecordingBackEnd::install();
    CRecordingBackEnd::acceptTextures();
    CMini3D::setValidStates();
    CRecordingBackEnd::calls().clear();
  }
  void TearDown() override {
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    CMini3D::setValidStates();
    CRecordingBackEnd::remove();
    CMaterialFixture::TearDown();
  }
  // Triangles of every mesh sent.
  static int trianglesDrawn() {
    int n = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls())
      if (call.szName.rfind("polyList", 0) == 0) n += static_cast<int>(call.afArgs[1]);
    return n;
  }
  static int linesDrawn() {
    int n = 0;
    for (const SBackEndCall& call : CRecordingBackEnd::calls()) n += call.szName == "lineListD3DL";
    return n;
  }
};
