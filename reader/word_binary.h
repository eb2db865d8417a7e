// word_binary.h: the text of a Word 97-2003 document (.doc, .dot, and
// WPS's .wps, the same format), from its streams.
//
// ReadWordText reads the FIB at the start of the WordDocument stream, the
// piece table of the CLX in the table stream the FIB names ("0Table" or
// "1Table"), and hands on the text of each piece: 8-bit pieces in code
// page 1252 (the "compressed" text), the others in UTF-16LE. The text is
// split into lines as Word shows it:
//   - a paragraph mark or a table cell's mark ends a paragraph; a line
//     break, a page or column break starts a new line of the same one;
//   - a field shows its result, not its code (nested fields too);
//   - objects, pictures and the marks of notes and comments show nothing.
// Places (common/line_place.h): the body's paragraphs kLine, by their
// number counted from 1 (a table cell's end counts as one, as Word counts
// it); the footnotes kFootnote, headers kHeader and footers kFooter (by
// their story in the PlcfHdd; kHeader for all where it is missing),
// comments kComment, endnotes kEndnote, text boxes kTextBox. Empty lines
// are not handed on.
//
// Errors: kUnreadable for a FIB that is no Word 97 FIB, an encrypted
// (fEncrypted, unless `decrypted` says it was decrypted) or obfuscated
// document, a piece table that is damaged, that
// points outside the WordDocument stream, or whose pieces share their text
// to read more characters than the stream has bytes. A document read up to such a
// fault has handed on what it read before.
//
//   kw::reader::ReadWordText(word, table0, table1, on_line);
#pragma once

#include <string>
#include <string_view>

#include "reader/office_text.h"

namespace kw::reader {

OfficeOutcome ReadWordText(std::string_view word_document, std::string_view table0,
                           std::string_view table1, const OfficeLine& on_line,
                           bool decrypted = false);

// ReadWordStreams reads the streams as they are in the file: a document
// encrypted with the default password is decrypted first, in place
// (office_decryption.h); one encrypted otherwise is kUnreadable.
OfficeOutcome ReadWordStreams(std::string& word_document, std::string& table0,
                              std::string& table1, const OfficeLine& on_line);

}  // namespace kw::reader
