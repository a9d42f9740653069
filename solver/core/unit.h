// Unit lists: per database number and keyword code, the unit expression of every value
// position of its records (for example "F/L^2", "Q/S/L^2/T^4", "1", "TEMP").
#pragma once

// One registered list; owned by the list table.
struct UnitDimension {
    int count;       // number of unit expressions
    char** units;    // count owned texts, one per value position
    double* scales;  // count scales (the catalogue uses 1.0 throughout)
};

// Registers a comma-separated list for a database number (0..304) or keyword code
// (0x40000000..0x40000151), replacing an earlier list of the key. Entries keep their
// trailing blanks; blanks after a comma are skipped. Any other key prints
// "cunit key outside range!" with the key and stores nothing.
void UnitRegister(int key, const char* list, double scale);
// The list of a database number or keyword code (the key may be negated); null for a key
// without a list or outside both ranges.
UnitDimension* UnitListOf(int key);
// Releases the list's texts, arrays and the record; null is allowed.
void UnitFreeList(UnitDimension* list);
// Releases every registered list.
void UnitFreeAll();
