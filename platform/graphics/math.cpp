// Matrix and camera arithmetic: row-vector matrices and the projection of one window.
#include "graphics/database.h"

#include <cmath>

namespace gfx {

double Dot(const Point& a, const Point& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point Cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point Sub(const Point& a, const Point& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point Add(const Point& a, const Point& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point Scale(const Point& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double Length(const Point& a) {
    return std::sqrt(Dot(a, a));
}
// A zero vector comes back as zero instead of being divided by its length. The ViewTransform
// constructor relies on this to detect an up vector that gives no sideways direction.
Point Normalise(const Point& a) {
    double l = Length(a);
    return l > 0 ? Scale(a, 1 / l) : Point{0, 0, 0};
}

Matrix IdentityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Entries are stored row by row and points multiply from the left, so the product applies a first
// and b second. Moving by (1, 0, 0) and then doubling sends the origin to (2, 0, 0); with the
// arguments swapped it lands at (1, 0, 0).
Matrix MatrixProduct(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[r * 4 + k] * b[k * 4 + c];
            m[r * 4 + c] = s;
        }
    return m;
}

// Gauss-Jordan elimination on m with the identity beside it: the row operations that turn the left
// half into the identity turn the right half into the inverse. Results are copied out only at the
// end, so inverse may point at m itself, and on false it is untouched.
bool InvertMatrix(const Matrix& m, Matrix* inverse) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[r * 4 + c];
            a[r][c + 4] = r == c ? 1 : 0;
        }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining entry of the column as pivot limits rounding error and
        // copes with a zero on the diagonal.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-300)
            return false;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // Copied first because the loop overwrites a[col][col] with 1 on its way through the row.
        double d = a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != col && a[r][col] != 0) {
                double f = a[r][col];
                for (int c = 0; c < 8; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            (*inverse)[r * 4 + c] = a[r][c + 4];
    return true;
}

Point TransformPoint(const Matrix& m, const Point& p) {
    double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    // A w of 0 has no finite image, so the coordinates are returned undivided.
    if (w != 1 && w != 0)
        return {x / w, y / w, z / w};
    return {x, y, z};
}

// Points are packed as x, y, z triples. Each is read whole before its result is stored, so in and
// out may be the same array.
void TransformPoints(const Matrix& m, int count, const float* in, float* out) {
    for (int i = 0; i < count; ++i) {
        Point p = TransformPoint(m, {in[3 * i], in[3 * i + 1], in[3 * i + 2]});
        out[3 * i] = float(p.x);
        out[3 * i + 1] = float(p.y);
        out[3 * i + 2] = float(p.z);
    }
}

// Turns about x first, then y, then z, each about the fixed axes. With zDegrees = 90 alone, (1, 0,
// 0) goes to (0, 1, 0).
Matrix RotationMatrix(double xDegrees, double yDegrees, double zDegrees) {
    const double kRad = 3.14159265358979323846 / 180;
    // In floating point the cosine of 90 degrees comes out near 6e-17; snapping it to 0 keeps
    // quarter turns free of such residue.
    auto exact = [](double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; };
    double cx = exact(std::cos(xDegrees * kRad)), sx = exact(std::sin(xDegrees * kRad));
    double cy = exact(std::cos(yDegrees * kRad)), sy = exact(std::sin(yDegrees * kRad));
    double cz = exact(std::cos(zDegrees * kRad)), sz = exact(std::sin(zDegrees * kRad));
    // Rows are the images of the x, y and z axes.
    Matrix rx = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    Matrix ry = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    Matrix rz = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return MatrixProduct(MatrixProduct(rx, ry), rz);
}

Matrix TranslationMatrix(double x, double y, double z) {
    Matrix m = IdentityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

const Camera& DefaultCamera() {
    static const Camera camera;
    return camera;
}

ViewTransform::ViewTransform(const Camera& camera, const Viewport& vp) : viewport(vp) {
    eye = camera.position;
    target = camera.target;
    Point d = Sub(target, eye);
    eyeDistance = Length(d);
    dir = eyeDistance > 0 ? Scale(d, 1 / eyeDistance) : Point{0, 0, -1};
    // With eye and target at the same point, a distance of 1 keeps the perspective divisions below
    // defined.
    if (eyeDistance <= 0)
        eyeDistance = 1;
    right = Normalise(Cross(dir, camera.up));
    if (Length(right) == 0) // the up vector along the view direction: any perpendicular
        right = Normalise(Cross(dir, std::fabs(dir.y) < 0.9 ? Point{0, 1, 0} : Point{1, 0, 0}));
    // Already of unit length, since right and dir are perpendicular unit vectors.
    up = Cross(right, dir);
    perspective = camera.projection == Projection::Perspective;
    double fw = camera.width > 0 ? camera.width : 2;
    double fh = camera.height > 0 ? camera.height : 2;
    if (camera.projection == Projection::Stretched) {
        halfWidth = fw / 2;
        halfHeight = fh / 2;
    } else {
        double aspect = vp.height > 0 ? vp.width / vp.height : 1;
        // The camera's field always fits whole, and the longer side of the viewport shows extra. A
        // 2 by 2 field in a 200 by 100 viewport gives halfHeight 1 and halfWidth 2.
        if (aspect > fw / fh) {
            halfHeight = fh / 2;
            halfWidth = halfHeight * aspect;
        } else {
            halfWidth = fw / 2;
            halfHeight = halfWidth / aspect;
        }
    }
}

// Window x and y run from -1 to 1 across the view, while z stays the unscaled depth beyond the
// target along dir. Perspective leaves the target plane at scale 1; with eyeDistance 10, a point
// 10 beyond it shrinks by 10 / 20 = 0.5.
bool ViewTransform::WorldToWindow(const Point& w, Point* out) const {
    Point q = Sub(w, target);
    double xv = Dot(q, right), yv = Dot(q, up), zv = Dot(q, dir);
    double s = 1;
    if (perspective) {
        // This is the depth measured from the eye. Points at or behind it cannot be projected, so
        // the call fails and leaves out unchanged.
        double denom = eyeDistance + zv;
        if (denom <= eyeDistance * 1e-6)
            return false;
        s = eyeDistance / denom;
    }
    *out = {xv * s / halfWidth, yv * s / halfHeight, zv};
    return true;
}

// Undoes WorldToWindow, which needs win.z to be the depth that call produced, because the
// perspective scale depends on it.
Point ViewTransform::WindowToWorld(const Point& win) const {
    double s = perspective ? (eyeDistance + win.z) / eyeDistance : 1;
    double xv = win.x * halfWidth * s, yv = win.y * halfHeight * s;
    return Add(Add(Add(target, Scale(right, xv)), Scale(up, yv)), Scale(dir, win.z));
}

// The ends -1 and 1 fall on the first and last pixel, hence width - 1, and y flips because pixel
// rows count downwards. With x0 = 0 and width 101, window x = 0 gives pixel 50.
Point ViewTransform::WindowToPixels(const Point& win) const {
    return {viewport.x0 + (win.x + 1) / 2 * (viewport.width - 1),
            viewport.y0 + (1 - win.y) / 2 * (viewport.height - 1), win.z};
}

Point ViewTransform::PixelsToWindow(const Point& px) const {
    // A viewport one pixel wide would otherwise divide by zero; its single column maps to -1.
    double w = viewport.width > 1 ? viewport.width - 1 : 1;
    double h = viewport.height > 1 ? viewport.height - 1 : 1;
    return {(px.x - viewport.x0) / w * 2 - 1, 1 - (px.y - viewport.y0) / h * 2, px.z};
}

} // namespace gfx
