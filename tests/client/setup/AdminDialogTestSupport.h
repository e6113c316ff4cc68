/*
 * Tests reach into a live dialog through typed lookups by object name, while a ConfirmationPieces
 * object stands in as the ShellPieces instance for as long as it lives. A message box raised
 * through that instance returns the scripted answer at once instead of waiting for a user, and its
 * details are kept for later checks.
 */
#pragma once

// What the administration dialog tests share: the form's widgets by name
// and confirmations answered as scripted.

#include "AdminDialog.h"
#include "ShellPieces.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTableWidget>

namespace AdminDialogTest {

template<typename T> T* widget(AdminDialog& dialog, const char* name)
{
    // Null when no child has both this name and type T.
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

inline QPushButton* button(AdminDialog& dialog, const char* name)
{
    return widget<QPushButton>(dialog, name);
}

inline QTableWidget* table(AdminDialog& dialog)
{
    return widget<QTableWidget>(dialog, "roomsTable");
}

// Answers every confirmation with `answer` and keeps what was asked, and
// the warnings shown.
class ConfirmationPieces : public ShellPieces
{
public:
    ConfirmationPieces() { ShellPieces::setInstance(this); }
    ~ConfirmationPieces() override { ShellPieces::setInstance(nullptr); }

    QMessageBox::StandardButton plainTextBox(QMessageBox::Icon icon, QWidget*, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton) override
    {
        // The four lists grow together, so asked[1], icons[1], offered[1] and defaults[1] describe
        // the same second box.
        asked << QStringList {title, text};
        icons << icon;
        offered << int(buttons);
        defaults << defaultButton;
        return answer;
    }
    void warning(QWidget*, const QString& title, const QString& text) override
    {
        warnings << QStringList {title, text};
    }

    QMessageBox::StandardButton answer = QMessageBox::No;
    QList<QStringList> asked;
    QList<QMessageBox::Icon> icons;
    QList<int> offered;
    QList<QMessageBox::StandardButton> defaults;
    QList<QStringList> warnings;
};

}
