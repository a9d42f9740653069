// The vector display's state: the request and applied state the result document keeps, the
// segment keys, range and streamline settings the result view keeps, and the option record the
// vector dialogs pass. Plain data only, so that the document and view headers can hold it.
#pragma once

#include "addin/post/streamline.h"

#include <string>
#include <vector>

// Vector codes of the vector table that have a meaning of their own.
constexpr int kVectorVelocity = 0;
constexpr int kVectorPrincipalStress = 5;
constexpr int kVectorUserComponents = 8;

// The vector option record, in the order the dialogs fill it.
struct VectorOptions {
    int kind = 0;                   // code of the vector table
    int components[3] = {0, 1, 2};  // result items for user components
    int neglectThird = 0;           // user components: the third component is taken as 0
    int visibleOnly = 0;            // hide vectors on inner nodes
    float lengthFactor = 1.0f;      // "Scale (1=default)"
    int includeNonFluid = 1;        // streamlines also through non-fluid elements
    int colourMode = 0;             // 0 "Point", 1 "Max", 2 "Min"
    int seedMode = 0;               // 0 spacing, 1 selected nodes, 2 automatic
    int fullRange = 0;              // colour range from all nodes
    int unused = 0;                 // carried, never read
    double vmaxDivisor = 40.0;
    double spacingFactor = 3.0;     // reciprocal of the streamline density
};

// What one vector request names (code, type, components, 2-D flag).
struct VectorRequest {
    int code = 0;
    int type = 0; // 0 velocity, 1 three result components, 2 principal stress
    int components[3] = {0, 1, 2};
    bool twoD = false;
};

// Kept by the result document.
struct VectorFieldState {
    VectorRequest requested, applied;
    int step = -999;             // the step the array was computed for
    bool computed = false;       // the array exists
    std::vector<float> vectors;  // 4 per node: x, y, z, magnitude (signed for principal stress)
    float lengthFactor = 1.0f;
};

// Kept by the result view.
struct VectorViewState {
    long vectorSegment = 0;      // 0 none
    long streamlineSegment = 0;  // 0 none
    float minimum = 0, maximum = 0;
    bool visibleOnly = false;
    StreamlineSettings streamline;
    std::string unitLabel;
    double unitScale = 1, unitOffset = 0;
    std::string legendTitle;
};
