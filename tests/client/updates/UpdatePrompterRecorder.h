#pragma once

// A prompter for the firmware update dialog tests: records every question
// and warning and answers questions from a queue (No when it is empty).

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
};
