// Contact: set-up, state records and the contact procedure.
#pragma once

// Creates the contact state records (databases 234 and 245) and marks whether the model has
// contact; called once by the model set-up.
void ContSetup();
