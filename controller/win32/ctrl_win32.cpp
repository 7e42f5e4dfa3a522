/*
 * Connects the generic controller to a Win32 window. It stores itself in the window's user data,
 * turns window messages into controller calls and events, and paces frames with a window timer
 * whose period follows the display's refresh rate. Timer, sound and frame clock are stopped or
 * paused while a menu is open, and restarted on activation or when the menu closes. It also
 * handles raw HID input and output, the cursor, opening URLs in the shell, the language, and a
 * borderless fullscreen mode on the display under the window's centre.
 */
#include "controller/win32/ctrl_win32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "assets/resource_ids.h"
#include "controller/event.h"
#include "core/debug_log.h"
#include "view/opengl_win32.h"
#include "view/sound_win32.h"

namespace {

using res::kCmdExit;
using res::kCmdFullscreen;
// Platform value that toggleFullscreen requires before it acts.
const int32_t kEnvWindows = 1;
// The minimum client area kept while resizing is 250 by 187.5, a 4:3 ratio.
const double kMinClientWidth = 250.0;
const double kMinClientHeight = 187.5;
// 1 << 20 = 1048576 pixels, the bound warpCursor clamps to so the conversion to LONG stays
// defined.
const double kFarPixel = 1 << 20;

// Client coordinates travel as 16-bit words; during capture they can be
// negative.
double signedWord(WORD w) { return w >= 32768 ? (double)w - 65536.0 : (double)w; }

// Thread body for openURL: it owns the copied text, asks the shell to open it, logs a failure and
// frees the copy.
DWORD WINAPI openUrlThread(LPVOID param) {
  char* text = static_cast<char*>(param);
  // As on Windows, an answer of 32 or less is a failure.
  const uintptr_t answer = (uintptr_t)ShellExecuteA(nullptr, "open", text, nullptr, nullptr, SW_SHOWNORMAL);
  if (answer <= 32) debugPrintf("openURL could not open %s (the shell answered %u).", text, (unsigned)answer);
  free(text);
  return 0;
}

// The OpenGL renderer on the window's device context; none without one.
std::unique_ptr<VIEW_Generic> makeRenderer(HWND window) {
  // The view stays null when the window has no device context.
  std::unique_ptr<VIEW_Generic> view;
  if (HDC dc = GetDC(window)) {
    view = std::make_unique<VIEW_OpenGLWin32>(dc, 1);
    ReleaseDC(window, dc);
  }
  return view;
}

}  // namespace

// Delegates to the full constructor with the default OpenGL renderer and Win32 sound output for
// the window.
CTRL_Win32::CTRL_Win32(std::unique_ptr<CTRL_ScriptEngine> scriptEngine, HWND window)
    : CTRL_Win32(std::move(scriptEngine), window, makeRenderer(window), std::make_unique<VIEW_SoundWin32>(window)) {}

CTRL_Win32::CTRL_Win32(std::unique_ptr<CTRL_ScriptEngine> scriptEngine, HWND window, std::unique_ptr<VIEW_Generic> view,
                       std::unique_ptr<VIEW_Sound> output)
    : CTRL_Generic(std::move(scriptEngine), std::move(view), std::move(output)) {
  fullscreen = false;
  stopFrameClock();
  savedMenu = nullptr;
  // Stores this controller in the window's user data slot.
  SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)this);
  SetWindowTextA(window, "TrellismoPlayer");
}

// Timer period in milliseconds: one less than a refresh period, at least 10, and 16 when the rate
// is unknown or reported as 0 or 1. For example, 60 Hz gives 1000/60 = 16, minus 1 = 15; 144 Hz
// gives 6 - 1 = 5, raised to 10.
UINT CTRL_Win32::framePeriod(bool haveRate, DWORD refreshRate) {
  if (!haveRate || refreshRate <= 1) return 16;
  int period = (int)(1000 / refreshRate) - 1;
  return (UINT)std::max(period, 10);
}

void CTRL_Win32::startFrameTimer(HWND window) {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  bool have = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != FALSE;
  // Timer id 0, the same id KillTimer uses; setting it again replaces a running timer of that id.
  SetTimer(window, 0, framePeriod(have, mode.dmDisplayFrequency), nullptr);
  stopFrameClock();
}

// BeginPaint and EndPaint validate the damaged region, while the frame is drawn through a separate
// GetDC context.
void CTRL_Win32::paint(HWND window) {
  PAINTSTRUCT ps;
  BeginPaint(window, &ps);
  if (HDC dc = GetDC(window)) {
    frame(dc, renderer());
    ReleaseDC(window, dc);
  }
  EndPaint(window, &ps);
}

LRESULT CTRL_Win32::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return 0;
  RECT client;
  // Every message first refreshes the view size from the client rectangle.
  if (GetClientRect(window, &client))
    setViewSize((double)(client.right - client.left), (double)(client.bottom - client.top));
  // These coordinates are meaningful only for mouse messages; other cases ignore them.
  double x = signedWord(LOWORD(lParam)), y = signedWord(HIWORD(lParam));
  bool shift = (wParam & MK_SHIFT) != 0, control = (wParam & MK_CONTROL) != 0;
  MSG queued;

  switch (message) {
    case WM_SIZE:
      stopFrameClock();
      return 0;
    // Only activation restarts the timer and resumes sound; deactivation leaves both as they are.
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) {
        startFrameTimer(window);
        if (soundOutput()) soundOutput()->resume();
      }
      return 0;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_CLOSE:
      return onClose(window, message, wParam, lParam);
    case WM_ERASEBKGND:
      // Reporting the background as erased keeps Windows from clearing it before each paint.
      return 1;
    case WM_INPUT:
      onRawInput(lParam);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      Event e;
      e.type = message == WM_KEYDOWN ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      // For key messages wParam is the virtual-key code.
      e.code = (int32_t)wParam;
      dispatchEvent(e);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCmdExit:
          DestroyWindow(window);
          return 0;
        case kCmdFullscreen:
          toggleFullscreen(window);
          return 0;
        default:
          return DefWindowProcA(window, message, wParam, lParam);
      }
    case WM_SYSCOMMAND:
      // Alt+Enter arrives as SC_KEYMENU with VK_RETURN in lParam; the low four bits of wParam are
      // masked off before comparing.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == VK_RETURN) {
        toggleFullscreen(window);
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_TIMER:
      // A burst of ticks runs one frame. The burst is dropped before the
      // frame, not after it: a tick that comes due while a slow frame runs
      // starts the next frame at once instead of a whole period later.
      while (PeekMessageA(&queued, window, WM_TIMER, WM_TIMER, PM_REMOVE)) {
      }
      paint(window);
      timerFrameRan();
      return 0;
    case WM_MOUSEMOVE: {
      // A run of moves is one move to where the mouse ended up. The run ends
      // at a press, a release or a change of buttons or modifiers: a quick
      // drag whose moves wait in the queue with its press and release must
      // still turn the camera as far as a slow one.
      while (PeekMessageA(&queued, window, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) &&
             queued.message == WM_MOUSEMOVE && queued.wParam == wParam) {
        // Removes the move just peeked; equal wParam means the same buttons and modifiers are
        // held.
        PeekMessageA(&queued, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
        x = signedWord(LOWORD(queued.lParam));
        y = signedWord(HIWORD(queued.lParam));
      }
      onMouseMove(shift, control, x, y);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture keeps moves and the release coming when the mouse leaves the window, which is why
      // coordinates can be negative.
      SetCapture(window);
      SetFocus(window);
      onLeftButtonDown(x, y);
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      onLeftButtonUp(x, y);
      return 0;
    case WM_RBUTTONDOWN:
      SetCapture(window);
      SetFocus(window);
      onRightButtonDown(x, y);
      return 0;
    case WM_RBUTTONUP:
      ReleaseCapture();
      onRightButtonUp(x, y);
      return 0;
    case WM_MOUSEWHEEL:
      SetFocus(window);
      // Wheel messages carry screen coordinates in lParam, so the last known window mouse position
      // is used instead.
      onMouseWheel(shift, (double)GET_WHEEL_DELTA_WPARAM(wParam), mouse().windowMouse[0], mouse().windowMouse[1]);
      return 0;
    case WM_ENTERMENULOOP:
      // Before the menu shows, the fullscreen item's check mark is set to the current mode. The
      // timer, sound and frame clock then stop until WM_EXITMENULOOP.
      CheckMenuItem(GetMenu(window), kCmdFullscreen, MF_BYCOMMAND | (fullscreen ? MF_CHECKED : MF_UNCHECKED));
      // The output is gone after a failure: pause only one that exists.
      if (soundOutput()) soundOutput()->pause();
      KillTimer(window, 0);
      stopFrameClock();
      return 0;
    case WM_EXITMENULOOP:
      if (soundOutput()) soundOutput()->resume();
      startFrameTimer(window);
      return 0;
    case WM_SIZING:
      onSizing(window, wParam, reinterpret_cast<RECT*>(lParam));
      // Returning TRUE tells Windows the proposed rectangle may have been changed.
      return 1;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Lets the scripts veto closing. Otherwise the GL textures are flushed while the context is
// current, the renderer is dropped, and DefWindowProc then destroys the window.
LRESULT CTRL_Win32::onClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Event e;
  e.type = EVENT_CLOSE;
  if (dispatchEvent(e)) return 1;  // the scripts keep the window open
  if (renderer()) {
    // Texture objects go while their context is current.
    if (HDC dc = GetDC(window)) {
      if (VIEW_OpenGL* gl = dynamic_cast<VIEW_OpenGL*>(renderer())) {
        if (gl->makeCurrent(dc)) {
          gl->flushTextureCache();
          gl->flushImagesRequested = 0;
          gl->doneCurrent(dc);
        }
        if (gl->makeCurrent(dc)) {
          gl->flushGlyphTextureCache();
          gl->flushGlyphsRequested = 0;
          gl->doneCurrent(dc);
        }
      }
      ReleaseDC(window, dc);
    }
    // Dropped only after the flushes, so texture deletion still has a live context.
    setRenderer(nullptr);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Keeps the client area at least at its minimum and moves only the dragged edges. For example,
// with a 16x39 frame and a 200-pixel-wide proposal, the client is 184, raised to 250, so the width
// becomes 266.
void CTRL_Win32::onSizing(HWND window, WPARAM edge, RECT* r) {
  RECT outer, client;
  if (!r || !GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
  double frameW = (double)((outer.right - outer.left) - (client.right - client.left));
  double frameH = (double)((outer.bottom - outer.top) - (client.bottom - client.top));
  double clientW = std::max((double)(r->right - r->left) - frameW, kMinClientWidth);
  double clientH = std::max((double)(r->bottom - r->top) - frameH, kMinClientHeight);
  LONG width = (LONG)std::floor(frameW + clientW + 0.5);
  LONG height = (LONG)std::floor(frameH + clientH + 0.5);
  // Outside the known edge codes, the proposed rectangle is left untouched.
  if (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT) return;
  // Top and bottom edge drags also fall to the else branch, so the width is reapplied from the
  // left side.
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
    r->left = r->right - width;
  else
    r->right = r->left + width;
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    r->top = r->bottom - height;
  else
    r->bottom = r->top + height;
}

// Two-call pattern: the first call gets the size and the second reads into a heap buffer. Events
// go out only while loading is not stopped.
void CTRL_Win32::onRawInput(LPARAM input) {
  UINT size = 0;
  if (GetRawInputData((HRAWINPUT)input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) return;
  if (size == 0) return;
  uint8_t* data = static_cast<uint8_t*>(malloc(size));
  if (!data) return;
  UINT got = GetRawInputData((HRAWINPUT)input, RID_INPUT, data, &size, sizeof(RAWINPUTHEADER));
  // Byte offset where the HID report data starts inside RAWINPUT.
  const size_t reportOffset = offsetof(RAWINPUT, data.hid.bRawData);
  if (got == size && !load().stopped && size >= reportOffset) {
    const RAWINPUT* raw = reinterpret_cast<const RAWINPUT*>(data);
    // Only HID input whose reports lie inside what was read is passed on.
    uint64_t bytes = (uint64_t)raw->data.hid.dwSizeHid * raw->data.hid.dwCount;
    if (raw->header.dwType == RIM_TYPEHID && bytes <= size - reportOffset && bytes <= INT32_MAX) {
      Event e;
      e.type = EVENT_DEVICE;
      // The device handle as an int32, the same value registerDevice returns.
      e.code = (int32_t)(intptr_t)raw->header.hDevice;
      // Points into the buffer freed below, so it is valid only during dispatch.
      e.data = data + reportOffset;
      e.length = (int32_t)bytes;
      dispatchEvent(e);
    }
  }
  free(data);
}

// Finds the index-th (from 0) HID device with the given vendor and product and registers its usage
// page and usage for raw input. It returns the device handle as int32, or 0 when there is no match
// or a query fails.
int32_t CTRL_Win32::registerDevice(int32_t vendorId, int32_t productId, int32_t index) {
  UINT count = 0;
  if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0) return 0;
  if (count == 0) return 0;
  RAWINPUTDEVICELIST* list = static_cast<RAWINPUTDEVICELIST*>(malloc(count * sizeof(RAWINPUTDEVICELIST)));
  if (!list) return 0;
  UINT got = GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST));
  // The filling call returns the count copied, or (UINT)-1 on failure.
  if (got == (UINT)-1 || got == 0) {
    free(list);
    return 0;
  }
  int32_t match = 0;
  for (UINT i = 0; i < got; ++i) {
    RID_DEVICE_INFO info = {};
    info.cbSize = sizeof info;
    UINT size = sizeof info;
    if (GetRawInputDeviceInfoA(list[i].hDevice, RIDI_DEVICEINFO, &info, &size) == (UINT)-1) continue;
    if (info.dwType != RIM_TYPEHID || info.hid.dwVendorId != (DWORD)vendorId ||
        info.hid.dwProductId != (DWORD)productId)
      continue;
    // Only devices that match vendor and product are counted toward index.
    if (match++ != index) continue;
    RAWINPUTDEVICE rid = {info.hid.usUsagePage, info.hid.usUsage, 0, nullptr};
    RegisterRawInputDevices(&rid, 1, sizeof rid);
    HANDLE device = list[i].hDevice;
    free(list);
    return (int32_t)(intptr_t)device;
  }
  free(list);
  return 0;
}

// Looks up the device's name, opens it as a file and writes the bytes. It returns the count
// written, or 0 on bad arguments or failure.
int32_t CTRL_Win32::sendToDevice(int32_t device, const uint8_t* bytes, int32_t length) {
  if (length < 0 || (!bytes && length > 0)) return 0;
  char name[1024];
  UINT size = sizeof name;
  UINT got = GetRawInputDeviceInfoA((HANDLE)(intptr_t)device, RIDI_DEVICENAME, name, &size);
  // A failed query leaves the buffer as it was: never open whatever is there.
  if (got == (UINT)-1 || got < 2) return 0;
  name[sizeof name - 1] = '\0';
  if (strlen(name) < 2) return 0;
  name[1] = '\\';
  HANDLE file =
      CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  WriteFile(file, bytes, (DWORD)length, &written, nullptr);
  CloseHandle(file);
  // Stays 0 when WriteFile fails.
  return (int32_t)written;
}

// Shapes 0 to 3 map to system cursors, with 2 and 3 both the hand. Any other value leaves the
// cursor unchanged.
void CTRL_Win32::setCursor(int32_t shape) {
  LPCSTR name;
  switch (shape) {
    case 0:
      name = IDC_ARROW;
      break;
    case 1:
      name = IDC_SIZEALL;
      break;
    case 2:
    case 3:
      name = IDC_HAND;
      break;
    default:
      return;
  }
  SetCursor(LoadCursorA(nullptr, name));
}

void CTRL_Win32::warpCursor(void* deviceContext, const double point[2]) {
  HWND window = WindowFromDC((HDC)deviceContext);
  if (!window || !point) return;
  // The point comes from content positions: one that is no number is not
  // warped to, and a far one is held where truncating it stays defined
  // (no screen reaches that far, so the cursor lands on the edge anyway).
  if (!std::isfinite(point[0]) || !std::isfinite(point[1])) return;
  // For example, 3e9 is held at 1048576 before the LONG conversion.
  POINT p = {(LONG)std::min(std::max(point[0], -kFarPixel), kFarPixel),
             (LONG)std::min(std::max(point[1], -kFarPixel), kFarPixel)};
  // The point is in client coordinates, and SetCursorPos needs screen ones.
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  // The warp must not come back as a move.
  MSG queued;
  while (PeekMessageA(&queued, window, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
  }
}

// Opens the text in the shell on a separate thread; the caller does not wait for it.
void CTRL_Win32::openURL(const char* text) {
  if (!text) return;
  // The thread reads the text after this returns: it gets its own copy.
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(malloc(n));
  if (!copy) return;
  memcpy(copy, text, n);
  HANDLE thread = CreateThread(nullptr, 0, openUrlThread, copy, 0, nullptr);
  if (!thread) {
    free(copy);
    return;
  }
  // Closing the handle does not stop the thread; it only means the thread is never waited on.
  CloseHandle(thread);
}

// Without a language set, takes the ISO country code of the user's UI language (such as "US") when
// it is shorter than 7 characters. The result is copied into out, which must hold it.
void CTRL_Win32::getLanguage(char* out) {
  if (language()[0] == '\0') {
    char country[64] = {};
    if (GetLocaleInfoA(GetUserDefaultUILanguage(), LOCALE_SISO3166CTRYNAME, country, sizeof country) > 0) {
      country[sizeof country - 1] = '\0';
      if (strlen(country) < 7) setLanguage(country);
    }
  }
  if (out) strcpy(out, language());
}

void CTRL_Win32::setFullscreen(HWND window, bool on) {
  if (on == fullscreen) return;
  if (!on) {
    SetMenu(window, savedMenu);
    SetWindowLongA(window, GWL_STYLE, savedStyle);
    SetWindowPlacement(window, &savedPlacement);
    // SWP_FRAMECHANGED makes the restored style's frame apply at once.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    fullscreen = false;
    return;
  }
  savedPlacement.length = sizeof savedPlacement;
  GetWindowPlacement(window, &savedPlacement);
  RECT r;
  if (!GetWindowRect(window, &r)) return;
  // The window's centre chooses the display to cover.
  LONG cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
    if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
    DEVMODEA mode = {};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode)) continue;
    LONG left = mode.dmPosition.x, top = mode.dmPosition.y;
    LONG right = left + (LONG)mode.dmPelsWidth, bottom = top + (LONG)mode.dmPelsHeight;
    // Half-open bounds give a centre on a shared border to a single display. When no display holds
    // the centre, nothing changes apart from the saved placement.
    if (cx < left || cx >= right || cy < top || cy >= bottom) continue;
    savedStyle = GetWindowLongA(window, GWL_STYLE);
    savedMenu = GetMenu(window);
    SetMenu(window, nullptr);
    // A popup style without caption or border, sized below to the whole display and kept topmost.
    SetWindowLongA(window, GWL_STYLE, (LONG)(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
    SetWindowPos(window, HWND_TOPMOST, left, top, right - left, bottom - top, SWP_SHOWWINDOW);
    fullscreen = true;
    return;
  }
}

void CTRL_Win32::toggleFullscreen(HWND window) {
  if (platform() != kEnvWindows) return;
  // The frame clock is stopped before the window changes mode.
  stopFrameClock();
  setFullscreen(window, !fullscreen);
}
