// Thermal radiation between faces.
#pragma once

// Collects the radiation boundary-condition sets; called once by the model set-up.
void RadCollectSets();
