// DialogCapture: lets a test see and answer the modal dialogs that the code
// under test executes, with no timers involved.
//
// While a DialogCapture exists it watches every window Qt shows. When a modal
// dialog is shown (a QDialog or QMessageBox run with exec(), which blocks the
// test), it queues a call that the dialog's own event loop runs first thing:
// the call records what the dialog shows, runs the test's inspection, if any,
// and gives the next queued answer: a click on a button with a given caption,
// or a key pressed on the dialog's focus widget. Without a queued answer the
// dialog gets Esc. A dialog the answer did not close is closed by force and
// marked as such, so a wrong expectation fails the test instead of hanging it.
//
// A wait's indication (the progress dialog the reading host shows, modal but
// not executed, gone when its wait ends) asks nothing: it comes whenever a
// wait lasts long enough, as on a busy machine, so it is recorded apart
// (Waits()) and answered only from a queue of its own (AnswerWait,
// InspectWait); without such an answer it is left up for its wait to end.
//
// Only one DialogCapture may exist at a time. Typical use:
//     DialogCapture dialogs;
//     dialogs.Press("Cancel");
//     EXPECT_FALSE(Confirm("Delete record?"));
//     EXPECT_EQ(dialogs.Last().caption, "Confirm");
#pragma once

#include <QFont>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QDialog;

class DialogCapture : public QObject {
    Q_OBJECT
public:
    // What a dialog showed while it was up.
    struct Seen {
        QString objectName;
        QString caption;
        QString text;  // as displayed (tabs expanded)
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool showsPicture = false;      // any label shows a pixmap
        QStringList buttons;            // visible buttons, left to right
        QString defaultButton;          // caption of the default button
        bool applicationModal = false;  // blocks every other window
        bool owned = false;             // has a parent widget
        QRect frame;                    // outer rectangle
        QRect screenArea;               // work area of its screen
        QRect screenGeometry;           // the whole screen
        QFont textFont;                 // font of the text label
        QSize textSize;                 // size of the text label
        bool closedByAnswer = true;
    };
    using Inspection = std::function<void(QDialog& dialog)>;

    DialogCapture();
    ~DialogCapture() override;
    DialogCapture(const DialogCapture&) = delete;
    DialogCapture& operator=(const DialogCapture&) = delete;

    // Queue the answer for the next dialog; `inspect` runs first while the
    // dialog is up.
    DialogCapture& Press(const QString& buttonCaption, Inspection inspect = {});
    DialogCapture& Key(Qt::Key key, Inspection inspect = {});
    // Queue the answer for the next wait's indication: a click on a button,
    // or `inspect` alone, leaving the indication up.
    DialogCapture& AnswerWait(const QString& buttonCaption, Inspection inspect = {});
    DialogCapture& InspectWait(Inspection inspect);

    // The dialogs, and apart from them the waits' indications, seen so far.
    const std::vector<Seen>& Dialogs() const noexcept { return seen_; }
    const std::vector<Seen>& Waits() const noexcept { return waits_; }
    // The latest dialog; fails the test (and returns an empty record) if none
    // was shown.
    const Seen& Last() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Answer {
        QString button;
        Qt::Key key = Qt::Key_Escape;
        bool leave = false;
        Inspection inspect;
    };

    void answer(QDialog* dialog);
    static Seen record(QDialog& dialog);

    std::deque<Answer> answers_;
    std::deque<Answer> waitAnswers_;
    std::vector<Seen> seen_;
    std::vector<Seen> waits_;
};
