// The one-value prompt of the result view (template 135, "Deformation Scaling"): a title, a
// value and a read-only prompt text; the view uses it for its display sizes.
#pragma once

#include "ui/dialog.h"

#include <string>

class CDeformDlg : public ui::Dialog {
  public:
    explicit CDeformDlg(ui::Window* parent = nullptr) : ui::Dialog(135, parent) {}
    // A non-empty title replaces the caption; the value shows rounded to 7 significant digits,
    // the prompt in the read-only edit 2006.
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;

    std::string title;
    float value = 0;
    std::string prompt;
};
