// reader_documents.h: the text of the documents read in the reader
// process, a PDF and an old binary Office file, for the search, read where
// a hostile file costs only that file.
//
// LooksLikePdf tells a PDF by its first bytes: "%PDF-" within its first
// KiB, whatever its name (as readers accept it).
//
// LooksLikeOle tells an OLE compound file by its signature; OleContentOf
// tells, from the whole file, what its directory names: a Word ("WordDocument"),
// Excel ("Workbook", "Book") or PowerPoint ("PowerPoint Document") stream,
// or an encrypted Office Open XML package ("EncryptedPackage", in UTF-16
// anywhere in the file: the package wins). It looks for the streams only
// where a directory entry can begin (every 128 bytes), at the name and its
// length, and parses nothing: the reader does that. kDamaged: the header
// puts the directory past the file's end (a file cut short), so what it
// holds cannot be told.
//
// ReadOleText hands each line of an old Office file to `on_line`, as
// ReadPdfText does a PDF's, through the same readers, with its place
// (common/line_place.h): a Word paragraph by its number counted from 1 in
// the body, a cell by its name, a slide, a header. An encrypted, truncated
// or damaged file is kUnreadable.
//
// ReadDecryptedPackage hands an encrypted Office Open XML file (OleContentOf
// kEncryptedPackage) to the reader process, which decrypts its package
// where it is encrypted with the default password: `package` then holds
// the zip, in pieces, for ReadDocumentText. kUnreadable: another password
// or encryption, a damaged file, a package past reader::kMostPackageBytes
// (`package` is then empty).
//
// ReadPdfText hands each line of the PDF whose bytes are `pieces` to
// `on_line`, with its page counted from 1, in reading order. The reading
// runs in a reader process (platform/reader_process.h, kwsearch-reader),
// taken from a pool that every thread of the process shares and started
// again after one dies: a PDF that crashes, hangs (past kPdfCpuSeconds of
// processor time) or exhausts the reader's memory is kUnreadable, as is one
// that needs a user password or is damaged past repair, and the next PDF
// is read by a fresh reader. Where no reader can be started (none
// installed, no processes left) every PDF is kUnreadable. `on_line`
// returns false to read no further (the first hit of a verdict). kStopped:
// the stop flags were raised meanwhile (also while the reader works).
//
// Threads: any number of threads may read PDFs at once, each with a reader
// of its own.
//
//   kw::ReadPdfText({bytes}, [](std::uint32_t page, std::string_view line) {
//     return line.find("合同") == std::string_view::npos;
//   }, stop);
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_place.h"
#include "common/reader_protocol.h"
#include "platform/file_system.h"

namespace kw {

inline constexpr std::uint32_t kPdfCpuSeconds = 10;

bool LooksLikePdf(std::string_view head);

// PdfSupported is false in a build without the reader (KW_PDF=OFF):
// PDFs are then searched as bytes.
bool PdfSupported();

enum class PdfRead { kRead, kUnreadable, kStopped };

PdfRead ReadPdfText(const std::vector<std::string_view>& pieces,
                    const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                    platform::StopFlags stop);

bool LooksLikeOle(std::string_view head);

enum class OleContent { kOther, kOffice, kEncryptedPackage, kDamaged };

OleContent OleContentOf(const std::vector<std::string_view>& pieces);

PdfRead ReadOleText(
    const std::vector<std::string_view>& pieces,
    const std::function<bool(const LinePlace& place, std::string_view line)>& on_line,
    platform::StopFlags stop);

PdfRead ReadDecryptedPackage(const std::vector<std::string_view>& pieces,
                             std::vector<std::string>* package, platform::StopFlags stop);

// ReadArchiveRecords hands the archive whose bytes are `pieces` to a reader
// of the same pool as `kind` (reader::Kind::kArchive or kCompressedStream)
// and each record of its answer to `on_record` (see reader::kArchive for
// what the places say); false reads no further. kUnreadable: the archive
// is damaged past some point, or the reader died on it.
PdfRead ReadArchiveRecords(reader::Kind kind, const std::vector<std::string_view>& pieces,
                           const std::function<bool(std::uint32_t place, std::string_view text)>&
                               on_record,
                           platform::StopFlags stop);

// PrepareReaders starts readers for the pool, up to `count` idle ones, for
// a search that will need them (archives): a reader takes some
// milliseconds to set itself up, which then pass while the search walks.
void PrepareReaders(int count);

namespace testing {
// UseReaderProgram makes the PDFs, OLE files and archives read from now on go to `program` with
// `cpu_seconds` per file (empty: the installed reader, kPdfCpuSeconds), and
// ends the readers of the pool.
void UseReaderProgram(const std::string& program, std::uint32_t cpu_seconds);
}  // namespace testing

}  // namespace kw
