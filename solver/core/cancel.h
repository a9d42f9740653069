// Cooperative cancel of the running analysis.
//
// The shell asks the analysis to stop; the analysis looks at the request at safe points
// (between iterations, at task boundaries) and ends through the same path as a fatal stop,
// so every lock, file and allocation is released on the way. No thread is ever ended from
// outside.
#pragma once

// Requests: any thread ---------------------------------------------------------------------

// Asks the running analysis to stop at its next check. Stays set until AnaClearCancel.
void AnaRequestCancel();
// True after AnaRequestCancel until AnaClearCancel.
bool AnaCancelRequested();
// Withdraws the request; the shell calls it before each run starts.
void AnaClearCancel();

// Checks: the analysis and its task threads ------------------------------------------------

// Returns at once when no cancel is requested; otherwise prints
// "Execution aborted by the user.\n" once per request and stops the run with FatalStop(StopInput)
// (throws FailureText).
void AnaCheckCancel();
