// Numbers as short texts: a value fitted into a text of a given length (legend labels, inquiry
// fields, property fields) and a value rounded to a number of significant digits.
#pragma once

#include "ui/dialog.h"

#include <string>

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

// A value written in `format`, without prefix and suffix: BestFit as `FormatNumber` with the
// format's width (at least 6), any other method with the printf format of
// `CDlgFormat::BuildFormat`. The text is never cut short, however long the format makes it.
std::string WriteNumberInFormat(double value, const NumberFormat& format);

// "Format Values" (template 2282): the method list, width, precision, prefix and suffix of a
// number format, with a test number that "Test Format" writes in the format being edited.
class CDlgFormat : public ui::Dialog {
  public:
    static constexpr int kTemplate = 2282;
    static constexpr int kMethod = 2075, kWidth = 2399, kPrecision = 2401, kPrefix = 2402,
                         kSuffix = 2403, kTestNumber = 2404, kTestButton = 2405,
                         kFormatted = 2406;

    explicit CDlgFormat(ui::Window* parent = nullptr);

    // The printf format of `format`: "%<w>.<p>f" (Fixed with a width), "%.<p>f" (Fixed
    // without), "%.<p>e" (Exponential), the description "Best <max(w, 6)>" (BestFit, which
    // callers write with FormatNumber), "%g" (Generic and anything else).
    static std::string BuildFormat(const NumberFormat& format);
    // "Generic" for method 3, else BuildFormat.
    static std::string DescribeFormat(const NumberFormat& format);

    // Copies the five fields of `format` into the dialog (before DoModal).
    void SetFormat(const NumberFormat& format);
    // Copies the five fields out (after DoModal returned OK); while the window exists its
    // controls are read first.
    void GetFormat(NumberFormat* format);

    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // The method list changed: Width and Precision enabled as the method uses them; BestFit
    // widths below 6 become 6.
    void OnMethodChanged();
    // "Test Format": the test number in the edited format, with prefix and suffix.
    void OnTestFormat();

    int method = -1; // 0 Fixed, 1 Exponential, 2 BestFit, 3 Generic
    std::string prefix, suffix;
    std::string formatted;
    int precision = 0;
    double testNumber = 12345.123456;
    int width = 0;

  private:
    NumberFormat edited() const;
};
