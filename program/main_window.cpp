/*
 * Registers the window class, runs the message loop and builds the main window, whose controller
 * owns a new script engine and is handed a fresh copy of the embedded package. Choosing a language
 * from the menu stores its code and builds a whole new window, controller and engine at the old
 * window's place and size; the old window is destroyed only after the new one is current. Each
 * window's controller is read from the window's user data and deleted when that window is
 * destroyed. The message loop ends once no controller is live or GetMessageA stops returning
 * messages.
 */
#include "program/main_window.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "assets/resource_ids.h"
#include "controller/byte_buffer.h"
#include "controller/win32/ctrl_win32.h"
#include "core/debug_log.h"
#include "model/font_library.h"
#include "script/engine.h"

namespace {

const char kClassName[] = "vKorplayer";
using res::kAboutDialog;
using res::kAcceleratorsId;
using res::kClassIcon;
using res::kCmdAbout;
using res::kFirstLanguage;
using res::kLastLanguage;
using res::kMenuId;
using res::kPackageId;
// Indexed by the command id minus kFirstLanguage: kFirstLanguage itself picks "FR", the next id
// "DE".
const char* const kLanguageCodes[] = {"FR", "DE", "IT", "ES", "RU", "ZH", "US"};
const DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
const DWORD kExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;

HINSTANCE g_instance = nullptr;
HWND g_mainWindow = nullptr;
// Two letters and the terminator; empty until a language command, and rebuildForLanguage passes it
// to the new controller only when it is not empty.
char g_language[3] = {};

// The controller takes the new engine; it is deleted in mainWndProc on WM_DESTROY.
CTRL_Win32* setUpController(HWND window) {
  CTRL_Win32* controller = new CTRL_Win32(std::make_unique<LMP_Engine>(), window);
  controller->setViewSize(1024, 768);
  controller->setContentAspect(0.75);
  SetWindowTextA(window, "Vostrelle");
  return controller;
}

std::unique_ptr<ByteBuffer> copyPackage() { return copyEmbeddedPackage(g_instance); }

}  // namespace

namespace {

const char* errorText(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY ? "not enough memory or address space" : "the program file could not be read";
}

}  // namespace

// The resource's bytes are read once, straight into the buffer the package
// is unscrambled in; the resource itself is let go after. A package that is
// there but cannot be read or copied is told apart from none at all.
std::unique_ptr<ByteBuffer> copyEmbeddedPackage(HINSTANCE instance) {
  auto buffer = std::make_unique<ByteBuffer>();
  HRSRC res = FindResourceA(instance, MAKEINTRESOURCEA(kPackageId), RT_RCDATA);
  const DWORD size = res ? SizeofResource(instance, res) : 0;
  if (size == 0) return buffer;
  // The size goes to resize as an int32_t, so a larger one would turn negative there.
  if (size > (DWORD)INT32_MAX) {
    debugPrintf("Package refused: it could not be read (its %lu bytes are more than a package may hold, %ld).",
                (unsigned long)size, (long)INT32_MAX);
    return nullptr;
  }
  HGLOBAL loaded = LoadResource(instance, res);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) {
    debugPrintf("Package refused: it could not be read (mapping its %lu bytes failed: %s).", (unsigned long)size,
                errorText(GetLastError()));
    return nullptr;
  }
  // The resource is freed whether or not the copy succeeded, before the failure is reported.
  const bool copied = buffer->resize((int32_t)size);
  if (copied) memcpy(buffer->data, bytes, size);
  FreeResource(loaded);
  if (!copied) {
    debugPrintf("Package refused: it could not be read (copying its %lu bytes failed: not enough memory).",
                (unsigned long)size);
    return nullptr;
  }
  return buffer;
}

HWND mainWindow() { return g_mainWindow; }
const char* chosenLanguage() { return g_language; }

bool createMainWindow(HINSTANCE instance, int show) {
  g_instance = instance;
  g_mainWindow = CreateWindowExA(kExStyle, kClassName, nullptr, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
  if (!g_mainWindow) {
    debugPrintf("The main window could not be created: nothing can be shown.");
    return false;
  }
  CTRL_Win32* controller = setUpController(g_mainWindow);
  // The package may be empty or null here; openPackage gets it either way.
  controller->openPackage(copyPackage());

  // Client area 1024 x floor(0.75 x 1024 + 0.5), the frame added around it.
  RECT outer, client;
  GetWindowRect(g_mainWindow, &outer);
  GetClientRect(g_mainWindow, &client);
  // The frame is what the outer rectangle adds to the client area: an outer width of 1040 around a
  // client width of 1024 gives frameW 16.
  int frameW = (outer.right - outer.left) - (client.right - client.left);
  int frameH = (outer.bottom - outer.top) - (client.bottom - client.top);
  // floor(768 + 0.5) is 768, so the client area is 1024 x 768.
  int height = (int)std::floor(0.75 * 1024 + 0.5);
  SetWindowPos(g_mainWindow, nullptr, 0, 0, 1024 + frameW, height + frameH, SWP_NOMOVE | SWP_NOZORDER);

  ShowWindow(g_mainWindow, show);
  SetForegroundWindow(g_mainWindow);
  if (GetMenu(g_mainWindow)) DrawMenuBar(g_mainWindow);
  return true;
}

bool rebuildForLanguage() {
  // Copied before the new window exists; a failed copy still opens as a null package.
  std::unique_ptr<ByteBuffer> package = copyPackage();
  RECT r = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  // With no old window, or no rectangle for it, the new one gets the default position and size.
  bool haveRect = g_mainWindow && GetWindowRect(g_mainWindow, &r);
  HWND window =
      CreateWindowExA(kExStyle, kClassName, nullptr, kStyle, r.left, r.top, haveRect ? r.right - r.left : CW_USEDEFAULT,
                      haveRect ? r.bottom - r.top : CW_USEDEFAULT, nullptr, nullptr, g_instance, nullptr);
  if (!window) return false;
  CTRL_Win32* controller = setUpController(window);
  if (g_language[0]) controller->setLanguage(g_language);
  controller->openPackage(std::move(package));
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  // The new controller already counts as live, so the old window's WM_DESTROY does not post a
  // quit.
  HWND old = g_mainWindow;
  g_mainWindow = window;
  if (old) DestroyWindow(old);
  if (GetMenu(window)) DrawMenuBar(window);
  return true;
}

LRESULT CALLBACK mainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && LOWORD(wParam) == kCmdAbout) {
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kAboutDialog), window, aboutDlgProc, 0);
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) >= kFirstLanguage && LOWORD(wParam) <= kLastLanguage) {
    const char* code = kLanguageCodes[LOWORD(wParam) - kFirstLanguage];
    // At most two characters are copied and the last byte is set, so the code always ends.
    strncpy(g_language, code, sizeof g_language - 1);
    g_language[sizeof g_language - 1] = '\0';
    rebuildForLanguage();
    return 0;
  }
  // Messages that arrive before a controller is attached, or after it was removed, go to the
  // default procedure.
  CTRL_Win32* controller = reinterpret_cast<CTRL_Win32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!controller) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_DESTROY) {
    // The timer and frame clock are stopped and the user data cleared before the delete, so no
    // later message reaches the deleted controller.
    KillTimer(window, 0);
    controller->stopFrameClock();
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    delete controller;
    // Quits only when the last controller is gone, which a language rebuild never reaches.
    if (CTRL_Generic::liveControllers() <= 0) PostQuitMessage(0);
    return 0;
  }
  return controller->windowProc(window, message, wParam, lParam);
}

INT_PTR CALLBACK aboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc = {};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = mainWndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kClassIcon));
  wc.lpszMenuName = MAKEINTRESOURCEA(kMenuId);
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  // The font library exists before the first window is made and is destroyed only after the loop
  // ends.
  MDL_createFontLibrary();
  createMainWindow(instance, show);
  HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(kAcceleratorsId));
  MSG msg;
  // GetMessageA gives -1 on error: only a real message keeps the loop going.
  while (CTRL_Generic::liveControllers() != 0 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Accelerators are translated against whichever window is current, which changes after a
    // language rebuild.
    if (!TranslateAcceleratorA(g_mainWindow, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  MDL_destroyFontLibrary();
  UnregisterClassA(kClassName, instance);
  return 0;
}
