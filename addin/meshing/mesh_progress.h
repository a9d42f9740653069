// The progress dialog of a meshing run ("FE Mesh Generation"): generation runs on its worker
// thread while the dialog waits; "Abort" asks and ends the meshing child; after a failure the
// dialog stays open with the messages until the user closes it.
#pragma once

#include "addin/meshing/mesh_context.h"
#include "addin/tree/controls.h"
#include "ui/dialog.h"
#include "win/sync.h"
#include "win/workerthread.h"

#include <atomic>
#include <string>

class dlgMeshingCtl : public ui::Dialog {
  public:
    // Sent (posted) by the worker when generation ended: wParam 1 when it succeeded.
    static constexpr unsigned kMeshingDoneMessage = ui::WM_USER + 40;

    dlgMeshingCtl(MeshRunner& runner, MeshContext& context);
    ~dlgMeshingCtl() override;

    bool OnInitDialog() override;
    // "Abort" (also Esc): asks, then ends the meshing child; in review mode it closes.
    void OnCancel() override;
    // A line to the log (any thread).
    void AddText(const std::string& text);
    // The worker's end of generation (any thread): the dialog closes when `ok`, else it shows
    // the messages for review.
    void OnMeshingDone(bool ok);
    static void MeshingWorkerHandler(void* self);

    bool Succeeded() const { return result_.load(); }
    bool InReview() const { return review_; }

  protected:
    intptr_t WindowProc(unsigned msg, uintptr_t wParam, intptr_t lParam) override;

  private:
    MeshRunner& runner_;
    MeshContext& context_;
    CLogEdit log_;
    win::Event start_{true, false};
    std::atomic<bool> result_{false};
    std::atomic<bool> running_{false}; // generation has started and not yet ended
    bool review_ = false;
    // Last: it is destroyed first, so the worker has ended before what it uses goes.
    win::CWorkerThread worker_;
};

// The current progress dialog (set while one is open); status writers append to it.
dlgMeshingCtl*& CurrentMeshingDialog();

// Whether generation runs on the progress dialog's worker: not when the environment variable
// "NOTHREADEDMESHING" is set (to anything, empty included).
bool MeshingOnWorkerThread();

// Generation of a run: on this thread under a wait cursor when `threaded` is false, else on
// the progress dialog's worker. True when a mesh was made and written.
bool RunMeshGeneration(MeshRunner& runner, MeshContext& context, bool threaded);
