// The legend's number formats: the printf format each method writes and the text that
// describes it.
#include "addin/viewer/number_format.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(LegendFormat, EachMethodBuildsItsFormatAndDescription) {
    struct Case {
        int method, precision, width;
        const char* format;
        const char* description;
    } cases[] = {
        {0, 3, 10, "%10.3f", "%10.3f"}, // Fixed with a width
        {0, 2, 0, "%.2f", "%.2f"},      // Fixed without one
        {1, 4, 12, "%.4e", "%.4e"},     // Exponential ignores the width
        {2, 0, 4, "Best 6", "Best 6"},  // BestFit: at least 6
        {2, 0, 9, "Best 9", "Best 9"},  {3, 3, 8, "%g", "Generic"},
        {7, 3, 8, "%g", "%g"}, // an unknown method writes generically
    };
    for (const Case& c : cases) {
        NumberFormat format;
        format.method = c.method;
        format.precision = c.precision;
        format.width = c.width;
        EXPECT_EQ(CDlgFormat::BuildFormat(format), c.format) << c.method << " " << c.width;
        EXPECT_EQ(CDlgFormat::DescribeFormat(format), c.description) << c.method;
    }
}

TEST(LegendFormat, TheFixedFormatWritesTheValueItDescribes) {
    NumberFormat format;
    format.method = 0;
    format.precision = 3;
    format.width = 10;
    char text[32];
    std::snprintf(text, sizeof text, CDlgFormat::BuildFormat(format).c_str(), 3.14159265);
    EXPECT_STREQ(text, "     3.142");
}

TEST(LegendFormat, TheLegendStartsGeneric) {
    EXPECT_EQ(g_LegendFormat.method, 3);
    EXPECT_EQ(g_LegendFormat.precision, 3);
    EXPECT_EQ(g_LegendFormat.width, 8);
    EXPECT_EQ(CDlgFormat::DescribeFormat(g_LegendFormat), "Generic");
}
