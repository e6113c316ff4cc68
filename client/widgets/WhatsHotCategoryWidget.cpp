#include "WhatsHotCategoryWidget.h"

#include "ListViewComboBox.h"
#include "client/model/ItemRoles.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>

WhatsHotCategoryWidget::WhatsHotCategoryWidget(QWidget* parent)
    : QWidget(parent)
    , m_combo(new ListViewComboBox(this))
{
    auto* layout = new QHBoxLayout;
    layout->addWidget(m_combo, 0);
    layout->addStretch();
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo->setEditable(false);
    m_combo->setObjectName(QStringLiteral("whatsHotCategoryCombo"));
    m_combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_combo->setMaxVisibleItems(30);
    m_combo->setFrame(true);
    // No empty box while the categories are on their way: the chooser shows
    // once it has some, in the place kept for it.
    QSizePolicy policy = m_combo->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_combo->setSizePolicy(policy);
    m_combo->hide();
    setLayout(layout);
    setObjectName(QStringLiteral("WhatsHotCategoryWidget"));
}

void WhatsHotCategoryWidget::populateCombo(QAbstractItemModel* model)
{
    if (!model) {
        qWarning("WhatsHotCategoryWidget::populateCombo: no model");
        return;
    }
    // Connected before the model is set, so the box's choice of the first
    // row reports it; once only, so a second model reports once too.
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
        &WhatsHotCategoryWidget::onCatComboBoxChange, Qt::UniqueConnection);
    model->setData(model->index(0, 0), int(Qt::AlignCenter), Qt::TextAlignmentRole);
    m_combo->setModel(model);
    m_combo->setVisible(model->rowCount() > 0);
}

void WhatsHotCategoryWidget::onCatComboBoxChange()
{
    emit categoryChanged(m_combo->itemData(m_combo->currentIndex(), ItemRoles::IdRole).toInt());
}
