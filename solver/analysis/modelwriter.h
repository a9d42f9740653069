// The model and mesh file writer: writes the model database (slot 0) back as model files in
// the grammar the model-file reader reads, so that reading them gives the same databases.
//
// File groups: 0 the model data file (JobBasePath + ".vmd", databases of FileGroup 1, after
// the header keywords), 10 the mesh file (".fe", FileGroup 10) and 20 the geometry file
// (".geo", FileGroup 20), each of the last two after a comment line. Reals are written with
// the shortest text that reads back as the same double (C locale); keyword codes that have a
// name are written as that name, unnamed ones as their number. A file is written beside its
// target and renamed over it only when complete, so a failed write never leaves a
// half-written model in place of the old one.
#pragma once

#include <cstdio>
#include <string>

// Writes one file of the group (0, 10, 20), replacing an existing file. Returns true when the
// file was written whole; false (after printing the path) when it could not be written, and
// for any other group (nothing is written then).
bool ResWriteModelFile(int group);
// JobBasePath = base, then the groups 0, 10 and 20 in that order. True when all three were
// written.
bool ResWriteModelFiles(const std::string& base);
// JobBasePath = base, then group 10 (the mesh file) or group 0 (the model data file).
bool ResWriteMeshFile(const std::string& base);
bool ResWriteDataFile(const std::string& base);
// Writes the four header lines of the model data file (data_version, data_title, the
// initialization_file when a restart was requested, field_dimension). Returns 1.
int ResWriteModelHeader(FILE* stream);
