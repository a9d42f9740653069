// The XY graph. Everything it draws comes from one layout (Graph::Layout): a plot area inside
// fixed margins, the axes along its left and bottom sides, ticks with "%g" labels, optional
// grid lines, the curves clipped to the plot area, optional point markers and a legend in the
// top right corner. The paint context, the PNG rasteriser and the SVG writer only translate
// that list of segments and labels.
#include "xygraph/xygraph.h"

#include "graphics/graphics.h"
#include "graphics/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace xy {

namespace {

constexpr int kLeft = 70, kRight = 20, kTop = 20, kBottom = 48;
constexpr int kCharWidth = 6, kCharHeight = 13;
constexpr uint32_t kBlack = 0, kGridGrey = 0x00C8C8C8;

std::string FormatTick(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::fabs(v) < 1e-300 ? 0.0 : v);
    return text;
}

// Clips the segment to the box (Liang-Barsky); false when nothing is left.
bool Clip(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
          double bottom) {
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return false;
    }
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

// A usable range: the maximum above the minimum (one unit wide otherwise).
void Usable(const double range[3], double* minimum, double* maximum) {
    *minimum = range[0];
    *maximum = range[1];
    if (!std::isfinite(*minimum))
        *minimum = 0;
    if (!std::isfinite(*maximum) || *maximum <= *minimum)
        *maximum = *minimum + 1;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters are not allowed in XML text.
            out += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
        }
    }
    return out;
}

std::string SvgColor(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

// Pixels of the PNG picture.
struct Raster {
    gfx::Image image;
    void Put(int x, int y, uint32_t c) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height)
            return;
        uint8_t* p = &image.rgb[3 * (size_t(y) * size_t(image.width) + size_t(x))];
        p[0] = c & 0xFF;
        p[1] = (c >> 8) & 0xFF;
        p[2] = (c >> 16) & 0xFF;
    }
    void Line(const Segment& s) {
        const double len = std::max(std::fabs(s.x1 - s.x0), std::fabs(s.y1 - s.y0));
        const int n = std::max(1, int(std::ceil(len)));
        const int half = std::max(0, (s.width - 1) / 2);
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            const int x = int(std::lround(s.x0 + t * (s.x1 - s.x0)));
            const int y = int(std::lround(s.y0 + t * (s.y1 - s.y0)));
            for (int dx = -half; dx <= half; ++dx)
                for (int dy = -half; dy <= half; ++dy)
                    Put(x + dx, y + dy, s.color);
        }
    }
    void Text(const Label& l) {
        const int width = int(l.text.size()) * kCharWidth;
        int x = int(std::lround(l.x));
        if (l.align == 1)
            x -= width / 2;
        else if (l.align == 2)
            x -= width;
        const int y = int(std::lround(l.y)) + 3;
        for (unsigned char c : l.text) {
            const uint8_t* rows = gfx::GlyphRows(c);
            for (int r = 0; rows && r < 7; ++r)
                for (int b = 0; b < 5; ++b)
                    if (rows[r] & (0x10 >> b))
                        Put(x + b, y + r, kBlack);
            x += kCharWidth;
        }
    }
};

} // namespace

std::vector<double> TickValues(double minimum, double maximum, double step) {
    std::vector<double> ticks;
    if (!(maximum > minimum) || !std::isfinite(minimum) || !std::isfinite(maximum))
        return ticks;
    if (!(step > 0) || !std::isfinite(step) || (maximum - minimum) / step > 200) {
        ticks = {minimum, maximum};
        return ticks;
    }
    const int count = int(std::floor((maximum - minimum) / step + 1e-6));
    for (int i = 0; i <= count; ++i)
        ticks.push_back(minimum + i * step);
    return ticks;
}

void Graph::SetAxisLabels(const std::string& x, const std::string& y) {
    calls_.push_back("labels");
    xLabel_ = x;
    yLabel_ = y;
}

void Graph::SetIntOption(int value) {
    calls_.push_back("int");
    intOption_ = value;
}

void Graph::SetColors(int count, const uint32_t* colors) {
    calls_.push_back("colors");
    colors_.clear();
    if (colors)
        colors_.assign(colors, colors + std::max(count, 0));
}

void Graph::SetNames(int count, const char* const* names) {
    calls_.push_back("names");
    names_.assign(size_t(std::max(count, 0)), std::string());
    for (int i = 0; names && i < count; ++i)
        if (names[i])
            names_[size_t(i)] = names[i];
}

void Graph::SetXRange(double minimum, double maximum, double step) {
    calls_.push_back("xrange");
    xRange_[0] = minimum;
    xRange_[1] = maximum;
    xRange_[2] = step;
}

void Graph::SetYRange(double minimum, double maximum, double step) {
    calls_.push_back("yrange");
    yRange_[0] = minimum;
    yRange_[1] = maximum;
    yRange_[2] = step;
}

void Graph::SetGrid(int mode) {
    calls_.push_back("grid");
    grid_ = mode;
}

void Graph::SetLegend(bool on) {
    calls_.push_back("legend");
    legend_ = on;
}

void Graph::SetMarkers(bool on) {
    calls_.push_back("markers");
    markers_ = on;
}

void Graph::SetData(int points, const double* x, int series, const double* const* y) {
    calls_.push_back("data");
    x_.clear();
    y_.clear();
    if (!x || !y || points <= 0 || series <= 0)
        return;
    x_.assign(x, x + points);
    for (int s = 0; s < series; ++s)
        y_.push_back(y[s] ? std::vector<double>(y[s], y[s] + points) : std::vector<double>());
}

void Graph::Layout(int width, int height, std::vector<Segment>* segments,
                   std::vector<Label>* labels) const {
    segments->clear();
    labels->clear();
    const double left = kLeft, top = kTop;
    const double right = std::max(left + 1, double(width - kRight));
    const double bottom = std::max(top + 1, double(height - kBottom));
    double x0, x1, y0, y1;
    Usable(xRange_, &x0, &x1);
    Usable(yRange_, &y0, &y1);
    auto px = [&](double x) { return left + (x - x0) / (x1 - x0) * (right - left); };
    auto py = [&](double y) { return bottom - (y - y0) / (y1 - y0) * (bottom - top); };

    for (double t : TickValues(x0, x1, xRange_[2])) {
        const double p = px(t);
        if (grid_ == 2)
            segments->push_back({p, top, p, bottom, kGridGrey, 1});
        segments->push_back({p, bottom, p, bottom + 5, kBlack, 1});
        labels->push_back({p, bottom + 7, FormatTick(t), 1});
    }
    for (double t : TickValues(y0, y1, yRange_[2])) {
        const double p = py(t);
        if (grid_ == 2)
            segments->push_back({left, p, right, p, kGridGrey, 1});
        segments->push_back({left - 5, p, left, p, kBlack, 1});
        labels->push_back({left - 7, p - kCharHeight / 2.0, FormatTick(t), 2});
    }
    segments->push_back({left, bottom, right, bottom, kBlack, 1});
    segments->push_back({left, top, left, bottom, kBlack, 1});
    labels->push_back({(left + right) / 2, bottom + 26, xLabel_, 1});
    labels->push_back({left, 2, yLabel_, 0});

    for (size_t s = 0; s < y_.size(); ++s) {
        const uint32_t color = s < colors_.size() ? colors_[s] : kBlack;
        const std::vector<double>& ys = y_[s];
        bool have = false;
        double lx = 0, ly = 0;
        for (size_t i = 0; i < ys.size() && i < x_.size(); ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(ys[i])) {
                have = false;
                continue;
            }
            const double cx = px(x_[i]), cy = py(ys[i]);
            if (have) {
                double a = lx, b = ly, c = cx, d = cy;
                if (Clip(a, b, c, d, left, top, right, bottom))
                    segments->push_back({a, b, c, d, color, 2});
            }
            if (markers_ && cx >= left && cx <= right && cy >= top && cy <= bottom) {
                segments->push_back({cx - 3, cy - 3, cx + 3, cy + 3, color, 1});
                segments->push_back({cx - 3, cy + 3, cx + 3, cy - 3, color, 1});
            }
            lx = cx;
            ly = cy;
            have = true;
        }
    }

    if (legend_) {
        double y = top + 4;
        for (size_t s = 0; s < names_.size() && s < y_.size(); ++s) {
            if (names_[s].empty())
                continue;
            const uint32_t color = s < colors_.size() ? colors_[s] : kBlack;
            const double textWidth = double(names_[s].size()) * kCharWidth;
            const double x = right - 8 - textWidth - 24;
            segments->push_back({x, y + 6, x + 18, y + 6, color, 2});
            labels->push_back({x + 24, y, names_[s], 0});
            y += kCharHeight + 2;
        }
    }
}

void Graph::Draw(ui::PaintContext& dc, const ui::Rect& rect) {
    calls_.push_back("draw");
    std::vector<Segment> segments;
    std::vector<Label> labels;
    Layout(rect.Width(), rect.Height(), &segments, &labels);
    dc.FillSolidRect(rect, ui::Rgb(255, 255, 255));
    const int level = dc.SaveDC();
    dc.IntersectClipRect(rect);
    for (const Segment& s : segments) {
        ui::Pen pen;
        pen.color = s.color;
        pen.width = s.width;
        dc.SelectPen(pen);
        dc.MoveTo(rect.left + int(std::lround(s.x0)), rect.top + int(std::lround(s.y0)));
        dc.LineTo(rect.left + int(std::lround(s.x1)), rect.top + int(std::lround(s.y1)));
    }
    dc.SetTextColor(0);
    dc.SetTransparent(true);
    for (const Label& l : labels) {
        const int w = int(l.text.size()) * kCharWidth;
        int x = rect.left + int(std::lround(l.x));
        if (l.align == 1)
            x -= w / 2;
        else if (l.align == 2)
            x -= w;
        dc.TextOut(x, rect.top + int(std::lround(l.y)), l.text);
    }
    dc.RestoreDC(level);
}

bool Graph::WritePng(const std::string& path, int width, int height) const {
    if (width <= 0 || height <= 0)
        return false;
    std::vector<Segment> segments;
    std::vector<Label> labels;
    Layout(width, height, &segments, &labels);
    Raster r;
    r.image.width = width;
    r.image.height = height;
    r.image.rgb.assign(size_t(width) * size_t(height) * 3, 255);
    for (const Segment& s : segments)
        r.Line(s);
    for (const Label& l : labels)
        r.Text(l);
    return gfx::WritePngFile(r.image, path);
}

bool Graph::WriteSvg(const std::string& path, int width, int height) const {
    if (width <= 0 || height <= 0)
        return false;
    std::vector<Segment> segments;
    std::vector<Label> labels;
    Layout(width, height, &segments, &labels);
    std::string svg;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                  "viewBox=\"0 0 %d %d\">\n<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n",
                  width, height, width, height, width, height);
    svg += buffer;
    for (const Segment& s : segments) {
        std::snprintf(buffer, sizeof buffer,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                      "stroke-width=\"%d\"/>\n",
                      s.x0, s.y0, s.x1, s.y1, SvgColor(s.color).c_str(), s.width);
        svg += buffer;
    }
    static const char* const kAnchor[3] = {"start", "middle", "end"};
    for (const Label& l : labels) {
        std::snprintf(buffer, sizeof buffer,
                      "<text x=\"%.2f\" y=\"%.2f\" font-family=\"monospace\" font-size=\"11\" "
                      "text-anchor=\"%s\">",
                      l.x, l.y + 10, kAnchor[std::clamp(l.align, 0, 2)]);
        svg += buffer;
        svg += XmlEscape(l.text) + "</text>\n";
    }
    svg += "</svg>\n";
    // Written beside the target and renamed, so a failed write leaves no half file.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << svg;
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace xy
