// The architecture diagram as a standalone SVG document in world units (millimetres): a white
// sheet cut to the content, then the connectors, shapes and ink of the visible layers.
#pragma once

#include <QString>

#include "arch/arch_models.h"
#include "theme/tokens.h"

// The whole SVG text, one element a line. Every item is written as plain elements a vector
// editor can take apart, from the same outlines the painter draws; the sketch is not written.
// The colour set does not change the result: the sheet and the labels have fixed colours and
// every item its own.
QString buildArchSvg(const Tokens& tokens, const ArchDoc& doc);
