#include "shell/ui/main/flash_dlg.h"

// The window's size (its width the user's, its height the rows'), and its
// place on the desktop.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <utility>

#include "shell/ui/grid/device_grid_view.h"
#include "shell/ui/main/log_status_bar.h"
#include "shell/ui/main/user_window_settings.h"

namespace {

constexpr int kNaturalWidth = 480;

}  // namespace

void CFlashDlg::FitWindowToRows() {
  // Rows are a little more than half the toolbar's height, but never lower
  // than the text they carry.
  const int toolbarHeight = toolBar_->sizeHint().height();
  const int textHeight = QFontMetrics(font()).height();
  const int rowHeight = std::max(static_cast<int>(0.58 * toolbarHeight), textHeight + 14);
  // Never wider than the screen has room for, frame included.
  const int width = std::min(std::max(kNaturalWidth, toolBar_->sizeHint().width()), RoomOnScreen(screen()).width());
  gridView_->SetRowMetrics(width, rowHeight);
  const int height = menuBar()->sizeHint().height() + toolBar_->sizeHint().height() + gridView_->height() +
                     statusBar_->sizeHint().height();
  // The width is the user's (the rows stretch with it); the height is the
  // rows'.
  setMinimumWidth(width);
  setMaximumWidth(QWIDGETSIZE_MAX);
  setFixedHeight(height);
}

// The window's place and width are the user's, kept in the user's Qt
// settings under the program's title (the title bar shows the status by the
// end). The place kept is the frame's top-left corner, and a move() before
// the window shows asks the window manager to put the frame there, so the
// window comes back exactly where it was, not shifted by its title bar and
// border at every start. A place kept at another scale, or on a larger
// screen, is fitted into the screen the window opens on.
void CFlashDlg::RestoreGeometry() {
  if (const std::optional<QRect> place = userSettings_->Place()) {
    resize(place->size());
    FitWindowToRows();
    FitOnScreen(QRect(place->topLeft(), size()));
    framePlaceAsked_ = pos();
    return;
  }
  RestoreOlderGeometry();
}

// A place kept by an older version (QWidget::saveGeometry).
void CFlashDlg::RestoreOlderGeometry() {
  const QByteArray stored = userSettings_->Geometry();
  if (stored.isEmpty()) return;
  if (!restoreGeometry(stored)) return;
  FitWindowToRows();
  FitOnScreen(frameGeometry());
}

// The screen that shows most of the frame (its centre, else its corner),
// else the primary one.
const QScreen* CFlashDlg::ScreenFor(const QRect& frame) const {
  const QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (screen == nullptr) screen = QGuiApplication::screenAt(frame.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen;
}

// The frame around the window's inside: the window manager's once it has
// framed the window; before, the style's guess (a border, and the title bar
// above).
QMargins CFlashDlg::FrameMargins() const {
  const QRect frame = frameGeometry();
  const QRect inside = geometry();
  if (frame != inside) {
    return {inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
            frame.bottom() - inside.bottom()};
  }
  const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  return {border, title + border, border, border};
}

// The room the window's inside has on the screen: its available geometry
// less the frame.
QSize CFlashDlg::RoomOnScreen(const QScreen* screen) const {
  if (screen == nullptr) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  const QMargins frame = FrameMargins();
  return screen->availableGeometry().size().shrunkBy(frame);
}

// The window made no wider than the screen's room and its frame moved so
// that the whole window, its title bar first, lies on the screen that shows
// most of it (a place kept at another scale or on a screen that is gone
// would hide its buttons).
void CFlashDlg::FitOnScreen(const QRect& frame) {
  const QScreen* screen = ScreenFor(frame);
  if (screen == nullptr) return;
  const QSize room = RoomOnScreen(screen);
  if (width() > room.width()) resize(std::max(room.width(), minimumWidth()), height());
  const QMargins margins = FrameMargins();
  const QRect available = screen->availableGeometry();
  const QSize outer = size().grownBy(margins);
  const int x = std::max(available.left(), std::min(frame.x(), available.right() + 1 - outer.width()));
  const int y = std::max(available.top(), std::min(frame.y(), available.bottom() + 1 - outer.height()));
  move(x, y);
}

// Once the window manager has framed the window, its real frame may be
// larger than the guess: the window is fitted again.
void CFlashDlg::FitShownWindowOnScreen() {
  if (!isVisible() || isMaximized() || isFullScreen() || isMinimized()) return;
  const QRect frame = frameGeometry();
  const QScreen* screen = ScreenFor(frame);
  if (screen == nullptr || screen->availableGeometry().contains(frame)) return;
  FitWindowToRows();
  FitOnScreen(frame);
}

void CFlashDlg::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The first framed place may come while the window is still being shown:
  // it is looked at once the window shows.
  if (framePlaceAsked_ && frameGeometry() != geometry()) {
    QTimer::singleShot(0, this, &CFlashDlg::KeepAskedFramePlace);
  }
}

// Depending on the order in which the window manager and Qt see the first
// requests, a place asked for before the window showed may be taken for the
// place of the window's inside rather than its frame's; the frame then lands
// a border and a title bar away from where it was left, further at every
// start. Once the window is shown and framed, it is moved once more to where
// its frame was asked to be.
void CFlashDlg::KeepAskedFramePlace() {
  if (!framePlaceAsked_ || !isVisible() || frameGeometry() == geometry()) return;
  const QPoint asked = *std::exchange(framePlaceAsked_, std::nullopt);
  if (pos() != asked) move(asked);
}

void CFlashDlg::SaveGeometry() const { userSettings_->SetPlace(QRect(pos(), size())); }
