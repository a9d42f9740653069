// Updates: activity call-backs, image drivers and the record of update controls.
//
// An update first hands the pending activity (database.h, invariant 4) to the call-backs of the
// segments that asked for it ("segment activity change = <name>"), each once, and only then
// renders the image drivers, so that a call-back may still change what they show. Changes a
// call-back makes are pending for the next update. View windows are never drawn here (only on
// request, RenderSegment), which keeps an update cheap.
#include "graphics/render.h"

#include <cstring>

namespace gfx {

void DefineCallbackName(std::string_view name, ActivityCallback callback) {
    Db().callbacks[NormaliseName(name)] = std::move(callback);
}

namespace {

void RunActivityCallbacks() {
    Database& db = Db();
    std::map<Key, unsigned> pending;
    pending.swap(db.pendingActivity);
    for (const auto& [key, flags] : pending) {
        Segment* s = SegmentByKey(key);
        if (!s)
            continue;
        const OptionItem* cb = FindOption(s->attrs.callbacks, "segment activity change");
        if (!cb || cb->negated || !cb->hasValue)
            continue;
        auto found = db.callbacks.find(cb->value);
        if (found != db.callbacks.end() && found->second)
            found->second(key, flags);
    }
}

void RenderImageDrivers() {
    Database& db = Db();
    std::vector<Key> drivers;
    for (auto& top : db.root->children)
        if (top->name == "driver")
            for (auto& kind : top->children)
                for (auto& d : kind->children)
                    if (DriverImage(*d))
                        drivers.push_back(d->key);
    for (Key key : drivers) {
        Segment* d = SegmentByKey(key);
        Geometry* img = d ? DriverImage(*d) : nullptr;
        if (!img)
            continue;
        RenderOutput out;
        if (RenderTree(d, img->width, img->height, RenderOptions(), &out))
            std::memcpy(img->pixels, out.image.rgb.data(), out.image.rgb.size());
    }
}

} // namespace

void UpdateDisplay() {
    RunActivityCallbacks();
    RenderImageDrivers();
}

void ControlUpdate(std::string_view path, std::string_view what) {
    Segment* s = ResolvePath(path, false);
    if (!s) {
        ++MutableDiagnostics().invalidKeys;
        return;
    }
    Db().controlLog.push_back(SegmentPath(s->key) + ": " + NormaliseName(what));
}

const std::vector<std::string>& ControlUpdateLog() {
    return Db().controlLog;
}

} // namespace gfx
