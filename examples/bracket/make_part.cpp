// bracket_part FOLDER: writes the bracket study's part into FOLDER: "bracket.step" (a plate
// 200 x 40 x 5 mm with a through hole of 10 mm diameter at mid-length, in millimetres, built
// with Gmsh's OpenCASCADE kernel) and "bracket.scene" (the host's document naming it).
//
// The plate lies along x from 0 to 200 mm, across y from 0 to 40 mm, through z from 0 to 5 mm;
// the hole's axis is the line x = 100 mm, y = 20 mm. Exit status 0 when both files were written,
// 1 otherwise (with one line on standard error).
#include "bracket_study.h"

#include <gmsh.h>

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Writes the plate with its hole as STEP in millimetres; OpenCASCADE's transfer report on
// standard output is kept out of the program's own output.
void WriteStep(const std::string& path) {
    using namespace bracket_study;
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::model::add("bracket");
    const int plate = gmsh::model::occ::addBox(0, 0, 0, kLength, kWidth, kThickness);
    const int hole = gmsh::model::occ::addCylinder(kHoleX, kHoleY, -1, 0, 0, kThickness + 2,
                                                   kHoleDiameter / 2);
    gmsh::vectorpair out;
    std::vector<gmsh::vectorpair> map;
    gmsh::model::occ::cut({{3, plate}}, {{3, hole}}, out, map);
    gmsh::model::occ::synchronize();
    gmsh::option::setString("Geometry.OCCTargetUnit", "MM");
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    gmsh::write(path);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    gmsh::finalize();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: bracket_part FOLDER\n";
        return 1;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::cerr << "bracket_part: cannot make the folder " << folder.string() << "\n";
        return 1;
    }
    const fs::path step = folder / "bracket.step", scene = folder / "bracket.scene";
    try {
        WriteStep(step.string());
    } catch (const std::string& text) {
        std::cerr << "bracket_part: Gmsh: " << text << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "bracket_part: " << e.what() << "\n";
        return 1;
    }
    if (!fs::exists(step) || fs::file_size(step) == 0) {
        std::cerr << "bracket_part: the part was not written to " << step.string() << "\n";
        return 1;
    }
    {
        std::ofstream out(scene, std::ios::binary);
        out << bracket_study::SceneText();
        if (!out.flush()) {
            std::cerr << "bracket_part: cannot write " << scene.string() << "\n";
            return 1;
        }
    }
    std::cout << "Part:  " << step.string() << "\nScene: " << scene.string() << "\n";
    return 0;
}
