// The integral inquiry's computation: a quantity integrated over picked element faces (or
// sides) or over the section of the single cutting plane, for the current step or every
// step, with the unit factors of the model and the case.
#pragma once

#include "addin/post/integral.h"

#include <string>
#include <utility>
#include <vector>

class CFeaTreeDlg;
class CSVDoc;

// One picked face: element number and its local face (or side) number.
using PickedFace = std::pair<int, int>;

// The inquiry's inputs and what it shows.
struct IntegralRequest {
    int quantity = 0;           // 0 .. 6 the fixed rows, 7 + k node item k
    bool cuttingPlane = false;  // integrate over the cutting plane's section
    double direction[3] = {1, 0, 0};
    bool history = false;       // every step: perStep gets one total per step
    double scale = 1, offset = 0; // display unit of a node item
};
struct IntegralResult {
    double integrated = 0, total = 0, perArea = 0;
    int faces = 0;
    std::vector<double> perStep;
};

// The length unit integrals are shown in: the case's custom "Integrate Length" unit when it
// holds one, else its length unit (meter without a case).
int IntegrationLengthUnit(const CFeaTreeDlg* tree);

// The unit factor of the fixed quantities from the model's unit records (1 for others).
double IntegralUnitFactor(int quantity);

// Computes the request over picked faces (`faces`: (element, local face or side) pairs) or
// the view's cutting plane. Node items beyond the file's items are user expressions,
// evaluated per node from its file values. False, with
// the message shown and the result zero, when nothing can be computed: 2016 no faces, 2017 a
// zero direction, the integrand's messages, 3426 without exactly one plane.
bool ComputeIntegral(CSVDoc* doc, const std::vector<PickedFace>& faces, IntegralRequest* request,
                     IntegralResult* result);
