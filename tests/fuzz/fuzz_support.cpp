/*
 * Shared fuzz plumbing. It silences debug output, serves members as an archive package, and keeps
 * one hidden popup window with one OpenGL context for the whole process. It makes a renderer per
 * input on that context, provides a mixer that mixes a set number of frames, and runs single
 * frames. Each renderer frees its buffers and caches on the shared context when destroyed, so the
 * next input starts with empty caches without paying for a new context.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "controller/package_writer.h"
#include "controller/test_seam.h"
#include "platform/testing.h"
#include "support/test_package.h"
#include "view/opengl_win32.h"

namespace fuzz {

void quietLog() {
  // Debug output is dropped unless VS_FUZZ_LOG is set.
  if (!std::getenv("VS_FUZZ_LOG")) vsplat::setTestDebugSink([](const char*) {});
}

void serveMembers(CTRL_Generic& controller, const std::vector<std::pair<std::string, std::string>>& members) {
  ArchiveWriter archive;
  for (const auto& m : members)
    archive.add(m.first, reinterpret_cast<const uint8_t*>(m.second.data()), m.second.size(), true);
  // finish() must come before bytes().
  archive.finish();
  CTRL_TestSeam::givePackage(controller, testpkg::toBuffer(archive.bytes()));
}

void serveMember(CTRL_Generic& controller, const char* name, const uint8_t* data, size_t size) {
  serveMembers(controller, {{name, std::string(reinterpret_cast<const char*>(data), size)}});
}

namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

struct Hidden {
  HDC dc = nullptr;
  HGLRC context = nullptr;
};

// One window and one context for the process: a context made for every
// input would have llvmpipe compile its shaders again each time.
const Hidden& hidden() {
  // Made on the first call only. If the window cannot be created, both handles stay null and
  // hiddenWindow reports no window.
  static const Hidden h = [] {
    Hidden made;
    vsplat::setOffscreen(true);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = "vsFuzzWindow";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "fuzz", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  nullptr, nullptr);
    if (!window) return made;
    made.dc = GetDC(window);
    PIXELFORMATDESCRIPTOR pfd = VIEW_OpenGLWin32::pixelFormat();
    SetPixelFormat(made.dc, ChoosePixelFormat(made.dc, &pfd), &pfd);
    made.context = wglCreateContext(made.dc);
    return made;
  }();
  return h;
}

// The OpenGL renderer as the player has it, on the shared context: each
// input gets fresh caches, and what it left on the card goes with it.
class SharedContextRenderer : public VIEW_OpenGL {
 public:
  SharedContextRenderer(HDC dc, HGLRC context) : dc_(dc), context_(context) {
    // If the context cannot be made current, geometry path detection is skipped.
    if (!makeCurrent(dc_)) return;
    detectGeometryPath();
    doneCurrent(dc_);
  }
  ~SharedContextRenderer() override {
    // The cleanup runs on the shared context, which outlives every renderer. If it cannot be made
    // current, nothing is freed.
    if (!makeCurrent(dc_)) return;
    releaseBuffers();
    flushTextureCache();
    flushGlyphTextureCache();
    doneCurrent(dc_);
  }
  bool makeCurrent(HDC dc) override { return wglMakeCurrent(dc, context_) == TRUE; }
  bool doneCurrent(HDC dc) override { return wglMakeCurrent(dc, nullptr) == TRUE; }
  bool swapBuffers(HDC dc) override { return SwapBuffers(dc) == TRUE; }

 private:
  HDC dc_;
  HGLRC context_;
};

}  // namespace

void setUpDrawing(const char* target) {
  quietLog();
  // The probe renderer is destroyed at once; only whether one can be made matters. Otherwise the
  // fuzzer exits with status 1.
  if (hiddenRenderer()) return;
  std::fprintf(stderr, "fuzz_%s: no OpenGL window (run it under an X server, as scripts/fuzz does)\n", target);
  std::exit(1);
}

HDC hiddenWindow() { return hidden().context ? hidden().dc : nullptr; }

std::unique_ptr<VIEW_Generic> hiddenRenderer() {
  if (!hiddenWindow()) return nullptr;
  return std::make_unique<SharedContextRenderer>(hidden().dc, hidden().context);
}

int32_t FixedMixer::update(const PtrArray<Viewport>& viewports) {
  // kSilentFrames passes straight through, and zero or a negative count mixes nothing.
  if (frames == kSilentFrames) return kSilentFrames;
  if (frames <= 0) return 0;
  // Two 16-bit samples per frame, with the two channels interleaved, which is why the second
  // pointer is one past the first.
  ring_.resize(static_cast<size_t>(frames) * 2);
  // Mixing is done in two calls split at a third. For 735 frames: 245 frames from frame 0, then
  // 490 frames from frame 245, written from sample 490 on.
  const int32_t first = frames / 3;
  mixSounds(viewports, first, 0, ring_.data(), ring_.data() + 1);
  int16_t* rest = ring_.data() + static_cast<size_t>(first) * 2;
  mixSounds(viewports, frames - first, first, rest, rest + 1);
  return frames;
}

void runFrame(CTRL_Generic& controller, HDC dc, double dt) {
  // A positive dt advances the controller's clock by dt. Otherwise the frame clock is stopped
  // instead.
  if (dt > 0)
    CTRL_TestSeam::elapse(controller, dt);
  else
    controller.stopFrameClock();
  controller.frame(dc, nullptr);
}

}  // namespace fuzz
