// archive_maker.h: archives built in memory with libarchive's writer, for
// the tests of the search inside archives (zips come from document_zip.h,
// which can encrypt a member). Names are ASCII: the writer converts them
// through the locale's character set, which in a test is "C".
//
//   std::string tgz = kw::testing::MakeArchive(kw::testing::ArchiveForm::kTarGz,
//                                             {{"2024/app.log", "a line\n"}});
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kw::testing {

struct ArchiveMember {
  std::string name;
  std::string content;
};

enum class ArchiveForm { kTar, kTarGz, kTarBz2, kTarXz, kSevenZip, kZip, kGz };

inline std::string MakeArchive(ArchiveForm form, const std::vector<ArchiveMember>& members) {
  archive* a = archive_write_new();
  switch (form) {
    case ArchiveForm::kTar:
    case ArchiveForm::kTarGz:
    case ArchiveForm::kTarBz2:
    case ArchiveForm::kTarXz:
      archive_write_set_format_pax_restricted(a);
      break;
    case ArchiveForm::kSevenZip:
      archive_write_set_format_7zip(a);
      break;
    case ArchiveForm::kZip:
      archive_write_set_format_zip(a);
      break;
    case ArchiveForm::kGz:
      archive_write_set_format_raw(a);
      break;
  }
  if (form == ArchiveForm::kTarGz || form == ArchiveForm::kGz) archive_write_add_filter_gzip(a);
  if (form == ArchiveForm::kTarBz2) archive_write_add_filter_bzip2(a);
  if (form == ArchiveForm::kTarXz) archive_write_add_filter_xz(a);
  std::string bytes;
  archive_write_set_bytes_in_last_block(a, 1);
  const auto write = [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open(a, &bytes, nullptr, write, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const ArchiveMember& member : members) {
    archive_entry* entry = archive_entry_new();
#if defined(_WIN32)
    // Names are UTF-8; Windows' narrow calls would take them in the
    // system's code page.
    archive_entry_set_pathname_utf8(entry, member.name.c_str());
#else
    archive_entry_set_pathname(entry, member.name.c_str());
#endif
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    if (archive_write_header(a, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(a));
    archive_write_data(a, member.content.data(), member.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return bytes;
}

}  // namespace kw::testing
