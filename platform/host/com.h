// The host's object-model plumbing: status codes, the error a handler throws, objects answering
// queries by interface id, event sources with advise cookies, and the host's shared records
// (events fired, calls recorded, failures to inject).
//
// Objects are reference counted with std::shared_ptr. An object answers `QueryInterface` with an
// interface id text; the answer shares the object's lifetime and points at the interface asked
// for, so the caller converts it with a static cast (`Query<I>`): no dynamic_cast is needed
// across the host program and the add-in library. A refused query answers null.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Status codes of host calls and of the add-in's answers.
using HResult = int32_t;
constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001);
constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002);
constexpr HResult E_POINTER = static_cast<HResult>(0x80004003);
constexpr HResult E_FAIL = static_cast<HResult>(0x80004005);
constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057);
constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111);
constexpr HResult CONNECT_E_NOCONNECTION = static_cast<HResult>(0x80040200);
inline bool Succeeded(HResult hr) { return hr >= 0; }
inline bool Failed(HResult hr) { return hr < 0; }
// "0x80004005"
std::string HResultText(HResult hr);

// The error a call on the host's objects raises (a COM error): the add-in throws it where a host
// call fails in a way that ends the command or event; the host catches it around every event
// and command it sends and records the failure.
class HostError : public std::runtime_error {
public:
    explicit HostError(HResult code, const std::string& what = "");
    ~HostError() override;
    HResult Code() const { return code_; }

private:
    HResult code_;
};

// Base of every object that answers queries by interface id.
class Unknown {
public:
    virtual ~Unknown();
    // The object as the interface `iid` (sharing the object's lifetime), null when it does not
    // offer it.
    virtual std::shared_ptr<void> QueryInterface(std::string_view iid) = 0;
};

// The object as interface I (I::kIid names it); null for a null object or a refused query.
template <class I, class T>
std::shared_ptr<I> Query(const std::shared_ptr<T>& object) {
    if (!object)
        return nullptr;
    return std::static_pointer_cast<I>(object->QueryInterface(I::kIid));
}

// For implementations: the answer of `self` (an enable_shared_from_this object) to a query
// for `iid` among the interfaces Is... it derives from; null when none matches.
template <class... Is, class Self>
std::shared_ptr<void> AnswerQuery(Self* self, std::string_view iid) {
    std::shared_ptr<void> found;
    (void)((iid == Is::kIid
                ? (found = std::shared_ptr<void>(self->shared_from_this(), static_cast<Is*>(self)),
                   true)
                : false) ||
           ...);
    return found;
}

// The host's records, shared by every object of one host session.
class HostRecords {
public:
    // Events in the order fired ("app 5", "doc 3", "draw 1", ...).
    const std::vector<std::string>& Events() const { return events_; }
    // Calls the host records only ("scene.BeginBatch", "command Tollen.Cmd1 state -1", ...).
    const std::vector<std::string>& Calls() const { return calls_; }
    // Failures answered or thrown by the add-in's handlers ("app 5: 0x80004005 ...").
    const std::vector<std::string>& Faults() const { return faults_; }
    void AddEvent(std::string text) { events_.push_back(std::move(text)); }
    void AddCall(std::string text) { calls_.push_back(std::move(text)); }
    void AddFault(std::string text) { faults_.push_back(std::move(text)); }
    void ClearEvents() { events_.clear(); }

    // Makes the host call `call` ("Scene.ChangeStamp", "Query.Scene", ...) fail from now on
    // (or work again); for tests of the callers' failure paths.
    void SetFailing(const std::string& call, bool failing);
    bool Fails(std::string_view call) const;

private:
    std::vector<std::string> events_;
    std::vector<std::string> calls_;
    std::vector<std::string> faults_;
    std::set<std::string, std::less<>> failing_;
};

// Runs one call into the add-in (an event handler, a command, a callback): a thrown error or
// a failing status is recorded under `what` and answered as a status; never propagates.
HResult CallAddin(HostRecords& records, const std::string& what,
                  const std::function<HResult()>& call);

// The advised sinks of one event interface of one object. Cookies start at 1 and are never
// reused by the same source.
template <class Sink>
class EventSource {
public:
    // Returns the cookie, 0 for a null sink.
    uint32_t Advise(std::shared_ptr<Sink> sink) {
        if (!sink)
            return 0;
        sinks_.emplace_back(next_, std::move(sink));
        return next_++;
    }
    HResult Unadvise(uint32_t cookie) {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
            if (it->first == cookie) {
                sinks_.erase(it);
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }
    size_t Count() const { return sinks_.size(); }
    void Clear() { sinks_.clear(); }
    // Calls `call(sink)` for every sink advised when the event starts (a sink may unadvise
    // while it is called); each call is guarded by CallAddin. Returns the answers.
    std::vector<HResult> Fire(HostRecords& records, const std::string& what,
                              const std::function<HResult(Sink&)>& call) {
        std::vector<HResult> answers;
        auto snapshot = sinks_;
        for (auto& [cookie, sink] : snapshot)
            answers.push_back(CallAddin(records, what, [&] { return call(*sink); }));
        return answers;
    }

private:
    std::vector<std::pair<uint32_t, std::shared_ptr<Sink>>> sinks_;
    uint32_t next_ = 1;
};

} // namespace host
