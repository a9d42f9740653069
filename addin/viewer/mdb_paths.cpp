// The model path globals of the add-in's build of the model-database library. The solver's
// analysis entry owns them in the solver; in the add-in the result document sets them before
// it reads a model file (CSVDoc::InsertModel).
#include "analysis/entry.h"

std::string ModelPath;       // the model file being read
std::string JobBasePath;     // ModelPath less its extension
std::string ScratchBasePath; // unused by the add-in: its scratch file is named from JobBasePath
