// The log view: the analysis log as it is produced, read-only. On the console it writes each
// appended text to standard output at once and keeps the whole text (for the document and
// for tests).
#pragma once

#include "ui/app.h"
#include "ui/console.h"

#include <mutex>
#include <string>

class CVeskView : public ui::CView {
public:
    // `screen` lent; null: the text is only kept.
    explicit CVeskView(ui::ConsoleScreen* screen);
    ~CVeskView() override;

    // Appends `text` (UTF-8) at the very end, whatever was selected, and shows it.
    void AppendLog(const std::string& text);
    // Empties the kept text (what is on the terminal stays there).
    void ClearContents() override;
    std::string Text() const;
    // The selection after the last append (start, end): both the end of the text.
    std::pair<long, long> LastSelection() const;
    bool IsReadOnly() const { return readOnly_; }

    // The log font's height for a device with `pixelsPerInch` vertical pixels per inch:
    // 8 points, negative (character height), truncating.
    static int FontHeight(int pixelsPerInch) { return pixelsPerInch * -8 / 72; }
    // The view of the process (null when none).
    static CVeskView* Current();

private:
    ui::ConsoleScreen* screen_;
    mutable std::mutex mutex_;
    std::string text_;
    std::pair<long, long> selection_{0, 0};
    bool readOnly_ = true;
};
