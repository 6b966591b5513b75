#pragma once

#include <QtGlobal>

// Memory about to be written whole for the first time, as a list read from its file: its pages
// are made in one call rather than one fault each. A hint only; where the system cannot, the
// pages come as they are first written.
namespace FreshMemory {
void prepareForWriting(void* begin, qsizetype bytes);
}
