// gfx_probe: draws a small fixed scene through the graphics stand-in and writes it as a PNG,
// so that the whole road from segments to a file can be checked from outside.
//
//   gfx_probe OUTPUT.png [WIDTH HEIGHT]      (160 x 120 by default)
//
// The scene, in window coordinates (-1 to 1; the camera shows exactly that square):
//  - on a white window, an unlit shell of 2 rows x 3 columns of square faces over
//    x -0.9 .. 0.3 and y -0.6 .. 0.6; face i (row by row from the bottom left) has the colour
//    RGB(40 (i + 1), 250 - 40 i, 100) / 255;
//  - a red marker at (0.6, 0.6) and the black text "PROBE" at (0.6, -0.8);
//  - in a window-space segment, a colour legend: a mesh of 2 rows x 12 columns from x 0.7 to
//    0.85, its point rows at y = -0.7 + 0.1 k (k = 0 .. 11) with the colour index k + 0.5, drawn
//    with "color index interpolation" through the 13-colour contour map, so that 12 bands run
//    from the bottom up in the map's order.
// Exit status 0 when the file was written, 1 otherwise.
#include "graphics/graphics.h"
#include "graphics/view.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kContourMap = "blue, blue, bluer cyan, bluish cyan, cyan, green, greener yellow, "
                          "yellow, reddish yellow, redder yellow, red yellow, red, red";

void BuildShell(std::vector<float>* points, std::vector<int>* faces) {
    // 4 x 3 grid points: columns x = -0.9, -0.5, -0.1, 0.3; rows y = -0.6, 0, 0.6.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            points->insert(points->end(), {-0.9f + 0.4f * c, -0.6f + 0.6f * r, 0.0f});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            int p = r * 4 + c;
            faces->insert(faces->end(), {4, p, p + 1, p + 5, p + 4});
        }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: gfx_probe OUTPUT.png [WIDTH HEIGHT]\n");
        return 1;
    }
    int width = argc == 4 ? std::atoi(argv[2]) : 160;
    int height = argc == 4 ? std::atoi(argv[3]) : 120;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "gfx_probe: the size must be 1 to 8192 pixels a side\n");
        return 1;
    }

    gfx::View view("opengl", width, height);
    gfx::Camera camera;
    camera.projection = gfx::Projection::Stretched;
    view.SetCamera(camera);
    gfx::OpenSegmentByKey(view.GetViewKey());
    gfx::SetColor("windows = white");
    gfx::CloseSegment();

    static std::vector<float> points;
    static std::vector<int> faces;
    BuildShell(&points, &faces);
    gfx::OpenSegmentByKey(view.GetModelKey());
    gfx::SetVisibility("lights = off, edges = off");
    gfx::OpenSegment("shell");
    gfx::Key shell = gfx::InsertShellByRef(int(points.size() / 3), points.data(), int(faces.size()),
                                           faces.data());
    for (int i = 0; i < 6; ++i)
        gfx::SetFaceColor(shell, i, {40 * (i + 1) / 255.0f, (250 - 40 * i) / 255.0f, 100 / 255.0f});
    gfx::CloseSegment();
    gfx::OpenSegment("marker");
    gfx::SetMarkerSize(2);
    gfx::SetColor("markers = red");
    gfx::InsertMarker({0.6, 0.6, 0});
    gfx::CloseSegment();
    gfx::OpenSegment("label");
    gfx::SetColor("text = black");
    gfx::SetTextFont("size = 0.08 wru");
    gfx::InsertText({0.6, -0.8, 0}, "PROBE");
    gfx::CloseSegment();
    gfx::CloseSegment();

    gfx::OpenSegmentByKey(view.GetSceneKey());
    gfx::OpenSegment("legend");
    gfx::SetWindow(-1, 1, -1, 1);
    gfx::SetWindowPattern("clear");
    gfx::SetCameraProjection("stretched");
    gfx::SetVisibility("edges = off, markers = off, faces = on, lights = off");
    gfx::SetColorMap(kContourMap);
    gfx::SetRenderingOptions("color index interpolation");
    std::vector<float> bar;
    std::vector<float> index;
    for (int k = 0; k < 12; ++k) {
        float y = -0.7f + 0.1f * k;
        bar.insert(bar.end(), {0.7f, y, 0.0f, 0.85f, y, 0.0f});
        index.insert(index.end(), {k + 0.5f, k + 0.5f});
    }
    gfx::Key mesh = gfx::InsertMesh(2, 12, bar.data());
    gfx::SetVertexColorsByFIndex(mesh, "faces", 0, 24, index.data());
    gfx::CloseSegment();
    gfx::CloseSegment();

    if (!view.SaveImage(argv[1])) {
        std::fprintf(stderr, "gfx_probe: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
