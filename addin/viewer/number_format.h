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
