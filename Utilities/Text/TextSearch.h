// Finding and replacing within NUL-terminated texts.
#pragma once

// The first position at or after inStart where the whole of inText occurs with its last character before
// inLimit; null when there is none; inStart itself for an empty text.
const char* FindTextBounded(const char* inStart, const char* inText, const char* inLimit);
// Replaces every inFrom in the text by inTo.
void ReplaceChar(char* ioText, char inFrom, char inTo);
