/*
 * Builds the window's widgets and their layout: the log table on top, the check box below it, then
 * one row with the search field and the buttons. The form is the parent of every widget, so it
 * deletes them and this class only keeps pointers. Tracer::init() connects the buttons afterwards.
 */
#include "Ui_TracerWindow.h"

#include "LogView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

template <typename T>
T* namedChild(QWidget* form, const char* name, const char* text = nullptr)
{
    auto* widget = new T(form);
    widget->setObjectName(QString::fromLatin1(name));
    // T needs a setText() even where no text is passed, as the call is compiled either way.
    if (text)
        widget->setText(QString::fromLatin1(text));
    return widget;
}

}

void Ui_TracerWindow::setupUi(QWidget* form)
{
    form->setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(form);

    logView = new LogView(form);
    logView->setObjectName(QStringLiteral("logView"));
    layout->addWidget(logView);

    scrollsOnOutput = namedChild<QCheckBox>(form, "scrollsOnOutput", "Scroll on output");
    // Checked at the start, so new entries scroll the table until the user or a search unchecks
    // it.
    scrollsOnOutput->setChecked(true);
    layout->addWidget(scrollsOnOutput);

    auto* row = new QHBoxLayout;
    label = namedChild<QLabel>(form, "label", "Search:");
    searchInput = namedChild<QLineEdit>(form, "searchInput");
    findPrevious = namedChild<QToolButton>(form, "findPrevious", "Previous");
    toolButton = namedChild<QToolButton>(form, "toolButton", "Next");
    pushButton = namedChild<QPushButton>(form, "pushButton", "Reset Filters");
    markButton = namedChild<QPushButton>(form, "markButton", "Insert Mark");
    clearButton = namedChild<QPushButton>(form, "clearButton", "Clear");
    pushButton_2 = namedChild<QPushButton>(form, "pushButton_2", "Report");
    row->addWidget(label);
    row->addWidget(searchInput);
    row->addWidget(findPrevious);
    row->addWidget(toolButton);
    // The stretch takes the spare width and keeps the four action buttons at the right.
    row->addStretch();
    row->addWidget(pushButton);
    row->addWidget(markButton);
    row->addWidget(clearButton);
    row->addWidget(pushButton_2);
    layout->addLayout(row);
}
