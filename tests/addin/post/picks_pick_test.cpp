// Pick collection: the picked items of the primary selection set as node numbers, elements,
// (element, face) pairs and element sides; the element labels; and the inquiry sets' rules.
#include "picks_support.h"

#include "addin/post/pick.h"
#include "core/inp.h"

namespace {

using PickTest = picks_test::BarTest;

ShellPick Item(CSVDoc* doc, int kind, int index, int a = 0, int b = 0, int side = 0) {
    ShellPick p;
    p.key = doc->mesh.meshShell;
    p.kind = kind;
    p.index = index;
    p.nodeA = a;
    p.nodeB = b;
    p.side = side;
    return p;
}

std::vector<int> Numbers(const InquiryBitSet& set) {
    std::vector<int> out;
    for (const auto& e : set.Entries())
        out.push_back(e.number);
    return out;
}

std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(PickTest, AFacePickedTwiceAddsItsNodesOnce) {
    const int face = TopFace(2);
    ASSERT_GE(face, 0);
    Picks()->Select(Item(doc, 1, face), true);
    Picks()->Select(Item(doc, 1, face), true);
    ASSERT_TRUE(CollectPickedNodes(view, true));
    // The top face of element 2 holds nodes 12, 13, 17 and 18.
    EXPECT_EQ(Sorted(Numbers(view->NodeSet())), (std::vector<int>{12, 13, 17, 18}));
    // An element adds its eight nodes; a side its two ends.
    Picks()->DeSelectAll();
    Picks()->Select(Item(doc, 0, 4), true);
    Picks()->Select(Item(doc, 2, 1, 1, 2, 0), true);
    ASSERT_TRUE(CollectPickedNodes(view, true));
    EXPECT_EQ(Sorted(Numbers(view->NodeSet())),
              (std::vector<int>{1, 2, 4, 5, 9, 10, 14, 15, 19, 20}));
}

TEST_F(PickTest, AnElementWithTwoPickedFacesIsTwoPairsAndOneElement) {
    const int first = doc->mesh.elementFaces[2];
    Picks()->Select(Item(doc, 1, first), true);
    Picks()->Select(Item(doc, 1, first + 3), true);
    ASSERT_TRUE(CollectPickedFaces(view, false, false, true, true));
    const InquiryBitSet& set = view->ElementSet();
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.Entries()[0].number, 1);
    EXPECT_EQ(set.Entries()[0].data, (std::vector<int>{0}));
    EXPECT_EQ(set.Entries()[1].number, 1);
    EXPECT_EQ(set.Entries()[1].data, (std::vector<int>{3}));
    ASSERT_TRUE(CollectPickedFaces(view, false, false, false, true));
    EXPECT_EQ(Numbers(view->ElementSet()), (std::vector<int>{1}));
    // With the restriction flag picked faces add no elements, and the box says so.
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    EXPECT_FALSE(CollectPickedFaces(view, true, true, false, true));
    ASSERT_EQ(ui::TheDriver().BoxTexts().size(), boxes + 1);
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Current element selection is empty!");
    // The clear-after flag emptied the selection.
    EXPECT_EQ(Picks()->Size(), 0);
}

TEST_F(PickTest, EmptySelectionsAndTwoDimensionalFacesGiveTheirMessages) {
    struct Case {
        const char* what;
        std::function<bool()> collect;
        const char* box;
    } cases[] = {
        {"nodes", [&] { return CollectPickedNodes(view, true); },
         "Current node selection is empty!"},
        {"faces", [&] { return CollectPickedFaces(view, false, false, true, true); },
         "Current element or element face selection is empty!"},
        {"sides", [&] { return view->CollectPickedSides(false, true); },
         "Current element side selection is empty!"},
    };
    for (const Case& c : cases) {
        const size_t boxes = ui::TheDriver().BoxTexts().size();
        EXPECT_FALSE(c.collect()) << c.what;
        ASSERT_EQ(ui::TheDriver().BoxTexts().size(), boxes + 1) << c.what;
        EXPECT_EQ(ui::TheDriver().BoxTexts().back(), c.box) << c.what;
    }
    // Without the message flag nothing is shown.
    const size_t boxes = ui::TheDriver().BoxTexts().size();
    EXPECT_FALSE(CollectPickedNodes(view, false));
    EXPECT_EQ(ui::TheDriver().BoxTexts().size(), boxes);
    // A face picked on a 2-D model adds no nodes.
    Picks()->Select(Item(doc, 1, TopFace(1)), true);
    const int dimension = ModelDimension;
    ModelDimension = 2;
    EXPECT_FALSE(CollectPickedNodes(view, true));
    ModelDimension = dimension;
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Current node selection is empty !");
    EXPECT_TRUE(CollectPickedNodes(view, true));
}

TEST_F(PickTest, SidesCarryTheirElementEndsAndLocalSide) {
    // Nodes 11 and 12 are the edge of element 1 between its local nodes 4 and 5; the side
    // number is found when the pick did not give it.
    Picks()->Select(Item(doc, 2, 1, 11, 12, -1), true);
    Picks()->Select(Item(doc, 2, 1, 11, 12, -1), true);
    ASSERT_TRUE(view->CollectPickedSides(false, true));
    const InquiryBitSet& set = view->NodeSet();
    ASSERT_EQ(set.Count(), 1);
    const std::vector<int>& data = set.Entries()[0].data;
    ASSERT_EQ(data.size(), 4u);
    EXPECT_EQ(set.Entries()[0].number, 1);
    EXPECT_EQ(data[1], 11);
    EXPECT_EQ(data[2], 12);
    EXPECT_EQ(data[3], 4); // the fifth edge of a hexa8: local nodes 4-5
    // Two nodes that share no edge of the element give no side.
    Picks()->DeSelectAll();
    Picks()->Select(Item(doc, 2, 1, 1, 17, -1), true);
    EXPECT_FALSE(view->CollectPickedSides(false, true));
    EXPECT_EQ(ui::TheDriver().BoxTexts().back(), "Current side selection is empty !");
}

TEST_F(PickTest, ABodyWithoutANodeListGetsOneFromItsElementsOnce) {
    doc->ClearResults(0);
    ASSERT_TRUE(Open(Model("", "", "bodyelement 0 1 2\n")));
    ASSERT_FALSE(MdbHasRecord(28, 0, 0));
    Picks()->Select(Item(doc, 4, 0), true);
    ASSERT_TRUE(CollectPickedNodes(view, true));
    EXPECT_EQ(Sorted(Numbers(view->NodeSet())),
              (std::vector<int>{1, 2, 3, 6, 7, 8, 11, 12, 13, 16, 17, 18}));
    EXPECT_TRUE(MdbHasRecord(28, 0, 0));
    ASSERT_TRUE(CollectPickedNodes(view, true));
    EXPECT_EQ(view->NodeSet().Count(), 12);
}

TEST_F(PickTest, HighlightElementLabelsEachNodeOnceInTheChosenColour) {
    // Element 1 of a wedge: nodes 6 and 16 stand twice in its list.
    doc->ClearResults(0);
    ASSERT_TRUE(Open(Model("hexa8 1 1 1 2 6 7 11 12 16 17", "hexa8 1 1 1 2 6 6 11 12 16 16")));
    const gfx::Key quick = view->Wrapper()->QuickTextKey();
    for (bool black : {false, true}) {
        doc->blackText = black;
        view->HighlightElement(1, true);
        std::vector<std::string> labels;
        for (gfx::Key g : gfx::GeometryOf(quick)) {
            gfx::Point at;
            std::string text;
            if (gfx::ShowText(g, &at, &text))
                labels.push_back(text);
        }
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, (std::vector<std::string>{"1", "11", "12", "16", "2", "6"}));
        ASSERT_TRUE(gfx::OpenSegmentByKey(quick));
        const gfx::Rgb text = gfx::ShowNetColor("text");
        gfx::CloseSegment();
        const gfx::Rgb expected = black ? gfx::Rgb{0, 0, 0} : gfx::Rgb{1, 1, 1};
        EXPECT_EQ(text, expected);
        EXPECT_EQ(Indices(), (std::vector<int>{1}));
    }
    // An element without a record changes nothing.
    view->HighlightElement(77, true);
    EXPECT_EQ(Indices(), (std::vector<int>{1}));
}

TEST_F(PickTest, StartPickReplacesOrAdds) {
    StartPick(view, 5, false);
    StartPick(view, 10, true);
    EXPECT_EQ(Indices(), (std::vector<int>{5, 10}));
    StartPick(view, 15, false);
    EXPECT_EQ(Indices(), (std::vector<int>{15}));
    EXPECT_EQ(Picks()->At(0).kind, 3);
    EXPECT_EQ(Picks()->At(0).key, doc->mesh.meshShell);
}

TEST_F(PickTest, InquirySetsKeepOneEntryPerNumberOrPerDistinctData) {
    InquiryBitSet set(true);
    const int a[] = {1, 2, 3}, b[] = {1, 2, 4}, c[] = {1, 5, 3};
    struct Step {
        const int* ints;
        int count, compare;
        int expectedCount;
    } steps[] = {
        {a, 3, 0, 1}, // new
        {a, 3, 0, 1}, // the same ints
        {b, 3, 2, 1}, // equal on the first two
        {b, 3, 0, 2}, // differs in the third
        {c, 3, 2, 3}, // differs in the second
        {a, 0, 0, 3}, // no ints: any entry matches
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(set.AddWithData(2, s.ints, s.count, s.compare));
        EXPECT_EQ(set.Count(), s.expectedCount);
    }
    // Numbers beyond the element table are refused.
    int top = -1;
    MdbAccessCount(25, &top, 0, MdbModeGet);
    ASSERT_GE(top, 4);
    EXPECT_FALSE(set.Add(top + 1));
    EXPECT_FALSE(set.Add(-1));
    set.Remove(2);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_FALSE(set.Contains(2));
    set.Clear();
    EXPECT_TRUE(set.Empty());
    ASSERT_TRUE(set.Add(3));
    ASSERT_TRUE(set.Add(3));
    EXPECT_EQ(set.Count(), 1);
}

} // namespace
