// The "Report" command of the result pane: one image of the case's view saved as a bitmap
// beside the model ("<case>.FEMesh.bmp"), then the report of the model the case's result
// document holds, and a message naming what was written.
//
// Images: the view is saved as it shows the case, through the graphics stand-in's own image
// output (a minimal stand-in until the frame capture and its SaveViewImage land); the contour
// figures of the result items follow once the contour display can draw them, so for now only
// the mesh image is written.
#include "addin/post/report_command.h"
#include "addin/post/report.h"

#include "addin/host/edo.h"
#include "addin/tree/tree.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"
#include "graphics/view.h"
#include "ui/dialog.h"
#include "ui/msgbox.h"

#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The host view the case's result view draws into; null when there is none.
gfx::View* CaseHostView(CSVView* view) {
    if (view && view->Wrapper() && view->Wrapper()->HostView())
        return view->Wrapper()->HostView();
    return GetSceneObject25();
}

// Saves the view as a bitmap at `path`. A view that holds a cutting plane can be copied only
// from a Direct3D window, so with any other driver it is not captured. Minimal stand-in until
// the frame capture lands.
bool SaveReportImage(const std::string& path, gfx::View* host) {
    if (!host)
        return false;
    const std::string& driver = host->GetDriverName();
    if (host->GetCuttingPlanesExist() && driver != "direct3d" && driver != "dx9")
        return false;
    return host->SaveImage(path);
}

} // namespace

void RunReportCommand() {
    CFeaTreeDlg* tree = GetActiveFeaTree();
    if (!tree || !tree->resultView || !tree->resultDoc)
        return;
    CSVDoc* doc = tree->resultDoc.get();
    ui::WaitCursor wait;
    // The report describes the model the store holds: it must be this case's.
    if (!doc->modelLoaded || GetResultViewerState().loadedDocument != doc->id) {
        if (!tree->LoadMeshModel())
            return;
    }
    const std::string bmp = tree->GetModelFilePath("bmp");
    const std::string report = tree->GetModelFilePath("htm");
    if (bmp.size() < 4 || report.empty())
        return;
    std::vector<std::string> images;
    std::string lines;
    const std::string image = bmp.substr(0, bmp.size() - 4) + ".FEMesh.bmp";
    if (SaveReportImage(image, CaseHostView(tree->resultView.get()))) {
        images.push_back(std::filesystem::path(image).filename().string().substr(0, 255));
        lines += image + "\n";
    }
    bool written = false;
    try {
        written = WriteAnalysisReport(report, images, static_cast<int>(images.size()), true);
    } catch (const std::exception&) {
        written = false;
    }
    const std::string message =
        written ? "Report generated with BMP files:\n" + lines + "\nAnalysis report generated in " +
                      report
                : std::string("\nAnalysis report encounterred a problem.");
    ui::AfxMessageBox(message, ui::MB_OK);
}
