// Numbers as short texts: the fitting of a value into a text of a given length and the rounding
// to significant digits.
#include "addin/viewer/number_format.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    double value;
    int length;
    const char* text;
};

} // namespace

TEST(NumberFormat, ValuesFitTheirLengthWithTwoDigitExponents) {
    const FormatCase cases[] = {
        {12345.123456, 8, "12345.1"}, // the "%g" text is shorter already
        {12345.123456, 6, "12345."},  // cut in the mantissa: the dot stays
        {-12345.123456, 6, "-12345"},
        {123456789, 6, "1e+08"},
        {123456789, 8, "1.23e+08"},
        {-123456789, 8, "-1.2e+08"},
        {0.000123456, 6, "0.0001"},
        {0.000012345678, 8, "1.23e-05"},
        {1.5e-10, 6, "1.e-10"},
        {1.5e-10, 8, "1.5e-10"},
        {3.14159265358979, 6, "3.1415"},
        {3.14159265358979, 10, "3.14159"},
        {999999.4, 6, "1e+06"},
        {100, 6, "100"},
        {0.1, 6, "0.1"},
        {0.1, 2, "0.1"}, // lengths below 6 act as 6
        {3.14159265358979, 3, "3.1415"},
        {1.2345e100, 8, "1.2e+100"}, // a three-digit exponent keeps its digits
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.length), c.text) << c.value << ", " << c.length;
}

TEST(NumberFormat, SignificantDigitsRoundTheValue) {
    EXPECT_DOUBLE_EQ(FormatSignificant(0.123456789, 5), 0.12346);
    EXPECT_DOUBLE_EQ(FormatSignificant(98765.4321, 3), 98800);
    EXPECT_DOUBLE_EQ(FormatSignificant(-1.23456789e-7, 7), -1.234568e-7);
    EXPECT_DOUBLE_EQ(FormatSignificant(100, 7), 100);
}
