// ShowMessage and Confirm.
#include "Dialogs.h"

#include "TApplication.h"
#include "TMessageDialog.h"

// With no Application object, the title comes from the executable path; the box has only an OK
// button.
void ShowMessage(const std::string& text) {
    const QString title = Application != nullptr
                              ? Application->Title()
                              : TApplication::TitleFromPath(TApplication::ExecutablePath());
    TMessageDialog dialog(title, QString::fromStdString(text), QMessageBox::NoIcon, QMessageBox::Ok,
                          QMessageBox::Ok);
    dialog.Execute();
}

bool Confirm(const std::string& text) {
    TMessageDialog dialog(QStringLiteral("Confirm"), QString::fromStdString(text),
                          QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                          QMessageBox::Ok);
    // Only an explicit Cancel counts as refusal; any other result, Ok included, reads as
    // confirmed.
    return dialog.Execute() != QMessageBox::Cancel;
}
