// The view class library: events, operators, views and their pictures, cutting planes and
// their handles, selection sets and the behaviour record.
#include "graphics/view.h"

#include "gfx_test_util.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using gfxtest::GfxTest;
using gfxtest::Pixel;

// Exercises the view library in small independent tests that share nothing but the fixture: a test
// builds its own view, fills the model segment through open and close calls, and then reads back a
// result. Pictures are checked by pixel values, so the drawing tests switch lights off to get the
// exact face colour. Keys double as handles to segments and geometry, with -1 standing for nothing
// found.
class GfxView : public GfxTest {};

// Records which handler of the operator ran.
class Recorder : public gfx::Operator {
  public:
    using gfx::Operator::Operator;
    // Keeps its value until the next handler runs, so a test reading it must also check the
    // returned 7 to know that a handler ran this time.
    std::string last;
    int OnLButtonDownAndMove(gfx::EventInfo&) override { return Note("L"); }
    int OnMButtonDownAndMove(gfx::EventInfo&) override { return Note("M"); }
    int OnRButtonDownAndMove(gfx::EventInfo&) override { return Note("R"); }
    int OnLRButtonDownAndMove(gfx::EventInfo&) override { return Note("LR"); }
    int OnHoverMove(gfx::EventInfo&) override { return Note("hover"); }
    const char* GetName() override { return "Recorder"; }

  private:
    // The 7 is an arbitrary mark that the caller looks for: OnMouseMove has to pass a handler's
    // result on unchanged.
    int Note(const char* what) {
        last = what;
        return 7;
    }
};

TEST_F(GfxView, MouseMovesAreDispatchedByTheHeldButtons) {
    gfx::View view;
    Recorder op(&view);
    // The table fixes the precedence of held buttons. Left and right together have a handler of
    // their own, either of them beats the middle button, and Shift and Control are no buttons, so
    // with those two alone the move still counts as hovering.
    struct Case {
        unsigned flags;
        const char* handler;
    } cases[] = {
        {0, "hover"},
        {gfx::kEventLeft, "L"},
        {gfx::kEventLeft | gfx::kEventMiddle, "L"},
        {gfx::kEventLeft | gfx::kEventRight, "LR"},
        {gfx::kEventRight, "R"},
        {gfx::kEventRight | gfx::kEventMiddle, "R"},
        {gfx::kEventMiddle, "M"},
        {gfx::kEventShift | gfx::kEventControl, "hover"},
    };
    for (const Case& c : cases) {
        gfx::EventInfo e(&view);
        e.SetPoint(gfx::EventType::MouseMove, 10, 10, c.flags);
        EXPECT_EQ(op.OnMouseMove(e), 7);
        EXPECT_EQ(op.last, c.handler) << "flags " << c.flags;
    }
}

TEST_F(GfxView, ButtonDownStartsADragAtTheEventsWindowPoint) {
    // The odd size puts a pixel exactly in the middle, at 100, 50. Window coordinates run from -1
    // to 1 with y upwards, so pixel 150, 25 gives x = (150 - 100) / 100 = 0.5 and y = (50 - 25) /
    // 50 = 0.5.
    gfx::View view("direct3d", 201, 101);
    gfx::Operator op(&view);
    EXPECT_FALSE(op.OperatorStarted());
    gfx::EventInfo e(&view);
    e.SetPoint(gfx::EventType::LButtonDown, 150, 25, gfx::kEventLeft | gfx::kEventShift);
    // The modifier has to survive next to the button flag, since both travel in the same word.
    EXPECT_EQ(e.GetFlags() & gfx::kEventShift, gfx::kEventShift);
    EXPECT_EQ(op.OnLButtonDown(e), gfx::kOperatorOk);
    EXPECT_TRUE(op.OperatorStarted());
    EXPECT_NEAR(op.GetFirstPoint().x, 0.5, 1e-12);
    EXPECT_NEAR(op.GetFirstPoint().y, 0.5, 1e-12);
    // The world point lies on the camera's target plane.
    gfx::Camera camera = view.GetCamera();
    EXPECT_NEAR(e.GetMouseWorldPos().z, camera.target.z, 1e-12);
    // The button going up ends the drag; OperatorStarted is true just between the two calls.
    EXPECT_EQ(op.OnLButtonUp(e), gfx::kOperatorOk);
    EXPECT_FALSE(op.OperatorStarted());
    // Clone hands over a new operator that the caller must delete, hence the unique_ptr. The copy
    // works on the same view as its source.
    std::unique_ptr<gfx::Operator> clone(op.Clone());
    EXPECT_EQ(clone->GetView(), &view);
}

TEST_F(GfxView, ListenersGetMouseEventsUntilOneAnswers) {
    gfx::View view;
    // An answer of 0 means "not handled" and lets the event go on to the next listener; a nonzero
    // answer stops it and becomes the result of the dispatch.
    struct Listener : gfx::MouseListener {
        int answer;
        int seen = 0;
        explicit Listener(int a) : answer(a) {}
        int OnLButtonDown(gfx::EventInfo&) override {
            ++seen;
            return answer;
        }
    } quiet(0), busy(3), late(5);
    gfx::EventManager* events = view.GetEventManager();
    // The order of adding is the order of asking, which is why the 3 of the second listener wins
    // over the 5 of the third.
    events->AddMouseListener(&quiet);
    events->AddMouseListener(&busy);
    events->AddMouseListener(&late);
    gfx::EventInfo e(&view);
    e.SetPoint(gfx::EventType::LButtonDown, 1, 1, gfx::kEventLeft);
    EXPECT_EQ(events->DispatchMouse(gfx::EventType::LButtonDown, e), 3);
    // One call for the first listener, one for the second and none for the third make 2.
    EXPECT_EQ(quiet.seen + busy.seen + late.seen, 2);
    // The event still holds a left button press, yet the result is 0: the type passed to
    // DispatchMouse picks the handler, and these listeners override nothing for the right button.
    EXPECT_EQ(events->DispatchMouse(gfx::EventType::RButtonDown, e), 0);
}

TEST_F(GfxView, UpdateOnlyMarksThePictureWhichIsDrawnOnRequest) {
    gfx::View view("direct3d", 160, 120);
    // A fresh view counts as dirty because it has no picture yet; RenderImage is what clears the
    // mark.
    EXPECT_TRUE(view.IsDirty());
    gfx::Image image;
    ASSERT_TRUE(view.RenderImage(&image));
    EXPECT_FALSE(view.IsDirty());
    EXPECT_EQ(image.width, 160);
    view.Update();
    EXPECT_TRUE(view.IsDirty());
    // Counts the call of Update alone; the render before it did not add to the number.
    EXPECT_EQ(view.UpdateCount(), 1);
    // An explicit size replaces the view's own 160 by 120 for this one picture.
    ASSERT_TRUE(view.RenderImage(&image, 40, 30));
    EXPECT_EQ(image.height, 30);
}

TEST_F(GfxView, ZoomToExtentsFramesTheModel) {
    gfx::View view("direct3d", 160, 120);
    // Geometry and attributes go into the segment that is open at the time, so the matching
    // CloseSegment must follow before the view is used.
    gfx::OpenSegmentByKey(view.GetModelKey());
    gfx::SetColor("faces = red");
    gfx::SetVisibility("lights = off");
    // A square of side 4 centred at 102, 102, far from the origin, so that the middle pixel turns
    // red only if the camera really moved to the model.
    float p[12] = {100, 100, 0, 104, 100, 0, 104, 104, 0, 100, 104, 0};
    gfx::InsertPolygon(4, p);
    gfx::CloseSegment();
    view.ZoomToExtents();
    gfx::Image image;
    ASSERT_TRUE(view.RenderImage(&image));
    EXPECT_EQ(gfxtest::PixelOf(image, 80, 60), (Pixel{255, 0, 0}));
    // The comparison yields 0 or 1 and is added up, which counts the red pixels. The bound is 120
    // * 120 / 4 = 3600, the area of a square 60 pixels wide, half the window's height.
    int red = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            red += gfxtest::PixelOf(image, x, y) == Pixel{255, 0, 0};
    EXPECT_GT(red, 120 * 120 / 4); // it fills a good part of the window
}

class GfxImageFiles : public GfxView {
  protected:
    // The process id and the test's name make the folder unique, so that tests running at the same
    // time do not write over one another's files. The base set-up comes first because the views
    // need it.
    void SetUp() override {
        GfxView::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("qx_gfx_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Runs after a failed ASSERT too, and removes nested folders along with the files.
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(GfxImageFiles, PngReadsBackPixelForPixel) {
    gfx::View view("direct3d", 160, 120);
    gfx::OpenSegmentByKey(view.GetModelKey());
    gfx::SetVisibility("lights = off");
    float p[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    // Three different channel values, 51, 102 and 153 as bytes, so that an exchange of channels on
    // the way through the file would show.
    gfx::SetColor("faces = (r=0.2 g=0.4 b=0.6)");
    gfx::InsertPolygon(3, p);
    gfx::CloseSegment();
    gfx::Image drawn, read;
    ASSERT_TRUE(view.RenderImage(&drawn));
    const std::string path = (folder / "view.png").string();
    ASSERT_TRUE(view.SaveImage(path));
    ASSERT_TRUE(gfxtest::ReadPng(path, &read));
    EXPECT_EQ(read.width, 160);
    EXPECT_EQ(read.height, 120);
    // Compares the whole buffer, background included, with what RenderImage gave for the same
    // model.
    EXPECT_EQ(read.rgb, drawn.rgb);
}

// Reads the 24-bit BMP layout by hand: the 14-byte file header, the 40-byte info header and
// bottom-up rows of blue, green, red padded to 4 bytes.
bool ReadBmp24(const std::string& path, gfx::Image* image, uint32_t* pixelOffset) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is taken into memory. A path that cannot be opened gives an empty vector,
    // which the size check below turns into a failure.
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Puts a little-endian number together from its bytes, whatever the byte order of the machine.
    // The casts come before the shifts so that a high byte is not shifted into the sign bit of an
    // int. It checks no bounds: the caller must know that four bytes follow.
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    // The size is tested first, and the short circuit keeps the other tests from reading past a
    // short file. 54 is the 14 bytes of the file header plus the 40 of the info header; byte 28
    // holds the bits per pixel.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24)
        return false;
    *pixelOffset = u32(10);
    image->width = int(u32(18));
    image->height = int(int32_t(u32(22)));
    // Rounds the row length up to a multiple of 4: a width of 161 needs 483 bytes and takes 484,
    // while 160 needs 480 and stays at that.
    size_t stride = (size_t(image->width) * 3 + 3) / 4 * 4;
    // The pixel offset comes from the file itself, so the end of the last row is checked against
    // the real size before a row is read.
    if (b.size() < *pixelOffset + stride * image->height)
        return false;
    image->rgb.resize(size_t(image->width) * image->height * 3);
    for (int y = 0; y < image->height; ++y) {
        // Turns the rows over: y = 0, the top of the image, is read from the last row in the file,
        // number 119 for a height of 120.
        const uint8_t* row = &b[*pixelOffset + stride * size_t(image->height - 1 - y)];
        // The index 2 - k reverses the three bytes of a pixel: k = 0, red, comes from the third
        // byte and k = 2, blue, from the first. The padding at the end of the row is never
        // reached.
        for (int x = 0; x < image->width; ++x)
            for (int k = 0; k < 3; ++k)
                image->rgb[3 * (size_t(y) * image->width + x) + size_t(k)] = row[3 * x + 2 - k];
    }
    return true;
}

TEST_F(GfxImageFiles, PngAndBmpOfOneRenderReadBackTheSame) {
    gfx::View view("direct3d", 161, 120); // an odd width, so that BMP rows are padded
    gfx::OpenSegmentByKey(view.GetModelKey());
    gfx::SetVisibility("lights = off");
    float p[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    gfx::SetColor("faces = (r=0.8 g=0.4 b=0.1)");
    gfx::InsertPolygon(3, p);
    gfx::CloseSegment();
    const std::string png = (folder / "view.png").string(), bmp = (folder / "view.bmp").string();
    // The ending of the file name chooses the format, so the same call writes both files.
    ASSERT_TRUE(view.SaveImage(png));
    ASSERT_TRUE(view.SaveImage(bmp));
    gfx::Image fromPng, fromBmp;
    uint32_t offset = 0;
    ASSERT_TRUE(gfxtest::ReadPng(png, &fromPng));
    ASSERT_TRUE(ReadBmp24(bmp, &fromBmp, &offset));
    // 54 means that the pixels follow the two headers directly, with no palette or gap between.
    EXPECT_EQ(offset, 54u);
    EXPECT_EQ(fromBmp.width, fromPng.width);
    EXPECT_EQ(fromBmp.height, fromPng.height);
    // Both readers deliver rows from the top in red, green, blue order, so the buffers can be
    // compared as they are.
    EXPECT_EQ(fromBmp.rgb, fromPng.rgb);
}

TEST_F(GfxImageFiles, UnwritablePathsFailWithoutLeavingAFile) {
    gfx::View view("direct3d", 16, 12);
    // A missing parent folder is not created on the way; the count at the end would show it.
    EXPECT_FALSE(view.SaveImage((folder / "missing" / "view.png").string()));
    EXPECT_FALSE(view.SaveImage((folder / "missing" / "view.bmp").string()));
    std::filesystem::create_directory(folder / "taken.png"); // a folder under the name
    EXPECT_FALSE(view.SaveImage((folder / "taken.png").string()));
    std::filesystem::create_directory(folder / "taken.bmp");
    EXPECT_FALSE(view.SaveImage((folder / "taken.bmp").string()));
    // An ending that stands for no known format is refused, although the folder itself can be
    // written to.
    EXPECT_FALSE(view.SaveImage((folder / "view.gif").string()));
    gfx::Image empty;
    EXPECT_FALSE(gfx::WritePngFile(empty, (folder / "empty.png").string()));
    int files = 0;
    // The iterator lists folders as well as files and does not go into them, so a half-written or
    // temporary file left by one of the failed calls would raise the count above 2.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2); // only the folders made above
}

TEST_F(GfxView, CuttingPlanesAreMadeFoundAndRemoved) {
    gfx::View view("opengl", 160, 120);
    gfx::OpenSegmentByKey(view.GetModelKey());
    float p[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    gfx::InsertPolygon(4, p);
    gfx::CloseSegment();
    EXPECT_FALSE(view.GetCuttingPlanesExist());
    // A plane segment rotated before its plane exists keeps the rotation.
    gfx::OpenSegment(gfx::SegmentPath(view.GetCuttingPlanesKey()) + "/plane1");
    // 270 degrees about z take +y to +x, since x' = -y * sin(270) = y. The plane's normal starts
    // as +y, so this makes it cut across x.
    gfx::RotateObject(0, 0, 270);
    gfx::CloseSegment();
    gfx::Key plane = gfx::CreateCuttingPlane(&view, "plane1", true);
    // Without a name the question is whether there is a plane at all; with one it is about that
    // plane.
    EXPECT_TRUE(view.GetCuttingPlanesExist());
    EXPECT_TRUE(view.GetCuttingPlanesExist("plane1"));
    EXPECT_FALSE(view.GetCuttingPlanesExist("plane2"));
    gfx::Key cp = gfx::CuttingPlaneObject(plane);
    ASSERT_NE(cp, -1);
    // The net plane: normal = row 1, origin = translation of the "cp" x plane product.
    gfx::Matrix net = gfx::ShowNetModellingMatrixAlong({cp});
    EXPECT_NEAR(net[4], 1, 1e-12); // +y turned to +x
    EXPECT_NEAR(net[12], 0, 1e-9); // through the model's centre
    // The plane cuts x > 0 of the model.
    gfx::OpenSegmentByKey(view.GetModelKey());
    // Set after the polygon was inserted, yet it still colours it: the colour belongs to the
    // segment, not to the geometry.
    gfx::SetColor("faces = red");
    gfx::SetVisibility("lights = off");
    gfx::CloseSegment();
    // The default camera is set explicitly because the pixels tested below rely on the origin
    // lying in the middle of the window.
    view.SetCamera(gfx::Camera{});
    gfx::Image image;
    ASSERT_TRUE(view.RenderImage(&image));
    // Column 40 lies left of the middle, at x < 0, where the square is kept; column 120 lies right
    // of it, where the square has been cut away.
    EXPECT_EQ(gfxtest::PixelOf(image, 40, 60), (Pixel{255, 0, 0}));
    EXPECT_NE(gfxtest::PixelOf(image, 120, 60), (Pixel{255, 0, 0}));
    // Removing the plane's geometry removes the plane; the rotated segment stays.
    gfx::FlushContents(gfx::SegmentPath(plane) + "/...", "geometry");
    EXPECT_FALSE(view.GetCuttingPlanesExist("plane1"));
    gfx::Matrix m;
    gfx::OpenSegmentByKey(plane);
    // True means the segment still has a matrix of its own, so the rotation outlives the plane and
    // would serve a new one of the same name.
    EXPECT_TRUE(gfx::ShowModellingMatrix(&m));
    gfx::CloseSegment();
}

TEST_F(GfxView, HandlesMoveAndTurnTheirPlane) {
    gfx::View view("opengl", 160, 120);
    gfx::OpenSegmentByKey(view.GetModelKey());
    float p[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    gfx::InsertPolygon(4, p);
    gfx::CloseSegment();
    gfx::Key plane = gfx::CreateCuttingPlane(&view, "plane1", true);
    // Remembers which object the handles were set up for. The manager calls it while
    // SetupCuttingPlaneManipulator runs, so it must be added before that call.
    struct Listener : gfx::ObjectManipulationListener {
        gfx::Key object = -1;
        int SetupHandlesEvent(gfx::View*, gfx::Key o, bool) override {
            object = o;
            return 0;
        }
    } listener;
    view.GetEventManager()->AddObjectManipulationListener(&listener);
    gfx::SetupCuttingPlaneManipulator(plane, &view);
    gfx::Key cp = gfx::CuttingPlaneObject(plane);
    EXPECT_EQ(listener.object, cp);

    std::vector<gfx::Key> handles;
    for (gfx::Key s : gfx::Subsegments(cp))
        if (gfx::IsGeomHandle(s))
            handles.push_back(s);
    ASSERT_EQ(handles.size(), 3u);
    // Constraint 1 is the handle that moves along a ray and 2 one that turns. Of the turning
    // handles the first is taken, and -1 tells that none was found.
    gfx::Key ray = -1, turn = -1;
    for (gfx::Key h : handles) {
        EXPECT_EQ(gfx::HandleObject(h), cp);
        EXPECT_TRUE(gfx::IsGeomHandle(gfx::GeometryOf(h).at(0))); // its marker counts too
        if (gfx::GetConstraintType(h) == 1)
            ray = h;
        if (gfx::GetConstraintType(h) == 2 && turn == -1)
            turn = h;
    }
    ASSERT_NE(ray, -1);
    ASSERT_NE(turn, -1);
    EXPECT_FALSE(gfx::IsGeomHandle(cp));

    // The handle search of a move operator finds the handle under the cursor.
    gfx::Point w = gfx::HandlePosition(ray), win;
    // The search below takes window coordinates, while the handle's position is in world
    // coordinates.
    ASSERT_TRUE(gfx::ConvertCoordinates(view.GetSceneKey(), "world", w, "local window", &win));
    // Hits can include other geometry near the point, such as the model's square. The first hit
    // that belongs to a handle is kept, and HandleOf leads from the marker that was hit to the
    // handle's segment.
    gfx::Key found = -1;
    for (const gfx::SelectionHit& hit : gfx::ComputeSelection(
             view.GetViewKey(),
             "v, no related selection limit, visual selection = off, selection level = entity, "
             "selection proximity = 0.3",
             win.x, win.y))
        if (found == -1 && gfx::IsGeomHandle(hit.key))
            found = gfx::HandleOf(hit.key);
    EXPECT_EQ(found, ray);

    // Dragging the ray handle: the point is first brought onto the ray (the normal, +y).
    gfx::Point start = gfx::HandlePosition(ray);
    // Of the offset 5, 0.25, -2 just the part along the ray remains, which is 0.25 in y; x and z
    // fall back to the start.
    gfx::Point onRay = gfx::AdjustPointToRay(ray, {start.x + 5, start.y + 0.25, start.z - 2});
    EXPECT_NEAR(onRay.x, start.x, 1e-12);
    EXPECT_NEAR(onRay.y, start.y + 0.25, 1e-12);
    // Moves the plane and its handles together: the handle's own position and the plane's
    // translation in y, net[13], both grow by 0.25.
    gfx::MoveHandle(ray, onRay);
    gfx::Point moved = gfx::HandlePosition(ray);
    EXPECT_NEAR(moved.y, start.y + 0.25, 1e-12);
    EXPECT_NEAR(gfx::ShowNetModellingMatrixAlong({cp})[13], 0.25, 1e-12);

    // Turning by 90 degrees about z turns the normal (+y) into -x.
    gfx::RotateHandle(turn, 90);
    gfx::Matrix net = gfx::ShowNetModellingMatrixAlong({cp});
    // Row 1 of the net matrix is the image of +y, the plane's normal. The check takes the absolute
    // value of x, so it accepts either sense of the turn.
    gfx::Point normal{net[4], net[5], net[6]};
    EXPECT_NEAR(std::fabs(normal.x), 1, 1e-12);
    EXPECT_NEAR(normal.y, 0, 1e-12);

    gfx::SetHandleSize(ray, 0.7);
    gfx::OpenSegmentByKey(ray);
    // The attribute comes back as text, and the exact comparison demands that 0.7 was written so
    // that it reads back as the same double.
    EXPECT_EQ(std::stod(gfx::ShowAttribute(gfx::Attribute::MarkerSize)), 0.7);
    gfx::CloseSegment();
    // The second set has four handles and takes the place of the first three; were it added to
    // them, the count would be 7.
    gfx::ShowHandles(cp, 2);
    int count = 0;
    for (gfx::Key s : gfx::Subsegments(cp))
        count += gfx::IsGeomHandle(s);
    EXPECT_EQ(count, 4);
    gfx::ClearAllHandles();
    for (gfx::Key s : gfx::Subsegments(cp))
        EXPECT_FALSE(gfx::IsGeomHandle(s));
    // The box drawn with the handles goes as well, but the plane itself has to stay.
    EXPECT_EQ(gfx::FindSegment(gfx::SegmentPath(cp) + "/cpbox"), -1);
    EXPECT_TRUE(view.GetCuttingPlanesExist("plane1"));
}

TEST_F(GfxView, SelectObjectFindsTheSegmentUnderThePoint) {
    gfx::View view("opengl", 160, 120);
    gfx::OpenSegmentByKey(view.GetModelKey());
    // A segment inside the model segment, so two closes are needed. The result expected below is
    // this key, not that of the polygon or of the model.
    gfx::Key part = gfx::OpenSegment("part");
    float p[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    gfx::InsertPolygon(4, p);
    gfx::CloseSegment();
    gfx::CloseSegment();
    // The point 0, 0 is the middle of the window and lies on the square; 0.9, 0.9 is near the
    // corner and hits nothing, which gives -1.
    EXPECT_EQ(gfx::SelectObject(&view, 0, 0, 0.3), part);
    EXPECT_EQ(gfx::SelectObject(&view, 0.9, 0.9, 0.3), -1);
}

TEST_F(GfxView, SelectionSetsKeepKeysInOrder) {
    gfx::View view;
    gfx::SelectionSet set(&view);
    set.Init();
    // The keys 11 and 12 stand for no segments made here; the set just stores numbers. Selecting
    // 11 twice leaves one entry, and 12 keeps index 1, counted from 0.
    set.Select(11);
    set.Select(12);
    set.Select(11);
    EXPECT_EQ(set.GetSize(), 2);
    EXPECT_EQ(set.GetAt(1), 12);
    EXPECT_TRUE(set.IsSelected(11));
    set.DeSelect(11);
    EXPECT_FALSE(set.IsSelected(11));
    gfx::OpenSegmentByKey(view.GetModelKey());
    gfx::Key marker = gfx::InsertMarker({0, 0, 0});
    gfx::CloseSegment();
    // The set now holds 12 and the marker, and both must go when it is emptied.
    set.Select(marker);
    set.DeleteSelection(false);
    EXPECT_EQ(set.GetSize(), 0);
    EXPECT_TRUE(gfx::IsValidKey(marker)); // emptying the selection keeps the geometry
}

TEST_F(GfxView, BehaviourKeyframesAreRecorded) {
    gfx::View view;
    gfx::BehaviourManager& b = view.GetModel()->GetBehaviourManager();
    std::string target = gfx::BehaviourManager::CreateTargetString("SPATH", "/model/fe");
    EXPECT_EQ(target, "SPATH:/model/fe");
    EXPECT_EQ(b.FindAnimation("Color", target), nullptr);
    gfx::Animation* a = b.AddAnimation(b.NextFreeName(), target, "transmission", "faces, text");
    // The animation was added under a free name and is renamed through the pointer. FindAnimation
    // goes by the present name and the target, so it finds it as "Color" from here on.
    a->name = "Color";
    a->keyframes[0] = {1, 1, 1};
    b.SetCurrentTick(5);
    // Keyframes are stored by tick: this one lands at 5 beside the one at 0, which makes two.
    b.FindAnimation("Color", target)->keyframes[b.CurrentTick()] = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(b.FindAnimation("Color", target)->keyframes.size(), 2u);
    // The rename gave the first name back, so it is free again even though an animation exists.
    EXPECT_EQ(b.NextFreeName(), "A0");
}

TEST_F(GfxView, FacesCodedAsColoursUse24Bits) {
    gfx::Rgb c;
    uint8_t px[3];
    // 254, 255 and 65535 lie around the places where one byte of the code is full and the next
    // begins; the last value is the highest face that can be coded.
    for (int face : {0, 254, 255, 65535, 70000, gfx::kMaxColorCodedFaces - 1}) {
        ASSERT_TRUE(gfx::EncodeFaceColor(face, &c));
        // The round trip goes through bytes because that is the form in which a colour is read
        // back from a picture.
        gfxtest::Pixel b = gfxtest::Bytes(c);
        for (int k = 0; k < 3; ++k)
            px[k] = uint8_t(b[size_t(k)]);
        EXPECT_EQ(gfx::DecodeFaceColor(px), face);
    }
    EXPECT_FALSE(gfx::EncodeFaceColor(gfx::kMaxColorCodedFaces, &c)); // would read as black
    px[0] = px[1] = px[2] = 0;
    // Black is kept for "no face", which is why face 0 must get a colour other than black.
    EXPECT_EQ(gfx::DecodeFaceColor(px), -1);
}

TEST_F(GfxView, DestroyingAViewRemovesItsSegments) {
    gfx::Key driver, model;
    {
        // The inner block ends the view's life before the checks; the keys are copied out so that
        // they can be asked for afterwards.
        gfx::View view("opengl", 10, 10);
        driver = view.GetViewKey();
        model = view.GetModelKey();
        // A search that may match at position 0 alone is a test for a prefix, so the view's
        // segment may carry a longer name.
        EXPECT_EQ(gfx::SegmentPath(driver).rfind("/driver/opengl/view", 0), 0u);
    }
    EXPECT_FALSE(gfx::IsValidKey(driver));
    EXPECT_FALSE(gfx::IsValidKey(model));
}

} // namespace
