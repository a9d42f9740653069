// Internal to the host's Gmsh users: calls that turn Gmsh's thrown errors into a failure text,
// and a scope that makes one model current. Callers hold GmshMutex().
#pragma once

#include <gmsh.h>

#include <exception>
#include <string>

namespace host {

// Runs `call`; false with the text of Gmsh's error (thrown as a string) when it fails.
template <class F>
bool GmshTry(F&& call, std::string* error) {
    try {
        call();
        return true;
    } catch (const std::string& e) {
        if (error)
            *error = e;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    } catch (...) {
        if (error)
            *error = "unknown Gmsh error";
    }
    return false;
}

// Makes a model current for a scope; the previous one is current again afterwards.
class ModelScope {
public:
    explicit ModelScope(const std::string& model, std::string* error = nullptr) {
        GmshTry([&] { gmsh::model::getCurrent(previous_); }, nullptr);
        ok_ = GmshTry([&] { gmsh::model::setCurrent(model); }, error);
    }
    ~ModelScope() {
        if (!previous_.empty())
            GmshTry([&] { gmsh::model::setCurrent(previous_); }, nullptr);
    }
    ModelScope(const ModelScope&) = delete;
    ModelScope& operator=(const ModelScope&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string previous_;
    bool ok_ = false;
};

} // namespace host
