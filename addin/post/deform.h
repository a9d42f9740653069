// The deformed shape's default factor (the document's deformation operations are members of
// CSVDoc, in svdoc.h).
#pragma once

// The factor that makes a displacement spread `spread` (largest minus smallest component)
// about 0.35 of `modelSize`, times the model length scale, rounded to 3 significant digits;
// 1 when the spread is not positive.
double DefaultDeformationScale(double modelSize, double spread, double lengthScale);
