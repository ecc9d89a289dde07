// The text progress bar: its arithmetic as a table, what it paints, and
// when it repaints.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include "shell/ui/progress/progress_geometry.h"
#include "shell/ui/progress/text_progress_ctrl.h"

namespace {

// One row of the table: a position inside [minimum, maximum], the bar width in pixels, the filled
// pixels expected and the caption expected with no text set. The filled width is truncated: {1, 0,
// 3, 100} gives 100/3 = 33.3, so 33.
struct GeometryCase {
  int position;
  int minimum;
  int maximum;
  int width;
  int filled;
  const char* caption;  // with no text kept
};

class ProgressGeometry : public ::testing::TestWithParam<GeometryCase> {};

// Each row checks both functions. The last expectation shows that set text replaces the percentage
// whatever the position.
TEST_P(ProgressGeometry, FilledWidthAndCaption) {
  const auto& c = GetParam();
  EXPECT_EQ(ProgressFilledWidth(c.position, {c.minimum, c.maximum}, c.width), c.filled);
  EXPECT_EQ(ProgressCaption("", c.position, {c.minimum, c.maximum}), c.caption);
  EXPECT_EQ(ProgressCaption("Flashing 5%", c.position, {c.minimum, c.maximum}), "Flashing 5%");
}

// Rows mix exact halves, truncation and an offset range. {15, 10, 20, 100} is (15-10)/(20-10) =
// 0.5, so 50 pixels and "50%". The odd width 201 shows that a full bar reaches the last pixel.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressGeometry,
    ::testing::Values(GeometryCase{0, 0, 100, 200, 0, "0%"}, GeometryCase{50, 0, 100, 200, 100, "50%"},
                      GeometryCase{33, 0, 100, 100, 33, "33%"}, GeometryCase{1, 0, 3, 100, 33, "33%"},
                      GeometryCase{100, 0, 100, 201, 201, "100%"}, GeometryCase{15, 10, 20, 100, 50, "50%"},
                      // An empty range draws an empty bar instead of dividing by zero.
                      GeometryCase{5, 7, 7, 100, 0, "0%"}, GeometryCase{5, 9, 3, 100, 0, "0%"},
                      // Past the maximum: full; below the minimum: empty.
                      GeometryCase{150, 0, 100, 200, 200, "100%"}, GeometryCase{-20, 0, 100, 200, 0, "0%"}));

// Counts its paints.
class CountingProgress : public CTextProgressCtrl {
 public:
  // Raised once per paintEvent; the tests read it before and after a Flush to tell whether a
  // setter repainted.
  int paints = 0;

 protected:
  // Counts first, then forwards, so grabbed images still show what the base class draws.
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    CTextProgressCtrl::paintEvent(e);
  }
};

// Bar and text share one blue, and background and text background share white, so every pixel
// check expects one of two colours. Text starts hidden so only the bar decides the pixels.
class TextProgressCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar.resize(200, 24);
    bar.SetBarColour(QColor(0, 0, 139));
    bar.SetBgColour(Qt::white);
    bar.SetTextColour(QColor(0, 0, 139));
    bar.SetTextBkColour(Qt::white);
    bar.SetShowText(false);
    bar.show();
    // Paint counts and grabs only mean something once the window has really been exposed; the test
    // stops here if it never is.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  }
  // grab() makes the widget paint into a pixmap, so each image reflects the latest setters.
  QImage Image() { return bar.grab().toImage(); }
  // Lets every pending paint run: a zero timer fires after the queued events.
  void Flush() {
    // The first pass runs queued events, the posted ones still waiting are then delivered, and the
    // second pass runs whatever those scheduled.
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
  }

  // The fixture holds the counting subclass so tests can read paints.
  CountingProgress bar;
};

// Position 50 on a 200-pixel bar fills pixels 0 to 99. Columns 98 and 101 sit just inside each
// side, leaving the two pixels at the edge unchecked.
TEST_F(TextProgressCtrlTest, PaintsTheFilledPartInTheBarColourAndTheRestInTheBackground) {
  bar.SetPos(50);
  const QImage image = Image();
  EXPECT_EQ(image.pixelColor(10, 12), QColor(0, 0, 139));
  EXPECT_EQ(image.pixelColor(98, 2), QColor(0, 0, 139));
  EXPECT_EQ(image.pixelColor(101, 2), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(190, 12), QColor(Qt::white));
}

// The range 10..10 is empty, so the bar stays white. Position 250 is past a maximum of 100, so it
// is clamped full and pixel 198 is bar-coloured.
TEST_F(TextProgressCtrlTest, AnEmptyRangePaintsAnEmptyBarAndPastTheMaximumAFullOne) {
  bar.SetRange(10, 10);
  bar.SetPos(10);
  EXPECT_EQ(Image().pixelColor(2, 12), QColor(Qt::white));
  bar.SetRange(0, 100);
  bar.SetPos(250);
  EXPECT_EQ(Image().pixelColor(198, 12), QColor(0, 0, 139));
}

// Forty full-block glyphs put solid text across both halves. Text over the filled half must show
// white, and text over the empty half must show blue. Each flag is ORed over every row, so one
// matching pixel is enough.
TEST_F(TextProgressCtrlTest, TheTextTakesTheOtherColourOverTheFilledPart) {
  bar.SetShowText(true);
  bar.SetText(QString(40, QChar(0x2588)));  // full blocks across the middle
  bar.SetPos(50);
  const QImage image = Image();
  bool whiteOverBar = false;
  bool blueOverBackground = false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < 98; ++x) whiteOverBar = whiteOverBar || image.pixelColor(x, y) == QColor(Qt::white);
    for (int x = 102; x < 200; ++x)
      blueOverBackground = blueOverBackground || image.pixelColor(x, y) == QColor(0, 0, 139);
  }
  EXPECT_TRUE(whiteOverBar);
  EXPECT_TRUE(blueOverBackground);
}

// Setting the same text and position again must not paint. A new text must paint.
TEST_F(TextProgressCtrlTest, RepaintsOnlyWhenSomethingVisibleChanges) {
  bar.SetText("Flashing 1%");
  bar.SetPos(10);
  Flush();
  // The Flush before this line lets the paints from the first setters finish, so the baseline
  // excludes them.
  const int before = bar.paints;
  bar.SetText("Flashing 1%");
  bar.SetPos(10);
  bar.SetPos(10);  // half a pixel: the same filled width
  Flush();
  EXPECT_EQ(bar.paints, before);
  bar.SetText("Flashing 2%");
  Flush();
  EXPECT_GT(bar.paints, before);
}

// The colour setters only store: no paint follows them. The new colours appear at the next paint,
// which SetPos(50) causes by changing the filled width.
TEST_F(TextProgressCtrlTest, ColoursAreKeptAndSettingOneDoesNotRepaint) {
  EXPECT_EQ(bar.GetBarColour(), QColor(0, 0, 139));
  EXPECT_EQ(bar.GetBgColour(), QColor(Qt::white));
  Flush();
  const int before = bar.paints;
  bar.SetBarColour(Qt::red);
  bar.SetBgColour(Qt::green);
  bar.SetTextColour(Qt::blue);
  bar.SetTextBkColour(Qt::yellow);
  Flush();
  EXPECT_EQ(bar.paints, before);
  EXPECT_EQ(bar.GetBarColour(), QColor(Qt::red));
  EXPECT_EQ(bar.GetBgColour(), QColor(Qt::green));
  EXPECT_EQ(bar.GetTextColour(), QColor(Qt::blue));
  EXPECT_EQ(bar.GetTextBkColour(), QColor(Qt::yellow));
  // The next paint takes the new colours.
  bar.SetPos(50);
  const QImage image = Image();
  EXPECT_EQ(image.pixelColor(10, 12), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(190, 12), QColor(Qt::green));
}

// Each setter returns the old value. SetPos(20) gives 0, SetStep(5) gives the old step 1, and
// StepIt gives 20 and moves to 25. OffsetPos(-10) gives 25 and moves to 15. The caption reads 15%
// until text is set.
TEST_F(TextProgressCtrlTest, PositionsStepsAndCaption) {
  EXPECT_EQ(bar.SetPos(20), 0);
  EXPECT_EQ(bar.SetStep(5), 1);
  EXPECT_EQ(bar.StepIt(), 20);
  EXPECT_EQ(bar.OffsetPos(-10), 25);
  EXPECT_EQ(bar.GetPos(), 15);
  EXPECT_EQ(bar.Caption(), "15%");
  bar.SetText("Ready");
  EXPECT_EQ(bar.Caption(), "Ready");
}

}  // namespace
