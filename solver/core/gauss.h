// Gauss rules and 1-D shape functions: the one-dimensional quadrature rules on [-1, 1] and
// the Lagrange shape functions of equally spaced nodes that the element families take
// tensor products of.
//
// The weights of every rule sum to 1 (half the usual weights on [-1, 1]); callers that
// integrate over [-1, 1] double them. Points and weights are fixed decimal values, not the
// exact abscissae to full precision: rules integrate polynomials of their degree to about
// 1e-8.
#pragma once

// Fills the n-point Gauss-Legendre rule (points increasing) for n = 1 to 5 and returns 1;
// any other n returns 0 and writes nothing.
int GaussLegendreRule(int n, double* points, double* weights);
// Fills the n-point Lobatto rule (end points -1 and 1 included) for n = 1 to 4; any other
// n fills the 5-point rule. Always returns 1.
int LobattoRule(int n, double* points, double* weights);
// Fills the n equally spaced node positions from -1 to 1 for n = 1 to 5 and returns 1; any
// other n returns 0 and writes nothing.
int ShapeNodes1D(int n, double* x);
// N[i] and dN[i] = dN_i/dxi for i < n at xi, n = 1 to 5 (nothing is written for other n).
void ShapeFunctions1D(double xi, int n, double* N, double* dN);
// N[i] for i < n at xi, n = 1 to 5 (nothing is written for other n).
void ShapeValues1D(double xi, int n, double* N);
