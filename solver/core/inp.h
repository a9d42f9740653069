// The model-file reader.
#pragma once

// Clears the reader's path buffers.
void InpResetPath();
// Reads ModelPath with its ".fe" and ".geo" companions into the model database. Returns 1
// when the model was read, below 1 when it was not (after printing why).
int InpReadModel();

// The field dimension 1..3 from the header keyword field_dimension (-1 until read).
extern int ModelDimension;
// 1 once the mesh file has been read (the model database then sizes node and element
// tables to the whole mesh at their first growth).
extern int InpMeshRead;
// Notes one keyword (database number or keyword code, either sign) for the dimension and
// field checks; mode 0x400000FE while reading, 0x400000FD when checking stored records.
// Returns 1 when the keyword passes.
int InpCheckCommandDimension(int keyword, int mode);
// Reads the mesh file (job base path + ".fe") into the model database. True when read.
bool InpReadMeshFile();
// Assigns element materials (element_materialtype) from the body, face and line material
// records and their element lists, then from elementmaterial records (later ones win).
void InpPostReadModel();
