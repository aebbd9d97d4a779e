// TLabel: a caption label that sizes itself to its caption.
//
// The label keeps its position and takes the size of its caption in its
// font whenever the caption or the font changes. Captions are plain text.
//
// setText hides QLabel::setText (which is not virtual) so that code holding a
// TLabel*, such as the setupUi code of a stored definition, resizes the label
// too; a caption set through a QLabel* is fitted on the next font change or
// AdjustToCaption().
#pragma once

#include <QLabel>

class TLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLabel(QWidget* parent = nullptr);
    explicit TLabel(const QString& caption, QWidget* parent = nullptr);

    void AdjustToCaption();

public slots:
    void setText(const QString& caption);

protected:
    void changeEvent(QEvent* event) override;
};
