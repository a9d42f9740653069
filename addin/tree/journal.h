// MINIMAL FORM (until the analysis cases and the analysis tree are built): the journal in which
// the minimal routines of the tree, the feature panes and the result view record each call the
// host link makes of them, in order. The pane window lists it (a list box), so that a script
// sees what reached the add-in; in-process tests read it here.
#pragma once

#include <string>
#include <vector>

// Appends a line (and shows it in the pane window's list when that exists).
void TreeJournal(const std::string& line);
// The lines so far.
const std::vector<std::string>& TreeJournalLines();
// Forgets them (a new connection starts an empty journal).
void ClearTreeJournal();
