/*
 * Builds a drop-down menu out of button rows and lists in a graphics scene and turns presses and
 * releases into a choice reported by buttonReleased. In the first mode each head in the bar opens
 * a list of its own; in the second a single main head opens a list of all heads, and the entries
 * of the chosen head appear as a row in the bar. Buttons are told apart by number alone: heads
 * come first, then the entries of all lists in order, and findEntry turns a number back into a
 * place. The string lists, the button layouts and these numbers must stay in step, which
 * addMenuItem and removeMenuItem ensure by renumbering. Whatever shows, hides or moves items while
 * the menu is in use should end in setBounds, as the views are masked to the visible items.
 */
#include "DropDownMenuScene.h"

#include "CardoButton.h"
#include "CardoSpacerItemLayout.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <QtDebug>

#include <algorithm>

namespace {

const QColor HEAD_TEXT(Qt::white);
const QColor SELECTED_ENTRY_TEXT(151, 188, 205);
// Also used for a head while its list is open.
const QColor LIST_TEXT(Qt::black);

const Qt::Alignment BUTTON_ALIGNMENT = Qt::AlignLeft | Qt::AlignTop;
const int LIST_ENTRY_WIDTH = 140;
const int MAIN_HEAD_WIDTH = 120;
// Applies once heads are added or removed at run time; the list built at the start uses
// LIST_ENTRY_WIDTH as its minimum.
const int ADDED_HEADS_MIN_WIDTH = 180;
const int FADE_MS = 500;
const int SLIDE_MS = 500;

// Cuts towards zero, so 120.9 becomes 120.
int trunc(double value)
{
    return int(value);
}

// The array must have room for three pixmaps. A path that cannot be loaded leaves a null pixmap in
// its place.
void loadSkin(QPixmap* pieces, const char* left, const char* mid, const char* right)
{
    pieces[0] = QPixmap(QString::fromLatin1(left));
    pieces[1] = QPixmap(QString::fromLatin1(mid));
    pieces[2] = QPixmap(QString::fromLatin1(right));
}

void setLook(CardoButton* button, const QPixmap* normal, const QPixmap* pressed)
{
    button->setPixmaps(normal[0], normal[1], normal[2], pressed[0], pressed[1], pressed[2]);
}

// No separate pressed pieces: the button keeps this look under the pointer.
void setSteadyLook(CardoButton* button, const QPixmap* pieces)
{
    button->setPixmaps(pieces[0], pieces[1], pieces[2], QPixmap(), QPixmap(), QPixmap());
}

void setTextColour(CardoButton* button, const QColor& colour)
{
    button->setBrush(QBrush(colour));
}

}

// The skins are loaded before any button is built, because the buttons copy their look from them
// and the blank piece takes its height from the head skin. Entry numbers start after the heads:
// with two heads and lists of two and one entries, the heads are 0 and 1 and the entries 2, 3 and
// 4.
DropDownMenuScene::DropDownMenuScene(QObject* parent, const QStringList& heads,
                                     const QList<QStringList>& items,
                                     DropDownMenuScene::Mode mode)
    : QGraphicsScene(parent)
    , heads(heads)
    , itemLists(items)
    , mode(mode)
{
    // One item list per head: a list past the last head would have no head
    // to hang under.
    if (itemLists.size() > heads.size()) {
        qWarning() << "DropDownMenuScene: ignoring" << itemLists.size() - heads.size()
                   << "item lists without a head";
        itemLists.erase(itemLists.begin() + heads.size(), itemLists.end());
    }
    // Padding with empty lists lets the rest of the code use a head's index on itemLists without a
    // check.
    while (itemLists.size() < heads.size())
        itemLists.append(QStringList());
    // -1 stands for a head without a uid; for such a head only the signal with the name is sent.
    for (int i = 0; i < heads.size(); ++i)
        uids.append(-1);

    loadSkin(headSkin, ":/dropdown/head_left", ":/dropdown/head_mid", ":/dropdown/head_right");
    loadSkin(selectedHeadSkin, ":/dropdown/head_left_sel", ":/dropdown/head_mid_sel",
             ":/dropdown/head_right_sel");
    loadSkin(rowSkin, ":/dropdown/left_nom", ":/dropdown/mid_nom", ":/dropdown/right_nom");
    loadSkin(rowHoverSkin, ":/dropdown/left_hov", ":/dropdown/mid_hov", ":/dropdown/right_hov");
    loadSkin(lastRowSkin, ":/dropdown/bottom_left_nom", ":/dropdown/bottom_mid_nom",
             ":/dropdown/bottom_right_nom");
    loadSkin(lastRowHoverSkin, ":/dropdown/bottom_left_hov", ":/dropdown/bottom_mid_hov",
             ":/dropdown/bottom_right_hov");
    logo = QPixmap(QStringLiteral(":/icons/tiny-logo-trans"));
    // A button with a null middle piece would be 0 px high and out of the
    // pointer's reach; this one is as high as the heads and shows nothing.
    blankPixmap = QPixmap(1, std::max(headSkin[1].height(), 1));
    blankPixmap.fill(Qt::transparent);
    setBackgroundBrush(QBrush(Qt::transparent));

    bar = new CardoSpacerItemLayout(3, 1, 14, 0, QSize(0, 0), true, nullptr, this);
    auto* logoItem = new QGraphicsPixmapItem(logo);
    logoItem->setTransformationMode(Qt::SmoothTransformation);
    logoItem->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    bar->append(logoItem, Qt::AlignCenter, 0);

    if (mode == ModeOne)
        buildModeOne();
    else
        buildModeTwo();
}

// headRow is filled in the first mode and entryRows in the second, so between them the three
// sources cover the buttons of both modes.
DropDownMenuScene::~DropDownMenuScene()
{
    // Buttons past the 20 places of a row or list were never placed: they
    // belong to no item and the scene would not delete them.
    QList<CardoSpacerItemLayout*> layouts = lists + entryRows;
    if (headRow)
        layouts.append(headRow);
    for (CardoSpacerItemLayout* layout : layouts)
        deleteUnplacedButtons(layout);
}

void DropDownMenuScene::deleteUnplacedButtons(const CardoSpacerItemLayout* layout)
{
    for (CardoButton* button : buttonsOf(layout)) {
        // A button with a parent or a scene is deleted by that owner, so deleting it here as well
        // would free it twice.
        if (!button->parentItem() && !button->scene())
            delete button;
    }
}

// Builds the bar with all heads first and the lists second, since each list is placed under the
// final scene position of its head. A list is made for every head, even one without entries, so
// that list index and head index agree.
void DropDownMenuScene::buildModeOne()
{
    headRow = new CardoSpacerItemLayout(20, 1, 0, 0, QSize(0, 0), false);
    for (int i = 0; i < heads.size(); ++i) {
        CardoButton* head = makeBarButton(0, heads.at(i), i);
        head->setDisabledPixmaps(headSkin[0], headSkin[1], headSkin[2]);
        headRow->append(head, BUTTON_ALIGNMENT, 0);
        head->setSize(trunc(head->boundingRect().width() + 20));
    }
    // The row is rendered before the bar takes it in, and the bar after that; only then do the
    // heads have the scene positions read below.
    headRow->render();
    bar->append(headRow, BUTTON_ALIGNMENT, 0);
    bar->setZValue(2);
    bar->render();

    const QList<CardoButton*> headButtonList = headButtons();
    int id = heads.size();
    for (int h = 0; h < itemLists.size(); ++h) {
        currentList = new CardoSpacerItemLayout(1, 20, 0, 0, QSize(-1, -1), true);
        const QStringList& entries = itemLists.at(h);
        for (int i = 0; i < entries.size(); ++i) {
            CardoButton* entry = makeListButton(LIST_ENTRY_WIDTH, entries.at(i), id++,
                                                i == entries.size() - 1);
            currentList->append(entry, BUTTON_ALIGNMENT, 0);
            connect(entry, &CardoButton::released, this, &DropDownMenuScene::processButtonReleased);
        }
        prepareList(currentList);
        currentList->setPos(h < headButtonList.size() ? headButtonList.at(h)->scenePos().x() : 0,
                            headSkin[1].height());
    }
}

// The main head has the number -1, which keeps it apart from the heads in the list, numbered from
// 0. It starts with the text of the first head, and the first head's entry row is the one shown.
void DropDownMenuScene::buildModeTwo()
{
    if (heads.isEmpty())
        qWarning() << "DropDownMenuScene: a menu of the second mode without heads";
    mainHead = makeBarButton(MAIN_HEAD_WIDTH, heads.value(0), -1);
    mainHead->setDisabledPixmaps(headSkin[0], headSkin[1], headSkin[2]);
    bar->append(mainHead, BUTTON_ALIGNMENT, 0);
    bar->setZValue(2);
    bar->render();

    currentList = new CardoSpacerItemLayout(1, 20, 0, 0, QSize(-1, -1), true);
    int widest = 0;
    for (int i = 0; i < heads.size(); ++i) {
        CardoButton* head = makeListButton(0, heads.at(i), i, i == heads.size() - 1);
        currentList->append(head, BUTTON_ALIGNMENT, 0);
        connect(head, &CardoButton::released, this, &DropDownMenuScene::processButtonReleased);
        widest = std::max(widest, trunc(head->boundingRect().width()));
    }
    // All heads get one width: a widest head of 120 gives 160, while one of 90 gives 130 and is
    // raised to the minimum of 140.
    const int width = std::max(widest + 40, LIST_ENTRY_WIDTH);
    for (CardoButton* head : buttonsOf(currentList))
        head->setSize(width);
    prepareList(currentList);
    currentList->setPos(mainHead->scenePos().x(), headSkin[1].height());

    int id = heads.size();
    for (int h = 0; h < itemLists.size(); ++h) {
        currentEntryRow = makeEntryRow(itemLists.at(h), id);
        id += itemLists.at(h).size();
        currentEntryRow->setVisible(h == 0);
        currentEntryRow->render();
        entryRows.append(currentEntryRow);
    }
    // Only the first row is a cell of the bar. The others are children of the bar too, so its
    // position can be copied to them unchanged and all rows lie on the same spot.
    if (!entryRows.isEmpty()) {
        bar->append(entryRows.first(), BUTTON_ALIGNMENT, 0);
        bar->render();
        for (int h = 1; h < entryRows.size(); ++h)
            entryRows.at(h)->setPos(entryRows.first()->pos());
    }
}

// Creates the row as a child of the bar but neither renders nor places it; the caller does both.
// The numbers run on from firstId.
CardoSpacerItemLayout* DropDownMenuScene::makeEntryRow(const QStringList& entries, int firstId)
{
    auto* row = new CardoSpacerItemLayout(20, 1, 0, 0, QSize(0, 0), false, bar);
    int id = firstId;
    for (const QString& name : entries) {
        CardoButton* entry = makeBarButton(0, name, id++);
        entry->setSize(trunc(entry->boundingRect().width() + 20));
        row->append(entry, BUTTON_ALIGNMENT, 0);
    }
    return row;
}

// Makes a button that is transparent until pressed, and connects both of its signals. The text
// shown goes through tr, while heads and itemLists keep the untranslated string that the signals
// carry.
CardoButton* DropDownMenuScene::makeBarButton(int width, const QString& name, int id)
{
    auto* button = new CardoButton(width, tr(name.toUtf8().constData()), emptyPixmap, blankPixmap,
                                   emptyPixmap, selectedHeadSkin[0], selectedHeadSkin[1],
                                   selectedHeadSkin[2]);
    button->setId(id);
    button->setMove(false);
    button->setNoWrap(true);
    setTextColour(button, HEAD_TEXT);
    connect(button, &CardoButton::pressed, this, &DropDownMenuScene::processButtonPressed);
    connect(button, &CardoButton::released, this, &DropDownMenuScene::processButtonReleased);
    return button;
}

// Unlike makeBarButton this connects nothing: the caller connects released, and a press on a list
// button opens nothing. The last button of a list gets the skin with the bottom edge, so a list
// must have exactly one made or reskinned as last.
CardoButton* DropDownMenuScene::makeListButton(int width, const QString& name, int id, bool last)
{
    const QPixmap* normal = last ? lastRowSkin : rowSkin;
    const QPixmap* hover = last ? lastRowHoverSkin : rowHoverSkin;
    auto* button = new CardoButton(width, tr(name.toUtf8().constData()), normal[0], normal[1],
                                   normal[2], hover[0], hover[1], hover[2]);
    button->setId(id);
    button->setMove(false);
    button->setNoWrap(true);
    button->setHoverMode(true);
    setTextColour(button, LIST_TEXT);
    button->setAlign(1);
    button->setTextOffset(10, 0);
    button->update();
    return button;
}

// The list becomes a top-level item owned by the scene and starts hidden. Its z value of 1 keeps
// it below the bar, which has 2. Rendering has to come before the caller places it.
void DropDownMenuScene::prepareList(CardoSpacerItemLayout* list)
{
    list->setAcceptHoverEvents(true);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(8);
    shadow->setColor(Qt::gray);
    shadow->setOffset(0, 0);
    list->setGraphicsEffect(shadow);
    list->setZValue(1);
    list->render();
    list->hide();
    addItem(list);
    lists.append(list);
}

// Returns the buttons in cell order, so an index here matches the index in heads or in an entry
// list. Cells that hold something else are skipped, and a null layout gives an empty list.
QList<CardoButton*> DropDownMenuScene::buttonsOf(const CardoSpacerItemLayout* layout)
{
    QList<CardoButton*> buttons;
    if (!layout)
        return buttons;
    for (const CardoCell& cell : layout->cellList()) {
        if (auto* button = dynamic_cast<CardoButton*>(cell.item))
            buttons.append(button);
    }
    return buttons;
}

QList<CardoButton*> DropDownMenuScene::headButtons() const
{
    return buttonsOf(headRow);
}

// Gives null for an index out of range. In the second mode there is one list, at index 0, and it
// holds the heads.
CardoSpacerItemLayout* DropDownMenuScene::getLayout(int index) const
{
    return lists.value(index, nullptr);
}

// Gives null for an index out of range and for every index in the first mode, which makes no entry
// rows.
CardoSpacerItemLayout* DropDownMenuScene::getEntryRow(int head) const
{
    return entryRows.value(head, nullptr);
}

// A lit button has the hover skin as its steady look and so stands out without the pointer; an
// unlit one changes to it under the pointer.
void DropDownMenuScene::setListSkins(CardoButton* button, bool last, bool lit)
{
    const QPixmap* normal = last ? lastRowSkin : rowSkin;
    const QPixmap* hover = last ? lastRowHoverSkin : rowHoverSkin;
    if (lit)
        setSteadyLook(button, hover);
    else
        setLook(button, normal, hover);
}

void DropDownMenuScene::resetListSkins()
{
    for (CardoSpacerItemLayout* list : qAsConst(lists)) {
        const QList<CardoButton*> buttons = buttonsOf(list);
        for (int i = 0; i < buttons.size(); ++i)
            setListSkins(buttons.at(i), i == buttons.size() - 1, false);
    }
}

void DropDownMenuScene::setBarLook(CardoButton* button)
{
    button->setPixmaps(emptyPixmap, blankPixmap, emptyPixmap, selectedHeadSkin[0],
                       selectedHeadSkin[1], selectedHeadSkin[2]);
}

// Marks one head as chosen and puts the others back to the plain bar look. An index that fits no
// head clears them all.
void DropDownMenuScene::setHeadSkins(int head)
{
    const QList<CardoButton*> buttons = headButtons();
    for (int i = 0; i < buttons.size(); ++i) {
        if (i == head)
            setLook(buttons.at(i), selectedHeadSkin, selectedHeadSkin);
        else
            setBarLook(buttons.at(i));
    }
}

// Reverses the numbering by taking off the heads and then the size of each list in turn. With two
// heads and lists of two and one entries, 4 becomes offset 2, passes the first list and ends as
// head 1, position 0. The outputs are untouched when it returns false.
bool DropDownMenuScene::findEntry(int id, int* head, int* position) const
{
    int offset = id - heads.size();
    if (offset < 0)
        return false;
    for (int h = 0; h < itemLists.size(); ++h) {
        if (offset < itemLists.at(h).size()) {
            *head = h;
            *position = offset;
            return true;
        }
        offset -= itemLists.at(h).size();
    }
    return false;
}

// Opens a list and chooses nothing; the choice is made on release. In the second mode only the
// main head does anything here, although the entry buttons in the bar are connected too.
void DropDownMenuScene::processButtonPressed(int id)
{
    if (mode == ModeOne) {
        for (CardoSpacerItemLayout* list : qAsConst(lists)) {
            for (CardoButton* button : buttonsOf(list))
                button->setUpState();
        }
        const QList<CardoButton*> buttons = headButtons();
        for (int i = 0; i < buttons.size(); ++i) {
            // A head without entries stays enabled, because its release is itself the choice.
            if (i == id && !itemLists.at(i).isEmpty()) {
                buttons.at(i)->setDisabled();
                setTextColour(buttons.at(i), LIST_TEXT);
            } else {
                buttons.at(i)->setEnabled();
                setTextColour(buttons.at(i), HEAD_TEXT);
            }
        }
        for (int i = 0; i < lists.size(); ++i)
            lists.at(i)->setVisible(i == id);
        // The mask has to grow with the list just shown, or the view would cut the list off.
        setBounds();
        return;
    }
    if (id != -1 || lists.isEmpty())
        return;
    for (CardoButton* button : buttonsOf(lists.first()))
        button->setUpState();
    mainHead->setDisabled();
    setTextColour(mainHead, LIST_TEXT);
    lists.first()->show();
    setBounds();
}

void DropDownMenuScene::processButtonReleased(int id)
{
    if (mode == ModeOne)
        processButtonReleased_modeOne(id);
    else
        processButtonReleased_modeTwo(id, true);
}

// The release of a head with entries only gives it back its normal look and leaves its list open
// for the pointer. A head without entries or an entry of a list becomes the new choice and is
// reported.
void DropDownMenuScene::processButtonReleased_modeOne(int id)
{
    for (CardoButton* head : headButtons()) {
        head->setEnabled();
        setTextColour(head, HEAD_TEXT);
    }
    const int n = heads.size();
    if (id >= 0 && id < n) {
        if (itemLists.at(id).isEmpty()) {
            resetListSkins();
            setHeadSkins(id);
            selected = heads.at(id);
            emit buttonReleased(selected);
        }
    } else {
        int head = 0;
        int position = 0;
        if (findEntry(id, &head, &position)) {
            resetListSkins();
            // The lists are closed and the look and selected updated before the signal goes out,
            // so a slot finds the menu in its new state.
            for (CardoSpacerItemLayout* list : qAsConst(lists))
                list->hide();
            const QList<CardoButton*> entries = buttonsOf(lists.at(head));
            setListSkins(entries.at(position), position == entries.size() - 1, true);
            setHeadSkins(head);
            selected = itemLists.at(head).at(position);
            emit buttonReleased(selected);
        }
    }
    setBounds();
}

// Also called by setSelected with emitSignals false, which changes the display in the same way but
// silently. Number -1 is the main head itself, whose release leaves the list open.
void DropDownMenuScene::processButtonReleased_modeTwo(int id, bool emitSignals)
{
    mainHead->setEnabled();
    setTextColour(mainHead, HEAD_TEXT);
    if (id == -1)
        return;
    if (!lists.isEmpty())
        lists.first()->hide();
    const int n = heads.size();
    if (id >= 0 && id < n) {
        const QList<CardoButton*> headList = buttonsOf(lists.value(0));
        // Relies on the head buttons and heads having the same order, since the number serves as
        // an index into both.
        mainHead->setText(headList.at(id)->getText());
        for (int i = 0; i < headList.size(); ++i)
            setListSkins(headList.at(i), i == headList.size() - 1, i == id);
        if (!itemLists.at(id).isEmpty()) {
            for (int k = 0; k < entryRows.size(); ++k)
                entryRows.at(k)->setVisible(k == id);
            animate_example(entryRows.at(id));
        } else {
            // The chosen head has no entries, so the row of the previous head must not stay in the
            // bar.
            for (CardoSpacerItemLayout* row : qAsConst(entryRows)) {
                row->hide();
                for (CardoButton* entry : buttonsOf(row))
                    entry->setEnabled();
            }
        }
        selected = heads.at(id);
        if (emitSignals) {
            // Name and uid are copied before the first signal: a slot that calls setSelected or
            // removeMenuItem may change selected and uids before the second signal is sent.
            const QString name = selected;
            const int uid = uids.at(id);
            emit buttonReleased(name);
            if (uid >= 0)
                emit buttonReleased(uid, name);
        }
    } else {
        int head = 0;
        int position = 0;
        if (findEntry(id, &head, &position)) {
            // Every row is reset, not just the visible one, so that a single entry at a time has
            // the colour of the choice.
            for (CardoSpacerItemLayout* row : qAsConst(entryRows)) {
                for (CardoButton* entry : buttonsOf(row)) {
                    setBarLook(entry);
                    setTextColour(entry, HEAD_TEXT);
                }
            }
            setTextColour(buttonsOf(entryRows.at(head)).at(position), SELECTED_ENTRY_TEXT);
            selected = itemLists.at(head).at(position);
            if (emitSignals)
                emit buttonReleased(QString(selected));
        }
    }
    setBounds();
}

// Closes whatever is open and gives the heads their normal look. The selection stays as it was and
// nothing is emitted.
void DropDownMenuScene::cancelPopup()
{
    for (CardoSpacerItemLayout* list : qAsConst(lists))
        list->hide();
    if (mode == ModeOne) {
        for (CardoButton* head : headButtons()) {
            head->setEnabled();
            setTextColour(head, HEAD_TEXT);
        }
    } else {
        mainHead->setEnabled();
        setTextColour(mainHead, HEAD_TEXT);
    }
    setBounds();
}

void DropDownMenuScene::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsScene::mousePressEvent(event);
    // The base class leaves the event ignored when no item takes the press, which means a click
    // beside the buttons.
    if (!event->isAccepted())
        cancelPopup();
}

// Chooses by untranslated name and sends no signal. Heads are searched before entries, and of
// several equal entries the first one wins. An unknown name is logged and leaves the menu as it
// was.
void DropDownMenuScene::setSelected(QString text)
{
    int head = heads.indexOf(text);
    int position = -1;
    if (head < 0) {
        for (int h = 0; h < itemLists.size() && head < 0; ++h) {
            position = itemLists.at(h).indexOf(text);
            if (position >= 0)
                head = h;
        }
    }
    if (head < 0) {
        qDebug().nospace() << "Menu option (" << text << ") not found";
        return;
    }
    selected = text;
    if (mode == ModeOne) {
        setHeadSkins(head);
        resetListSkins();
        if (position >= 0) {
            const QList<CardoButton*> entries = buttonsOf(lists.at(head));
            setListSkins(entries.at(position), position == entries.size() - 1, true);
        }
        return;
    }
    // A head already on show is left alone, which spares its row another fade.
    if (mainHead->getText() != heads.at(head))
        processButtonReleased_modeTwo(head, false);
    // The number is read from the button, so it is right even after heads were added or removed.
    // It leads back through findEntry to the same head and position.
    if (position >= 0)
        processButtonReleased_modeTwo(buttonsOf(entryRows.at(head)).at(position)->getId(), false);
}

// Returns the menu to its unchosen look. In the second mode that is the state after building: the
// first head's text, the first row visible, the list closed and no head lit.
void DropDownMenuScene::setSelected()
{
    if (mode == ModeOne) {
        selected.clear();
        for (CardoButton* head : headButtons())
            setBarLook(head);
        resetListSkins();
        return;
    }
    mainHead->setEnabled();
    setTextColour(mainHead, HEAD_TEXT);
    for (int h = 0; h < entryRows.size(); ++h) {
        for (CardoButton* entry : buttonsOf(entryRows.at(h)))
            entry->setEnabled();
        entryRows.at(h)->setVisible(h == 0);
    }
    for (CardoSpacerItemLayout* list : qAsConst(lists))
        list->hide();
    const QList<CardoButton*> headList = buttonsOf(lists.value(0));
    if (!headList.isEmpty())
        mainHead->setText(headList.first()->getOriginalString());
    for (int i = 0; i < headList.size(); ++i)
        setListSkins(headList.at(i), i == headList.size() - 1, false);
    setBounds();
}

// Masks every view to the rectangle from the origin to the far edges of the visible items. Outside
// a mask a widget neither paints nor receives the pointer, so what lies beneath stays usable.
// Edges of 240.6 and 31.5 give right = 240 and bottom = 33, hence a mask of 241 by 34.
void DropDownMenuScene::setBounds()
{
    const QList<QGraphicsView*> shownIn = views();
    if (shownIn.isEmpty())
        return;
    int right = 0;
    int bottom = 0;
    for (QGraphicsItem* item : items()) {
        if (!item->isVisible())
            continue;
        const QRectF box = item->sceneBoundingRect();
        right = std::max(right, trunc(box.right()));
        bottom = std::max(bottom, trunc(box.bottom() + 2.0));
    }
    const bool listShown = std::any_of(lists.cbegin(), lists.cend(),
                                       [](CardoSpacerItemLayout* list) { return list->isVisible(); });
    const QRegion mask(0, 0, right + 1, bottom + 1);
    for (QGraphicsView* view : shownIn) {
        view->setMask(mask);
        // A list closed by other means than a click (a choice made in code)
        // must not leave the view holding the pointer.
        if (!listShown && QWidget::mouseGrabber() == view)
            view->releaseMouse();
    }
}

void DropDownMenuScene::animate_example(QGraphicsItem* item)
{
    // animate_update writes to this pointer on each step, so it must be cleared before the item is
    // deleted, as removeMenuItem does.
    fadeTarget = item;
    // The animation reports its start value only once it has moved on: the
    // item starts transparent at once, not a frame later.
    item->setOpacity(0.0);
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(FADE_MS);
    fade->setEasingCurve(QEasingCurve::InOutQuart);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, &DropDownMenuScene::animate_update);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void DropDownMenuScene::animate_update(QVariant value)
{
    if (fadeTarget)
        fadeTarget->setOpacity(value.toReal());
}

void DropDownMenuScene::addMenuItem(const QString& name, const QStringList& entries)
{
    addMenuItem(name, -1, entries);
}

// Adds a head with its entries to the end of a menu of the second mode. In the first mode, or when
// the name is already a head, it does nothing.
void DropDownMenuScene::addMenuItem(const QString& name, int uid, const QStringList& entries)
{
    if (mode != ModeTwo || heads.contains(name) || lists.isEmpty())
        return;
    heads.append(name);
    itemLists.append(entries);
    uids.append(uid);

    CardoSpacerItemLayout* headsList = lists.first();
    const QList<CardoButton*> before = buttonsOf(headsList);
    // The former last head loses the bottom edge, which passes to the new one.
    if (!before.isEmpty())
        setListSkins(before.last(), false, false);
    CardoButton* head = makeListButton(LIST_ENTRY_WIDTH, name, before.size(), true);
    headsList->append(head, BUTTON_ALIGNMENT, 0);
    headsList->render();
    connect(head, &CardoButton::released, this, &DropDownMenuScene::processButtonReleased);

    // The 0 is provisional. One more head moves the numbers of all entries up, so renumberButtons
    // below assigns them afresh: with two heads they began at 2, with three they begin at 3.
    CardoSpacerItemLayout* row = makeEntryRow(entries, 0);
    row->hide();
    row->render();
    if (entryRows.isEmpty())
        bar->append(row, BUTTON_ALIGNMENT, 0);
    else
        row->setPos(entryRows.first()->pos());
    entryRows.append(row);

    renumberButtons();
    fitHeadsList();
    replaceEntryRows();
}

// Removes a head, its button and its entry row. An unknown name is ignored, and the last head is
// kept, which guarantees that a row and a button remain for the steps below.
void DropDownMenuScene::removeMenuItem(const QString& name)
{
    const int k = heads.indexOf(name);
    if (mode != ModeTwo || k < 0 || lists.isEmpty())
        return;
    const int n = heads.size();
    if (n == 1) {
        qWarning() << "DropDownMenuScene: not removing" << name << "- the menu needs a head";
        return;
    }
    heads.removeAt(k);
    uids.removeAt(k);
    itemLists.removeAt(k);

    // The row goes with its head. Where it was the bar's own cell, the next
    // row takes that cell: the bar must not measure or place a deleted row.
    CardoSpacerItemLayout* row = entryRows.takeAt(k);
    row->hide();
    if (bar->cellList().contains(CardoCell(row))) {
        bar->remove(CardoCell(row));
        bar->append(entryRows.first(), BUTTON_ALIGNMENT, 0);
    }
    if (fadeTarget == row)
        fadeTarget = nullptr;
    // A slide may still be running; with the pointer cleared its remaining steps do nothing
    // instead of touching the deleted row.
    if (slideTarget == row)
        slideTarget = nullptr;
    // Must come before the row is deleted, since the buttons are found through its cells. Those
    // that were placed are deleted with the row.
    deleteUnplacedButtons(row);
    delete row;

    CardoSpacerItemLayout* headsList = lists.first();
    CardoButton* head = buttonsOf(headsList).at(k);
    // The layout gives up the cell first, so that the render below does not meet a deleted button.
    headsList->remove(CardoCell(head));
    delete head;
    if (k == n - 1)
        setListSkins(buttonsOf(headsList).last(), true, false);
    headsList->render();

    renumberButtons();
    fitHeadsList();
    replaceEntryRows();
}

// Restores the numbering that findEntry relies on: heads from 0, then the entries row by row. It
// uses heads.size(), so heads must be updated before the call.
void DropDownMenuScene::renumberButtons()
{
    const QList<CardoButton*> headList = buttonsOf(lists.value(0));
    for (int i = 0; i < headList.size(); ++i)
        headList.at(i)->setId(i);
    int id = heads.size();
    for (CardoSpacerItemLayout* row : qAsConst(entryRows)) {
        for (CardoButton* entry : buttonsOf(row))
            entry->setId(id++);
    }
}

// Gives all heads the width of the widest, at least 180, and renders the list again because the
// sizes have changed.
void DropDownMenuScene::fitHeadsList()
{
    CardoSpacerItemLayout* headsList = lists.first();
    const QList<CardoButton*> headList = buttonsOf(headsList);
    int width = ADDED_HEADS_MIN_WIDTH;
    for (CardoButton* head : headList)
        width = std::max(width, trunc(head->boundingRect().width()));
    for (CardoButton* head : headList)
        head->setSize(width);
    headsList->render();
    mainHead->setSize(MAIN_HEAD_WIDTH);
}

// Lets the bar work out the new place of the first row, then puts that row back at its old x so
// that a visible row can slide there. Hidden rows jump to the place at once, ready to be shown.
void DropDownMenuScene::replaceEntryRows()
{
    if (entryRows.isEmpty()) {
        bar->render();
        return;
    }
    CardoSpacerItemLayout* first = entryRows.first();
    const qreal oldX = first->x();
    bar->render();
    const QPointF place = first->pos();
    first->setX(oldX);
    for (CardoSpacerItemLayout* row : qAsConst(entryRows)) {
        if (row->isVisible())
            animate_move_x(row, trunc(place.x()));
        else
            row->setPos(place);
    }
}

void DropDownMenuScene::animate_move_x(QGraphicsItem* item, int x)
{
    slideTarget = item;
    // Holds the x to arrive at, not the length of the way.
    slideDistance = float(x);
    // From the item's x to the target: a target of 0 is a place like any
    // other.
    auto* slide = new QVariantAnimation(this);
    slide->setDuration(SLIDE_MS);
    slide->setEasingCurve(QEasingCurve::InOutQuart);
    slide->setStartValue(item->x());
    slide->setEndValue(qreal(slideDistance));
    connect(slide, &QVariantAnimation::valueChanged, this, &DropDownMenuScene::animate_update_x);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void DropDownMenuScene::animate_update_x(QVariant value)
{
    if (!slideTarget)
        return;
    slideTarget->setX(value.toReal());
    // The mask follows the row on every step; otherwise a row sliding to the right would be cut
    // off at the old edge.
    setBounds();
}
