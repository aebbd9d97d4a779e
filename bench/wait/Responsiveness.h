// Responsiveness: the probes of the window while a command runs, as a
// screen reader and the window system would send them; between Start() and
// Stop() it keeps the longest silence of the window and the slowest paint.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TForm1;

// Asks assistive technology about the window every 10 ms, and for a repaint
// of the grid every 20 ms, from timers, as a screen reader and the window
// system would; notes the longest gap between two answers and the longest
// time from a repaint's request to its paint while it is measuring.
class Responsiveness : public QObject {
public:
    explicit Responsiveness(TForm1& form);
    ~Responsiveness() override;
    Responsiveness(const Responsiveness&) = delete;
    Responsiveness& operator=(const Responsiveness&) = delete;

    // From here on gaps and latencies count.
    void Start();
    // Counts what is still unanswered up to now, and stops.
    void Stop();

    bool eventFilter(QObject* watched, QEvent* event) override;

    long long maxGapNs = 0;
    long long maxGapEndNs = -1;  // when the longest gap ended
    long long maxPaintNs = 0;
    int answers = 0;
    int paints = 0;

private:
    // An answer, or the end, at `now`.
    void note(long long now);
    void ask();
    void requestPaint();

    TForm1& form_;
    QPointer<QWidget> viewport_;
    QTimer asking_;
    QTimer repainting_;
    long long lastAnswerNs = 0;
    long long requestedNs = -1;
};
