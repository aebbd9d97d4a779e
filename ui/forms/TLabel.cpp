// Caption labels that fit their caption: plain text, resized to the
// caption whenever the caption or the font changes, keeping their position.
#include "ui/forms/TLabel.h"

#include <QEvent>

TLabel::TLabel(QWidget* parent) : TLabel(QString(), parent) {}

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(caption);
}

void TLabel::setText(const QString& caption) {
    QLabel::setText(caption);
    AdjustToCaption();
}

void TLabel::AdjustToCaption() {
    resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) AdjustToCaption();
}
