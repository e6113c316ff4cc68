#pragma once

class ITMLSAXHandler;
class QIODevice;

// Reads an iTunes library file from top to bottom and feeds its elements
// to the handler. The file's document type may name its DTD but declare
// no entities: nothing is expanded and nothing is read from elsewhere.
namespace ITMLReader {

// True when the whole document was read and the handler never stopped it.
bool parse(QIODevice* device, ITMLSAXHandler& handler);

}
