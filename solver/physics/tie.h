// Ties, glued sets and constraint equations.
#pragma once

// Prepares the ties and glued sets of the model and prints their counts; called once by
// the model set-up. A bad tie definition ends the run through its own fatal stop.
void TieSetup();
