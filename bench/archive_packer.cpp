// kwsearch-archive-pack ARCHIVE FORMAT FOLDER: packs every regular file
// under FOLDER, named by its path below it, into ARCHIVE as zip, tar.gz
// or 7z (libarchive's writer), for bench/run's group "archives".
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: kwsearch-archive-pack ARCHIVE zip|tar.gz|7z FOLDER\n");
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
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[3])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, std::filesystem::relative(file, argv[3]).string().c_str());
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
