// The add-in's number-to-text rules: FormatNumber's cutting of the "%g"/"%e" texts (with the
// exponent counted in its three-digit form) and FormatSignificant's rounding.
#include "addin/viewer/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatNumber, FitsTheValueIntoTheLength) {
    struct Case {
        double x;
        int length;
        const char* text;
    } cases[] = {
        {12345.123456, 8, "12345.1"},   // the "%g" text is already short enough
        {12345.123456, 6, "12345."},    // the dot stays when the cut reaches it
        {-12345.123456, 6, "-12345"},   // the sign takes one place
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
        {1.2345e100, 8, "1.2e+100"},    // a three-digit exponent keeps all its digits
        {3.14159265358979, 2, "3.1415"}, // a length below 6 acts as 6
        {123456789, 0, "1e+08"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.x, c.length), c.text) << c.x << " in " << c.length;
}

TEST(FormatSignificant, RoundsToTheDigitCount) {
    EXPECT_DOUBLE_EQ(FormatSignificant(65.11628, 3), 65.1);
    EXPECT_DOUBLE_EQ(FormatSignificant(0.0012345678, 5), 0.0012346);
    EXPECT_DOUBLE_EQ(FormatSignificant(-98765.4321, 2), -99000.0);
}

} // namespace
