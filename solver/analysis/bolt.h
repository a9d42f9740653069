// Bolt connections: bolts defined beside the model in a bolt definition file (".SL1") and a
// node set file (".SL2") become model records (end nodes, a bolt beam, spider beams,
// materials, preload), and the bolt beams' section forces go to the bolt result file (".CNT")
// with every output of the element strain table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Thrown by ResMergeBoltModelFiles after it wrote the merged model under the name "bolted"
// (VESK_SW above 5): the run has done what it was asked and ends with success.
struct BoltModelWritten {};

// Model building ------------------------------------------------------------------------------

// Builds the bolt model when VESK_SW is 1 or more and both JobBasePath + ".SL1" and + ".SL2"
// exist; otherwise (and always first) empties the bolt table. Recreates JobBasePath + ".CNT"
// with its header. Called by the model reader after the last command of the model data file.
// With VESK_SW above 5 it writes the merged model as "bolted" beside the model, prints "Model
// with bolts generated...bolted." and throws BoltModelWritten. A damaged bolt file, a bolt
// without nodes on a side, a bolt of length 0 and bolts in a model that is not 3-D are
// refused with a message naming the file or the bolt (FatalStop 0).
void ResMergeBoltModelFiles();

// The bolt file frame shared by ".SL1" and ".SL2": record size R, F, the index table, and the
// byte offset of the record each non-zero index entry designates (-1 for a zero entry).
struct BoltFile {
    std::string path;
    std::vector<unsigned char> bytes;
    int32_t recordSize = 0, F = 0;
    std::vector<int32_t> index;
    std::vector<int64_t> offsets;
};

// Reads and checks a bolt file: a 36-byte header, 1 <= R <= maxRecord, the index table and
// every designated record inside the file, no negative index entry. Returns 1 when read, 0
// when the file cannot be opened (f is then empty); a damaged file prints "Error! Damaged bolt
// file <path>: <what>" and stops the run (FatalStop 0).
int ResReadBoltFile(const std::string& path, int maxRecord, BoltFile& f);

// Builds the bolt model from the two files and writes the header of the ".CNT" file at `cnt`
// (a write failure prints a warning). Returns 1. Refusals as ResMergeBoltModelFiles.
int ResBuildBoltConnections(const BoltFile& sl1, const BoltFile& sl2, const std::string& cnt);

// Adds to `list`, without repeats and in record order, the node indices of every node list
// record (kind 2) of `sl2` that carries the set id. A record whose count is outside 0..9, a
// negative node index or a node without coordinates stops the run naming the file.
void ResCollectBoltNodes(std::vector<int>& list, int id, const BoltFile& sl2);

// Appends `value` to `list` unless the list holds it already.
void ResAddUniqueIndex(std::vector<int>& list, int value);

// Results ----------------------------------------------------------------------------------

// Appends one output to the bolt result file: the output counter at byte 12, then per bolt
// the record of its element's section forces and local axes (the first form with two more
// records when the output counter is 1, written from byte 80). Everything it needs of the
// ".SL1" file was kept when the bolts were built. A file that cannot be opened or written
// prints "Warning! The bolt result file could not be written:" with its path.
void ResWriteBoltResults();
// ResWriteBoltResults for the output counter k (the one the result files keep).
void ResWriteBoltOutput(int k);

// Number of bolts built for the current model (0 when none).
int ResBoltCount();
// Empties the bolt table: start of a model, start of a test.
void ResResetBolts();
