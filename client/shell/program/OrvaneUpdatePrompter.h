#pragma once

#include "client/updates/UpdatePrompter.h"

// The updaters' questions and warnings put through the
// shell's pieces, so that the program's prompts go one way.
class OrvaneUpdatePrompter : public UpdatePrompter
{
public:
    QMessageBox::StandardButton question(const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) override;
    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
};
