// The result pane's "Report" command: saves the case's view images beside the model and writes
// the HTML analysis report of the current case.
#pragma once

// Writes the report of the active case (GetActiveFeaTree) and shows the outcome in an OK box;
// does nothing without an active case or without its result view and document.
void RunReportCommand();
