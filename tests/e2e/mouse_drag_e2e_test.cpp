// End to end: a ball held with the left button in the real player follows
// the mouse. The point picked on it is driven to the mouse at the depth it
// was picked at, and its body hears CB_MOVED while it is dragged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "e2e/player_run.h"

namespace {

// A weightless ball eight units straight ahead of the demo's camera, at the
// viewport's centre; only the body moves, its ball is only picked. The body
// does not turn: pulled at its front, a ball that turns swings about the
// held point, the more the shorter the frame after the move (fewer
// sub-steps share the turn), and a busy machine makes frames of any length.
// The script logs where the picked point shows in the viewport (x, y,
// depth), and the body's centre (x, y), when the button goes down, in each
// frame while it is held, and when it comes up.
const char kInit[] = R"(
function startup()
  local scene = newScene()
  scene:setGravity(v3(0, 0, 0))
  local models = newModelsSet("scene.xml")
  local camera = newCamera(scene, models:get("eye"))
  local view = newViewport(0, 0, 1, 0.75)
  view:setCamera(camera)
  local body = newRigidBody(scene)
  local ball = newMesh(body, models:get("ball"))
  ball:setScale(v3(0.8, 0.8, 0.8))
  body:setPosition(camera:localToGlobalPoint(v3(0, 0, -8)))
  ball:enableState(STATE_ACTIVE)
  body:enableState(STATE_MOVABLE, SCOPE_OBJECT)
  body:setInertia(v3(0, 0, 0))
  local held, moved = nil, 0
  local function show(what)
    local s, c = view:fromScene(ball:localToGlobalPoint(held)), view:fromScene(body:getPosition())
    io.write(string.format("%s %.4f %.4f %.4f moved %d body %.4f %.4f\n", what, s:x(), s:y(), s:z(), moved,
      c:x(), c:y()))
  end
  body:setCallback(CB_MOVED, function() moved = moved + 1 end)
  ball:setCallback(CB_MOUSE_DOWN, function(self, what, point)
    held = point
    show("down")
    return true
  end)
  ball:setCallback(CB_MOUSE_UP, function()
    show("up")
    held = nil
    return true
  end)
  setCallback(CB_UPDATE, function()
    if held then show("held") end
  end)
  io.write("script ready\n")
end
)";

struct Seen {
  double x = -9, y = -9, depth = -9, bodyX = -9, bodyY = -9;
  int moved = -1;
};

bool seen(const std::string& log, const char* what, Seen& s) {
  const size_t at = log.find(std::string(what) + " ");
  return at != std::string::npos &&
         sscanf(log.c_str() + at + 1 + std::string(what).size(), "%lf %lf %lf moved %d body %lf %lf", &s.x, &s.y,
                &s.depth, &s.moved, &s.bodyX, &s.bodyY) == 6;
}

TEST(MouseDrag, AHeldBallFollowsTheMouseAtItsPickedDepth) {
  if (!e2e::canDriveX()) GTEST_SKIP() << "needs Xvfb and xdotool";
  e2e::PlayerRun player("mouse_drag", {{"init.lua", kInit}, {"scene.xml", e2e::demoFile("scene.xml")}});
  ASSERT_TRUE(player.embedded);
  // Press at the centre, jump up and to the right in one move, hold still
  // until a frame has shown the ball away from where it was picked, release.
  player.play(e2e::waitForLog("script ready") + e2e::kFindWindow +
              "held_elsewhere() {\n"
              "  awk '/^down / { x = $2; y = $3 } /^held / && x != \"\" && ($2 - x) ^ 2 + ($3 - y) ^ 2 > 1e-6 { f = 1 }\n"
              "       END { exit !f }' log\n"
              "}\n"
              "x=$((WIDTH / 2)); y=$((WIDTH * 3 / 8))\n"
              "xdotool mousemove --window $w $x $y; xdotool mousedown 1; await 20 logged 'down '\n"
              "xdotool mousemove --window $w $((x + 160)) $((y - 80)); echo $((x + 160)) $((y - 80)) $WIDTH >target\n"
              "await 20 held_elsewhere; xdotool mouseup 1\n" +
              e2e::waitForLog("up ") + "kill $pid");
  const std::string log = player.file("log");
  Seen down, up;
  ASSERT_TRUE(seen(log, "down", down)) << log;
  ASSERT_TRUE(seen(log, "up", up)) << log;
  double px = 0, py = 0, width = 0;
  ASSERT_EQ(sscanf(player.file("target").c_str(), "%lf %lf %lf", &px, &py, &width), 3);
  EXPECT_NEAR(down.x, 0.5, 0.01) << log;
  EXPECT_NEAR(down.y, 0.375, 0.01) << log;
  // The drag's velocity takes the point to the mouse in the frame after the
  // move, at the depth it was picked at: no frame shows it on its way.
  const double mx = px / width, my = py / width, drag = std::hypot(mx - down.x, my - down.y);
  EXPECT_LT(std::hypot(up.x - mx, up.y - my), 0.1 * drag) << log;
  EXPECT_NEAR(up.depth, down.depth, 0.002) << log;
  EXPECT_GT(up.moved, 0) << log;
  int arrived = 0;
  for (size_t at = log.find("held "); at != std::string::npos; at = log.find("held ", at + 1)) {
    Seen held;
    ASSERT_TRUE(seen(log.substr(at), "held", held)) << log;
    if (std::hypot(held.x - down.x, held.y - down.y) < 0.001) continue;  // before the move
    EXPECT_LT(std::hypot(held.x - mx, held.y - my), 0.1 * drag) << held.x << " " << held.y << "\n" << log;
    ++arrived;
  }
  EXPECT_GT(arrived, 0) << log;
  // The body carried it there: its centre went the same way, as far.
  const double dragX = up.x - down.x, dragY = up.y - down.y;
  const double bodyX = up.bodyX - down.bodyX, bodyY = up.bodyY - down.bodyY;
  const double along = (bodyX * dragX + bodyY * dragY) / drag, across = (bodyY * dragX - bodyX * dragY) / drag;
  EXPECT_GT(along, 0.1 * drag) << log;
  EXPECT_LT(along, 2 * drag) << log;
  EXPECT_NEAR(across, 0, 0.02) << log;
}

}  // namespace
