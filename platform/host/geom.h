// Small geometry values of the host: points and directions in space, and placements (a
// rotation followed by a move) that take a part's own coordinates to its scene's.
#pragma once

#include <array>
#include <cmath>

namespace host {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vec3&) const = default;
};
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }
// `a` scaled to length 1; `a` itself when its length is 0.
inline Vec3 Normalized(const Vec3& a) {
    double l = Length(a);
    return l > 0 ? a * (1 / l) : a;
}

// x' = R x + t.
struct Affine {
    std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1}; // row-major rotation
    Vec3 t;

    Vec3 Apply(const Vec3& p) const { return Rotate(p) + t; }
    Vec3 Rotate(const Vec3& d) const {
        return {r[0] * d.x + r[1] * d.y + r[2] * d.z, r[3] * d.x + r[4] * d.y + r[5] * d.z,
                r[6] * d.x + r[7] * d.y + r[8] * d.z};
    }
    // This placement after `inner`: x -> this(inner(x)).
    Affine After(const Affine& inner) const;
    // The inverse (the rotation is orthonormal).
    Affine Inverse() const;
    bool IsIdentity() const;

    // A turn by `degrees` about `axis` (through the origin), then a move by `move`.
    static Affine TurnThenMove(const Vec3& axis, double degrees, const Vec3& move);
};

} // namespace host
