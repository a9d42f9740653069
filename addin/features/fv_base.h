// The feature pane base as far as the host link's picks use it.
//
// MINIMAL FORM (until the feature panes are built): only the pick hooks of the pane base. A
// pane starts a pick, the host link calls it back while the pick runs and when it ends; here
// each hook records its call in the tree journal.
#pragma once

class CTabDial;

class CFvBase {
  public:
    virtual ~CFvBase() = default;

    // Pick kind: 0 geometry pick; 1 direction, 2 axis, 3 point pick.
    int pickKind = 0;

    // Starts a geometry pick into the pane's list: the pane becomes the pane window's
    // requesting pane with pick mode 0 and the host interactor starts with `mask` and `level`.
    // False when the pane window or the interactor cannot be had.
    bool BeginGeometryPick(int mask, int level);
    // Starts a point pick of kind 1, 2 or 3: the pane window's pick mode and requesting pane
    // are set and the interactor starts (mask 2, level 2 for kinds 1 and 2, level 7 for 3).
    bool BeginPointPick(int kind);
    // Ends a running point pick (`EndPick` with `cancel`), then `OnPickPoint`.
    void EndPointPick(bool cancel);

    // The host selection changed while this pane's geometry pick runs.
    virtual void OnPickSelectionChanged();
    // A point pick of this pane ended.
    virtual void OnPickPoint(bool cancelled);
};
