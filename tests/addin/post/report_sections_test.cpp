// The model part of the analysis report on a model database filled in code: the controls,
// adaptivity walk, material types with multipliers, boundary-condition sets, geometry items
// and local coordinate systems, each written as its own texts.
#include "addin/post/report.h"

#include "core/inp.h"
#include "core/mdb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Puts a record as ints or doubles by the database's value type.
void Put(int db, int index, const std::vector<double>& values) {
    // Callers give each record as doubles, whatever the database stores, so the tests can mix
    // codes, counts and real values in one list. The stored type, not the values, decides which
    // setter is called.
    if (MdbGetValueType(db) == 3) {
        // The conversion drops fractions: 2.5 put in an integer record would arrive as 2. Give
        // such records whole numbers only.
        std::vector<int> ints(values.begin(), values.end());
        MdbSetInts(db, index, ints.data(), static_cast<int>(ints.size()));
    } else {
        MdbSetDoubles(db, index, values.data(), static_cast<int>(values.size()));
    }
}

// A braced list of doubles rejects an int that is not a constant, hence the explicit cast. A
// double holds every 32-bit int exactly, so Put gets the same code back when the record is an
// integer one.
double K(int code) {
    return static_cast<double>(code);
}

// Each test fills the global model database with Put, renders it through Model and searches the
// text for exact fragments. A test puts only the records it needs, so the sections it expects
// follow from those alone.
class ReportSectionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The database is global and outlives a test object, so records left by an earlier test
        // would otherwise show up in this report. The dimension is set after the reset so that the
        // value given here is the one in force.
        MdbReset();
        ModelDimension = 3;
    }
    void TearDown() override { MdbFreeAll(); }
    // The model part as text.
    std::string Model() {
        char* buffer = nullptr;
        size_t size = 0;
        ReportFile out;
        // The stream writes to memory that it allocates and grows itself. It stores the address
        // and length in buffer and size, so both must outlive the stream.
        out.file = open_memstream(&buffer, &size);
        WriteReportModel(out, "/tmp/case", {}, 0);
        // Closing must come before the buffer is read: buffer and size are only brought up to date
        // by a flush or a close.
        std::fclose(out.file);
        std::string text(buffer, size);
        // The memory belongs to the caller once the stream is closed, and it is released only
        // after the text has been copied out of it.
        std::free(buffer);
        return text;
    }
    // Counts overlapping matches too, since each search resumes one character after the last hit:
    // "aa" occurs twice in "aaa".
    size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(ReportSectionsTest, ControlsNameTheLastFieldAndWalkTheAdaptivityRecord) {
    // Two fields are given but the expected row holds only "Continuum Stress", the second one.
    Put(db_sys_analysis_field, 0, {K(kw_thermal_field), K(kw_continuum_field)});
    Put(db_sys_analysis_type, 0, {K(kw_buckling)});
    Put(db_sys_analysis_eigen, 0, {4});
    Put(db_opt_geometry_formulation, 0, {K(kw_updated_lagrangian)});
    // The first solver is reported for the initial solution and the second for the subsequent
    // cycles. The fourth value is the iterative solver's error norm, printed as 1e-06.
    Put(db_sys_timestep_solver, 0, {K(kw_iterative), K(kw_frontal), 0, 1e-6});
    // p_adaptive followed by a word that is neither automatic nor uniform: both values are
    // passed, so "optimize" is not read as a command of its own.
    Put(db_opt_adaptive, 0,
        {K(kw_p_adaptive), K(kw_optimize), K(kw_h_adaptive), K(kw_uniform), 7, 9, K(kw_target),
         0.5});
    // The record is read as keyword and value pairs: step 3, maximum 5, restart 1, each giving its
    // own sentence.
    Put(db_opt_adaptive_timestep, 0, {K(kw_step), 3, K(kw_maximum), 5, K(kw_restart), 1});
    const std::string html = Model();
    // Every fragment is searched for from the start of the text, so the order of fragments is not
    // checked. Within a fragment, each space, line break and tag must match, which also proves
    // that its sentences are adjacent.
    for (const char* text :
         {"<tr><td class=Title>Field Type</td><td>Continuum Stress </td></tr>",
          "<tr><td class=Title>Analysis type</td><td>Euler Buckling with 4 modes</td></tr>",
          "<tr><td class=Title>Geometry Reference Frame selected</td><td>Updated "
          "Lagrangian</td></tr>",
          "<P>The initial solution used the sparse iterative solver\nwith an iterative solver "
          "error norm= 1e-06 \nand subsequent cycles used the frontal solver \n</P><BR>",
          "<H3>3: SOLUTION CONTROLS</H3></P>p-adaptive Automatic p_order based on error "
          "estimates \n<BR></P>h-adaptive uniform h-division as specified 3 \n<BR></P>Spatial "
          "variation was canceled, adaptivity was based on element with the highest error "
          "\n<BR></P>Refinement target error norm was set at 0.5 \n<BR>",
          "Step interval for each refinement was set at 3 \n<BR>Maximum number of mesh "
          "refinements allowed was 5 \n<BR>The analysis was restarted after the mesh refinement "
          "\n<BR></P>",
          "<H3>4: MATERIAL TYPES</H3>", "<H3>5: BOUNDARY CONDITION</H3>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    EXPECT_EQ(html.find("Optimize numbering"), std::string::npos);
    // No local coordinate record was put, so the section must be left out altogether, not written
    // as an empty heading.
    EXPECT_EQ(html.find("LOCAL COORDINATE SYSTEM"), std::string::npos);
}

// A property's last value names a multiplier, whose record holds a variable and a table number.
// Young's modulus {200000, 3} leads to multiplier 3, {temp, 2}, and so to table 2. The three
// tables cover the three function forms.
TEST_F(ReportSectionsTest, MaterialMultipliersStopAtTheEndOfTheirData) {
    Put(db_material_type, 1, {K(kw_continuum_field)});
    Put(db_material_type, 2, {0});
    Put(db_prop_young_modulus, 1, {200000, 3});        // multiplier 3
    Put(db_prop_poisson_ratio, 1, {0.3, 0});           // multiplier 0: none
    Put(db_prop_anisotropic_young, 1, {1, 2, 3, 4});   // multiplier 4
    Put(db_prop_multiplier, 3, {K(kw_temp), 2});
    // The second value of a table picks the form (0 piecewise linear, 1 polynomial, 2 exponential)
    // and the third counts the data after it. Here the data are 10, 1 and 20: the pair (10, 1) is
    // printed and 20 has no partner.
    Put(db_prop_multiplier_table, 2, {0, 0, 3, 10, 1, 20}); // three values: one whole pair
    Put(db_prop_multiplier, 4, {K(kw_dispx), 5});
    Put(db_prop_multiplier_table, 5, {0, 1, 2, 0.5, 0.25});
    Put(db_prop_mass_density, 1, {7800, 6}); // multiplier 6: exponential
    Put(db_prop_multiplier, 6, {K(kw_temp), 7});
    Put(db_prop_multiplier_table, 7, {0, 2, 2, 1.5, 0.5});
    Put(db_prop_vonmises_yield, 1, {250});
    // Together with the yield stress this also changes the material's opening paragraph, which
    // then names von Mises plasticity and isotropic hardening.
    Put(db_prop_isotropic_hardening, 1, {1000});
    Put(db_prop_thermal_conductivity, 2, {45});
    // The leading 2 selects the circular section, which makes 0.1 the diameter and 0.8333 the
    // shear correction factor.
    Put(db_prop_section, 2, {2, 0.1, 0.8333});
    const std::string html = Model();
    for (const char* text :
         {"<H4>Constitutive behavior of the selected Material type  1</H4><P>Material physics: "
          "continuum stress \n<BR>with von Mises Plasticity and isotropic hardening \n<BR>",
          "Young's Modulus was set to 200000 \n<BR><H3>Multiplier data is a piecewise linear "
          "function of temp where:</H3><P>the value of variable 10 is equal to a value of "
          "function of 1 \n<BR></P>The Anisotropic Young's Modulus",
          "they were set to 1 in dir 1, 2 in dir 2 , 3 in dir 3 \n<BR><H3>Multiplier data is a "
          "polynomial function of dispx where:</H3><P>the coefficient 0 of the var is 0.5 "
          "\n<BR>the coefficient 1 of the var is 0.25 \n<BR></P>Poisson's Ratio was set to 0.3 "
          "\n<BR>",
          "Mass Density was set to 7800 \n<BR><H3>-Multiplier data is an Exponential function "
          "of temp \n and is set equal to 1.5 * temp ** 0.5 \n</H3>",
          "The initial yield stress was set to 250 \n<BR>",
          // A material type without field codes: the physics heading alone.
          "<H4>Constitutive behavior of the selected Material type  2</H4><P>Material physics: "
          "<BR>The integration scheme selected for this material type was \nthe element "
          "default quadrature rule \n<BR>The thermal conductivity was set to 45 \n<BR>Cross "
          "Section type. <BR>Circular section properties \n<BR>The diameter was set at 0.1 "
          "\n<BR>The Shear correction factor for deep beams was set at 0.8333 \n<BR></P>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // Guards the odd table: if the unpaired 20 were taken as the start of a second pair, this line
    // would appear twice.
    EXPECT_EQ(Count(html, "the value of variable"), 1u);
}

TEST_F(ReportSectionsTest, BoundarySetsAndLocalCoordinatesAreDescribed) {
    Put(db_bc_condition, 0, {0}); // inactive
    // The record is a run of items, each led by a code that sets how many values follow. 99 is
    // unknown and takes up just itself, so the walk recovers at 3, 7 (node 7), then 0, 4 (element
    // 4), then 2, which opens a side of element 8 with nodes 1 and 2 and side order 3.
    Put(db_bc_geometry, 0, {99, 3, 7, 0, 4, 2, 8, 1, 2, 3, 3});
    Put(db_bc_type, 0, {K(kw_bc_lorentz), K(kw_local)}); // a type the report does not list
    // Variables and values are matched by position: dispx gets 2.5. The stress component is not a
    // listed variable, so it gives the "unknown type" line and its 7 is not printed.
    Put(db_bc_type_variables, 0, {K(kw_dispx), K(kw_sig_xx)});
    Put(db_bc_type_values, 0, {2.5, 7});
    Put(db_bc_condition, 1, {1});
    Put(db_bc_geometry, 1, {3, 11, 3, 12});
    Put(db_bc_type, 1, {K(kw_bc_constraint)});
    Put(db_bc_type_variables, 1, {K(kw_dispx), 0, K(kw_dispy), 0});
    // The first value is the condition type, then comes one factor for each node of the geometry
    // record (1.5 for node 11, -1.5 for node 12), and last the h of the equation, 0.25.
    Put(db_bc_type_values, 1, {1, 1.5, -1.5, 0.25});
    Put(db_bc_condition, 2, {1});
    Put(db_bc_type, 2, {K(kw_bc_tie)});
    Put(db_bc_type_values, 2, {3, 0, 0.75});
    // A local coordinate set numbered above the last boundary-condition set.
    Put(db_node_local_coord, 5, {3, 12});
    // Type 3 is reported as cylindrical. The origin (1, 2, 3) starts at the third value and the
    // axis direction (0, 0, 1) follows it.
    Put(db_node_local_coord_data, 5, {3, 0, 1, 2, 3, 0, 0, 1});
    const std::string html = Model();
    for (const char* text :
         {"<H4>Boundary Condition Set Sequence  0</H4><P>Inactive boundary condition!\nGeometry "
          "Condition with index 0 \n<BR>unknown or new geometry item \n<BR>Node 7 \n<BR>Element "
          "4 \n<BR>Side nodes of element 8 <BR>side order 3 \n<BR>Node 1 <BR>Node 2 <BR>New or "
          "Unknown BC type \n<BR>Local coordinates system is "
          "used for this BC\n<BR>disp d.o.f. dir 1 with value 2.5 \n<BR>New or unknown "
          "type\n<BR></P>",
          "Constraint (LHS type) \n<BR>Constraint equation, value of Type Condition 1 "
          "\n<BR>node 11 <BR>disp d.o.f. dir 1 with value 1.5 \n<BR><BR>node 12 <BR>disp d.o.f. "
          "dir 2 with value -1.5 \n<BR>value of h for constraint equation 0.25 \nApply time step "
          "Factor to Constraint Equation \n</P>",
          "Tie/Glue (LHS type) \n<BR>The first specified Geometry condition is used as master "
          "\n<BR>use the specified factor instead of those calculated based on current geometry "
          "0.75 \n<BR>Apply time scale factor to Tie/glue \n<BR></P>",
          "<H3>5: LOCAL COORDINATE SYSTEM</H3><H4>Local coordinate Set  5</H4><P>Node 12 "
          "\n<BR>local coords. type 3 \n<BR>Cylindrical Coord. system \n<BR>Origin    or Vector "
          "1 x=1 y=2 z=3 \n<BR>Axis Dir. or Vector 2 x=0 y=0 z=1 \n<BR>Skip LHS transformation, "
          "only apply to RHS \n\n<BR></P>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
}

TEST_F(ReportSectionsTest, TimeSteppingInertiaAndRotatingFrameLines) {
    Put(db_sys_analysis_type, 0, {K(kw_dynamic)});
    // Start and end time come first, then the time 0.1 and the step 0.05 that applies there; the
    // sentence names the step before the time.
    Put(db_sys_timestep, 0, {0, 2, 0.1, 0.05});
    // The error norm is stored as a fraction and reported in percent, so 0.002 becomes 0.2. The
    // iteration limit comes second here but first in the text.
    Put(db_sys_timestep_controls, 0, {0.002, 25});
    // The minimum step is stored before the maximum, the reverse of the sentence.
    Put(db_sys_timestep_automatic, 0, {0.001, 0.5});
    Put(db_opt_restart, 0, {1});
    // One value per direction: a zero still gets its line, and with two values no third direction
    // is written although the model is three-dimensional.
    Put(db_opt_acceleration, 0, {0, -9.81});
    Put(db_opt_acceleration_timetable, 0, {0, 0, 1, 1});
    // Three values for the centre, three for the axis, the speed in RPM, then two switches: 1
    // includes the centrifugal effect and 0 leaves the last effect out.
    Put(db_opt_rotatingframe, 0, {0, 0, 0, 0, 0, 1, 60, 1, 0});
    Put(db_opt_rotatingframe_timetable, 0, {0, 0, 0.5, 0.5, 1, 1});
    const std::string html = Model();
    for (const char* text :
         {"<tr><td class=Title>Analysis type</td><td>transient dynamic response</td></tr>",
          "<H4>Time Stepping/pseudo time controls specified</H4><P>A start time of 0 and an end "
          "time of 2. \n<BR>A time step of 0.05 at an initial time of 0.1 was set. \n<BR>Maximum "
          "iterations per cycle =25 with an error norm of 0.2 percents. \n<BR><BR>Automatic "
          "time stepping was switched on. <BR>A maximum time step of 0.5 and a minimum of 0.001 "
          "was set.\n<BR><BR>Restart support was provided.\n<BR>Analysis restart option is "
          "inactive.<BR></P>",
          "<H3>3: INERTIA EFFECTS</H3><P>Global accel in dir. 1 = 0. </BR>Global accel in dir. 2 "
          "= -9.81. </BR>Acc. control factor \n</BR>for time of 0 was set at 0. \n</BR>for time "
          "of 1 was set at 1. \n</BR></P>",
          "<H3>4: ROTATING FRAME</H3></P>Center of Rotation x 0 y 0 z 0 \n<BR>Axis of Rotation x "
          "0 y 0 z 1 \n<BR>Rotation Speed, 60 RPM \n<BR>Include Centrifugal Effect \n<BR>Start "
          "time 0 , Rev. scale factor 0 \n<BR>Int. time 0.5 , Rev. scale factor 0.5 \n<BR>End "
          "time 1 , Rev. scale factor 1 \n<BR></P>",
          "<H3>5: MATERIAL TYPES</H3>"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // An absence check only means something if the word is spelled exactly as the report would
    // write it.
    EXPECT_EQ(html.find("Coriollis"), std::string::npos);

    // A single pair of the rotation table is both the start and the end.
    Put(db_opt_rotatingframe_timetable, 0, {0, 1});
    // The new record must replace all three old pairs. If any were left, an "Int. time" line would
    // stand between the start and end lines, or the end line would show other values.
    EXPECT_NE(Model().find("Start time 0 , Rev. scale factor 1 \n<BR>End time 0 , Rev. scale "
                           "factor 1 \n<BR></P>"),
              std::string::npos);
}

} // namespace
