// Picking on the result mesh: the selection operator of the result view's "Sel ..." commands
// and the shell selection sets that keep (and highlight) what was picked.
//
// One rule everywhere: a click replaces the selection, Shift adds, Control toggles. A drag of
// at most 3 pixels in either direction counts as a click; a larger one selects by area.
//
// Selection kinds (the operator's and each item's): 0 element, 1 face of the main mesh
// shell, 2 element side, 3 node, 4 body's elements, 5 geometric face's elements, 6 its nodes,
// 7 its (element, face) pairs, 8 geometric edge's nodes, 9 its element sides, 10 vertex's
// node, 11 line's rod elements.
#pragma once

#include "addin/viewer/hoops.h"

#include <cstdint>
#include <vector>

class CSVDoc;

// One picked item: shell key, kind, index, the side's end nodes (smaller first) and its
// local side number.
struct ShellPick {
    int64_t key = 0;
    int64_t kind = 0;
    int64_t index = -1;
    int64_t nodeA = 0, nodeB = 0;
    int64_t side = 0;
};
// Faces are equal by key, kind and index; every other kind by all six words.
bool SamePick(const ShellPick& a, const ShellPick& b);

class CShellSelectionSet {
  public:
    explicit CShellSelectionSet(HMyBaseView* view) : view_(view) {}
    virtual ~CShellSelectionSet() = default;

    // Empties the list (without unhighlighting), takes the mode (1: the set the pick
    // collection reads, 0: the other) and updates the viewer.
    virtual void Init(int mode);
    // Highlights the item; with `add`, also appends it. False (message 3404) when the item
    // cannot be highlighted.
    virtual bool Select(const ShellPick& item, bool add);
    // Unhighlights and removes the first equal item.
    virtual void DeSelect(const ShellPick& item);
    // Unhighlights every item and empties the list; the primary set then shows the
    // secondary set's items again.
    virtual void DeSelectAll();
    // Whether an equal item is held; its position is kept (FoundAt).
    virtual bool IsSelected(const ShellPick& item);
    // Empties the list without unhighlighting.
    virtual void Reset();
    // Removes the item at `position`, unhighlighting it first when asked.
    void RemoveAt(int position, bool unhighlight);

    int Mode() const { return mode_; }
    int Size() const { return int(items_.size()); }
    const ShellPick& At(int i) const { return items_[size_t(i)]; }
    const std::vector<ShellPick>& Items() const { return items_; }
    int FoundAt() const { return found_; }
    HMyBaseView* Viewer() const { return view_; }

  private:
    CSVDoc* document() const;
    bool highlight(const ShellPick& item, bool on);

    HMyBaseView* view_; // lent: the owning wrapper
    int mode_ = 0;
    std::vector<ShellPick> items_;
    int found_ = -1;
    gfx::Rgb color_{1, 0, 0};
    gfx::Rgb vertexColor_{1, 0, 0};
};

class CShellSelect : public HMyBaseOperator {
  public:
    // `level` is the selection kind. The result view passes marker 0, repeat 0, capture 1.
    CShellSelect(HMyBaseView* view, int level, int marker, int repeat, int capture);
    ~CShellSelect() override;
    int OnLButtonDown(gfx::EventInfo& event) override;
    const char* GetName() override;
    int OnLButtonDownAndMove(gfx::EventInfo& event) override;
    int OnLButtonUp(gfx::EventInfo& event) override;
    int Level() const { return level_; }

  private:
    enum class Combine { Replace, Add, Toggle };
    // Builds the item for (a, b, f) of the main mesh shell and combines it with the set.
    void addItem(int a, int b, int f);
    // The selection by area of the rectangle (window and pixel corners).
    void selectArea(const gfx::Point& w0, const gfx::Point& w1, const gfx::Point& p0,
                    const gfx::Point& p1);

    int level_;
    bool marker_;
    bool started_ = false;
    gfx::Point start_, end_;
    CSVDoc* doc_ = nullptr;
    CShellSelectionSet* set_ = nullptr;
    Combine combine_ = Combine::Replace;
};

// The hit's vertices with the one nearer to the pick point first (a hit on an edge names its
// ends in the edge's own order).
void OrderHitVertices(const gfx::SelectionHit& hit, int* a, int* b);

// The name of a selection kind ("Cell", "Face", ..., "Unknown").
const char* SelectionKindName(int kind);

// Area picks on the main mesh shell; rectangles in the host scene's "local pixels"
// (x0 <= x1, y0 <= y1, bounds included). `path` is the shell's path from the host view.
// Nodes (existing in the model) whose position lies inside.
std::vector<int> BoxNodes(CSVDoc* doc, const gfx::Path& path, double x0, double y0, double x1,
                          double y1);
// The first face of each element with every node inside and not every node's marker hidden,
// skipping hidden elements.
std::vector<int> BoxElements(CSVDoc* doc, const gfx::Path& path, double x0, double y0,
                             double x1, double y1);
// The faces of `shell` visible in the rectangle, in increasing order, at most `capacity`;
// empty with false while a contour shows or when the key is not a shell. Drawn off screen
// with face i in colour i + 1, unlit, so that each pixel names its face exactly.
bool VisibleFacesInRect(CSVView* view, const gfx::Path& path, gfx::Key shell, int capacity,
                        double x0, double y0, double x1, double y1, std::vector<int>* faces);
// The edges of those faces with both ends inside: (vertex, vertex, face) triples, each edge
// once in either direction.
bool VisibleEdgesInRect(CSVView* view, const gfx::Path& path, gfx::Key shell, int capacity,
                        double x0, double y0, double x1, double y1, std::vector<int>* triples);
