// Boundary conditions and loads: records, preprocessing and application.
#pragma once

// Builds the boundary-condition element records (database 233), the node-to-face links and
// the interface and edge references from the boundary-condition tables; called by the
// model set-up.
void BcPreprocess();
