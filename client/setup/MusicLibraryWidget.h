#pragma once

#include <QWidget>

class BaseMusicLibrary;
class Discovery;
class Ui_MusicLibrary;

// One row of the music library sharing page: shows a library item with its
// icon, editable name, track count, path or import progress and available
// check box, and passes the user's edits to the item. The page selects one
// row at a time and may hand a row a new item of the same library.
class MusicLibraryWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
    Q_PROPERTY(bool applying READ isApplying)
public:
    MusicLibraryWidget(Discovery* discovery, QWidget* parent);
    ~MusicLibraryWidget() override;

    // Forwarders to the item; fixed answers while there is none.
    QString libraryId() const;
    bool isApplying() const;
    bool changesToApply() const;
    bool canBeDeleted() const;
    bool askAndDelete();
    void apply();

    BaseMusicLibrary* musicLibrary() const { return library; }
    void setLibrary(BaseMusicLibrary* newLibrary);
    bool isSelected() const { return selected; }
    // Whether the name may be edited; the rest of the row stays enabled.
    void setEnabled(bool on);

public slots:
    void setSelected(bool s);

signals:
    void clicked();
    void selectionChanged();
    void manualSyncInProgress();

protected slots:
    void select();
    void updateUi();
    void onAvailableToggled(bool on);
    void onEditNameFinished();
    void onEditNameReturn();
    void onRename();
    void onManualSync();
    void onAutoSyncToggled(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Ui_MusicLibrary* ui;
    BaseMusicLibrary* library = nullptr;
    bool selected = false;
    bool editable = true;
    Discovery* discovery;
};
