// Scene parts, model box, area and volume. Nothing is kept between calls: each gathers the
// active scene's parts afresh and releases them before it returns.
#include "addin/host/scene_parts.h"

#include "addin/host/resource_dll.h"
#include "addin/host/selection.h"
#include "ui/dialog.h"

#include <cmath>

namespace {

constexpr int kCalculatingModelSize = 4036; // "Calculating model size."

// The rules of collecting one item: excluded items are skipped, parts appended, assemblies
// descended into.
void collectItem(ItemArray& out, const std::shared_ptr<HostSceneItem>& item) {
    if (IsHostItemExcluded(item))
        return;
    auto type = item->Type();
    if (!type)
        return;
    if (*type == host::kItemPart || *type == host::kItemSheetPart)
        out.push_back(item);
    else if (*type == host::kItemAssembly)
        if (auto assembly = host::Query<HostAssembly>(item))
            CollectAssemblyParts(out, assembly);
}

// Shows the wait cursor and the status text while an area and volume computation runs; the
// default status text returns at the end, also when a COM error ends the computation.
class MeasuringStatus {
  public:
    MeasuringStatus() { SetHostStatusText(LoadAddinString(kCalculatingModelSize)); }
    ~MeasuringStatus() { SetHostStatusText(""); }
    MeasuringStatus(const MeasuringStatus&) = delete;
    MeasuringStatus& operator=(const MeasuringStatus&) = delete;

  private:
    ui::WaitCursor cursor_;
};

// Adds the area and volume of one part unless it is suppressed; true when added.
bool addPart(const std::shared_ptr<HostSceneItem>& item, double& area, double& volume) {
    auto entity = HostCall(host::Query<HostEntity>(item));
    if (entity->Suppressed().value_or(false))
        return false;
    auto mass = HostCall(host::Query<HostMassProperties>(item));
    double accuracy = 0.1;
    area += mass->Area(0.1, &accuracy).value_or(0);
    accuracy = 0.1;
    volume += mass->Volume(0.1, &accuracy).value_or(0);
    return true;
}

} // namespace

int CollectSceneParts(ItemArray& out) {
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    int n = scene ? scene->ItemCount().value_or(0) : 0;
    if (n <= 0)
        return 0;
    ItemArray items;
    ArrayVariantToPtrArray(ArrayOfInterfaces(scene->Items()), items);
    for (int i = 0; i < n && i < static_cast<int>(items.size()); i++)
        collectItem(out, items[i]);
    ReleasePtrArray(items);
    return static_cast<int>(out.size());
}

void CollectAssemblyParts(ItemArray& out, const std::shared_ptr<HostAssembly>& assembly) {
    ItemArray children;
    ArrayVariantToPtrArray(ArrayOfInterfaces(HostCall(assembly)->Children()), children);
    for (const auto& child : children)
        collectItem(out, child);
    ReleasePtrArray(children);
}

int ModelBox::Compute() {
    first = 1;
    count = 0;
    auto factory =
        GetHostApplication() ? host::Query<HostGeometryFactory>(GetHostApplication()) : nullptr;
    ItemArray parts;
    CollectSceneParts(parts);
    for (const auto& part : parts) {
        auto entity = host::Query<HostEntity>(part);
        auto placement = host::Query<HostPlacement>(part);
        auto transform = entity && placement ? placement->GetTransform() : nullptr;
        if (!transform)
            continue;
        count++;
        auto shape = entity->GetShape(-1);
        if (!shape || !factory)
            continue;
        ArrayVariant boxVariant = ArrayOfDoubles(shape->Box());
        double box[6];
        if (ArrayVariantGetDoubles(boxVariant, 6, box) != 6)
            continue;
        auto point = factory->CreatePoint(std::vector<double>(box, box + 6));
        if (!point) {
            first = 1;
            count = 0;
            return 0;
        }
        // All eight corners: a turned part's box is the box of its turned corners.
        for (int corner = 0; corner < 8; corner++) {
            double c[3] = {box[corner & 1 ? 3 : 0], box[corner & 2 ? 4 : 1],
                           box[corner & 4 ? 5 : 2]};
            if (host::Failed(point->SetX(c[0])) || host::Failed(point->SetY(c[1])) ||
                host::Failed(point->SetZ(c[2])) || host::Failed(point->ApplyTransform(transform))) {
                first = 1;
                count = 0;
                return 0;
            }
            auto x = point->X(), y = point->Y(), z = point->Z();
            if (!x || !y || !z) {
                first = 1;
                count = 0;
                return 0;
            }
            double p[3] = {*x, *y, *z};
            for (int a = 0; a < 3; a++) {
                if (first || p[a] < min[a])
                    min[a] = p[a];
                if (first || p[a] > max[a])
                    max[a] = p[a];
            }
            first = 0;
        }
    }
    ReleasePtrArray(parts);
    // Parts were counted but none gave a box: nothing was measured.
    if (first)
        count = 0;
    return count;
}

int GetModelDiagonal(double& length) {
    length = 0;
    ModelBox box;
    int n = box.Compute();
    if (n != 0)
        length = std::sqrt((box.max[0] - box.min[0]) * (box.max[0] - box.min[0]) +
                           (box.max[1] - box.min[1]) * (box.max[1] - box.min[1]) +
                           (box.max[2] - box.min[2]) * (box.max[2] - box.min[2]));
    return n;
}

int ComputePartsAreaVolume(double& area, double& volume, const std::vector<int32_t>& partIds) {
    area = volume = 0;
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    auto utility = host::Query<HostSceneUtility>(scene);
    if (!utility)
        return 0;
    MeasuringStatus status;
    int count = 0;
    for (int32_t id : partIds)
        if (auto item = utility->Item(id); item && addPart(item, area, volume))
            count++;
    return count;
}

int ComputeSceneAreaVolume(double& area, double& volume) {
    area = volume = 0;
    auto scene = GetHostApplication() ? GetActiveScene() : nullptr;
    if (!host::Query<HostSceneUtility>(scene))
        return 0;
    MeasuringStatus status;
    ItemArray parts;
    CollectSceneParts(parts);
    int count = 0;
    for (const auto& item : parts)
        if (addPart(item, area, volume))
            count++;
    ReleasePtrArray(parts);
    return count;
}
