// SetAccessibleLabel: makes the caption of the label that names a control the
// name that screen readers know the control by, as a window that ties a label
// to its box would. For tests of what Qt's accessibility layer reports of the
// controls; the program's window sets none.
#pragma once

#include <QString>
#include <QWidget>

void SetAccessibleLabel(QWidget& control, const QString& caption);
