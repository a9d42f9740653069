// The binary result files ".oub" and ".eib" as both the solver and the add-in know them: the
// sizes and markers of the format, and the reading side that loads a file into the model
// database (used by the add-in's report and result displays; the solver writes these files
// but never reads them back).
//
// Binary layout (little-endian): a 92-byte header, the NUL-terminated item names, then step
// records. A step record is a 56-byte step header (marker 0xCEFACEFA), a node block of one
// record of floats per node index, and for the nodal file an element block and, with a
// failure property, the coordinate and connectivity blocks. The writer appends a record
// with end offset 0 in its header and rewrites the header with its offsets afterwards: a
// reader counts only steps whose end offset is set.
#pragma once

#include <cstdint>

// Header and record sizes of the binary format.
constexpr int32_t kResHeaderWord = 0x00EF005C; // low 16 bits: the header size 92
constexpr int kResHeaderSize = 92;
constexpr int32_t kResDataVersion = 690;
constexpr int32_t kResReleaseStamp = 20151101;
constexpr int kResStepHeaderSize = 56;
constexpr int kResElementHeaderSize = 12;
constexpr int kResCoordinateSize = 16;
constexpr int kResConnectivityHeaderSize = 16;
constexpr uint32_t kResStepMarker = 0xCEFACEFAu;

// Reading side -----------------------------------------------------------------------------
// The file is opened read-only; every count and offset is checked against the header and the
// file size, and a damaged file is never read past its end.

// The header of a binary result file, as read.
struct ResFileHeader {
    int32_t headerWord = 0;
    char created[32] = {};
    int32_t dataVersion = 0, releaseStamp = 0, analysisType = 0, runFlags = 0;
    int32_t stepHeaderSize = 0, elementHeaderSize = 0, coordinateSize = 0,
            connectivityHeaderSize = 0;
    int32_t dataOffset = 0, nodeRecordLength = 0;
    int32_t rodCount = 0, beamCount = 0, shellCount = 0, reserved = 0;
};

// Reads the binary result file at ModelPath: the header and names into the item tables, the
// time of every complete step into database 213 (record = step number) and the node values
// into field database 4 (record = step x (last node + 1) + node, without the presence flag).
// Returns 1 when the header was read and every complete step loaded (a step still being
// written or cut short ends the reading); 0 when the file cannot be opened, the header or
// names are damaged, a node block cannot be reached, or a step's last node index differs
// from the loaded model's (database 1). Reports nothing.
int ResReadBinaryHeader();
// The header of the last ResReadBinaryHeader.
const ResFileHeader& ResReadHeader();
// Node item count and the number of steps read plus 1, of the last read.
int ResReadNodeItemCount();
int ResReadStepCount();
// Index of the first node item name equal to `name` (case-sensitive), -1 when none.
int ResFindNodeItem(const char* name);
// The node item name at index, null outside 0..count-1.
const char* ResNodeItemName(int index);
// The element item name at index, null outside the element names read.
const char* ResElementItemName(int index);
// Clears the reading side's tables (header, names, step count).
void ResReadReset();
