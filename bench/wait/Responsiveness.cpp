// The window's answers to accessibility queries and its paints, timed on
// the benchmark's clock from the timers' own requests; the grid's viewport
// may go first.
#include "Responsiveness.h"

#include <QAccessible>
#include <QEvent>
#include <algorithm>

#include "MonotonicClock.h"
#include "window/Unit1.h"

Responsiveness::Responsiveness(TForm1& form) : form_(form), viewport_(form.DBGrid1->viewport()) {
    asking_.setTimerType(Qt::PreciseTimer);
    asking_.setInterval(10);
    connect(&asking_, &QTimer::timeout, this, [this] { ask(); });
    repainting_.setTimerType(Qt::PreciseTimer);
    repainting_.setInterval(20);
    connect(&repainting_, &QTimer::timeout, this, [this] { requestPaint(); });
    viewport_->installEventFilter(this);
}

Responsiveness::~Responsiveness() {
    if (viewport_ != nullptr) viewport_->removeEventFilter(this);
}

void Responsiveness::Start() {
    maxGapNs = maxPaintNs = 0;
    maxGapEndNs = -1;
    answers = paints = 0;
    lastAnswerNs = NowNs();
    requestedNs = -1;
    asking_.start();
    repainting_.start();
}

void Responsiveness::Stop() {
    const long long now = NowNs();
    note(now);
    if (requestedNs >= 0) maxPaintNs = std::max(maxPaintNs, now - requestedNs);
    asking_.stop();
    repainting_.stop();
}

bool Responsiveness::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ && event->type() == QEvent::Paint && requestedNs >= 0) {
        maxPaintNs = std::max(maxPaintNs, NowNs() - requestedNs);
        requestedNs = -1;
        ++paints;
    }
    return false;
}

void Responsiveness::note(long long now) {
    if (now - lastAnswerNs > maxGapNs) {
        maxGapNs = now - lastAnswerNs;
        maxGapEndNs = now;
    }
    lastAnswerNs = now;
}

void Responsiveness::ask() {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form_);
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form_.Button4);
    if (window == nullptr || button == nullptr) return;
    // A child count and a name: what a screen reader asks first.
    if (window->childCount() <= 0 || button->text(QAccessible::Name).isEmpty()) return;
    note(NowNs());
    ++answers;
}

void Responsiveness::requestPaint() {
    // A request not yet painted keeps its start.
    if (requestedNs >= 0) return;
    requestedNs = NowNs();
    viewport_->update();
}
