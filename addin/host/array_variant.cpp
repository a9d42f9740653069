// Array variants and their conversions (see array_variant.h).
#include "addin/host/array_variant.h"

#include <algorithm>

// Wraps the host's typed answers and raw element buffers in one variant type and reads them back
// as doubles, 32-bit ids, a range or a count. The alternative stored in the variant is the sole
// record of the element type, so the readers test it and refuse the rest. ElementType turns its
// index into a code; the case numbers follow the order of the alternatives in ArrayVariant::Value,
// and both must change together. Index 1, a single integer, and index 3, a list, share kVtI4, so
// IsArray is needed to tell them apart.
int ArrayVariant::ElementType() const {
    switch (value.index()) {
    case 1:
        return kVtI4;
    case 2:
        return kVtI2;
    case 3:
        return kVtI4;
    case 4:
        return kVtR4;
    case 5:
        return kVtR8;
    case 6:
        return kVtBstr;
    case 7:
        return kVtUnknown;
    default:
        return kVtEmpty;
    }
}

// An answered but empty list still becomes an array, with length 0; a missing answer leaves the
// variant empty, for which ArrayVariantLength gives -1.
ArrayVariant ArrayOfInts(const std::optional<std::vector<int>>& values) {
    ArrayVariant v;
    if (values)
        v.value = std::vector<int32_t>(values->begin(), values->end());
    return v;
}

ArrayVariant ArrayOfDoubles(const std::optional<std::vector<double>>& values) {
    ArrayVariant v;
    if (values)
        v.value = *values;
    return v;
}

namespace {

// The 32-bit integer array of `v`, null when it holds none.
const std::vector<int32_t>* intArray(const ArrayVariant& v) {
    // The pointer leads into `v` itself, so it holds only while `v` lives and keeps its value.
    return v.dimensions == 1 ? std::get_if<std::vector<int32_t>>(&v.value) : nullptr;
}

template <class T> int copyAsDoubles(const std::vector<T>& from, int n, double* destination) {
    // With n = 5 and 3 elements, 3 are written and the rest of `destination` stays as it was. With
    // n = -1 the count is -1, the loop does not run and the return value is raised to 0.
    int count = std::min(n, static_cast<int>(from.size()));
    for (int i = 0; i < count; i++)
        destination[i] = static_cast<double>(from[i]);
    return std::max(count, 0);
}

// `source` must point at `count` real objects of type T, because strings and interface pointers
// are copy-constructed from it, not copied as bytes.
template <class T> ArrayVariant::Value copied(int count, const void* source) {
    const T* from = static_cast<const T*>(source);
    return std::vector<T>(from, from + count);
}

} // namespace

int ArrayVariantGetDoubles(const ArrayVariant& v, int n, double* destination) {
    if (!v.IsArray() || !destination)
        return 0;
    if (const auto* d = std::get_if<std::vector<double>>(&v.value))
        return copyAsDoubles(*d, n, destination);
    if (const auto* f = std::get_if<std::vector<float>>(&v.value))
        return copyAsDoubles(*f, n, destination);
    if (const auto* i = std::get_if<std::vector<int32_t>>(&v.value))
        return copyAsDoubles(*i, n, destination);
    return 0;
}

int IntArrayVariantToVector(const ArrayVariant& v, std::vector<int32_t>& out) {
    const auto* list = intArray(v);
    if (!list)
        return -1;
    out = *list;
    return static_cast<int>(out.size());
}

int IntArrayVariantMinMax(const ArrayVariant& v, int32_t& least, int32_t& greatest) {
    const auto* list = intArray(v);
    if (!list)
        return -1;
    // For an empty list minmax_element answers the end iterator, which must not be dereferenced;
    // the call then returns 0 and leaves both outputs untouched.
    if (!list->empty()) {
        auto [lo, hi] = std::minmax_element(list->begin(), list->end());
        least = *lo;
        greatest = *hi;
    }
    return static_cast<int>(list->size());
}

bool IntArrayVariantContains(const ArrayVariant& v, int32_t value) {
    const auto* list = intArray(v);
    return list && std::find(list->begin(), list->end(), value) != list->end();
}

int ArrayVariantLength(const ArrayVariant& v) {
    if (!v.IsArray())
        return -1;
    return std::visit(
        [](const auto& x) -> int {
            using T = std::decay_t<decltype(x)>;
            // IsArray has already ruled these two out at run time, but the visitor must compile
            // for each alternative and these have no size().
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, int32_t>)
                return -1;
            else
                return static_cast<int>(x.size());
        },
        v.value);
}

bool MakeArrayVariant(int count, const void* source, int elementType, ArrayVariant& out) {
    // The type is judged before the count: an unknown type fails even with a count of 0, while a
    // known type with that count succeeds without looking at `source`.
    switch (elementType) {
    case kVtI2:
    case kVtI4:
    case kVtR4:
    case kVtR8:
    case kVtBstr:
    case kVtUnknown:
        break;
    default:
        return false;
    }
    if (count <= 0) {
        out = ArrayVariant{};
        return true;
    }
    if (!source)
        return false;
    // Built aside and moved at the end, so `out` keeps its old value if copying an element throws.
    ArrayVariant made;
    switch (elementType) {
    case kVtI2:
        made.value = copied<int16_t>(count, source);
        break;
    case kVtI4:
        made.value = copied<int32_t>(count, source);
        break;
    case kVtR4:
        made.value = copied<float>(count, source);
        break;
    case kVtR8:
        made.value = copied<double>(count, source);
        break;
    case kVtBstr:
        made.value = copied<std::string>(count, source);
        break;
    // Just kVtUnknown can arrive here, since the first switch has turned away the other codes.
    default:
        made.value = copied<InterfacePtr>(count, source);
        break;
    }
    out = std::move(made);
    return true;
}
