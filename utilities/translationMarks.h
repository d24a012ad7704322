#pragma once
// Marks for texts the window translates: the translation check collects them
// with lupdate, which reads both names as QT_TRANSLATE_NOOP. Both arguments
// must be literals, the context the one the text is shown in.
#include "utilities/trString.h"

// The literal itself.
#define KV_TRANSLATE_NOOP(context, text) text
// The literal as a dt::trString in that context.
#define KV_TR(context, text) ::dt::trString(text, context)
