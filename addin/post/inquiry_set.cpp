// The sets of picked entities (see inquiry_set.h).
#include "addin/post/inquiry_set.h"

#include "core/mdb.h"

#include <algorithm>

namespace {
// The database table numbers passed to the entity count: one for node sets, the other for element
// sets.
constexpr int kNodeTable = 1, kElementTable = 25;
}

bool InquiryBitSet::accept(int n) {
    if (flags_.empty()) {
        // The flags stay empty while the database is closed or reports no entities, so a refused
        // insertion leaves the set unsized and the next one asks again.
        int top = -1;
        if (MdbIsInitialized())
            MdbAccessCount(elementSet_ ? kElementTable : kNodeTable, &top, 0, MdbModeGet);
        if (top < 0)
            return false;
        flags_.assign(size_t(top) + 1, 0);
    }
    return n >= 0 && n < int(flags_.size());
}

bool InquiryBitSet::Add(int n) {
    if (!accept(n))
        return false;
    if (flags_[size_t(n)])
        return true;
    flags_[size_t(n)] = 1;
    entries_.push_back(Entry{n, {}});
    return true;
}

bool InquiryBitSet::AddWithData(int n, const int* ints, int count, int compare) {
    if (!accept(n))
        return false;
    count = std::max(count, 0);
    // A set flag only says that some entry of `n` exists, so the entries themselves are searched.
    // With `compare` 1, adding 7 with {2} and then 7 with {3} keeps two entries, while a second
    // {2} is dropped and still returns true.
    if (flags_[size_t(n)]) {
        const int compared = compare > 0 ? std::min(compare, count) : count;
        for (const Entry& e : entries_) {
            if (e.number != n)
                continue;
            if (count == 0)
                return true;
            if (int(e.data.size()) >= compared && std::equal(ints, ints + compared, e.data.begin()))
                return true;
        }
    }
    flags_[size_t(n)] = 1;
    entries_.push_back(Entry{n, std::vector<int>(ints, ints + count)});
    return true;
}

void InquiryBitSet::Remove(int n) {
    if (!Contains(n))
        return;
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [n](const Entry& e) { return e.number == n; });
    if (it != entries_.end())
        entries_.erase(it);
    flags_[size_t(n)] = 0;
}

void InquiryBitSet::Clear() {
    entries_.clear();
    flags_.clear();
}
