// The result document's file animation: each chosen result step is shown and captured into a
// video file, optionally also into numbered bitmaps listed with their steps and times in a
// ".VBMP" slide-show file.
#pragma once

class CSVDoc;

// The entry of the command: runs the export when none runs; while one runs (the command came
// again through the message pump) asks 3427 and, on Cancel, requests the abort.
void ExportAnimationGuarded(CSVDoc* doc, bool ask);
// The export itself (the step range dialog only with `ask`).
void ExportAnimation(CSVDoc* doc, bool ask);
