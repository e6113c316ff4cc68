/*
 * Defines the virtual destructor, through which a part is deleted by its interface pointer.
 */
#include "SourceManagerPart.h"

SourceManagerPart::~SourceManagerPart() = default;
