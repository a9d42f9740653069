// Shared set-up of the feature panes' tests: a millimetre scene of two STEP blocks side by side,
// a new case on it through "Add FEA" and its dialog, and the user-interface script words.
#pragma once

#include "addin/host/addin_support.h"

#include "addin/features/fv_panes.h"
#include "ui/driver.h"

#include <string>
#include <vector>

namespace featuretest {

inline std::string TwoBlocks() {
    return "unit mm\n" + support::PartLine(1, support::BlockStep(), "name A") +
           support::PartLine(2, support::BlockStep(), "name B move 20 0 0");
}

// Runs a line of the user-interface script words; the test fails when it does.
inline void Ui(const std::string& line) {
    auto status = ui::TheDriver().RunScriptLine(line);
    EXPECT_EQ(status, ui::Driver::Status::Ok) << line << ": " << ui::TheDriver().FailureText();
    support::AddinSession::Pump();
}

// A new analysis of `type` with the physics flags set before its default material exists.
inline CFeaTreeDlg* NewCase(support::AddinSession& s, int type = 0) {
    ui::TheDriver().QueueDialog(2207, [type](ui::Dialog& d) {
        d.CheckRadioButton(2110, 2114, 2110 + type);
        d.OnOK();
    });
    EXPECT_TRUE(s.session.RunCommand("Tollen.Cmd3").Ok());
    support::AddinSession::Pump();
    return GetActiveFeaTree();
}

inline std::string ItemText(CFeaTreeDlg* tree, const std::vector<std::string>& path) {
    ui::TreeItem item = tree->treeCtrl.FindItemByPath(path);
    return item ? tree->treeCtrl.GetItemText(item) : "(none)";
}

inline std::vector<std::string> ChildTexts(CFeaTreeDlg* tree,
                                           const std::vector<std::string>& path) {
    std::vector<std::string> texts;
    ui::TreeItem item = tree->treeCtrl.FindItemByPath(path);
    for (ui::TreeItem c = item ? tree->treeCtrl.GetChildItem(item) : 0; c;
         c = tree->treeCtrl.GetNextSiblingItem(c))
        texts.push_back(tree->treeCtrl.GetItemText(c));
    return texts;
}

} // namespace featuretest
