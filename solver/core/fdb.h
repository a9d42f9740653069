// Field database: the eight databases whose records live in paged buffers.
#pragma once

// Sets the field database up for a new model; called by MdbReset.
void FdbReset();
// When set up, frees every table and shuts the buffer memory system down; called by
// MdbFreeAll.
void FdbFreeAll();
