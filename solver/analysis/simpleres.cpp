// Simple-result reader: element text results back into field database 1.
//
// Tables owned: the item name table (up to 125 names of at most 59 characters, lower case,
// file order), the family table (start and count of rod, beam, shell), the total name count
// and the two item maxima. All in SimpleRes, reset by SimpleResResetFamilies and at the start
// of every read.
//
// Invariants: a record never holds more than 54 x T values plus its three trailer values (T
// the name count): an element line group that would exceed it is cut to that size. Names
// beyond the 125th are read and dropped (not counted), so T never exceeds the table.
//
// Two generations of the format: data version above 1.73 is line-oriented (an element head
// "index p q c" followed by p x q lines of c values); 1.73 and older is token-oriented, every
// point carrying T values.
#include "analysis/simpleres.h"

#include "analysis/entry.h"
#include "core/fdb.h"
#include "core/inp.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/runtime.h"
#include "core/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kMaxNames = 125;
constexpr int kNameSize = 60;
constexpr int kValuesPerName = 54;
constexpr int kPutMode = 0x40000109;
constexpr float kFormatSwitchVersion = 1.73f;

struct SimpleResState {
    char names[kMaxNames][kNameSize] = {};
    int start[kSimpleResFamilies] = {-1, -1, -1};
    int count[kSimpleResFamilies] = {0, 0, 0};
    int nameCount = 0;
    int itemMaximum = 0;
    int loadedItemMaximum = 0;
};
SimpleResState SimpleRes;

// Parses a whole token as a real; false when it is not one.
bool TokenReal(const char* token, double* value) {
    if (!token[0])
        return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(token, &end);
    return end && *end == 0 && errno != ERANGE;
}
bool TokenInt(const char* token, int* value) {
    if (!token[0])
        return false;
    char* end = nullptr;
    long v = std::strtol(token, &end, 0);
    if (!end || *end != 0 || v < -2147483647L || v > 2147483647L)
        return false;
    *value = static_cast<int>(v);
    return true;
}
bool NextReal(char* token, double* value) {
    return InpNextToken(token) > 0 && TokenReal(token, value);
}
bool NextInt(char* token, int* value) { return InpNextToken(token) > 0 && TokenInt(token, value); }

void PutRecord(int index, std::vector<double>& values, int used, int c, int q, int p) {
    values[used] = c;
    values[used + 1] = q;
    values[used + 2] = p;
    int count = used + 3;
    if (index >= 0)
        FdbAccessRecord(fdb_history, index, nullptr, values.data(), &count, 0, kPutMode);
}

// The header up to "time/step"; false on failure (its message printed).
bool ReadHeader(char* token, char* line) {
    int i = 0;
    for (;;) {
        if (InpNextToken(token) == InpEnd)
            return false;
        TxtToLower(token);
        if (std::strcmp(token, "data_version") == 0) {
            double v = 0;
            if (!NextReal(token, &v)) {
                MsgPrint("\nError! data_version read error");
                return false;
            }
            InpDataVersion = static_cast<float>(v);
            if (InpDataVersion > ProgramVersion)
                MsgPrint("Warning! The element result file format version is newer than the "
                         "program version!\nProgram may not work properly! Please update the "
                         "VESK code!\n");
            InpReadRestOfLine(line);
        } else if (std::strcmp(token, "data_title") == 0) {
            if (InpReadRestOfLine(line) <= 0) {
                MsgPrint("Error! data_title is too long, max 128 characters!\n");
                return false;
            }
        } else if (std::strcmp(token, "element_result") == 0) {
            i = 0;
        } else if (std::strcmp(token, "element_result_rod") == 0) {
            SimpleRes.start[SimpleResRod] = i;
        } else if (std::strcmp(token, "element_result_beam") == 0) {
            SimpleRes.start[SimpleResBeam] = i;
        } else if (std::strcmp(token, "element_result_shell") == 0) {
            SimpleRes.start[SimpleResShell] = i;
        } else if (std::strcmp(token, "time/step") == 0) {
            SimpleRes.nameCount = i;
            return true;
        } else if (i < kMaxNames) {
            TxtCopyN(SimpleRes.names[i], token, kNameSize - 1);
            ++i;
        }
    }
}

void SetFamilies() {
    const int T = SimpleRes.nameCount;
    int maximum = 0;
    if (InpDataVersion > kFormatSwitchVersion) {
        for (int f = 0; f < kSimpleResFamilies; ++f) {
            const int s = SimpleRes.start[f];
            if (s < 0)
                continue;
            int next = T;
            for (int g = f + 1; g < kSimpleResFamilies; ++g)
                if (SimpleRes.start[g] >= 0) {
                    next = SimpleRes.start[g];
                    break;
                }
            SimpleRes.count[f] = next - s;
            if (SimpleRes.count[f] > maximum)
                maximum = SimpleRes.count[f];
        }
    } else {
        SimpleRes.start[SimpleResShell] = 0;
        SimpleRes.count[SimpleResShell] = T;
        maximum = T;
    }
    SimpleRes.itemMaximum = maximum;
    SimpleRes.loadedItemMaximum = maximum;
}

void ReadLineFormat(char* token, char* line, std::vector<double>& values, int stride) {
    const int capacity = static_cast<int>(values.size()) - 3;
    double time = 0;
    NextReal(token, &time); // the first step's time is not kept
    InpReadRestOfLine(line);
    int o = 0;
    while (InpReadRestOfLine(line) > 0) {
        if (!line[0])
            continue;
        const char* at = TxtSkipSpaces(line);
        int element = 0;
        if (std::sscanf(at, "%i", &element) != 1) {
            char word[kInpTokenSize] = {};
            if (std::sscanf(at, "%1023s", word) == 1 && std::strcmp(word, "time/step") == 0) {
                o += stride;
                continue;
            }
            MsgPrint("output file format unknown...");
            continue;
        }
        int head[3] = {0, 0, 0}; // p, q, c
        for (int& h : head) {
            at = TxtSkipPast(at, ' ');
            if (std::sscanf(at, "%i", &h) != 1)
                h = 0;
            if (h < 0)
                h = 0;
        }
        const int p = head[0], q = head[1], c = head[2];
        int used = 0;
        for (int r = 0; r < p * q; ++r) {
            if (InpReadRestOfLine(line) <= 0)
                break;
            const char* v = TxtSkipSpaces(line);
            for (int k = 0; k < c; ++k) {
                double x = 0;
                if (std::sscanf(v, "%lg", &x) != 1)
                    x = 0;
                if (used < capacity)
                    values[used++] = x;
                v = TxtSkipPast(v, ' ');
            }
        }
        PutRecord(element + o, values, used, c, q, p);
    }
}

void ReadTokenFormat(char* token, std::vector<double>& values, int stride) {
    const int capacity = static_cast<int>(values.size()) - 3;
    const int T = SimpleRes.nameCount;
    double time = 0;
    NextReal(token, &time);
    int o = 0;
    while (InpNextToken(token) > 0) {
        TxtToLower(token);
        if (std::strcmp(token, "time/step") == 0) {
            o += stride;
            NextReal(token, &time);
            continue;
        }
        int element = 0, p = 0, q = 0;
        if (!TokenInt(token, &element) || !NextInt(token, &p) || !NextInt(token, &q))
            break;
        if (p < 0)
            p = 0;
        if (q < 0)
            q = 0;
        int used = 0;
        for (int k = 0; k < p * q * T; ++k) {
            double x = 0;
            NextReal(token, &x);
            if (used < capacity)
                values[used++] = x;
        }
        PutRecord(element + o, values, used, T, q, p);
    }
}

} // namespace

int ResReadSimpleResults() {
    if (EnvGetInt("VESK_SIMPLERESULT") > 0)
        return 0;
    InpOpenInputStream(ModelPath, 0);
    if (!InpIsOpen())
        return 0;
    std::vector<char> token(kInpTokenSize, 0), line(kInpTokenSize, 0);
    int result = 0;
    if (ReadHeader(token.data(), line.data())) {
        SetFamilies();
        const int T = SimpleRes.nameCount;
        std::vector<double> values(kValuesPerName * T + 3, 0.0);
        FdbFreeTable(fdb_history, 0);
        FdbCreateTable(fdb_history, 0, kValuesPerName * T + 3);
        const int stride = MdbLastIndex(db_elements, nullptr, 0) + 1;
        if (InpDataVersion > kFormatSwitchVersion)
            ReadLineFormat(token.data(), line.data(), values, stride);
        else
            ReadTokenFormat(token.data(), values, stride);
        result = 1;
    }
    InpCloseInputStream();
    if (result != 1)
        SimpleRes.loadedItemMaximum = 0;
    return result;
}

int SimpleResFamilyStart(int family) {
    return family >= 0 && family < kSimpleResFamilies ? SimpleRes.start[family] : -1;
}
int SimpleResFamilyCount(int family) {
    return family >= 0 && family < kSimpleResFamilies ? SimpleRes.count[family] : 0;
}
void SimpleResResetFamilies() {
    for (int f = 0; f < kSimpleResFamilies; ++f) {
        SimpleRes.start[f] = -1;
        SimpleRes.count[f] = 0;
    }
}
int SimpleResNameCount() { return SimpleRes.nameCount; }
int SimpleResItemMaximum() { return SimpleRes.itemMaximum; }
int SimpleResLoadedItemMaximum() { return SimpleRes.loadedItemMaximum; }
const char* SimpleResItemName(int index) {
    return index >= 0 && index < SimpleRes.nameCount ? SimpleRes.names[index] : nullptr;
}
