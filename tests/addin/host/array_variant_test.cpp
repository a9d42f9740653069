// Array variants: what each conversion accepts and refuses, and that nothing is read beyond an
// array's own elements.
#include "addin/host/array_variant.h"
#include "host/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fills the fields directly instead of going through MakeArrayVariant, so the tests can also build
// the forms the conversions must refuse, such as a single integer or a two-dimensional array.
ArrayVariant of(ArrayVariant::Value value, int dimensions = 1) {
    ArrayVariant v;
    v.value = std::move(value);
    v.dimensions = dimensions;
    return v;
}

} // namespace

TEST(AddinArrayVariant, DoublesAreCopiedOthersConvertedOrRefused) {
    // NaN marks the slots that were not written. It compares unequal even to itself, so the check
    // below uses isnan.
    const double poison = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        ArrayVariant v;
        // The number of doubles asked for. The size of expected is also the count the call must
        // return, so a refused variant has an empty list and returns 0.
        int n;
        std::vector<double> expected;
    } cases[] = {
        {"doubles", of(std::vector<double>{1.5, 2.5, 3.5}), 3, {1.5, 2.5, 3.5}},
        {"fewer wanted", of(std::vector<double>{1.5, 2.5, 3.5}), 2, {1.5, 2.5}},
        {"more wanted", of(std::vector<double>{1.5}), 6, {1.5}},
        // Four-byte elements are converted one by one, never read as doubles.
        {"floats", of(std::vector<float>{0.25f, -4.0f}), 6, {0.25, -4.0}},
        {"ints", of(std::vector<int32_t>{7, -8}), 6, {7, -8}},
        {"shorts", of(std::vector<int16_t>{7, 8}), 6, {}},
        {"strings", of(std::vector<std::string>{"1"}), 6, {}},
        {"a single integer", of(int32_t{3}), 6, {}},
        {"empty", ArrayVariant{}, 6, {}},
        {"two dimensions", of(std::vector<double>{1, 2}, 2), 6, {}},
        {"empty array", of(std::vector<double>{}), 6, {}},
    };
    for (auto& c : cases) {
        // Eight slots are more than the largest request of 6, so a write just past the request
        // still lands inside the buffer and is seen. For "more wanted", one value is copied and
        // slots 1 to 7 must stay NaN.
        std::vector<double> out(8, poison);
        int copied = ArrayVariantGetDoubles(c.v, c.n, out.data());
        ASSERT_EQ(copied, static_cast<int>(c.expected.size())) << c.what;
        for (size_t i = 0; i < c.expected.size(); i++)
            EXPECT_EQ(out[i], c.expected[i]) << c.what;
        for (size_t i = c.expected.size(); i < out.size(); i++)
            EXPECT_TRUE(std::isnan(out[i])) << c.what << ": wrote past the copied values";
    }
}

TEST(AddinArrayVariant, IntegerListsAreThirtyTwoBitArraysOnly) {
    // The 42 shows that a refusal, answered with -1, leaves the caller's vector alone.
    std::vector<int32_t> out{42};
    EXPECT_EQ(IntArrayVariantToVector(of(std::vector<int16_t>{1, 2}), out), -1);
    EXPECT_EQ(IntArrayVariantToVector(of(int32_t{5}), out), -1);
    EXPECT_EQ(IntArrayVariantToVector(of(std::vector<double>{1}), out), -1);
    EXPECT_EQ(out, std::vector<int32_t>{42});
    EXPECT_EQ(IntArrayVariantToVector(of(std::vector<int32_t>{3, 1, 2}), out), 3);
    EXPECT_EQ(out, (std::vector<int32_t>{3, 1, 2}));
    // An empty 32-bit array is a valid list: the answer is 0, not -1, and the old contents are
    // cleared.
    EXPECT_EQ(IntArrayVariantToVector(of(std::vector<int32_t>{}), out), 0);
    EXPECT_TRUE(out.empty());

    // -7 occurs in none of the arrays, so it reveals whether the outputs were written.
    int32_t least = -7, greatest = -7;
    EXPECT_EQ(IntArrayVariantMinMax(of(std::vector<int32_t>{4, 0, 9}), least, greatest), 3);
    EXPECT_EQ(least, 0);
    EXPECT_EQ(greatest, 9);
    least = greatest = -7;
    // With no elements there is no least or greatest; the call returns 0 and, like the refusal
    // after it, leaves least at -7.
    EXPECT_EQ(IntArrayVariantMinMax(of(std::vector<int32_t>{}), least, greatest), 0);
    EXPECT_EQ(IntArrayVariantMinMax(of(std::vector<int16_t>{1}), least, greatest), -1);
    EXPECT_EQ(least, -7);

    EXPECT_TRUE(IntArrayVariantContains(of(std::vector<int32_t>{4, 0, 9}), 9));
    EXPECT_FALSE(IntArrayVariantContains(of(std::vector<int32_t>{4, 0, 9}), 5));
    // The value 9 is present, but in 16-bit elements, so the answer is the same false as for a
    // missing value.
    EXPECT_FALSE(IntArrayVariantContains(of(std::vector<int16_t>{9}), 9));

    // The length does not depend on the element type, only on there being one dimension; a single
    // value, an empty variant and a two-dimensional array all give -1.
    EXPECT_EQ(ArrayVariantLength(of(std::vector<std::string>{"a", "b"})), 2);
    EXPECT_EQ(ArrayVariantLength(of(int32_t{1})), -1);
    EXPECT_EQ(ArrayVariantLength(ArrayVariant{}), -1);
    EXPECT_EQ(ArrayVariantLength(of(std::vector<double>{1}, 2)), -1);
}

TEST(AddinArrayVariant, MadeArraysCopyTheirElements) {
    int16_t shorts[] = {1, -2};
    int32_t ints[] = {7, 8, 9};
    float floats[] = {0.5f};
    double doubles[] = {1.25, 2.5};
    std::string strings[] = {"a", "b"};
    struct Case {
        int type;
        const void* source;
        int count;
        // The last two rows have a count of 0 and -3: the call succeeds, even with a null source,
        // but the result is no array and its length is -1.
        int length;
    } cases[] = {{kVtI2, shorts, 2, 2},   {kVtI4, ints, 3, 3},      {kVtR4, floats, 1, 1},
                 {kVtR8, doubles, 2, 2},  {kVtBstr, strings, 2, 2}, {kVtI4, ints, 0, -1},
                 {kVtI4, nullptr, -3, -1}};
    for (const Case& c : cases) {
        ArrayVariant v;
        ASSERT_TRUE(MakeArrayVariant(c.count, c.source, c.type, v)) << c.type;
        EXPECT_EQ(ArrayVariantLength(v), c.length) << c.type;
        if (c.length > 0) {
            EXPECT_EQ(v.ElementType(), c.type);
        }
    }
    // Starts with one element so that the two refusals, an unsupported element type and a null
    // source with a positive count, can be seen to leave it in place.
    ArrayVariant v = of(std::vector<int32_t>{5});
    EXPECT_FALSE(MakeArrayVariant(2, ints, kVtBool, v));
    EXPECT_FALSE(MakeArrayVariant(2, nullptr, kVtI4, v));
    EXPECT_EQ(ArrayVariantLength(v), 1); // untouched
    // Changed before the array is made, so the made array holds 70 and not 7.
    ints[0] = 70;
    ASSERT_TRUE(MakeArrayVariant(3, ints, kVtI4, v));
    std::vector<int32_t> out;
    IntArrayVariantToVector(v, out);
    ints[1] = 80;
    EXPECT_EQ(out, (std::vector<int32_t>{70, 8, 9}));
}

TEST(AddinArrayVariant, InterfaceArraysKeepTheElementsOfferingTheInterface) {
    auto context = std::make_shared<host::HostContext>();
    auto item = std::make_shared<host::SceneItem>(context);
    auto point = std::make_shared<host::Point>(context, host::Vec3{});
    std::vector<InterfacePtr> elements{item, nullptr, point, item};
    ArrayVariant v;
    ASSERT_TRUE(MakeArrayVariant(4, elements.data(), kVtUnknown, v));
    // One reference is the local item, two are in elements and two in the variant's copy.
    EXPECT_EQ(item.use_count(), 5); // each element of each array holds a reference
    PtrArray<host::SceneItem> items;
    ASSERT_TRUE(ArrayVariantToPtrArray(v, items));
    // The null and the point do not offer SceneItem and are left out, so the four elements give
    // two.
    EXPECT_EQ(items.size(), 2u);
    ReleasePtrArray(items);
    EXPECT_TRUE(items.empty());
    // An empty interface array is refused, whereas an empty integer list is accepted with length
    // 0.
    EXPECT_FALSE(ArrayVariantToPtrArray(of(std::vector<InterfacePtr>{}), items));
    EXPECT_FALSE(ArrayVariantToPtrArray(of(std::vector<int32_t>{1}), items));
    // An adapter of a failed host answer is no array.
    EXPECT_FALSE(ArrayOfInts(std::nullopt).IsArray());
    EXPECT_EQ(ArrayVariantLength(ArrayOfDoubles(std::vector<double>{1, 2})), 2);
}
