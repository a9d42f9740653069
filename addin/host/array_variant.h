// Array variants: the one-dimensional arrays the host hands over (item lists, id lists,
// coordinates) and the add-in hands back (id lists of a selection), with the conversions the
// host link uses on them.
//
// The host's calls answer typed vectors (or nothing when they fail); `ArrayVariant` wraps such
// an answer together with its element type, so that the conversions below can refuse what is
// not theirs (a list of 16-bit integers is no list of 32-bit ids, a single integer is no list).
#pragma once

#include "host/com.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Element type codes of array variants (the automation codes).
enum VariantType {
    kVtEmpty = 0,
    kVtI2 = 2,      // 16-bit integers
    kVtI4 = 3,      // 32-bit integers
    kVtR4 = 4,      // 32-bit reals
    kVtR8 = 5,      // 64-bit reals
    kVtBstr = 8,    // strings
    kVtBool = 11,   // truth values (never made into arrays here)
    kVtUnknown = 13 // interfaces
};

using InterfacePtr = std::shared_ptr<host::Unknown>;

// A variant: empty, a single 32-bit integer, or a one-dimensional array of one element type.
// An array whose dimension count is not 1 counts as no array.
struct ArrayVariant {
    using Value = std::variant<std::monostate, int32_t, std::vector<int16_t>, std::vector<int32_t>,
                               std::vector<float>, std::vector<double>, std::vector<std::string>,
                               std::vector<InterfacePtr>>;
    Value value;
    int dimensions = 1;

    bool IsArray() const { return value.index() >= 2 && dimensions == 1; }
    // The element type code of an array; kVtEmpty for no array, kVtI4 for a single integer.
    int ElementType() const;
};

// Adapters from the host's typed answers: an array of that element type, or an empty variant
// when the host call failed.
ArrayVariant ArrayOfInts(const std::optional<std::vector<int>>& values);
ArrayVariant ArrayOfDoubles(const std::optional<std::vector<double>>& values);
template <class T>
ArrayVariant ArrayOfInterfaces(const std::optional<std::vector<std::shared_ptr<T>>>& values) {
    ArrayVariant v;
    if (values) {
        std::vector<InterfacePtr> list(values->begin(), values->end());
        v.value = std::move(list);
    }
    return v;
}

// Conversions.
// Copies min(n, element count) values into `destination` as doubles and returns how many:
// doubles are copied, 32-bit reals and integers converted; 0 for any other element type, an
// empty array or no array (nothing is read beyond the array's own elements).
int ArrayVariantGetDoubles(const ArrayVariant& v, int n, double* destination);
// Empties `out` and appends every element of a 32-bit integer array; returns the element
// count. -1 (and `out` untouched) when `v` is no 32-bit integer array.
int IntArrayVariantToVector(const ArrayVariant& v, std::vector<int32_t>& out);
// The element count, with the least and greatest element when it is positive; -1 when `v` is
// no 32-bit integer array (least and greatest untouched).
int IntArrayVariantMinMax(const ArrayVariant& v, int32_t& least, int32_t& greatest);
// True when some element of a 32-bit integer array equals `value`.
bool IntArrayVariantContains(const ArrayVariant& v, int32_t value);
// The element count of an array of any type; -1 when `v` is no array.
int ArrayVariantLength(const ArrayVariant& v);

// Pointer arrays: interfaces that each hold one reference.
template <class T> using PtrArray = std::vector<std::shared_ptr<T>>;

// Empties `out` and appends every element of an interface array that is not null and offers
// T; false when `v` is no interface array or is empty.
template <class T> bool ArrayVariantToPtrArray(const ArrayVariant& v, PtrArray<T>& out) {
    out.clear();
    const auto* list = std::get_if<std::vector<InterfacePtr>>(&v.value);
    if (!list || v.dimensions != 1 || list->empty())
        return false;
    for (const auto& element : *list)
        if (auto typed = host::Query<T>(element))
            out.push_back(std::move(typed));
    return true;
}
// Releases every element and empties the array.
template <class T> void ReleasePtrArray(PtrArray<T>& array) {
    array.clear();
}

// A one-dimensional array variant of `count` elements copied from `source`, whose element
// type is `elementType`: kVtI2 (int16_t), kVtI4 (int32_t), kVtR4 (float), kVtR8 (double),
// kVtBstr (std::string, each copied) or kVtUnknown (InterfacePtr, each holding a reference).
// A count of 0 or less gives an empty variant (no array). False, with `out` untouched, for any
// other element type or a null source with a positive count.
bool MakeArrayVariant(int count, const void* source, int elementType, ArrayVariant& out);
