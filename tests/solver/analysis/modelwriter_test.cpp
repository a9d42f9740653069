// The model and mesh file writer: exact round trips through the reader, and the file form.
#include "analysis/modelwriter.h"

#include "solver/core/inp_test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using inptest::LogCapture;

namespace {

// Everything of one record that a round trip must keep.
struct RecordImage {
    int db, index, length;
    std::vector<int> ints;
    std::vector<uint64_t> doubleBits; // compared bit for bit
    std::string text;
    bool operator==(const RecordImage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RecordImage& r) {
    return out << "db " << r.db << " index " << r.index << " length " << r.length << " text '"
               << r.text << "'";
}

// Every record of databases 0..297, slot 0.
std::vector<RecordImage> Snapshot() {
    std::vector<RecordImage> images;
    for (int db = 0; db <= 297; ++db) {
        int last = MdbLastIndex(db, nullptr, 0);
        for (int j = 0; j <= last; ++j) {
            if (!MdbHasRecord(db, j, 0))
                continue;
            RecordImage r{db, j, 0, {}, {}, {}};
            if (MdbGetValueType(db) == 3) {
                const int* v = MdbGetIntsLen(db, j, 0, &r.length);
                if (v)
                    r.ints.assign(v, v + r.length);
            } else {
                const double* v = MdbGetDoublesLen(db, j, 0, &r.length);
                for (int i = 0; v && i < r.length; ++i) {
                    uint64_t bits;
                    std::memcpy(&bits, &v[i], sizeof bits);
                    r.doubleBits.push_back(bits);
                }
            }
            if (const char* text = MdbGetText(db, j))
                r.text = text;
            images.push_back(r);
        }
    }
    return images;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WriterTest : public inptest::ModelFiles {
protected:
    // A 3-D model database set up in code, before any mesh.
    void Fresh() {
        InpResetState();
        ModelDimension = 3;
        MdbReset();
        JobBasePath = (dir_ / "built").string();
    }
};

} // namespace

TEST_F(WriterTest, ReadWriteReadGivesIdenticalDatabases) {
    std::string bcGeometry = "bc_geometry 0";
    for (int i = 1; i <= 70; ++i)
        bcGeometry += " " + std::to_string(i);
    std::string hexa64 = "hexa64 4 1";
    for (int i = 1; i <= 64; ++i)
        hexa64 += " " + std::to_string(i);
    LogCapture log;
    Model("data_version 6.9\ndata_title Round trip: all kinds of records \n"
          "initialization_file start file\nfield_dimension 3\n"
          "sys_analysis_field continuum_field\nsys_analysis_type static\n"
          "sys_timestep_solver frontal 1e-3 0.1\n"
          "material_type 1 = Steel S355\nmaterial_type 1 continuum_field\n"
          "prop_young_modulus 1 2.1e11 0\nprop_poisson_ratio 1 0.29999999999999999 0\n"
          "prop_mass_density 1 7850.123456789012 0\n"
          "bc_type 0 = Fixed base\nbc_type 0 bc_nodefixed\n"
          "bc_type_values 0 2.5 2 on 1073741850 3000000000 -7 1e-310\n" +
              bcGeometry + "\nopt_electric_dielectric\nunit_gc 9.81\nopt_fem = Named single\n",
          ("node 1 0.1 0.3333333333333333 1e-300\nnode 2 -2.5e+17 1 2\n"
           "node 3 0 0 0\nnode 4 1 1 1\nnode 5 1 0 0\nnode 6 0 1 0\nnode 7 0 0 1\n"
           "node 8 2 2 2\nnode 9 3 3 3\n"
           "hexa8 1 1 1 2 3 4 5 6 7 8\ntetra4 3 0 1 2 3 4\n" +
           hexa64 + "\n")
              .c_str(),
          "bodyelement 0 = Body one\nbodyelement 0 1 3 4\nfaceelement 2 1\nvertexnode 0 5\n");
    ASSERT_EQ(Read(), 1) << log.Text();
    std::vector<RecordImage> first = Snapshot();
    std::string title = InpModelTitle, init = InpInitFilePath;
    ASSERT_GT(first.size(), 30u);

    std::string base = (dir_ / "copy").string();
    ASSERT_TRUE(ResWriteModelFiles(base));
    MdbFreeAll();
    InpResetState();
    Use("copy");
    ASSERT_EQ(Read(), 1) << log.Text();
    std::vector<RecordImage> second = Snapshot();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], second[i]) << second[i];
    EXPECT_EQ(InpModelTitle, title);
    EXPECT_EQ(InpInitFilePath, init);
    EXPECT_EQ(init, "start file.rs");
    EXPECT_EQ(ModelDimension, 3);
    EXPECT_EQ(NV, 20);

    // And the files written from the second read are the same text, save the date line.
    std::string again = (dir_ / "again").string();
    ASSERT_TRUE(ResWriteModelFiles(again));
    for (const char* ext : {".fe", ".geo"})
        EXPECT_EQ(ReadFile(base + ext), ReadFile(again + ext)) << ext;
    std::string a = ReadFile(base + ".vmd"), b = ReadFile(again + ".vmd");
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
}

TEST_F(WriterTest, FileForm) {
    Fresh();
    std::vector<double> values(31);
    for (int i = 0; i < 31; ++i)
        values[static_cast<size_t>(i)] = i;
    MdbSetDoubles(69, 0, values.data(), 31); // prop_multiplier_table, value type 4
    values.resize(61, 1.0);
    MdbSetDoubles(69, 1, values.data(), 61);
    double mixed[] = {2.0, 2.5, 0x400000E8, 0x4000001A, 1073742400.0, -3.0, 0.0};
    MdbSetDoubles(48, 5, mixed, 7); // bc_type_values, value type 5
    MdbSetText(48, 5, "Load one");
    double zero = 0.0;
    MdbSetDoubles(181, 0, &zero, 1); // unit_gc, single record, value type 4
    int ints[] = {3, 0x400000E9, 0x4000001A};
    MdbSetInts(47, 2, ints, 3); // bc_type_variables, value type 3
    double node[3] = {1, 2, 3};
    MdbSetDoubles(1, 1, node, 3);
    int element[] = {12, 1, 1, 1, 1};
    MdbSetInts(25, 4, element, 5); // no element_materialtype record
    std::strcpy(InpModelTitle, "Form test");
    ASSERT_TRUE(ResWriteModelFiles(JobBasePath));

    std::string vmd = ReadFile(JobBasePath + ".vmd");
    std::istringstream lines(vmd);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("data_version 6.9  12-9-2015 Build 280.137 date_generated ", 0), 0u)
        << line;
    std::getline(lines, line);
    EXPECT_EQ(line, "data_title Form test");
    std::getline(lines, line);
    EXPECT_EQ(line, "field_dimension 3"); // no initialization_file line without a restart
    EXPECT_NE(vmd.find("bc_type_variables 2 3 off 1073741850\n"), std::string::npos) << vmd;
    EXPECT_NE(vmd.find("bc_type_values 5 = Load one\nbc_type_values 5 2 2.5 on 1073741850 "
                       "1073742400 -3 0\n"),
              std::string::npos)
        << vmd;
    EXPECT_NE(vmd.find("\nunit_gc 0\n"), std::string::npos);
    // 31 values on the first line, then a line of one blank; 61 wrap twice.
    std::string first31 = "prop_multiplier_table 0";
    for (int i = 0; i < 31; ++i)
        first31 += " " + std::to_string(i);
    EXPECT_NE(vmd.find(first31 + "\n \n"), std::string::npos) << vmd;
    std::string wrapped = "prop_multiplier_table 1";
    for (int i = 0; i < 31; ++i)
        wrapped += " " + std::to_string(i);
    wrapped += "\n "; // the continuation line starts with a blank, each value adds its own
    for (int i = 0; i < 30; ++i)
        wrapped += " 1";
    wrapped += "\n \n";
    EXPECT_NE(vmd.find(wrapped), std::string::npos) << vmd;

    std::string fe = ReadFile(JobBasePath + ".fe");
    EXPECT_EQ(fe, "/* Generated by Orlent ver 6.9 Max Node =1 Max Element =4 */\n"
                  "node 1 1 2 3\ntetra4 4 0 1 1 1 1\n");
    EXPECT_EQ(ReadFile(JobBasePath + ".geo"),
              "/* Generated by Orlent ver 6.9 Max Node =1 Max Element =4 */\n");
}

TEST_F(WriterTest, InitializationFileLineWhenARestartWasRequested) {
    Fresh();
    InpRestartRequested = 1;
    InpInitFilePath = "old run.rs";
    ASSERT_TRUE(ResWriteDataFile(JobBasePath));
    std::string vmd = ReadFile(JobBasePath + ".vmd");
    EXPECT_NE(vmd.find("\ninitialization_file old run.rs\nfield_dimension 3\n"),
              std::string::npos)
        << vmd;
}

TEST_F(WriterTest, FailedWriteIsReportedAndLeavesNoFile) {
    Fresh();
    LogCapture log;
    std::string base = (dir_ / "no such folder" / "model").string();
    EXPECT_FALSE(ResWriteModelFiles(base));
    EXPECT_NE(log.Text().find("Error! Can not write model file"), std::string::npos);
    EXPECT_FALSE(ResWriteModelFile(7)); // no file of that group
    // An existing file is replaced only by a complete one.
    Fresh();
    ASSERT_TRUE(ResWriteMeshFile(JobBasePath));
    EXPECT_TRUE(std::filesystem::exists(JobBasePath + ".fe"));
    EXPECT_FALSE(std::filesystem::exists(JobBasePath + ".fe.part"));
}
