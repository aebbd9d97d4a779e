// The window layer's indication of a wait on a database server: a busy
// dialog, after half a second, that says which server is awaited and whose
// Cancel button ends the wait, also one without a time limit.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include "ErrorOf.h"
#include "data/dataset/TADOQuery.h"
#include "data/provider/EWaitCancelled.h"
#include "support/SilentListener.h"
#include "ui/application/EventLoopReadingHost.h"

namespace {

TEST(ServerWait, ABusyDialogNamesTheServerAndItsCancelButtonEndsAWaitWithoutLimit) {
    EventLoopReadingHost host(QStringLiteral("rowdesk"));
    SilentListener silent;
    const std::string server = "127.0.0.1 (port " + std::to_string(silent.Port()) + ")";
    TADOQuery query;
    query.SetReadingHost(&host);
    query.CommandTimeout = 0;
    query.SetConnectionString(
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=" + std::to_string(silent.Port()) +
        ";Initial Catalog=rowdesk;User ID=rowdesk;SSL Mode=Disable");
    query.SQL().Add("select 1");

    // Events go on during the wait; a timer finds the dialog and presses
    // its Cancel button as a user would.
    QString label;
    bool modal = false;
    QAccessible::Role role = QAccessible::NoRole;  // as assistive technology is told
    QString description;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible()) continue;
            label = dialog->labelText();
            modal = dialog->windowModality() == Qt::ApplicationModal;
            QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(dialog);
            role = heard->role();
            description = heard->text(QAccessible::Description);
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Cancel")) button->click();
            }
        }
    });
    user.start();
    const std::string error = ErrorOf<EWaitCancelled>([&] { query.Open(); });
    user.stop();

    const std::string expected = "Connecting to the server " + server + " was cancelled after ";
    EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    EXPECT_EQ(label.toStdString(), "Waiting for the server " + server);
    EXPECT_TRUE(modal);
    EXPECT_EQ(role, QAccessible::Dialog);
    EXPECT_EQ(description, label);
    EXPECT_FALSE(query.Connected());
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(widget) != nullptr && widget->isVisible());
}

}  // namespace
