// A reference to host geometry, the unit every feature's geometry list is made of.
#pragma once

#include <cstdint>

// kind: 0 and 1 a whole part, 2 a face, 4 an edge, 6 a vertex (odd kinds count as the even
// kind below them where references are grouped); id: the part's host item id; third: the
// face, edge or vertex id within the part (0 and not read for a whole part). Written as
// "%d,%d,%d" in the settings file.
struct GeoRef {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t third = 0;
    bool operator==(const GeoRef&) const = default;
};

// Reference kinds.
enum GeoRefKind { kRefPart = 0, kRefFace = 2, kRefEdge = 4, kRefVertex = 6 };
