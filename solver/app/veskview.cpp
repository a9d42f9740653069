// Log view. Appends come from the frame on the user-interface thread; the text is guarded
// anyway so that other threads (tests, the About command) may read it.
#include "app/veskview.h"

#include <atomic>

namespace {
std::atomic<CVeskView*> currentView{nullptr};
}

CVeskView::CVeskView(ui::ConsoleScreen* screen) : screen_(screen) { currentView.store(this); }

CVeskView::~CVeskView() {
    CVeskView* self = this;
    currentView.compare_exchange_strong(self, nullptr);
}

CVeskView* CVeskView::Current() { return currentView.load(); }

void CVeskView::AppendLog(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += text;
        long end = static_cast<long>(text_.size());
        selection_ = {end, end};
    }
    if (screen_)
        screen_->WriteLog(text);
}

void CVeskView::ClearContents() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.clear();
    selection_ = {0, 0};
}

std::string CVeskView::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

std::pair<long, long> CVeskView::LastSelection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return selection_;
}
