// Result units (see result_units.h). Nothing here keeps state: every answer comes from the
// model database's unit records, the unit table and the case's settings of the moment.
#include "addin/post/result_units.h"

#include "addin/host/unit_tables.h"
#include "addin/host/user_expr.h"
#include "addin/tree/tree.h"
#include "addin/tree/unit_convert.h"
#include "ui/controls.h"
#include "ui/msgbox.h"

#include "core/expr.h"
#include "core/mdb.h"
#include "core/mdb_keywords.h"
#include "core/text.h"
#include "core/unit.h"

#include <cstdio>
#include <strings.h>

namespace {

// The model record of each unit token; -1 for "A" (radians, scale 1).
struct TokenRecord {
    // The whole letter run has to equal this text, so "EA" is one token and never "E" followed by
    // "A".
    const char* token;
    // Two tokens may share a record: "T" and "TEMP" both read db_unit_temperature, yet only an
    // expression that is exactly "TEMP" gets an offset in GetResultUnitConversion.
    int database;
};
const TokenRecord kTokenRecords[] = {
    {"L", db_unit_length},         {"F", db_unit_force},
    {"M", db_unit_mass},           {"Q", db_unit_energy},
    {"S", db_unit_time},           {"V", db_unit_evoltage},
    {"EA", db_unit_ecurrent},      {"T", db_unit_temperature},
    {"TEMP", db_unit_temperature}, {"A", -1},
};

// Exact, case-sensitive search. Null means an unknown token, which the callers turn into "?" for
// text and into a failed conversion for numbers.
const TokenRecord* FindToken(const std::string& token) {
    for (const TokenRecord& t : kTokenRecords)
        if (token == t.token)
            return &t;
    return nullptr;
}

// The model's unit-name text of a database; "" without one.
std::string ModelUnitText(int database) {
    if (!MdbIsInitialized())
        return "";
    const wchar_t* wide = MdbGetTextW(database, 0);
    if (!wide)
        return "";
    std::string narrow;
    TxtWideToNarrow(wide, narrow);
    return narrow;
}

// The model's scale of a token; false when the model has no record.
bool ModelTokenScale(const TokenRecord& t, double* value) {
    // Tested before any database call, so "A" works without an open model and its -1 is never used
    // as a record number.
    if (t.database < 0) {
        *value = 1.0;
        return true;
    }
    if (!MdbIsInitialized() || !MdbHasRecord(t.database, 0, 0))
        return false;
    const double* record = MdbGetDoubles(t.database, 0, 0);
    if (!record)
        return false;
    *value = record[0];
    return true;
}

// Calls `token` for every run of A-Z and `other` for every other character.
template <class Token, class Other>
void ScanExpression(const std::string& expression, Token token, Other other) {
    // Collects the current token. "F/L^2" yields token F, then '/', token L, then '^' and '2'.
    // Adjacent letters form one token, so "FL" is looked up as a whole and not as F times L.
    std::string run;
    for (char c : expression) {
        if (c >= 'A' && c <= 'Z') {
            run += c;
            continue;
        }
        // The pending token goes out before the character that ended it, which keeps the output in
        // the order of the expression.
        if (!run.empty())
            token(run);
        run.clear();
        other(c);
    }
    // An expression may end in a token, as "F/L" does; without this last call the L would be lost.
    if (!run.empty())
        token(run);
}

// The one range check for unit codes. The three helpers below rely on the null to fall back to an
// empty name, scale 1 and offset 0, so a code outside the table leaves values unscaled.
const UnitTableRow* UnitRow(int code) {
    return code >= 0 && code < kUnitTableSize ? &g_UnitTable[code] : nullptr;
}
std::string UnitName(int code) {
    const UnitTableRow* row = UnitRow(code);
    return row ? row->name : "";
}
double UnitScale(int code) {
    const UnitTableRow* row = UnitRow(code);
    // A zero scale in the table also becomes 1, because the label builders divide by this result.
    return row && row->scale != 0 ? row->scale : 1.0;
}
double UnitOffset(int code) {
    const UnitTableRow* row = UnitRow(code);
    return row ? row->offset : 0.0;
}

} // namespace

std::string GetUnitTokenName(const std::string& token) {
    const TokenRecord* t = FindToken(token);
    if (!t)
        return "?";
    // Angles have no model record, so their text is fixed here, matching the scale of 1 in
    // ModelTokenScale.
    if (t->database < 0)
        return "rad";
    return ModelUnitText(t->database);
}

std::string FormatUnitExpression(const std::string& expression) {
    std::string out;
    // The unit texts go into a separate string and are not scanned again, so an upper-case unit
    // name such as "N" is not mistaken for a token.
    ScanExpression(
        expression, [&](const std::string& run) { out += GetUnitTokenName(run); },
        [&](char c) { out += c; });
    return out;
}

std::string ResultItemUnitExpression(const std::string& itemName) {
    if (itemName.empty() || !MdbIsInitialized())
        return "";
    const int key = MdbLookupKeyword(itemName.c_str());
    if (key < 0)
        return "";
    const UnitDimension* list = UnitListOf(key);
    // The list and its first entry are both checked before use; further expressions in the list
    // are ignored.
    if (!list || list->count < 1 || !list->units || !list->units[0])
        return "";
    return list->units[0];
}

std::string GetResultUnitName(const std::string& itemName) {
    const std::string expression = ResultItemUnitExpression(itemName);
    return expression.empty() ? "" : FormatUnitExpression(expression);
}

int GetResultUnitConversion(const std::string& itemName, std::string* unit, double* scale,
                            double* offset) {
    *scale = 1.0;
    *offset = 0.0;
    // With no expression the function returns before writing `unit`, so the caller's string keeps
    // its old content. On later failures `unit` is already set, while scale and offset still hold
    // 1 and 0.
    const std::string expression = ResultItemUnitExpression(itemName);
    if (expression.empty())
        return 0;
    *unit = FormatUnitExpression(expression);
    // Only a plain temperature needs an offset. A compound such as "F/TEMP" goes on to the
    // evaluation below and gets a pure factor.
    if (expression == "TEMP") {
        const std::string& text = *unit;
        if (text == "K" || text == "k")
            return 1;
        if (text == "C" || text == "c") {
            *offset = 273.15;
            return 1;
        }
        // Fahrenheit to kelvin: 32 x 0.5556 + 255.3722 = 273.15.
        if (text == "F" || text == "f") {
            *scale = 0.5555555555555556;
            *offset = 255.3722222222222;
            return 1;
        }
        ui::AfxMessageBox(text + " not recognized as temperature.");
        return 0;
    }
    // Each token becomes its model scale in parentheses, so the evaluator sees numbers only
    // and no named value of another binding is touched.
    std::string numeric;
    // The callback cannot stop the scan, so it records the failure here and the half-built text is
    // dropped afterwards.
    bool missing = false;
    ScanExpression(
        expression,
        [&](const std::string& run) {
            const TokenRecord* t = FindToken(run);
            double value = 0;
            if (!t || !ModelTokenScale(*t, &value)) {
                missing = true;
                return;
            }
            char text[64];
            // 17 significant digits carry a double through text without loss. With F = 1 and L =
            // 0.001, "F/L^2" becomes "(1)/(0.001)^2" and evaluates to about 1e6.
            std::snprintf(text, sizeof text, "(%.17g)", value);
            numeric += text;
        },
        [&](char c) { numeric += c; });
    if (missing)
        return 0;
    double result = 0;
    // A return of 0 counts as success here; with anything else the scale stays 1.
    if (ExprEvaluate(numeric.c_str(), &result, nullptr) != 0)
        return 0;
    *scale = result;
    return 1;
}

// Powers by unit kind: kinds 0 .. 22 as the unit labels need them, kind 23 (vorticity, whose
// unit is "/s" already) without further powers.
const UnitKindPowers g_UnitKindPowers[kUnitKindPowerCount] = {
    {0, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}, {0, 2}, {0, 0}, {0, -1}, {0, 0}, {0, 2}, {0, 0},
    {0, 0}, {0, 1}, {0, 2}, {0, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 1},  {0, 1}, {0, 1}, {0, 0},
};

double ScaleAndOffset(double value, double scale, double offset) {
    // With an offset, every operand and the product are rounded to float before the sum, so the
    // result can differ in the last digits from the 8-byte formula. Merging the two branches would
    // change displayed values.
    if (offset != 0.0)
        return double(float(float(value) * float(scale)) + float(offset));
    return value * scale + offset;
}

void BuildQuantityUnitLabel(const CFeaTreeDlg& tree, const ResultQuantity& row, std::string* label,
                            double* scale, double* offset) {
    const int kind = row.resultClass;
    // The power table and the case's unit settings have separate sizes, so each index is checked
    // against its own limit.
    const bool inTable = kind >= 0 && kind < kUnitKindPowerCount;
    const ResultUnitDefault entry =
        kind >= 0 && kind < kResultUnitRows ? tree.settings.resultUnits[kind] : ResultUnitDefault{};
    const int u = entry.unit, v = entry.perLengthUnit;
    *label = UnitName(u);
    // `d` is the size of one displayed unit in base units and `e` its offset; the per-length part
    // below changes `d` before both are inverted at the end.
    double d = UnitScale(u);
    const double e = UnitOffset(u);
    const UnitKindPowers powers = inTable ? g_UnitKindPowers[kind] : UnitKindPowers{0, 0};
    // Time powers change the label only: the unit is always per second, so `d` needs no factor.
    if (powers.time == 1)
        *label += "/s";
    else if (powers.time == 2)
        *label += "/s^2";
    // `m` is the per-length unit's scale raised to the power's absolute value. For power 2 with
    // unit scale 1 and length scale 0.001, d = 1 / 0.000001 = 1e6, so the final scale is 1e-6.
    // Power -1 means "times length" and multiplies instead. The last branch writes "^2" for
    // whatever is left, so a new power in the table needs its own branch.
    if (powers.length != 0) {
        double m = 1.0;
        for (int i = 0; i < (powers.length < 0 ? -powers.length : powers.length); ++i)
            m *= UnitScale(v);
        if (powers.length == -1) {
            *label += " " + UnitName(v);
            d *= m;
        } else if (powers.length == 1) {
            *label += "/" + UnitName(v);
            d /= m;
        } else {
            *label += "/" + UnitName(v) + "^2";
            d /= m;
        }
    }
    *scale = 1.0 / d;
    *offset = -(e / d);
}

void BuildResultUnitLabel(const std::string& name, const CFeaTreeDlg* tree, std::string* label,
                          double* scale, double* offset) {
    *scale = 1.0;
    *offset = 0.0;
    label->clear();
    // 1. FEA units, or no case to ask: the item's own unit.
    if (!tree || tree->settings.resultUnitSystem) {
        *label = GetResultUnitName(name);
        return;
    }
    // 2. Base conversion of the model's unit.
    double b = 1.0, c = 0.0;
    // From here on, base value = stored x b + c. With siKelvin set the stored values are taken as
    // base values already, so b = 1 and c = 0.
    if (!tree->siKelvin) {
        std::string ignored;
        if (!GetResultUnitConversion(name, &ignored, &b, &c)) {
            b = 1.0;
            c = 0.0;
        }
    }
    // 3. Unknown quantities show unconverted.
    const ResultQuantity* row = FindResultQuantity(name);
    // The label is the model's own unit text, so `b` and `c` are deliberately not applied: scale
    // and offset keep 1 and 0.
    if (!row) {
        *label = GetResultUnitName(name);
        if (label->empty())
            *label = "SI units";
        return;
    }
    // 4. A custom unit for the row's unit kind.
    const int kind = row->resultClass;
    if (kind >= 0 && kind < kResultUnitRows && tree->settings.resultUnits[kind].stored) {
        double k = 1.0, h = 0.0;
        BuildQuantityUnitLabel(*tree, *row, label, &k, &h);
        // Chains both steps: (stored x b + c) x k + h. For a Celsius model shown in Fahrenheit, b
        // = 1, c = 273.15, k = 1.8 and h = -459.67, which gives scale 1.8 and offset 491.67 -
        // 459.67 = 32.
        if (c != 0.0 || h != 0.0)
            *offset = c * k + h;
        *scale = b * k;
        return;
    }
    // 5. The case's units by quantity family.
    const int L = tree->settings.lengthUnit, T = tree->settings.secondUnit;
    char text[160];
    switch (row->kind) {
    // Converts to base units, then divides by the size of the chosen length unit: b = 0.001 shown
    // in a unit of scale 0.0254 gives about 0.03937.
    case 1:
        *label = UnitName(L);
        *scale = b / UnitScale(L);
        return;
    case 19:
        *label = UnitName(L) + "/sec";
        *scale = b / UnitScale(L);
        return;
    case 20:
        *label = UnitName(L) + "/sec^2";
        *scale = b / UnitScale(L);
        return;
    // Solves base = displayed x scale + offset for the displayed value, so the model's offset `c`
    // is added and the chosen unit's own offset is taken off, both divided by its scale.
    case 8:
        *label = UnitName(T);
        *scale = b / UnitScale(T);
        *offset = c / UnitScale(T) - UnitOffset(T) / UnitScale(T);
        return;
    case 21:
        // The setting picks the wording only; both variants share the scale below.
        std::snprintf(text, sizeof text,
                      tree->settings.dielectric ? "Coulombs/(%s)^2" : "Amps/(%s)^2",
                      UnitName(L).c_str());
        *label = text;
        *scale = UnitScale(L) * b * UnitScale(L);
        return;
    case 23:
        std::snprintf(text, sizeof text, "Volts/%s", UnitName(L).c_str());
        *label = text;
        *scale = UnitScale(L) * b;
        return;
    default:
        break;
    }
    // The remaining families take their unit from the quantity's own row, by the case's unit
    // system, and not from the case's length or temperature choice.
    const int u = tree->IsMetricUnits() ? row->siUnit : row->usUnit;
    *label = UnitName(u);
    *scale = b / UnitScale(u);
    *offset = -(*scale * UnitOffset(u));
    // Per-length quantities: the chosen length unit joins the label after "/" and multiplies the
    // scale. This test uses resultClass, the next one row->kind.
    if (kind == 20 || kind == 21 || kind == 22) {
        *scale *= UnitScale(L);
        *label += "/" + UnitName(L);
    }
    // The opposite case, a unit times a length, so the scale is divided and the name follows after
    // a space.
    if (row->kind == 24) {
        *scale /= UnitScale(L);
        *label += " " + UnitName(L);
    }
}

void ResultUnitLabelById(int item, const CFeaTreeDlg* tree, std::string* label, double* scale,
                         double* offset) {
    BuildResultUnitLabel(ResultItemName(item), tree, label, scale, offset);
}

std::string GetResultUnitByCode(int item) {
    return GetResultQuantityLongLabel(ResultItemName(item));
}

int FillResultComponentCombo(ui::ComboBox& combo, int current,
                             const std::vector<std::string>* preferred, const CFeaTreeDlg* tree) {
    combo.ResetContent();
    const int count = ResultItemCount();
    auto add = [&](int item) {
        std::string label;
        double scale = 1, offset = 0;
        ResultUnitLabelById(item, tree, &label, &scale, &offset);
        std::string text = GetResultQuantityLabel(ResultItemName(item));
        if (!label.empty())
            text += " (" + label + ")";
        const int at = combo.AddString(text);
        // The item number travels with the entry, because with a preferred list an entry's
        // position no longer equals its item number.
        combo.SetItemData(at, uintptr_t(item));
    };
    int select = -1;
    if (!preferred) {
        for (int item = 0; item < count; ++item)
            add(item);
        if (count > 0)
            select = current >= 0 && current < count ? current : 0;
    } else {
        for (const std::string& name : *preferred)
            for (int item = 0; item < count; ++item)
                if (strcasecmp(ResultItemName(item).c_str(), name.c_str()) == 0) {
                    // The count before the insertion is the index the new entry will get, which
                    // holds as long as the combo appends at the end.
                    if (item == current)
                        select = combo.GetCount();
                    add(item);
                    // Each preferred name adds at most one entry, the first item that matches;
                    // names without a match are skipped silently.
                    break;
                }
        if (select < 0 && combo.GetCount() > 0)
            select = 0;
    }
    // Nothing was listed. The 0 returned here is also a valid item number, so callers cannot tell
    // an empty combo from item 0 by the result alone.
    if (select < 0)
        return 0;
    combo.SetCurSel(select);
    // Read back from the combo, so the result is an item number, not a position. It differs from
    // `current` when that item was not listed.
    return GetComboSelData(combo);
}

int GetComboSelData(const ui::ComboBox& combo) {
    const int at = combo.GetCurSel();
    return at >= 0 ? int(combo.GetItemData(at)) : 0;
}
