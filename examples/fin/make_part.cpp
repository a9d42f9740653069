// Writes the heat-sink fin of the fin study into the folder given as the one argument: a
// rectangular fin 100 x 20 x 2 mm (length along x, width along y, thickness along z) as
// "fin.step" in millimetres, and the scene file "fin.scene" that opens it as part 1.
//
// The fin is one OpenCASCADE box from the origin, so its faces come in the box's order:
// 1 x = 0 (the base), 2 x = 100 mm (the tip), 3 y = 0, 4 y = 20 mm, 5 z = 0, 6 z = 2 mm.
#include <gmsh.h>

#include <cstdio>
#include <fcntl.h>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kLength = 100, kWidth = 20, kThickness = 2; // millimetres

int WriteFin(const fs::path& folder) {
    gmsh::initialize(0, nullptr, false);
    gmsh::option::setNumber("General.Terminal", 0);
    gmsh::model::add("fin");
    gmsh::model::occ::addBox(0, 0, 0, kLength, kWidth, kThickness);
    gmsh::model::occ::synchronize();
    gmsh::option::setString("Geometry.OCCTargetUnit", "MM");
    // OpenCASCADE reports its transfer on standard output: keep it off the program's output.
    const std::string step = (folder / "fin.step").string();
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, 1);
        close(null);
    }
    gmsh::write(step);
    std::fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    gmsh::finalize();
    if (!fs::exists(step) || fs::file_size(step) == 0) {
        std::fprintf(stderr, "fin_part: could not write %s\n", step.c_str());
        return 1;
    }
    std::ofstream scene(folder / "fin.scene", std::ios::binary);
    scene << "unit mm\npart 1 file fin.step name Fin\n";
    scene.close();
    if (!scene) {
        std::fprintf(stderr, "fin_part: could not write %s\n",
                     (folder / "fin.scene").string().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fin_part FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "fin_part: %s is not a folder\n", argv[1]);
        return 1;
    }
    try {
        return WriteFin(folder);
    } catch (const std::string& message) {
        std::fprintf(stderr, "fin_part: %s\n", message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fin_part: %s\n", e.what());
    }
    return 1;
}
