// Push buttons with a guarded click handler: a click runs OnClick inside the
// error handling in place, so what it throws is shown and goes no further.
#include "ui/forms/TButton.h"

#include "ui/errors/ErrorHandling.h"

TButton::TButton(QWidget* parent) : TButton(QString(), parent) {}

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    connect(this, &QPushButton::clicked, this, &TButton::Click);
}

void TButton::Click() {
    if (!OnClick) return;
    Guarded([this] { OnClick(this); });
}
