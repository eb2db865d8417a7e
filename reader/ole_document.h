// ole_document.h: the text of an old binary Office file, told by what its
// OLE compound file holds, whatever its name.
//
// ReadOleDocument opens the compound file with libgsf and reads the text
// of the first of: a "WordDocument" stream (Word, with its "0Table" or
// "1Table", word_binary.h), a "Workbook" or "Book" stream (Excel,
// excel_binary.h), a "PowerPoint Document" stream (PowerPoint,
// powerpoint_binary.h). A stream is read whole into memory; one that
// claims more bytes than the file has is not believed.
//
// Errors: kUnreadable for a compound file that libgsf cannot open (a
// truncated file, a damaged FAT or directory), a stream that cannot be
// read, one of the formats' own faults (their headers), and a compound
// file that holds none of these streams (an encrypted Office Open XML
// package, a Visio drawing, an MSI).
//
// Threads: one file at a time per thread (libgsf's objects are its own).
#pragma once

#include <cstddef>

#include "reader/office_text.h"

namespace kw::reader {

OfficeOutcome ReadOleDocument(const char* data, std::size_t size, const OfficeLine& on_line);

}  // namespace kw::reader
