// The materials' view of the point value layout (see physics/mat.h).
#include "physics/mat.h"

MatPointLayout MatLayout;

void MatResetLayout() { MatLayout = MatPointLayout(); }
