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
// A workbook or a Word document encrypted with the default password is
// decrypted first (ReadWorkbookStream, excel_binary.h; ReadWordStreams,
// word_binary.h).
//
// ReadEncryptedPackage reads an encrypted Office Open XML file: the
// package (a zip) that its "EncryptedPackage" stream holds, decrypted
// with the default password by what its "EncryptionInfo" stream says
// (office_decryption.h), into `package`; the zip is read by the search,
// as any document.
//
// Errors: kUnreadable for a compound file that libgsf cannot open (a
// truncated file, a damaged FAT or directory), a stream that cannot be
// read, one of the formats' own faults (their headers), an encryption
// with another password, and a compound file that holds none of these
// streams (a Visio drawing, an MSI). ReadEncryptedPackage is false for
// such a file, for one without the two streams, an EncryptionInfo larger
// than kMostEncryptionInfoBytes, a package that cannot be decrypted or
// that passes kMostPackageBytes.
//
// Threads: one file at a time per thread (libgsf's objects are its own).
#pragma once

#include <cstddef>
#include <string>

#include "reader/office_text.h"

namespace kw::reader {

OfficeOutcome ReadOleDocument(const char* data, std::size_t size, const OfficeLine& on_line);

// Office writes a few KiB of descriptor; a certificate's encryptors more.
inline constexpr std::size_t kMostEncryptionInfoBytes = 1 << 20;

bool ReadEncryptedPackage(const char* data, std::size_t size, std::string* package);

}  // namespace kw::reader
