/*
 * Builds the signing keys, bundle folders and zips that the install tests feed to the updater. A
 * bundle made here carries no signature until the caller signs it. Real folders are packed through
 * the platform's zip writer, while hand-made entries go straight to libzip, so their names and
 * link targets stay as given. A key or zip that cannot be made throws, which fails the running
 * test.
 */
#include "update/bundle_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/signing_key.h"
#include "platform/zip_archive.h"

namespace quill::test {

namespace fs = std::filesystem;

void write_signing_key(const fs::path& pem) {
  if (const Status made = platform::write_new_signing_key(pem); made.failed()) {
    throw std::runtime_error(made.error());
  }
}

void make_bundle(const fs::path& dir, const std::string& version, const fs::path& marker) {
  const fs::path executable = dir / "Contents/MacOS/quillbloom";
  write_file(executable, "#!/bin/sh\nprintf '%s' \"$0\" > '" + marker.string() + "'\n");
  fs::permissions(executable, fs::perms(0755));
  write_file(dir / "Contents/Resources/version.txt", version);
  fs::create_symlink("version.txt", dir / "Contents/Resources/current");
}

std::string zip_of(const fs::path& folder) {
  // Written beside the folder, not inside it, so the zip cannot end up packing itself.
  const fs::path zip = folder.parent_path() / (folder.filename().string() + ".zip");
  if (const Status written = platform::write_zip(folder, zip); written.failed()) {
    throw std::runtime_error(written.error());
  }
  std::string bytes = read_file(zip);
  fs::remove(zip);
  return bytes;
}

std::string zip_with(const std::vector<ZipEntry>& entries) {
  char tmpl[] = "/tmp/quill-zip.XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  int error = 0;
  zip_t* archive = zip_open(tmpl, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const ZipEntry& e : entries) {
    // With a last argument of 0 libzip only borrows the bytes and reads them in zip_close, so
    // `entries` must live until then.
    zip_source_t* source = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive owns the source only once zip_file_add succeeds.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed for " + e.name);
    }
    // For a Unix entry the upper 16 bits of the attributes are its st_mode.
    const zip_uint32_t mode = e.symlink ? (S_IFLNK | 0777) : (S_IFREG | 0755);
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     mode << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  std::string bytes = read_file(tmpl);
  fs::remove(tmpl);
  return bytes;
}

}  // namespace quill::test
