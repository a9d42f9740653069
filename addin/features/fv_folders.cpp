// The constraint and load folder panes (see fv_folders.h).
#include "addin/features/fv_folders.h"

#include "addin/host/resource_dll.h"
#include "addin/tree/helpers.h"
#include "addin/tree/tree.h"
#include "ui/msgbox.h"

#include <functional>

namespace {

// Binds button `id` to an operation of the active case; nothing happens without one.
void bindAdd(CFvBase& pane, int id, std::function<void(CFeaTreeDlg&)> add) {
    // The case is looked up at the click and not when the button is bound, so the button acts on
    // whichever case is active then.
    pane.Map().Command(id, [add = std::move(add)] {
        if (CFeaTreeDlg* tree = GetActiveFeaTree())
            add(*tree);
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Constraint folder.

CFvConstraint::CFvConstraint() : CFvFolderButtons(kTemplate) {
    bindAdd(*this, 2025, [](CFeaTreeDlg& t) { t.AddFixPosition(); });
    bindAdd(*this, 2026, [](CFeaTreeDlg& t) { t.AddFixTemperature(); });
    // The argument tells the two velocity buttons apart: 0 for the one shown in dynamic stress
    // cases, 1 for the one in the fluid group.
    bindAdd(*this, 2148, [](CFeaTreeDlg& t) { t.AddFixVelocity(0); });
    bindAdd(*this, 2029, [](CFeaTreeDlg& t) { t.AddFixVelocity(1); });
    bindAdd(*this, 2030, [](CFeaTreeDlg& t) { t.AddInOutFlow(); });
    bindAdd(*this, 2027, [](CFeaTreeDlg& t) { t.AddFixVoltage(); });
    Map().Command(2149, [this] { OnAdvancedConstraints(); });
}

void CFvConstraint::OnInitialUpdate() {
    ui::FormView::OnInitialUpdate();
    UpdatePhysicsGroups();
}

void CFvConstraint::UpdatePhysicsGroups() {
    // Needs both window and tree, so a call made before the pane is attached has no effect.
    if (!IsWindow() || !tree)
        return;
    const AnalysisSettings& s = tree->settings;
    // Each list ends with 0 and is shown or hidden by its own physics flag. A case with several
    // kinds of physics shows several groups together.
    static const int stress[] = {2046, 2025, 0};
    static const int thermal[] = {2047, 2026, 0};
    static const int electric[] = {2048, 2027, 0};
    static const int fluid[] = {2049, 2029, 2030, 0};
    static const int velocity[] = {2148, 0};
    ShowDlgItems(*this, stress, s.stress != 0);
    ShowDlgItems(*this, thermal, s.thermal != 0);
    ShowDlgItems(*this, electric, s.electric != 0);
    ShowDlgItems(*this, fluid, s.fluid != 0);
    // This button needs stress and a dynamic analysis together, so it is kept out of the stress
    // list.
    ShowDlgItems(*this, velocity, s.stress != 0 && s.type == kDynamic);
}

void CFvConstraint::OnAdvancedConstraints() {
    if (!tree)
        return;
    std::string label = LoadAddinString(3222);
    // The tree receives a factory and not a finished pane. The new pane is activated only if
    // CreatePane reports success.
    if (tree->CreatePane([] { return new CFvConstAdv; }, label, this, CFvConstAdv::kTemplate))
        tree->ActivateCurrentPane();
}

CFvConstAdv::CFvConstAdv() : CFvFolderButtons(kTemplate) {
    bindAdd(*this, 2039, [](CFeaTreeDlg& t) { t.AddContact(); });
    bindAdd(*this, 2040, [](CFeaTreeDlg& t) { t.AddTieGlue(); });
    bindAdd(*this, 2019, [](CFeaTreeDlg& t) { t.AddFixRotate(); });
    bindAdd(*this, 2429, [](CFeaTreeDlg& t) { t.AddNodalSpring(1); });
    bindAdd(*this, 2430, [](CFeaTreeDlg& t) { t.AddNodalSpring(2); });
    bindAdd(*this, 2431, [](CFeaTreeDlg& t) { t.AddNodalSpring(3); });
    Map().Command(2018, [] {});
}

// ---------------------------------------------------------------------------------------------
// Load folder.

CFvLoad::CFvLoad() : CFvFolderButtons(kTemplate) {
    bindAdd(*this, 2007, [](CFeaTreeDlg& t) { t.AddForce(); });
    bindAdd(*this, 2008, [](CFeaTreeDlg& t) { t.AddForcePerLen(); });
    bindAdd(*this, 2009, [](CFeaTreeDlg& t) { t.AddPressure(); });
    bindAdd(*this, 2011, [](CFeaTreeDlg& t) { t.AddFluidPressure(); });
    bindAdd(*this, 2043, [](CFeaTreeDlg& t) { t.AddSurfaceHeat(); });
    bindAdd(*this, 2045, [](CFeaTreeDlg& t) { t.AddConvection(); });
    bindAdd(*this, 2010, [](CFeaTreeDlg& t) { t.AddRadiation(); });
    // Ids 2029 and 2030 also occur in the constraint folder with other operations. That works
    // because each pane has its own message map.
    bindAdd(*this, 2029, [](CFeaTreeDlg& t) { t.AddCurrent(); });
    bindAdd(*this, 2030, [](CFeaTreeDlg& t) { t.AddCharge(); });
    bindAdd(*this, 2038, [](CFeaTreeDlg& t) { t.AddAccel(); });
    bindAdd(*this, 2034, [](CFeaTreeDlg& t) { t.AddRotate(); });
    // Adds no load: heat density belongs to the material, so the button only tells the user where
    // to enter it.
    Map().Command(2044, [] {
        ui::AfxMessageBox("Use Model>Material page to add a heat density for the material.",
                          ui::MB_OK);
    });
    Map().Command(2421, [this] { OnLoadsNotNeeded(); });
}

void CFvLoad::OnInitialUpdate() {
    ui::FormView::OnInitialUpdate();
    UpdateControls();
}

void CFvLoad::DoDataExchange(ui::DataExchange& dx) {
    // The check is bound directly to the case and has no edit copy, so reading the controls
    // changes the case at once.
    if (tree)
        dx.Check(2421, tree->loadsNotNeeded);
}

void CFvLoad::UpdateControls() {
    if (!IsWindow() || !tree)
        return;
    const AnalysisSettings& s = tree->settings;
    static const int stress[] = {2046, 2007, 2009, 2008, 0};
    static const int thermal[] = {2047, 2043, 2044, 2010, 2045, 2033, 0};
    static const int electric[] = {2048, 2030, 2029, 0};
    static const int fluid[] = {2049, 2011, 0};
    ShowDlgItems(*this, stress, s.stress != 0);
    ShowDlgItems(*this, thermal, s.thermal != 0);
    ShowDlgItems(*this, electric, s.electric != 0);
    ShowDlgItems(*this, fluid, s.fluid != 0);
    // Has to follow the stress group, which has just shown these two buttons. With a nonzero
    // dimension kind they are hidden again, while 2009 stays visible.
    if (GetDimensionKind() != 0 && s.stress) {
        static const int forces[] = {2007, 2008, 0};
        ShowDlgItems(*this, forces, false);
    }
    static const int bodyLoads[] = {2034, 2038, 0};
    // Body loads serve stress and fluid alike, so they are in neither list; otherwise the later
    // call could hide what the earlier one showed.
    ShowDlgItems(*this, bodyLoads, s.stress != 0 || s.fluid != 0);
    // Charge and current exclude each other: a dielectric case enables the first, any other
    // electric case the second. The disabled button stays visible.
    if (s.electric) {
        static const int charge[] = {2030, 0};
        static const int current[] = {2029, 0};
        EnableDlgItems(*this, charge, s.dielectric != 0);
        EnableDlgItems(*this, current, s.dielectric == 0);
    }
}

void CFvLoad::OnLoadsNotNeeded() {
    if (!tree)
        return;
    // Stores the check in the case first, so that RefreshFolders already works with the new state.
    UpdateData(true);
    tree->RefreshFolders();
    tree->modifiedFlag = 1;
}
