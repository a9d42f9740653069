// Bolt connections: bolts defined beside the model (".SL1", ".SL2") built into the model.
#pragma once

// Turns the bolts of the ".SL1" and ".SL2" files beside the model into model records (end
// nodes, beams, materials, preload) when VESK_SW is 1 or more and both files exist. Called
// by the model reader after the last command of the model data file. May end the run.
void ResMergeBoltModelFiles();
