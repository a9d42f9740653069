// bracket_figures FOLDER: reads the bracket study's mesh and results in FOLDER (the add-in's
// case files "bracket.1S.fe" and "bracket.1S.oub") and prints the figures a user checks, each
// beside its closed form:
//   axial stress away from the hole   F / (W t)
//   end displacement                  F * sum(L_i / (E A_i)), the hole's net section over d
//   peak stress at the hole           Kt F / ((W - d) t), Kt of a finite-width plate
// Exit status 0 when the files were read, 1 when one is missing or unreadable.
#include "bracket_study.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

void PrintFigure(const char* name, double value, double closedForm, const char* unit) {
    const double apart = 100 * std::fabs(value - closedForm) / std::fabs(closedForm);
    std::printf("%s: %.5g %s (closed form: %.5g %s, %.1f%% apart)\n", name, value, unit,
                closedForm, unit, apart);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bracket_figures FOLDER\n";
        return 1;
    }
    const fs::path folder = argv[1];
    const fs::path mesh = folder / "bracket.1S.fe", results = folder / "bracket.1S.oub";
    for (const fs::path& file : {mesh, results})
        if (!fs::is_regular_file(file)) {
            std::cerr << "bracket_figures: missing " << file.string() << "\n";
            return 1;
        }
    const bracket_study::Figures f =
        bracket_study::ComputeFigures(mesh.string(), results.string());
    if (!f.ok) {
        std::cerr << "bracket_figures: " << f.error << "\n";
        return 1;
    }
    using namespace bracket_study;
    std::printf("Mesh nodes: %d\n", f.nodes);
    PrintFigure("Axial stress away from the hole", f.axialStress / 1e6, AxialStress() / 1e6,
                "MPa");
    PrintFigure("End displacement", f.endDisplacement, EndDisplacement(), "mm");
    PrintFigure("Peak stress at the hole", f.peakStress / 1e6, PeakStress() / 1e6, "MPa");
    if (f.peakVonMises > 0)
        PrintFigure("Peak von Mises stress at the hole", f.peakVonMises / 1e6,
                    PeakStress() / 1e6, "MPa");
    return 0;
}
