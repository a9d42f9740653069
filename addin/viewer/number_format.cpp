// The shared number-to-text rules. The cutting rules of `FormatNumber` count characters of
// texts whose exponents have at least three digits ("1e+008"); the C library writes two, so
// every conversion here widens the exponent first and the final text narrows it back.
#include "addin/viewer/number_format.h"

#include "addin/host/resource_dll.h"
#include "ui/controls.h"
#include "ui/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// printf of one double with `format`, in the "C" numeric convention of this process's
// snprintf (the add-in never switches the global locale).
std::string printDouble(const char* format, double x) {
    // 127 characters is the limit here; snprintf cuts anything longer. `WriteNumberInFormat`
    // measures its text instead, because "%f" of a value like 1e300 has over 300 digits.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

// A conversion whose exponent (when any) has at least three digits.
std::string wideExponent(const char* format, double x) {
    std::string s = printDouble(format, x);
    size_t e = s.find_first_of("eE");
    // Index e + 2 skips the letter and the sign. Texts without an exponent, "inf" and "nan" among
    // them, pass through unchanged.
    if (e == std::string::npos || e + 2 >= s.size())
        return s;
    size_t digits = s.size() - (e + 2);
    if (digits < 3)
        s.insert(e + 2, 3 - digits, '0');
    return s;
}

// "%%.%de" / "%%.%dg" filled with a precision.
std::string withPrecision(char conversion, int precision, double x) {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%d%c", precision, conversion);
    return wideExponent(format, x);
}

// Drops the leading zero of a three-digit exponent below 100 ("e+008" -> "e+08").
std::string narrowExponent(std::string s) {
    size_t e = s.find_first_of("eE");
    if (e != std::string::npos && e + 4 < s.size() && s[e + 2] == '0' && s.size() - (e + 2) >= 3)
        s.erase(e + 2, 1);
    return s;
}

} // namespace

// Tries plain "%g" first, then a longer conversion whose mantissa is cut from the right. Cutting
// drops digits without rounding: 1234.5678 at length 6 gives "1234.57", then "1234.5".
std::string FormatNumber(double x, int length) {
    const int n = std::max(length, 6);
    std::string s = wideExponent("%g", x);
    if (static_cast<int>(s.size()) < n)
        return narrowExponent(s);
    // The minus sign takes one of the n places, so a negative value has one fewer for its digits.
    const int m = x < 0 ? n - 1 : n;
    // 10^m - 1 is the largest whole number that fits in m digits. With length 8, 123456789 exceeds
    // 99999999, becomes "1.23e+008" at precision 2, and ends as "1.23e+08".
    if (std::fabs(x) > std::pow(10.0, m) - 1) {
        s = withPrecision('e', std::max(m - 6, 0), x);
        if (static_cast<int>(s.size()) < n)
            s = withPrecision('e', m - 5, x);
    } else {
        s = withPrecision('g', n, x);
    }
    // Cut position: the last mantissa character. The leading zero of the exponent goes.
    long cut;
    size_t f = s.find("e+0");
    if (f == std::string::npos)
        f = s.find("e-0");
    // Only a padded exponent has its zero erased; one such as "e+100" keeps its three digits. The
    // erased character lies behind the mantissa, so `cut` is not shifted by it.
    if (f != std::string::npos) {
        s.erase(f + 2, 1);
        cut = static_cast<long>(f) - 1;
    } else {
        size_t e = s.find('e');
        cut = e != std::string::npos ? static_cast<long>(e) - 1 : static_cast<long>(s.size()) - 1;
    }
    if (static_cast<int>(s.size()) < n)
        return s;
    // Erases leftwards from the end of the mantissa, leaving the exponent whole: "1.23457e-08" at
    // length 8 becomes "1.23e-08". The first two characters are never erased, which is why the
    // result can stay longer than n.
    while (static_cast<int>(s.size()) > n && cut >= 2) {
        s.erase(static_cast<size_t>(cut), 1);
        cut--;
    }
    // Zeros are stripped only behind a decimal point and without an exponent; otherwise the zeros
    // of "1000" or "1e+10" would go and change the value.
    size_t g = s.find('.');
    if (g != std::string::npos && g > 0 && s.find('e') == std::string::npos)
        while (s.size() > g + 1 && s.back() == '0')
            s.pop_back();
    return s;
}

// For example, 12345.678 with 3 digits is written as "1.23e+04" and read back as 12300. Exponent
// width does not matter to strtod, so no widening is needed.
double FormatSignificant(double x, int digits) {
    char format[16];
    std::snprintf(format, sizeof format, "%%.%dg", digits);
    std::string text = printDouble(format, x);
    return std::strtod(text.c_str(), nullptr);
}

void SetDlgItemNumber(ui::Window& dialog, int id, double value, int length) {
    if (dialog.GetDlgItem(id))
        dialog.SetDlgItemText(id, FormatNumber(value, length));
}

NumberFormat g_LegendFormat;

std::string CDlgFormat::BuildFormat(const NumberFormat& format) {
    char text[64];
    switch (format.method) {
    case 0:
        // The width is a minimum: width 8 and precision 3 write 3.14159 as "3.142" behind three
        // spaces, while a longer number is not shortened.
        if (format.width != 0)
            std::snprintf(text, sizeof text, "%%%d.%df", format.width, format.precision);
        else
            std::snprintf(text, sizeof text, "%%.%df", format.precision);
        return text;
    case 1:
        std::snprintf(text, sizeof text, "%%.%de", format.precision);
        return text;
    case 2: {
        ResourceScope resources;
        // The loaded string is itself the printf format here, so it must take exactly one int.
        std::snprintf(text, sizeof text, LoadAddinString(3388).c_str(),
                      format.width > 6 ? format.width : 6);
        return text;
    }
    default:
        return "%g";
    }
}

std::string CDlgFormat::DescribeFormat(const NumberFormat& format) {
    if (format.method == 3) {
        ResourceScope resources;
        return LoadAddinString(3389);
    }
    return BuildFormat(format);
}

std::string WriteNumberInFormat(double value, const NumberFormat& format) {
    // BestFit has to branch off before `BuildFormat`, whose result for this method is a
    // description and not a format for a double.
    if (format.method == 2)
        return FormatNumber(value, format.width > 6 ? format.width : 6);
    const std::string text = CDlgFormat::BuildFormat(format);
    // Fixed formats of large values run long: size the buffer by the text.
    const int length = std::snprintf(nullptr, 0, text.c_str(), value);
    if (length <= 0)
        return "";
    // The extra element holds the terminating null, which the returned string leaves out.
    std::vector<char> buffer(size_t(length) + 1);
    std::snprintf(buffer.data(), buffer.size(), text.c_str(), value);
    return std::string(buffer.data(), size_t(length));
}

// ---------------------------------------------------------------------------------------------
// "Format Values"

CDlgFormat::CDlgFormat(ui::Window* parent) : ui::Dialog(kTemplate, parent) {
    Map().Control(kMethod, ui::CBN_SELCHANGE, [this] { OnMethodChanged(); });
    Map().Command(kTestButton, [this] { OnTestFormat(); });
}

// Sets only the fields, not the controls. With the window open, the next `UpdateData(true)` would
// overwrite them from the controls.
void CDlgFormat::SetFormat(const NumberFormat& format) {
    method = format.method;
    precision = format.precision;
    width = format.width;
    prefix = format.prefix;
    suffix = format.suffix;
}

void CDlgFormat::GetFormat(NumberFormat* format) {
    if (IsWindow())
        UpdateData(true);
    if (format)
        *format = edited();
}

// Packs the fields as they stand without reading the controls, so callers run `UpdateData(true)`
// first when the window is open.
NumberFormat CDlgFormat::edited() const {
    NumberFormat f;
    f.method = method;
    f.precision = precision;
    f.width = width;
    f.prefix = prefix;
    f.suffix = suffix;
    return f;
}

bool CDlgFormat::OnInitDialog() {
    const bool result = ui::Dialog::OnInitDialog();
    // No selection change has happened yet at opening, so the enabled states are set by this
    // direct call.
    OnMethodChanged();
    return result;
}

void CDlgFormat::DoDataExchange(ui::DataExchange& dx) {
    dx.ComboIndex(kMethod, method);
    // Each range check follows the transfer of its own field, so that it tests the value just
    // read.
    dx.Text(kWidth, width);
    dx.MinMax(width, 0, 30);
    dx.Text(kPrecision, precision);
    dx.MinMax(precision, 0, 20);
    dx.Text(kPrefix, prefix);
    dx.Text(kSuffix, suffix);
    dx.Text(kTestNumber, testNumber);
    dx.Text(kFormatted, formatted);
}

void CDlgFormat::OnMethodChanged() {
    UpdateData(true);
    const bool useWidth = method == 0 || method == 2;
    const bool usePrecision = method == 0 || method == 1;
    if (ui::Window* w = GetDlgItem(kWidth))
        w->EnableWindow(useWidth);
    if (ui::Window* w = GetDlgItem(kPrecision))
        w->EnableWindow(usePrecision);
    // `UpdateData(false)` rewrites the controls from the fields; the read at the top keeps other
    // edits from being lost.
    if (method == 2 && width <= 5) {
        width = 6;
        UpdateData(false);
    }
}

void CDlgFormat::OnTestFormat() {
    if (!UpdateData(true))
        return;
    // The width can be edited after BestFit was chosen, so the minimum is applied again: 4 becomes
    // 6, in the field and in its control.
    if (method == 2 && width < 6) {
        width = 6;
        SetDlgItemText(kWidth, std::to_string(width));
    }
    // Padding goes inside the prefix: 12345.123456 as Fixed, width 10, precision 2 and prefix "$"
    // gives "$  12345.12".
    formatted = prefix + WriteNumberInFormat(testNumber, edited()) + suffix;
    SetDlgItemText(kFormatted, formatted);
}
