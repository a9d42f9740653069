// The result viewer as far as the host link uses it: the case's result view, which takes the
// result-view commands the host's commands and context menu send. The boundary-condition
// symbols and their size are in bc_symbols.h.
//
// MINIMAL FORM (until the result viewer is built): the result view records the commands it
// gets in the tree journal and keeps only its hide-inner-faces flag (toggled by command 43107).
#pragma once

class CFeaTreeDlg;

class CSVView {
  public:
    explicit CSVView(CFeaTreeDlg* tree) : tree_(tree) {}

    // Handles a result-view command (43090 to 43117) with its argument.
    void OnViewCommand(int id, int argument);
    // Whether the view hides the mesh's inner faces.
    bool HidesInnerFaces() const { return hideInnerFaces_; }

  private:
    CFeaTreeDlg* tree_; // lent: the owning case
    bool hideInnerFaces_ = false;
};

// The result-view command that toggles the inner faces.
constexpr int kViewToggleInnerFaces = 43107;


// Reads the viewer options and program preferences from the add-in's profile, each with its
// default when absent, then the result-unit defaults ("ResultUnits", "ResultFeaUnits"; a
// malformed "ResultUnits" keeps the rows as they are).
// MINIMAL FORM (until the result viewer is built): reads through the profile-value table
// directly; the tree's default-result-unit loader takes over the second half.
void LoadViewerOptions();
