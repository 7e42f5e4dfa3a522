// Capturing the debugger output and serving a package for tests.
#ifndef _WIN32
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/seams.h"
#include "platform/testing.h"

namespace vsplat {

namespace {
// Guards g_calls, which the sink fills from whichever thread calls OutputDebugStringA.
std::mutex g_mutex;
std::vector<std::string> g_calls;
}  // namespace

// Clears any earlier entries before installing the sink, so each new capture starts empty.
DebugCapture::DebugCapture() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.clear();
  }
  setDebugSink([](const char* text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_calls.emplace_back(text);
  });
}

DebugCapture::~DebugCapture() {
  // The sink is removed first, so no call can add an entry after the clearing below.
  setDebugSink(nullptr);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

std::string DebugCapture::text() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string all;
  // Entries are joined with nothing between them.
  for (const auto& s : g_calls) all += s;
  return all;
}

size_t DebugCapture::calls() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_calls.size();
}

const std::string& DebugCapture::call(size_t i) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  // i must be below calls(); it is not checked.
  return g_calls[i];
}

void DebugCapture::clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
}

void setTestDebugSink(std::function<void(const char*)> sink) { setDebugSink(std::move(sink)); }

void setTestPackage(const std::vector<uint8_t>* bytes) { setPackageBytes(bytes); }

void setTestProgramFile(const char* path) { setProgramFile(path); }

}  // namespace vsplat
#endif
