// Simple-result reader: loads an element text result file (".eou") into the element history
// store (field database 1, slot 0), one record per element and output step, for the add-in.
// Never called during an analysis: it shares the model reader's input stream and replaces
// the element histories.
#pragma once

// Families of element items, in file order.
enum SimpleResFamily : int { SimpleResRod, SimpleResBeam, SimpleResShell, kSimpleResFamilies };

// Loads the file whose path stands in ModelPath. Record index = element index + s x (last
// element index of database 25 + 1), s the output step from 0 in file order; a record holds
// the values point by point, then c (values per point), q (layers) and p (points per layer).
// Returns 1 when the header was read and the values loaded to the end of the file; 0 when
// VESK_SIMPLERESULT is above 0 or the file cannot be opened (nothing changed, no message),
// when the data version cannot be read ("\nError! data_version read error"), when the title
// line is too long ("Error! data_title is too long, max 128 characters!\n"), or when the file
// ends before "time/step" (no message). An unknown word where an element head is expected
// prints "output file format unknown..." and the line is skipped.
int ResReadSimpleResults();

// Family table: index of the family's first name (-1 when not named) and its item count.
int SimpleResFamilyStart(int family);
int SimpleResFamilyCount(int family);
// Sets every family start to -1 and count to 0 (done when a model file is opened).
void SimpleResResetFamilies();
// Total item names of the last read.
int SimpleResNameCount();
// The largest family item count, set once the header is read; the loaded copy keeps it only
// after a successful read (0 after a failed one).
int SimpleResItemMaximum();
int SimpleResLoadedItemMaximum();
// The item names of the last read (lower case, at most 59 characters); null outside.
const char* SimpleResItemName(int index);
