// Message queues of windows. Each window keeps one FIFO of messages under a mutex; sent
// messages carry a completion flag that the owner sets after handling, and Destroy marks
// every pending sent message done so that no sender waits forever.
#include "win/window.h"

#include <map>

namespace win {

Window::Window(MessageHandler handler)
    : handler_(std::move(handler)), owner_(std::this_thread::get_id()) {}

Window::~Window() { Destroy(); }

intptr_t Window::Send(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (std::this_thread::get_id() == owner_) {
        if (!IsAlive())
            return 0;
        return handler_(msg, wParam, lParam);
    }
    auto m = std::make_shared<Message>(msg, wParam, lParam, true);
    std::unique_lock<std::mutex> lock(mutex_);
    if (!alive_)
        return 0;
    queue_.push_back(m);
    arrived_.notify_one();
    handled_.wait(lock, [&] { return m->done; });
    return m->result;
}

bool Window::Post(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alive_)
        return false;
    queue_.push_back(std::make_shared<Message>(msg, wParam, lParam, false));
    arrived_.notify_one();
    return true;
}

bool Window::PostText(unsigned msg, uintptr_t wParam, const std::string& text) {
    auto m = std::make_shared<Message>(msg, wParam, 0, false);
    m->text = text.substr(0, kMaxPostedText);
    m->hasText = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!alive_)
        return false;
    queue_.push_back(std::move(m));
    arrived_.notify_one();
    return true;
}

bool Window::PumpOne(bool wait) {
    std::shared_ptr<Message> m;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wait)
            arrived_.wait(lock, [&] { return !queue_.empty() || !alive_ || woken_; });
        woken_ = false;
        if (queue_.empty() || !alive_)
            return false;
        m = queue_.front();
        queue_.pop_front();
    }
    intptr_t lParam = m->hasText ? reinterpret_cast<intptr_t>(m->text.c_str()) : m->lParam;
    intptr_t result = handler_(m->msg, m->wParam, lParam);
    if (m->sent) {
        std::lock_guard<std::mutex> lock(mutex_);
        m->result = result;
        m->done = true;
        handled_.notify_all();
    }
    return true;
}

void Window::PumpUntil(const std::function<bool()>& done) {
    while (!done() && IsAlive())
        PumpOne(true);
    // Messages already queued when the condition became true are still handled, in order.
    while (IsAlive() && PumpOne(false)) {
    }
}

void Window::Wake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    arrived_.notify_all();
}

void Window::Destroy() {
    std::lock_guard<std::mutex> lock(mutex_);
    alive_ = false;
    for (auto& m : queue_)
        m->done = true;
    queue_.clear();
    arrived_.notify_all();
    handled_.notify_all();
}

bool Window::IsAlive() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return alive_;
}

unsigned RegisterWindowMessage(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, unsigned> numbers;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = numbers.find(name);
    if (it != numbers.end())
        return it->second;
    unsigned number = 0xC000 + static_cast<unsigned>(numbers.size());
    numbers.emplace(name, number);
    return number;
}

} // namespace win
