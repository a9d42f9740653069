// The picked items of the shell selection set as plain lists of mesh entities: node numbers,
// element numbers, (element, face) pairs and element sides, kept in the result view's two
// InquiryBitSet sets for the inquiries, plots, integrals and hide commands. Entities that no
// longer exist in the model are skipped. Messages come from the add-in's string table.
#pragma once

#include "addin/post/inquiry_set.h"
#include "addin/post/shell_select.h"

class CSVDoc;
class CSVView;

// Fills the view's node set from `set` (null: the viewer's primary set). With `messages`:
// 3433 when nothing is picked, 3434 when the picks give no node. False when the set stays
// empty.
bool CollectPickedNodes(CSVView* view, bool messages, CShellSelectionSet* set = nullptr);
// Fills the view's element set: (element, face) pairs with `faces`, else elements. With
// `restrict`, picked element faces and geometric faces add no elements (and geometric faces
// no pairs). With `clearAfter` the selection is emptied afterwards. Messages 3435, 3437 or
// 3436 with `messages`. False when the set stays empty.
bool CollectPickedFaces(CSVView* view, bool clearAfter, bool restrict, bool faces,
                        bool messages);
// The pick record of a node on the document's main mesh shell.
void InitPickRecord(ShellPick* record, CSVDoc* doc, int node);
// Selects the node in the primary set; without `add` the set is emptied first.
void StartPick(CSVView* view, int node, bool add);
