// Element error estimation (for adaptive refinement and the error result item).
#pragma once

// Estimates the element errors of the current state before an output or a refinement.
void ElemEstimateErrors();
// 1 when the model asks for error estimation.
int ElemErrorEstimationOn();
// Place of the error item in a node's value record (-1 without error estimation).
int ElemErrorEntry();
// The model-wide largest error norm of the iteration: reset, raise, read.
void ElemResetLargestError();
void ElemRaiseLargestError(double value);
double ElemLargestError();
