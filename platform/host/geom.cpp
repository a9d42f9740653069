// Placements: composition, inverse and the axis-angle turn.
#include "host/geom.h"

namespace host {

Affine Affine::After(const Affine& inner) const {
    Affine out;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double s = 0;
            for (int k = 0; k < 3; k++)
                s += r[3 * i + k] * inner.r[3 * k + j];
            out.r[3 * i + j] = s;
        }
    out.t = Apply(inner.t);
    return out;
}

Affine Affine::Inverse() const {
    Affine out;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out.r[3 * i + j] = r[3 * j + i];
    out.t = out.Rotate(t) * -1;
    return out;
}

bool Affine::IsIdentity() const {
    return r == Affine{}.r && t == Vec3{};
}

Affine Affine::TurnThenMove(const Vec3& axis, double degrees, const Vec3& move) {
    Affine out;
    out.t = move;
    Vec3 u = Normalized(axis);
    if (Length(u) == 0 || degrees == 0)
        return out;
    double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), C = 1 - c;
    out.r = {c + u.x * u.x * C,       u.x * u.y * C - u.z * s, u.x * u.z * C + u.y * s,
             u.y * u.x * C + u.z * s, c + u.y * u.y * C,       u.y * u.z * C - u.x * s,
             u.z * u.x * C - u.y * s, u.z * u.y * C + u.x * s, c + u.z * u.z * C};
    return out;
}

} // namespace host
