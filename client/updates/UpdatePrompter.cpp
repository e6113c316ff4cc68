#include "UpdatePrompter.h"

namespace {
UpdatePrompter* installedUpdatePrompter = nullptr;
}

UpdatePrompter::~UpdatePrompter() = default;

QMessageBox::StandardButton UpdatePrompter::question(const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::warning(nullptr, title, text, buttons, defaultButton);
}

void UpdatePrompter::warning(const QString& title, const QString& text)
{
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

UpdatePrompter* UpdatePrompter::instance()
{
    static UpdatePrompter standIn;
    return installedUpdatePrompter ? installedUpdatePrompter : &standIn;
}

void UpdatePrompter::setInstance(UpdatePrompter* prompter)
{
    installedUpdatePrompter = prompter;
}
