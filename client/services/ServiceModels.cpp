#include "ServiceModels.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

void ServiceModels::replaceModel(QAbstractItemView* view, QAbstractItemModel* model)
{
    QAbstractItemModel* old = view->model();
    QItemSelectionModel* oldSelection = view->selectionModel();
    view->setModel(model);
    // The view made a selection model for the new model.
    if (oldSelection && oldSelection != view->selectionModel())
        oldSelection->deleteLater();
    if (old && old != model)
        old->deleteLater();
}
