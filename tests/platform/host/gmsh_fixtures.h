// CAD files written by Gmsh for the host's tests and benchmarks: a holed box (STEP, mm), a ball
// (BREP), an elliptic sheet (BREP), blocks (BREP) and a plate with many holes (STEP, mm). Each
// is built in a model of its own under the host's Gmsh lock and written through OpenCASCADE.
#pragma once

#include "host/kernel.h"

#include <gmsh.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

namespace fixtures {

// Builds a model with `build` and writes it to `path` (STEP files in millimetres when `mm`).
inline void WriteCad(const std::string& path, bool mm, const std::function<void()>& build) {
    std::lock_guard lock(host::GmshMutex());
    host::GmshStart();
    std::string previous;
    gmsh::model::getCurrent(previous);
    static int count = 0;
    std::string name = "fixture" + std::to_string(++count);
    gmsh::model::add(name);
    build();
    gmsh::model::occ::synchronize();
    gmsh::option::setString("Geometry.OCCTargetUnit", mm ? "MM" : "M");
    // OpenCASCADE reports its transfers on standard output.
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    gmsh::write(path);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    gmsh::option::setString("Geometry.OCCTargetUnit", "M");
    gmsh::model::setCurrent(name);
    gmsh::model::remove();
    if (!previous.empty())
        gmsh::model::setCurrent(previous);
}

// Box 40 x 20 x 10 mm with a through hole of radius 5 mm along z at (20, 10), as STEP in mm.
inline void HoledBox(const std::string& path) {
    WriteCad(path, true, [] {
        int box = gmsh::model::occ::addBox(0, 0, 0, 40, 20, 10);
        int hole = gmsh::model::occ::addCylinder(20, 10, -1, 0, 0, 12, 5);
        gmsh::vectorpair out;
        std::vector<gmsh::vectorpair> map;
        gmsh::model::occ::cut({{3, box}}, {{3, hole}}, out, map);
    });
}

// A ball of radius r about the origin.
inline void Ball(const std::string& path, double r = 1) {
    WriteCad(path, false, [r] { gmsh::model::occ::addSphere(0, 0, 0, r); });
}

// A flat elliptic sheet with half axes a (along x) and b in the plane z = 0.
inline void EllipticSheet(const std::string& path, double a = 2, double b = 1) {
    WriteCad(path, false, [a, b] {
        int e = gmsh::model::occ::addEllipse(0, 0, 0, a, b);
        int loop = gmsh::model::occ::addCurveLoop({e});
        gmsh::model::occ::addPlaneSurface({loop});
    });
}

// A block from (x, y, z) with sides dx, dy, dz.
inline void Block(const std::string& path, double x, double y, double z, double dx, double dy,
                  double dz, bool mm = false) {
    WriteCad(path, mm, [=] { gmsh::model::occ::addBox(x, y, z, dx, dy, dz); });
}

// A plate 400 x 240 x 5 mm with a 40 x 24 grid of through holes of radius 2.5 mm: 966 faces.
inline void HolePlate(const std::string& path, int nx = 40, int ny = 24) {
    WriteCad(path, true, [=] {
        int plate = gmsh::model::occ::addBox(0, 0, 0, 10.0 * nx, 10.0 * ny, 5);
        gmsh::vectorpair tools, out;
        for (int i = 0; i < nx; i++)
            for (int j = 0; j < ny; j++)
                tools.push_back(
                    {3, gmsh::model::occ::addCylinder(5 + 10 * i, 5 + 10 * j, -1, 0, 0, 7, 2.5)});
        std::vector<gmsh::vectorpair> map;
        gmsh::model::occ::cut({{3, plate}}, tools, out, map);
    });
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A temporary folder removed at the end of the scope.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const std::string& name) {
        path = std::filesystem::temp_directory_path() /
               ("qx_host_" + std::to_string(getpid()) + "_" + name);
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& file) const { return (path / file).string(); }
};

} // namespace fixtures
