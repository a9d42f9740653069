// Menus: popup menus from menu resources or built at run time, tracked with the driver
// answering for the user, and the system menu of a dialog.
#pragma once

#include "ui/geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class Window;

// Item flags.
constexpr unsigned MF_STRING = 0x0000;
constexpr unsigned MF_GRAYED = 0x0001;
constexpr unsigned MF_CHECKED = 0x0008;
constexpr unsigned MF_POPUP = 0x0010;
constexpr unsigned MF_SEPARATOR = 0x0800;
// Tracking flags.
constexpr unsigned TPM_LEFTALIGN = 0x0000;
constexpr unsigned TPM_RIGHTBUTTON = 0x0002;
constexpr unsigned TPM_RETURNCMD = 0x0100;

class Menu {
public:
    struct Item {
        unsigned id = 0;
        std::string text;
        unsigned flags = MF_STRING;
        std::shared_ptr<Menu> popup; // for MF_POPUP
    };

    // Loads menu `id` of the current resource table; false (menu left empty) when the table
    // lacks it.
    bool LoadMenu(int id);
    int Id() const { return id_; }
    void AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = "");
    int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
    // The command id at a position; 0 for separators and popups, and out of range.
    unsigned GetMenuItemID(int position) const;
    std::string GetMenuString(int position) const;
    // The popup at a position; null when there is none.
    Menu* GetSubMenu(int position) const;
    // Grays or enables, checks or clears the item with command `id` (searching popups too).
    bool EnableMenuItem(unsigned id, bool enable);
    bool CheckMenuItem(unsigned id, bool check);
    const std::vector<Item>& Items() const { return items_; }
    // The item with command `id` (searching popups too); null when none.
    const Item* FindItem(unsigned id) const;

    // Shows the menu at the screen point and waits for the user's choice (the driver
    // answers). With TPM_RETURNCMD returns the chosen command, 0 when dismissed; otherwise
    // posts WM_COMMAND with the choice to `owner` and returns 1 (0 when dismissed).
    unsigned TrackPopupMenu(unsigned flags, Point screen, Window* owner);

private:
    int id_ = 0;
    std::vector<Item> items_;
};

} // namespace ui
