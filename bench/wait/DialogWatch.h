// DialogWatch: an event filter on the whole application, for as long as the
// object lives, that notes the wait's dialog, presses its Cancel when asked
// to and closes every other modal dialog, so that no command waits for a
// user.
#pragma once

#include <QObject>
#include <QProgressDialog>
#include <string>
#include <vector>

// Watches every dialog the program shows. The wait's indication (the
// progress dialog) is noted when shown, and its Cancel is pressed right
// after when asked for; any other modal dialog (the sum's total) is closed
// once its own loop runs, so that no command waits for a user.
class DialogWatch : public QObject {
public:
    DialogWatch();
    ~DialogWatch() override;
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

    // Forgets what was seen; from here on the wait's Cancel is pressed when
    // `cancel`.
    void Reset(bool cancel);

    bool eventFilter(QObject* watched, QEvent* event) override;

    long long shownNs = -1;
    long long pressedNs = -1;
    std::string shownName;
    std::string shownLabel;
    std::vector<std::string> closed;

private:
    void pressCancel(QProgressDialog* dialog);

    bool cancel_ = false;
};
