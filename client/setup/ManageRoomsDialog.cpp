/*
 * Forms the public shell of the room page: the constructor has the private object build the form,
 * and the slots there do the talking to the player. The modifiers query is shared by the whole
 * process, so a replacement must be set before a page is constructed to affect it.
 */
#include "ManageRoomsDialog.h"

#include "ManageRoomsDialogPrivate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

namespace {

ManageRoomsDialog::ModifiersQuery manageRoomsModifiersQuery = nullptr;

}

ManageRoomsDialog::ManageRoomsDialog(Discovery* discovery, QWidget* parent)
    : QWidget(parent)
    , d(new ManageRoomsDialogPrivate(this))
{
    d->build(discovery);
}

ManageRoomsDialog::~ManageRoomsDialog()
{
    // Before the form's widgets go: the private object still reads them.
    delete d;
}

void ManageRoomsDialog::setFirstRun()
{
    d->ui.closeButton->hide();
}

void ManageRoomsDialog::setModifiersQuery(ModifiersQuery query)
{
    manageRoomsModifiersQuery = query;
}

Qt::KeyboardModifiers ManageRoomsDialog::keyboardModifiers()
{
    return manageRoomsModifiersQuery ? manageRoomsModifiersQuery()
                                     : QApplication::keyboardModifiers();
}

void ManageRoomsDialog::commit()
{
    // Losing focus makes an editor emit editingFinished, which the private object's slots turn
    // into calls; an editor without focus is unaffected.
    for (QLineEdit* edit : {d->ui.nameEdit, d->ui.frontInputName, d->ui.rearInputName})
        edit->clearFocus();
}
