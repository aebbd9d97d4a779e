// TEdit: a single-line edit box.
//
// It starts empty and takes text of any length: Qt's default limit of 32767
// characters is lifted. Text() and SetText() carry the box's whole text as
// UTF-8.
#pragma once

#include <QLineEdit>
#include <string>

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& text);
};
