// One insert under a wait and its figures: the window's longest silence and
// slowest paint while the command ran, when the wait's dialog showed, and how
// soon the other side saw the row once it let go (not at all where the
// insert failed).
#include "InsertWhileHeld.h"

#include <cstdio>

#include "Clicked.h"
#include "MonotonicClock.h"
#include "Responsiveness.h"
#include "window/Unit1.h"

LockFigures ClickInsertWhileHeld(const char* figure, TForm1& form, const std::string& name,
                                 const std::function<Release()>& released, NotedErrors& errors,
                                 DialogWatch& dialogs) {
    form.Edit1->setText(QString::fromStdString(name));
    form.Edit2->setText(QStringLiteral("7"));
    Responsiveness probes(form);
    dialogs.Reset(false);
    const int errorsBefore = errors.count;
    probes.Start();
    const Clicked clicked = Click(form.Button1);
    probes.Stop();
    Release release = released();
    if (errors.count != errorsBefore) {
        std::printf("%s: the insert failed: %s\n", figure, errors.last.c_str());
        release.storedNs = -1;
    }
    LockFigures figures;
    figures.accessibilityGapMs = static_cast<double>(probes.maxGapNs) / 1e6;
    figures.repaintMs = static_cast<double>(probes.maxPaintNs) / 1e6;
    if (dialogs.shownName == "ServerWait")
        figures.indicationMs = MsBetween(clicked.pressedNs, dialogs.shownNs);
    figures.releaseToStoredMs = MsBetween(release.releasedNs, release.storedNs);
    std::printf(
        "%s: command_ms=%.1f answers=%d paints=%d longest_gap_ended_at_ms=%.1f dialog=\"%s\" "
        "label=\"%s\" release_to_return_ms=%.1f\n",
        figure, MsBetween(clicked.pressedNs, clicked.returnedNs), probes.answers, probes.paints,
        MsBetween(clicked.pressedNs, probes.maxGapEndNs), dialogs.shownName.c_str(),
        dialogs.shownLabel.c_str(), MsBetween(release.releasedNs, clicked.returnedNs));
    return figures;
}
