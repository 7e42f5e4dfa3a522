// The program's main window: creation from the embedded package, the About
// box, the language menu and the end of the message loop.
#include "program/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "controller/win32/ctrl_win32.h"
#include "platform/payload.h"
#include "platform/testing.h"
#include "support/memory_cap.h"
#include "support/test_package.h"

namespace {

// Reads back the controller pointer stored in the window's GWLP_USERDATA slot; the tests expect
// the window procedure to have put the window's CTRL_Win32 there, so a null result means the
// window has no controller.
CTRL_Win32* controllerOf(HWND w) { return reinterpret_cast<CTRL_Win32*>(GetWindowLongPtrA(w, GWLP_USERDATA)); }

// Sets up the program for one test: off-screen drawing, the package to treat as embedded, and the
// window class. The destructor undoes the per-test state so the next test starts from a closed
// window and no package.
struct Program {
  explicit Program(const std::vector<uint8_t>* package) {
    vsplat::setOffscreen(true);
    vsplat::setTestPackage(package);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = mainWndProc;
    // Menu resource 104 and the class name "vKorplayer" are registered here. The class name must
    // be the one the program's window creation uses, because the failing-rebuild test unregisters
    // it to stop any new window from being made.
    wc.lpszMenuName = MAKEINTRESOURCEA(104);
    wc.lpszClassName = "vKorplayer";
    RegisterClassA(&wc);
  }
  ~Program() {
    // A test may already have closed the window, for example through File, Exit, so the window is
    // destroyed only if it still exists.
    if (IsWindow(mainWindow())) DestroyWindow(mainWindow());
    // Clears the package pointer so no later test sees this test's package.
    vsplat::setTestPackage(nullptr);
  }
};

const std::vector<uint8_t>& package() {
  static const std::vector<uint8_t> bytes =
      testpkg::makePackage({{"config.xml", testpkg::kConfigXml}, {"init.lua", "function startup() end\n"}});
  return bytes;
}

}  // namespace

TEST(MainWindow, OpensTheEmbeddedPackageAtA1024By768ClientArea) {
  Program p(&package());
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  HWND w = mainWindow();
  RECT r;
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  char title[32];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Vostrelle");
  CTRL_Win32* c = controllerOf(w);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->package());  // accepted
  EXPECT_EQ(c->load().state, 1);
  // 0.75 is 768 / 1024, the client height over the client width checked above.
  EXPECT_EQ(c->contentAspect(), 0.75);
  EXPECT_TRUE(GetMenu(w));
}

// With a null package the load stops, but the window and its controller still exist so the failure
// can be shown.
TEST(MainWindow, WithoutAPackageTheWindowOpensAndShowsTheFailure) {
  Program p(nullptr);
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  CTRL_Win32* c = controllerOf(mainWindow());
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->load().stopped);
  EXPECT_FALSE(c->package());
  EXPECT_TRUE(IsWindow(mainWindow()));
}

TEST(MainWindow, EnglishRebuildsWithLanguageUsAtTheSameRectangle) {
  Program p(&package());
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  HWND old = mainWindow();
  // Moves and resizes the window to 60,70 at 800 x 600, away from the default, so that keeping the
  // rectangle across the rebuild is a real check.
  SetWindowPos(old, nullptr, 60, 70, 800, 600, SWP_NOZORDER);
  RECT before;
  GetWindowRect(old, &before);
  // The count after the rebuild must equal this one: the old controller is released as the new one
  // is made, so controllers do not pile up.
  int live = CTRL_Generic::liveControllers();
  // Item 32790 is the last entry of the language table below, "US".
  SendMessageA(old, WM_COMMAND, MAKEWPARAM(32790, 0), 0);
  HWND now = mainWindow();
  ASSERT_NE(now, old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(CTRL_Generic::liveControllers(), live);
  EXPECT_STREQ(chosenLanguage(), "US");
  CTRL_Win32* c = controllerOf(now);
  ASSERT_TRUE(c);
  char lang[8];
  c->getLanguage(lang);
  EXPECT_STREQ(lang, "US");
  EXPECT_TRUE(c->package());
  EXPECT_EQ(c->load().state, 1);  // the content starts again
  RECT r;
  GetWindowRect(now, &r);
  EXPECT_EQ(r.left, before.left);
  EXPECT_EQ(r.top, before.top);
  EXPECT_EQ(r.right, before.right);
  EXPECT_EQ(r.bottom, before.bottom);
  MSG m;
  // Destroying the old window during a rebuild must not post WM_QUIT, or the message loop would
  // end with the new window still open.
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));  // still running
}

TEST(MainWindow, EveryLanguageItemGivesItsCodeToTheNewController) {
  Program p(&package());
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  struct Case {
    WORD item;
    const char* code;
  } cases[] = {{32784, "FR"}, {32785, "DE"}, {32786, "IT"}, {32787, "ES"}, {32788, "RU"}, {32789, "ZH"}, {32790, "US"}};
  for (const Case& c : cases) {
    HWND old = mainWindow();
    SendMessageA(old, WM_COMMAND, MAKEWPARAM(c.item, 0), 0);
    ASSERT_NE(mainWindow(), old) << c.item;
    EXPECT_STREQ(chosenLanguage(), c.code);
    // Filled with "zz" first so that a getLanguage that writes nothing fails the comparison.
    char lang[8] = "zz";
    controllerOf(mainWindow())->getLanguage(lang);
    EXPECT_STREQ(lang, c.code);
  }
  // Only those seven items are languages: the next one is no rebuild.
  HWND last = mainWindow();
  SendMessageA(last, WM_COMMAND, MAKEWPARAM(32791, 0), 0);
  EXPECT_EQ(mainWindow(), last);
  // "US" is left over from the last case of the loop, so the language does not change either.
  EXPECT_STREQ(chosenLanguage(), "US");
}

TEST(MainWindow, AboutBoxEndsOnOkAndTheLastWindowEndsTheLoop) {
  Program p(&package());
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  std::vector<UINT> seen;
  // Stands in for the modal dialog loop. It sends IDOK to the dialog procedure once and records
  // whether the procedure reported the message as handled.
  vsplat::setDialogRunner([&](HWND dlg, DLGPROC proc) {
    seen.push_back(proc(dlg, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0) ? 1u : 0u);
    return (INT_PTR)1;
  });
  // Command 100 goes through the dialog runner set above; the window procedure returns 0 for it.
  EXPECT_EQ(SendMessageA(mainWindow(), WM_COMMAND, MAKEWPARAM(100, 0), 0), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 1u);
  vsplat::setDialogRunner(nullptr);
  EXPECT_EQ(aboutDlgProc(nullptr, WM_INITDIALOG, 0, 0), TRUE);
  // A command whose wParam is 7 is not handled: the procedure returns FALSE.
  EXPECT_EQ(aboutDlgProc(nullptr, WM_COMMAND, 7, 0), FALSE);
  SendMessageA(mainWindow(), WM_COMMAND, MAKEWPARAM(101, 0), 0);  // File, Exit
  EXPECT_FALSE(IsWindow(mainWindow()));
  // Closing the last window releases every controller, and the loop then sees WM_QUIT, so
  // GetMessageA returns 0.
  EXPECT_EQ(CTRL_Generic::liveControllers(), 0);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
}

TEST(MainWindow, ALanguageChangeThatCannotMakeItsWindowKeepsTheOldOne) {
  Program p(&package());
  ASSERT_TRUE(createMainWindow(nullptr, SW_SHOW));
  HWND old = mainWindow();
  int live = CTRL_Generic::liveControllers();
  // With the class gone the new window cannot be created. The rebuild must then keep the old
  // window, its controller and its package instead of leaving the program with no window.
  UnregisterClassA("vKorplayer", nullptr);  // no new window can be made
  EXPECT_FALSE(rebuildForLanguage());
  SendMessageA(old, WM_COMMAND, MAKEWPARAM(32785, 0), 0);
  EXPECT_EQ(mainWindow(), old);
  EXPECT_TRUE(IsWindow(old));
  EXPECT_EQ(CTRL_Generic::liveControllers(), live);
  EXPECT_TRUE(controllerOf(old)->package());
}

// A package that the program carries but cannot map or copy is refused with
// its cause, not as an empty one: the log's line before the refusal says
// that it could not be read and why.
TEST(MainWindowDeathTest, APackageThatCannotBeMappedOrCopiedSaysWhy) {
  // Under a sanitizer the address space cap cannot force the failures, so the test is skipped.
  if (!testsupport::kCanCapMemory) GTEST_SKIP() << "the sanitizer's reservations pass any cap";
  // The threadsafe style re-runs the test binary for each EXPECT_EXIT, so the cap and the log
  // capture apply only in that child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = ::testing::TempDir() + "big_payload_program.bin";
  // 48 << 20 is 50331648 bytes, the size quoted in both expected messages.
  constexpr size_t kBytes = size_t{48} << 20;
  {
    // The output of vsplat::withPayload on a 4096-byte image and the 48 MiB package is written to
    // a temporary file. setTestProgramFile later points the program at that file.
    const std::vector<uint8_t> bytes =
        vsplat::withPayload(std::vector<uint8_t>(4096, 0x7f), std::vector<uint8_t>(kBytes, 0x5a));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  const struct {
    const char* name;
    // With 16 MiB of headroom the 48 MiB mapping itself cannot fit. With 80 MiB the mapping fits,
    // but a further 48 MiB copy would take the total to 96 MiB, past the cap.
    size_t headroom;  // what the address space may grow by
    const char* cause;
  } cases[] = {
      {"no room to map it", size_t{16} << 20,
       "Package refused: it could not be read (mapping its 50331648 bytes failed: not enough memory or address "
       "space)."},
      {"room to map it but not to copy it", size_t{80} << 20,
       "Package refused: it could not be read (copying its 50331648 bytes failed: not enough memory)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The child exits with 0 only if the expected cause was logged before the "Problem reading"
    // line, no "it is empty" message appeared, and the controller holds no package. It exits with
    // 2 if the cap cannot be set and with 1 otherwise. The log goes to stderr so a failure shows
    // it.
    EXPECT_EXIT(
        {
          vsplat::DebugCapture log;
          testpkg::RecordingController controller;
          vsplat::setTestProgramFile(path.c_str());
          if (!testsupport::capAddressSpace(c.headroom)) std::_Exit(2);
          controller.openPackage(copyEmbeddedPackage(nullptr));
          const std::string text = log.text();
          std::fprintf(stderr, "%s", text.c_str());
          const size_t cause = text.find(c.cause);
          const bool told = cause != std::string::npos && cause < text.find("Problem reading") &&
                            text.find("it is empty") == std::string::npos && !controller.package();
          std::_Exit(told ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  // Removes the temporary program file once both cases have run.
  std::remove(path.c_str());
}
