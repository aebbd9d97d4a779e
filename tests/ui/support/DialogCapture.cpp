// Recording and answering modal dialogs for tests.
#include "DialogCapture.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "ui/dialogs/TMessageDialog.h"

namespace {
// The one live capture. The constructor expects it to be null and the destructor resets it, so
// making a second capture while one exists fails the test.
DialogCapture* current = nullptr;
}

DialogCapture::DialogCapture() {
    EXPECT_EQ(current, nullptr) << "only one DialogCapture may exist at a time";
    current = this;
    // Filtering on the application object lets eventFilter see the Show event of every object, not
    // just of one window.
    qApp->installEventFilter(this);
}

DialogCapture::~DialogCapture() {
    qApp->removeEventFilter(this);
    current = nullptr;
}

// Press stores the caption and keeps the default key. answer uses the key only when the caption is
// empty, so Press with an empty caption sends Esc.
DialogCapture& DialogCapture::Press(const QString& buttonCaption, Inspection inspect) {
    answers_.push_back({buttonCaption, Qt::Key_Escape, false, std::move(inspect)});
    return *this;
}

DialogCapture& DialogCapture::Key(Qt::Key key, Inspection inspect) {
    answers_.push_back({QString(), key, false, std::move(inspect)});
    return *this;
}

DialogCapture& DialogCapture::AnswerWait(const QString& buttonCaption, Inspection inspect) {
    waitAnswers_.push_back({buttonCaption, Qt::Key_Escape, false, std::move(inspect)});
    return *this;
}

DialogCapture& DialogCapture::InspectWait(Inspection inspect) {
    // An empty caption with leave set makes answer run only the inspection and leave the
    // indication up.
    waitAnswers_.push_back({QString(), Qt::Key_Escape, true, std::move(inspect)});
    return *this;
}

const DialogCapture::Seen& DialogCapture::Last() const {
    // The static empty record gives callers a valid reference after the failure is reported, so
    // they can go on reading its fields.
    static const Seen none;
    if (seen_.empty()) {
        ADD_FAILURE() << "no dialog was shown";
        return none;
    }
    return seen_.back();
}

bool DialogCapture::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // exec() marks the dialog modal before showing it.
        if (dialog != nullptr && dialog->isWindow() && dialog->isModal()) {
            // The queued call runs only once control reaches an event loop, which is the dialog's
            // own exec loop. The QPointer turns to null if the dialog is deleted before then.
            QMetaObject::invokeMethod(
                this, [this, guarded = QPointer<QDialog>(dialog)] { answer(guarded); },
                Qt::QueuedConnection);
        }
    }
    // The filter returns false, so the Show event still reaches the dialog.
    return false;
}

void DialogCapture::answer(QDialog* dialog) {
    if (dialog == nullptr || !dialog->isVisible()) return;
    // The program shows a progress dialog for a wait and for nothing else.
    const bool wait = qobject_cast<QProgressDialog*>(dialog) != nullptr;
    std::vector<Seen>& seen = wait ? waits_ : seen_;
    std::deque<Answer>& answers = wait ? waitAnswers_ : answers_;
    seen.push_back(record(*dialog));
    // An index is kept instead of a reference. The inspection may run a nested dialog whose answer
    // pushes onto the same vector and may reallocate it.
    const std::size_t index = seen.size() - 1;
    Answer next;
    // With no queued answer, a plain dialog gets the default Esc, while a wait's indication is
    // left up.
    next.leave = wait;
    if (!answers.empty()) {
        next = std::move(answers.front());
        answers.pop_front();
    }
    const QPointer<QDialog> guarded(dialog);
    if (next.inspect) next.inspect(*dialog);
    // The inspection may close or delete the dialog itself, and then there is nothing left to
    // answer.
    if (guarded == nullptr || !guarded->isVisible() || next.leave) return;

    if (!next.button.isEmpty()) {
        QAbstractButton* target = nullptr;
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            // When several visible buttons share the caption, the last one findChildren returns is
            // clicked.
            if (button->isVisible() && button->text() == next.button) target = button;
        }
        if (target != nullptr) {
            target->click();
        } else {
            ADD_FAILURE() << "the dialog has no button " << next.button.toStdString();
        }
    } else {
        QWidget* target = dialog->focusWidget();
        // The dialog itself takes the key when nothing has focus or when the focus is in another
        // window.
        if (target == nullptr || target->window() != dialog) target = dialog;
        QKeyEvent press(QEvent::KeyPress, next.key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // The release is sent only if the press left the dialog up.
        if (guarded != nullptr && guarded->isVisible()) {
            QKeyEvent release(QEvent::KeyRelease, next.key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        }
    }
    // done(Rejected) ends exec so the test does not hang, and closedByAnswer records that the
    // answer was not what closed it.
    if (guarded != nullptr && guarded->isVisible()) {
        seen[index].closedByAnswer = false;
        guarded->done(QDialog::Rejected);
    }
}

DialogCapture::Seen DialogCapture::record(QDialog& dialog) {
    Seen seen;
    seen.objectName = dialog.objectName();
    seen.caption = dialog.windowTitle();
    // The dialog must also be the active modal widget. A dialog of this modality under another
    // modal one is recorded as not application-modal.
    seen.applicationModal = dialog.windowModality() == Qt::ApplicationModal &&
                            QApplication::activeModalWidget() == &dialog;
    seen.owned = dialog.parentWidget() != nullptr;
    seen.frame = dialog.frameGeometry();
    if (const QScreen* screen = dialog.screen()) {
        seen.screenArea = screen->availableGeometry();
        seen.screenGeometry = screen->geometry();
    }

    const QLabel* textLabel = nullptr;
    // For a QMessageBox, the text comes from its API and its label is found by Qt's internal
    // object name. Other dialogs are read from a label named "message".
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        seen.text = box->text();
        seen.icon = box->icon();
        textLabel = dialog.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    } else {
        textLabel = dialog.findChild<QLabel*>(QStringLiteral("message"));
        if (textLabel != nullptr) seen.text = textLabel->text();
        if (auto* own = qobject_cast<TMessageDialog*>(&dialog)) seen.icon = own->Icon();
    }
    if (textLabel != nullptr) {
        seen.textFont = textLabel->font();
        seen.textSize = textLabel->size();
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->pixmap().isNull()) seen.showsPicture = true;
    }

    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->isVisible()) buttons.push_back(button);
    }
    // Sorting by the x position inside the dialog gives the captions left to right, whatever the
    // child order.
    std::sort(buttons.begin(), buttons.end(), [&dialog](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(&dialog, QPoint()).x() < b->mapTo(&dialog, QPoint()).x();
    });
    for (QAbstractButton* button : buttons) {
        seen.buttons << button->text();
        auto* push = qobject_cast<QPushButton*>(button);
        // If more than one button is default, the caption of the rightmost one is kept.
        if (push != nullptr && push->isDefault()) seen.defaultButton = push->text();
    }
    return seen;
}
