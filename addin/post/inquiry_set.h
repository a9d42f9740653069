// The sets of picked entities the inquiries, plots, integrals and hide commands read: node
// numbers, element numbers, or numbers with a few ints attached ((element, face) pairs and
// element sides). The result view fills them from the current selection (see pick.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class InquiryBitSet {
  public:
    struct Entry {
        int number;
        std::vector<int> data; // the attached ints (empty when none)
    };

    // An element set is sized by the element table, any other set by the node table.
    explicit InquiryBitSet(bool elementSet = false) : elementSet_(elementSet) {}

    // Adds `n` once; a number outside the model's table is refused (false).
    bool Add(int n);
    // Adds `n` with `count` attached ints unless an entry of `n` already carries the same
    // first `compare` ints (all of them when `compare` is 0; any entry when `count` is 0).
    bool AddWithData(int n, const int* ints, int count, int compare);
    // Removes the first entry of `n` and clears its membership.
    void Remove(int n);
    // Empties the set; it is sized again at the next insertion.
    void Clear();

    bool Contains(int n) const { return n >= 0 && n < int(flags_.size()) && flags_[size_t(n)]; }
    int Count() const { return int(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    // The entries in insertion order.
    const std::vector<Entry>& Entries() const { return entries_; }
    bool IsElementSet() const { return elementSet_; }

  private:
    // Sizes the flags at the first insertion; false when `n` lies outside them.
    bool accept(int n);

    bool elementSet_;
    std::vector<Entry> entries_;
    std::vector<uint8_t> flags_;
};
