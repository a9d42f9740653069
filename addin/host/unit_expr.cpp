// Unit expressions and their binding to a case's unit system (see unit_expr.h).
//
// The tokens live as named variables of the solver core's evaluator (`VarSet`) from
// `OpenMathToken` to `CloseMathToken` (`VarFreeAll`). The evaluator reports its own failures
// through the core's message log; here that text is caught and shown in a box, since the add-in
// has no solver window.
#include "addin/host/unit_expr.h"

#include "addin/host/unit_system.h"
#include "core/expr.h"
#include "core/mdb.h"
#include "core/msg.h"
#include "core/unit.h"
#include "ui/msgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const MathToken g_MathTokens[kMathTokenCount] = {
    {"L", kSlotLength},      {"F", kSlotForce},     {"M", kSlotMass},
    {"Q", kSlotEnergy},      {"S", kSlotTime},      {"T", kSlotTemperature},
    {"V", kSlotPotential},   {"EA", kSlotCurrent},  {"TEMP", kSlotTemperature},
    {"A", -1},
};

std::string g_TemperatureUnitSymbol = "K";

namespace {

bool g_TokensOpen = false;

// Variable names longer than this are cut (the evaluator holds up to 31 characters).
constexpr size_t kMaxTokenName = 20;

// Evaluates `expression` over the bound variables; a failure shows the evaluator's own text.
int evaluate(const char* expression, double* result) {
    char* text = nullptr;
    size_t length = 0;
    FILE* capture = open_memstream(&text, &length);
    FILE* saved = MsgLogFile;
    if (capture)
        MsgLogFile = capture;
    const int status = ExprEvaluate(expression, result, nullptr);
    MsgLogFile = saved;
    if (capture)
        std::fclose(capture);
    std::string message = text ? text : "";
    std::free(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (status != 0 && !message.empty())
        ui::AfxMessageBox(message, ui::MB_OK);
    return status;
}

} // namespace

void OpenMathToken(const UnitSystem& units) {
    if (g_TokensOpen) {
        ui::AfxMessageBox("Math Tokens already set", ui::MB_OK);
        return;
    }
    MdbRegisterKeywords();
    for (const MathToken& token : g_MathTokens) {
        const std::string name = std::string(token.name).substr(0, kMaxTokenName);
        VarSet(name.c_str(), token.slot < 0 ? 1.0 : units.scale[token.slot]);
    }
    g_TemperatureUnitSymbol = units.name[kSlotTemperature];
    g_TokensOpen = true;
}

void CloseMathToken() {
    if (!g_TokensOpen)
        return;
    VarFreeAll();
    g_TokensOpen = false;
}

bool MathTokensOpen() {
    return g_TokensOpen;
}

int UnitExprToScale(const char* expression, double* scale, double* offset) {
    if (std::strcmp(expression, "TEMP") == 0) {
        const char* symbol = g_TemperatureUnitSymbol.c_str();
        if (strcasecmp(symbol, "K") == 0) {
            *scale = 1.0;
            *offset = 0.0;
        } else if (strcasecmp(symbol, "C") == 0) {
            *scale = 1.0;
            *offset = 273.15;
        } else if (strcasecmp(symbol, "F") == 0) {
            *scale = 0.5555555555555556;
            *offset = 255.3722222222222; // 273.15 - 32 * 5 / 9: 68 F is 293.15 K exactly
        } else {
            ui::AfxMessageBox(g_TemperatureUnitSymbol + " not recognized as temperature.",
                              ui::MB_OK);
            return 0;
        }
        return 1;
    }
    if (!g_TokensOpen) {
        ui::AfxMessageBox("OpenMathToken should have been called", ui::MB_OK);
        return 0;
    }
    double result = 1.0;
    if (evaluate(expression, &result) != 0)
        return 0;
    *scale = result;
    return 1;
}

int KeywordUnitScale(int key, double* scale, double* offset) {
    *scale = 1.0;
    *offset = 0.0;
    const UnitDimension* list = UnitListOf(key);
    if (!list || list->count < 1 || !list->units[0] || !list->units[0][0])
        return 0;
    return UnitExprToScale(list->units[0], scale, offset);
}

MathTokenBinding::MathTokenBinding(const UnitSystem& units) : opened_(!MathTokensOpen()) {
    OpenMathToken(units); // an open binding stays, with its box
}

MathTokenBinding::~MathTokenBinding() {
    if (opened_)
        CloseMathToken();
}
