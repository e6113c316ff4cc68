#pragma once

class QSqlDatabase;

// Whether an SQLite connection has a transaction open. False once SQLite
// has rolled one back by itself (a full disk, an I/O error): from then on
// every statement on the connection would commit on its own. True when it
// can't be told (not an SQLite connection).
bool sqliteTransactionOpen(const QSqlDatabase& connection);
