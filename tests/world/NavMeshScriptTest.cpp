// The navigation mesh as scripts reach it: the global, the part methods with the terrain
// structure, and calls on no object.
#include "io/MemoryStream.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"

#include <cstring>

namespace {

// Drives the native functions of CNavMesh through their script keys and checks the effect on the
// global theNavMesh. SetUp registers the script classes, loads a mesh of two parts and clears the
// exception message; TearDown empties the mesh before the machine goes down, as the global
// outlives each test. The helper call() finds a native by key and runs it on an array of words. A
// native with a result has its result word first, then the object and the arguments; a void one
// starts with the object.
class CNavMeshScriptTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    STerrainTypeInfo::initClass();
    CNavMesh::initClass();
    const Bytes bytes = writeNavMeshBlock(navMeshFromCells({"ab"}));
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    FastString error;
    ASSERT_TRUE(loadNavigationBlock(stream, theNavMesh, error));
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
  }
  void TearDown() override {
    theNavMesh.empty();
    OstrelTestMachine::TearDown();
  }
  static uint32_t call(const char* key, std::vector<uint32_t> words) {
    // Padding with zeros gives the native at least eight words to read or write, whatever the
    // caller passed.
    words.resize(8, 0);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    // An ASSERT cannot be used in a function that returns a value, so a missing key is reported
    // and the call skipped.
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(words.data());
    return words[0];
  }
};

TEST_F(CNavMeshScriptTest, PartsChangeThroughTheGlobal) {
  const OstrelExport* global = OstrelVirtualMachine::findExport("@CNavMesh gNavMesh");
  ASSERT_NE(global, nullptr);
  const uint32_t* word = static_cast<const uint32_t*>(OstrelVirtualMachine::resolveAddress(global->value, 4));
  ASSERT_NE(word, nullptr);
  // The global's storage holds a script address, and this word is what the natives take as their
  // object.
  const uint32_t mesh = *word;
  // The mixed case shows that part names are matched without regard to case; the final 0 is the
  // bool.
  call("void CNavMesh::enablePart{@CNavMesh}(String,bool)", {mesh, scriptStringWord("Part_B", 0), 0});
  EXPECT_FALSE(theNavMesh.getPartEnabledByName("part_b"));
  EXPECT_EQ(call("bool CNavMesh::isPartEnabled{@CNavMesh}(String)", {0, mesh, scriptStringWord("part_b", 0)}), 0u);
  EXPECT_EQ(call("bool CNavMesh::isPartEnabled{@CNavMesh}(String)", {0, mesh, scriptStringWord("part_a", 0)}), 1u);
  // The structure lives in script memory; its constructor clears all three members.
  STerrainTypeInfo* info =
      reinterpret_cast<STerrainTypeInfo*>(OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 3]);
  // Filled with ones first, since memory that was already zero would hide a constructor that does
  // nothing.
  std::memset(info, 0xFF, sizeof(*info));
  // Natives take script addresses, which is why the structure is placed in script memory and not
  // on the test's own stack.
  const uint32_t infoWord = OstrelVirtualMachine::getScriptAddress(info);
  call("void STerrainTypeInfo::constructor{@STerrainTypeInfo}()", {infoWord});
  EXPECT_EQ(info->land | info->air | info->sea, 0);
  info->air = 1;
  call("void CNavMesh::setPartTerrainType{@CNavMesh}(String,@STerrainTypeInfo)",
       {mesh, scriptStringWord("part_a", 0), infoWord});
  EXPECT_EQ(theNavMesh.getPart(0)->m_nTerrainType, eTerrainAir);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "");
}

TEST_F(CNavMeshScriptTest, ACallOnNoObjectIsReported) {
  const struct {
    const char* key;
    std::vector<uint32_t> words;
    const char* message;
  } cases[] = {
      {"void CNavMesh::enablePart{@CNavMesh}(String,bool)", {0, 0, 0},
       "CNavMesh::enablePartByName - called on NULL object"},
      {"bool CNavMesh::isPartEnabled{@CNavMesh}(String)", {0, 0, 0},
       "CNavMesh::getPartEnabledByName - called on NULL object"},
      {"void CNavMesh::setPartTerrainType{@CNavMesh}(String,@STerrainTypeInfo)", {0, 0, 0},
       "CNavMesh::setPartTerrainTypeByName - called on NULL object"},
  };
  for (const auto& c : cases) {
    // Both are cleared for each case, or the report of the previous call could pass for this one.
    OstrelVirtualMachine::nativeFunctionExceptionMessage = "";
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    call(c.key, c.words);
    EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, c.message);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, eProcessTickNativeError);
  }
  // The failed calls must not have touched the loaded mesh.
  EXPECT_TRUE(theNavMesh.getPartEnabledByName("part_a"));
}

}  // namespace
