// View images and frame capture as a user meets them: bitmap files read back byte by byte,
// video files walked independently, the 16-bit pixel conversion on a bitmap made here, and the
// refusals (a shrunk window, a cutting plane with a host-rendered driver, a full file).
#include "addin/post/capture.h"

#include "../viewer/case_fixture.h"

#include "avi/avi.h"
#include "graphics/graphics.h"
#include "graphics/view.h"
#include "ui/dialog.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace {

using namespace viewer_test;

// Bytes are joined by hand, low byte first, so the result doesn't depend on the host's byte order:
// 36 F9 15 00 gives 0x15F936 = 1440054. Each byte is widened to unsigned before its shift; as a
// plain int, a top byte of 0x80 or more would be shifted into the sign bit. Nothing checks the
// length, so callers first assert that the data reaches past at + 3.
uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

// A file that can't be opened yields an empty vector, not an error, so the tests check the size
// before they index. Binary mode keeps line-end translation from changing pixel bytes.
std::vector<uint8_t> slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A session whose scene sets the view's driver and window size.
class CaptureTest : public ::testing::Test {
  protected:
    // Tests that need a certain display depth set it before this call or before they create the
    // capture. Message boxes raised while the session starts are not counted, because the baseline
    // is taken last.
    void Start(const std::string& driver, int width, int height) {
        // Process id plus test name keeps test processes running at the same time out of each
        // other's files.
        folder = fs::temp_directory_path() /
                 ("qx_capture_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Some tests assert that the folder is empty, so leftovers under the same name have to go
        // first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        session = std::make_unique<AddinSession>(
            "unit mm\ndriver " + driver + "\nwindow " + std::to_string(width) + " " +
            std::to_string(height) + "\n" + support::PartLine(1, support::BlockStep(), "name A"));
        tree = session->NewAnalysis();
        ASSERT_NE(tree, nullptr);
        view = tree->resultView.get();
        ASSERT_NE(view, nullptr);
        view->OnInitialUpdate();
        ASSERT_NE(GetHostViewWnd(), nullptr);
        // A mark in the top-left corner of the overlay so the picture is not symmetric.
        gfx::View* graphics = GetSceneObject25();
        ASSERT_NE(graphics, nullptr);
        // Two segments are opened here, the window-space one and the mark inside it, and the two
        // closes below must balance them.
        gfx::OpenSegmentByKey(graphics->GetWindowspaceKey());
        gfx::OpenSegment("animation mark");
        // A square from (-1, 1) to (-0.5, 0.5), a quarter of the window's width and height. In an
        // 800 x 600 picture it covers pixel (10, 10) but not (10, 589), which is what the
        // row-order checks rely on.
        const float corner[] = {-1, 1, 0, -0.5f, 1, 0, -0.5f, 0.5f, 0, -1, 0.5f, 0};
        gfx::InsertPolygon(4, corner);
        gfx::CloseSegment();
        gfx::CloseSegment();
        boxesBefore = ui::TheDriver().BoxTexts().size();
    }
    // The capture settings and display depth are global, so a value left behind would change the
    // next test. The session is destroyed before its folder is deleted.
    void TearDown() override {
        g_CaptureDisplayBits = 0;
        g_CaptureWarningArmed = true;
        ui::SetDisplayBitsPerPixel(32);
        session.reset();
        if (!folder.empty())
            fs::remove_all(folder);
    }
    // The driver's list of box texts keeps growing, so only those after the baseline from Start
    // belong to the test. The list is cumulative within a test: a later call returns the earlier
    // boxes too.
    std::vector<std::string> NewBoxes() const {
        auto all = ui::TheDriver().BoxTexts();
        return {all.begin() + long(boxesBefore), all.end()};
    }
    std::string File(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
    std::unique_ptr<AddinSession> session;
    // Neither pointer is owned here: view is borrowed from tree->resultView, and neither may be
    // used once the session is reset.
    CFeaTreeDlg* tree = nullptr;
    CSVView* view = nullptr;
    size_t boxesBefore = 0;
};

TEST_F(CaptureTest, ADirect3DViewOf803By601GivesA24BitBitmapOf800By600BottomUp) {
    ui::SetDisplayBitsPerPixel(24);
    Start("direct3d", 803, 601);
    ASSERT_TRUE(SaveViewImage(File("view.bmp"), view));
    const std::vector<uint8_t> d = slurp(File("view.bmp"));
    ASSERT_GE(d.size(), 54u);
    EXPECT_EQ(d[0], 'B');
    EXPECT_EQ(d[1], 'M');
    // 800 x 3 = 2400 bytes a row, already a multiple of 4 and so without padding; 600 rows plus
    // the 54 header bytes make 1440054. The size stored in the header must agree with the real
    // file length.
    EXPECT_EQ(le32(d, 2), 1440054u);
    EXPECT_EQ(d.size(), 1440054u);
    EXPECT_EQ(le32(d, 10), 54u);
    EXPECT_EQ(int32_t(le32(d, 18)), 800);
    EXPECT_EQ(int32_t(le32(d, 22)), 600); // positive height: bottom-up rows
    EXPECT_EQ(d[28], 24);
    // The file's first row is the window's bottom row, its last row the top row.
    const ui::Bitmap window = GetHostViewWnd()->CopyClient({0, 0, 800, 600});
    const size_t stride = 2400;
    // Stored bytes run blue, green, red and are reassembled as 0xRRGGBB to compare with GetPixel.
    // Window row 0 is file row 599, which starts at 54 + 599 x 2400 = 1437654.
    auto filePixel = [&](int x, int fileRow) {
        const size_t at = 54 + size_t(fileRow) * stride + 3 * size_t(x);
        return uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 1]) << 8 | d[at];
    };
    // Without this guard a file written top-down could pass on a picture that looks the same both
    // ways up.
    ASSERT_NE(window.GetPixel(10, 10), window.GetPixel(10, 589)) << "the picture is symmetric";
    for (int y : {0, 10, 299, 589, 599})
        for (int x : {0, 10, 400, 799})
            EXPECT_EQ(filePixel(x, 599 - y), window.GetPixel(x, y)) << x << "," << y;
}

TEST_F(CaptureTest, A32BitDisplayWrites32BitBitmapsWithPixelsAt54) {
    ui::SetDisplayBitsPerPixel(32);
    Start("dx9", 64, 48);
    ASSERT_TRUE(SaveViewImage(File("view.bmp"), view));
    const std::vector<uint8_t> d = slurp(File("view.bmp"));
    ASSERT_GE(d.size(), 54u);
    EXPECT_EQ(le32(d, 10), 54u);
    EXPECT_EQ(d[28], 32);
    // 54 + 12288 = 12342 bytes: the pixels follow the headers directly, with no colour table or
    // masks between them.
    EXPECT_EQ(d.size(), 54u + 64 * 48 * 4);
}

TEST(CaptureConversion, SixteenBitPixelsBecomeBlueGreenRedBytesRowsReversed) {
    // A 3 x 2 bitmap of 5-6-5 pixels, rows padded to 8 bytes: top row red, green, blue; the
    // bottom row white, black and a mixed pixel.
    const uint16_t pixels[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    // Each row uses 6 of its 8 bytes. The 0xEE filler stays in the last two, so a conversion that
    // ignored the row stride would pick it up and give wrong colours.
    std::vector<uint8_t> source(16, 0xEE);
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x) {
            source[size_t(8 * r + 2 * x)] = uint8_t(pixels[r][x]);
            source[size_t(8 * r + 2 * x + 1)] = uint8_t(pixels[r][x] >> 8);
        }
    // Output rows are packed, 9 bytes each. 0x55 is not among the expected values, so a byte the
    // conversion never wrote shows up as a mismatch.
    std::vector<uint8_t> out(18, 0x55);
    // Channels are shifted up with their low bits left zero, so white becomes 248, 252, 248 and
    // not 255. The mixed pixel 0x8410 holds red 16, green 32, blue 16: 16 << 3 = 128 and 32 << 2 =
    // 128.
    ConvertRgb565Frame(source.data(), 3, 2, 8, out.data());
    // (blue, green, red) per pixel; the top source row lands in the bottom output row.
    const uint8_t expected[2][3][3] = {
        {{248, 252, 248}, {0, 0, 0}, {128, 128, 128}},
        {{0, 0, 248}, {0, 252, 0}, {248, 0, 0}},
    };
    for (int r = 0; r < 2; ++r)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(out[size_t(9 * r + 3 * x + c)], expected[r][x][c])
                    << "row " << r << " pixel " << x << " byte " << c;
}

TEST(CaptureNames, AviNamesKeepAnyLetterCaseOfAvi) {
    // The letters are looked for anywhere in the whole path, not just at its end: "my_avi_test"
    // and a folder called "Avi Files" both stop the extension from being added.
    const std::pair<const char*, const char*> cases[] = {
        {"movie", "movie.avi"},
        {"my_avi_test", "my_avi_test"},
        {"movie.AVI", "movie.AVI"},
        {"/tmp/Avi Files/x", "/tmp/Avi Files/x"},
        {"/tmp/out/take", "/tmp/out/take.avi"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AviFileName(in), out) << in;
}

TEST_F(CaptureTest, AHostRenderedViewWithACuttingPlaneWarnsOncePerCommandAndWritesNothing) {
    Start("opengl", 200, 160);
    gfx::CreateCuttingPlane(GetSceneObject25(), "plane1", true);
    // The first refusal shows the box and disarms the flag; the second save is refused just the
    // same but silently.
    g_CaptureWarningArmed = true;
    EXPECT_FALSE(SaveViewImage(File("a.bmp"), view));
    EXPECT_FALSE(SaveViewImage(File("b.bmp"), view));
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{
                              "Use Tools>Options>Rendering>DirectX9 for Driver Type\nor remove "
                              "cutting plane."}));
    EXPECT_FALSE(fs::exists(File("a.bmp")));
    EXPECT_FALSE(fs::exists(File("b.bmp")));
    // The next command re-arms the warning.
    g_CaptureWarningArmed = true;
    // A nonzero result means refusal, and the check itself raises the warning, without any attempt
    // to save.
    EXPECT_EQ(CanCaptureView(view), 1);
    EXPECT_EQ(NewBoxes().size(), 2u);
}

TEST_F(CaptureTest, AHostRenderedViewIsWrittenByTheHostAtTheUnroundedSize) {
    Start("opengl", 203, 161);
    ASSERT_TRUE(SaveViewImage(File("host.bmp"), view));
    auto bitmap = ui::Bitmap::ReadBmp(File("host.bmp"));
    ASSERT_TRUE(bitmap);
    // Unlike the direct3d view, which turns 803 x 601 into 800 x 600, this path keeps the odd
    // window size.
    EXPECT_EQ(bitmap->Width(), 203);
    EXPECT_EQ(bitmap->Height(), 161);
    // An unwritable place fails without a file.
    EXPECT_FALSE(SaveViewImage(File("no/such/folder/x.bmp"), view));
}

TEST_F(CaptureTest, SaveBmpImageWarnsOncePerCommandAndReportsAnUnwritableFile) {
    Start("opengl", 120, 80);
    // The key is kept so that the plane can be deleted later, which makes the same view capturable
    // again.
    gfx::Key plane = gfx::CreateCuttingPlane(GetSceneObject25(), "plane1", true);
    SaveBmpImageCommand(tree);
    // The second call warns again because each command arms the warning anew, whereas repeated
    // SaveViewImage calls share one warning.
    SaveBmpImageCommand(tree);
    const std::string warning =
        "Use Tools>Options>Rendering>DirectX9 for Driver Type\nor remove cutting plane.";
    EXPECT_EQ(NewBoxes(), (std::vector<std::string>{warning, warning}));
    EXPECT_TRUE(fs::is_empty(folder));
    gfx::DeleteByKey(plane);
    // Without the plane: the chosen name gets ".bmp"; a name taken by a folder is reported.
    ui::TheDriver().QueueFileAnswer(File("picture"));
    SaveBmpImageCommand(tree);
    EXPECT_TRUE(ui::Bitmap::ReadBmp(File("picture.bmp")));
    // A folder under the target name makes the write fail whatever the user's file permissions
    // are.
    fs::create_directories(folder / "taken.bmp");
    ui::TheDriver().QueueFileAnswer(File("taken.bmp"));
    SaveBmpImageCommand(tree);
    EXPECT_EQ(NewBoxes().back(), "Could not save image file:\n" + File("taken.bmp"));
    // A cancelled file dialog writes nothing and says nothing.
    const size_t boxes = NewBoxes().size();
    ui::TheDriver().QueueFileAnswer(std::nullopt);
    SaveBmpImageCommand(tree);
    EXPECT_EQ(NewBoxes().size(), boxes);
}

// A recording of `frames` frames into `name` with the compression choice answered OK.
std::unique_ptr<FrameCapture> StartRecording(const std::string& path, int rate) {
    // Frame size and pixel format are fixed here from the window as it is now, so display depth
    // and window size must be set beforehand. An unready capture is returned as it is, for the
    // caller to assert on.
    auto capture = CaptureViewToBitmap(GetHostViewWnd());
    if (!capture->ready)
        return capture;
    capture->writer.fileName = path;
    capture->writer.rate = rate;
    capture->writer.format = capture->format;
    // Cuts the last four characters, so the path must end in ".avi" or another three-letter
    // extension. "movie.avi" gives the base "movie", from which names like "movie001.BMP" are
    // built.
    capture->bitmapBase = path.substr(0, path.size() - 4);
    // The answer has to be queued before StartAviFile, which opens the compression dialog itself.
    // StartAviFile returns 0 when recording has begun, 1 when the choice is cancelled and a
    // negative value on failure.
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [](ui::Dialog& d) { d.OnOK(); });
    EXPECT_EQ(StartAviFile(capture->writer), 0) << capture->writer.message;
    return capture;
}

TEST_F(CaptureTest, ShrinkingTheViewEndsTheRecordingAndKeepsTheFramesBefore) {
    ui::SetDisplayBitsPerPixel(24);
    Start("direct3d", 803, 601);
    auto capture = StartRecording(File("movie.avi"), 12);
    ASSERT_TRUE(capture->ready);
    EXPECT_EQ(capture->width, 800);
    EXPECT_EQ(capture->height, 600);
    EXPECT_TRUE(WriteAnimationFrame(*capture));
    // Enlarging keeps the frame size.
    ASSERT_TRUE(session->session.Edit({"view", "window", "900", "700"}).Ok());
    EXPECT_TRUE(WriteAnimationFrame(*capture));
    // A width of 700 is below the 800 of the frames, which is enough to refuse even though the
    // height still suffices.
    ASSERT_TRUE(session->session.Edit({"view", "window", "700", "700"}).Ok());
    EXPECT_FALSE(WriteAnimationFrame(*capture));
    EXPECT_EQ(NewBoxes(),
              (std::vector<std::string>{"Aborted AVI capture. Window size too small."}));
    // The recording is released before the file is read back; the refused frame must not cost the
    // two already written.
    capture->Release();
    auto movie = avi::Read(File("movie.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 2u);
    EXPECT_EQ(movie->format.width, 800);
    EXPECT_EQ(movie->format.height, 600);
    EXPECT_EQ(movie->rate, 12u);
    // The frame rows are bottom-up: the first stored row is the window's bottom row.
    const ui::Bitmap window = GetHostViewWnd()->CopyClient({0, 0, 800, 600});
    const std::vector<uint8_t>& f = movie->frames[0];
    const uint32_t topLeftStored = uint32_t(f[size_t(599) * 2400 + 2]) << 16 |
                                   uint32_t(f[size_t(599) * 2400 + 1]) << 8 | f[size_t(599) * 2400];
    ASSERT_NE(window.GetPixel(0, 0), window.GetPixel(0, 599)) << "the picture is symmetric";
    EXPECT_EQ(topLeftStored, window.GetPixel(0, 0));
}

TEST_F(CaptureTest, ScreenCopiesKeepNumberedBitmapsWhenAsked) {
    ui::SetDisplayBitsPerPixel(24);
    Start("direct3d", 64, 48);
    auto capture = StartRecording(File("movie.avi"), 10);
    ASSERT_TRUE(capture->ready);
    // Can be switched on after the recording has started, as long as it is set before the first
    // frame wanted as a bitmap.
    capture->writeBitmaps = true;
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(WriteAnimationFrame(*capture));
    capture->Release();
    // Numbers start at 1 and have three digits, with the extension in capitals, which matters on
    // file systems that distinguish case.
    for (const char* name : {"movie001.BMP", "movie002.BMP", "movie003.BMP"}) {
        auto bitmap = ui::Bitmap::ReadBmp(File(name));
        ASSERT_TRUE(bitmap) << name;
        EXPECT_EQ(bitmap->Width(), 64);
    }
    EXPECT_FALSE(fs::exists(File("movie004.BMP")));
    auto movie = avi::Read(File("movie.avi"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 3u);
}

TEST_F(CaptureTest, HostImagesBecomeFramesAndStayOnlyAsWantedBitmaps) {
    Start("opengl", 64, 48);
    for (bool keep : {false, true}) {
        // Each pass has its own name, so bitmaps kept by one can't be mistaken for those of the
        // other.
        const std::string path = File(keep ? "kept.avi" : "gone.avi");
        auto capture = StartRecording(path, 10);
        ASSERT_TRUE(capture->ready);
        // Takes the frames from images rendered by the host instead of copying the screen. The
        // movie must hold two frames either way; writeBitmaps only decides whether the numbered
        // images remain afterwards.
        capture->screenCopy = false;
        capture->writeBitmaps = keep;
        ASSERT_TRUE(WriteAnimationFrame(*capture));
        ASSERT_TRUE(WriteAnimationFrame(*capture));
        capture->Release();
        auto movie = avi::Read(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->frames.size(), 2u);
        const std::string base = path.substr(0, path.size() - 4);
        EXPECT_EQ(fs::exists(base + "001.BMP"), keep);
        EXPECT_EQ(fs::exists(base + "002.BMP"), keep);
    }
}

TEST_F(CaptureTest, ASixteenBitDisplayGives24BitFramesAndNoBitmaps) {
    Start("direct3d", 8, 4);
    // Overrides the depth for capturing only and must come before StartRecording, where the format
    // is chosen.
    g_CaptureDisplayBits = 16;
    auto capture = StartRecording(File("deep.avi"), 10);
    ASSERT_TRUE(capture->ready);
    EXPECT_EQ(capture->format.bitCount, 24);
    EXPECT_EQ(capture->format.sizeImage, 8u * 4 * 3);
    // Bitmaps are asked for on purpose: at this depth the request is ignored while the movie is
    // still written.
    capture->writeBitmaps = true;
    ASSERT_TRUE(WriteAnimationFrame(*capture));
    capture->Release();
    EXPECT_FALSE(fs::exists(File("deep001.BMP")));
    auto movie = avi::Read(File("deep.avi"));
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->frames.size(), 1u);
    // Each stored pixel is the window's colour cut to 5-6-5 bits; the top row is stored last.
    const ui::Bitmap window = GetHostViewWnd()->CopyClient({0, 0, 8, 4});
    const std::vector<uint8_t>& f = movie->frames[0];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t rgb = window.GetPixel(x, y);
            // Rows are 24 bytes and need no padding. Window row 0 is stored row 3, starting at
            // byte 72.
            const uint8_t* p = &f[size_t(3 * 8 * (3 - y) + 3 * x)];
            // Blue and red keep their top 5 bits and green its top 6, the rest becoming zero: 0xFF
            // turns into 248, or 252 for green.
            EXPECT_EQ(p[0], (rgb & 0xFF) >> 3 << 3) << x << "," << y;
            EXPECT_EQ(p[1], (rgb >> 8 & 0xFF) >> 2 << 2) << x << "," << y;
            EXPECT_EQ(p[2], (rgb >> 16 & 0xFF) >> 3 << 3) << x << "," << y;
        }
}

TEST_F(CaptureTest, AFullFileShowsTheWritersMessageAndStaysPlayable) {
    ui::SetDisplayBitsPerPixel(24);
    Start("direct3d", 16, 16);
    auto capture = StartRecording(File("full.avi"), 10);
    ASSERT_TRUE(capture->ready);
    // 224 header bytes, (8 + 768 + 16) a frame and 8 for the index: two frames fit in 1900.
    capture->writer.file.SetSizeLimit(1900);
    EXPECT_TRUE(WriteAnimationFrame(*capture));
    EXPECT_TRUE(WriteAnimationFrame(*capture));
    EXPECT_FALSE(WriteAnimationFrame(*capture));
    ASSERT_EQ(NewBoxes().size(), 1u);
    EXPECT_NE(NewBoxes()[0].find("size limit"), std::string::npos);
    capture->Release();
    auto movie = avi::Read(File("full.avi"));
    ASSERT_TRUE(movie);
    // The refused third frame leaves no trace, and the file still closes into a readable movie.
    EXPECT_EQ(movie->frames.size(), 2u);
}

TEST_F(CaptureTest, StartFailuresGiveTheirMessagesAndACancelledChoiceNoFile) {
    ui::SetDisplayBitsPerPixel(24);
    Start("direct3d", 16, 16);
    auto capture = CaptureViewToBitmap(GetHostViewWnd());
    ASSERT_TRUE(capture->ready);
    capture->writer.rate = 10;
    capture->writer.format = capture->format;
    capture->writer.fileName = File("missing/folder/x.avi");
    EXPECT_LT(StartAviFile(capture->writer), 0);
    EXPECT_EQ(capture->writer.message, "AVI Engine failed to initialize. Check filename " +
                                           File("missing/folder/x.avi") + ".");
    // The same writer is used again after the failure, so a failed start must not block a later
    // one.
    capture->writer.fileName = File("x.avi");
    ui::TheDriver().QueueDialog(avi::kSaveOptionsTemplate, [](ui::Dialog& d) { d.OnCancel(); });
    EXPECT_EQ(StartAviFile(capture->writer), 1);
    capture->Release();
    // Covers the first two attempts: neither the failed path nor the cancelled choice may leave a
    // file behind.
    EXPECT_TRUE(fs::is_empty(folder));
    // The file name is valid now, so the failure comes from the 16-bit format and carries the
    // stream message, not the file name one.
    capture->writer.format.bitCount = 16;
    EXPECT_LT(StartAviFile(capture->writer), 0);
    EXPECT_EQ(capture->writer.message, "AVI Stream creation failed. Check Bitmap info.");
    // No window: not ready.
    EXPECT_FALSE(CaptureViewToBitmap(nullptr)->ready);
}

} // namespace
