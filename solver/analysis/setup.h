// Model set-up: prepares a model database that the reader filled, or that a mesh change
// altered, for the analysis.
#pragma once

// Runs, in order: (mode 0 only) frees slot 0 of every node-indexed single-slot model and
// field database; applies the length scaling to the coordinates; frees databases 28 and 29;
// the reader's post-pass; the set-up of ties, enriched-element neighbourhoods and smoothing
// weights, the material check, contact, radiation sets and boundary-condition records;
// zero-fills the solution increments (database 251) of every node. Multi-slot tables (the
// committed state) are not touched. No result: a failure inside a set-up ends the run
// through its own fatal stop.
void SetupModel(int mode);
