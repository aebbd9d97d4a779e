// PaintCounter: counts the paint events a widget receives, so that a timed
// paint is known to have happened rather than been merged away or skipped.
// The widget may go first.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget);
    ~PaintCounter() override;
    PaintCounter(const PaintCounter&) = delete;
    PaintCounter& operator=(const PaintCounter&) = delete;
    int Count() const noexcept { return count_; }

    // Lets the event loop run until a paint has come, at most `rounds` rounds
    // of it; false when none came. This is how the program's own loop brings
    // a shown window on screen.
    bool ProcessUntilPainted(int rounds = 100) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    int count_ = 0;
};
