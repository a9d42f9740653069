// The constraint folder pane `CFvConstraint` with its sub-pane of advanced constraints
// `CFvConstAdv`, and the load folder pane `CFvLoad`: buttons that add a feature of their kind
// to the active case, shown by the case's physics. They hold no feature data of their own.
#pragma once

#include "addin/features/fv_base.h"

// What a folder pane leaves out of the base: nothing to save, cancel or take from a sub-pane.
class CFvFolderButtons : public CFvBase {
  public:
    using CFvBase::CFvBase;
    void SaveData() override {}
    void CancelChanges() override {}
    void OnSemiModalOK(FeaLeaf*) override {}
};

// The constraint folder (template 2012).
class CFvConstraint : public CFvFolderButtons {
  public:
    static constexpr int kTemplate = 2012;
    CFvConstraint();
    void OnInitialUpdate() override;
    void UpdateControls() override { UpdatePhysicsGroups(); }
    // Each physics' buttons by its flag; "Velocity" for Stress in a Dynamic analysis only.
    void UpdatePhysicsGroups();
    // Opens the advanced constraints as a sub-pane of this folder.
    void OnAdvancedConstraints();
};

// The advanced constraints (template 2215): nodal stiffness, damping and mass, rigid rotation,
// tie/glue and contact; "Constraint Equation" stays hidden and does nothing.
class CFvConstAdv : public CFvFolderButtons {
  public:
    static constexpr int kTemplate = 2215;
    CFvConstAdv();
};

// The load folder (template 2011), with "Loads not needed" bound to the case's flag.
class CFvLoad : public CFvFolderButtons {
  public:
    static constexpr int kTemplate = 2011;
    CFvLoad();
    void OnInitialUpdate() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // The buttons by the physics, the dimension kind and the dielectric option.
    void UpdateControls() override;
    // The check's state becomes the case's flag; the folder marks follow.
    void OnLoadsNotNeeded();
};
