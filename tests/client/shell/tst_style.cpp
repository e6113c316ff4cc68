/*
 * Checks the client's Style and compiled-in style sheet by rendering real widgets and comparing
 * pixels, or by asking the style for its rectangles. Helpers load the sheet, hold it on the
 * application for the length of a test, build small windows of buttons or of a focusable check
 * box, and bring grabs to one image format. Several tests also run a counterexample, such as
 * Fusion, a dark button or a broken sheet, to prove that the check can tell a difference. A sheet
 * or style kept on the stack is declared ahead of the widgets that use it, so it is destroyed
 * after them.
 */
#include "TestMain.h"

#include "ClientResources.h"
#include "SearchBarLineEdit.h"
#include "Style.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <memory>

namespace {

// Registers the resources first so that the ":/css" path can resolve. A file that does not open
// gives a null string, which would set no sheet at all; compiledSheetParsesWithoutWarnings()
// therefore tests for an empty text before anything else.
QString compiledSheet()
{
    initClientResources();
    QFile file(QStringLiteral(":/css/style.css"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The application style sheet for the lifetime of the object.
class AppStyleSheet
{
public:
    explicit AppStyleSheet(const QString& sheet) { qApp->setStyleSheet(sheet); }
    // Clearing in the destructor also covers a test that returns early from a failed check, so the
    // next one starts without a sheet.
    ~AppStyleSheet() { qApp->setStyleSheet(QString()); }
};

// Collects the warnings logged while it lives.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        // The list is static and outlives a catcher, so entries of an earlier one are dropped
        // before the handler goes in.
        s_warnings.clear();
        m_previous = qInstallMessageHandler(&WarningCatcher::handler);
    }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    QStringList warnings() const { return s_warnings; }

private:
    // A message handler is a plain function without an object, hence the static function and
    // static list; two catchers alive at once would share that list. Nothing is passed on to
    // m_previous, so messages logged meanwhile do not reach the test output.
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // The offscreen platform's note on size hints is no fault of a sheet.
        if ((type == QtWarningMsg || type == QtCriticalMsg) && !text.contains(QLatin1String("propagateSizeHints")))
            s_warnings << text;
    }
    static QStringList s_warnings;
    QtMessageHandler m_previous;
};
QStringList WarningCatcher::s_warnings;

// Push buttons of the setup pages' size, one per "color" property (none
// for a null), laid out in a shown window.
QList<QPushButton*> showButtons(QWidget& window, const char* text,
                                std::initializer_list<const char*> colors)
{
    auto* layout = new QVBoxLayout(&window);
    QList<QPushButton*> buttons;
    for (const char* color : colors) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        // Set before the window is shown: a sheet's property selectors are matched when a widget
        // is polished, and a later change would need another polish.
        if (color)
            button->setProperty("color", QLatin1String(color));
        button->setFixedSize(90, 29);
        layout->addWidget(button);
        buttons << button;
    }
    window.show();
    return buttons;
}

// QImage's comparison also takes the pixel format into account, so each grab is converted to the
// same one before tests compare them.
QImage grabImage(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A window holding a check box and a button that takes the focus away.
struct FocusWindow
{
    QWidget window;
    QCheckBox* box;
    QPushButton* other;

    explicit FocusWindow(QStyle* style)
    {
        // Children do not inherit a style set on their parent, so the box and the button get it
        // too. setStyle() takes no ownership: the style must outlive this window.
        window.setStyle(style);
        // As after a Tab press: styles show focus only then.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        auto* layout = new QVBoxLayout(&window);
        box = new QCheckBox(QStringLiteral("Share music from this computer"));
        other = new QPushButton(QStringLiteral("Other"));
        box->setStyle(style);
        other->setStyle(style);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        // A widget reports focus only while its window is active; without this, boxWithFocus()
        // could wait in vain.
        QApplication::setActiveWindow(&window);
    }

    // Moves the focus to the box or away to the button, waits up to 10 seconds for the box to
    // agree, then grabs the box alone. A timeout gives a null image, and two null images compare
    // equal, so callers must check for null first.
    QImage boxWithFocus(bool focus)
    {
        (focus ? static_cast<QWidget*>(box) : other)->setFocus(Qt::TabFocusReason);
        if (!QTest::qWaitFor([&] { return box->hasFocus() == focus; }, 10000))
            return QImage();
        return grabImage(box);
    }
};

}

class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    // Draws the focus primitive on white with Fusion and with Style. The rectangle leaves 2 pixels
    // free on each side of the 64 x 24 image, so a frame at its edge would still be seen.
    void focusRectanglePaintsNothing()
    {
        Style style;
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOptionFocusRect option;
        option.rect = QRect(2, 2, 60, 20);
        option.state = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        option.palette = QApplication::palette();

        auto paint = [&](QStyle* painter) {
            QImage image(64, 24, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            painter->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p);
            // The painter has to let go of the image before the image is returned.
            p.end();
            return image;
        };
        QImage blank(64, 24, QImage::Format_ARGB32);
        blank.fill(Qt::white);
        // Without this the test would also pass if the option were set up so that no style paints
        // anything.
        QVERIFY2(paint(fusion.get()) != blank, "Fusion itself paints a focus rectangle");
        QCOMPARE(paint(&style), blank);
    }

    void checkBoxLooksAlikeFocusedOrNot_data()
    {
        QTest::addColumn<bool>("withSheet");
        QTest::newRow("style") << false;
        QTest::newRow("style and sheet") << true;
    }

    // Compares the box in two ways: grabbed from a live window whose focus really moves, and drawn
    // straight through the style with hand-made states.
    void checkBoxLooksAlikeFocusedOrNot()
    {
        QFETCH(bool, withSheet);
        AppStyleSheet sheet(withSheet ? compiledSheet() : QString());
        // Declared before the window, which uses it without owning it.
        Style style;
        FocusWindow window(&style);
        const QImage unfocused = window.boxWithFocus(false);
        const QImage focused = window.boxWithFocus(true);
        // Catches a focus change that timed out, which would otherwise compare as equal.
        QVERIFY(!focused.isNull() && !unfocused.isNull());
        QCOMPARE(focused, unfocused);

        // Fusion does draw a focused check box differently, so the
        // comparison above means something.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        auto draw = [&](QStyle* drawer, bool focus) {
            QStyleOptionButton option;
            // Takes rectangle, font and palette from the box. The box has the focus by now, so the
            // state is overwritten below and the focus flags are added only on request.
            option.initFrom(window.box);
            option.text = window.box->text();
            option.state = QStyle::State_Enabled | QStyle::State_Off;
            if (focus)
                option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
            QImage image(window.box->size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            drawer->drawControl(QStyle::CE_CheckBox, &option, &painter, nullptr);
            return image;
        };
        QVERIFY(draw(fusion.get(), true) != draw(fusion.get(), false));
        QCOMPARE(draw(&style, true), draw(&style, false));
    }

    void messageBoxesShowTheCompiledInIcons_data()
    {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("resource");
        QTest::newRow("information") << int(QMessageBox::Information) << ":/icons/message-information";
        QTest::newRow("warning") << int(QMessageBox::Warning) << ":/icons/message-warning";
        QTest::newRow("critical") << int(QMessageBox::Critical) << ":/icons/message-critical";
        QTest::newRow("question") << int(QMessageBox::Question) << ":/icons/message-question";
    }

    // Compares the pixmap a message box takes from the application's style with the resource
    // itself, pixel by pixel.
    void messageBoxesShowTheCompiledInIcons()
    {
        QFETCH(int, icon);
        QFETCH(QString, resource);
        auto* style = new Style;
        // The application takes ownership of the style, so the test never deletes it; setting
        // Fusion below does.
        QApplication::setStyle(style);
        QMessageBox box(QMessageBox::Icon(icon), QString(), QStringLiteral("Quit?"));
        const QImage shown = box.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage expected = QImage(resource).convertToFormat(QImage::Format_ARGB32);
        // Back to Fusion before the checks: a failing check returns at once and would leave Style
        // in place for later tests.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // A resource that is not found loads as a null image, which could match an equally missing
        // icon.
        QVERIFY(!expected.isNull());
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected);
    }

    // The three buttons share text and size, so a difference can come only from the "color"
    // property. The dark one shows that the sheet was applied at all.
    void buttonWithoutColorLooksLight()
    {
        AppStyleSheet sheet(compiledSheet());
        QWidget window;
        const QList<QPushButton*> buttons = showButtons(window, "Done", {nullptr, "light", "dark"});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage none = grabImage(buttons[0]);
        QCOMPARE(none, grabImage(buttons[1]));
        QVERIFY(none != grabImage(buttons[2]));
    }

    // The setup pages' "blue" and "lgray" buttons have looks of their own,
    // not the light skin of a button without colour; disabled, they change.
    void blueAndGrayButtonsHaveTheirLooks()
    {
        AppStyleSheet sheet(compiledSheet());
        QWidget window;
        const QList<QPushButton*> buttons =
            showButtons(window, "Apply", {nullptr, "blue", "lgray", "dark"});
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QImage> looks;
        for (QPushButton* button : buttons)
            looks << grabImage(button);
        // Compares each of the 6 pairs once; a failure names the two indexes, such as "1 3" for
        // blue and dark.
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j)
                QVERIFY2(looks.at(i) != looks.at(j), qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
        // The middle of the blue face is blue; of the gray one, light gray.
        const QColor blue = looks.at(1).pixelColor(45, 6);
        // x = 45 is half the button's width of 90, and y = 6 lies near the top, above the middle
        // line where the text sits. The margin of 60 rules out a gray, whose channels are equal.
        QVERIFY2(blue.blue() > blue.red() + 60, qPrintable(blue.name()));
        const QColor gray = looks.at(2).pixelColor(45, 6);
        QVERIFY2(gray.lightness() > 200 && gray.hsvSaturation() < 20, qPrintable(gray.name()));
        // The enabled grabs in looks serve as the reference, so they must be taken before this
        // loop disables the buttons.
        for (int i : {1, 2}) {
            buttons[i]->setEnabled(false);
            QVERIFY(grabImage(buttons[i]) != looks.at(i));
        }
    }

    // The TuneIn page's "Save" boxes on its light rows: an unchecked box is
    // an open light square, a checked one a filled dark one with a tick, told
    // apart at a glance.
    void tuneInCheckBoxesTellApart()
    {
        const QImage unchecked = QImage(QStringLiteral(":/checkbox/unchecked-enabled-tunein"))
                                     .convertToFormat(QImage::Format_ARGB32);
        const QImage checked = QImage(QStringLiteral(":/checkbox/checked-enabled-tunein"))
                                   .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!unchecked.isNull() && !checked.isNull());
        // A point a few pixels in from the corner, past the outline. The limits of 220 and 150
        // keep the two boxes at least 70 lightness steps apart.
        const QPoint inside(4, 4);
        QVERIFY2(unchecked.pixelColor(inside).lightness() > 220, qPrintable(unchecked.pixelColor(inside).name()));
        QVERIFY2(checked.pixelColor(inside).lightness() < 150, qPrintable(checked.pixelColor(inside).name()));
    }

    // A group box's title stands whole above its frame: the frame (and its
    // dark panel) begins below the title's line, not through its text.
    void groupBoxTitleWhole()
    {
        AppStyleSheet sheet(compiledSheet());
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* group = new QGroupBox(QStringLiteral("Selected network interface"));
        (new QVBoxLayout(group))->addWidget(new QCheckBox(QStringLiteral("Automatic")));
        layout->addWidget(group);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStyleOptionGroupBox option;
        // initFrom() fills in only what every widget has; title and sub-controls must be added by
        // hand, as the style works out the rectangles from them.
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        QStyle* style = group->style();
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
        QVERIFY2(label.top() >= 0, qPrintable(QString::number(label.top())));
        QVERIFY2(label.height() >= group->fontMetrics().height(), qPrintable(QString::number(label.height())));
        // QRect::bottom() is the last row inside the rectangle: a title at top 0 with height 15
        // ends at 14, and the frame may begin at 15.
        QVERIFY2(frame.top() > label.bottom(),
                 qPrintable(QStringLiteral("frame %1, title %2").arg(frame.top()).arg(label.bottom())));
    }

    // The field is as wide as its background image; its text begins right
    // of the magnifier drawn at the image's left end.
    void searchFieldFitsItsBackground()
    {
        AppStyleSheet sheet(compiledSheet());
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* search = new SearchBarLineEdit;
        // Named before the window is shown, so that rules selecting by object name can match when
        // the field is polished.
        search->setObjectName(QStringLiteral("searchInput"));
        layout->addWidget(search);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No size is set here, so the field must get it from its class or the sheet, even inside a
        // layout.
        QCOMPARE(search->size(), QPixmap(QStringLiteral(":/searchInput/background")).size());
        QStyleOptionFrame option;
        option.initFrom(search);
        option.rect = search->rect();
        QCOMPARE(search->style()->subElementRect(QStyle::SE_LineEditContents, &option, search).left(), 30);
    }

    // The second row stops in the middle of a declaration and must warn, which proves that the
    // catcher hears the parser.
    void compiledSheetParsesWithoutWarnings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("warns");
        QTest::newRow("compiled-in") << compiledSheet() << false;
        QTest::newRow("broken") << QStringLiteral("QWidget { color: red; } QPushButton { color: ") << true;
    }

    void compiledSheetParsesWithoutWarnings()
    {
        QFETCH(QString, text);
        QFETCH(bool, warns);
        // An empty sheet would parse without a warning and pass unnoticed.
        QVERIFY(!text.isEmpty());
        // Installed before the sheet is set, so that warnings from setting it are caught as well.
        WarningCatcher catcher;
        AppStyleSheet sheet(text);
        // The sheet is parsed when the first widget is polished; build one of
        // each kind it names.
        QWidget window;
        window.setStyleSheet(text);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QPushButton(QStringLiteral("Play")));
        layout->addWidget(new QCheckBox(QStringLiteral("Shuffle")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Painting may resolve rules that showing the window did not, so a grab is forced before
        // the warnings are read.
        window.grab();
        if (warns)
            QVERIFY(!catcher.warnings().isEmpty());
        else
            QCOMPARE(catcher.warnings(), QStringList());
    }
};

// The test class is declared in a source file, so its moc output has to be included below.
ORVANE_GUI_TEST_MAIN(TestStyle)
#include "tst_style.moc"
