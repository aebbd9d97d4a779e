#include "AccessibleLabel.h"

void SetAccessibleLabel(QWidget& control, const QString& caption) {
    control.setAccessibleName(caption);
}
