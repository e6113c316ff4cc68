/*
 * Puts the update code's questions and notices to the user as modal message boxes, behind virtual
 * methods that an installed prompter can override. Callers fetch the prompter through instance(),
 * which returns the installed one or a static base object. offer() builds its box with
 * makeOfferBox(), so the box can be examined without running it.
 */
#include "UpdatePrompter.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QScopedPointer>

namespace {
// Whoever installs a prompter must call setInstance(nullptr) before destroying it, or instance()
// would return a dangling pointer; null brings the base back.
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

void UpdatePrompter::information(const QString& title, const QString& text)
{
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

QMessageBox::StandardButton UpdatePrompter::offer(
    const QString& text, const QString& informative, QMessageBox::StandardButtons buttons)
{
    // The box has no parent, so the scoped pointer deletes it. exec() runs a nested event loop, in
    // which timers and network replies are still handled.
    QScopedPointer<QMessageBox> box(makeOfferBox(text, informative, buttons));
    return QMessageBox::StandardButton(box->exec());
}

QMessageBox* UpdatePrompter::makeOfferBox(
    const QString& text, const QString& informative, QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox;
    box->setWindowTitle(QStringLiteral("Orvane"));
    // The version comes from the feed: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informative);
    box->setStandardButtons(buttons);
    box->setDefaultButton(QMessageBox::Yes);
    // button() is null when Ignore was not asked for, as in the firmware offer with only Yes and
    // No.
    if (QAbstractButton* ignore = box->button(QMessageBox::Ignore))
        ignore->setText(QStringLiteral("Ignore this version"));
    const QPixmap icon(QStringLiteral(":/icons/ov-128"));
    if (icon.isNull())
        box->setIcon(QMessageBox::Information);
    else
        box->setIconPixmap(icon);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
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
