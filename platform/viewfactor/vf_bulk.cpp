// Reading the bulk data and building the triangles of its facets.
//
// The bulk data is fixed-column text (layout in viewfactor.h): a field is read from its own
// columns only, so numbers that fill their whole field are still read apart. Every number
// is read in the C conventions (std::from_chars), whatever the process locale.
#include "viewfactor/vf_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>

namespace vf {
namespace {

// Strips spaces and tabs only and returns a view into the caller's storage, so the result lives no
// longer than the text behind it. An all-blank field becomes an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The columns [start, start + width) of the line (shorter when the line ends earlier).
std::string_view columns(std::string_view line, size_t start, size_t width) {
    // substr throws when start lies beyond the end, so a short line has to be caught here. The
    // empty view it gives is then rejected by readInt and readReal as a missing number.
    if (start >= line.size())
        return {};
    return line.substr(start, width);
}

// The number must fill the trimmed field: "12a" and "1 2" fail, and so does a value too large for
// int. A failed read may still have changed value ("12a" leaves 12), so callers must go by the
// return value.
bool readInt(std::string_view field, int& value) {
    field = trim(field);
    if (field.empty())
        return false;
    // from_chars accepts a leading minus but not a plus, so the plus is removed first.
    if (field.front() == '+')
        field.remove_prefix(1);
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

bool readReal(std::string_view field, double& value) {
    field = trim(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    if (field.empty())
        return false;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars also reads "inf" and "nan"; the isfinite test keeps them out of the geometry.
    return ec == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The n-th field of 8 columns (field 0 is the keyword).
std::string_view field8(std::string_view line, int n) {
    return columns(line, static_cast<size_t>(n) * 8, 8);
}

double length(const Vec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

// Walks through the parts in the order Head, Bulk, End, Done and never goes back. Lines are
// appended to the model without clearing it, and facet numbers are checked against its facet
// count, so the model should come in empty. After a failure it keeps what was read up to the bad
// line.
bool ParseBulk(std::istream& in, Model& model, std::string& error) {
    enum class Part { Head, Bulk, End, Done } part = Part::Head;
    std::map<int, bool> gridSeen, viewSeen;
    std::string text;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, text)) {
        ++lineNumber;
        std::string_view line = text;
        // getline leaves the carriage return of a CRLF file in place, and trim does not remove it;
        // "enddata" and the other whole-line comparisons would then fail.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view word = trim(field8(line, 0));
        // Blank lines and comments are skipped in every part, even after endcase, but still
        // counted. A comment needs "$" alone or "$ " with a space, which lets "$view" through as
        // data.
        if (trim(line).empty() || startsWith(line, "$ ") || line == "$")
            continue;
        // Inside this switch, continue moves on to the next input line; only Part::Bulk breaks out
        // to the data handling below.
        switch (part) {
        case Part::Head:
            if (startsWith(line, "title") || startsWith(line, "case="))
                continue;
            if (trim(line) == "begin bulk") {
                part = Part::Bulk;
                continue;
            }
            return fail("expected title, case= or begin bulk");
        case Part::Bulk:
            break;
        case Part::End:
            if (trim(line) == "endcase") {
                part = Part::Done;
                continue;
            }
            return fail("expected endcase after enddata");
        case Part::Done:
            return fail("text after endcase");
        }
        if (trim(line) == "enddata") {
            part = Part::End;
            continue;
        }
        if (word == "grid") {
            int id = 0;
            Vec3 p;
            if (!readInt(field8(line, 1), id) || id < 0)
                return fail("grid: bad point number");
            // The coordinates are 16 columns wide, unlike the other fields, and begin at column 24
            // counted from 0. Columns 16 to 23 are not read.
            if (!readReal(columns(line, 24, 16), p.x) || !readReal(columns(line, 40, 16), p.y) ||
                !readReal(columns(line, 56, 16), p.z))
                return fail("grid " + std::to_string(id) + ": bad coordinate");
            // operator[] inserts false for a new number, so the first lookup passes and a repeat
            // is caught.
            if (gridSeen[id])
                return fail("grid " + std::to_string(id) + " given twice");
            gridSeen[id] = true;
            model.gridNumbers.push_back(id);
            model.gridPoints.push_back(p);
        } else if (word == "chbdy") {
            Facet f;
            if (!readInt(field8(line, 1), f.number))
                return fail("chbdy: bad facet number");
            // Facets must come numbered 1, 2, 3 and so on without gaps, so facet number k sits at
            // index k - 1. With two facets stored, only 3 is accepted next.
            if (f.number != static_cast<int>(model.facets.size()) + 1)
                return fail("chbdy " + std::to_string(f.number) + ": facets must be numbered " +
                            std::to_string(model.facets.size() + 1) + " here");
            const std::string_view shape = trim(field8(line, 3));
            if (shape == "area3")
                f.cornerCount = 3;
            else if (shape == "area4")
                f.cornerCount = 4;
            else
                return fail("chbdy " + std::to_string(f.number) + ": area3 or area4 expected");
            // Corners start at field 4, and the flag stays in field 8 for both shapes; area3
            // leaves field 7 unread. Whether the grid points exist is not checked here, since
            // their lines may come later; BuildTriangles looks them up.
            for (int c = 0; c < f.cornerCount; ++c)
                if (!readInt(field8(line, 4 + c), f.corners[c]))
                    return fail("chbdy " + std::to_string(f.number) + ": bad corner");
            if (!readInt(field8(line, 8), f.flag))
                return fail("chbdy " + std::to_string(f.number) + ": bad flag");
            model.facets.push_back(f);
        } else if (word == "$view") {
            ViewSet v;
            int front = 0, back = 0;
            if (!readInt(field8(line, 1), v.flag) || !readInt(field8(line, 2), front) ||
                !readInt(field8(line, 3), back) || !readInt(field8(line, 4), v.integration) ||
                !readInt(field8(line, 5), v.occlusion))
                return fail("$view: five numbers expected");
            if ((front != 0 && front != 1) || (back != 0 && back != 1))
                return fail("$view: the side switches must be 0 or 1");
            if (v.integration < 1 || v.integration > 5 || v.occlusion < 1 || v.occlusion > 5)
                return fail("$view: levels must lie between 1 and 5");
            if (viewSeen[v.flag])
                return fail("$view " + std::to_string(v.flag) + " given twice");
            viewSeen[v.flag] = true;
            v.front = front == 1;
            v.back = back == 1;
            model.views.push_back(v);
        } else {
            return fail("unknown bulk line \"" + std::string(word) + "\"");
        }
    }
    // Moves one past the last line read, so the errors below point to where the missing text was
    // expected.
    ++lineNumber;
    if (part == Part::Head || part == Part::Bulk)
        return fail("the bulk data ends before enddata");
    if (part == Part::End)
        return fail("the bulk data ends before endcase");
    if (model.facets.empty())
        return fail("no facet");
    return true;
}

// Needs the complete model, because corners and flags are resolved by number here. The output
// lists are cleared first, so a repeated call starts afresh; after a failure they hold only the
// facets handled so far.
bool BuildTriangles(Model& model, std::string& error) {
    std::map<int, size_t> grid;
    for (size_t i = 0; i < model.gridNumbers.size(); ++i)
        grid[model.gridNumbers[i]] = i;
    std::map<int, ViewSet> views;
    for (const ViewSet& v : model.views)
        views[v.flag] = v;
    model.triangles.clear();
    // Holds one entry more than there are facets: facet i owns the triangles from firstTriangle[i]
    // up to, not including, firstTriangle[i + 1]. Shapes area3, area4, area3 give 0, 1, 3, 4.
    model.firstTriangle.assign(1, 0);
    model.facetView.clear();
    model.facetArea.clear();
    for (size_t i = 0; i < model.facets.size(); ++i) {
        const Facet& f = model.facets[i];
        const std::string name = "facet " + std::to_string(f.number);
        Vec3 p[4];
        for (int c = 0; c < f.cornerCount; ++c) {
            auto at = grid.find(f.corners[c]);
            if (at == grid.end()) {
                error = name + ": corner " + std::to_string(f.corners[c]) + " is no grid point";
                return false;
            }
            p[c] = model.gridPoints[at->second];
        }
        auto view = views.find(f.flag);
        if (view == views.end()) {
            error = name + ": flag " + std::to_string(f.flag) + " has no $view line";
            return false;
        }
        model.facetView.push_back(view->second);
        // Both triangles share the edge between corners 1 and 2, so corner 3 lies across it from
        // corner 0: corners run row by row, not around the outline. The shared edge is traversed
        // in opposite directions, which makes the normals agree. For (0,0), (1,0), (0,1), (1,1) in
        // the xy plane both point to +z.
        const int corners[2][3] = {{0, 1, 2}, {3, 2, 1}};
        double area = 0.0;
        for (int t = 0; t < (f.cornerCount == 4 ? 2 : 1); ++t) {
            const Vec3 &a = p[corners[t][0]], &b = p[corners[t][1]], &c = p[corners[t][2]];
            // Degenerate: the doubled area is tiny against the longest side squared.
            const double side = std::max({length(sub(b, a)), length(sub(c, b)), length(sub(a, c))});
            // Comparing with the side squared makes the test independent of the model's units. The
            // negated form also rejects NaN and three coinciding corners, where both sides are 0.
            if (!(length(cross(sub(b, a), sub(c, a))) > 1e-10 * side * side)) {
                error = name + ": degenerate triangle (corners on one point or one line)";
                return false;
            }
            Triangle tri = MakeTriangle(a, b, c);
            // This is the zero-based index into model.facets, not the facet number from the bulk
            // data.
            tri.facet = static_cast<int>(i);
            area += tri.area;
            model.triangles.push_back(tri);
        }
        model.facetArea.push_back(area);
        model.firstTriangle.push_back(static_cast<int>(model.triangles.size()));
    }
    return true;
}

} // namespace vf
