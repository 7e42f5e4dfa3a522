// Time, threads, the shell, the locale and the displays.
#ifndef _WIN32
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/internal.h"
#include "platform/seams.h"

extern char** environ;

namespace vsplat {

namespace {
// A test's own count for the performance counter, while one is set.
std::atomic<bool> g_counterSet{false};
// pinPerformanceCounter stores the count before raising the flag, so a QueryPerformanceCounter
// that sees the flag also sees that count; unpinning only lowers the flag.
std::atomic<int64_t> g_counter{0};

std::mutex g_handleMutex;
std::map<uintptr_t, std::unique_ptr<KernelObject>> g_handles;
// Handles count up from this start and are never handed out twice, so a closed handle stays
// unknown to findHandle.
uintptr_t g_nextHandle = 0x9000;

// Carries nothing: the thread is detached when it starts, so its handle exists only to be closed.
struct ThreadObject : KernelObject {};

// The country part of a locale name: "fr_FR.UTF-8" -> "FR".
std::string countryOfLocale(const char* name) {
  if (!name) return "";
  const char* us = strchr(name, '_');
  if (!us) return "";
  std::string c;
  // Copies up to the '.' of a codeset or the '@' of a modifier and upper-cases, so "de_de@euro"
  // gives "DE"; a name with no '_', such as "C", gives the empty string.
  for (const char* p = us + 1; *p && *p != '.' && *p != '@'; ++p) c += (char)toupper((unsigned char)*p);
  return c;
}

std::string userCountry() {
  // Checked in this order, and the first non-empty one decides: LC_ALL=C yields no country even
  // when LANG names one.
  static const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* v : vars) {
    const char* value = getenv(v);
    if (value && *value) return countryOfLocale(value);
  }
  return "";
}

// "\\.\DISPLAY2" -> display index 1; null names the primary display.
int displayIndex(LPCSTR device) {
  if (!device) return 0;
  const char* p = strstr(device, "DISPLAY");
  if (!p) return -1;
  // Skips the seven letters of "DISPLAY"; "DISPLAY0", or no number at all (atoi answers 0), gives
  // -1.
  int n = atoi(p + 7);
  return n >= 1 ? n - 1 : -1;
}

}  // namespace

HANDLE newHandle(KernelObject* object) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  uintptr_t h = g_nextHandle++;
  g_handles[h].reset(object);
  return (HANDLE)h;
}

KernelObject* findHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = g_handles.find((uintptr_t)handle);
  return it == g_handles.end() ? nullptr : it->second.get();
}

void pinPerformanceCounter(int64_t count) {
  g_counter = count;
  g_counterSet = true;
}

void unpinPerformanceCounter() { g_counterSet = false; }

}  // namespace vsplat

using namespace vsplat;

extern "C" {

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (g_counterSet) {
    count->QuadPart = g_counter;
    return TRUE;
  }
  // Nanoseconds of the steady clock, which matches the frequency of 10^9 that
  // QueryPerformanceFrequency reports; the clock's epoch is unspecified, so only differences
  // between readings mean anything.
  count->QuadPart =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  freq->QuadPart = 1000000000LL;
  return TRUE;
}

// Per thread, as the system keeps it.
static thread_local DWORD g_lastError = 0;
DWORD GetLastError(void) { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }

DWORD GetTickCount(void) {
  // Milliseconds of the steady clock cut to 32 bits, so the count wraps after 2^32 ms, about 49.7
  // days; a difference taken in DWORD arithmetic stays right across the wrap.
  return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD, LPDWORD threadId) {
  if (!start) return nullptr;
  static std::atomic<DWORD> nextId{1};
  try {
    // Detached, so the thread runs on after its handle is closed and nothing joins it; std::thread
    // reports a failed start by throwing.
    std::thread([start, param] { start(param); }).detach();
  } catch (...) {
    return nullptr;  // no thread could be started
  }
  if (threadId) *threadId = nextId++;
  return newHandle(new ThreadObject);
}

BOOL CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  return g_handles.erase((uintptr_t)handle) ? TRUE : FALSE;
}

// "open" hands the text to xdg-open as one argument, without a shell, and
// waits for it, so no zombie is left behind. Results above 32 mean success.
HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
  // A null verb counts as "open"; any other verb, or a null file, fails with 2 without starting
  // anything.
  if (!file || (verb && strcmp(verb, "open") != 0)) return (HINSTANCE)(uintptr_t)2;
  char prog[] = "xdg-open";
  std::string arg = file;
  char* argv[] = {prog, &arg[0], nullptr};
  pid_t pid;
  // posix_spawnp looks xdg-open up on PATH and answers an error number instead of setting errno.
  if (const int error = posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ)) {
    OutputDebugStringA((std::string("xdg-open could not be started: ") + strerror(error)).c_str());
    OutputDebugStringA("\n");
    return (HINSTANCE)(uintptr_t)2;
  }
  int status = 0;
  pid_t done;
  // The calling thread waits here until xdg-open exits; a wait broken by a signal is retried.
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  bool ok = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return (HINSTANCE)(uintptr_t)(ok ? 42 : 31);
}

LANGID GetUserDefaultUILanguage(void) { return 0x0400; }

int GetLocaleInfoA(LCID, DWORD type, LPSTR out, int size) {
  if (type != LOCALE_SISO3166CTRYNAME) return 0;
  std::string c = userCountry();
  if (c.empty()) return 0;
  int need = (int)c.size() + 1;
  // Size 0 asks for the length: with LANG=fr_FR.UTF-8 the answer is 3, two letters and the
  // terminator.
  if (size == 0) return need;
  if (!out || size < need) return 0;
  memcpy(out, c.c_str(), need);
  return need;
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD) {
  // A non-null device fails; only the list of displays is answered, one entry per SDL display.
  if (device || !out || !ensureVideo()) return FALSE;
  int n = SDL_GetNumVideoDisplays();
  if (n < 0 || index >= (DWORD)n) return FALSE;
  DWORD cb = out->cb;
  memset(out, 0, sizeof *out);
  out->cb = cb;
  // Index 0 becomes "\\.\DISPLAY1", the form that displayIndex maps back to 0.
  snprintf(out->DeviceName, sizeof out->DeviceName, "\\\\.\\DISPLAY%u", (unsigned)index + 1);
  const char* name = SDL_GetDisplayName((int)index);
  snprintf(out->DeviceString, sizeof out->DeviceString, "%s", name ? name : "Display");
  out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
  return TRUE;
}

BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* out) {
  if (!out || mode != ENUM_CURRENT_SETTINGS || !ensureVideo()) return FALSE;
  int i = displayIndex(device);
  if (i < 0 || i >= SDL_GetNumVideoDisplays()) return FALSE;
  SDL_DisplayMode dm;
  SDL_Rect bounds;
  if (SDL_GetCurrentDisplayMode(i, &dm) != 0 || SDL_GetDisplayBounds(i, &bounds) != 0) return FALSE;
  // A zero dmSize is replaced by the full size of the structure; any other value the caller gave
  // is kept.
  WORD size = out->dmSize;
  memset(out, 0, sizeof *out);
  out->dmSize = size ? size : (WORD)sizeof *out;
  out->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  out->dmPosition = {bounds.x, bounds.y};
  out->dmPelsWidth = (DWORD)bounds.w;
  out->dmPelsHeight = (DWORD)bounds.h;
  out->dmBitsPerPel = SDL_BITSPERPIXEL(dm.format);
  // SDL reports 0 when the rate is unknown, as Windows reports its default.
  out->dmDisplayFrequency = dm.refresh_rate > 0 ? (DWORD)dm.refresh_rate : 0;
  return TRUE;
}

}  // extern "C"
#endif
