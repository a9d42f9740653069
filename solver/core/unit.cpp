// Unit lists.
//
// Tables owned: one list pointer per database number 0..304 and one per keyword code
// 0x40000000..0x40000151, null when the key has no list. Each list is owned by its entry:
// registering a key again frees the old list first. Registration and release run on the
// analysis thread while no task runs; UnitListOf only reads.
#include "core/unit.h"

#include "core/msg.h"
#include "core/runtime.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kDatabaseKeys = 305;
constexpr int kCodeBase = 0x40000000;
constexpr int kCodeKeys = 0x152;

struct UnitTables {
    UnitDimension* databases[kDatabaseKeys] = {}; // lists by database number
    UnitDimension* codes[kCodeKeys] = {};         // lists by keyword code - 0x40000000
} gUnits;

// The table entry of a key (negated keys allowed); null outside both ranges.
UnitDimension** entryOf(int key) {
    if (key == INT_MIN)
        return nullptr;
    if (key < 0)
        key = -key;
    if (key < kDatabaseKeys)
        return &gUnits.databases[key];
    if (key >= kCodeBase && key - kCodeBase < kCodeKeys)
        return &gUnits.codes[key - kCodeBase];
    return nullptr;
}

char* copyText(const char* begin, size_t n) {
    char* text = MemAllocChars(static_cast<int>(n + 1));
    std::memcpy(text, begin, n);
    text[n] = '\0';
    return text;
}
} // namespace

void UnitRegister(int key, const char* list, double scale) {
    UnitDimension** entry = key >= 0 ? entryOf(key) : nullptr;
    if (!entry) {
        MsgPrintInt("cunit key outside range!", key);
        return;
    }
    if (!list)
        list = "";
    // One entry more than there are commas.
    int count = 1;
    for (const char* p = list; *p; ++p)
        count += *p == ',';
    auto* dim = static_cast<UnitDimension*>(std::calloc(1, sizeof(UnitDimension)));
    char** units = static_cast<char**>(std::calloc(static_cast<size_t>(count), sizeof(char*)));
    if (!dim || !units) {
        MsgPrintInt("Error! System memory allocation failed: unit list of key", key);
        FatalStop(StopInput);
    }
    dim->count = count;
    dim->units = units;
    dim->scales = MemAllocDoubles(count);
    // Each entry runs to the next comma (trailing blanks kept); blanks after a comma are
    //    skipped.
    const char* p = list;
    for (int i = 0; i < count; ++i) {
        const char* end = std::strchr(p, ',');
        if (!end)
            end = p + std::strlen(p);
        dim->units[i] = copyText(p, static_cast<size_t>(end - p));
        dim->scales[i] = scale;
        p = *end == ',' ? end + 1 : end;
        while (*p == ' ')
            ++p;
    }
    // Store, replacing an earlier list.
    UnitFreeList(*entry);
    *entry = dim;
}

UnitDimension* UnitListOf(int key) {
    UnitDimension** entry = entryOf(key);
    return entry ? *entry : nullptr;
}

void UnitFreeList(UnitDimension* list) {
    if (!list)
        return;
    for (int i = 0; i < list->count; ++i)
        std::free(list->units[i]);
    std::free(list->units);
    MemFreeDoubles(list->scales);
    std::free(list);
}

void UnitFreeAll() {
    for (UnitDimension*& list : gUnits.databases) {
        UnitFreeList(list);
        list = nullptr;
    }
    for (UnitDimension*& list : gUnits.codes) {
        UnitFreeList(list);
        list = nullptr;
    }
}
