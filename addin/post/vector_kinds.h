// The list of vector results the vector options offer: nine rows {name, code, first
// component}, the first component being the result item of the row's first keyword in the
// opened result file (the next two items are the other components), -1 when the file lacks it.
#pragma once

#include <string>

struct VectorKindRow {
    const char* name;
    int code;
    int firstComponent; // -1: not available
};

// The nine rows, in table order (codes 0 to 8).
VectorKindRow* VectorKindTable();
constexpr int kVectorKindCount = 9;

// Fills the first components from the result file's item names; rows 3 ("E Current") and 4
// ("E Displacement Field") follow the case's dielectric setting: only one of them is offered.
void RefreshVectorKindTable(bool dielectric);
// A row with this code exists and is available.
bool VectorKindAvailable(int code);
// The first component of the row with this code when available, else that of the first
// available row; -1 when none is available.
int VectorKindComponent(int code);
// The name of the row with this code when available, else that of the first available row;
// "No Vector" when none is available.
std::string GetResultLabelText(int code);
