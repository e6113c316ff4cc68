#pragma once

#include <QString>

// Prepares a Deezer answer for the JSON reader: every "\uXXXX" escape is
// replaced by its character in one pass, except the escapes of '"', '\'
// and characters below U+0020, which are left to the JSON reader (decoded
// here they would break the string they stand in). "\\" pairs are passed
// over whole, so "\\u0041" stays a backslash followed by "u0041".
QString QDeezerString(const QString& text);
