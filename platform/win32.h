// The platform interface the player's Windows-side code is written against.
// On Windows this is the system's own headers; elsewhere it is our own
// implementation of just the subset the player calls (see platform/*.cpp),
// built on SDL2 (windows, input, OpenGL) and GTK 3 (menu popup, dialogs).
#pragma once

#ifdef _WIN32
// Order matters: the later headers need what windows.h declares.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
// clang-format on
#else

#include <cstddef>
#include <cstdint>

// ---- Basic types ---------------------------------------------------------
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits because long is 64 bits on 64-bit Linux; structure layouts and packed values
// depend on these widths.
typedef uint32_t DWORD;
// Signed 32 bits, so MAKELONG results and RECT coordinates keep their Windows range and sign.
typedef int32_t LONG;
typedef uint32_t UINT;
typedef int INT;
typedef unsigned short USHORT;
typedef uint16_t LANGID;
typedef uint32_t LCID;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
// Pointer-sized, so a message parameter can carry a pointer on 64-bit builds; LPARAM and LRESULT
// are signed, WPARAM unsigned.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef UINT* PUINT;

#ifndef TRUE
// Guarded because another header may define TRUE and FALSE first; BOOL stays an int, so any
// nonzero value counts as true.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define WINAPI
#define CALLBACK
#define APIENTRY

// Handles are opaque values; the layer keeps what they stand for.
#define VS_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  typedef struct name##__* name
// Each handle kind is a pointer to its own empty struct, so passing an HMENU where an HWND is
// wanted does not compile.
VS_DECLARE_HANDLE(HWND);
VS_DECLARE_HANDLE(HDC);
VS_DECLARE_HANDLE(HGLRC);
VS_DECLARE_HANDLE(HMENU);
VS_DECLARE_HANDLE(HACCEL);
VS_DECLARE_HANDLE(HINSTANCE);
VS_DECLARE_HANDLE(HICON);
VS_DECLARE_HANDLE(HBRUSH);
VS_DECLARE_HANDLE(HRSRC);
VS_DECLARE_HANDLE(HRAWINPUT);
VS_DECLARE_HANDLE(HMONITOR);
#undef VS_DECLARE_HANDLE
// Aliases as on Windows: a cursor is an icon handle, and a module is an instance handle.
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
// Plain pointers, so any typed handle converts to them without a cast.
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef WORD ATOM;

// All bits set, distinct from the null handle.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Both go through uintptr_t, so they take pointers too, as intResource in resources.cpp does with
// a resource name; HIWORD ignores any bits above 32 of a 64-bit WPARAM.
#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | ((DWORD)((WORD)(b))) << 16))
// The DWORD cast keeps a negative LONG from sign-extending: MAKEWPARAM(0x1234, 0xABCD) is
// 0xABCD1234, not 0xFFFFFFFFABCD1234.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// The high word read as signed: 0xFF88 gives -120, one notch of WHEEL_DELTA in the negative
// direction.
#define GET_WHEEL_DELTA_WPARAM(w) ((short)HIWORD(w))
#define WHEEL_DELTA 120
// Truncates the id to 16 bits before making a pointer of it, so MAKEINTRESOURCEA(130) passes
// IS_INTRESOURCE.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True when no bit above the low 16 is set; this test is what tells an integer id from a string
// pointer.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;
// Same layout as POINT, kept as a type of its own for DEVMODEA's position.
typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL;
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
// QuadPart overlays LowPart and HighPart; on a little-endian machine LowPart holds its low 32
// bits.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  int64_t QuadPart;
} LARGE_INTEGER;

// ---- Windows and messages ------------------------------------------------
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// CALLBACK is empty here, so these are ordinary function pointers.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // The message time is in milliseconds, read from the same clock as timers, which tests may
  // replace through setTestClock.
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagWINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
} WINDOWPLACEMENT;

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020

// Zero, so style & WS_OVERLAPPED is always false and cannot be used to test a style.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_CAPTION includes WS_BORDER's bit, so style & WS_BORDER is true for any window with a caption.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_APPWINDOW 0x00040000L
// INT_MIN as an int, the value a coordinate or size is compared against to ask for the default.
#define CW_USEDEFAULT ((int)0x80000000)

// Negative indexes for the window's long values; GWLP_USERDATA and GWL_USERDATA name the same
// slot.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_USERDATA (-21)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOW 5
#define SW_SHOWDEFAULT 10

// Values for SetWindowPos's after argument: the null handle, and -1 and -2 as pointers.
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_SETCURSOR 0x0020
#define WM_INPUT 0x00FF
// WM_KEYFIRST..WM_KEYLAST and WM_MOUSEFIRST..WM_MOUSELAST are inclusive ranges for the first and
// last filters of GetMessageA and PeekMessageA.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
// Equal to WM_MOUSEWHEEL, so a mouse filter range takes in the wheel message.
#define WM_MOUSELAST 0x020A
// Message numbers from here up are free for a program's own use.
#define WM_USER 0x0400

// WA_* values sit in the low word of WM_ACTIVATE's wParam, and SIZE_* values in WM_SIZE's wParam.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100

// WM_SIZING's wParam names the edge or corner being dragged, and each corner is the sum of its two
// edges: WMSZ_TOP 3 plus WMSZ_LEFT 1 gives WMSZ_TOPLEFT 4.
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8

// Bits of a mouse message's wParam telling which buttons and modifier keys were down.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// PM_NOREMOVE is zero, so PeekMessageA leaves the message queued unless PM_REMOVE is given.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define IDOK 1
#define IDCANCEL 2

// Virtual-key codes (letters and digits are their ASCII capitals).
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// VK_MENU is the Alt key.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The keypad digits run on from here: VK_NUMPAD0 + 9 is keypad 9 at 0x69, just before VK_MULTIPLY.
#define VK_NUMPAD0 0x60
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys are consecutive, so VK_F4 is VK_F1 + 3 and VK_F10 is VK_F1 + 9.
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_F10 0x79
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// VK_OEM_1 through VK_OEM_7 are punctuation keys whose characters depend on the keyboard layout.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// ---- Menus, accelerators, resources --------------------------------------
typedef struct tagACCEL {
  // fVirt holds the F* flags below; with FVIRTKEY, key is a virtual-key code, and without it a
  // character.
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL;
#define FVIRTKEY 0x01
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// MF_BYCOMMAND and MF_UNCHECKED are zero, so they are the defaults of CheckMenuItem's check
// argument.
#define MF_BYCOMMAND 0x0000
#define MF_UNCHECKED 0x0000
#define MF_CHECKED 0x0008
#define MF_POPUP 0x0010
#define MF_RIGHTJUSTIFY 0x4000
#define MF_END 0x0080

// Integer resource types; RT_RCDATA's 10 is the type resources.cpp serves its package under.
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// Codes GetLastError answers after a failed call.
#define ERROR_NOT_ENOUGH_MEMORY 8L
// LoadResource sets one of these when the package cannot be opened or mapped:
// ERROR_NOT_ENOUGH_MEMORY when mmap reported ENOMEM, ERROR_READ_FAULT otherwise.
#define ERROR_READ_FAULT 30L

// Ids of the system cursors that LoadCursorA is asked for.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_HAND MAKEINTRESOURCEA(32649)

// ---- GDI / WGL -----------------------------------------------------------
typedef struct tagPIXELFORMATDESCRIPTOR {
  // Fields follow the system's order, so positional initializers written for Windows keep their
  // meaning.
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;
#define PFD_DOUBLEBUFFER 0x00000001
#define PFD_DRAW_TO_WINDOW 0x00000004
#define PFD_SUPPORT_OPENGL 0x00000020
#define PFD_SWAP_EXCHANGE 0x00000200
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0
// The generic function pointer that wglGetProcAddress answers; callers cast it to the real
// signature.
typedef int(WINAPI* PROC)();

// ---- Displays ------------------------------------------------------------
typedef struct _DISPLAY_DEVICEA {
  // cb is the caller's size, which EnumDisplayDevicesA keeps; DeviceName takes the form
  // \\.\DISPLAYn with n counted from 1.
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
} DISPLAY_DEVICEA;
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004

typedef struct _devicemodeA {
  BYTE dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // dmSize is the caller's size; dmFields tells which of the later fields EnumDisplaySettingsA
  // filled.
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  POINTL dmPosition;
  DWORD dmDisplayOrientation;
  DWORD dmDisplayFixedOutput;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
} DEVMODEA;
// All bits set; this is the only mode EnumDisplaySettingsA answers.
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define DM_POSITION 0x00000020
#define DM_BITSPERPEL 0x00040000
#define DM_PELSWIDTH 0x00080000
#define DM_PELSHEIGHT 0x00100000
#define DM_DISPLAYFREQUENCY 0x00400000

// ---- Raw input -----------------------------------------------------------
typedef struct tagRAWINPUTDEVICELIST {
  HANDLE hDevice;
  DWORD dwType;
} RAWINPUTDEVICELIST;
typedef struct tagRID_DEVICE_INFO_HID {
  DWORD dwVendorId;
  DWORD dwProductId;
  DWORD dwVersionNumber;
  USHORT usUsagePage;
  USHORT usUsage;
} RID_DEVICE_INFO_HID;
typedef struct tagRID_DEVICE_INFO {
  // The reserved array makes the union 24 bytes, more than the 16 bytes of the HID fields.
  DWORD cbSize;
  DWORD dwType;
  union {
    RID_DEVICE_INFO_HID hid;
    DWORD reserved[6];
  };
} RID_DEVICE_INFO;
typedef struct tagRAWINPUTDEVICE {
  USHORT usUsagePage;
  USHORT usUsage;
  DWORD dwFlags;
  HWND hwndTarget;
} RAWINPUTDEVICE;
typedef struct tagRAWINPUTHEADER {
  DWORD dwType;
  DWORD dwSize;
  HANDLE hDevice;
  WPARAM wParam;
} RAWINPUTHEADER;
typedef struct tagRAWHID {
  DWORD dwSizeHid;
  DWORD dwCount;
  // A one-byte placeholder: dwCount reports of dwSizeHid bytes each follow in its place, so a
  // record can be longer than sizeof(RAWINPUT).
  BYTE bRawData[1];
} RAWHID;
typedef struct tagRAWINPUT {
  RAWINPUTHEADER header;
  union {
    RAWHID hid;
  } data;
} RAWINPUT;
#define RIM_TYPEMOUSE 0
#define RIM_TYPEKEYBOARD 1
#define RIM_TYPEHID 2
// Commands of GetRawInputDeviceInfoA; RID_INPUT and RID_HEADER are those of GetRawInputData.
#define RIDI_DEVICENAME 0x20000007
#define RIDI_DEVICEINFO 0x2000000b
#define RID_INPUT 0x10000003
#define RID_HEADER 0x10000005

// ---- Files, threads, locale ----------------------------------------------
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define OPEN_EXISTING 3
// The one locale type that GetLocaleInfoA answers; any other gives 0.
#define LOCALE_SISO3166CTRYNAME 0x0000005A

extern "C" {
// Debugger output: written to standard error as it arrives.
void OutputDebugStringA(LPCSTR text);

// Window classes and windows.
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL ShowWindow(HWND hwnd, int show);
BOOL SetForegroundWindow(HWND hwnd);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR out, int max);
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL SetCursorPos(int x, int y);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
short GetKeyState(int vkey);

// The message queue of the calling thread.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Menus, accelerators and dialogs.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DestroyMenu(HMENU menu);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);
BOOL DrawMenuBar(HWND hwnd);
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg);
// Under tests, a runner set by setDialogRunner takes the toolkit's place.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// Resources of the program.
HMODULE GetModuleHandleA(LPCSTR name);
// Each successful call appends an entry and answers its index plus one, so repeated lookups of one
// resource give different handles, and null stays the failure value.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
DWORD SizeofResource(HMODULE module, HRSRC res);
// For the package this maps the payload on demand, and answers null with the last error set when
// mapping fails; any other resource answers its data directly.
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
// TRUE only for the package's mapped data; after that, the next lookup reads the trailer and maps
// the payload again.
BOOL FreeResource(HGLOBAL data);

// Device contexts and WGL.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd);
HGLRC wglCreateContext(HDC dc);
BOOL wglDeleteContext(HGLRC rc);
BOOL wglMakeCurrent(HDC dc, HGLRC rc);
PROC wglGetProcAddress(LPCSTR name);
BOOL SwapBuffers(HDC dc);

// Time, threads, shell, locale, displays.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// Always 10^9, since the counter counts nanoseconds.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);
DWORD GetTickCount(void);
// Per thread; SetLastError changes only the calling thread's code.
DWORD GetLastError(void);
void SetLastError(DWORD code);
// Security, stack size and flags are ignored; the handle needs only closing, since the thread is
// detached.
HANDLE CreateThread(void* security, size_t stack, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId);
BOOL CloseHandle(HANDLE handle);
// The caller waits until xdg-open exits; above 32 is success, and 2 means nothing was started.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR params, LPCSTR dir, INT show);
LANGID GetUserDefaultUILanguage(void);
// Answers only the country code taken from LC_ALL, LC_MESSAGES or LANG; a size of 0 asks for the
// length including the terminator.
int GetLocaleInfoA(LCID locale, DWORD type, LPSTR out, int size);
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags);
BOOL EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* out);

// Raw input and HID output.
UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, PUINT count, UINT entrySize);
UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size);
BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entrySize);
UINT GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT headerSize);
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, void* overlapped);
}

// The DirectSound stand-in (sound output) shares these types.
#include "platform/dsound.h"

#endif
