/*
 * Checks how WrappingRowLayout places fixed-size controls in rooms of several widths, and what
 * sizes it reports. Each case builds three Block controls 100, 60 and 80 pixels wide and 20 high,
 * with a 10 pixel gap and no margins. A case then sets the layout's geometry and compares each
 * control's rectangle and the height for that width. The second test reads the minimum size and
 * the size hint of the same row.
 */
#include "desktop/wrapping_row.h"

#include "support/qt_printers.h"

#include <QWidget>
#include <QWidgetItem>

#include <gtest/gtest.h>

#include <vector>

namespace {

using orv::desktop::WrappingRowLayout;

// Both the horizontal gap between controls and the vertical gap between lines.
constexpr int kGap = 10;

// A control of a fixed size.
class Block : public QWidget {
 public:
  explicit Block(int width) : width_(width) {}
  // The height is fixed at 20, so each line is 20 pixels high and lines start 30 pixels apart.
  QSize sizeHint() const override { return {width_, 20}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  int width_;
};

struct Case {
  const char* says;
  int width;
  std::vector<QRect> placed;
  int height;
};

// Three controls 100, 60 and 80 pixels wide, 10 pixels apart, aligned to the right.
TEST(WrappingRow, ControlsGoOnOverMoreLinesWhenTheRoomIsNarrowerThanTheRow) {
  // Worked numbers: the row needs 100+10+60+10+80 = 260. At 300 the 40 left over goes on the left.
  // At 200 the first two take 170, leaving 30, and the third goes right-aligned at 200-80 = 120 on
  // the line at y 30. At 70 the 100 and 80 controls are cut to 70.
  const std::vector<Case> cases = {
      {"in room for the row, one line at the right",
       300,
       {QRect(40, 0, 100, 20), QRect(150, 0, 60, 20), QRect(220, 0, 80, 20)},
       20},
      {"in room for two, the third on a second line",
       200,
       {QRect(30, 0, 100, 20), QRect(140, 0, 60, 20), QRect(120, 30, 80, 20)},
       50},
      {"in room for one, one a line", 100, {QRect(0, 0, 100, 20), QRect(40, 30, 60, 20), QRect(20, 60, 80, 20)}, 80},
      {"narrower than a control, the control cut to the room",
       70,
       {QRect(0, 0, 70, 20), QRect(10, 30, 60, 20), QRect(0, 60, 70, 20)},
       80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    QWidget owner;
    auto* row = new WrappingRowLayout;
    row->setSpacing(kGap);
    row->setContentsMargins(0, 0, 0, 0);
    std::vector<Block*> blocks;
    for (const int width : {100, 60, 80}) {
      blocks.push_back(new Block(width));
      row->addWidget(blocks.back());
    }
    owner.setLayout(row);
    row->setGeometry(QRect(0, 0, c.width, 200));
    // With one line per control the height is 20+10+20+10+20 = 80; with two lines it is 20+10+20 =
    // 50.
    EXPECT_EQ(row->heightForWidth(c.width), c.height);
    for (std::size_t index = 0; index < blocks.size(); ++index) {
      EXPECT_EQ(blocks[index]->geometry(), c.placed[index]) << "control " << index;
    }
  }
}

TEST(WrappingRow, NeedsTheWidestControlAndTheHeightOfOneLineForEachAndHintsAtOneLine) {
  QWidget owner;
  auto* row = new WrappingRowLayout;
  row->setSpacing(kGap);
  row->setContentsMargins(0, 0, 0, 0);
  for (const int width : {100, 60, 80}) {
    row->addWidget(new Block(width));
  }
  owner.setLayout(row);
  // The minimum is 100 wide because the widest control is 100, and 80 high, the three-line height.
  EXPECT_EQ(row->minimumSize(), QSize(100, 80));
  // The hint is the one-line row: 260 wide, 20 high.
  EXPECT_EQ(row->sizeHint(), QSize(260, 20));
}

}  // namespace
