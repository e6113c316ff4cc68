#pragma once

#include <QByteArray>
#include <QModelIndexList>
#include <QStringList>

#include <functional>

// The two drag formats of the library lists. Both carry decimal numbers
// joined by "," as UTF-8 text; an empty list is zero bytes.
// The library track ids of everything dragged.
extern const char* const OV_MIME_TRACKLIST;
// The rows of the dragged entries in the list they come from.
extern const char* const OV_MIME_REARRANGEPLAYLIST;

// The payload for the given indexes: every valid index whose row was not met
// before gives its numbers (numbersOfRow), in the order of the list.
QByteArray trackListPayload(const QModelIndexList& indexes,
                            const std::function<QStringList(const QModelIndex&)>& numbersOfRow);

// The rearrangement payload: the row number of every dragged row, each once,
// in the order of the list.
QByteArray rearrangementPayload(const QModelIndexList& indexes);
