// The bracket study's numbers, shared by its part program, its figures program, its test and
// its benchmark: the plate's dimensions, the load, the steel of the material library, the
// closed forms a user checks the results against, and small readers of the files the add-in
// and the solver write (the mesh ".fe" and the nodal result file ".oub").
//
// The plate (millimetres): 200 long (x), 40 wide (y), 5 thick (z), a through hole of 10 mm
// diameter on the line x = 100, y = 20. The end face x = 0 is clamped; a force of 10 kN along +x
// acts on the end face x = 200. Steel: the library's "Structural Steel", E = 200 GPa.
#pragma once

#include "verification/result_reader.h"

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bracket_study {

// Geometry (mm), load (N) and material (Pa).
constexpr double kLength = 200, kWidth = 40, kThickness = 5;
constexpr double kHoleDiameter = 10, kHoleX = 100, kHoleY = 20;
constexpr double kForce = 10000;
constexpr double kYoungsModulus = 2.0e11;

// The scene file: the part in millimetres, seen from above the loaded end, so that the top face
// and the loaded end face show.
inline std::string SceneText() {
    return "unit mm\n"
           "part 1 file bracket.step name Bracket\n";
}

// Closed forms ----------------------------------------------------------------------------

// Axial stress of the full section, away from the hole and the ends: F / (W t), in Pa.
inline double AxialStress() {
    return kForce / (kWidth * kThickness) * 1e6;
}

// The end's displacement along the plate (mm) as a bar of sections in series:
// u = F * sum(L_i / (E A_i)), the full section W t over L - d and the net section (W - d) t over
// the hole's diameter d.
inline double EndDisplacement() {
    const double e = kYoungsModulus * 1e-6; // N/mm^2
    const double full = kWidth * kThickness, net = (kWidth - kHoleDiameter) * kThickness;
    return kForce * ((kLength - kHoleDiameter) / (e * full) + kHoleDiameter / (e * net));
}

// Stress-concentration factor of a finite-width plate with a central hole in tension, on the
// net section (Heywood's fit as given in Peterson's charts):
// Kt = 3 - 3.14 (d/W) + 3.667 (d/W)^2 - 1.527 (d/W)^3.
inline double ConcentrationFactor() {
    const double r = kHoleDiameter / kWidth;
    return 3 - 3.14 * r + 3.667 * r * r - 1.527 * r * r * r;
}

// Peak stress at the hole: Kt F / ((W - d) t), in Pa.
inline double PeakStress() {
    return ConcentrationFactor() * kForce / ((kWidth - kHoleDiameter) * kThickness) * 1e6;
}

// Files -----------------------------------------------------------------------------------

// The node coordinates of a mesh file ("node ID X Y Z" lines, metres), converted to mm.
inline std::map<int, std::array<double, 3>> ReadMeshNodes(const std::string& path) {
    std::map<int, std::array<double, 3>> nodes;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("node ", 0) != 0)
            continue;
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        std::string word;
        int id = 0;
        std::array<double, 3> x{};
        if (words >> word >> id >> x[0] >> x[1] >> x[2])
            nodes[id] = {x[0] * 1e3, x[1] * 1e3, x[2] * 1e3};
    }
    return nodes;
}

// The figures a user checks, from the mesh and the last step of the result file.
struct Figures {
    bool ok = false;
    std::string error;
    int nodes = 0;
    double axialStress = 0;     // mean sig_xx of the nodes 50..70 mm and 130..150 mm along (Pa)
    double endDisplacement = 0; // mean dispx of the nodes on the loaded end face (mm)
    double peakStress = 0;      // largest sig_xx of the nodes on the hole's surface (Pa)
    double peakVonMises = 0;    // largest von Mises stress (sig_equiv) of those nodes (Pa)
};

inline Figures ComputeFigures(const std::string& meshPath, const std::string& resultPath) {
    Figures f;
    const auto nodes = ReadMeshNodes(meshPath);
    if (nodes.empty()) {
        f.error = "no nodes in " + meshPath;
        return f;
    }
    const verify::ResultFile r = verify::ReadResultFile(resultPath);
    if (!r.ok || r.steps.empty()) {
        f.error = "cannot read the results " + resultPath + (r.error.empty() ? "" : ": ") +
                  r.error;
        return f;
    }
    const int ux = r.Item("dispx"), sxx = r.Item("sig_xx"), mises = r.Item("sig_equiv");
    if (ux < 0 || sxx < 0) {
        f.error = "the results hold no dispx or sig_xx";
        return f;
    }
    const verify::Step& s = r.steps.back();
    double axialSum = 0, endSum = 0;
    int axialCount = 0, endCount = 0, holeCount = 0;
    for (const auto& [id, x] : nodes) {
        if (id < 0 || size_t(id) >= s.present.size() || !s.present[size_t(id)])
            continue;
        const std::vector<float>& v = s.values[size_t(id)];
        if ((x[0] >= 50 && x[0] <= 70) || (x[0] >= 130 && x[0] <= 150)) {
            axialSum += v[size_t(sxx)];
            axialCount++;
        }
        if (std::fabs(x[0] - kLength) < 1e-6) {
            endSum += v[size_t(ux)];
            endCount++;
        }
        const double radius = std::hypot(x[0] - kHoleX, x[1] - kHoleY);
        if (std::fabs(radius - kHoleDiameter / 2) < 0.2) {
            f.peakStress = std::max(f.peakStress, double(v[size_t(sxx)]));
            if (mises >= 0)
                f.peakVonMises = std::max(f.peakVonMises, double(v[size_t(mises)]));
            holeCount++;
        }
    }
    if (axialCount == 0 || endCount == 0 || holeCount == 0) {
        f.error = "the mesh has no nodes in the axial sections, on the loaded end or on the hole";
        return f;
    }
    f.nodes = int(nodes.size());
    f.axialStress = axialSum / axialCount;
    f.endDisplacement = endSum / endCount;
    f.ok = true;
    return f;
}

} // namespace bracket_study
