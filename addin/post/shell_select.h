// Picking on the result mesh: the selection operator of the result view's "Sel ..." commands
// and the shell selection sets that keep what was picked.
//
// MINIMAL FORM (minimal stand-in until the pick and selection tools land): the operator only
// records its selection level; the sets only record their mode and a list of picked items.
#pragma once

#include "addin/viewer/hoops.h"

#include <vector>

class CShellSelectionSet {
  public:
    explicit CShellSelectionSet(HMyBaseView* view) : view_(view) {}
    // Empties the set and takes its mode (1: the set the pick collection reads, 0: the other).
    void Init(int mode);
    // Empties the set.
    void DeSelectAll() { items_.clear(); }
    int Mode() const { return mode_; }
    int Size() const { return int(items_.size()); }
    void Add(int item) { items_.push_back(item); }

  private:
    HMyBaseView* view_; // lent: the owning wrapper
    int mode_ = 0;
    std::vector<int> items_;
};

class CShellSelect : public HMyBaseOperator {
  public:
    // `level`: 0 FE solid, 1 FE face, 2 FE edge, 3 FE node, 4 solid, 5 and 7 face, 9 edge,
    // 10 vertex.
    CShellSelect(HMyBaseView* view, int level, int option1, int option2, int option3);
    const char* GetName() override { return "CShellSelect"; }
    int Level() const { return level_; }

  private:
    int level_;
    int option3_;
};
