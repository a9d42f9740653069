// MINIMAL element error estimate until the error-estimation work lands (that work replaces
// this file): no model asks for error estimation yet, so there is nothing to estimate.
#include "elements/errest.h"

#include <algorithm>
#include <atomic>

namespace {
double largestError = 0.0;
}

void ElemEstimateErrors() {}
int ElemErrorEstimationOn() { return 0; }
int ElemErrorEntry() { return -1; }
void ElemResetLargestError() { largestError = 0.0; }
void ElemRaiseLargestError(double value) { largestError = std::max(largestError, value); }
double ElemLargestError() { return largestError; }
