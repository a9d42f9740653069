// The vector and streamline dialogs (see vector_dlg.h).
#include "addin/post/vector_dlg.h"

#include "addin/host/user_expr.h"
#include "addin/post/streamline.h"
#include "addin/post/vector_kinds.h"
#include "addin/viewer/number_format.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "ui/messages.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr double kSteepA = 105.55555555555556, kSteepB = 55.55555555555556;
constexpr double kFlatA = 55.55555555555556, kFlatB = 5.555555555555555;

} // namespace

int StreamlineSliderPosition(double x) {
    if (x == 0)
        x = 0.1;
    double p = 50;
    if (x < 1)
        p = kSteepA - kSteepB * x;
    else if (x > 1)
        p = kFlatA - kFlatB * x;
    if (!(p > 0))
        return 0;
    return p > 100 ? 100 : int(p);
}

double StreamlineSpacingOfPosition(int p) {
    if (p > 50)
        return (p - kSteepA) / -kSteepB;
    if (p < 50)
        return (p - kFlatA) / -kFlatB;
    return 1.0;
}

double StreamlineDensityOfSpacing(double spacingFactor) {
    if (spacingFactor == 0)
        spacingFactor = 1;
    return FormatSignificant(1 / spacingFactor, 4);
}

double StreamlineSpacingOfDensity(double density) {
    if (!(density > 0) || !std::isfinite(density))
        return 1.0;
    return 1 / density;
}

std::string StreamlineDensityLabel(int seedMode, double spacingFactor) {
    if (seedMode != 0)
        return "Streamlines start at selected nodes.";
    char text[64];
    std::snprintf(text, sizeof text, "Streamline Density: %g",
                  StreamlineDensityOfSpacing(spacingFactor));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Vector and streamline options

bool CVecStreamDlg::OnInitDialog() {
    RefreshVectorKindTable(ActiveCaseIsDielectric());
    codes_.clear();
    auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(2075));
    int selected = 0;
    for (int r = 0; r < kVectorKindCount; ++r) {
        const VectorKindRow& row = VectorKindTable()[r];
        if (row.firstComponent < 0)
            continue;
        if (row.code == options.kind)
            selected = int(codes_.size());
        codes_.push_back(row.code);
        if (combo)
            combo->AddString(row.name);
    }
    if (!codes_.empty()) {
        if (combo)
            combo->SetCurSel(selected);
        options.kind = codes_[size_t(selected)];
    }
    if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(2179))) {
        slider->SetRange(0, 100);
        slider->SetPageSize(10);
    }
    placeSlider();
    ui::Dialog::OnInitDialog();
    writeLabel();
    return true;
}

void CVecStreamDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(2435, options.lengthFactor);
    dx.Check(2014, options.visibleOnly);
    dx.Check(2305, options.includeNonFluid);
}

void CVecStreamDlg::writeLabel() {
    SetDlgItemText(2535, StreamlineDensityLabel(options.seedMode, options.spacingFactor));
}

void CVecStreamDlg::placeSlider() {
    if (auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(2179))) {
        slider->SetPos(StreamlineSliderPosition(options.spacingFactor));
        slider->EnableWindow(options.seedMode == 0);
    }
}

bool CVecStreamDlg::OnCommand(unsigned id, unsigned code) {
    if (id == 2075 && code == ui::CBN_SELCHANGE) {
        auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(2075));
        const int index = combo ? combo->GetCurSel() : -1;
        if (index >= 0 && index < int(codes_.size())) {
            options.kind = codes_[size_t(index)];
            if (options.kind == kVectorUserComponents && options.components[0] == 0 &&
                options.components[1] == 0 && options.components[2] == 0)
                openUserComponents();
        }
        return true;
    }
    if (id == 2436 && code == ui::BN_CLICKED) {
        openUserComponents();
        return true;
    }
    if (id == 2227 && code == ui::BN_CLICKED) {
        openAdvanced();
        return true;
    }
    return ui::Dialog::OnCommand(id, code);
}

void CVecStreamDlg::OnHScroll(unsigned code, int pos, ui::Window* bar) {
    auto* slider = dynamic_cast<ui::Slider*>(GetDlgItem(2179));
    if (!slider || bar != slider || code != ui::TB_THUMBPOSITION) {
        ui::Dialog::OnHScroll(code, pos, bar);
        return;
    }
    options.spacingFactor = StreamlineSpacingOfPosition(pos);
    writeLabel();
    UpdateData(true);
    options.spacingFactor = StreamlineSpacingOfPosition(slider->GetPos());
    if (view_ && view_->SetVectorOptions(options))
        StreamlineTrace(view_->Document());
}

void CVecStreamDlg::openUserComponents() {
    CUserVectorDlg dlg(view_ ? view_->Document() : nullptr, this);
    for (int k = 0; k < 3; ++k)
        dlg.components[k] = options.components[k];
    dlg.neglectThird = options.neglectThird;
    if (dlg.DoModal() != ui::IDOK)
        return;
    for (int k = 0; k < 3; ++k)
        options.components[k] = dlg.components[k];
    options.neglectThird = dlg.neglectThird;
}

void CVecStreamDlg::openAdvanced() {
    if (!UpdateData(true))
        return;
    CDlgStreamline dlg(view_, &options, this);
    dlg.density = StreamlineDensityOfSpacing(options.spacingFactor);
    dlg.vmaxDivisor = options.vmaxDivisor;
    dlg.seedMode = options.seedMode;
    dlg.colourMode = options.colourMode;
    dlg.fullRange = options.fullRange;
    if (dlg.DoModal() != ui::IDOK)
        return;
    options.vmaxDivisor = dlg.vmaxDivisor;
    options.seedMode = dlg.seedMode;
    options.colourMode = dlg.colourMode;
    options.fullRange = dlg.fullRange;
    options.spacingFactor = StreamlineSpacingOfDensity(dlg.density);
    placeSlider();
    writeLabel();
}

// ---------------------------------------------------------------------------------------------
// User components

bool CUserVectorDlg::OnInitDialog() {
    if (doc_ && doc_->modelLoaded) {
        const int count = ResultItemCount();
        const int ids[3] = {2075, 2076, 2102};
        for (int k = 0; k < 3; ++k) {
            auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(ids[k]));
            if (!combo)
                continue;
            combo->ResetContent();
            for (int item = 0; item < count; ++item)
                combo->AddString(ResultItemName(item));
            if (components[k] < 0 || components[k] >= count)
                components[k] = 0;
            combo->SetCurSel(count > 0 ? components[k] : -1);
        }
    }
    return ui::Dialog::OnInitDialog();
}

void CUserVectorDlg::DoDataExchange(ui::DataExchange& dx) { dx.Check(2014, neglectThird); }

bool CUserVectorDlg::OnCommand(unsigned id, unsigned code) {
    const int ids[3] = {2075, 2076, 2102};
    for (int k = 0; k < 3; ++k)
        if (int(id) == ids[k] && code == ui::CBN_SELCHANGE) {
            if (auto* combo = dynamic_cast<ui::ComboBox*>(GetDlgItem(ids[k])))
                components[k] = combo->GetCurSel();
            return true;
        }
    return ui::Dialog::OnCommand(id, code);
}

// ---------------------------------------------------------------------------------------------
// Advanced streamline options

void CDlgStreamline::DoDataExchange(ui::DataExchange& dx) {
    dx.Radio(2106, seedMode);
    dx.ComboIndex(2304, colourMode);
    dx.Check(2014, fullRange);
    dx.Text(2303, density);
    dx.Text(2197, vmaxDivisor);
}

bool CDlgStreamline::OnCommand(unsigned id, unsigned code) {
    if (id == 2158 && code == ui::BN_CLICKED) {
        updateStreamlines();
        return true;
    }
    return ui::Dialog::OnCommand(id, code);
}

void CDlgStreamline::updateStreamlines() {
    if (!UpdateData(true) || !view_)
        return;
    if (caller_)
        view_->SetVectorOptions(*caller_);
    StreamlineSettings& s = view_->vectorView.streamline;
    s.spacingFactor = StreamlineSpacingOfDensity(density);
    s.vmaxDivisor = vmaxDivisor;
    s.seedMode = seedMode;
    s.colourMode = colourMode;
    s.fullRange = fullRange;
    StreamlineTrace(view_->Document());
}
