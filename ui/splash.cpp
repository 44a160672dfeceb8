/*
 * Paints the splash picture in code and shows it on top for two seconds. An event filter on the
 * whole application closes it earlier when any dialog shows.
 */
#include "ui/splash.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>

#include "session/texts.h"
#include "ui/pictures.h"
#include "ui/window_texts.h"

namespace tavrin::ui {

namespace {

// The picture's size; the text boxes in splashPicture are placed against it.
constexpr int kWidth = 480, kHeight = 269;
constexpr int kShownMs = 2000;

QPixmap splashPicture() {
  QPixmap picture(kWidth, kHeight);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, QColor(18, 62, 112));
  sky.setColorAt(1, QColor(6, 26, 52));
  p.fillRect(picture.rect(), sky);
  drawDiskStack(p, QRectF(40, 70, 110, 114));
  p.setPen(Qt::white);
  QFont title("DejaVu Sans", 20, QFont::Bold);
  p.setFont(title);
  // Text boxes start at x 170, right of the disk stack that ends at 150, and leave 20 pixels at
  // the right.
  p.drawText(QRect(170, 70, kWidth - 190, 80), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             texts::text(::tavrin::texts::kCaption));
  p.setFont(QFont("DejaVu Sans", 14));
  p.drawText(QRect(170, 160, kWidth - 190, 30), Qt::AlignLeft | Qt::AlignVCenter, texts::kVersion);
  return picture;
}

// Closes the splash as soon as a dialog or message box shows: the splash
// stays on top, and would hide the question the window waits on.
class GiveWayToDialogs : public QObject {
 public:
  explicit GiveWayToDialogs(QSplashScreen* splash) : QObject(splash), splash_(splash) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // QMessageBox derives from QDialog, so message boxes close the splash too. Returning false
    // lets the dialog still get its show event.
    if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) splash_->close();
    return false;
  }

 private:
  QSplashScreen* splash_;
};

}  // namespace

QSplashScreen* showSplash(QWidget* window) {
  auto* splash = new QSplashScreen(splashPicture(), Qt::WindowStaysOnTopHint);
  splash->setAttribute(Qt::WA_DeleteOnClose);
  // The filter's parent is the splash, so it goes when the splash is deleted, and Qt drops a
  // destroyed filter from the application.
  qApp->installEventFilter(new GiveWayToDialogs(splash));
  splash->show();
  // With the splash as the timer's context, the call is dropped if the splash was already closed
  // and deleted. finish ties the close to the window being shown, and close follows at once.
  QTimer::singleShot(kShownMs, splash, [splash, window] { splash->finish(window); splash->close(); });
  return splash;
}

}  // namespace tavrin::ui
