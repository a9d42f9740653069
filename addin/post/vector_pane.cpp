// The result pane's vector controls: "Show" (vectors on or off), "Streamline" (streamlines on
// or off) and "Setup" (the vector and streamline options). The pane keeps its settings as the
// sixteen words of a vector option record.
#include "addin/features/fv_result.h"

#include "addin/host/resource_dll.h"
#include "addin/post/vector_dlg.h"
#include "addin/tree/tree.h"
#include "addin/viewer/svdoc.h"
#include "addin/viewer/viewer.h"

#include <cstring>

static_assert(sizeof(VectorOptions) == sizeof(CFvResult::vectorSettings),
              "the pane's vector words are one option record");

namespace {

VectorOptions PaneOptions(const CFvResult& pane) {
    VectorOptions o;
    std::memcpy(&o, pane.vectorSettings, sizeof o);
    return o;
}

void SetPaneOptions(CFvResult& pane, const VectorOptions& o) {
    std::memcpy(pane.vectorSettings, &o, sizeof o);
}

} // namespace

void CFvResult::ShowVectors() {
    CSVView* view = tree ? tree->resultView.get() : nullptr;
    if (!view || !GuardedEnsureResults())
        return;
    if (showVectors)
        view->ApplyVectorOptions(PaneOptions(*this));
    else
        view->ClearVectors();
}

void CFvResult::ShowStreamlines() {
    CSVView* view = tree ? tree->resultView.get() : nullptr;
    if (!view || !GuardedEnsureResults())
        return;
    view->SetVectorOptions(PaneOptions(*this));
    view->ToggleStreamlines();
    streamline = view->vectorView.streamlineSegment != 0;
    UpdateData(false);
}

void CFvResult::OnVectorSetup() {
    CSVView* view = tree ? tree->resultView.get() : nullptr;
    if (!GuardedEnsureResults())
        return;
    const VectorOptions before = PaneOptions(*this);
    ResourceScope scope;
    CVecStreamDlg dlg(view, this);
    dlg.options = before;
    if (dlg.DoModal() == ui::IDOK) {
        SetPaneOptions(*this, dlg.options);
        if (view && showVectors) {
            if (dlg.options.visibleOnly != before.visibleOnly)
                view->ClearVectors();
            view->ApplyVectorOptions(dlg.options);
        }
        if (view && view->vectorView.streamlineSegment != 0) {
            view->SetVectorOptions(dlg.options);
            if (dlg.options.kind == kVectorPrincipalStress)
                view->DeleteStreamlines();
            else
                StreamlineTrace(view->Document());
        }
    }
    streamline = view && view->vectorView.streamlineSegment != 0;
    UpdateData(false);
}
