// Element property lookup: the values of a material property at one integration point,
// scaled by the multipliers the model attaches to it (functions of time or frequency, of the
// equivalent stress or strain, or of any node variable such as temperature).
//
// Reads the model database only and keeps no state between calls: safe on any number of
// task threads while the model database is not being changed.
#pragma once

// Copies the values of property record `material` of database `db` into outValues, applies
// its multipliers with the point's node-variable values `pointValues` (NVT values in the
// order of the node variable list, database 221), sets *outCount to the number of property
// values (a trailing multiplier reference excluded) and returns 1. Returns 0 with outValues
// and *outCount untouched when the record does not exist. `element` is not used. outValues
// must hold the record's length. A multiplier whose variable cannot be evaluated, a
// piecewise-linear table whose abscissae do not increase, a table whose value count does not
// fit its record and a multiplier chain that returns to an earlier multiplier stop the run
// through the missing-record report of database 68 or 69.
int ElemLookupProperty(int db, int material, int element, const double* pointValues,
                       double* outValues, int* outCount);
// The multiplier reference of a property record (its last value truncated to an integer)
// when the record exists, the database has HasMultiplier 1 and the record reaches the
// database's RecordSize; 0 otherwise.
int ElemPropertyMultiplierRef(int db, int material);
// The first value of property `db` of the material at the point (through ElemLookupProperty),
// `fallback` when the material has no record; *found, when given, tells which. Safe on task
// threads (each has its own buffer).
double ElemPropertyAt(int db, int material, int element, const double* pointValues,
                      double fallback, bool* found = nullptr);
// The same at an integration point of a kernel (its material, element and point values).
struct ElemPointInput;
double ElemPropertyAt(int db, const ElemPointInput& in, double fallback, bool* found = nullptr);
