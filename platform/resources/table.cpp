// Resource tables. Every array of a compiled table is sorted by id (the compiler writes it
// so), so look-ups are binary searches over the constant data; nothing is copied.
#include "resources/table.h"

#include <atomic>

namespace res {

namespace {
// Holds a borrowed pointer, so the Table it names must stay alive while it is set;
// ResourceLibrary::Free clears it for its own table.
std::atomic<const Table*> current{nullptr};

template <class T>
const T* findById(const T* entries, int32_t count, int id) {
    if (!entries)
        return nullptr;
    // A count of 0 makes hi -1, so the loop never runs and the look-up misses. With ids 10, 20, 30
    // and id 30, mid is 1, then lo and mid become 2 and the entry is found.
    int32_t lo = 0, hi = count - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (entries[mid].id == id)
            return &entries[mid];
        if (entries[mid].id < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}
} // namespace

Table::Table(const ResTable* data) {
    // The null test must come first, since the other two read through the pointer; on any mismatch
    // data_ keeps its null default.
    if (data && data->magic == RES_TABLE_MAGIC && data->version == RES_TABLE_VERSION)
        data_ = data;
}

const char* Table::FindString(int id) const {
    const ResString* s = data_ ? findById(data_->strings, data_->stringCount, id) : nullptr;
    return s ? s->text : nullptr;
}

const ResDialog* Table::FindDialog(int id) const {
    return data_ ? findById(data_->dialogs, data_->dialogCount, id) : nullptr;
}

const ResMenu* Table::FindMenu(int id) const {
    return data_ ? findById(data_->menus, data_->menuCount, id) : nullptr;
}

const ResBitmap* Table::FindBitmap(int id) const {
    return data_ ? findById(data_->bitmaps, data_->bitmapCount, id) : nullptr;
}

std::string Table::LoadString(int id) const {
    const char* s = FindString(id);
    // A std::string must not be built from a null pointer, so a miss is turned into "" here.
    return s ? s : "";
}

const Table* Current() { return current.load(); }

// Swaps in one atomic step and hands back the old pointer, which Scope saves for its destructor.
const Table* SetCurrent(const Table* table) { return current.exchange(table); }

std::string LoadString(int id) {
    const Table* t = Current();
    return t ? t->LoadString(id) : "";
}

bool ResourceLibrary::Load(const std::string& path) {
    // The previous library goes first, so a failed load leaves this object empty rather than
    // holding the old table.
    Free();
    error_ = 0;
    errorText_.clear();
    if (!library_.Load(path)) {
        error_ = library_.Error();
        errorText_ = library_.ErrorText();
        return false;
    }
    Table table(static_cast<const ResTable*>(library_.Symbol(kLibrarySymbol)));
    if (!table.Valid()) {
        library_.Free();
        error_ = win::kErrorBadExeFormat;
        errorText_ = path + ": holds no resource table of this program";
        return false;
    }
    table_ = table;
    return true;
}

void ResourceLibrary::Free() {
    // The exchange clears the current table only if it is this library's; another table stays
    // current.
    const Table* self = &table_;
    current.compare_exchange_strong(self, nullptr);
    table_ = Table();
    library_.Free();
}

} // namespace res
