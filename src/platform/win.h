// The window system as the program sees it: types, constants and the USER, GDI, Help and system
// operations it calls. Written by us for this program; only what the program uses is declared.
// Program code includes this (and the other platform headers), never a Qt header.
#pragma once

#include <cstddef>
#include <cstdint>

#define CALLBACK
#define WINAPI
#define FAR
#define NEAR

// An int rather than a bool, so test it for non-zero instead of comparing it with TRUE.
typedef int BOOL;
typedef unsigned int UINT;
// Fixed at 32 bits, because a plain long has 64 bits on many 64-bit systems.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef uint16_t ATOM;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
// WPARAM and LPARAM are as wide as a pointer, so a message can carry one, as LB_GETTEXT does with
// its buffer. LRESULT is signed, so LB_ERR stays negative.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef void* PVOID;
typedef BYTE* LPBYTE;
typedef DWORD COLORREF;

#define TRUE 1
#define FALSE 0

// Handles are opaque pointers; the platform owns what they name.
#define KAVOT_DECLARE_HANDLE(name) struct name##__; typedef name##__* name
// Each handle type points to its own incomplete struct, so the compiler refuses an HMENU where an
// HWND is wanted, and no handle can be dereferenced.
KAVOT_DECLARE_HANDLE(HWND);
KAVOT_DECLARE_HANDLE(HINSTANCE);
KAVOT_DECLARE_HANDLE(HMENU);
KAVOT_DECLARE_HANDLE(HDC);
KAVOT_DECLARE_HANDLE(HICON);
KAVOT_DECLARE_HANDLE(HCURSOR);
KAVOT_DECLARE_HANDLE(HBRUSH);
KAVOT_DECLARE_HANDLE(HPEN);
// Being void*, this accepts any pen or brush handle, but C++ needs a cast to turn it back into an
// HPEN or HBRUSH.
typedef void* HGDIOBJ;
#undef KAVOT_DECLARE_HANDLE

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// LRESULT and INT_PTR are both intptr_t, so DLGPROC and WNDPROC are the same type to the compiler,
// which will not notice one used for the other.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// LOWORD(0x00030064) is 100 and HIWORD of it is 3. Both results are unsigned, so a packed negative
// coordinate has to be cast to a signed 16-bit type first.
#define LOWORD(l) ((WORD)(((DWORD_PTR_KAVOT)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR_KAVOT)(l)) >> 16) & 0xffff))
typedef uintptr_t DWORD_PTR_KAVOT;
// The shift binds tighter than the OR, so b fills the upper half: MAKELONG(100, 3) is 0x00030064.
#define MAKELONG(a, b) ((LONG)(((WORD)((a) & 0xffff)) | ((DWORD)((WORD)((b) & 0xffff))) << 16))
// The step through DWORD stops sign extension on 64-bit builds: MAKEWPARAM(1, 0x8000) is
// 0x80000001, with the upper half zero.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a pointer argument; the result must not be dereferenced or printed as
// a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// Red is the lowest byte: RGB(255, 128, 0) is 0x000080FF. Each part is cut to 8 bits, so 256
// becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// right and bottom lie just outside the rectangle, so the width is right - left with no 1 added.
typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// Filled by BeginPaint and handed back to EndPaint; hdc is meant for use only between the two
// calls.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
} PAINTSTRUCT, *LPPAINTSTRUCT;

// The lParam of WM_GETMINMAXINFO points to this. The track sizes are for the whole window, frame
// included, not for its client area.
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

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

// tmHeight is ascent plus descent and already contains the internal leading. Lines are spaced by
// tmHeight + tmExternalLeading: 12 + 4 + 1 gives 17.
typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
} TEXTMETRICA, *LPTEXTMETRICA;

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
// The length leaves out the closing null, while the size given to WM_GETTEXT includes it.
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_GETMINMAXINFO 0x0024
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
// The low word of wParam is the control or menu id, the high word the notification code, and
// lParam the control's handle. Since BN_CLICKED is 0, a bare id as wParam reads as a click.
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
// Messages private to a window class are numbered from here up.
#define WM_USER 0x0400

// Virtual keys (WM_KEYDOWN wParam): the function keys F1 to F24 are VK_F1 + 0 to 23.
#define VK_F1 0x70

#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1

// Edit control messages.
#define EM_GETSEL 0x00B0
// wParam is the start and lParam the end, which is not itself selected; 0 and -1 select
// everything.
#define EM_SETSEL 0x00B1
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
// wParam is a character index, not a line number, so get it from EM_LINEINDEX first.
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
#define EM_GETFIRSTVISIBLELINE 0x00CE

// List box messages, results and notifications.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
// Matches the start of an entry, whereas LB_FINDSTRINGEXACT needs the whole of it; neither regards
// case.
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_OKAY 0
// Entry 0 is a valid result, so test for errors with a value below 0, not for zero.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

// Buttons.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// This is WS_BORDER and WS_DLGFRAME together, so a test has to compare both bits: (style &
// WS_CAPTION) == WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The same bit as WS_GROUP, just as WS_MAXIMIZEBOX is WS_TABSTOP; which one is meant depends on
// whether the window is a control or a framed window.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define ES_LEFT 0x0000L
// The low 16 bits belong to the window's class: 0x0001 is also LBS_NOTIFY, BS_DEFPUSHBUTTON and
// SS_CENTER.
#define ES_CENTER 0x0001L
#define ES_MULTILINE 0x0004L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_HASSTRINGS 0x0040L
#define LBS_NOINTEGRALHEIGHT 0x0100L

#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
// Button kinds are numbers, not flags: 3 contains the bit of BS_DEFPUSHBUTTON, so mask the low
// bits and compare the value.
#define BS_AUTOCHECKBOX 0x00000003L

#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L

#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L

#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_RESTORE 9

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17

#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Negative indexes name the window's built-in values.
#define GWL_WNDPROC (-4)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_USERDATA (-21)

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define MF_BYCOMMAND 0x00000000L
// Zero, like MF_BYCOMMAND, so it cannot be tested with &; look for MF_CHECKED instead.
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L

#define COLOR_WINDOW 5

// The same number as IDC_ARROW; LoadIconA or LoadCursorA decides which is meant.
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_FORCEFILE 0x0009

// GDI.
#define PS_SOLID 0
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define WHITE_PEN 6
#define BLACK_PEN 7

// USER: classes and windows.
ATOM RegisterClassA(const WNDCLASSA* lpWndClass);
// For a WS_CHILD window, hMenu carries the control's id instead of a menu.
HWND CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x,
                     int y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu,
                     HINSTANCE hInstance, LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL IsWindowVisible(HWND hWnd);
BOOL UpdateWindow(HWND hWnd);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
HWND GetParent(HWND hWnd);
// Returns a pointer-sized value, unlike LONG, so that GWL_WNDPROC and GWL_USERDATA can hold a
// pointer.
LONG_PTR GetWindowLongA(HWND hWnd, int nIndex);
LONG_PTR SetWindowLongA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLengthA(HWND hWnd);
HWND SetFocus(HWND hWnd);
HWND GetFocus(void);

// USER: messages.
LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Queues the message and returns, while SendMessageA returns with the procedure's result, so do
// not post a pointer to a local variable.
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessageA(const MSG* lpMsg);
// A non-zero result means the message has been dealt with and must not be translated or dispatched
// again.
BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
void PostQuitMessage(int nExitCode);

// USER: dialogs.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Makes a modeless dialog and returns its window; end it with DestroyWindow, as EndDialog is for
// modal ones.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                        DLGPROC lpDialogFunc, LPARAM dwInitParam);
BOOL EndDialog(HWND hDlg, INT_PTR nResult);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);

// USER: menus, resources, system.
HMENU GetMenu(HWND hWnd);
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int GetSystemMetrics(int nIndex);
BOOL MessageBeep(UINT uType);
// A 32-bit millisecond count that wraps after about 49.7 days. Subtract as DWORD to measure time:
// 0x00000010 - 0xFFFFFFF0 is 0x20.
DWORD GetTickCount(void);
BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);

// Procedure instances, which the 16-bit build makes for every callback it hands out.
DLGPROC MakeProcInstance(DLGPROC lpProc, HINSTANCE hInstance);
WNDPROC MakeProcInstance(WNDPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(DLGPROC lpProc);
void FreeProcInstance(WNDPROC lpProc);

// GDI.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int i);
// Returns the object selected before; select that again before deleting your own pen or brush.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
BOOL LineTo(HDC hdc, int x, int y);
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm);
BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
// A null lpRect means the whole client area.
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);

// The program's entry point, defined by the program and called by the platform.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
