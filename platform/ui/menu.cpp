// Menus from resource tables and their tracking through the driver.
#include "ui/menu.h"

#include "resources/table.h"
#include "ui/driver.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace ui {

bool Menu::LoadMenu(int id) {
    items_.clear();
    id_ = id;
    const res::Table* table = res::Current();
    const ResMenu* m = table ? table->FindMenu(id) : nullptr;
    if (!m)
        return false;
    // The flat list is depth-first; a stack of the menus being filled follows the depths.
    std::vector<Menu*> stack{this};
    for (int i = 0; i < m->itemCount; i++) {
        const ResMenuItem& item = m->items[i];
        size_t depth = static_cast<size_t>(item.depth);
        if (depth + 1 > stack.size())
            continue; // a malformed depth: skipped
        stack.resize(depth + 1);
        Menu* into = stack.back();
        Item entry;
        entry.id = static_cast<unsigned>(item.id);
        entry.text = item.text ? item.text : "";
        if (item.flags & RES_MENU_SEPARATOR) {
            entry.flags = MF_SEPARATOR;
        } else if (item.flags & RES_MENU_POPUP) {
            entry.flags = MF_POPUP;
            entry.popup = std::make_shared<Menu>();
        }
        into->items_.push_back(entry);
        if (entry.popup)
            stack.push_back(entry.popup.get());
    }
    return true;
}

void Menu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    Item item;
    item.id = (flags & (MF_SEPARATOR | MF_POPUP)) ? 0 : id;
    item.text = text;
    item.flags = flags;
    if (flags & MF_POPUP)
        item.popup = std::make_shared<Menu>();
    items_.push_back(item);
}

unsigned Menu::GetMenuItemID(int position) const {
    if (position < 0 || position >= GetMenuItemCount())
        return 0;
    return items_[static_cast<size_t>(position)].id;
}

std::string Menu::GetMenuString(int position) const {
    if (position < 0 || position >= GetMenuItemCount())
        return "";
    return items_[static_cast<size_t>(position)].text;
}

Menu* Menu::GetSubMenu(int position) const {
    if (position < 0 || position >= GetMenuItemCount())
        return nullptr;
    return items_[static_cast<size_t>(position)].popup.get();
}

const Menu::Item* Menu::FindItem(unsigned id) const {
    for (const Item& item : items_) {
        if (item.popup) {
            if (const Item* inner = item.popup->FindItem(id))
                return inner;
        } else if (id != 0 && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

bool Menu::EnableMenuItem(unsigned id, bool enable) {
    auto* item = const_cast<Item*>(FindItem(id));
    if (!item)
        return false;
    item->flags = enable ? (item->flags & ~MF_GRAYED) : (item->flags | MF_GRAYED);
    return true;
}

bool Menu::CheckMenuItem(unsigned id, bool check) {
    auto* item = const_cast<Item*>(FindItem(id));
    if (!item)
        return false;
    item->flags = check ? (item->flags | MF_CHECKED) : (item->flags & ~MF_CHECKED);
    return true;
}

unsigned Menu::TrackPopupMenu(unsigned flags, Point screen, Window* owner) {
    unsigned command = Driver::Instance().PopupMenu(*this, screen);
    if (flags & TPM_RETURNCMD)
        return command;
    if (command != 0 && owner)
        owner->PostMessage(WM_COMMAND, MakeWParam(command, 0), 0);
    return command != 0 ? 1 : 0;
}

} // namespace ui
