#pragma once

#include <QWidget>

class ListViewComboBox;
class QAbstractItemModel;

// The genre chooser of the streaming pages: a combo box over a category model
// whose rows carry their genre id in the id role.
class WhatsHotCategoryWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WhatsHotCategoryWidget(QWidget* parent = nullptr);

    // Shows model's categories (not owned). The first row's text is centred,
    // and the choice of that row reports its genre during the call.
    void populateCombo(QAbstractItemModel* model);

signals:
    void categoryChanged(int genreId);

private slots:
    void onCatComboBoxChange();

private:
    ListViewComboBox* m_combo;
};
