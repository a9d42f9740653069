// Per-window message queues: the stand-in for window handles, SendMessage and PostMessage.
//
// A `win::Window` belongs to the thread that created it. Other threads talk to it with
// `Send` (synchronous: the caller waits until the owner has handled the message, so the
// message may carry addresses of the caller's data) and `Post` (queued: the message must
// carry only numbers or addresses of static data). The owner handles queued messages in
// order with `PumpOne` / `PumpUntil`. A `Send` from the owner thread itself calls the handler
// at once, as on the desktop platform.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace win {

// The largest text a posted message carries; longer texts are cut.
constexpr size_t kMaxPostedText = 65536;

// Message numbers the solver uses.
constexpr unsigned kMsgCopyData = 0x004A; // WM_COPYDATA: lParam points to a CopyData
constexpr unsigned kMsgApp = 0x8000;      // WM_APP: first number free for the program

// The payload of kMsgCopyData: `size` bytes at `data` (for texts, the terminator included).
struct CopyData {
    uintptr_t tag = 0;
    uint32_t size = 0;
    const void* data = nullptr;
};

using MessageHandler = std::function<intptr_t(unsigned msg, uintptr_t wParam, intptr_t lParam)>;

class Window {
public:
    // The creating thread becomes the owner; `handler` runs on the owner thread only.
    explicit Window(MessageHandler handler);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles the message on the owner thread and returns the handler's result; from
    // another thread waits for it. Returns 0 without handling when the window is destroyed
    // (also when it is destroyed while the caller waits).
    intptr_t Send(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Queues the message; false when the window is destroyed.
    bool Post(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Queues the message with a copy of `text` (cut to kMaxPostedText bytes); while it is
    // handled, lParam points to that NUL-terminated copy. False when the window is destroyed.
    bool PostText(unsigned msg, uintptr_t wParam, const std::string& text);

    // Owner thread: handles one queued message; with `wait` blocks until one arrives.
    // Returns false when nothing was handled (queue empty without waiting, or destroyed).
    bool PumpOne(bool wait);
    // Owner thread: handles messages until `done()` holds after a message or a wake-up.
    void PumpUntil(const std::function<bool()>& done);
    // Wakes a pumping owner so that it re-checks its condition (any thread).
    void Wake();

    // Refuses further messages and releases every waiting sender (owner thread).
    void Destroy();
    bool IsAlive() const;

private:
    struct Message {
        Message(unsigned m, uintptr_t w, intptr_t l, bool s)
            : msg(m), wParam(w), lParam(l), sent(s) {}
        unsigned msg;
        uintptr_t wParam;
        intptr_t lParam;
        bool sent;               // a waiting Send: result and done are filled in
        intptr_t result = 0;
        bool done = false;
        std::string text;        // the copy of a PostText (lParam points to it)
        bool hasText = false;
    };
    MessageHandler handler_;
    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;  // owner waits for messages
    std::condition_variable handled_;  // senders wait for their message
    std::deque<std::shared_ptr<Message>> queue_;
    bool alive_ = true;
    bool woken_ = false;
};

// The number of a registered message name: the same name gives the same number in the
// whole process (numbers from 0xC000 upwards, as registered window messages).
unsigned RegisterWindowMessage(const std::string& name);

} // namespace win
