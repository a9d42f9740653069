// The progress bar drawn in a pane of the main frame's status bar, right of a short message
// in the same pane. The analysis drives it from its worker thread through ProgressControl;
// every operation is safe from any thread (the status bar and the control guard their own
// state, this object its message and placement).
#pragma once

#include "core/msg.h"
#include "ui/statusbar.h"

#include <mutex>
#include <string>

class CProgressBar : public ui::CProgressCtrl, public ProgressControl {
public:
    // `statusBar`: an explicitly given status bar (lent), or null to use the main frame's.
    explicit CProgressBar(ui::CStatusBar* statusBar = nullptr);
    ~CProgressBar() override; // resets first

    // Shows the bar in `pane` with `message` left of it, `size` percent of the room right
    // of the message, range 0..upper. False when there is no status bar.
    bool Create(const std::wstring& message, int size, int upper, bool smooth, int pane);
    // Range lower..upper and the step; false when the control does not exist.
    bool SetRange(int lower, int upper, int step);
    // A phase of 50 ticks: range 0..50, position 0, step 50 when n <= 0, else 50 / n but at
    // least 1. Returns 1.
    int BeginSteps(int n) override;
    void StepIt() override;                                        // when the control exists
    void SetPos(int position) override;                            // shows it, when it exists
    void SetText(const std::wstring& message) override;            // stores, places again
    // Hides the control; pane 0 then shows "Ready", any other pane its saved text.
    void Reset() override;
    // Puts the bar right of the message in its pane; false without control or status bar.
    bool Place();

    std::wstring Message() const;
    int Pane() const;

    // Where the bar goes in `pane`: right of the message (its width plus four blank widths
    // when not empty), `size` percent of the remaining width (truncating, never left of the
    // left edge), one tenth of the height (truncating) off the top and the bottom.
    static ui::Rect PlaceRect(const ui::Rect& pane, int messageWidth, int blankWidth, int size);
    // The step of a range of `upper` ticks on a 50-unit bar: 50 when upper <= 0, else
    // 50 / upper but at least 1.
    static int StepFor(int upper);

private:
    ui::CStatusBar* findStatusBar() const;
    bool placeLocked();
    mutable std::recursive_mutex mutex_;
    ui::CStatusBar* statusBar_;
    std::wstring message_;
    std::wstring savedPaneText_;
    int pane_ = 0;
    int size_ = 100;
    ui::Rect placed_;
};
