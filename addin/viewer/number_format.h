// Numbers as short texts: a value fitted into a text of a given length (legend labels, inquiry
// fields, property fields) and a value rounded to a number of significant digits.
#pragma once

#include <string>

namespace ui {
class Window;
}

// `x` as a text of about `length` characters (at least 6): the "%g" text when it is shorter,
// else a "%g"/"%e" text cut down in its mantissa; exponents below 100 keep two digits. The
// text may stay longer than `length` when the mantissa cannot be cut further.
std::string FormatNumber(double x, int length);
// `x` rounded to `digits` significant digits (written with "%.<digits>g" and read back).
double FormatSignificant(double x, int digits);
// Sets control `id` of `dialog` to `FormatNumber(value, length)`; nothing when it is missing.
void SetDlgItemNumber(ui::Window& dialog, int id, double value, int length);

// How a number is written: method 0 Fixed, 1 Exponential, 2 BestFit, 3 Generic; digits after
// the point (Fixed, Exponential); field width (Fixed, 0 none) or text length (BestFit).
struct NumberFormat {
    int method = 3;
    int precision = 3;
    int width = 8;
    std::string prefix, suffix;
};

// The format of the colour-legend labels (Generic, precision 3, width 8 at load).
extern NumberFormat g_LegendFormat;

// The number-format operations of the "Format Values" dialog.
// (The dialog window itself is not built here; its two text operations are.)
class CDlgFormat {
  public:
    // The printf format of `format`: "%<w>.<p>f" (Fixed with a width), "%.<p>f" (Fixed
    // without), "%.<p>e" (Exponential), the description "Best <max(w, 6)>" (BestFit, which
    // callers write with FormatNumber), "%g" (Generic and anything else).
    static std::string BuildFormat(const NumberFormat& format);
    // "Generic" for method 3, else BuildFormat.
    static std::string DescribeFormat(const NumberFormat& format);
};
