// The mesh settings dialogs: "Mesh Generation" (`CDlgMeshGen`) with its size slider and the
// reference size it is measured against, and "Advanced Mesh Options" (`CDlgMeshAdv`). Lengths
// are kept in metres and shown in the case's length unit.
#pragma once

#include "addin/meshing/mesh_context.h"
#include "ui/dialog.h"

#include <string>

// The slider (positions 0..40, the middle at the reference size `r`): the position of a mesh
// size, and the size of a position. r = 0 gives position 0.
int MeshSliderPosition(double meshSize, double r);
double MeshSizeOfSliderPosition(int position, double r);

// What the dialogs need of the current case.
struct MeshDialogCase {
    double unitLength = 1;     // metres per unit of the case's length unit
    std::string unitName = "m";
    bool twoD = false;         // a 2D analysis
    bool hasSolids = true;     // the case's model has a solid part
};

class CDlgMeshAdv : public ui::Dialog {
  public:
    CDlgMeshAdv() : ui::Dialog(2229) {}
    int processInfo = 1;
    int suppressSmall = 1;
    double smallFeatureSize = 0; // metres
    int smoothingLevel = 3;
    int smoothingType = 0;
    int surfaceSmoothing = 3;
    int secondOrder = 0;
    int projectToBoundary = 1;
    double unitFactor = 1; // units per metre
    std::string unitName;

    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    // "Set Defaults": the advanced values back to their defaults, shown.
    void OnSetDefaults();
};

class CDlgMeshGen : public ui::Dialog {
  public:
    explicit CDlgMeshGen(const MeshDialogCase& meshCase);

    CDlgMeshAdv advanced;
    double unitFactor = 1; // units per metre
    int savedKind = 0;
    int geometry = 2;
    int elementKind = 0;
    float meshSize = 0; // metres
    int globalCurvature = 0;
    float curvatureRatio = 0;
    float minRefineSize = 0; // metres
    float volumeSize = 0, surfaceSize = 0; // reference sizes, metres
    double referenceSize = 0;
    bool initialising = false;

    // The settings into the dialog (a stored element kind 3 shows as 1) and back.
    void SetParams(const MeshParams& params);
    void GetParams(MeshParams& params) const;

    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    // Refills the element kinds when the geometry went from or to solid; shows the reference.
    void FillMeshTypeList(int previousGeometry);
    void UpdateSlider();
    void OnMeshSizeChange();
    void OnGeometryRadio();
    void OnAdvancedOptions();
    void OnSaveOnly();
    // The advanced options that differ from their defaults ("default" when none does).
    std::string FormatAdvancedSummary() const;
    void ShowAdvancedSummary();
    // The corrections of the dialog's start, for a run that does not show it.
    void ApplyWithoutDialog();

  protected:
    void OnHScroll(unsigned code, int pos, ui::Window* bar) override;

  private:
    MeshDialogCase case_;
    bool exchangingSlider_ = false;
};
