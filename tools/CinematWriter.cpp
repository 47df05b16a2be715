#include "tools/CinematWriter.h"

#include <cmath>

namespace {

const int kCinematSkippedRecordSize = 520;

void putCinematRecord(CBinaryWriter& out, const SCinematRecordDesc& record) {
  for (float value : record.position) out.putFloat(value);
  for (int16_t angle : record.angles) out.put16(static_cast<uint16_t>(angle));
  out.put16(0);
}

void putCinematHeader(CBinaryWriter& out, const SCinematFileDesc& desc) {
  out.put32(static_cast<uint32_t>(desc.version) | static_cast<uint32_t>(desc.extra) << 16);
  int64_t frameCount = desc.frameCountOverride >= 0 ? desc.frameCountOverride : static_cast<int64_t>(desc.frames.size());
  out.put32(static_cast<uint32_t>(frameCount));
  out.putFloat(desc.framesPerSecond);
  if (desc.extra >= 1) {
    out.put32(static_cast<uint32_t>(desc.skippedRecordCount));
    int records = desc.skippedRecordsWritten >= 0 ? desc.skippedRecordsWritten : desc.skippedRecordCount;
    for (int i = 0; i < records * kCinematSkippedRecordSize; ++i) out.put8(0xA5);
  }
  if (desc.version == 8)
    for (int i = 0; i < 6; ++i) out.putFloat(0.0f);
  out.putBytes(desc.roomMask, sizeof desc.roomMask);
  int64_t elementCount =
      desc.elementCountOverride >= 0 ? desc.elementCountOverride : static_cast<int64_t>(desc.elements.size());
  out.put32(static_cast<uint32_t>(elementCount));
  for (const SCinematElementDesc& element : desc.elements) {
    out.putString(element.name, 4);
    int parts = element.partCountOverride >= 0 ? element.partCountOverride : static_cast<int>(element.parts.size());
    out.put32(static_cast<uint32_t>(parts));
    for (const SCinematPartDesc& part : element.parts) {
      out.put32(part.boneHash);
      out.put32(static_cast<uint32_t>(part.boneIndex));
    }
  }
}

}  // namespace

Bytes writeCinematHeader(const SCinematFileDesc& desc) {
  CBinaryWriter out;
  putCinematHeader(out, desc);
  return out.bytes();
}

Bytes writeCinematFile(const SCinematFileDesc& desc) {
  CBinaryWriter out;
  putCinematHeader(out, desc);
  for (const SCinematFrameDesc& frame : desc.frames) {
    if (desc.version >= 9)
      for (float value : frame.origin) out.putFloat(value);
    for (size_t e = 0; e < desc.elements.size(); ++e) {
      const SCinematElementDesc& element = desc.elements[e];
      SCinematElementFrameDesc empty;
      const SCinematElementFrameDesc& data = e < frame.elements.size() ? frame.elements[e] : empty;
      if (element.bCamera) {
        out.put16(data.focal);
        out.put16(0);
        out.putBytes(data.roomMask, sizeof data.roomMask);
      }
      putCinematRecord(out, data.root);
      for (size_t p = 0; p < element.parts.size(); ++p)
        putCinematRecord(out, p < data.parts.size() ? data.parts[p] : SCinematRecordDesc());
    }
  }
  return out.bytes();
}

int16_t cinematAngleUnits(float radians) {
  return static_cast<int16_t>(std::lround(radians * 32767.0 / 3.14159265358979323846));
}

SCinematFileDesc cameraCinematFile(int frameCount, float framesPerSecond) {
  SCinematFileDesc desc;
  desc.framesPerSecond = framesPerSecond;
  SCinematElementDesc camera;
  camera.name = "camera";
  camera.bCamera = true;
  desc.elements.push_back(camera);
  for (int k = 0; k < frameCount; ++k) {
    SCinematFrameDesc frame;
    SCinematElementFrameDesc data;
    data.focal = 2048;
    data.roomMask[0] = static_cast<uint8_t>(k & 0xFF);
    data.root.position[0] = 0.5f * static_cast<float>(k);
    data.root.position[1] = 2.0f;
    data.root.angles[1] = static_cast<int16_t>(k * 100);
    frame.elements.push_back(data);
    desc.frames.push_back(frame);
  }
  return desc;
}
