// The program's resources: the menu, the dialog templates and the string table. The 16-bit build
// has its own geometry for Setup and List.
#include "app/appstate.h"
#include "app/frame.h"
#include "platform/resource.h"
#include "resource_ids.h"

// Describes the program's windows and prompts as constant tables that other code looks up by name
// or id. Each dialog is an item array wrapped by a template that stores its title, size, font and
// item count. The templates, the menu and the prompts are then gathered into lists, and
// g_ResourceModule exposes those lists with their lengths. KAVOT16 selects one of two definitions
// of the Setup and List tables under the same names, so the lists below need no condition of their
// own.
#define DLG_FONT "MS Sans Serif"
// Dialog coordinates are in units derived from the font (a text line is 8 units high), so changing
// the face or size rescales every box here.
#define DLG_POINTS 8
// WS_SYSMENU supplies the close box, which reaches the dialog procedure as IDCANCEL even where no
// Cancel button exists.
#define MODAL_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME)
#define DEF_BUTTON (WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
#define PUSH_BUTTON (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
#define LEFT_TEXT (WS_VISIBLE | SS_LEFT)
#define CENTRED_TEXT (WS_VISIBLE | SS_CENTER)
#define LABEL (WS_VISIBLE | WS_GROUP | SS_LEFT)
// ES_AUTOHSCROLL lets an entry grow longer than its box; without it typing stops at the right
// edge.
#define FIELD (WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)
// For texts that no code addresses. A text filled at run time needs a real id, as IDC_MSGTEXT has
// for SetPrompt.
#define NO_ID (-1)
// Works on true arrays only: given a pointer it would divide the pointer's size and yield a wrong
// count.
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

// The message box with one OK button.
static const DLGITEMDEF MsgBoxOkItems[] = {
    {"BUTTON", "OK", IDOK, DEF_BUTTON, 130, 48, 50, 14},
    {"STATIC", "", IDC_MSGTEXT, LEFT_TEXT, 10, 10, 165, 30},
};
// The title "Dialog" and the position 0, 0 are placeholders: MyMsgBoxDlgProc sets the caption and
// centres the box at WM_INITDIALOG. MyMsgBox asks for "MyMsgBoxOK", so the name lookup has to
// ignore case.
static const DLGTEMPLATEDEF MsgBoxOkTemplate = {
    "MYMSGBOXOK", MODAL_STYLE, "Dialog", 0, 0, 186, 66, DLG_FONT, DLG_POINTS,
    MsgBoxOkItems, COUNT_OF(MsgBoxOkItems)};

// The message box with Yes and No.
static const DLGITEMDEF MsgBoxYesNoItems[] = {
    {"BUTTON", "Yes", IDYES, DEF_BUTTON, 74, 48, 50, 14},
    {"BUTTON", "No", IDNO, PUSH_BUTTON, 130, 48, 50, 14},
    {"STATIC", "", IDC_MSGTEXT, LEFT_TEXT, 10, 10, 165, 30},
};
// MyMsgBox picks this one when its name text is not empty. Escape returns IDCANCEL rather than
// IDNO, so callers should test for IDYES, as OnConnect does.
static const DLGTEMPLATEDEF MsgBoxYesNoTemplate = {
    "MYMSGBOXYESNO", MODAL_STYLE, "Dialog", 0, 0, 186, 66, DLG_FONT, DLG_POINTS,
    MsgBoxYesNoItems, COUNT_OF(MsgBoxYesNoItems)};

// About: the version line first.
static const DLGITEMDEF AboutItems[] = {
    {"BUTTON", "OK", IDOK, DEF_BUTTON, 177, 76, 50, 14},
    {"STATIC",
     KAVOT_PROGRAM_NAME " Version 1.31\n"
     "An IRC client with a built-in game of Go-Moku:\n"
     "five in a row on a 9 x 9 board, for two players.",
     NO_ID, LEFT_TEXT, 9, 8, 213, 25},
    {"STATIC",
     "Chat in one channel, talk privately to one user,\n"
     "and play Go-Moku with another copy of KAVOT.\n"
     "Choose Help from the Help menu to learn how.",
     NO_ID, LEFT_TEXT, 7, 43, 213, 27},
};
static const DLGTEMPLATEDEF AboutTemplate = {
    "ABOUT", MODAL_STYLE, "About", 0, 0, 232, 95, DLG_FONT, DLG_POINTS,
    AboutItems, COUNT_OF(AboutItems)};

// Welcome, shown once at start: what is new and how to find the game. The sentence that names the
// game channel has a line of its own, so the server's name, however long, never pushes "#Go-Moku"
// across a wrap (which would break it at its hyphen).
static const DLGITEMDEF StartupItems[] = {
    {"BUTTON", "Have Fun", IDOK, DEF_BUTTON, 120, 124, 50, 14},
    {"STATIC",
     "Now with the Go-Moku (five in a row) game built-in.\n"
     "To play, simply connect to \"" KAVOT_DEFAULT_SERVER "\".\n"
     "Then use the \"List\" button to join the \"#Go-Moku\" channel.\n"
     "The game board will appear automatically.",
     NO_ID, CENTRED_TEXT, 10, 8, 270, 52},
    {"STATIC",
     "Also new...\"Private Messaging\". See help for details.\n\n"
     "IRC commands must now be preceded by a \"/\"\n"
     "(i.e. \"/JOIN #lobby\" to join the #lobby channel).",
     NO_ID, CENTRED_TEXT, 10, 66, 270, 50},
};
// Runs under AboutDlgProc, like About, so its button must keep the id IDOK. The first text has
// four lines, 4 x 8 = 32 units, in a box 52 high, which leaves room for two more lines if the
// server's name wraps.
static const DLGTEMPLATEDEF StartupTemplate = {
    "STARTUP", MODAL_STYLE, "Welcome", 0, 0, 290, 146, DLG_FONT, DLG_POINTS,
    StartupItems, COUNT_OF(StartupItems)};

// Setup: the six settings, in tab order OK, Cancel, then the fields.
#ifdef KAVOT16
static const DLGITEMDEF SetupItems[] = {
    {"BUTTON", "OK", IDOK, DEF_BUTTON, 60, 129, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, PUSH_BUTTON, 120, 129, 50, 14},
    {"STATIC", "Nickname", NO_ID, LABEL, 5, 14, 49, 8},
    {"STATIC", "Realname", NO_ID, LABEL, 5, 34, 49, 8},
    {"EDIT", "", IDC_NICKNAME, FIELD, 60, 10, 112, 12},
    {"EDIT", "", IDC_REALNAME, FIELD, 60, 30, 112, 12},
    {"EDIT", "", IDC_PASSWORD, FIELD | ES_PASSWORD, 60, 50, 112, 12},
    {"EDIT", "", IDC_IRCSERVER, FIELD, 60, 71, 112, 12},
    {"STATIC", "IRC Server", NO_ID, LABEL, 5, 75, 49, 8},
    {"STATIC", "IRC Port", NO_ID, LABEL, 5, 94, 49, 8},
    {"EDIT", "", IDC_IRCPORT, FIELD, 60, 90, 112, 12},
    {"STATIC", "Password", NO_ID, LABEL, 5, 54, 49, 8},
    {"BUTTON", "Show Channel List after Connect", IDC_SHOWLIST,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 6, 110, 146, 12},
};
static const DLGTEMPLATEDEF SetupTemplate = {
    "SETUP", MODAL_STYLE, "Setup", 0, 0, 179, 151, DLG_FONT, DLG_POINTS,
    SetupItems, COUNT_OF(SetupItems)};
#else
// Array order is the tab order, but labels are not tab stops, so "Password" may stand after the
// fields. Both builds list the same controls, ids and styles and differ only in rectangles; a new
// setting belongs in both arrays.
static const DLGITEMDEF SetupItems[] = {
    {"BUTTON", "OK", IDOK, DEF_BUTTON, 73, 122, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, PUSH_BUTTON, 130, 122, 50, 14},
    {"STATIC", "Nickname", NO_ID, LABEL, 10, 10, 35, 10},
    {"STATIC", "Realname", NO_ID, LABEL, 10, 30, 35, 10},
    {"EDIT", "", IDC_NICKNAME, FIELD, 60, 5, 105, 15},
    {"EDIT", "", IDC_REALNAME, FIELD, 60, 25, 105, 15},
    {"EDIT", "", IDC_PASSWORD, FIELD | ES_PASSWORD, 60, 45, 105, 15},
    {"EDIT", "", IDC_IRCSERVER, FIELD, 60, 65, 105, 15},
    {"STATIC", "IRC Server", NO_ID, LABEL, 10, 70, 35, 10},
    {"STATIC", "IRC Port", NO_ID, LABEL, 10, 90, 35, 10},
    {"EDIT", "", IDC_IRCPORT, FIELD, 60, 85, 105, 15},
    {"STATIC", "Password", NO_ID, LABEL, 10, 50, 35, 10},
    {"BUTTON", "Show Channel List after Connect", IDC_SHOWLIST,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 106, 120, 10},
};
static const DLGTEMPLATEDEF SetupTemplate = {
    "SETUP", MODAL_STYLE, "Setup", 0, 0, 186, 141, DLG_FONT, DLG_POINTS,
    SetupItems, COUNT_OF(SetupItems)};
#endif

// The modeless channel list.
#define LIST_STYLE (WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME)
// LBS_NOINTEGRALHEIGHT keeps the exact height given; otherwise the list would shrink to a whole
// number of rows.
#define LIST_BOX \
    (WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT)
#ifdef KAVOT16
static const DLGITEMDEF ListItems[] = {
    {"BUTTON", "Join", IDOK, DEF_BUTTON, 125, 117, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, PUSH_BUTTON, 181, 117, 50, 14},
    {"LISTBOX", "", IDC_CHANNELLIST, LIST_BOX, 8, 6, 224, 106},
};
static const DLGTEMPLATEDEF ListTemplate = {
    "LIST", LIST_STYLE, "Loading Channel List...", 0, 0, 239, 135, DLG_FONT, DLG_POINTS,
    ListItems, COUNT_OF(ListItems)};
#else
static const DLGITEMDEF ListItems[] = {
    {"BUTTON", "Join", IDOK, DEF_BUTTON, 165, 99, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, PUSH_BUTTON, 220, 99, 50, 14},
    {"LISTBOX", "", IDC_CHANNELLIST, LIST_BOX, 5, 5, 265, 90},
};
// Being modeless, it gets its Tab, Enter and Escape handling from IsDialogMessageA in
// MainLoopPass, and it is closed with DestroyWindow, not EndDialog.
static const DLGTEMPLATEDEF ListTemplate = {
    "LIST", LIST_STYLE, "Loading Channel List...", 0, 0, 277, 116, DLG_FONT, DLG_POINTS,
    ListItems, COUNT_OF(ListItems)};
#endif

// A new template must be added here as well, or the module does not carry it.
static const DLGTEMPLATEDEF* const Dialogs[] = {
    &MsgBoxOkTemplate, &MsgBoxYesNoTemplate, &AboutTemplate, &StartupTemplate,
    &SetupTemplate,    &ListTemplate,
};

// The main window's menu: each popup's items follow it, the last one marked MF_END.
static const MENUITEMDEF MainMenuItems[] = {
    {MF_POPUP, "&File", 0},
    {MF_STRING | MF_END, "E&xit", IDM_EXIT},
    {MF_POPUP, "&Chat", 0},
    {MF_STRING, "&Setup", IDM_SETUP},
    {MF_STRING, "&Connect", IDM_CONNECT},
    {MF_STRING | MF_END, "&List", IDM_LIST},
    {MF_POPUP, "&Help", 0},
    {MF_STRING, "&Help", IDM_HELP},
    {MF_SEPARATOR, "", 0},
    {MF_STRING | MF_END, "&About", IDM_ABOUT},
};
// RegisterClasses attaches it to the main window's class by name. Setup, Connect and List share
// their ids with the window's buttons, so OnCommand handles both alike. The count of 10 includes
// the popups and the separator.
static const MENUDEF MainMenu = {"MAIN", MainMenuItems, COUNT_OF(MainMenuItems)};
static const MENUDEF* const Menus[] = {&MainMenu};

// The prompts of the message boxes.
static const STRINGDEF Strings[] = {
    {IDS_PLAYGAME, "Would you like to play a game with %s?"},
    {IDS_DISCONNECT, "Would you like to disconnect from %s?"},
    {IDS_LEAVEGAME, "Would you like to leave the game with %s?"},
    {IDS_WAITSETUP, "Please wait until you disconnect to make changes to the setup."},
    {IDS_NOTCONNECTED, "You are not currently connected."},
    {IDS_ERROR, "%s"},
};

// Holds pointers into the static tables above, which last as long as the program, so nothing here
// is to be freed. A const object is private to its file in C++ unless declared extern earlier, so
// that declaration must come before this line.
const RESOURCEMODULE g_ResourceModule = {
    Dialogs, COUNT_OF(Dialogs), Menus, COUNT_OF(Menus), Strings, COUNT_OF(Strings),
};
