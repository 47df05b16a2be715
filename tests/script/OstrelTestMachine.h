// The script machine for one test: brought up before and taken down after each test, with
// helpers that load programs from writer text and run one function on a thread.
#pragma once

#include "core/String.h"
#include "io/OutStream.h"
#include "io/MemoryStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "tools/OstrelWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

class OstrelTestMachine : public ::testing::Test {
 protected:
  void SetUp() override { OstrelVirtualMachine::init(); }
  void TearDown() override { OstrelVirtualMachine::kill(); }

  // Creates and loads a program; null with the error on failure.
  OstrelProgram* load(const char* name, const std::string& text, String& error, const char* parent = nullptr) {
    OstrelProgram* program = OstrelVirtualMachine::createProgram(name, parent, error);
    if (!program) return nullptr;
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    return program->loadFromStream(stream, error) ? program : nullptr;
  }

  // The error of a load that must fail.
  std::string loadError(const std::string& text) {
    FastString error;
    EXPECT_EQ(nullptr, load("t", text, error)) << text;
    return static_cast<const char*>(error);
  }

  // A program "t" whose function "void run()" starts at code address 0; its
  // initialisation function follows the code the caller emitted.
  OstrelProgram* loadRunnable(COstrelWriter& writer, String& error, const char* name = "t") {
    writer.addExport('C', 0, "void run()");
    writer.addInitFunction(name);
    return load(name, writer.text(), error);
  }

  // Runs "void run()" synchronously with the block as its argument block and copies the
  // block back. The result of the run.
  int run(COstrelWriter& writer, std::vector<uint8_t>& block, String& error) {
    OstrelProgram* program = loadRunnable(writer, error);
    if (!program) {
      ADD_FAILURE() << static_cast<const char*>(error);
      return 99;
    }
    int slot = OstrelVirtualMachine::createThread("void run()", static_cast<int>(block.size()), program, error);
    if (slot < 0) return 98;
    OstrelThread& thread = OstrelVirtualMachine::threadList[slot];
    m_poLastStack = thread.stack;
    std::memcpy(thread.stack, block.data(), block.size());
    int result = OstrelVirtualMachine::processThreadSynchronously(slot, error);
    std::memcpy(block.data(), thread.stack, block.size());
    if (result != eProcessTickFinished) OstrelVirtualMachine::killThread(slot);
    return result;
  }

  // The stack of the last run: a string the run stored in its block is owned there (the
  // copy in the caller's block only names it).
  uint8_t* m_poLastStack = nullptr;
};

template <typename T>
void putSlot(std::vector<uint8_t>& block, int offset, T value) {
  std::memcpy(block.data() + offset, &value, sizeof(value));
}

template <typename T>
T getSlot(const std::vector<uint8_t>& block, int offset) {
  T value;
  std::memcpy(&value, block.data() + offset, sizeof(value));
  return value;
}

// Calls the native exported under the key with an argument block of the words (padded
// to 8 words); returns the block as the native left it.
inline std::vector<uint32_t> callExportedNative(const char* key, std::vector<uint32_t> words) {
  words.resize(words.size() < 8 ? 8 : words.size(), 0);
  const OstrelExport* record = OstrelVirtualMachine::findExport(key);
  EXPECT_NE(record, nullptr) << key;
  if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
  return words;
}

// The native behind a script's idle(): gives up the rest of the time slice.
inline void idle_proxy(void* block) { *OstrelVirtualMachine::gTimeSlice = 0.0f; }

// The text a script string word names.
inline std::string scriptString(uint32_t word) {
  const char* text = OstrelVirtualMachine::getStringText(word);
  return text ? text : "<invalid>";
}

// A script string word holding the text, kept in a spare thread stack (script memory) at
// the given word slot.
inline uint32_t scriptStringWord(const char* value, int slotIndex) {
  uint8_t* slot = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 2] + 4 * slotIndex;
  std::memset(slot, 0, 4);
  OstrelVirtualMachine::assignString(slot, value);
  uint32_t word;
  std::memcpy(&word, slot, 4);
  return word;
}
