// The dialogs of a command as the user would meet them: the wait's shown
// once per command (its first showing counts), its Cancel clicked with the
// mouse, any other modal dialog answered from its own loop with the text it
// showed kept.
#include "DialogWatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "MonotonicClock.h"

DialogWatch::DialogWatch() {
    qApp->installEventFilter(this);
}

DialogWatch::~DialogWatch() {
    qApp->removeEventFilter(this);
}

void DialogWatch::Reset(bool cancel) {
    cancel_ = cancel;
    shownNs = pressedNs = -1;
    shownName.clear();
    shownLabel.clear();
    closed.clear();
}

bool DialogWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (dialog == nullptr || !dialog->isWindow()) return false;
    if (auto* progress = qobject_cast<QProgressDialog*>(dialog)) {
        // The wait's dialog shows itself again after a Cancel.
        if (shownNs >= 0) return false;
        shownNs = NowNs();
        shownName = progress->objectName().toStdString();
        shownLabel = progress->labelText().toStdString();
        if (cancel_) {
            QTimer::singleShot(0, this, [this, guarded = QPointer<QProgressDialog>(progress)] {
                pressCancel(guarded);
            });
        }
    } else if (dialog->isModal()) {
        QTimer::singleShot(0, this, [this, guarded = QPointer<QDialog>(dialog)] {
            if (guarded == nullptr || !guarded->isVisible()) return;
            auto* box = qobject_cast<QMessageBox*>(guarded.data());
            const auto* label = guarded->findChild<QLabel*>(QStringLiteral("message"));
            closed.push_back(box != nullptr     ? box->text().toStdString()
                             : label != nullptr ? label->text().toStdString()
                                                : std::string("(a dialog)"));
            guarded->done(QDialog::Rejected);
        });
    }
    return false;
}

void DialogWatch::pressCancel(QProgressDialog* dialog) {
    if (dialog == nullptr || !dialog->isVisible()) return;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->isVisible()) continue;
        pressedNs = NowNs();
        QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
}
