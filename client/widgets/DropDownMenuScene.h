#pragma once

#include <QGraphicsScene>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QVariant>

class CardoButton;
class CardoSpacerItemLayout;

// The navigation bar: a logo and skinned head buttons, each head with a list
// of entries, drawn as graphics items. In ModeOne the heads stand in a row
// and each drops its list of entries below it. In ModeTwo one head button
// shows the current head and drops the list of all heads; the current
// head's entries stand in a row beside it. Choosing a head or an entry marks
// it and emits its (untranslated) name. The views of the scene are masked to
// what is shown, so clicks elsewhere reach the window underneath.
class DropDownMenuScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum Mode { ModeOne = 0, ModeTwo = 1 };

    // The item lists belong to the heads of the same position; missing lists
    // are empty ones.
    DropDownMenuScene(QObject* parent, const QStringList& heads,
                      const QList<QStringList>& items, DropDownMenuScene::Mode mode);
    ~DropDownMenuScene() override;

    QString getSelected() const { return selected; }
    // Marks a head or an entry by name without emitting anything.
    void setSelected(QString text);
    // Clears the marks.
    void setSelected();
    // The drop-down lists: one per head in ModeOne, the list of heads in ModeTwo.
    int getLayoutCount() const { return lists.size(); }
    CardoSpacerItemLayout* getLayout(int index) const;
    // Masks every view of the scene to the items shown.
    void setBounds();
    // Closes every open list.
    void cancelPopup();
    void dataUpdate() {}
    void processButtonReleased_modeOne(int id);
    void processButtonReleased_modeTwo(int id, bool emitSignals);
    // Fades the item in from transparent.
    void animate_example(QGraphicsItem* item);

    // ModeTwo: heads that come and go while the menu is shown (a media
    // server each). A head with a uid of 0 or more reports it with
    // buttonReleased(uid, name) when it becomes current. Adding a name that
    // is a head already, or in ModeOne, does nothing.
    void addMenuItem(const QString& name, int uid, const QStringList& entries);
    void addMenuItem(const QString& name, const QStringList& entries);
    // Removes the first head of that name with its entries; the menu keeps
    // at least one head. The selection and the main head's text stay.
    void removeMenuItem(const QString& name);
    // Slides the item horizontally from where it is to x.
    void animate_move_x(QGraphicsItem* item, int x);

    Mode getMode() const { return mode; }
    // The parts of the bar, for those who place things beside it.
    CardoSpacerItemLayout* getBar() const { return bar; }
    // ModeOne: the row of heads.
    CardoSpacerItemLayout* getHeadRow() const { return headRow; }
    // ModeTwo: the head button and the entry row of each head.
    CardoButton* getMainHead() const { return mainHead; }
    int getEntryRowCount() const { return entryRows.size(); }
    QStringList getHeads() const { return heads; }
    QList<QStringList> getItemLists() const { return itemLists; }
    // The uid of the head at that position; below 0: none.
    int getUid(int head) const { return uids.value(head, -1); }
    CardoSpacerItemLayout* getEntryRow(int head) const;
    // The buttons a row or list of the menu holds, in order.
    static QList<CardoButton*> buttonsOf(const CardoSpacerItemLayout* layout);

signals:
    void buttonReleased(QString button);
    void buttonReleased(int uid, QString button);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private slots:
    void processButtonPressed(int id);
    void processButtonReleased(int id);
    void animate_update(QVariant value);
    void animate_update_x(QVariant value);

private:
    void buildModeOne();
    void buildModeTwo();
    // A white head or entry-row button that shows no skin until pressed.
    CardoButton* makeBarButton(int width, const QString& name, int id);
    // A black, left-aligned drop-down list button lit under the pointer.
    CardoButton* makeListButton(int width, const QString& name, int id, bool last);
    void prepareList(CardoSpacerItemLayout* list);
    // ModeTwo: a hidden-or-shown row of entry buttons beside the main head,
    // a child of the bar, its buttons numbered from firstId.
    CardoSpacerItemLayout* makeEntryRow(const QStringList& entries, int firstId);
    // Heads-list buttons 0 ... n - 1, then the entry-row buttons from n on.
    void renumberButtons();
    // The heads list's buttons as wide as the widest of them (180 at least),
    // laid out again; the main head back at its width.
    void fitHeadsList();
    // Lays the bar out again; a shown entry row slides to its new place,
    // hidden ones move there at once.
    void replaceEntryRows();
    // The layout's buttons that no row or list placed (past its 20 places):
    // they belong to no item, so nothing else deletes them.
    static void deleteUnplacedButtons(const CardoSpacerItemLayout* layout);
    void setListSkins(CardoButton* button, bool last, bool lit);
    void resetListSkins();
    void setHeadSkins(int head);
    void setBarLook(CardoButton* button);
    // The head and position of the entry with this id; false when none has it.
    bool findEntry(int id, int* head, int* position) const;
    QList<CardoButton*> headButtons() const;

    CardoSpacerItemLayout* headRow = nullptr;
    CardoSpacerItemLayout* bar = nullptr;
    CardoSpacerItemLayout* currentList = nullptr;
    CardoSpacerItemLayout* currentEntryRow = nullptr;
    QStringList heads;
    QList<int> uids;
    QList<QStringList> itemLists;
    QString selected;
    QPixmap headSkin[3];
    QPixmap selectedHeadSkin[3];
    QPixmap rowSkin[3];
    QPixmap rowHoverSkin[3];
    QPixmap lastRowSkin[3];
    QPixmap lastRowHoverSkin[3];
    QPixmap emptyPixmap;
    // The middle piece of a button that shows no skin: transparent, as high
    // as the heads, so the button can still be pressed.
    QPixmap blankPixmap;
    QPixmap logo;
    QList<CardoSpacerItemLayout*> lists;
    Mode mode;
    QList<CardoSpacerItemLayout*> entryRows;
    QGraphicsItem* fadeTarget = nullptr;
    QGraphicsItem* slideTarget = nullptr;
    float slideDistance = 0.0f;
    CardoButton* mainHead = nullptr;
};
