#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <memory>

// The TuneIn request log: one debug message per logged operation or reply
// handler, written only when the program runs with "tuneinlogging". Texts
// are quoted, numbers bare, each followed by a space.
class Logger
{
public:
    explicit Logger(bool enabled = false)
        : enabled(enabled)
    {
    }

    // One message: built by <<, delivered when the line goes.
    class Line
    {
    public:
        explicit Line(bool enabled);
        Line(Line&&) = default;
        ~Line();
        Line& operator<<(const QString& text);
        Line& operator<<(const char* text);
        Line& operator<<(const QByteArray& bytes);
        Line& operator<<(int number);

    private:
        std::unique_ptr<QDebug> m_debug;
    };

    Line line() const { return Line(enabled); }

    bool enabled;
};
