// Linked into every test program. The game's heaps hand out blocks from two large banks,
// so LeakSanitizer cannot see a block that is never given back. Here, when the tests run
// more than once in one process (--gtest_repeat, as the test command does), each test suite
// of every run after the first must end with as many blocks in use in the first bank's heap
// as it started with. The first run fills what is kept for the whole program (caches
// filled on first use), which is why it only sets the level. The second bank's heap also
// serves global new, so the test framework's records and the stand-ins' call logs come
// and go there with the order of the tests: its count is shown, not checked.
#include "core/Heap.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct SHeapCounts {
  uint32_t nMem1Blocks, nMem1Bytes, nMem2Blocks, nMem2Bytes;
};

SHeapCounts countNow() {
  initPlatformHeap();
  return {gOurHeap.m_nUsedBlocks, gOurHeap.m_nUsedBytes, gOurMem2Heap.m_nUsedBlocks, gOurMem2Heap.m_nUsedBytes};
}

class CHeapCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestIterationStart(const ::testing::UnitTest& unit, int iteration) override { m_bCheck = iteration > 0; }

  void OnTestSuiteStart(const ::testing::TestSuite& suite) override { m_oStart = countNow(); }

  void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
    SHeapCounts end = countNow();
    if (!m_bCheck || end.nMem1Blocks == m_oStart.nMem1Blocks) return;
    std::fprintf(stderr,
                 "Heap check: test suite %s ends with blocks in use it did not give back: "
                 "MEM1 %u -> %u blocks (%u -> %u bytes), MEM2 %u -> %u blocks (%u -> %u bytes)\n",
                 suite.name(), m_oStart.nMem1Blocks, end.nMem1Blocks, m_oStart.nMem1Bytes, end.nMem1Bytes,
                 m_oStart.nMem2Blocks, end.nMem2Blocks, m_oStart.nMem2Bytes, end.nMem2Bytes);
    ADD_FAILURE() << "test suite " << suite.name() << " did not give back the heap blocks it took";
  }

 private:
  bool m_bCheck = false;
  SHeapCounts m_oStart = {};
};

struct SInstall {
  SInstall() { ::testing::UnitTest::GetInstance()->listeners().Append(new CHeapCheck); }
} s_install;

}  // namespace
