// Screens of the widget kit's window and dialog bases.

#include "ScreenCatalogue.h"

#include "ElidedTextLabel.h"
#include "GainEdit.h"
#include "ListViewComboBox.h"
#include "PixmapButton.h"
#include "ScalingPixmapLabel.h"
#include "SearchBarLineEdit.h"
#include "SideBarLabel.h"
#include "Spinner.h"
#include "TabWidgetNoWheel.h"
#include "ToplevelDialog.h"
#include "ToplevelWidget.h"
#include "WhatsHotCategoryWidget.h"
#include "client/model/ItemRoles.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Builds sample pages for the widget kit: a window with a footer, a dialog, a form of small
// widgets, a gain editor and a spinner over a page. Each builder returns one top-level widget that
// owns its contents through Qt parents and layouts, and the registrations at the end pass the
// builders on by name. The helpers artwork(), buttonFace() and sideBarEntry() draw or set up the
// pieces for the form, so the screens need no image files. The texts in the rows name the state
// each widget is in, so text and settings must change together.
QWidget* windowWithFooter()
{
    auto* window = new ToplevelWidget;
    window->setWindowTitle(QStringLiteral("Window with a footer"));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Albums")));
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("A Night at the Opera"), QStringLiteral("Blue Train"),
        QStringLiteral("Kind of Blue"), QStringLiteral("Rumours"), QStringLiteral("Songs in the Key of Life")});
    layout->addWidget(list);
    window->setCentralWidget(page);

    // A band a shade darker than the window, so its place shows.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    // A plain child widget does not paint its palette's background by itself; without this the
    // darker colour would not show.
    footer->setAutoFillBackground(true);
    QPalette palette = footer->palette();
    // darker(115) divides the colour's brightness by 1.15, so a value of 230 becomes 200.
    palette.setColor(QPalette::Window, palette.color(QPalette::Window).darker(115));
    footer->setPalette(palette);
    auto* footerLayout = new QHBoxLayout(footer);
    // No margin above or below, as the footer is only 28 pixels high.
    footerLayout->setContentsMargins(10, 0, 10, 0);
    footerLayout->addWidget(new QLabel(QStringLiteral("5 albums")));
    footerLayout->addStretch(1);
    window->setFooterWidget(footer);
    window->setFooterHeight(28);
    return window;
}

// The dialog's buttons are wired to reject and accept, so they close it as in real use.
QWidget* dialogWithPage()
{
    auto* dialog = new ToplevelDialog;
    dialog->setWindowTitle(QStringLiteral("Dialog with a page"));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* heading = new QLabel(QStringLiteral("Rename room"));
    // font() gives a copy, so the changed font has to be set on the label again.
    QFont font = heading->font();
    font.setBold(true);
    // Scales the style's own size instead of fixing one: 10 points become 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* text = new QLabel(QStringLiteral("The name shown for this room on every computer and "
                                           "player of the system:"));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLineEdit(QStringLiteral("Living Room")));
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    // The button row joins the page's layout, which makes the page the parent of both buttons.
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &ToplevelDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &ToplevelDialog::accept);
    dialog->setCentralWidget(page);
    return dialog;
}

// A stand-in cover: a gradient square with a disc on it.
QPixmap artwork(int side)
{
    // A new pixmap has undefined contents; the gradient covers every pixel, so no fill is needed
    // first.
    QPixmap pixmap(side, side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor(0x35, 0x5c, 0x8c));
    gradient.setColorAt(1, QColor(0xc8, 0x6a, 0x3c));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setBrush(QColor(20, 20, 20, 200));
    painter.setPen(Qt::NoPen);
    // Sizes are shares of the side, so the cover looks alike at any scale. For a side of 300 the
    // disc spans 60 to 240 and the hole 135 to 165.
    painter.drawEllipse(QRectF(side * 0.2, side * 0.2, side * 0.6, side * 0.6));
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(QRectF(side * 0.45, side * 0.45, side * 0.1, side * 0.1));
    return pixmap;
}

// A rounded button face in one colour.
QPixmap buttonFace(const QSize& size, const QColor& colour)
{
    QPixmap pixmap(size);
    // The corners outside the rounded rectangle are never painted, so they must start out
    // transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(140));
    painter.setBrush(colour);
    // The outline is centred on the path. Half a pixel inwards, a line one pixel wide falls on
    // whole pixels and is not cut at the edge: a face of 90 by 32 is outlined from 0.5 to 89.5 and
    // from 0.5 to 31.5.
    painter.drawRoundedRect(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    return pixmap;
}

// open is a number because it has three states: as used below, 0 is closed, 1 is open and 2 means
// there is nothing to open.
SideBarLabel* sideBarEntry(const QString& text, int open, bool selected, int depth)
{
    auto* label = new SideBarLabel(text);
    label->setOpen(open);
    label->setSelected(selected);
    label->setDepth(depth);
    return label;
}

// Lays the side bar entries in a fixed column on the left and the other widgets in a form that
// takes the remaining width.
QWidget* smallWidgets()
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Small widgets"));
    auto* columns = new QHBoxLayout(page);

    // The side bar's entries in their states.
    auto* sideBar = new QWidget;
    sideBar->setObjectName(QStringLiteral("sideBarColumn"));
    auto* entries = new QVBoxLayout(sideBar);
    entries->setSpacing(0);
    entries->addWidget(sideBarEntry(QStringLiteral("Library (open)"), 1, false, 0));
    entries->addWidget(sideBarEntry(QStringLiteral("Albums (selected)"), 2, true, 1));
    entries->addWidget(sideBarEntry(QStringLiteral("Artists (depth 1)"), 2, false, 1));
    entries->addWidget(sideBarEntry(QStringLiteral("Playlists (closed)"), 0, false, 0));
    entries->addWidget(sideBarEntry(QStringLiteral("Radio (nothing to open)"), 2, false, 0));
    entries->addStretch(1);
    sideBar->setFixedWidth(220);
    columns->addWidget(sideBar);

    auto* form = new QFormLayout;
    columns->addLayout(form, 1);

    auto* search = new SearchBarLineEdit;
    search->setObjectName(QStringLiteral("searchInput"));
    form->addRow(QStringLiteral("Search field"), search);

    auto* cover = new ScalingPixmapLabel;
    // At 300 pixels square the cover is larger than the 140 by 100 label and has to shrink. The
    // margin named in the row's text is not set here.
    cover->setPixmap(artwork(300));
    cover->setFixedSize(140, 100);
    form->addRow(QStringLiteral("Scaling pixmap (margin 10)"), cover);

    auto* natural = new ScalingPixmapLabel;
    // The opposite case: 40 pixels square is smaller than the label, so the picture could only
    // grow to fill it, which the next setting is there to prevent.
    natural->setPixmap(artwork(40));
    natural->setNaturalSizeIsMaximum(true);
    natural->setFixedSize(140, 100);
    form->addRow(QStringLiteral("Natural size kept"), natural);

    auto* elided = new ElidedTextLabel(
        QStringLiteral("A Very Long Album Title That Does Not Fit Its Label At All"));
    // Narrower than the text needs, which forces the label to shorten it.
    elided->setFixedWidth(200);
    form->addRow(QStringLiteral("Elided label"), elided);

    auto* buttons = new QHBoxLayout;
    auto* idle = new PixmapButton;
    idle->setPixmap(buttonFace(QSize(90, 32), QColor(0xd8, 0xd8, 0xd8)));
    // Both buttons get the same pair of faces, so the checked state alone decides which one is
    // seen. This button is not made checkable here.
    idle->setPixmap(buttonFace(QSize(90, 32), QColor(0x85, 0xa6, 0xcd)), QIcon::On);
    idle->setText(QStringLiteral("Off"));
    auto* checked = new PixmapButton;
    checked->setPixmap(buttonFace(QSize(90, 32), QColor(0xd8, 0xd8, 0xd8)));
    checked->setPixmap(buttonFace(QSize(90, 32), QColor(0x85, 0xa6, 0xcd)), QIcon::On);
    // Must come before setChecked(), which a button that is not checkable ignores.
    checked->setCheckable(true);
    checked->setChecked(true);
    checked->setText(QStringLiteral("<b>On</b> (rich)"));
    buttons->addWidget(idle);
    buttons->addWidget(checked);
    buttons->addStretch(1);
    form->addRow(QStringLiteral("Pixmap buttons"), buttons);

    auto* rooms = new ListViewComboBox;
    rooms->addItems({QStringLiteral("Kitchen"), QStringLiteral("Living Room"), QStringLiteral("Study")});
    form->addRow(QStringLiteral("List-view combo box"), rooms);

    auto* genres = new WhatsHotCategoryWidget;
    // The chooser is the model's parent, so the model lives as long as the widget that uses it.
    auto* model = new QStandardItemModel(genres);
    const QList<QPair<QString, int>> rows = {{QStringLiteral("All genres"), 0},
        {QStringLiteral("Jazz"), 11}, {QStringLiteral("Rock"), 42}};
    for (const auto& row : rows) {
        auto* item = new QStandardItem(row.first);
        // The genre's number travels with the row under IdRole, apart from the visible text; All
        // genres carries 0.
        item->setData(row.second, ItemRoles::IdRole);
        model->appendRow(item);
    }
    // Called once the rows are in, so the chooser is filled from a complete model.
    genres->populateCombo(model);
    form->addRow(QStringLiteral("Genre chooser"), genres);

    auto* tabs = new TabWidgetNoWheel;
    tabs->addTab(new QLabel(QStringLiteral("Top tracks")), QStringLiteral("Charts"));
    tabs->addTab(new QLabel(QStringLiteral("Genres")), QStringLiteral("Genres"));
    tabs->setFixedHeight(120);
    form->addRow(QStringLiteral("Tabs without wheel"), tabs);
    return page;
}

QWidget* gainEditor()
{
    auto* page = new QWidget;
    page->setWindowTitle(QStringLiteral("Gain editor"));
    auto* form = new QFormLayout(page);
    // Zero, a value between and the maximum set below. 8.5 is 17 steps of 0.5, so it shows a half
    // step.
    const double gains[] = {0.0, 8.5, 16.0};
    for (double gain : gains) {
        auto* edit = new GainEdit;
        // The limit and the step are set before the value, so 16.0 is given to an editor whose
        // maximum is already 16.
        edit->setMaxDb(16);
        edit->setDbStep(0.5);
        edit->setValue(gain);
        form->addRow(QStringLiteral("Front input"), edit);
    }
    return page;
}

QWidget* spinnerOverPage()
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Spinner over a page"));
    auto* page = new QWidget(window);
    // The page sits in the window without a layout and does not follow its size, so these numbers
    // must match the 400 by 300 of the registration.
    page->setGeometry(0, 0, 400, 300);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Loading the album list...")));
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("A Night at the Opera"), QStringLiteral("Blue Train"),
        QStringLiteral("Kind of Blue"), QStringLiteral("Rumours")});
    layout->addWidget(list);
    // The spinner's parent is the page, not the window, so it belongs to the content it covers.
    auto* spinner = new Spinner(page);
    // No delay, so that the spinner does not miss the picture by appearing late.
    spinner->setShowDelay(0);
    return window;
}

const ScreenCatalogue::Registration small(
    QStringLiteral("widgets-small-widgets"), QSize(760, 560), smallWidgets);
const ScreenCatalogue::Registration gain(
    QStringLiteral("widgets-gain-editor"), QSize(360, 140), gainEditor);
const ScreenCatalogue::Registration spinner(
    QStringLiteral("widgets-spinner-over-page"), QSize(400, 300), spinnerOverPage);
const ScreenCatalogue::Registration window(
    QStringLiteral("widgets-window-with-footer"), QSize(480, 360), windowWithFooter);
// An empty QSize gives no size of its own for the dialog, unlike the four screens above.
const ScreenCatalogue::Registration dialog(
    QStringLiteral("widgets-dialog-with-page"), QSize(), dialogWithPage);

}
