/*
 * Tests the platform layer's resource and UI calls. withPayload and findPayload append a package
 * to a program image behind a 16-byte trailer and find it again. The package is then served as
 * RCDATA 130 through the usual FindResourceA, LoadResource, LockResource and SizeofResource chain,
 * taken either from a vector given with setTestPackage or from the file named with
 * setTestProgramFile. Tests that set these hooks, or the dialog runner, reset them to nullptr
 * before returning. The accelerator and timer tests drive a window from test_window.h, whose
 * message log and handler record and answer what the window receives.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/payload.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "test_window.h"

namespace {

// Fills only the message and key. Callers set hwnd and lParam themselves.
MSG key(UINT msg, WPARAM vk) {
  MSG m = {};
  m.message = msg;
  m.wParam = vk;
  return m;
}

}  // namespace

TEST(Payload, ReplacingKeepsThePlayerAndFindsTheNewPackage) {
  std::vector<uint8_t> player = {'E', 'L', 'F', 1, 2, 3};
  std::vector<uint8_t> a = {9, 9, 9}, b = {7};
  std::vector<uint8_t> once = vsplat::withPayload(player, a);
  std::vector<uint8_t> twice = vsplat::withPayload(once, b);
  size_t off = 0, size = 0;
  ASSERT_TRUE(vsplat::findPayload(twice.data(), twice.size(), &off, &size));
  EXPECT_EQ(off, player.size());
  ASSERT_EQ(size, 1u);
  EXPECT_EQ(twice[off], 7);
  // 6 player bytes + 1 package byte + 16 trailer bytes = 23. The second call replaces the first
  // package rather than stacking a second one behind it.
  EXPECT_EQ(twice.size(), player.size() + 1 + 16);
  EXPECT_FALSE(vsplat::findPayload(player.data(), player.size(), &off, &size));
  // A trailer whose size reaches before the file's start is no payload.
  std::vector<uint8_t> bad = once;
  bad[bad.size() - 16] = 0xff;
  bad[bad.size() - 9] = 0x7f;
  EXPECT_FALSE(vsplat::findPayload(bad.data(), bad.size(), &off, &size));
}

TEST(Resources, PackageIsRcData130) {
  std::vector<uint8_t> pkg = {1, 2, 3, 4, 5};
  // The given vector is served as resource 130. Resetting the hook to nullptr makes the lookup
  // fail again.
  vsplat::setTestPackage(&pkg);
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(130), RT_RCDATA);
  ASSERT_TRUE(r);
  EXPECT_EQ(SizeofResource(nullptr, r), 5u);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  ASSERT_TRUE(p);
  EXPECT_EQ(memcmp(p, pkg.data(), 5), 0);
  vsplat::setTestPackage(nullptr);
  EXPECT_FALSE(FindResourceA(nullptr, MAKEINTRESOURCEA(130), RT_RCDATA));
  EXPECT_FALSE(FindResourceA(nullptr, MAKEINTRESOURCEA(131), RT_RCDATA));
}

// The package is read from the program file's payload only when asked for,
// and FreeResource lets it go until the next lookup reads it again.
TEST(Resources, PackageComesFromTheProgramFilesPayloadUntilFreed) {
  const std::string path = ::testing::TempDir() + "payload_program.bin";
  std::vector<uint8_t> player(5000, 0x7f), pkg(70000);
  // A 70000-byte pattern that changes with position, so a misplaced or truncated read shows in the
  // memcmp.
  for (size_t i = 0; i < pkg.size(); ++i) pkg[i] = static_cast<uint8_t>(i * 7 + i / 251);
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  write(vsplat::withPayload(player, pkg));
  // This is called again after each rewrite of the file, so each lookup sees the file's current
  // contents.
  vsplat::setTestProgramFile(path.c_str());
  // The second round checks that a lookup after FreeResource reads the package again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(130), RT_RCDATA);
    ASSERT_TRUE(r);
    ASSERT_EQ(SizeofResource(nullptr, r), pkg.size());
    HGLOBAL loaded = LoadResource(nullptr, r);
    const uint8_t* p = static_cast<const uint8_t*>(LockResource(loaded));
    ASSERT_TRUE(p);
    EXPECT_EQ(memcmp(p, pkg.data(), pkg.size()), 0);
    EXPECT_TRUE(FreeResource(loaded));
    // Freeing an already-freed handle fails.
    EXPECT_FALSE(FreeResource(loaded));
  }
  write(vsplat::withPayload(player, {}));  // an empty package is still one
  vsplat::setTestProgramFile(path.c_str());
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(130), RT_RCDATA);
  ASSERT_TRUE(r);
  EXPECT_EQ(SizeofResource(nullptr, r), 0u);
  write(player);  // no trailer: no package
  vsplat::setTestProgramFile(path.c_str());
  EXPECT_FALSE(FindResourceA(nullptr, MAKEINTRESOURCEA(130), RT_RCDATA));
  vsplat::setTestProgramFile(nullptr);
  std::remove(path.c_str());
}

TEST(Resources, AboutBitmapIsADib) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(155), RT_BITMAP);
  ASSERT_TRUE(r);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  int32_t w, h;
  // The bitmap starts with a BITMAPINFOHEADER: width at offset 4, height at 8, and the bit count's
  // low byte at 14.
  memcpy(&w, p + 4, 4);
  memcpy(&h, p + 8, 4);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(p[14], 24);
  // The 40-byte header plus 3 bytes per pixel is a lower bound on the size, since padded rows only
  // add bytes.
  EXPECT_GE(SizeofResource(nullptr, r), 40u + (uint32_t)(w * 3) * h);
  EXPECT_TRUE(FindResourceA(nullptr, MAKEINTRESOURCEA(151), RT_GROUP_ICON));
  EXPECT_FALSE(LoadIconA(nullptr, MAKEINTRESOURCEA(102)));  // the class's icon is not there
}

TEST(Menus, MainMenuHoldsItsCommandsAndCheckMarks) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(104));
  ASSERT_TRUE(menu);
  // CheckMenuItem returns the item's previous state, so each listed command exists and starts
  // unchecked.
  for (UINT id : {101u, 32784u, 32790u, 32779u, 100u})
    EXPECT_EQ(CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_UNCHECKED) << id;
  EXPECT_EQ(CheckMenuItem(menu, 32779, MF_BYCOMMAND | MF_CHECKED), (DWORD)MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(menu, 32779, MF_BYCOMMAND | MF_UNCHECKED), (DWORD)MF_CHECKED);
  // An unknown command gives (DWORD)-1 rather than a state.
  EXPECT_EQ(CheckMenuItem(menu, 4242, MF_BYCOMMAND), (DWORD)-1);
  EXPECT_TRUE(DestroyMenu(menu));
}

TEST(Accelerators, EscapeAndCtrlQSendTheirCommands) {
  HWND w = testwin::make();
  HACCEL acc = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104));
  ASSERT_TRUE(acc);
  struct Case {
    bool ctrl;
    UINT msg;
    WPARAM vk;
    int command;  // 0: not translated
    LPARAM lParam;
  } cases[] = {
      {false, WM_KEYDOWN, VK_ESCAPE, 32779, 0},
      {true, WM_KEYDOWN, 'Q', 101, 0},
      {false, WM_KEYDOWN, 'Q', 0, 0},
      {true, WM_KEYUP, 'Q', 0, 0},
      {false, WM_KEYDOWN, VK_F1, 0, 0},
      {true, WM_KEYDOWN, VK_ESCAPE, 0, 0},
      // Ctrl+Alt+Q (Alt in the key's flags) is not Ctrl+Q; Alt+Esc is not Esc.
      {true, WM_KEYDOWN, 'Q', 0, 1 << 29},
      {false, WM_SYSKEYDOWN, VK_ESCAPE, 0, 1 << 29},
  };
  for (const Case& c : cases) {
    // The key state follows the messages taken from the queue.
    PostMessageA(w, c.ctrl ? WM_KEYDOWN : WM_KEYUP, VK_CONTROL, 0);
    MSG m;
    while (PeekMessageA(&m, w, 0, 0, PM_REMOVE)) {
    }
    testwin::log().clear();
    MSG k = key(c.msg, c.vk);
    k.hwnd = w;
    k.lParam = c.lParam;
    int done = TranslateAcceleratorA(w, acc, &k);
    EXPECT_EQ(done, c.command ? 1 : 0) << c.vk;
    if (c.command) {
      ASSERT_EQ(testwin::count(WM_COMMAND), 1u);
      EXPECT_EQ(LOWORD(testwin::log().back().wParam), c.command);
      // A high word of 1 marks the WM_COMMAND as coming from an accelerator, not a menu.
      EXPECT_EQ(HIWORD(testwin::log().back().wParam), 1);
    } else {
      EXPECT_EQ(testwin::count(WM_COMMAND), 0u);
    }
  }
}

TEST(Dialogs, AboutBoxRunsItsProcedureUntilEndDialog) {
  // seen is static because DLGPROC is a plain function pointer, so the lambdas cannot capture it.
  // The runner is given the dialog and its procedure and answers OK at once.
  static std::vector<UINT> seen;
  vsplat::setDialogRunner([](HWND dlg, DLGPROC proc) {
    proc(dlg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    return (INT_PTR)0;
  });
  DLGPROC proc = [](HWND dlg, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
    seen.push_back(msg);
    if (msg == WM_COMMAND) return EndDialog(dlg, LOWORD(wParam));
    return msg == WM_INITDIALOG;
  };
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(152), nullptr, proc, 0), 0);
  // WM_INITDIALOG followed by the runner's WM_COMMAND.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (UINT)WM_INITDIALOG);
  // An unknown template ID returns -1 without running the procedure.
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, proc, 0), -1);
  vsplat::setDialogRunner(nullptr);
}

// The real box, without a runner: while it is up, the owner's timer still
// ticks, so the player's frames (and its sound) go on behind it.
TEST(Dialogs, TheOwnersTimerKeepsTickingWhileTheBoxIsUp) {
  HWND w = testwin::make();
  ASSERT_TRUE(w);
  // These are static for the same reason: the timer handler, dialog procedure and GLib callback
  // are captureless lambdas.
  static HWND box = nullptr;
  static int ticks = 0;
  static bool guarded = false;
  static guint guard = 0;
  testwin::handler() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
    if (msg != WM_TIMER) return false;
    // The third tick closes the box with 7, which DialogBoxParamA then returns. This proves the
    // ticks arrived while the box was up.
    if (++ticks == 3 && box) EndDialog(box, 7);
    *r = 0;
    return true;
  };
  DLGPROC proc = [](HWND dlg, UINT msg, WPARAM, LPARAM) -> INT_PTR {
    if (msg != WM_INITDIALOG) return FALSE;
    box = dlg;
    // Should no tick come, the box is closed after a minute instead of
    // hanging. The minute runs from the box's start: making a GTK window
    // the first time can take long on a busy machine.
    guard = g_timeout_add(
        60000,
        [](gpointer) -> gboolean {
          guarded = true;
          if (box) EndDialog(box, -2);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    return TRUE;
  };
  // A 10 ms timer on the owner window. The handler consumes every WM_TIMER.
  SetTimer(w, 0, 10, nullptr);
  INT_PTR result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(152), w, proc, 0);
  // A source that has fired has already removed itself by returning G_SOURCE_REMOVE, so it is
  // removed here only if it never fired.
  if (guard && !guarded) g_source_remove(guard);
  testwin::handler() = nullptr;
  EXPECT_EQ(result, 7);
  EXPECT_GE(ticks, 3);
}

#include "assets/assets.h"

TEST(Assets, FontAndLogoAreCompiledIn) {
  ASSERT_GT(vs_default_font_size, 100000u);
  // A TrueType font starts with version 1.0.
  EXPECT_EQ(memcmp(vs_default_font, "\x00\x01\x00\x00", 4), 0);
  ASSERT_GT(vs_loading_logo_size, 33u);
  EXPECT_EQ(memcmp(vs_loading_logo, "\x89PNG\r\n\x1a\n", 8), 0);
  // IHDR: 400 x 115.
  auto be32 = [](const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
  EXPECT_EQ(be32(vs_loading_logo + 16), 400u);
  EXPECT_EQ(be32(vs_loading_logo + 20), 115u);
}
