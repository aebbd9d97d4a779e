// TButton: a push button whose click runs OnClick.
//
// OnClick receives the button as sender. It always runs inside the
// application's error handling (Guarded): an exception it throws ends that
// click, is shown by the default error display, and the program goes on. Screen readers know the
// button by its caption.
#pragma once

#include <QObject>
#include <QPushButton>
#include <functional>

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent = nullptr);
    explicit TButton(const QString& caption, QWidget* parent = nullptr);

    std::function<void(QObject* sender)> OnClick;

    // Runs OnClick, if set, as a click does.
    void Click();
};
