/* The layout of a compiled resource table: plain constant data that C and C++ read alike.
 *
 * A table is one `ResTable` object with its strings, dialog templates, menus and bitmap
 * entries, each array sorted by id with no id twice. The build writes it as a C source from
 * the resource data files (tool/rescompile.cpp); a resource library exports it as one data
 * symbol, so loading the library runs none of its code. Texts are UTF-8. Sizes and
 * positions of dialog templates are in dialog units. */
#ifndef QX_RES_RESDATA_H
#define QX_RES_RESDATA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RES_TABLE_MAGIC 0x54534552u /* "REST" read as little-endian bytes */
#define RES_TABLE_VERSION 1u

/* Style bits of dialogs and controls (the data files name them by the words in brackets). */
#define RES_HIDDEN 0x0001u       /* [hidden] not visible at creation */
#define RES_DISABLED 0x0002u     /* [disabled] */
#define RES_GROUP 0x0004u        /* [group] starts a group (radio buttons) */
#define RES_DEFAULT 0x0008u      /* [default] the default push button */
#define RES_MULTILINE 0x0010u    /* [multiline] edit */
#define RES_READONLY 0x0020u     /* [readonly] edit */
#define RES_SORTED 0x0040u       /* [sorted] combo or list */
#define RES_DROPDOWNLIST 0x0080u /* [dropdownlist] combo without an edit field */
#define RES_TABSTOPS 0x0100u     /* [tabstops] list that lays its rows out at tab stops */
#define RES_NOTIFY 0x0200u       /* [notify] static or list that reports clicks */
#define RES_VERTICAL 0x0400u     /* [vertical] slider */
#define RES_BITMAP 0x0800u       /* [bitmap] button or static that shows a bitmap */
#define RES_CHILD 0x1000u        /* [child] dialog made as a child window (panes) */
#define RES_SYSMENU 0x2000u      /* [sysmenu] dialog with a system menu */
#define RES_PASSWORD 0x4000u     /* [password] edit */
#define RES_NUMBER 0x8000u       /* [number] edit taking digits only */
#define RES_AUTOCHECK 0x10000u   /* [autocheck] check box or radio button that sets itself */
#define RES_BORDER 0x20000u      /* [border] */

/* Menu item flags. */
#define RES_MENU_POPUP 0x1u     /* opens a sub-menu: the items that follow one level deeper */
#define RES_MENU_SEPARATOR 0x2u /* a separator line (no id, no text) */

typedef struct ResString {
    int32_t id;
    const char* text;
} ResString;

typedef struct ResControl {
    int32_t id;          /* control id; -1 for statics without one */
    const char* cls;     /* "static", "edit", "button", "check", "radio", "group", "combo",
                            "list", "slider", "tree", "tab", "progress", "frame" */
    const char* caption; /* window text */
    int32_t x, y, cx, cy;
    uint32_t style;
    int32_t itemCount;        /* initial items of a combo or list */
    const char* const* items; /* null when there are none */
} ResControl;

typedef struct ResDialog {
    int32_t id;
    const char* caption;
    int32_t cx, cy;
    uint32_t style;
    int32_t controlCount;
    const ResControl* controls; /* in template order (also the tab order) */
} ResDialog;

typedef struct ResMenuItem {
    int32_t id;       /* command id; 0 for popups and separators */
    const char* text; /* "" for separators */
    int32_t depth;    /* 0 for the items of the menu bar itself, 1 inside its popups, ... */
    uint32_t flags;
} ResMenuItem;

typedef struct ResMenu {
    int32_t id;
    int32_t itemCount;
    const ResMenuItem* items; /* depth-first order */
} ResMenu;

typedef struct ResBitmap {
    int32_t id;
    int32_t width, height;
} ResBitmap;

typedef struct ResTable {
    uint32_t magic;   /* RES_TABLE_MAGIC */
    uint32_t version; /* RES_TABLE_VERSION */
    const char* name; /* what the table is, for messages */
    int32_t stringCount;
    const ResString* strings;
    int32_t dialogCount;
    const ResDialog* dialogs;
    int32_t menuCount;
    const ResMenu* menus;
    int32_t bitmapCount;
    const ResBitmap* bitmaps;
} ResTable;

#ifdef __cplusplus
}
#endif

#endif
