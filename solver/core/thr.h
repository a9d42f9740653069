// Thread pool and spin locks.
#pragma once

// The model-database lock: a recursive lock taken only while a task runs on two or more
// threads (otherwise both calls do nothing). The model and field databases hold it around
// the growth of a table and the allocation of a record.
void MdbLock();
void MdbUnlock();
