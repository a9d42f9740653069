// Status texts, the host error, the host's records and the guard around calls into the add-in.
#include "host/com.h"

#include <cstdio>

namespace host {

std::string HResultText(HResult hr) {
    char text[16];
    // The cast gives %X the unsigned value it expects, so a negative status prints as its eight
    // hex digits: E_FAIL gives "0x80004005", ten characters plus the terminator.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

HostError::HostError(HResult code, const std::string& what)
    : std::runtime_error(what.empty() ? "host error " + HResultText(code) : what), code_(code) {}

HostError::~HostError() = default;

// Defined out of line as the first non-inline virtual, which under common ABIs places the class's
// vtable and type information in this one object file.
Unknown::~Unknown() = default;

void HostRecords::SetFailing(const std::string& call, bool failing) {
    if (failing)
        failing_.insert(call);
    else
        failing_.erase(call);
}

// The set's transparent comparator lets the view be looked up without building a std::string.
bool HostRecords::Fails(std::string_view call) const {
    return failing_.find(call) != failing_.end();
}

// HostError must be caught before its base std::exception, or its own code would be missing from
// the fault text. That code is only recorded: the caller gets E_FAIL for every caught exception,
// whereas a returned status passes through unchanged.
HResult CallAddin(HostRecords& records, const std::string& what,
                  const std::function<HResult()>& call) {
    try {
        HResult hr = call();
        // S_FALSE (1) is not negative, so it is returned without a fault.
        if (Failed(hr))
            records.AddFault(what + ": " + HResultText(hr));
        return hr;
    } catch (const HostError& e) {
        records.AddFault(what + ": " + HResultText(e.Code()) + " " + e.what());
    } catch (const std::exception& e) {
        records.AddFault(what + ": " + HResultText(E_FAIL) + " " + e.what());
    } catch (...) {
        records.AddFault(what + ": " + HResultText(E_FAIL) + " unknown exception");
    }
    return E_FAIL;
}

} // namespace host
