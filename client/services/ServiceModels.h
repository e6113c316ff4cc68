#pragma once

class QAbstractItemModel;
class QAbstractItemView;

// What the streaming pages share about the models of their lists.
namespace ServiceModels {

// Puts model on view; the model and the selection model it showed before
// go (later), as every reply brings its list a new model.
void replaceModel(QAbstractItemView* view, QAbstractItemModel* model);

}
