// Helpers shared by the material-law files (not part of the materials' contract).
#pragma once

// Model data the material laws read, in one place so the laws stay plain arithmetic.
// Each is implemented over the model database and the property lookup (mat_model.cpp).

// The most values MatProperty copies: every `out` array holds this many.
constexpr int kMatPropertyCapacity = 16;
// Property record `db` of the material at the point values: copies the values (at most
// kMatPropertyCapacity) and their count and returns 1; returns 0 and leaves both untouched
// when the material has no such record.
int MatProperty(int db, int material, int element, const double* values, double* out, int* count);
// Non-zero when record `index` of database `db` exists (slot 0).
int MatHasRecord(int db, int index);
// The stored double values of record `index` of database `db` (slot 0) read directly, with
// their count; null and 0 when absent.
const double* MatRecordDoubles(int db, int index, int* length);
// The time increment of the step: first value of record 0 of database 244, slot 1; 0 when
// absent.
double MatStepIncrement();
// The first value of record 0 of database 291 (slot 0); 0 when absent.
double MatSmoothingFactor();
// The missing-record report of `db` at `index`, fatal (never returns).
[[noreturn]] void MatReportMissing(int db, int index);
