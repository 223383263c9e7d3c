// The architecture diagram as an AutoCAD R12 ASCII drawing: one CAD layer per document layer,
// the visible items as polylines, lines, circles, solid arrowheads and texts in millimetres.
#pragma once

#include <QByteArray>
#include <QString>

#include "arch/arch_models.h"

// The whole DXF text, one group code or value a line, y pointing up (world y negated). Curved
// outlines are sampled into polylines every 6 units or closer from the painter's own paths.
//
// The file is pure ASCII: an R12 drawing carries no encoding of its own, and its readers decode
// text by the code page of the machine, which turns UTF-8 Chinese into garbage. Every character
// outside printable ASCII, in texts and layer names alike, is written as the drawing escape
// "\U+XXXX" (one per UTF-16 unit), which every CAD program reads back as the character.
//
// Every text is set in one TrueType text style (Microsoft YaHei) and dashed connectors use a
// dashed line type, both defined in the tables.
QString buildArchDxf(const ArchDoc& doc);
// The same file as the bytes written to disk (ASCII, so UTF-8 too): what the export command
// writes, without a text made of a file of tens of megabytes and converted back.
QByteArray buildArchDxfBytes(const ArchDoc& doc);
