// Boundary-condition symbols: the small solid shapes that show a case's loads and constraints in
// the host's 3-D view. Every drawing routine inserts into the graphics segment that is open
// (normally a feature's "BC%2d" below its case's "Sim%2d"), sized by `BcSymbolSize` so that the
// symbols keep their size on the screen whatever the zoom.
//
// The four library shapes ("?Include Library/VeskArrow", "VeskArrowHead", "VeskDoubleCyl",
// "VeskUnitCube") are built on first use and included under a modelling matrix by `PlaceShape`;
// their keys live until `DeleteBcSymbolLibrary` (or until the graphics database forgets them).
#pragma once

#include "addin/features/fv_subpanes.h" // Coord: the symbol frame

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct EntitySample;

// The symbol frame is the feature's coordinate system: directions a, b, c, the origin and axis
// of a cylindrical or spherical system, and the type (-1 global, 0 surface normal, 1 user frame,
// 2 cylindrical, 3 spherical).
using BcFrame = Coord;

// A contact plane as the settings records keep it: point (0-2, in the case's length unit),
// normal (3-5) and flip value (6; non-zero reverses the normal). The same alias as the settings
// file's.
using ContactPlane = std::array<float, 7>;

// The per-axis flags of a velocity symbol: velocity components (one head and the label), the
// second set of components (two more heads), and whether a cube marks each point first.
struct BcVelocityFlags {
    int first[3] = {0, 0, 0};
    int second[3] = {0, 0, 0};
    bool markers = false;
};

// What an in/out flow fixes and which way it goes.
struct BcFlowFlags {
    bool velocity = false; // label "v"
    bool pressure = false; // label "p" (after "v")
    bool inward = false;   // the flow goes into the body: arrows touch the surface with their tip
};

// --- Primitives -----------------------------------------------------------------------------

// Colours "edges, lines, markers, faces" of the open segment by value.
void SetHoopsColorRgb(float r, float g, float b);
// The symbol size: the model length shown by 520 pixels of the host view x 0.05 x the current
// document's symbol scale percent (100 without a document) x 0.8 / 100, that is the length of
// 20.8 pixels at 100 percent.
float BcSymbolSize();
// Deletes the four library shapes; the next drawing builds them again.
void DeleteBcSymbolLibrary();
// The key of a library shape (built when missing): 0 arrow, 1 arrow head, 2 rod, 3 unit cube.
enum BcShape { kBcArrow = 0, kBcArrowHead = 1, kBcDoubleCyl = 2, kBcUnitCube = 3 };
int64_t BcShapeKey(BcShape shape);

// Clears `text`, then for each axis whose flag is set appends the axis name of the frame's type
// ("X", "Y", "Z"; "Na", "Nb", "Nc"; "Fa", "Fb", "Fc"; "R", "Th", "H"; "R", "Th", "Az" for
// types -1 to 3; other types read as global) and "+", "-" or "0" for the value's sign.
void BuildBcAxisLabel(const BcFrame& frame, std::string& text, const float values[3],
                      const int flags[3]);
// Normalises the frame's axis; without `complete` returns whether the axis is non-zero. With it
// also normalises the first direction, makes the third first x second and the second
// third x first, normalises all, and returns true only when the axis and the three directions
// are all non-zero.
bool BcDirectionIsValid(BcFrame& frame, bool complete);

// An unnamed subsegment of the open segment (markers, lines and edges hidden) that includes the
// shape under the matrix mapping +y onto `d` (scaled uniformly by |d|) and the origin onto `p`.
// Nothing for a zero `d`.
void PlaceShape(const float p[3], const float d[3], int64_t shape);

// --- Drawing routines (into the open segment) -----------------------------------------------

// A cube of side 0.2 s at each point.
void DrawBcPointSymbols(const std::vector<EntitySample>& points);
// An arrow from `p` along direction x s / 0.8.
void DrawBcArrow(const float p[3], const float direction[3]);
// With D = direction x s: an arrow from `p` along D and one from p + 0.2 D along D.
void DrawBcArrows(const float p[3], const float direction[3]);
// An arrow along `d` from `p`; `inward`: from p + d along -d, its tip touching `p`.
void DrawArrowTo(const float p[3], const float d[3], bool inward);
// An arrow of size s at each point along the frame's direction there (type 0 the point's normal,
// turned away from `reference` unless `keepSide`; 1 the first direction; 2 and 3 the first
// direction read in the local system); a negative value makes the arrows point inward. With
// `keepSide` and another type an arrow against the normal is turned. `doubleArrow` adds a
// second arrow 0.2 along. Nothing when the first direction is zero and the type is not 0.
void DrawBcDirectionArrows(const BcFrame& frame, const std::vector<EntitySample>& points,
                           float value, const float reference[3], bool keepSide, bool doubleArrow);
// Axis rods with heads in subsegments "cX", "cY", "cZ" (red, green, blue) at each point: one
// head for a fixed translation, two for a fixed rotation (only with `rotations`), three for
// both; labels "a", "b", "c" for frames other than global. Points where the local frame cannot
// be made are skipped.
void DrawBcConstraintSymbols(const BcFrame& frame, const std::vector<EntitySample>& points,
                             const int translation[3], const int rotation[3], bool rotations);
// The same for a velocity: first flags as translations, second as rotations (always shown),
// after a cube at each point when `markers` is set.
void DrawBcVelocitySymbols(const BcFrame& frame, const std::vector<EntitySample>& points,
                           const BcVelocityFlags& flags);
// Flow arrows along each point's normal with the label "v", "p" or "vp" beyond them; a point
// with a zero normal gets a cube.
void DrawBcFlowSymbols(const std::vector<EntitySample>& points, const BcFlowFlags& flags);
// The contact planes in subsegment "GeoPlane" (translucent squares of side 12 s in its "P",
// outlines, a marker at each point and an arrow along each normal): all planes when `index` is
// outside the list, else that one. A non-zero offset moves the square along the normal and
// draws a line back to the point. Nothing without planes.
void DrawContactPlaneSymbol(const std::vector<ContactPlane>& planes, int index, float offset);
