// The 3-D graphics system: a retained tree of named segments holding geometry and option-text
// attributes, drawn by a software z-buffer renderer into RGB images and picked through an id
// buffer. The view, operator and selection classes built on it are in "graphics/view.h".
//
// Segments. Every segment has a key and a name; paths name segments from the root "/" with "/"
// between names ("/scene/model"), from the open segment (a name without a leading "/"), or
// from the two library roots "?Include Library/..." and "?driver/<driver>/<window>". ".", ".."
// name the open segment and its owner; a trailing "/..." stands for the whole subtree where an
// operation allows it. Names are compared without regard to case or surrounding blanks. Opening
// a path that does not exist creates it; the open segments form a stack, and attributes and
// geometry go into the segment on top of it. An empty name creates a new unnamed segment.
//
// Keys. Segments and geometry have positive 64-bit keys that are never reused; 0 and -1 are
// never valid keys. A call with a deleted or unknown key does nothing and answers "nothing"
// (false, -1, empty), and is counted in `GetDiagnostics().invalidKeys`.
//
// Attributes are set as option texts ("faces = on, edges = off", "lights = (faces = on)",
// "no hidden surfaces") and merge with what the segment already holds. A text that cannot be
// parsed leaves the attribute as it was and counts a warning; names the renderer does not use
// are kept (they show in `DumpTree`) and never fail. A segment inherits every attribute it does
// not set from its owner, or from the segment that includes it; "attribute lock" in the
// rendering options makes a segment's colour, camera or visibility win over its subsegments.
//
// Matrices are row-vector 4 x 4 matrices: a point p maps to p x M, the translation is in
// elements 12, 13 and 14, and the product A x B applies A first.
//
// Drawing happens only in `UpdateDisplay` (image drivers) and `RenderSegment` (a view's picture
// on request). Everything runs on one thread; there are no locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

using Key = int64_t;

struct Point {
    double x = 0, y = 0, z = 0;
};

struct Rgb {
    float r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

using Matrix = std::array<double, 16>;

// A path through the tree, outermost segment first: each segment is either a subsegment of the
// one before it or reached through an include in it. A path of one segment stands for that
// segment and all its owners.
using Path = std::vector<Key>;

enum class Projection { Perspective, Orthographic, Stretched };

// A camera looks from `position` at `target`; `width` x `height` of the target plane fill the
// window (keeping their proportions, except for the stretched projection). The default camera
// shows x from -1 to 1 to the right and y from -1 to 1 upwards.
struct Camera {
    Point position{0, 0, 5};
    Point target{0, 0, 0};
    Point up{0, 1, 0};
    double width = 2, height = 2;
    Projection projection = Projection::Orthographic;
};

// Counters of refused input, for tests; nothing here ever stops the program.
struct Diagnostics {
    int malformedOptions = 0; // option texts that could not be parsed (attribute unchanged)
    int unknownColors = 0;    // colour names not in the table (drawn grey)
    int invalidKeys = 0;      // calls with a deleted or unknown key, or without an open segment
    int skippedFaces = 0;     // shell faces with a count or vertex index out of range
    int refusedImages = 0;    // images whose buffer is smaller than width x height x 3
};

// --- Database -------------------------------------------------------------------------------

// Deletes every segment, driver, callback name and counter: the state of a fresh process.
void ResetDatabase();
const Diagnostics& GetDiagnostics();
// A readable listing of the subtree at `segment` (the root when -1): names, keys, attributes
// as stored (unknown options included) and geometry with its sizes.
std::string DumpTree(Key segment = -1);
// System options are kept as given and otherwise ignored ("debug", "no warning", ...).
void DefineSystemOptions(std::string_view options);
std::string ShowSystemOptions();

// --- Segments -------------------------------------------------------------------------------

// Opens the segment at `path`, creating it and any missing owners; returns its key.
Key OpenSegment(std::string_view path);
// Opens an existing segment by key; false (nothing opened) for a key that is not a segment.
bool OpenSegmentByKey(Key segment);
// Closes the segment on top of the stack (nothing when none is open).
void CloseSegment();
// The segment on top of the stack, or -1 when none is open.
Key CurrentSegment();
// Creates the segment at `path` (and missing owners) without opening it; returns its key.
Key CreateSegment(std::string_view path);
// The key of the segment at `path`, or -1 when there is none.
Key FindSegment(std::string_view path);

// Deletes the segment at `path` with everything in it (nothing when there is none).
void DeleteSegment(std::string_view path);
// Deletes a segment (with its subtree), a piece of geometry or an include.
void DeleteByKey(Key key);
// Removes contents of the segment at `path` ("path/..." for the whole subtree): `what` lists
// "geometry" (every kind), a geometry kind ("shells", "markers", "text", ...), "segments",
// "includes", "attributes" or "everything".
void FlushContents(std::string_view path, std::string_view what);
// Moves the segment at `from` to the path `to` (its new owner and name).
void MoveSegment(std::string_view from, std::string_view to);
// Moves a segment or a piece of geometry into the segment at `ownerPath` (created when
// missing); the key stays the same. A segment keeps its name.
void MoveByKey(Key key, std::string_view ownerPath);
// Copies the segment at `source` with its subtree to the path `destination`; returns the key
// of the copy (-1 when the source does not exist). Shells by reference stay by reference.
Key CopySegment(std::string_view source, std::string_view destination);
// Gives a segment a new name (an empty name makes it unnamed).
void RenameSegment(Key segment, std::string_view name);
// Includes the segment at `path` (created when missing) into the open segment; returns the
// include's key. An included segment is drawn as if it were a subsegment of the open one.
Key IncludeSegment(std::string_view path);
Key IncludeSegmentByKey(Key segment);

bool IsValidKey(Key key);
// "valid" or "invalid".
std::string KeyStatus(Key key);
// "segment", "include", "shell", "mesh", "polyline", "polygon", "line", "marker", "text",
// "image", "cutting plane"; empty for an invalid key.
std::string KeyType(Key key);
// The full path of a segment ("/driver/image/myseg"; unnamed segments appear as "@<key>").
std::string SegmentPath(Key segment);
// The segment's own name, empty for unnamed ones.
std::string SegmentName(Key segment);
// The segment owning a segment, a piece of geometry or an include; -1 for the root.
Key OwnerOf(Key key);
std::vector<Key> Subsegments(Key segment);
std::vector<Key> GeometryOf(Key segment);
std::vector<Key> IncludesOf(Key segment);
// The segment an include refers to (-1 when it was deleted).
Key IncludedSegment(Key include);
// The segments from the root to `key` (for geometry: to its owner), as a Path.
Path PathOf(Key key);

// --- Attributes of the open segment ---------------------------------------------------------

enum class Attribute {
    Visibility,
    Selectability,
    Color,
    ColorMap,
    Heuristics,
    RenderingOptions,
    MarkerSize,
    MarkerSymbol,
    LineWeight,
    EdgeWeight,
    TextFont,
    TextAlignment,
    Window,
    WindowPattern,
    WindowFrame,
    Camera,
    DriverOptions,
    ModellingMatrix,
    Callback,
};

// Visibility components: "faces", "edges", "lines", "markers only" (marker geometry),
// "vertices" (vertex markers of shells and meshes), "text", "images", "windows", "cutting
// planes" (whether cutting planes cut this geometry), "lights" (lighting of faces, edges and
// markers: "lights = (faces = on, edges = off)"); groups "markers" (markers only and
// vertices), "geometry" and "everything".
void SetVisibility(std::string_view options);
// Selectability over the same components ("everything = off", "geometry = on").
void SetSelectability(std::string_view options);
// Colours by name or value: "faces = red", "lines = markers = text = white",
// "faces = (specular = (r=0.6 g=0.6 b=0.6))", "ambient light = (r=0.38 g=0.38 b=0.38)",
// "everything = (transmission = grey)", or a bare colour for everything ("black").
void SetColor(std::string_view options);
// Sets the colour of each listed type ("edges, lines, markers, faces") to a value.
void SetColorByValue(std::string_view types, Rgb color);
// Sets the colour of each listed type to an entry of the colour map in force where the
// geometry is drawn (fractional indices blend two neighbouring entries).
void SetColorByIndex(std::string_view types, double index);
// A list of colours, index 0 first ("blue, blue, bluer cyan, ...").
void SetColorMap(std::string_view colors);
// "no backplane culling", "no hidden surfaces", "polygon handedness = left",
// "no related selection limit", "related selection limit = 0", "quick moves", ...
void SetHeuristics(std::string_view options);
// "color interpolation", "color index interpolation = (faces, edges)",
// "attribute lock = (camera, visibility = (lights))", "local cutting planes = off", ...
void SetRenderingOptions(std::string_view options);
// Marker size: 1 is three hundredths of the window height.
void SetMarkerSize(double size);
// "(*)" filled circle, "+" cross, "*" star, "x" diagonal cross, "." dot, "[]" square.
void SetMarkerSymbol(std::string_view symbol);
// Line and edge weights in pixels.
void SetLineWeight(double weight);
void SetEdgeWeight(double weight);
// "size = 0.02 wru" (share of the window height), "size = 8px", "transforms = off", ...
void SetTextFont(std::string_view options);
// The side of the text's point on which the text lies: "<" left of it (the text's right end at
// the point), ">" right of it (its left end there), "^" above it (its bottom there), "v" below it
// (its top there); "*" or a direction not given centres the text on the point that way. "<*"
// puts a label just left of its point, centred on it in height.
void SetTextAlignment(std::string_view alignment);
// A subwindow of the owner's window, in the owner's window coordinates (-1 to 1); geometry
// below it is drawn in it, over the owner's picture, with its own depth.
void SetWindow(double left, double right, double bottom, double top);
// "clear" (the owner's picture shows through) or "solid" (filled with the window colour).
void SetWindowPattern(std::string_view pattern);
void SetWindowFrame(std::string_view frame);
void SetCamera(const Camera& camera);
// The partial camera setters start from the default camera when the segment has none.
void SetCameraPosition(const Point& position);
void SetCameraTarget(const Point& target);
void SetCameraUpVector(const Point& up);
void SetCameraField(double width, double height);
// "perspective", "orthographic" or "stretched".
void SetCameraProjection(std::string_view projection);
// Driver options of a driver segment: "use window id = <image key>" renders into an image.
void SetDriverOptions(std::string_view options);
void SetModellingMatrix(const Matrix& matrix);
// Applies `matrix` after the segment's present modelling matrix.
void AppendModellingMatrix(const Matrix& matrix);
// Appends rotations about x, then y, then z, in degrees (counter-clockwise about each axis).
void RotateObject(double x, double y, double z);
void TranslateObject(double x, double y, double z);
void ScaleObject(double x, double y, double z);
// Call-backs by defined name: "segment activity change = <name>" (see `DefineCallbackName`).
void SetCallback(std::string_view options);

// Removes an attribute from the open segment (it is inherited again).
void UnsetAttribute(Attribute attribute);
// Removes one component of the visibility, one heuristic or one rendering option.
void UnsetOneVisibility(std::string_view component);
void UnsetOneHeuristic(std::string_view name);
void UnsetOneRenderingOption(std::string_view name);
// Whether the open segment sets the attribute itself.
bool HasAttribute(Attribute attribute);
// The open segment's own setting as option text that the matching Set call accepts back
// ("" when it has none; numbers for sizes and weights, "l, r, b, t" for a window).
std::string ShowAttribute(Attribute attribute);
bool ShowCamera(Camera* camera);
bool ShowModellingMatrix(Matrix* matrix);
// A segment's own modelling matrix, the identity when it has none (or the key is no segment).
Matrix ModellingMatrixOf(Key segment);

// Net values, as inherited at the open segment (or along a path). `item` names the part:
// the component for visibility and selectability ("on" or "off"), the colour type for
// colours ("r=1 g=0 b=0", indices resolved through the net colour map), the option name for
// heuristics, rendering options, text font and driver options (its value; "on" or "off" for
// a bare or "no" option; "" when nowhere set); nothing for the others (their value as text).
std::string ShowNetAttribute(Attribute attribute, std::string_view item = {});
std::string ShowNetAttributeAlong(const Path& path, Attribute attribute,
                                  std::string_view item = {});
Rgb ShowNetColor(std::string_view type);
Rgb ShowNetColorAlong(const Path& path, std::string_view type);
Matrix ShowNetModellingMatrix();
Matrix ShowNetModellingMatrixAlong(const Path& path);
Camera ShowNetCamera();

// --- Geometry, inserted into the open segment -----------------------------------------------
// Each insert returns the new key, or -1 when no segment is open or the input is refused.

// A shell over `pointCount` points (x, y, z floats) and a face list of `faceListLength` ints:
// a vertex count n, then n vertex indices, repeated. By reference: the arrays stay the
// caller's and are read again at every drawing, so moving the points moves the shell. A face
// whose count or vertex index is out of range is skipped (and counted); face numbers count
// every face of the list in order.
Key InsertShellByRef(int pointCount, const float* points, int faceListLength, const int* faceList);
// The same with copies of the arrays.
Key InsertShell(int pointCount, const float* points, int faceListLength, const int* faceList);
// Points a shell by reference at new arrays (same layout rules).
void ReferenceShellArrays(Key shell, int pointCount, const float* points, int faceListLength,
                          const int* faceList);
// Tells that the caller changed a shell's referenced arrays (an activity for call-backs).
void MarkShellChanged(Key shell);
// A grid of rows x columns points, given column by column: point (r, c) is
// points[3 * (c * rows + r)]; face (r, c) spans rows r, r + 1 and columns c, c + 1 and has
// the number c * (rows - 1) + r. The points are copied.
Key InsertMesh(int rows, int columns, const float* points);
Key InsertPolyline(int count, const float* points);
Key InsertLine(const Point& from, const Point& to);
Key InsertPolygon(int count, const float* points);
Key InsertMarker(const Point& at);
// Text in UTF-8; only printable ASCII has glyphs (other characters show as "?").
Key InsertText(const Point& at, std::string_view text);
Key InsertUnicodeText(const Point& at, std::u16string_view text);
// An RGB image (3 bytes a pixel, top row first) by reference, centred on `at`. Refused (-1,
// counted) when `bytes` is below width x height x 3. An image driver renders into it.
Key InsertImageByRef(const Point& at, int width, int height, uint8_t* rgb, size_t bytes);
// A cutting plane a x + b y + c z + d = 0 (object coordinates); it removes the side its normal
// (a, b, c) points to from all geometry of its window whose "cutting planes" visibility is on.
Key InsertCuttingPlane(double a, double b, double c, double d);
// Ink: consecutive points of one polyline in the open segment; `RestartInk` starts a new one.
void RestartInk();
Key InsertInk(const Point& at);

// Read-back. Each returns false for a key of another kind.
bool ShowShellSize(Key shell, int* pointCount, int* faceListLength);
bool ShowShell(Key shell, std::vector<float>* points, std::vector<int>* faceList);
bool ShowShellPoints(Key shell, int offset, int count, float* points);
int ShellFaceCount(Key shellOrMesh);
bool ShowMeshSize(Key mesh, int* rows, int* columns);
bool ShowMarker(Key marker, Point* at);
// The points of a line or polyline (3 floats each); false for other geometry.
bool ShowLinePoints(Key line, std::vector<float>* points);
bool ShowText(Key text, Point* at, std::string* utf8);
bool ShowCuttingPlane(Key plane, double coefficients[4]);
// The box around a segment's subtree (in that segment's object coordinates) or around one
// piece of geometry; false when there is nothing.
bool ComputeCircumscribingBox(Key key, Point* min, Point* max);

// Attributes of single faces, edges (vertex pairs, either order) and vertices of a shell or
// mesh. The local value wins over the segment's; the unset calls remove it.
void SetFaceVisibility(Key shell, int face, bool visible);
void UnsetFaceVisibility(Key shell, int face);
void SetFaceColor(Key shell, int face, Rgb color);
void SetFaceColorByIndex(Key shell, int face, double index);
void UnsetFaceColor(Key shell, int face);
void SetEdgeVisibility(Key shell, int a, int b, bool visible);
void UnsetEdgeVisibility(Key shell, int a, int b);
void SetEdgeColor(Key shell, int a, int b, Rgb color);
void SetEdgeColorByIndex(Key shell, int a, int b, double index);
void UnsetEdgeColor(Key shell, int a, int b);
void SetEdgeWeight(Key shell, int a, int b, double weight);
void UnsetEdgeWeight(Key shell, int a, int b);
// Vertex markers: "markers = on/off" of one vertex, its marker size and colour.
void SetVertexVisibility(Key shell, int vertex, bool visible);
void UnsetVertexVisibility(Key shell, int vertex);
void SetVertexMarkerSize(Key shell, int vertex, double size);
void UnsetVertexMarkerSize(Key shell, int vertex);
void SetVertexColor(Key shell, int vertex, Rgb color);
void SetVertexColorByIndex(Key shell, int vertex, double index);
void UnsetVertexColor(Key shell, int vertex);
// Colour indices per vertex for the listed types ("faces, edges, markers"), for vertices
// offset .. offset + count - 1; the values are copied. Faces and edges use them while the net
// "color interpolation" or "color index interpolation" covers them, markers always.
void SetVertexColorsByFIndex(Key shell, std::string_view types, int offset, int count,
                             const float* indices);
void UnsetVertexColors(Key shell, std::string_view types);
// Net visibility of one entity: its own setting when it has one, else the net visibility of
// "faces" or "edges" where the shell is. For a vertex, "markers only" answers the vertex's
// own marker setting ("on" when it has none); "markers" also falls back to the segment's net
// "vertices".
bool ShowNetFaceVisibility(Key shell, int face);
bool ShowNetEdgeVisibility(Key shell, int a, int b);
bool ShowNetVertexVisibility(Key shell, int vertex, std::string_view component);

// --- Queries --------------------------------------------------------------------------------

// One picked piece of geometry. For a shell or mesh face: `face` and (a, b) the ends of its
// edge nearest the cursor, a the nearer one; for an edge or a line: (a, b) and face -1; for a
// vertex marker: a and b = -1. `window` is the pick point in local window coordinates,
// `world` the picked point on the geometry.
struct SelectionHit {
    Key key = -1;
    std::string type;
    int vertexA = -1, vertexB = -1, face = -1;
    Point window;
    Point world;
    Path path;
    double pixelDistance = 0;
};

// Picks at (x, y) in the local window coordinates of `start` (a driver or any segment below
// one; only geometry below `start` counts). `options` is a list like "v, selection
// proximity = 0.3, no related selection limit, visual selection = off, selection level =
// entity". Faces count where they cover the cursor; edges, lines and markers within the
// proximity (0.3 = 3 pixels). Only what shows counts (geometry hidden behind other geometry,
// or not selectable, does not), unless "visual selection = off". Hits come nearest first (then
// front first), one per piece of geometry; how many follow the first is the "related selection
// limit" (the option, else the net heuristic at `start`; 0 when neither says).
std::vector<SelectionHit> ComputeSelection(Key start, std::string_view options, double x, double y);
// Every piece of geometry visible inside the rectangle (local window coordinates of start).
std::vector<SelectionHit> ComputeSelectionByArea(Key start, std::string_view options, double left,
                                                 double right, double bottom, double top);

// Converts a point between "object", "world", "local window" (-1 to 1 across the segment's
// window; z is the depth from the camera's target plane) and "local pixels" (x to the right,
// y downwards, pixel centres at whole numbers) at `segment` or along `path`. False when the
// segment is not under a driver (for window units) or a matrix is singular.
bool ConvertCoordinates(Key segment, std::string_view from, const Point& in, std::string_view to,
                        Point* out);
bool ConvertCoordinatesAlong(const Path& path, std::string_view from, const Point& in,
                             std::string_view to, Point* out);
// "pixels" or "max pixels" of the driver of `segment` (of the most recently made driver when
// the segment has none), as "width, height"; "" for other items.
std::string ShowDeviceInfo(Key segment, std::string_view item);
// Makes `driver` the driver whose device answers `ShowDeviceInfo` for segments outside every
// driver (the views call it when they are made).
void SetCurrentDriver(Key driver);
// Sets the size in pixels of a view driver's window (image drivers take their image's size).
void SetDriverSize(Key driver, int width, int height);

// --- Matrix arithmetic ----------------------------------------------------------------------

Matrix IdentityMatrix();
// a x b: a applied first.
Matrix MatrixProduct(const Matrix& a, const Matrix& b);
bool InvertMatrix(const Matrix& m, Matrix* inverse);
Point TransformPoint(const Matrix& m, const Point& p);
void TransformPoints(const Matrix& m, int count, const float* in, float* out);
Matrix RotationMatrix(double xDegrees, double yDegrees, double zDegrees);
Matrix TranslationMatrix(double x, double y, double z);

// --- Updates and call-backs -----------------------------------------------------------------

// Bits of the activity flags a "segment activity change" call-back receives.
constexpr unsigned kActivityGeometry = 0x1;       // geometry inserted, edited or deleted below
constexpr unsigned kActivityAttributes = 0x2;     // an attribute changed below
constexpr unsigned kActivitySegments = 0x4;       // a segment created, moved or deleted below
constexpr unsigned kActivityPlacement = 0x200000; // a modelling matrix changed below

using ActivityCallback = std::function<void(Key segment, unsigned flags)>;
// Names a call-back for `SetCallback("segment activity change = <name>")`.
void DefineCallbackName(std::string_view name, ActivityCallback callback);

// Brings the displays up to date: first calls, once each, the activity call-backs of the
// segments below which something changed since the last update (with the changes' bits);
// then renders every image driver ("use window id") into its image at once. View windows are
// drawn only on request (`RenderSegment`).
void UpdateDisplay();
// Records an update control ("unset redraw", "redraw everything") for the segment at `path`.
void ControlUpdate(std::string_view path, std::string_view what);
// The recorded update controls as "path: what", oldest first.
const std::vector<std::string>& ControlUpdateLog();

// --- Pictures -------------------------------------------------------------------------------

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // 3 bytes a pixel, top row first
    Rgb At(int x, int y) const;
    const uint8_t* PixelAt(int x, int y) const { return &rgb[3 * (size_t(y) * width + x)]; }
};

// Renders the driver (or window) segment `segment` with its subtree at width x height pixels.
bool RenderSegment(Key segment, int width, int height, Image* image);
// Writes an image as PNG; false (and no file left behind) when the file cannot be written.
bool WritePngFile(const Image& image, const std::string& path);
// Writes an image as a 24-bit BMP (pixel bits at offset 54); false as for PNG.
bool WriteBmpFile(const Image& image, const std::string& path);

// Colour texts: a name from the colour table, or "(r=.. g=.. b=..)". False for text that is
// no colour (an unknown name gives grey and true, counted).
bool ParseColor(std::string_view text, Rgb* color);

} // namespace gfx
