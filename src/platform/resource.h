// Resources in the platform's own types: dialog templates, menus and the string table. The program's
// res/ defines one RESOURCEMODULE named g_ResourceModule; the platform finds templates, menus and
// strings in it by name or id (names match without regard to case), as a loader finds an executable's
// resources.
#pragma once

#include "platform/win.h"

// One control of a dialog template. cls is "BUTTON", "EDIT", "STATIC" or "LISTBOX". The style is
// what the control gets beyond WS_CHILD; coordinates are dialog units.
typedef struct tagDLGITEMDEF {
    LPCSTR cls;
    LPCSTR text;
    int id;
    DWORD style;
    short x, y, cx, cy;
} DLGITEMDEF;

typedef struct tagDLGTEMPLATEDEF {
    LPCSTR name;
    DWORD style;
    LPCSTR caption;
    short x, y, cx, cy;
    LPCSTR fontName;
    short pointSize;
    const DLGITEMDEF* items;
    int nItems;
} DLGTEMPLATEDEF;

#define MF_STRING 0x0000
#define MF_SEPARATOR 0x0800
#define MF_POPUP 0x0010
#define MF_END 0x0080  // the last item of its popup

// A menu is a flat list: a MF_POPUP item opens a popup whose items follow it, up to the item marked
// MF_END (which belongs to the popup). Only one level of popups is used.
typedef struct tagMENUITEMDEF {
    UINT flags;
    LPCSTR text;
    UINT id;
} MENUITEMDEF;

typedef struct tagMENUDEF {
    LPCSTR name;
    const MENUITEMDEF* items;
    int nItems;
} MENUDEF;

typedef struct tagSTRINGDEF {
    UINT id;
    LPCSTR text;
} STRINGDEF;

typedef struct tagRESOURCEMODULE {
    const DLGTEMPLATEDEF* const* dialogs;
    int nDialogs;
    const MENUDEF* const* menus;
    int nMenus;
    const STRINGDEF* strings;
    int nStrings;
} RESOURCEMODULE;

extern const RESOURCEMODULE g_ResourceModule;
