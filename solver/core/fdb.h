// Field database: the eight databases whose records live in paged buffers.
#pragma once

// Sets the field database up for a new model; called by MdbReset.
void FdbReset();
// When set up, frees every table and shuts the buffer memory system down; called by
// MdbFreeAll.
void FdbFreeAll();

// Copies slot `from` into slot `to` of every MultiSlot field database; called at the end
// of MdbCopySlotAll.
void FdbCopySlotAll(int from, int to);
// Frees the slot of every field database that keeps it.
void FdbFreeSlotAll(int slot);
// Frees one table (all records, arrays and the buffer handle of the slot).
void FdbFreeTable(int fdb, int slot);
// Deletes one record when it exists.
void FdbDeleteRecord(int fdb, int index, int slot);
// IndexSpace of a field database (1 node-indexed, 25 element-indexed).
int FdbGetIndexSpace(int fdb);
// 1 when the field database keeps the slot (MultiSlot or slot 0).
int FdbUsesSlot(int fdb, int slot);
