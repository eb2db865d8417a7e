// kwsearch-archive-pack ARCHIVE FORMAT FOLDER < LIST: packs the files of
// LIST (one path below FOLDER a line, named by it in the archive) into
// ARCHIVE as zip, tar.gz or 7z (libarchive's writer), for bench/run's group
// "archives".
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kwsearch-archive-pack ARCHIVE zip|tar.gz|7z FOLDER < LIST\n");
    return 2;
  }
  const std::string format = argv[2];
  archive* out = archive_write_new();
  if (format == "zip") {
    archive_write_set_format_zip(out);
  } else if (format == "tar.gz") {
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
  } else if (format == "7z") {
    archive_write_set_format_7zip(out);
  } else {
    std::fprintf(stderr, "kwsearch-archive-pack: unknown format %s\n", argv[2]);
    return 2;
  }
  if (archive_write_open_filename(out, argv[1]) != ARCHIVE_OK) {
    std::fprintf(stderr, "kwsearch-archive-pack: %s\n", archive_error_string(out));
    return 1;
  }
  std::string name;
  while (std::getline(std::cin, name)) {
    if (name.empty()) continue;
    std::ifstream in(std::filesystem::path(argv[3]) / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_write_header(out, entry);
    archive_write_data(out, bytes.data(), bytes.size());
    archive_entry_free(entry);
  }
  const int closed = archive_write_close(out);
  archive_write_free(out);
  return closed == ARCHIVE_OK ? 0 : 1;
}
