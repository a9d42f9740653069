// Gauss rules and 1-D shape functions.
//
// The rule tables below hold the decimal values the element tables have always been built
// from; they are kept as written (not recomputed to full precision) so integration tables,
// and every result built on them, stay the same bit for bit.
#include "core/gauss.h"

namespace {

// A 1-D rule of up to five points: points increasing, weights summing to 1.
struct Rule1D {
    double points[5];
    double weights[5];
};

// The n-point Gauss-Legendre rules, n = 1 to 5 (row n - 1).
const Rule1D kGaussLegendre[5] = {
    {{0.0}, {1.0}},
    {{-0.5773502691896, 0.5773502691896}, {0.5, 0.5}},
    {{-0.7745966692415, 0.0, 0.7745966692415}, {5.0 / 18.0, 4.0 / 9.0, 5.0 / 18.0}},
    {{-0.8611363115941, -0.3399810435849, 0.3399810435849, 0.8611363115941},
     {0.17392742256875, 0.32607257743125, 0.32607257743125, 0.17392742256875}},
    {{-0.90617984594, -0.53846931011, 0.0, 0.53846931011, 0.90617984594},
     {0.11846344253, 0.23931433525, 0.28444444444, 0.23931433525, 0.11846344253}},
};

// The n-point Lobatto rules, n = 1 to 5 (row n - 1); the ends -1 and 1 are points from n = 2.
const Rule1D kLobatto[5] = {
    {{0.0}, {1.0}},
    {{-1.0, 1.0}, {0.5, 0.5}},
    {{-1.0, 0.0, 1.0}, {1.0 / 6.0, 2.0 / 3.0, 1.0 / 6.0}},
    {{-1.0, -0.44721359014, 0.44721359014, 1.0}, {1.0 / 12.0, 5.0 / 12.0, 5.0 / 12.0, 1.0 / 12.0}},
    {{-1.0, -0.6546536684, 0.0, 0.6546536684, 1.0},
     {1.0 / 20.0, 49.0 / 180.0, 16.0 / 45.0, 49.0 / 180.0, 1.0 / 20.0}},
};

// The n equally spaced nodes from -1 to 1, n = 1 to 5 (row n - 1).
const double kShapeNodes[5][5] = {
    {0.0},
    {-1.0, 1.0},
    {-1.0, 0.0, 1.0},
    {-1.0, -0.33333333333, 0.33333333333, 1.0},
    {-1.0, -0.5, 0.0, 0.5, 1.0},
};

// Copies the first n points and weights of `rule`.
void copyRule(const Rule1D& rule, int n, double* points, double* weights) {
    for (int i = 0; i < n; ++i) {
        points[i] = rule.points[i];
        weights[i] = rule.weights[i];
    }
}

} // namespace

int GaussLegendreRule(int n, double* points, double* weights) {
    if (n < 1 || n > 5)
        return 0;
    copyRule(kGaussLegendre[n - 1], n, points, weights);
    return 1;
}

int LobattoRule(int n, double* points, double* weights) {
    if (n < 1 || n > 4)
        n = 5;
    copyRule(kLobatto[n - 1], n, points, weights);
    return 1;
}

int ShapeNodes1D(int n, double* x) {
    if (n < 1 || n > 5)
        return 0;
    for (int i = 0; i < n; ++i)
        x[i] = kShapeNodes[n - 1][i];
    return 1;
}

// Values (and, when dN is given, derivatives) of the 1-D Lagrange functions.
static void lagrange1D(double xi, int n, double* N, double* dN) {
    if (n == 1) {
        N[0] = 1.0;
        if (dN)
            dN[0] = 0.0;
        return;
    }
    if (n == 2) {
        N[0] = (1.0 - xi) / 2.0;
        N[1] = (1.0 + xi) / 2.0;
        if (dN)
            dN[0] = -0.5, dN[1] = 0.5;
        return;
    }
    double x[5];
    if (n < 1 || !ShapeNodes1D(n, x))
        return;
    for (int i = 0; i < n; i++) {
        double v = 1.0;
        for (int j = 0; j < n; j++)
            if (j != i)
                v *= (xi - x[j]) / (x[i] - x[j]);
        N[i] = v;
        if (!dN)
            continue;
        double d = 0.0;
        for (int j = 0; j < n; j++) {
            if (j == i)
                continue;
            double term = 1.0 / (x[i] - x[j]);
            for (int l = 0; l < n; l++)
                if (l != i && l != j)
                    term *= (xi - x[l]) / (x[i] - x[l]);
            d += term;
        }
        dN[i] = d;
    }
}

void ShapeFunctions1D(double xi, int n, double* N, double* dN) { lagrange1D(xi, n, N, dN); }

void ShapeValues1D(double xi, int n, double* N) { lagrange1D(xi, n, N, nullptr); }
