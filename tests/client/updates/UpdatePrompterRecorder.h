#pragma once

// A prompter for the update tests: records every question, offer, warning
// and information and answers questions and offers from a queue (No when
// it is empty).

#include "client/updates/UpdatePrompter.h"

#include <QList>
#include <QStringList>

class UpdatePrompterRecorder : public UpdatePrompter
{
public:
    UpdatePrompterRecorder() { setInstance(this); }
    ~UpdatePrompterRecorder() override { setInstance(nullptr); }

    QList<QMessageBox::StandardButton> answers;
    QStringList questions;
    QStringList warnings;
    QStringList offers;
    QStringList informations;

    QMessageBox::StandardButton question(const QString& title, const QString& text,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        questions << title + ": " + text;
        return answers.isEmpty() ? QMessageBox::No : answers.takeFirst();
    }
    void warning(const QString& title, const QString& text) override
    {
        warnings << title + ": " + text;
    }
    void information(const QString& title, const QString& text) override
    {
        informations << title + ": " + text;
    }
    QMessageBox::StandardButton offer(
        const QString& text, const QString&, QMessageBox::StandardButtons) override
    {
        offers << text;
        return answers.isEmpty() ? QMessageBox::No : answers.takeFirst();
    }
};
