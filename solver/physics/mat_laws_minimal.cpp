// MINIMAL hooks of the viscoelastic, damage, power-law elastic and creep laws
// until those laws land (that work replaces this file). A model that asks for one of them
// stops with a message saying the law is not available; a material without the law's record
// is unaffected (the damage of such a material is its start damage).
#include "physics/mat.h"

#include "core/msg.h"
#include "core/runtime.h"
#include "physics/mat_internal.h"

namespace {

constexpr int kDbDamage = 278;

[[noreturn]] void notAvailable(const char* law, int material) {
    MsgPrintf("Error! The %s material law is not available in this version (material %d)\n", law,
              material);
    FatalStop(0);
}

} // namespace

void MatPowerLawElasticTangent(const double*, const double*, double*) {
    notAvailable("power-law elastic", -1);
}

void MatViscoelasticUpdate(int, int material, int, double, const double*, const double*,
                           const double*, double*, double*, double*, const double*, int, int, int) {
    notAvailable("viscoelastic", material);
}

double MatDamageUpdate(int material, const double*, const double*, double startDamage) {
    if (MatHasRecord(kDbDamage, material))
        notAvailable("damage", material);
    return startDamage;
}

void MatCreepIntegrate(MaterialPointState* p, const double*, double*, double*) {
    notAvailable("creep", p->material);
}
