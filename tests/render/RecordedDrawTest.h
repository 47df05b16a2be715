// A fixture for draws that select textures: the stock white texture is cached by the real
// back end from a disc of the test's own, then the recording back end takes over, so that
// the test sees exactly which draws reached the back end.
#pragma once

#include "tests/platform/gx/GXTestSupport.h"
#include "tests/render/RecordingBackEnd.h"
#include "tests/sdk/dvd/TempDisc.h"

#include "render/Mini3D.h"
#include "tools/TextureWriter.h"

#include <vector>

class CRecordedDrawTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    m_disc.write("art/white.tex", writeTextureFile(patternTextureFile(17, 8, 8, 0)));
    CMini3D::cache2DTextures();
    CRecordingBackEnd::install();
    CMini3D::setValidStates();
    CRecordingBackEnd::calls().clear();
  }
  void TearDown() override {
    CRecordingBackEnd::remove();
    loadBackEndTable();
    APImode = 1;
    CMini3D::setValidStates();
    CMini3D::resetTextureCache();
    CGXBackEndTest::TearDown();
  }
  // The recorded calls of that name, in order.
  static std::vector<SBackEndCall> named(const char* name) {
    std::vector<SBackEndCall> found;
    for (const SBackEndCall& c : CRecordingBackEnd::calls())
      if (c.szName == name) found.push_back(c);
    return found;
  }
  CTempDisc m_disc;
};
