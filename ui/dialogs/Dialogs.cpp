// ShowMessage and Confirm, the program's two standard dialogs: both through
// TMessageDialog, modal for the whole program, returning once answered.
#include "ui/dialogs/Dialogs.h"

#include <QCoreApplication>

#include "ui/dialogs/TMessageDialog.h"
#include "ui/errors/ErrorHandling.h"

void ShowMessage(const std::string& text) {
    // Without an application object, Qt's name of the program stands in.
    const ErrorHandling* handling = ErrorHandling::Installed();
    const QString title =
        handling != nullptr ? handling->Caption() : QCoreApplication::applicationName();
    TMessageDialog dialog(title, QString::fromStdString(text), QMessageBox::NoIcon, QMessageBox::Ok,
                          QMessageBox::Ok);
    dialog.Execute();
}

bool Confirm(const std::string& text) {
    TMessageDialog dialog(QStringLiteral("Confirm"), QString::fromStdString(text),
                          QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                          QMessageBox::Ok);
    return dialog.Execute() != QMessageBox::Cancel;
}
