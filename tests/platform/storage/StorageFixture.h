// A flash memory of its own for each save-system test, with helpers that save and load
// through the calls the save game makes.
#pragma once

#include "platform/storage/NAND.h"
#include "platform/storage/StorageDevice.h"
#include "tests/sdk/nand/TempFlash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

typedef std::vector<uint8_t> SaveBytes;

// Bytes 0, 1, 2, ... (mod 251) plus seed, so two saves differ everywhere.
inline SaveBytes saveData(int size, int seed) {
  SaveBytes bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((i + seed) % 251);
  return bytes;
}

class CStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    __atomic_store_n(&nandReadWriteInProgress, 0, __ATOMIC_RELEASE);
    callBackError = 0;
    memset(m_icon.m_abData, 0, sizeof(m_icon.m_abData));
  }
  SConsoleFileInfo recordFor(const char* name, int size, const char* title = "Title") {
    SConsoleFileInfo fileInfo;
    memset(&fileInfo, 0, sizeof(fileInfo));
    snprintf(fileInfo.m_szFileName, sizeof(fileInfo.m_szFileName), "%s", name);
    snprintf(fileInfo.m_szTitle, sizeof(fileInfo.m_szTitle), "%s", title);
    snprintf(fileInfo.m_szDescription, sizeof(fileInfo.m_szDescription), "Description of %s", name);
    fileInfo.m_nSize = size;
    return fileInfo;
  }
  int save(const char* name, const SaveBytes& data, const char* title = "Title") {
    SConsoleFileInfo fileInfo = recordFor(name, static_cast<int>(data.size()), title);
    return createStorageDeviceFileBegin(0, fileInfo, m_icon, data.data());
  }
  // The whole data of the save, or the error code alone when it cannot be read.
  int load(const char* name, int length, SaveBytes& out) {
    out.assign(static_cast<size_t>(length), 0xEE);
    return loadStorageDeviceFileBegin(0, name, out.data(), 0, length);
  }
  // Waits for a background read and returns what storageDeviceFileProcess then reports.
  int finishRead() {
    NANDHostWaitIdle();
    int progress = -1;
    int result = 0;
    for (int i = 0; i < 1000 && (result = storageDeviceFileProcess(&progress)) == 0; ++i) NANDHostWaitIdle();
    return result;
  }

  CTempFlash m_flash;
  SConsoleFileIcon m_icon;
};
