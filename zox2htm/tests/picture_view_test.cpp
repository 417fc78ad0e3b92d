// The picture view and the status line of the viewer, through the scripted
// host on the sample issue: a picture button shows its picture over the view
// and a key comes back to the same view; the status line says where the
// reader is and what an export wrote. Neither touches the text memory.
#include "zox2htm/picture_view.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/giflib_reader.h"
#include "zox2htm/status_line.h"
#include "zox2htm/tests/test_support.h"

namespace zox2htm {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::Session;
using testing::WriteFile;

const std::string kSamples = std::string(ZOXEL_SOURCE_DIR) + "/samples/";
// The gallery's first picture button, "Obrázek 1: disketa", at screen row 4.
constexpr const char* kDisketteClick = "click left 6 4\n";

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(PictureView, APictureButtonShowsThePictureAndAKeyComesBackToTheSameView) {
  ScratchDir dir;
  Session still("wait 50\n");
  still.Start({kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$OBRAZKY"});

  for (const char* press : {kDisketteClick, "move 6 4\npress left\nwait 500\nrelease left\n"}) {
    SCOPED_TRACE(press);
    Session run(std::string(press) + "wait 200\nkey x\nwait 50\n");
    run.Start({kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$OBRAZKY"});
    ASSERT_EQ(run.Host.PicturesShown, (std::vector<std::pair<int, int>>{{160, 160}}));
    EXPECT_EQ(run.S.CurrentId, "$OBRAZKY");
    EXPECT_EQ(run.S.HistoryLevel, 1) << "the history is unchanged";
    EXPECT_EQ(run.S.Top, 0);
    EXPECT_EQ(run.M.PictureShown(), nullptr);
    EXPECT_EQ(pc::ScreenText(run.M), pc::ScreenText(still.M)) << "the same view, nothing marked";
    EXPECT_TRUE(std::equal(run.M.Text.begin(), run.M.Text.begin() + kViewBytes, still.M.Text.begin()));
  }

  // A mouse button ends the view as well, and acts no further.
  Session button(std::string(kDisketteClick) + "wait 200\nclick left 40 20\nwait 200\n");
  button.Start({kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$OBRAZKY"});
  EXPECT_EQ(button.Host.PicturesShown.size(), 1u);
  EXPECT_FALSE(button.S.IsMarked(21)) << "the press that ended the view marks nothing";
}

TEST(PictureView, WithoutThePictureTheButtonLeadsToTheEmptySectionAsBeforeWithANote) {
  ScratchDir dir;
  WriteFile("broken.dat", std::string(5000, 'x'));
  struct Case {
    const char* Data;
    const char* Note;
  } cases[] = {{"missing.dat", "cannot be opened"}, {"broken.dat", "no GIF picture"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Data);
    Session run(std::string(kDisketteClick) + "wait 200\n");
    run.Start({kSamples + "zoxel6.txt", c.Data, "$OBRAZKY"});
    EXPECT_TRUE(run.Host.PicturesShown.empty());
    EXPECT_EQ(run.S.CurrentId, "$obr1.gif");
    EXPECT_EQ(run.S.HistoryLevel, 2);
    EXPECT_EQ(pc::ScreenText(run.M), "") << "the empty section, as before";
    EXPECT_NE(run.M.Status().find("obr1.gif: "), std::string::npos) << run.M.Status();
    EXPECT_NE(run.M.Status().find(c.Note), std::string::npos) << run.M.Status();
  }
}

TEST(PictureView, DecodesAsGiflibDoesInterlacedOrNot) {
  ScratchDir dir;
  // The sample's diskette, as the export cuts it out.
  ASSERT_EQ(std::system(("'" + std::string(ZOXEL_BINARY_DIR) + "/zox2htm/zox2htm' --export '" + kSamples +
                         "zoxel6.txt' '" + kSamples + "zoxel6.dat' '$OBRAZKY' >/dev/null")
                            .c_str()),
            0);
  // An interlaced picture of odd size, written by giflib.
  const int w = 7, h = 13;
  {
    int err = 0;
    GifFileType* gif = EGifOpenFileName("interlaced.gif", false, &err);
    ASSERT_NE(gif, nullptr);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i), 7};
    ColorMapObject* map = GifMakeMapObject(16, colours);
    EGifPutScreenDesc(gif, w, h, 4, 0, map);
    EGifPutImageDesc(gif, 0, 0, w, h, true, nullptr);
    for (int pass : {0, 1, 2, 3}) {
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int y = kStart[pass]; y < h; y += kStep[pass]) {
        GifPixelType row[w];
        for (int x = 0; x < w; ++x) row[x] = static_cast<GifPixelType>((x + 3 * y) % 16);
        EGifPutLine(gif, row, w);
      }
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
  }
  for (const char* name : {"obr1.gif", "interlaced.gif"}) {
    SCOPED_TRACE(name);
    const std::string file = ReadFile(name);
    const zoxel::testing::GiflibPicture peer = zoxel::testing::ReadWithGiflib(std::string(name));
    ASSERT_TRUE(peer.Ok) << peer.Error;
    std::vector<uint8_t> stored = Bytes(file);
    std::copy_n("ZoxPic", 6, stored.begin());  // the data file keeps filler in place of the signature
    const zoxel::Outcome<pc::Picture> p = DecodeGif(stored);
    ASSERT_TRUE(p) << p.Why();
    EXPECT_EQ(p->Width, peer.Width);
    EXPECT_EQ(p->Height, peer.Height);
    EXPECT_EQ(p->Pixels, peer.Pixels);
    EXPECT_TRUE(std::equal(peer.Palette.begin(), peer.Palette.end(), p->Rgb.begin()));
    // Cut anywhere inside its data, it is refused, not read past its end.
    for (std::size_t cut : {std::size_t{5}, std::size_t{20}, stored.size() / 2, stored.size() - 3}) {
      std::vector<uint8_t> part(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut));
      EXPECT_FALSE(DecodeGif(part)) << cut;
    }
  }
}

TEST(StatusLine, SaysTheArticleTheRowsAndWhatAnExportWrote) {
  ScratchDir dir;
  std::filesystem::create_directory("pictures");
  Session scrolled("key down\nwait 1\nkey down\nwait 1\nkey down\nwait 50\n");
  scrolled.Start({kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$DLOUHY"});
  EXPECT_NE(scrolled.M.Status().find(" $DLOUHY | rows 4-28 | "), std::string::npos) << scrolled.M.Status();
  EXPECT_NE(scrolled.M.Status().find("Space export, Esc quit, right button back"), std::string::npos);

  Session exported("click left 40 0\nwait 50\nkey space\nwait 50\n");
  exported.Start({kSamples + "zoxel6.txt", kSamples + "zoxel6.dat", "$OBRAZKY", "pictures/"});
  EXPECT_NE(exported.M.Status().find(" | OBRAZY.htm, OBRAZY.txt, 3 pictures | "), std::string::npos)
      << exported.M.Status();
  EXPECT_EQ(pc::ScreenText(exported.M).find("OBRAZY.htm"), std::string::npos) << "not in the screen's rows";

  // Following a button: its caption is the title; the note goes with the article it was about.
  Session followed("click left 40 0\nwait 50\nkey space\nwait 50\nclick left 6 4\nwait 50\nclick right\nwait 50\n");
  followed.Start({kSamples + "zoxel6.txt", "missing.dat"});
  EXPECT_EQ(followed.M.Status().find("OBRAZY"), std::string::npos) << followed.M.Status();
}

}  // namespace
}  // namespace zox2htm
