// The progress dialog of a meshing run and the choice between threaded and direct generation.
#include "addin/meshing/mesh_progress.h"

#include "addin/host/resource_dll.h"
#include "ui/messages.h"
#include "ui/msgbox.h"

#include <cstdlib>

dlgMeshingCtl*& CurrentMeshingDialog() {
    static dlgMeshingCtl* current = nullptr;
    return current;
}

dlgMeshingCtl::dlgMeshingCtl(MeshRunner& runner, MeshContext& context)
    : ui::Dialog(2025), runner_(runner), context_(context) {}

dlgMeshingCtl::~dlgMeshingCtl() {
    // A dialog ended while generation still runs (a script that gave up): the run is aborted
    // so that the worker ends before the dialog and the mesh context go.
    if (running_) {
        if (runner_.state)
            runner_.state->abortFlag = -1;
        AbortMeshing();
    }
    worker_.Stop();
    if (CurrentMeshingDialog() == this)
        CurrentMeshingDialog() = nullptr;
}

bool dlgMeshingCtl::OnInitDialog() {
    bool focus = ui::Dialog::OnInitDialog();
    log_.SubclassDlgItem(2005, this);
    worker_.AddHandler(&start_, &dlgMeshingCtl::MeshingWorkerHandler, this);
    running_ = true;
    worker_.Start(win::Priority::Normal);
    start_.Set();
    CurrentMeshingDialog() = this;
    return focus;
}

void dlgMeshingCtl::MeshingWorkerHandler(void* self) {
    auto* dlg = static_cast<dlgMeshingCtl*>(self);
    dlg->OnMeshingDone(dlg->runner_.Generate(dlg->context_));
}

void dlgMeshingCtl::OnMeshingDone(bool ok) {
    result_ = ok;
    running_ = false;
    // The dialog's controls change on its own thread.
    PostMessage(kMeshingDoneMessage, ok ? 1 : 0, 0);
}

intptr_t dlgMeshingCtl::WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == kMeshingDoneMessage) {
        if (wParam) {
            EndDialog(ui::IDOK);
        } else {
            review_ = true;
            AddText("** Please review meshing warning/error message and close dialog to exit!");
            if (ui::Window* button = GetDlgItem(ui::IDCANCEL))
                button->SetWindowText("OK");
        }
        return 0;
    }
    return ui::Dialog::WindowProc(msg, wParam, lParam);
}

void dlgMeshingCtl::OnCancel() {
    if (review_) {
        EndDialog(ui::IDOK);
        return;
    }
    if (AddinMessageBox(3471, ui::MB_YESNO) != ui::IDYES)
        return;
    if (runner_.state)
        runner_.state->abortFlag = -1;
    AbortMeshing();
}

void dlgMeshingCtl::AddText(const std::string& text) {
    if (log_.IsWindow())
        log_.AppendLine(text);
}

bool MeshingOnWorkerThread() { return std::getenv("NOTHREADEDMESHING") == nullptr; }

bool RunMeshGeneration(MeshRunner& runner, MeshContext& context, bool threaded) {
    if (!threaded) {
        ui::WaitCursor wait;
        return runner.Generate(context);
    }
    ResourceScope scope;
    dlgMeshingCtl dlg(runner, context);
    dlg.DoModal();
    CurrentMeshingDialog() = nullptr;
    return dlg.Succeeded();
}
