#pragma once
// Real bundle folders, signing keys and zip files for the install tests.
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quill::test {

// A new Ed25519 private key in a PEM file.
void write_signing_key(const std::filesystem::path& pem);

// A bundle folder at `dir`: its executable is a shell script that writes its own path into
// `marker`, Contents/Resources/version.txt holds `version`, and Contents/Resources/current is a
// symbolic link to that file.
void make_bundle(const std::filesystem::path& dir, const std::string& version,
                 const std::filesystem::path& marker);

// The bytes of a zip of `folder`, whose top entry is the folder's name.
std::string zip_of(const std::filesystem::path& folder);

// One entry of a hand-made zip: a file with these bytes, or a symbolic link to `bytes`.
struct ZipEntry {
  std::string name;
  std::string bytes;
  bool symlink = false;
};
// The bytes of a zip holding exactly these entries, names as given (even hostile ones).
std::string zip_with(const std::vector<ZipEntry>& entries);

}  // namespace quill::test
