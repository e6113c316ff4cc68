/*
 * Builds a form of two stacked pages, one for libraries and one for a report, above a footer that
 * both share. Local helpers create the tool buttons, headings and footer buttons and add the
 * buttons to the row they are given. setupUi() fills the stack, then the footer, and last connects
 * six buttons to slots of the page by name. Switching the stack and showing the footer buttons
 * that suit the current page are left to the page.
 */
#include "Ui_ShareMusic.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A tool button without text, drawn by the style sheet by its name, with its
// label beside it in `row`.
QToolButton* shareMusicToolButton(QWidget* page, QHBoxLayout* row, const char* name,
    const QString& label, QLabel** labelOut = nullptr)
{
    auto* button = new QToolButton(page);
    button->setObjectName(QString::fromLatin1(name));
    // The button shows no text of its own, so a screen reader needs the label as its name.
    button->setAccessibleName(label);
    auto* text = new QLabel(label, page);
    // With a buddy set, a shortcut marked by & in the label's text moves the focus to the button.
    text->setBuddy(button);
    row->addWidget(button);
    row->addWidget(text);
    row->addSpacing(8);
    if (labelOut)
        *labelOut = text;
    return button;
}

// Makes a bold heading 5 points larger than the label's default font, so 9 becomes 14. The default
// font must be sized in points for this sum to work.
QLabel* shareMusicHeading(const QString& text, const char* name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSize(font.pointSize() + 5);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* shareMusicFooterButton(
    QWidget* page, QHBoxLayout* footer, const char* name, const QString& text, const char* color)
{
    auto* button = new QPushButton(text, page);
    button->setObjectName(QString::fromLatin1(name));
    // A null color leaves the property unset, so style sheet rules that match on it do not apply
    // to the button.
    if (color)
        button->setProperty("color", QString::fromLatin1(color));
    footer->addWidget(button);
    return button;
}

} // namespace

void Ui_ShareMusic::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ShareMusic"));
    page->setWindowTitle(QWidget::tr("Music Libraries"));

    stack = new QStackedWidget(page);
    stack->setObjectName(QStringLiteral("stack"));

    // The libraries page.
    librariesPage = new QWidget;
    // The page has no parent until stack->addWidget() below takes ownership of it.
    librariesPage->setObjectName(QStringLiteral("librariesPage"));
    musicLibraryHeader = shareMusicHeading(QWidget::tr("Music Libraries"), "musicLibraryHeader", librariesPage);
    label_6 = new QLabel(QWidget::tr("Orvane found the music libraries listed below."), librariesPage);
    label_6->setObjectName(QStringLiteral("label_6"));
    label_6->setWordWrap(true);
    libraryScroll = new QScrollArea(librariesPage);
    libraryScroll->setObjectName(QStringLiteral("libraryScroll"));
    // Lets the scroll area resize its content to the visible width. As the horizontal bar is off,
    // content that cannot shrink to that width would be cut off at the side.
    libraryScroll->setWidgetResizable(true);
    libraryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tools = new QHBoxLayout;
    addButton = shareMusicToolButton(librariesPage, tools, "addButton", QWidget::tr("Local Library"));
    addNetButton
        = shareMusicToolButton(librariesPage, tools, "addNetButton", QWidget::tr("Network Library"));
    removeButton
        = shareMusicToolButton(librariesPage, tools, "removeButton", QWidget::tr("Remove access"));
    reportButton = shareMusicToolButton(librariesPage, tools, "reportButton", QWidget::tr("Report"));
    tools->addStretch();
    auto* libraries = new QVBoxLayout(librariesPage);
    libraries->setContentsMargins(0, 0, 0, 0);
    libraries->addWidget(musicLibraryHeader);
    libraries->addWidget(label_6);
    // The stretch factor 1 gives the spare height to the list, while the heading, the text and the
    // tools keep their own height.
    libraries->addWidget(libraryScroll, 1);
    libraries->addLayout(tools);
    // The first page added becomes the current one, so the form opens on the libraries, at index
    // 0; the report page follows at index 1.
    stack->addWidget(librariesPage);

    // The report page.
    reportPage = new QWidget;
    reportPage->setObjectName(QStringLiteral("reportPage"));
    libraryReportLabel = shareMusicHeading(QWidget::tr("Library Report"), "libraryReportLabel", reportPage);
    libraryReportLabel2 = new QLabel(reportPage);
    libraryReportLabel2->setObjectName(QStringLiteral("libraryReportLabel2"));
    libraryReportLabel2->setWordWrap(true);
    label_4 = new QLabel(reportPage);
    label_4->setObjectName(QStringLiteral("label_4"));
    label_4->setWordWrap(true);
    // Fixes the format instead of letting Qt guess it from the text, so that the link is drawn as
    // a link.
    label_4->setTextFormat(Qt::RichText);
    // The support page's address is not settled yet: a host that resolves
    // nowhere; the page connects nothing to the link.
    label_4->setText(QWidget::tr("Find out how to convert these formats in the FAQs on our website "
                                 "<a href=\"http://support.orvane.invalid/faq/audio-formats\">"
                                 "support.orvane.invalid</a>"));
    // Starts with no rows. The four columns must match the four header labels below in number and
    // order, and whoever adds rows has to keep to that order.
    fileFormatsTable = new QTableWidget(0, 4, reportPage);
    fileFormatsTable->setObjectName(QStringLiteral("fileFormatsTable"));
    fileFormatsTable->setHorizontalHeaderLabels(
        {QWidget::tr("Songs"), QWidget::tr("Format"), QWidget::tr("Bit rate"), QWidget::tr("DRM")});
    fileFormatsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileFormatsTable->setWordWrap(false);
    fileFormatsTable->horizontalHeader()->setStretchLastSection(true);
    fileFormatsTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fileFormatsTable->verticalHeader()->hide();
    auto* report = new QVBoxLayout(reportPage);
    report->setContentsMargins(0, 0, 0, 0);
    report->addWidget(libraryReportLabel);
    report->addWidget(libraryReportLabel2);
    report->addWidget(label_4);
    report->addWidget(fileFormatsTable, 1);
    report->addStretch();
    stack->addWidget(reportPage);

    // The footer.
    auto* footer = new QHBoxLayout;
    // Made by hand, unlike the tool buttons above, as the label gets an object name too and is
    // kept in a member. Code that hides the button must hide the label as well.
    returnLibButton = new QToolButton(page);
    returnLibButton->setObjectName(QStringLiteral("returnLibButton"));
    returnLibButton->setArrowType(Qt::LeftArrow);
    returnLibLabel = new QLabel(QWidget::tr("Return to Music Libraries"), page);
    returnLibLabel->setObjectName(QStringLiteral("returnLibLabel"));
    returnLibLabel->setBuddy(returnLibButton);
    returnLibButton->setAccessibleName(returnLibLabel->text());
    footer->addWidget(returnLibButton);
    footer->addWidget(returnLibLabel);
    footer->addStretch();
    backButton = shareMusicFooterButton(page, footer, "backButton", QWidget::tr("Back"), "blue");
    addNetworkButton = shareMusicFooterButton(page, footer, "addNetworkButton", QWidget::tr("Add"), nullptr);
    // Hidden explicitly, so showing the page does not bring it up; it appears only after a call to
    // show() or setVisible(true).
    addNetworkButton->hide();
    closeButton = shareMusicFooterButton(page, footer, "closeButton", QWidget::tr("Close"), "lgray");
    applyButton = shareMusicFooterButton(page, footer, "applyButton", QWidget::tr("Apply"), "blue");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(stack, 1);
    layout->addLayout(footer);

    // The slots are found by name at run time, because QWidget itself has no onRemove() or
    // onAdd(). The page's class must declare them as slots with these exact names; a missing one
    // gives only a warning on the log and a button that does nothing. addNetButton,
    // addNetworkButton and applyButton are not connected here, so the page must do that itself.
    QObject::connect(removeButton, SIGNAL(clicked()), page, SLOT(onRemove()));
    QObject::connect(addButton, SIGNAL(clicked()), page, SLOT(onAdd()));
    QObject::connect(closeButton, SIGNAL(clicked()), page, SLOT(close()));
    QObject::connect(reportButton, SIGNAL(clicked()), page, SLOT(onReport()));
    QObject::connect(backButton, SIGNAL(clicked()), page, SLOT(onBack()));
    // Shares onBack() with backButton, so the slot must not depend on which of the two was
    // clicked.
    QObject::connect(returnLibButton, SIGNAL(clicked()), page, SLOT(onBack()));
}
