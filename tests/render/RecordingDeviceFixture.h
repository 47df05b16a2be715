// A render device over the recording back end, and counts of what drawing sent to it.
#pragma once

#include "RecordingBackEnd.h"
#include "render/Mini3D.h"

#include <gtest/gtest.h>

class CRecordingDeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    CMini3D::init();
    CRecordingBackEnd::install();
    CMini3D::setValidStates();
    CRecordingBackEnd::calls().clear();
  }
  void TearDown() override {
    while (CMini3D::iptr > 0) CMini3D::instanceRestore();
    CMini3D::setValidStates();
    CRecordingBackEnd::remove();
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
