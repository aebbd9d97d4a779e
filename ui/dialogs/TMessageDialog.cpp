// The program's message dialog: the layout of its text and buttons and its
// placement. The dialog shows its text as plain text, answers with the
// button pressed, and gives the focus back to where it was once closed.
#include "ui/dialogs/TMessageDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/dialogs/FocusReturn.h"
#include "ui/dialogs/WindowFrame.h"

namespace {

QStyle::StandardPixmap PixmapOf(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Information:
            return QStyle::SP_MessageBoxInformation;
        case QMessageBox::Warning:
            return QStyle::SP_MessageBoxWarning;
        case QMessageBox::Critical:
            return QStyle::SP_MessageBoxCritical;
        case QMessageBox::Question:
        case QMessageBox::NoIcon:
            break;
    }
    return QStyle::SP_MessageBoxQuestion;
}

}  // namespace

TMessageDialog::TMessageDialog(const QString& caption, const QString& text, QMessageBox::Icon icon,
                               QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton defaultButton, QScreen* screen)
    : icon_(icon), screen_(screen != nullptr ? screen : WindowFrame::ActiveScreen()) {
    setObjectName(QStringLiteral("TMessageDialog"));
    setWindowTitle(caption);
    if (screen_ != nullptr) setScreen(screen_);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    int textColumn = 0;
    if (icon != QMessageBox::NoIcon) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("icon"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(PixmapOf(icon), nullptr, this).pixmap(size, size));
        layout->addWidget(picture, 0, 0, Qt::AlignTop);
        textColumn = 1;
    }

    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setFont(QApplication::font("QMessageBox"));
    message->setWordWrap(true);
    message->setText(ExpandTabs(text));
    // Assistive technology announces the dialog with its text.
    setAccessibleDescription(message->text());
    // The label is given the width of the text wrapped at the limit, so that
    // it breaks its lines exactly there and is no wider than its longest line.
    // Without any screen (none attached) half of a small one is assumed.
    const int limit = screen_ != nullptr ? MaximumTextWidth(*screen_) : 320;
    const QRect wrapped =
        QFontMetrics(message->font())
            .boundingRect(QRect(0, 0, limit, 0), Qt::TextWordWrap, message->text());
    message->setFixedSize(wrapped.width(), wrapped.width() > 0
                                               ? message->heightForWidth(wrapped.width())
                                               : wrapped.height());
    layout->addWidget(message, 0, textColumn, Qt::AlignLeft | Qt::AlignVCenter);

    auto* row = new QHBoxLayout;
    row->addStretch();
    QPushButton* ok =
        buttons.testFlag(QMessageBox::Ok) ? addButton(QMessageBox::Ok, "OK") : nullptr;
    QPushButton* cancel =
        buttons.testFlag(QMessageBox::Cancel) ? addButton(QMessageBox::Cancel, "Cancel") : nullptr;
    for (QPushButton* button : {ok, cancel}) {
        if (button != nullptr) row->addWidget(button);
    }
    row->addStretch();
    layout->addLayout(row, 1, 0, 1, textColumn + 1);

    escapeButton_ = cancel != nullptr ? cancel : ok;
    QPushButton* preferred = defaultButton == QMessageBox::Cancel ? cancel : ok;
    if (preferred == nullptr) preferred = escapeButton_;
    if (preferred != nullptr) {
        preferred->setDefault(true);
        preferred->setFocus();
    }
}

QPushButton* TMessageDialog::addButton(QMessageBox::StandardButton which, const QString& caption) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(caption);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, which] { done(which); });
    return button;
}

QMessageBox::StandardButton TMessageDialog::Execute() {
    const FocusReturn comeBack;
    return static_cast<QMessageBox::StandardButton>(exec());
}

void TMessageDialog::reject() {
    if (escapeButton_ != nullptr) {
        escapeButton_->click();
    } else {
        QDialog::reject();
    }
}

void TMessageDialog::showEvent(QShowEvent* event) {
    // The layout has fixed the dialog's size by now, and the platform window
    // is not mapped yet.
    QDialog::showEvent(event);
    WindowFrame::CentreOn(*this, screen_);
}

QString TMessageDialog::ExpandTabs(const QString& text, int tabSize) {
    QString expanded;
    expanded.reserve(text.size());
    qsizetype column = 0;
    for (const QChar c : text) {
        if (c == u'\t') {
            const qsizetype blanks = tabSize - column % tabSize;
            expanded.append(QString(blanks, u' '));
            column += blanks;
        } else {
            expanded.append(c);
            column = (c == u'\n' || c == u'\r') ? 0 : column + 1;
        }
    }
    return expanded;
}

int TMessageDialog::MaximumTextWidth(const QScreen& screen) {
    return screen.geometry().width() / 2;
}
