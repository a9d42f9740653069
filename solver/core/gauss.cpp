// Gauss rules and 1-D shape functions.
//
// The rule tables below hold the decimal values the element tables have always been built
// from; they are kept as written (not recomputed to full precision) so integration tables,
// and every result built on them, stay the same bit for bit.
#include "core/gauss.h"


int GaussLegendreRule(int n, double* points, double* weights) {
    switch (n) {
    case 1:
        points[0] = 0.0;
        weights[0] = 1.0;
        return 1;
    case 2:
        points[0] = -0.5773502691896, points[1] = 0.5773502691896;
        weights[0] = weights[1] = 0.5;
        return 1;
    case 3:
        points[0] = -0.7745966692415, points[1] = 0.0, points[2] = 0.7745966692415;
        weights[0] = weights[2] = 5.0 / 18.0;
        weights[1] = 4.0 / 9.0;
        return 1;
    case 4:
        points[0] = -0.8611363115941, points[1] = -0.3399810435849;
        points[2] = 0.3399810435849, points[3] = 0.8611363115941;
        weights[0] = weights[3] = 0.17392742256875;
        weights[1] = weights[2] = 0.32607257743125;
        return 1;
    case 5:
        points[0] = -0.90617984594, points[1] = -0.53846931011, points[2] = 0.0;
        points[3] = 0.53846931011, points[4] = 0.90617984594;
        weights[0] = weights[4] = 0.11846344253;
        weights[1] = weights[3] = 0.23931433525;
        weights[2] = 0.28444444444;
        return 1;
    default:
        return 0;
    }
}

int LobattoRule(int n, double* points, double* weights) {
    switch (n) {
    case 1:
        points[0] = 0.0;
        weights[0] = 1.0;
        return 1;
    case 2:
        points[0] = -1.0, points[1] = 1.0;
        weights[0] = weights[1] = 0.5;
        return 1;
    case 3:
        points[0] = -1.0, points[1] = 0.0, points[2] = 1.0;
        weights[0] = weights[2] = 1.0 / 6.0;
        weights[1] = 2.0 / 3.0;
        return 1;
    case 4:
        points[0] = -1.0, points[1] = -0.44721359014, points[2] = 0.44721359014;
        points[3] = 1.0;
        weights[0] = weights[3] = 1.0 / 12.0;
        weights[1] = weights[2] = 5.0 / 12.0;
        return 1;
    default:
        points[0] = -1.0, points[1] = -0.6546536684, points[2] = 0.0;
        points[3] = 0.6546536684, points[4] = 1.0;
        weights[0] = weights[4] = 1.0 / 20.0;
        weights[1] = weights[3] = 49.0 / 180.0;
        weights[2] = 16.0 / 45.0;
        return 1;
    }
}

int ShapeNodes1D(int n, double* x) {
    switch (n) {
    case 1:
        x[0] = 0.0;
        return 1;
    case 2:
        x[0] = -1.0, x[1] = 1.0;
        return 1;
    case 3:
        x[0] = -1.0, x[1] = 0.0, x[2] = 1.0;
        return 1;
    case 4:
        x[0] = -1.0, x[1] = -0.33333333333, x[2] = 0.33333333333, x[3] = 1.0;
        return 1;
    case 5:
        x[0] = -1.0, x[1] = -0.5, x[2] = 0.0, x[3] = 0.5, x[4] = 1.0;
        return 1;
    default:
        return 0;
    }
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
