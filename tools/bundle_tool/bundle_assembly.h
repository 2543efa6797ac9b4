#pragma once
// Laying out the program's release bundle: Quillbloom.app with its executable at
// Contents/MacOS/quillbloom, the picture reader it starts beside it, and the style fonts it reads
// in Contents/Resources/fonts.
#include <filesystem>
#include <string>

#include "platform/status.h"

namespace quill::bundle_tool {

inline constexpr const char* kBundleName = "Quillbloom.app";
inline constexpr const char* kBundleExecutable = "Contents/MacOS/quillbloom";
// The child that reads pictures from outside, which the program looks for beside itself.
inline constexpr const char* kBundlePictureReader = "Contents/MacOS/quillbloom-picture-reader";
inline constexpr const char* kReleaseZipName = "Quillbloom-linux-x86_64.zip";

// Makes the new folder `bundle` around a copy of `executable` and of the picture reader beside it
// (quillbloom-picture-reader in the same folder), with the first font file present of each style
// family and its package's copyright file, and the release's `version` in the bundle's version
// file (which the install reads once the signature holds). Done, or the failure's description.
// The bundle is not signed yet.
Status assemble_bundle(const std::filesystem::path& executable, const std::filesystem::path& bundle,
                       const std::string& version);

// The release zip of `executable`: assembled in `work_folder` (which must not hold a bundle
// yet), signed with the private key, verified, and written to `zip`.
Status make_release_zip(const std::filesystem::path& executable, const std::string& version,
                        const std::filesystem::path& private_key_pem,
                        const std::filesystem::path& work_folder, const std::filesystem::path& zip);

}  // namespace quill::bundle_tool
