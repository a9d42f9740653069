// The model-file reader.
#pragma once

// Clears the reader's path buffers.
void InpResetPath();
// Reads ModelPath with its ".fe" and ".geo" companions into the model database. Returns 1
// when the model was read, below 1 when it was not (after printing why).
int InpReadModel();
