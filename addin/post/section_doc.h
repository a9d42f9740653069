// The result document's cutting-plane sections: the section source over its mesh, the view's
// planes, and the section integral behind CSVDoc::CheckScaleAndIntegrate.
#pragma once

#include "addin/post/section.h"

#include <vector>

class CSVDoc;
class CSVView;

// The document's current node coordinates and its elements (model database 25), leaving out
// elements whose first face is hidden; `colorIndices` per node or null.
SectionSource DocumentSectionSource(CSVDoc* doc, const float* colorIndices);
// The view's existing cutting planes in name order (none without a view).
std::vector<PlaneRecord> ViewCuttingPlanes(CSVView* view);
// The section integral over the one plane of `planes`: 3426 for another count; the
// integrand's message when it cannot be formed; a deformation scale other than 0 or 1 warns
// and goes on. The direction used comes back rounded to 7 significant digits.
bool IntegrateSection(CSVDoc* doc, const std::vector<PlaneRecord>& planes, int kind,
                      double direction[3], double deformationScale, double* area,
                      double* integral);
// The displacement scale of the shown deformation, as the integral reads it. Minimal
// stand-in until the deformed-shape display lands: 0 (undeformed) unless set.
double& SectionDeformationScale();
