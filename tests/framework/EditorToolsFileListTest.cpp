// The short file list over a mounted archive: names without their directory, each once
// whatever its letter case, and the staging folders searched without harm.
#include "framework/EditorTools.h"

#include "core/StrList.h"
#include "framework/GameBase.h"
#include "io/FileInfo.h"
#include "io/Pod.h"
#include "tests/io/TempDisc.h"
#include "tools/PodWriter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(EditorToolsFileList, ArchiveNamesAreShortAndListedOnceIgnoringCase) {
  CTempDisc disc;
  SPodWriterHeader header;
  const Bytes data(4, 1);
  disc.write("list.pod", writePod(header, {{"levels\\one.lvl", data, 0},
                                           {"levels\\Two.lvl", data, 0},
                                           {"levels\\notes.txt", data, 0},
                                           {"other\\three.lvl", data, 0}})
                             .bytes);
  gPod->kill();
  char error[kPodErrorSize];
  ASSERT_TRUE(gPod->mountPodSet("list.pod", error, false)) << error;
  const bool bUsePods = gUsePods;
  const uint8_t bStaging = gUseStagingArea;
  gUsePods = true;
  gUseStagingArea = 1;

  CStrList list;
  list.add("TWO.LVL");  // already held: not added again
  CEditorTools::buildFileListShort(&list, "levels", "*.lvl");
  std::set<std::string> names;
  for (int i = 0; i < list.getCount(); ++i) names.insert(list[i]);
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_EQ(names, (std::set<std::string>{"TWO.LVL", "one.lvl"}));

  // Without a directory the pattern alone is searched.
  CStrList all;
  CEditorTools::buildFileListShort(&all, "", "*three*");
  ASSERT_EQ(all.getCount(), 1);
  EXPECT_STREQ(all[0], "three.lvl");

  // With the archives off only the staging folders are searched, and this disc lists none.
  gUsePods = false;
  CStrList none;
  CEditorTools::buildFileListShort(&none, "levels", "*.lvl");
  EXPECT_EQ(none.getCount(), 0);

  gUsePods = bUsePods;
  gUseStagingArea = bStaging;
  gPod->kill();
}

}  // namespace
