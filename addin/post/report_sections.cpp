// The analysis report's sections on material types, boundary-condition sets and local
// coordinate systems, with the geometry-item and multiplier helpers. Conventions as in
// report.cpp: Line adds "<BR>", Put writes as it is; record values past a record's end read
// as 0, and no list is read beyond its length.
#include "addin/post/report.h"
#include "addin/post/report_internal.h"

#include "core/inp.h"
#include "core/mdb.h"

#include <algorithm>

using namespace report;

namespace {

// One property line of a material: the database, its text and how many values it takes.
struct PropertyText {
    int db;
    const char* text;
    int values; // 1 or 3
};

const PropertyText kPropertyTexts[] = {
    {db_prop_young_modulus, "Young's Modulus was set to %g \n", 1},
    {db_prop_anisotropic_young,
     "The Anisotropic Young's Modulus was specified in the defined Axis directions, they were "
     "set to %g in dir 1, %g in dir 2 , %g in dir 3 \n",
     3},
    {db_prop_poisson_ratio, "Poisson's Ratio was set to %g \n", 1},
    {db_prop_anisotropic_poisson,
     "The Anisotropic Poisson's Ratio was specified in the defined Axis directions, they were "
     "set to %g in dir 12, %g in dir 13 , %g in dir 23 \n",
     3},
    {db_prop_anisotropic_shear,
     "The Anisotropic Shear Modulus was specified in the defined Axis directions, they were set "
     "to %g in dir 12, %g in dir 13 , %g in dir 23 \n",
     3},
    {db_prop_mass_density, "Mass Density was set to %g \n", 1},
    {db_prop_thermal_expansion, "The thermal expansion coefficient was set to %g \n", 1},
    {db_prop_thermal_expansion_ref,
     "The expansion coefficient's reference temperature was set to %g \n", 1},
    {db_prop_anisotropic_expansion,
     "The Anisotropic thermal expansion coefficient was specified in the defined Axis "
     "directions, they were set to %g in dir 1, %g in dir 2 , %g in dir 3 \n",
     3},
    {db_prop_anisotropic_axes, nullptr, 6},
    {db_prop_mass_damping, "The hysteric viscous mass damping coefficient was set to %g \n", 1},
    {db_prop_vonmises_yield, "The initial yield stress was set to %g \n", 1},
    {db_prop_isotropic_hardening, "The isotropic hardening modulus was set to %g \n", 1},
    {db_prop_kinematic_hardening,
     "The kinematic hardening was set as a fraction of the isotropic hardening modulus , the "
     "fraction set to %g \n",
     1},
    {db_prop_plastic_heatgeneration,
     "The plastic strain energy to thermal energy conversion factor was set to %g \n", 1},
    {db_prop_thermal_conductivity, "The thermal conductivity was set to %g \n", 1},
    {db_prop_thermal_capacity, "The specific heat capacity was set to %g \n", 1},
    {db_prop_viscosity, "The absolute viscosity for the flow field was set to %g \n", 1},
    {db_prop_plane_stress, "Plane Stress/shell or beam thickness was set to %g \n", 1},
};

bool Has(int db, int index) {
    return Get(db, index).length > 0;
}

// The field codes of a material type and their constitutive texts.
void WriteMaterialPhysics(ReportFile& out, int i) {
    Put(out, "Material physics: ");
    const Rec type = Get(db_material_type, i);
    for (int k = 0; k < type.length; ++k) {
        switch (type.Code(k)) {
        case kw_continuum_field:
            Line(out, "continuum stress \n");
            if (Has(db_prop_vonmises_yield, i)) {
                Put(out, "with von Mises Plasticity ");
                if (Has(db_prop_isotropic_hardening, i))
                    Put(out, "and isotropic hardening \n");
                if (Has(db_prop_kinematic_hardening, i))
                    Put(out, "and kinematic hardening \n");
                Put(out, "<BR>");
            }
            if (Has(db_prop_mohrcoulomb, i)) {
                const Rec m = Get(db_prop_mohrcoulomb, i);
                Line(out, "with Mohr Coulomb \n");
                Line(out, Format("The cohesion was set at %g and the friction angle at %g "
                                 "radians \n",
                                 m[0], m[1]));
            }
            if (Has(db_prop_mooney_rivlin, i)) {
                const Rec m = Get(db_prop_mooney_rivlin, i);
                Line(out, "with Mooney Rivlin Hyper-Elasticity \n");
                Line(out, Format("The C1 coefficient for the first strain invariant was %g \n",
                                 m[0]));
                Line(out, Format("The C2 coefficient for the second strain invariant was %g \n",
                                 m[1]));
            }
            break;
        case kw_thermal_field: Line(out, "heat transfer "); break;
        case kw_flow_field: Line(out, "fluid flow "); break;
        default: break;
        }
    }
}

// The integration scheme line of material type i.
void WriteIntegration(ReportFile& out, int i) {
    Put(out, "<BR>");
    Put(out, "The integration scheme selected for this material type was \n");
    const Rec positions = Get(db_element_materialtype, 0);
    const int k = i < positions.length ? positions.Int(i) : 0;
    const Rec codes = Get(db_prop_integration_type, 0);
    const int code = k >= 0 && k < codes.length ? codes.Code(k) : 0;
    switch (code) {
    case kw_intgauss: Line(out, " Gauss integration \n"); break;
    case kw_intlobatto: Line(out, " Lobatto quadrature rule \n"); break;
    case kw_intreduced: Line(out, " Reduced Gauss Integration \n"); break;
    default: Line(out, "the element default quadrature rule \n"); break;
    }
}

// The shear correction factor line of a cross section.
void WriteShearFactor(ReportFile& out, double value) {
    Line(out, Format("The Shear correction factor for deep beams was set at %g \n", value));
}

// The beam and rod section records of material type i.
void WriteSections(ReportFile& out, int i) {
    if (Has(db_prop_section_dir, i)) {
        const Rec d = Get(db_prop_section_dir, i);
        Line(out, "Local section directions for the beam/rod. \n");
        Line(out, "local direction a is defined along the beam/rod \n");
        Line(out, Format("local direction b is defined by the following direction cosines %g , "
                         "%g , %g \n",
                         d[0], d[1], d[2]));
        if (d.length == 6)
            Line(out, Format("alternate local direction b is defined by the following direction "
                             "cosines %g , %g , %g \n",
                             d[3], d[4], d[5]));
        Line(out, "local direction c is defined by the cross product of the direction cosines of "
                  "a and b \n");
    }
    if (Has(db_prop_section, i)) {
        const Rec s = Get(db_prop_section, i);
        Line(out, "Cross Section type. ");
        switch (s.Int(0)) {
        case 0:
            Line(out, "User defined section properties \n");
            Line(out, Format("The cross sectional area was set at %g \n", s[1]));
            Line(out, Format("The Torsional Moment J was set at %g \n", s[2]));
            Line(out, Format("The Moment of inertia about the local b axis was set at %g \n", s[3]));
            Line(out, Format("The Moment of inertia about the local c axis was set at %g \n", s[4]));
            if (s.length == 6)
                WriteShearFactor(out, s[5]);
            break;
        case 1:
            Line(out, "Rectangular section properties \n");
            Line(out, Format("The width was set at %g \n", s[1]));
            Line(out, Format("The height was set at %g \n", s[2]));
            if (s.length == 4)
                WriteShearFactor(out, s[3]);
            break;
        case 2:
            Line(out, "Circular section properties \n");
            Line(out, Format("The diameter was set at %g \n", s[1]));
            if (s.length == 3)
                WriteShearFactor(out, s[2]);
            break;
        case 3:
            Line(out, "Tubular section properties \n");
            Line(out, Format("The outer diameter was set at %g \n", s[1]));
            Line(out, Format("The inner diameter was set at %g \n", s[2]));
            if (s.length == 4)
                WriteShearFactor(out, s[3]);
            break;
        default: break;
        }
    }
    if (Has(db_prop_section_loads, i)) {
        const Rec l = Get(db_prop_section_loads, i);
        Line(out, "Additional Beam/Rod member loading type. ");
        const int kind = l.Int(0);
        if (kind == 0) {
            Line(out, "Rod initial tension and/or tension/compression only \n");
            if (l[1] != 0.0)
                Line(out, "The rope mode indicator was set,element can only take tension \n");
            Line(out, Format("Initial tension or compression stress was set at %g \n", l[2]));
            Line(out, Format("The slack required for the rope mode to engage was set at %g \n",
                             l[3]));
        } else if (kind == 1) {
            Line(out, "Uniformly Distributed local axis loads \n");
            Line(out, Format("The load in the local a direction was set to %g \n", l[1]));
            Line(out, Format("The load in the local b direction was set to %g \n", l[2]));
            Line(out, Format("The load in the local c direction was set to %g \n", l[3]));
        }
        if (kind == 0 || kind == 1)
            Line(out, Format("THe BC_Time index that governs this load in time and load factor is "
                             "%d \n",
                             l.Int(4)));
    }
}

// The property lines of material type i, with their multipliers.
void WriteProperties(ReportFile& out, int i) {
    for (const PropertyText& p : kPropertyTexts) {
        const Rec r = Get(p.db, i);
        if (r.length == 0)
            continue;
        if (p.values == 6) {
            Line(out, "The Anisotropic Axes directions were specified by two axes as defined by "
                      "their direction cosines \n");
            Line(out, Format("direction cosines 1 was set to %g , %g , %g \n", r[0], r[1], r[2]));
            Line(out, Format("direction cosines 2 was set to %g , %g , %g \n", r[3], r[4], r[5]));
            continue;
        }
        if (p.values == 1)
            Line(out, Format(p.text, r[0]));
        else
            Line(out, Format(p.text, r[0], r[1], r[2]));
        if (r.length == p.values + 1 && r[p.values] != 0.0)
            WriteMultiplier(out, p.db, r.Int(p.values));
    }
    WriteSections(out, i);
}

// The d.o.f. line of a variable code with its value.
void WriteDof(ReportFile& out, int code, double value) {
    const char* text = nullptr;
    switch (code) {
    case kw_dispx: text = "disp d.o.f. dir 1 with value %g \n"; break;
    case kw_dispy: text = "disp d.o.f. dir 2 with value %g \n"; break;
    case kw_dispz: text = "disp d.o.f. dir 3 with value %g \n"; break;
    case kw_rotx: text = "rotation d.o.f. about axis 1 with value %g \n"; break;
    case kw_roty: text = "rotation d.o.f. about axis 2 with value %g \n"; break;
    case kw_rotz: text = "rotation d.o.f. about axis 3 with value %g \n"; break;
    case kw_velx: text = "vel. d.o.f. dir 1 with value %g \n"; break;
    case kw_vely: text = "vel. d.o.f. dir 2 with value %g \n"; break;
    case kw_velz: text = "vel. d.o.f. dir 3 with value %g \n"; break;
    case kw_pressure: text = "pressure d.o.f. with value %g \n"; break;
    case kw_vort1: text = "vorticity d.o.f. about axis 1 with value %g \n"; break;
    case kw_vort2: text = "vorticity d.o.f. about axis 2 with value %g \n"; break;
    case kw_vort3: text = "vorticity d.o.f. about axis 3 with value %g \n"; break;
    case kw_temp: text = "temperature d.o.f. with value %g \n"; break;
    case kw_tflux_x: text = "thermal flux d.o.f. dir 1 with value %g \n"; break;
    case kw_tflux_y: text = "thermal flux d.o.f. dir 2 with value %g \n"; break;
    case kw_tflux_z: text = "thermal flux d.o.f. dir 3 with value %g \n"; break;
    case kw_density: text = "density d.o.f. with value %g \n"; break;
    case kw_all: text = "all d.o.f. with value %g \n"; break;
    default: break;
    }
    if (text)
        Line(out, Format(text, value));
    else
        Line(out, "New or unknown type\n");
}

// The type line of a boundary condition by its code (0x40000000 + n).
const char* BoundaryTypeText(int code) {
    switch (code - 0x40000000) {
    case 0x00: return "Thermal Convective Flux (LHS type) \n";
    case 0x01: return "Global Pressure (RHS type) \n";
    case 0x02: return "Normal Pressure (RHS type) \n";
    case 0x03: return "Global Flux (RHS type) \n";
    case 0x04: return "Thermal Radiative Flux (LHS type) \n";
    case 0x06: return "Nodal Loads / Source (RHS type) \n";
    case 0x07: return "Prescribed Nodal Values (LHS type) \n";
    case 0x08: return "Nodal Stiffness (LHS type) \n";
    case 0x09: return "Nodal Mass (LHS type) \n";
    case 0x0A: return "Nodal Damping (LHS type) \n";
    case 0x0B: return "Surface Contact (LHS type) \n";
    case 0x0C: return "Tie/Glue (LHS type) \n";
    case 0x0D: return "Constraint (LHS type) \n";
    case 0x10: return "Solid/fluid rotation (LHS type) \n";
    case 0x1B: return "Fluid outflow (LHS type) \n";
    case 0x1C: return "Fluid inflow (LHS type) \n";
    default: return "New or Unknown BC type \n";
    }
}

// One boundary-condition set.
void WriteBoundarySet(ReportFile& out, int s) {
    SubHeading(out, "Boundary Condition Set Sequence ", s);
    Put(out, "<P>");
    if (Get(db_bc_condition, s)[0] == 0.0)
        Put(out, "Inactive boundary condition!\n");
    if (Has(db_bc_arclength, s)) {
        const Rec a = Get(db_bc_arclength, s);
        Put(out, "<P>");
        Line(out, a.Int(0) != 0 ? "Crisfield's arc length load incrementation was selected \n"
                                : "Riks' arc length load incrementation was selected \n");
        Line(out, Format("Max load increment on success was set to %g \n", a[1]));
        Line(out, Format("Min load decrement on failure was set to %g \n", a[2]));
        Line(out, Format("Desired deformation increment, usually based on initial loading was "
                         "set to %g \n",
                         a[3]));
        Line(out, Format("Max deformation increment was set to %g \n", a[4]));
        Line(out, Format("Min deformation increment was set to %g \n", a[5]));
    }
    Line(out, Format("Geometry Condition with index %d \n", s));
    int geometryCount = 0;
    const int* geometry = MdbGetValueType(db_bc_geometry) == 3
                              ? MdbGetIntsLen(db_bc_geometry, s, 0, &geometryCount)
                              : nullptr;
    if (!geometry)
        geometryCount = 0;
    WriteGeometryItems(out, geometry, geometryCount);
    const Rec type = Get(db_bc_type, s);
    const int code = type.Code(0);
    Line(out, BoundaryTypeText(code));
    if (type.length >= 2 && type.Code(1) == kw_local)
        Line(out, "Local coordinates system is used for this BC\n");

    const Rec variables = Get(db_bc_type_variables, s);
    const Rec values = Get(db_bc_type_values, s);
    if (code == kw_bc_convection) {
        Line(out, Format("Convection Coefficient %g , Ambient Temp %g \n", values[0], values[1]));
    } else if (code == kw_bc_radiation) {
        Line(out, Format("Stefan-Boltzman const. %g ,Surface emissivity %g, Radiation Temp. %g, "
                         "Abs. Ref. Temp %g \n",
                         values[2], values[3], values[4], values[5]));
    } else if (code == kw_bc_contact) {
        // the contact values are flags, written below
    } else if (code == kw_bc_constraint) {
        // Each term is a node (geometry item t) with a d.o.f. code (variable 2t) and its
        // coefficient (value t + 1); the value after the last term is the equation's h.
        Put(out, Format("Constraint equation, value of Type Condition %d \n", s));
        int t = 0;
        for (; 2 * t < variables.length; ++t) {
            Put(out, "<BR>");
            const int node = 2 * t + 1 < geometryCount && geometry ? geometry[2 * t + 1] : 0;
            Line(out, Format("node %d ", node));
            WriteDof(out, variables.Code(2 * t), values[t + 1]);
        }
        Put(out, Format("value of h for constraint equation %g \n", values[t + 1]));
    } else {
        for (int j = 0; j < variables.length; ++j)
            WriteDof(out, variables.Code(j), values[j]);
    }

    const int f = values.Int(0);
    if (code == kw_bc_constraint && f != 0) {
        Put(out, "Apply time step Factor to Constraint Equation \n");
    } else if (code == kw_bc_contact) {
        Line(out, Format("Multiplier value for continuum /fluid interface %g, default is 0 \n",
                         values[1]));
        Line(out, Format("Kinematic Coulomb Friction coefficient for contact %g \n", values[2]));
        Line(out, Format("Multiplier value for Thermal contact %g, default is 0 \n", values[3]));
        Line(out, Format("Friction to thermal energy conversion Factor %g \n", values[4]));
        Line(out, Format("Multiplier value for electro static contact %g, default is 0 \n",
                         values[5]));
        Line(out, Format("Multiplier value for electro magnetic contact %g, default is 0 \n",
                         values[6]));
        if (values.length == 8 && f >= 9 && f <= 17)
            Line(out, Format("Apply movement to Analytical geometry, BC_TIME index %d \n",
                             values.Int(7)));
    } else if (code == kw_bc_tie) {
        Line(out, "The first specified Geometry condition is used as master \n");
        if (f == 2 || f == 3)
            Line(out, Format("use the specified factor instead of those calculated based on "
                             "current geometry %g \n",
                             values[2]));
        if (f == 1 || f == 3)
            Line(out, "Apply time scale factor to Tie/glue \n");
    }
    Put(out, "</P>");
}

} // namespace

namespace report {

void WriteMaterialSection(ReportFile& out) {
    Heading(out, "MATERIAL TYPES");
    InpPostReadModel();
    const int last = LastIndex(db_material_type);
    for (int i = 0; i <= last; ++i) {
        if (!MdbHasRecord(db_material_type, i, 0))
            continue;
        SubHeading(out, "Constitutive behavior of the selected Material type ", i);
        Put(out, "<P>");
        WriteMaterialPhysics(out, i);
        WriteIntegration(out, i);
        WriteProperties(out, i);
    }
    Put(out, "</P>");
}

void WriteBoundarySection(ReportFile& out) {
    Heading(out, "BOUNDARY CONDITION");
    const int last = LastIndex(db_bc_condition);
    for (int s = 0; s <= last; ++s)
        if (MdbHasRecord(db_bc_condition, s, 0))
            WriteBoundarySet(out, s);
}

void WriteLocalCoordinateSection(ReportFile& out) {
    const int last = LastIndex(db_node_local_coord);
    if (last < 0)
        return;
    Heading(out, "LOCAL COORDINATE SYSTEM");
    // Every local coordinate set is described, also those numbered above the last
    // boundary-condition set.
    for (int c = 0; c <= last; ++c) {
        if (!MdbHasRecord(db_node_local_coord, c, 0))
            continue;
        int count = 0;
        const int* items = MdbGetValueType(db_node_local_coord) == 3
                               ? MdbGetIntsLen(db_node_local_coord, c, 0, &count)
                               : nullptr;
        SubHeading(out, "Local coordinate Set ", c);
        Put(out, "<P>");
        if (items)
            WriteGeometryItems(out, items, count);
        if (Has(db_node_local_coord_data, c)) {
            const Rec d = Get(db_node_local_coord_data, c);
            static const char* const kinds[] = {
                "User specifies Vector 1 as a-axis, Vector 2 as b-axis \n",
                "Surface or side normal taken as a-axis \n", "Cylindrical Coord. system \n",
                "Spherical Coord. system \n"};
            const int t = d.Int(0);
            if (t >= 1 && t <= 4) {
                Line(out, Format("local coords. type %g \n", d[0]));
                Line(out, kinds[t - 1]);
            }
            Line(out, Format("Origin    or Vector 1 x=%g y=%g z=%g \n", d[2], d[3], d[4]));
            Line(out, Format("Axis Dir. or Vector 2 x=%g y=%g z=%g \n", d[5], d[6], d[7]));
            if (d[1] == 0.0)
                Put(out, "Skip LHS transformation, only apply to RHS \n");
        }
        Line(out, "\n");
        Put(out, "</P>");
    }
}

} // namespace report

void WriteGeometryItems(ReportFile& out, const int* items, int count) {
    // Ints per kind; 1 for kinds the report does not know (skips the kind code alone).
    const auto width = [](int kind) {
        switch (kind) {
        case 1: return 3;
        case 2: return 5;
        case 0: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 16:
        case 22: case 23: case 24: case 25: case 26: return 2;
        default: return 1;
        }
    };
    for (int k = 0; items && k < count;) {
        const int kind = items[k];
        const int n = width(kind);
        if (k + n > count)
            break; // an item cut short by the list's end
        const int* v = items + k;
        switch (kind) {
        case 0: Line(out, Format("Element %d \n", v[1])); break;
        case 1: Line(out, Format("Face of Element %d face order %d \n", v[1], v[2])); break;
        case 2:
            Line(out, Format("Side nodes of element %d ", v[1]));
            Line(out, Format("side order %d \n", v[4]));
            Line(out, Format("Node %d ", v[2]));
            Line(out, Format("Node %d ", v[3]));
            break;
        case 3: Line(out, Format("Node %d \n", v[1])); break;
        case 4: Line(out, Format("Body Element set %d \n", v[1])); break;
        case 5: Line(out, Format("Face Elements (2D or Shells) set %d ", v[1])); break;
        case 6: Line(out, Format("Face nodes set %d", v[1])); break;
        case 7: Line(out, Format("Face on Solid Elements set %d", v[1])); break;
        case 8: Line(out, Format("Nodes on geometry edge set %d ", v[1])); break;
        case 9: Line(out, Format("Geometry edge set %d ", v[1])); break;
        case 10: Line(out, Format("Vertex Node %d \n", v[1])); break;
        case 16: Line(out, "Any geometry item\n"); break;
        case 22: Line(out, Format("Analytical Geometry line %d \n", v[1])); break;
        case 23: Line(out, Format("Analytical Geometry circle %d \n", v[1])); break;
        case 24: Line(out, Format("Analytical Geometry plane %d \n", v[1])); break;
        case 25: Line(out, Format("Analytical Geometry sphere %d \n", v[1])); break;
        case 26: Line(out, Format("Analytical Geometry cylinder %d \n", v[1])); break;
        default: Line(out, "unknown or new geometry item \n"); break;
        }
        k += n;
    }
}

void WriteMultiplier(ReportFile& out, int propertyDb, int multiplier) {
    (void)propertyDb; // the multiplier index alone names the records
    const Rec m = Get(db_prop_multiplier, multiplier);
    if (m.length < 2)
        return;
    const char* name = MdbGetKeywordName(m.Int(0));
    const std::string variable = ReportHtmlText(name ? name : "");
    const Rec table = Get(db_prop_multiplier_table, m.Int(1));
    const int form = table.Int(1);
    const int count = std::max(table.Int(2), 0);
    const int dataEnd = table.length; // data from position 3 to the record's end
    switch (form) {
    case 0: {
        Put(out, "<H3>Multiplier data is a piecewise linear function of " + variable +
                     " where:</H3>");
        Put(out, "<P>");
        // The complete pairs of the data, never past the record's end.
        const int pairs = count / 2;
        for (int p = 0; p < pairs && 3 + 2 * p + 1 < dataEnd; ++p) {
            Put(out, Format("the value of variable %g is equal to a value of function of %g \n",
                            table[3 + 2 * p], table[3 + 2 * p + 1]));
            Put(out, "<BR>");
        }
        Put(out, "</P>");
        break;
    }
    case 1:
        Put(out, "<H3>Multiplier data is a polynomial function of " + variable + " where:</H3>");
        Put(out, "<P>");
        for (int k = 0; k < count && 3 + k < dataEnd; ++k) {
            Put(out, Format("the coefficient %d of the var is %g \n", k, table[3 + k]));
            Put(out, "<BR>");
        }
        Put(out, "</P>");
        break;
    case 2:
        Put(out, "<H3>");
        Put(out, "-Multiplier data is an Exponential function of " + variable + " \n");
        Put(out, Format(" and is set equal to %g * ", table[3]) + variable +
                     Format(" ** %g \n", table[4]));
        Put(out, "</H3>");
        break;
    default: break;
    }
}
