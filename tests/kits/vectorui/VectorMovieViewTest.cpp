// A running movie: functions run before Invoke returns, callbacks arrive on the calling
// thread, loads complete at the next Advance, timelines move at the movie's rate, values
// reach the tree, and every call is recorded per view.
#include "tests/kits/vectorui/VuiKitFixture.h"

#include <thread>

namespace {

// The functions at the end are entry points for Invoke, and whatever they pass to external lands
// in the fixture's calls(). The third number of the movie line is the rate, ten frames a second,
// on which the timeline test counts. The loads hand their functions three arguments: the new clip,
// or undefined on failure, then the file name and the target name or level as asked for.
const char* const kVuiShell = R"(
movie 640 480 10
symbol Box
  fill 0 0 10 10 FF0000FF
end
clip holder at 5 5
end
text caption at 0 0 size 12 box 100 20 value "start"
clip blink
  frames 4
  label 3 three
  stop 4
  action 2 reportFrame
  set 3 this alpha 50
  function reportFrame
    external "frame" @this._currentframe
  end
end
function ping
  external "pong" arg0 arg1 arg2
end
function twice
  call this "ping" "a" 1 true
  call this "ping" "b" 2 false
end
function recurse
  call this "recurse"
end
function makeCircle
  newObject r0
  newArray r1
  setMember r0 "list" r1
  append r1 r0
end
function holdCircles
  setMember this "owner" this
  setMember @this.holder "root" this
  newObject r0
  setMember r0 "self" r0
  setMember this "loop" r0
end
function deepen
  attach arg0 "Box" "inner" 1 into r0
  call this "deepen" r0
end
function answer
  return "forty-two"
end
function removeGone
  remove @this.gone
end
function removeCaptionText
  remove "caption"
end
function loadInto
  loadObject arg0 @this.holder "child" then loaded else notLoaded
end
function loadLevel
  loadLevel arg0 arg1 then loaded else notLoaded
end
function loaded
  external "loaded" arg0 arg1 arg2
end
function notLoaded
  external "notLoaded" arg0 arg1 arg2
end
)";

// Its first frame calls back at once, so a test can see whether that frame ran before or after the
// function that asked for the load.
const char* const kVuiChildMovie = R"(
movie 100 100 10
fill 0 0 50 50 00FF00FF
action 1 hello
function hello
  external "hello" this
end
)";

class VectorMovieViewTest : public CVuiKitTest {
 protected:
  void SetUp() override {
    CVuiKitTest::SetUp();
    // The opener finds files by their exact path, so these keys must be spelled as the kit asks
    // for them, backslash included.
    addMovie("ui\\shell.gfx", kVuiShell);
    addMovie("ui\\child.gfx", kVuiChildMovie);
    // This one lies above the ui folder, so a load from the shell finds it only by searching
    // upwards.
    addMovie("shared.gfx", kVuiChildMovie);
    m_poView = start("ui\\shell.gfx");
    ASSERT_NE(m_poView, nullptr);
  }
  // The fixture releases it in TearDown; a test that releases it earlier must also call forget, or
  // it would be released twice.
  GFxMovieView* m_poView = nullptr;
};

TEST_F(VectorMovieViewTest, InvokedFunctionsRunBeforeInvokeReturnsAndCallBackOnTheCallingThread) {
  std::thread::id caller;
  std::thread other([&] {
    // The callback's thread is compared with this one, so the id is taken inside the thread that
    // calls Invoke.
    caller = std::this_thread::get_id();
    EXPECT_TRUE(m_poView->Invoke("_root.ping", "%s, %d, %b", "text", 7, 1));
  });
  other.join();
  ASSERT_EQ(calls(), std::vector<std::string>{"pong(\"text\", 7, true)"});
  EXPECT_EQ(m_poInterface->m_vecThreads[0], caller);
  calls().clear();
  // A null text is passed as undefined; a method the movie lacks is refused.
  EXPECT_TRUE(m_poView->Invoke("ping", "%s", static_cast<const char*>(nullptr)));
  // ping passes on three arguments however many it was given, so the two left out are undefined as
  // well.
  EXPECT_EQ(calls(), std::vector<std::string>{"pong(undefined, undefined, undefined)"});
  EXPECT_FALSE(m_poView->Invoke("_root.nothing", ""));
  EXPECT_NE(logLines().back().find("Invoke of '_root.nothing': no such method"), std::string::npos);
  // Values in, a result out; functions call functions.
  calls().clear();
  const GFxValue args[2] = {GFxValue("x"), GFxValue(2.5)};
  GFxValue result;
  EXPECT_TRUE(m_poView->Invoke("_root.answer", &result, args, 2));
  EXPECT_STREQ(result.GetString(), "forty-two");
  EXPECT_TRUE(m_poView->Invoke("twice", ""));
  EXPECT_EQ(calls(), (std::vector<std::string>{"pong(\"a\", 1, true)", "pong(\"b\", 2, false)"}));
}

TEST_F(VectorMovieViewTest, EndlessRecursionAndEndlessNestingStopWithAReport) {
  // The limit ends the innermost call and not the Invoke, which still returns true; the log is
  // where the stop shows.
  EXPECT_TRUE(m_poView->Invoke("recurse", ""));
  EXPECT_NE(logLines().back().find("calls nested deeper than 32"), std::string::npos);
  GFxValue holder;
  ASSERT_TRUE(m_poView->GetVariable(&holder, "_root.holder"));
  EXPECT_TRUE(m_poView->Invoke("deepen", nullptr, &holder, 1));
  // deepen calls itself whether or not its attach worked, so the report need not be the last line
  // and the whole log is searched.
  const auto nested = std::find_if(logLines().begin(), logLines().end(), [](const std::string& line) {
    return line.find("clips nested deeper than 64") != std::string::npos;
  });
  EXPECT_NE(nested, logLines().end());
}

TEST_F(VectorMovieViewTest, RemovingWhatIsNotThereIsSilentAndRemovingAValueIsReported) {
  const size_t before = logLines().size();
  EXPECT_TRUE(m_poView->Invoke("removeGone", ""));
  EXPECT_EQ(logLines().size(), before) << "a clip that never loaded is simply not there to remove";
  // The operand is the quoted word itself, a string, although a text of that name stands in the
  // root.
  EXPECT_TRUE(m_poView->Invoke("removeCaptionText", ""));
  ASSERT_EQ(logLines().size(), before + 1);
  EXPECT_NE(logLines().back().find("action remove: not a display object"), std::string::npos);
}

TEST_F(VectorMovieViewTest, LoadsCompleteAtTheNextAdvanceWithTheirFunction) {
  EXPECT_TRUE(m_poView->Invoke("loadInto", "%s", "child.swf"));
  EXPECT_EQ(calls(), std::vector<std::string>()) << "nothing before the next Advance";
  m_poView->Advance(0.0f);
  // The loaded movie's first frame ran first, then the function that asked for it.
  EXPECT_EQ(calls(), (std::vector<std::string>{"hello([clip])", "loaded([clip], \"child.swf\", \"child\")"}));
  EXPECT_EQ(m_poOpener->m_vecOpened.back(), "ui\\child.gfx") << ".swf names the .gfx file beside the movie";
  GFxValue child;
  ASSERT_TRUE(m_poView->GetVariable(&child, "_root.holder.child"));
  EXPECT_TRUE(child.IsDisplayObject());
  // A movie the folder lacks is looked for in the folders above it; one nowhere fails.
  calls().clear();
  EXPECT_TRUE(m_poView->Invoke("loadLevel", "%s, %d", "shared.swf", 5));
  EXPECT_TRUE(m_poView->Invoke("loadLevel", "%s, %d", "nowhere.swf", 6));
  m_poView->Advance(0.0f);
  // Both loads wait for the same Advance and finish in the order they were asked for, the failed
  // one through the else function.
  EXPECT_EQ(calls(), (std::vector<std::string>{"hello([clip])", "loaded([clip], \"shared.swf\", 5)",
                                               "notLoaded(undefined, \"nowhere.swf\", 6)"}));
  EXPECT_TRUE(m_poView->GetVariable(&child, "_level5"));
  EXPECT_FALSE(m_poView->GetVariable(&child, "_level6"));
  EXPECT_NE(logLines().back().find("'nowhere.gfx' does not open"), std::string::npos);
  // Names that would leave the movie's folders are not looked for.
  EXPECT_TRUE(m_poView->Invoke("loadLevel", "%s, %d", "..\\shared.swf", 7));
  m_poView->Advance(0.0f);
  // The file is there one folder up and was loaded by its plain name above, so it is the two dots
  // that make this fail.
  EXPECT_EQ(calls().back(), "notLoaded(undefined, \"..\\shared.swf\", 7)");
}

TEST_F(VectorMovieViewTest, TimelinesMoveAtTheMovieRateAndStop) {
  GFxValue blink;
  ASSERT_TRUE(m_poView->GetVariable(&blink, "_root.blink"));
  GFxValue frame;
  // Ten frames a second: 0.05 s is not a frame yet, 0.1 s is.
  m_poView->Advance(0.05f);
  blink.GetMember("_currentframe", &frame);
  EXPECT_EQ(frame.GetNumber(), 1.0);
  // The earlier half frame is not lost: 0.05 + 0.05 makes the 0.1 s of one frame.
  m_poView->Advance(0.05f);
  blink.GetMember("_currentframe", &frame);
  EXPECT_EQ(frame.GetNumber(), 2.0);
  EXPECT_EQ(calls(), std::vector<std::string>{"frame(2)"}) << "frame 2's action ran";
  // At most three frames for one long step; the clip stops at its last frame.
  m_poView->Advance(5.0f);
  // Five seconds would be 50 frames at this rate; two are enough to get from 2 to 4, where the
  // stop holds.
  blink.GetMember("_currentframe", &frame);
  EXPECT_EQ(frame.GetNumber(), 4.0);
  m_poView->Advance(1.0f);
  blink.GetMember("_currentframe", &frame);
  EXPECT_EQ(frame.GetNumber(), 4.0);
  EXPECT_TRUE(blink.GotoAndStop("three"));
  blink.GetMember("_alpha", &frame);
  EXPECT_EQ(frame.GetNumber(), 50.0) << "the frame's set applied";
  EXPECT_TRUE(blink.GotoAndPlay(1u));
  m_poView->Advance(0.1f);
  blink.GetMember("_currentframe", &frame);
  EXPECT_EQ(frame.GetNumber(), 2.0);
  EXPECT_FALSE(blink.GotoAndPlay("nowhere"));
  EXPECT_FALSE(blink.GotoAndPlay(9u));
}

TEST_F(VectorMovieViewTest, ValuesReachTheTree) {
  GFxValue root, caption, holder, text;
  ASSERT_TRUE(m_poView->GetVariable(&root, "_root"));
  ASSERT_TRUE(root.GetMember("caption", &caption));
  EXPECT_TRUE(caption.GetText(&text));
  EXPECT_STREQ(text.GetString(), "start");
  EXPECT_TRUE(caption.SetMember("text", GFxValue("changed")));
  EXPECT_TRUE(m_poView->GetVariable(&text, "_root.caption.text"));
  EXPECT_STREQ(text.GetString(), "changed");
  // Display information: only what is set changes.
  ASSERT_TRUE(root.GetMember("holder", &holder));
  // The information built from a single false carries visibility alone, so the x of 5 from the
  // shell's description must survive.
  EXPECT_TRUE(holder.SetDisplayInfo(GFxValue::DisplayInfo(false)));
  GFxValue::DisplayInfo info;
  ASSERT_TRUE(holder.GetDisplayInfo(&info));
  EXPECT_FALSE(info.GetVisible());
  EXPECT_EQ(info.GetX(), 5.0);
  // Symbols attach, arrays grow and shrink, objects keep members.
  GFxValue box;
  EXPECT_TRUE(holder.AttachMovie(&box, "Box", "box", -1));
  EXPECT_TRUE(box.IsDisplayObject());
  EXPECT_FALSE(holder.AttachMovie(&box, "NoSuchSymbol", "none", -1));
  GFxValue array, object, element;
  m_poView->CreateArray(&array);
  m_poView->CreateObject(&object);
  EXPECT_TRUE(array.PushBack(GFxValue("a")));
  EXPECT_TRUE(array.PushBack(GFxValue(2)));
  EXPECT_TRUE(array.PushBack(object));
  EXPECT_EQ(array.GetArraySize(), 3u);
  // Removing one element at 0 drops "a" and moves the rest down: 2 is now at index 0 and two
  // elements are left.
  EXPECT_TRUE(array.RemoveElements(0, 1));
  ASSERT_TRUE(array.GetElement(0, &element));
  EXPECT_EQ(element.GetNumber(), 2.0);
  EXPECT_TRUE(m_poView->SetVariable("_root.list", array));
  EXPECT_TRUE(m_poView->GetVariable(&element, "_root.list.length"));
  EXPECT_EQ(element.GetNumber(), 2.0);
  // A variable of an object not there yet is set once the object is.
  EXPECT_TRUE(m_poView->SetVariable("_root.holder.later.flag", GFxValue(true)));
  // SetVariable returned true though nothing was there to set: the value waits, and a read does
  // not see it yet.
  EXPECT_FALSE(m_poView->GetVariable(&element, "_root.holder.later.flag"));
  EXPECT_TRUE(holder.AttachMovie(&box, "Box", "later", -1));
  m_poView->Advance(0.0f);
  EXPECT_TRUE(m_poView->GetVariable(&element, "_root.holder.later.flag"));
  // With SV_Normal nothing waits: a path that does not resolve is refused at once.
  EXPECT_FALSE(m_poView->SetVariable("_root.nowhere.flag", GFxValue(1), GFxMovieView::SV_Normal));
}

TEST_F(VectorMovieViewTest, LocalToGlobalTakesAPointFromAClipsSpaceToTheStage) {
  GFxValue holder, box, point, x, y;
  ASSERT_TRUE(m_poView->GetVariable(&holder, "_root.holder"));
  ASSERT_TRUE(holder.AttachMovie(&box, "Box", "box", -1));
  GFxValue::DisplayInfo place;
  place.SetPosition(20.0, 10.0);
  // Scales are in percent, so the factors are 2 and 0.5.
  place.SetScale(200.0, 50.0);
  box.SetDisplayInfo(place);
  m_poView->CreateObject(&point, "flash.geom.Point");
  point.SetMember("x", GFxValue(3.0));
  point.SetMember("y", GFxValue(4.0));
  // The point is both input and result: its own x and y are overwritten, and no result value is
  // asked for.
  EXPECT_TRUE(box.Invoke("localToGlobal", nullptr, &point, 1));
  point.GetMember("x", &x);
  point.GetMember("y", &y);
  // The holder stands at (5, 5): 5 + 20 + 2 x 3 and 5 + 10 + 0.5 x 4.
  EXPECT_DOUBLE_EQ(x.GetNumber(), 31.0);
  EXPECT_DOUBLE_EQ(y.GetNumber(), 17.0);
  EXPECT_FALSE(box.Invoke("localToGlobal", nullptr, &holder, 1)) << "a clip is no point";
  EXPECT_FALSE(box.Invoke("localToGlobal", nullptr, nullptr, 0));
}

TEST_F(VectorMovieViewTest, EveryCallIsRecordedForItsView) {
  GFxValue value;
  m_poView->Invoke("ping", "%d", 3);
  m_poView->SetVariable("m_bWiiWideScreen", GFxValue(true));
  m_poView->GetVariable(&value, "_root.m_bWiiWideScreen");
  m_poView->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, 13));
  m_poView->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 10, 20));
  m_poView->GetVariable(&value, "_root.holder");
  value.GetMember("_x", nullptr);
  // The list is exact and in the order of the calls, so a record added to the kit for one of these
  // steps must be added here. Records name a clip by its full path, while the fixture's interface
  // writes just [clip].
  EXPECT_EQ(GFxHostViewRecords(m_poView),
            (std::vector<std::string>{"Invoke ping(3)", "Callback pong(3, undefined, undefined)",
                                      "SetVariable m_bWiiWideScreen = true",
                                      "GetVariable _root.m_bWiiWideScreen -> true", "Event KeyDown 13",
                                      "Event MouseMove 10 20", "GetVariable _root.holder -> [clip _level0.holder]",
                                      "GetMember [clip _level0.holder] _x -> 5"}));
}

TEST_F(VectorMovieViewTest, ATestCanPlayTheMoviesPartInItsCallbacks) {
  GFxValue root;
  m_poView->GetVariable(&root, "_root");
  const GFxValue args[2] = {root, GFxValue("x")};
  // The callback goes to the view's external interface without a function of the movie running,
  // and is recorded like one the movie made.
  EXPECT_TRUE(GFxHostFireCallback(m_poView, "screen_loaded", args, 2));
  EXPECT_EQ(calls(), std::vector<std::string>{"screen_loaded([clip], \"x\")"});
  EXPECT_EQ(GFxHostViewRecordsStartingWith(m_poView, "Callback"),
            std::vector<std::string>{"Callback screen_loaded([clip _level0], \"x\")"});
}

TEST_F(VectorMovieViewTest, CirclesOfObjectsNoOneReachesAreCollected) {
  GMemoryHeap* global = GMemory::GetGlobalHeap();
  // Measured once the view is up, so its own blocks are in the figure and the difference is what
  // makeCircle left.
  const UPInt before = global->GetTotalUsedSpace();
  // The object's list is the array and the array's element is the object, so each keeps the other
  // after the function has returned.
  EXPECT_TRUE(m_poView->Invoke("makeCircle", ""));
  EXPECT_GT(global->GetTotalUsedSpace(), before) << "an object and an array that hold each other";
  m_poView->ForceCollectGarbage();
  EXPECT_EQ(global->GetTotalUsedSpace(), before);
  // What the tree or the program still reaches stays, circles and all.
  EXPECT_TRUE(m_poView->Invoke("holdCircles", ""));
  GFxValue loop;
  ASSERT_TRUE(m_poView->GetVariable(&loop, "_root.loop"));
  m_poView->ForceCollectGarbage();
  GFxValue self;
  EXPECT_TRUE(loop.GetMember("self", &self));
  EXPECT_TRUE(self.IsObject());
  // The view goes with the circles of its tree; the program's object stays whole.
  m_poView->Release();
  forget(m_poView);
  EXPECT_TRUE(loop.GetMember("self", &self));
  EXPECT_TRUE(self.IsObject());
}

TEST_F(VectorMovieViewTest, AClipOutlivesItsView) {
  GFxValue holder;
  ASSERT_TRUE(m_poView->GetVariable(&holder, "_root.holder"));
  const int views = GFxHostLiveViewCount();
  m_poView->Release();
  forget(m_poView);
  EXPECT_EQ(GFxHostLiveViewCount(), views - 1);
  // Detached from the released view, the clip still answers, but runs nothing.
  GFxValue x;
  // The position from the description is still readable, since the value keeps the clip; moving
  // its timeline needs the view.
  EXPECT_TRUE(holder.GetMember("_x", &x));
  EXPECT_EQ(x.GetNumber(), 5.0);
  EXPECT_FALSE(holder.GotoAndPlay(1u));
  EXPECT_FALSE(holder.Invoke("gotoAndPlay"));
}

// Runs without the fixture, whose TearDown fails on the very report this test provokes. Everything
// but the value is released before GSystem::Destroy, so the list of reports can be compared as a
// whole: one line, for root. It names a detached clip, since the view went first.
TEST(VectorMovieShutDownTest, AValueAliveAtShutDownIsReportedAndEmptied) {
  GFxHostClearSystemReports();
  std::vector<uint8_t> arena(1u << 20);
  GSysAllocStatic sysAlloc(arena.data(), arena.size());
  ASSERT_TRUE(GSystem::Init(GMemoryHeap::HeapDesc(), &sysAlloc));
  EXPECT_FALSE(GSystem::Init(GMemoryHeap::HeapDesc(), &sysAlloc)) << "one memory system at a time";
  CVuiTestOpener* opener = new CVuiTestOpener;
  SVmMovie movie;
  movie.oDefs.resize(1);
  opener->m_oFiles["m.gfx"] = writeVectorMovie(movie);
  GFxLoader* loader = new GFxLoader(opener, nullptr, nullptr);
  opener->Release();
  GFxMovieDef* def = loader->CreateMovie("m.gfx");
  ASSERT_NE(def, nullptr);
  GFxMovieView* view = def->CreateInstance();
  GFxValue root;
  ASSERT_TRUE(view->GetVariable(&root, "_root"));
  view->Release();
  def->Release();
  delete loader;
  GSystem::Destroy();
  // root is destroyed at the end of the test, after the memory system has gone, so by now it may
  // hold nothing that would have to be freed.
  EXPECT_TRUE(root.IsUndefined()) << "emptied by the shut-down";
  EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>{"GFxValue alive at shut-down: [clip detached]"});
  EXPECT_EQ(sysAlloc.GetUsedSpace(), 0u) << "what the value held went with it";
  EXPECT_EQ(GMemory::GetGlobalHeap(), nullptr);
  // The list outlasts the memory system, so the report would otherwise be left for the next test
  // to find.
  GFxHostClearSystemReports();
}

}  // namespace
