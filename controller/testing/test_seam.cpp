/*
 * Each function writes one or a few of the controller's members directly, so a test can reach a
 * state without the operations that normally lead there. Nothing is validated and no other member
 * is touched, so the caller keeps the combinations consistent itself; markRunning, for example,
 * sets both the started flag and load state 3.
 */
#include "controller/test_seam.h"

#include <utility>

#include "controller/perf_counter.h"

void CTRL_TestSeam::givePackage(CTRL_Generic& c, std::unique_ptr<ByteBuffer> package) { c.package_ = std::move(package); }

void CTRL_TestSeam::setPackageName(CTRL_Generic& c, const std::string& name) { c.packageName_ = name; }

void CTRL_TestSeam::setLoadState(CTRL_Generic& c, int32_t state) { c.load_.state = state; }

void CTRL_TestSeam::markStarted(CTRL_Generic& c) { c.load_.started = true; }

void CTRL_TestSeam::markRunning(CTRL_Generic& c) {
  c.load_.started = true;
  c.load_.state = 3;
}

void CTRL_TestSeam::markStopped(CTRL_Generic& c) { c.load_.stopped = true; }

// The timer is marked running even when the counter cannot be read. Seconds become counter units
// by dividing by the seconds per count: at 1e-7 seconds per count, 0.016 seconds puts the last
// reading 160000 counts before now.
bool CTRL_TestSeam::elapse(CTRL_Generic& c, double seconds) {
  c.clock_.timerRunning = true;
  double now = 0;
  if (!CTRL_readCounter(&now)) return false;
  c.clock_.lastCounterTime = now - seconds / CTRL_secondsPerCount();
  return true;
}

void CTRL_TestSeam::setTimeStep(CTRL_Generic& c, double dt) { c.clock_.dt = dt; }

// code indexes the current key table unchecked, so it must lie within that table.
void CTRL_TestSeam::setKey(CTRL_Generic& c, int code, uint8_t state) { c.keys_.current[code] = state; }

void CTRL_TestSeam::setLoadingDots(CTRL_Generic& c, int32_t dots, double counterTime) {
  c.loadingScreen_.dots = dots;
  c.loadingScreen_.counterTime = counterTime;
}

void CTRL_TestSeam::setPicked(CTRL_Generic& c, MDL_Object* picked) { c.mouse_.picked = picked; }

void CTRL_TestSeam::setHovered(CTRL_Generic& c, MDL_Object* hovered) { c.mouse_.hovered = hovered; }

void CTRL_TestSeam::setLeftButton(CTRL_Generic& c, bool down) { c.mouse_.leftButton = down; }

// from and to each need two elements: x, then y.
void CTRL_TestSeam::setMouseMove(CTRL_Generic& c, const double from[2], const double to[2]) {
  for (int i = 0; i < 2; ++i) {
    c.mouse_.previousWindowMouse[i] = from[i];
    c.mouse_.windowMouse[i] = to[i];
  }
}

void CTRL_TestSeam::setViewportMouse(CTRL_Generic& c, double x, double y, double depth) {
  c.mouse_.viewportMouse[0] = x;
  c.mouse_.viewportMouse[1] = y;
  c.mouse_.viewportMouse[2] = depth;
}

bool CTRL_TestSeam::takeBack(CTRL_Generic& c, Scene* scene) { return c.resources_.scenes.removeFirst(scene); }
bool CTRL_TestSeam::takeBack(CTRL_Generic& c, ModelsSet* set) { return c.resources_.modelsSets.removeFirst(set); }
bool CTRL_TestSeam::takeBack(CTRL_Generic& c, SoundRecord* sound) { return c.resources_.soundRecords.removeFirst(sound); }

void CTRL_TestSeam::setPlatform(CTRL_Generic& c, int32_t platform) { c.platform_ = platform; }

void CTRL_TestSeam::setClientSize(CTRL_Generic& c, double width, double height) {
  c.clientWidth_ = width;
  c.clientHeight_ = height;
}
