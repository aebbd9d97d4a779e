// Giving a control the accessible name of the label that names it, for
// tests of what the accessibility layer reports.
#include "AccessibleLabel.h"

void SetAccessibleLabel(QWidget& control, const QString& caption) {
    control.setAccessibleName(caption);
}
