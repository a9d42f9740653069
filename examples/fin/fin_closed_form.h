// The fin study's data and the closed-form temperature of a straight fin of uniform section
// with a convective tip, shared by the study's figures program and its test.
#pragma once

#include <cmath>

namespace fin {

// SI units; temperatures in degrees Celsius.
struct Study {
    double length = 0.100, width = 0.020, thickness = 0.002; // m
    double k = 167;        // W/(m K): "Aluminium 6061-T6" of the material library
    double h = 25;         // W/(m^2 K) on the sides and the tip
    double base = 100;     // C, held on the face x = 0
    double ambient = 20;   // C
};

// m = sqrt(h P / (k A)) with the perimeter P = 2 (w + t) and the section A = w t.
inline double M(const Study& s) {
    const double perimeter = 2 * (s.width + s.thickness), area = s.width * s.thickness;
    return std::sqrt(s.h * perimeter / (s.k * area));
}

// T(x) = T_inf + (T_b - T_inf) [cosh m(L - x) + (h / (m k)) sinh m(L - x)]
//                              / [cosh m L + (h / (m k)) sinh m L].
inline double Temperature(const Study& s, double x) {
    const double m = M(s), ratio = s.h / (m * s.k);
    const double numerator = std::cosh(m * (s.length - x)) + ratio * std::sinh(m * (s.length - x));
    const double denominator = std::cosh(m * s.length) + ratio * std::sinh(m * s.length);
    return s.ambient + (s.base - s.ambient) * numerator / denominator;
}

} // namespace fin
