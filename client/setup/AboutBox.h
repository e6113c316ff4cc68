#pragma once

#include <QDialog>

class Ui_AboutBox;

// The client's About dialog: the product, its legal notice and icon, and the
// versions of the desktop client, of the desktop source running on this
// computer (asked from it, or "not running") and of the database. The
// versions are taken once, when the box is built; asking the local source
// blocks for at most network/rpc-timeout. The opener runs it modally and
// deletes it.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
    ~AboutBox() override;

private:
    Ui_AboutBox* ui;
};
