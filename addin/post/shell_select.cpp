// MINIMAL FORM of the shell selection operator and sets (see shell_select.h).
#include "addin/post/shell_select.h"

void CShellSelectionSet::Init(int mode) {
    mode_ = mode;
    items_.clear();
}

CShellSelect::CShellSelect(HMyBaseView* view, int level, int option1, int option2, int option3)
    : HMyBaseOperator(view, option1, option2), level_(level), option3_(option3) {
    (void)option3_;
}
