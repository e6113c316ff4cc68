/*
 * Supplies the slider editor for a gain cell and carries the value from the model's edit role into
 * it and back.
 */
#include "GainItemDelegate.h"

#include "GainEdit.h"

namespace {

const double GAIN_DELEGATE_MAX_DB = 16.0;
const double GAIN_DELEGATE_STEP_DB = 0.5;

}

QWidget* GainItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex&) const
{
    auto* editor = new GainEdit(parent);
    editor->setMaxDb(GAIN_DELEGATE_MAX_DB);
    editor->setDbStep(GAIN_DELEGATE_STEP_DB);
    // Lets the editor take focus by Tab and by click; the delegate base class commits and closes
    // an editor that loses focus.
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setVisible(true);
    return editor;
}

void GainItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* gain = qobject_cast<GainEdit*>(editor);
    if (!gain)
        return;
    // An index without a model, such as a default-constructed one, shows 0 dB.
    gain->setValue(index.model() ? index.data(Qt::EditRole).toDouble() : 0.0);
}

void GainItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const
{
    auto* gain = qobject_cast<GainEdit*>(editor);
    if (gain && model)
        model->setData(index, gain->value(), Qt::EditRole);
}
