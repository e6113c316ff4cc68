#pragma once

#include <QWidget>

class Discovery;
class ManageRoomsDialogPrivate;

// The room setup page: pick a room from the list, make its player identify
// itself, rename it, name its front and rear line inputs, set their gains
// from presets and, on players that offer it, choose analogue or digital
// output. Every change goes straight to the player; the page keeps nothing
// pending beyond what its line editors hold. Opened inside a top-level
// dialog (its Close button closes the page, which ends the dialog) or as the
// first-run wizard's room step.
class ManageRoomsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ManageRoomsDialog(Discovery* discovery, QWidget* parent = nullptr);
    ~ManageRoomsDialog() override;

    // The wizard's form: no Close button.
    void setFirstRun();

    // Where the page reads the keyboard modifiers when it is made (the
    // hardware labels show while Alt is held); null restores the
    // application's own state.
    using ModifiersQuery = Qt::KeyboardModifiers (*)();
    static void setModifiersQuery(ModifiersQuery query);
    static Qt::KeyboardModifiers keyboardModifiers();

public slots:
    // Sends every edit in progress in the line editors to the player.
    void commit();

private:
    ManageRoomsDialogPrivate* d;
};
