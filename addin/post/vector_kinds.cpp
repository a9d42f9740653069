// The vector result table (see vector_kinds.h).
#include "addin/post/vector_kinds.h"

#include "addin/viewer/resultfile.h"

namespace {

VectorKindRow g_Rows[kVectorKindCount] = {
    {"Velocity", 0, -1},         {"Heat Flux", 1, -1},  {"E Field", 2, -1},
    {"E Current", 3, -1},        {"E Displacement Field", 4, -1},
    {"Principal Stress", 5, -1}, {"Displacement", 6, -1}, {"Acceleration", 7, -1},
    {"User Components", 8, 0}};

const VectorKindRow* Row(int code) {
    for (const VectorKindRow& r : g_Rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

} // namespace

VectorKindRow* VectorKindTable() { return g_Rows; }

void RefreshVectorKindTable(bool dielectric) {
    const int* known = GetResultTables().wellKnown;
    g_Rows[0].firstComponent = known[kItemVelX];
    g_Rows[1].firstComponent = known[kItemTfluxX];
    g_Rows[2].firstComponent = known[kItemEintensityX];
    g_Rows[3].firstComponent = dielectric ? -1 : known[kItemCurrdensityX];
    g_Rows[4].firstComponent = dielectric ? known[kItemElecdispX] : -1;
    g_Rows[5].firstComponent = known[kItemSigXX];
    g_Rows[6].firstComponent = known[kItemDispX];
    g_Rows[7].firstComponent = known[kItemAccelX];
    g_Rows[8].firstComponent = 0;
}

bool VectorKindAvailable(int code) {
    const VectorKindRow* r = Row(code);
    return r && r->firstComponent >= 0;
}

int VectorKindComponent(int code) {
    if (VectorKindAvailable(code))
        return Row(code)->firstComponent;
    for (const VectorKindRow& r : g_Rows)
        if (r.firstComponent >= 0)
            return r.firstComponent;
    return -1;
}

std::string GetResultLabelText(int code) {
    if (VectorKindAvailable(code))
        return Row(code)->name;
    for (const VectorKindRow& r : g_Rows)
        if (r.firstComponent >= 0)
            return r.name;
    return "No Vector";
}
