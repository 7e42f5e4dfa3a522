// End to end: what the real player's window shows of content that keeps
// the default backgrounds, and the shapes of the window that its script is
// told.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/player_run.h"

namespace {

// Every line of the log that starts with `prefix`, without it.
std::vector<std::string> linesAfter(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

TEST(WindowEndToEnd, EveryShapeTheWindowTakesIsToldAndSoIsTheReturn) {
  if (!e2e::canDriveX()) GTEST_SKIP() << "needs Xvfb and xdotool";
  e2e::PlayerRun r("window_shapes", (std::string("function startup()\n"
                                                 "  setCallback(CB_ASPECT_RATIO_CHANGED, function(ratio)\n"
                                                 "    io.write('aspect ' .. ratio)\n"
                                                 "  end)\n") +
                                     e2e::kLogFramesLua + "end\n")
                                        .c_str());
  ASSERT_TRUE(r.embedded);
  // 4:3 -> 2:1 -> 4:3 -> 5:4 -> 4:3, then Esc to full screen (1280 x 1024,
  // 5:4) and back; each step waits until the script has been told.
  r.play(e2e::waitForFrames() +
         "xdotool windowsize $(head -1 wid) 1024 512; await 20 logged 'aspect 0.5'\n"
         "xdotool windowsize $(head -1 wid) 1024 768; await 20 logged 'aspect 0.75'\n"
         "xdotool windowsize $(head -1 wid) 1000 800; await 20 logged 'aspect 0.8'\n"
         "xdotool windowsize $(head -1 wid) 1024 768; await 20 logged 'aspect 0.75' 2\n"
         "xdotool key --clearmodifiers Escape; await 20 width_is 1280; await 20 logged 'aspect 0.8' 2\n"
         "xdotool key --clearmodifiers Escape; await 20 width_is 1024; await 20 logged 'aspect 0.75' 3\n"
         "xdotool key --clearmodifiers ctrl+q");
  EXPECT_EQ(r.file("status"), "0\n");
  EXPECT_EQ(linesAfter(r.file("log"), "aspect "),
            (std::vector<std::string>{"0.5", "0.75", "0.8", "0.75", "0.8", "0.75"}))
      << r.file("log");
}

// A white veil of alpha 0.3 and a red square that moves away from where it
// started, over a viewport and a frame whose backgrounds have alpha 0.
const std::string kFreshFramesLua = std::string(
                                        "function startup()\n"
                                        "  local scene = newScene()\n"
                                        "  local view = newViewport(0, 0, 1, 0.75)\n"
                                        "  view:setCamera(newCamera(scene))\n"
                                        "  local veil = newImage(scene)\n"
                                        "  veil:setColor(color(1, 1, 1, 0.3))\n"
                                        "  veil:setScale(v3(0.2, 0.2, 1))\n"
                                        "  veil:setPosition(v3(0.05, 0.05, 0))\n"
                                        "  local square = newImage(scene)\n"
                                        "  square:setColor(color(1, 0, 0, 1))\n"
                                        "  square:setScale(v3(0.05, 0.05, 1))\n"
                                        "  local x, steps = 0.4, 0\n"
                                        "  square:setPosition(v3(x, 0.3, 0))\n"
                                        "  setCallback(CB_UPDATE, function()\n"
                                        "    steps = steps + 1\n"
                                        "    if steps <= 20 then x = x + 0.01; square:setPosition(v3(x, 0.3, 0)) end\n"
                                        "    if steps == 25 then io.write('square moved away') end\n"
                                        "  end)\n"
                                        "end\n");

TEST(WindowEndToEnd, EachFrameIsDrawnAfreshOverBlack) {
  if (!e2e::canDriveX()) GTEST_SKIP() << "needs Xvfb and xdotool";
  e2e::PlayerRun r("fresh_frames", kFreshFramesLua.c_str());
  ASSERT_TRUE(r.embedded);
  r.play("await 20 logged 'square moved away'\n"
         "import -window $(head -1 wid) shot.png\n"
         "xdotool key --clearmodifiers ctrl+q");
  ASSERT_NE(r.file("log").find("square moved away"), std::string::npos) << r.file("log");
  // The veil over black, blended once: 0.3 of 255, however many frames.
  e2e::expectPixelNear(r, 150, 150, 76, 76, 76, 1, "the veil");
  e2e::expectPixelNear(r, 600, 150, 0, 0, 0, 0, "beside the veil");
  // Where the square started (0.4 to 0.45 across) it left no trail; it
  // shows where it stopped (0.6 to 0.65).
  e2e::expectPixelNear(r, 420, 330, 0, 0, 0, 0, "where the square started");
  e2e::expectPixelNear(r, 640, 330, 255, 0, 0, 0, "the square");
}

}  // namespace
