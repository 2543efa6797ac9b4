/*
 * Describes a folder tree as text that comes out the same whenever the tree is the same. A
 * recursive walk hands each entry to add, which checks it, records its line and either descends
 * into a folder or hashes a file. The first failure stores its message, and false travels back up
 * through the recursion, so no partial manifest is returned. Lines and the byte total pile up in
 * the builder, so each builder serves one build.
 */
#include "platform/bundle_manifest.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/bundle_signature.h"
#include "platform/hex_text.h"
#include "platform/os_error.h"
#include "platform/quoted_name.h"

namespace quill::platform::detail {
namespace {

namespace fs = std::filesystem;

constexpr const char* kManifestHeader = "quillbloom bundle manifest 1\n";

// Far above any real bundle of ours; a bundle past them is refused rather than read.
constexpr std::size_t kMaxEntries = 100'000;
// Also bounds the recursion between walk and add, and with it the stack used.
constexpr int kMaxDepth = 64;
constexpr std::uint64_t kMaxFileBytes = 1ull << 30;
constexpr std::uint64_t kMaxTotalBytes = 4ull << 30;

// Names and link targets with control characters are refused: with them excluded, a tab-separated
// line can be read back only one way.
bool plain_text(const std::string& text) {
  // Without the cast, bytes of UTF-8 names such as 0xC3 would be negative where char is signed,
  // and would be refused as control characters.
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

// The mask drops the file type bits: 0100644 becomes "0644". The comparison of two manifests
// relies on the width of four digits.
std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

class ManifestBuilder {
 public:
  explicit ManifestBuilder(fs::path bundle) : bundle_(std::move(bundle)) {}

  // The manifest of the bundle as it is now, or the problem in `problem_`.
  std::optional<std::string> build() {
    if (!walk("", 0)) return std::nullopt;
    // Directory order is arbitrary, so sorting is what makes two equal trees give equal text.
    // Whole paths are compared by byte: "a.txt" comes before "a/b", since '.' is less than '/'.
    std::sort(lines_.begin(), lines_.end());
    std::string out = kManifestHeader;
    for (const auto& [path, line] : lines_) out += line;
    return out;
  }
  const std::string& problem() const { return problem_; }

 private:
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool walk(const std::string& relative, int depth) {
    if (depth > kMaxDepth) return fail(relative + ": nested too deeply");
    const fs::path folder = relative.empty() ? bundle_ : bundle_ / relative;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      const std::string path = relative.empty() ? name : relative + "/" + name;
      // The manifest and its signature are stored there, so listing the folder would change the
      // very text that was signed. Only this exact path is skipped.
      if (path == kSignatureFolder) continue;
      if (!add(path, depth)) return false;
    }
    // An error while listing also ends the loop, so it must be checked here, or a listing cut
    // short would pass as complete.
    if (ec) return fail(folder.string() + ": " + ec.message());
    return true;
  }

  bool add(const std::string& path, int depth) {
    if (!plain_text(path)) {
      return fail("the name of " + quoted_name(path) + " has a control character");
    }
    if (lines_.size() >= kMaxEntries) return fail("the bundle has too many files");
    const fs::path full = bundle_ / path;
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder is recorded by its target and never
    // walked, which rules out loops and files outside the bundle.
    if (::lstat(full.c_str(), &st) != 0) return fail(path + ": " + os_error_text(errno));
    // Never signed nor accepted: set-id bits would run a program with its owner's powers, and
    // none of the three has a use in a bundle.
    if ((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) != 0) {
      return fail(path + " is set-user-id, set-group-id or sticky");
    }
    const std::string mode = octal_mode(st.st_mode);
    if (S_ISDIR(st.st_mode)) {
      // The "-" keeps four fields in a folder's line, as in the other kinds. The path comes last,
      // where a reader finds it after the final tab.
      lines_.emplace_back(path, "d\t" + mode + "\t-\t" + path + "\n");
      return walk(path, depth + 1);
    }
    if (S_ISLNK(st.st_mode)) {
      std::error_code ec;
      const std::string target = fs::read_symlink(full, ec).string();
      if (ec) return fail(path + ": " + ec.message());
      if (!plain_text(target))
        return fail("the link target of " + path + " has a control character");
      lines_.emplace_back(path, "l\t" + mode + "\t" + target + "\t" + path + "\n");
      return true;
    }
    if (!S_ISREG(st.st_mode)) return fail(path + ": not a file, folder or link");
    std::string digest;
    if (!hash_file(full, path, digest)) return false;
    lines_.emplace_back(path, "f\t" + mode + "\t" + digest + "\t" + path + "\n");
    return true;
  }

  bool hash_file(const fs::path& full, const std::string& path, std::string& digest) {
    // O_NOFOLLOW makes the open fail if a link has taken the file's place since lstat.
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(path + ": " + os_error_text(errno));
    sha256_ctx ctx;
    sha256_init(&ctx);
    std::vector<unsigned char> buffer(1 << 16);
    std::uint64_t size = 0;
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        return fail(path + ": " + os_error_text(errno));
      }
      if (n == 0) break;
      size += static_cast<std::uint64_t>(n);
      total_ += static_cast<std::uint64_t>(n);
      // Counts the bytes really read rather than the reported size, so a file that grows while it
      // is read is still stopped. A file of exactly 1 GiB passes.
      if (size > kMaxFileBytes || total_ > kMaxTotalBytes) {
        ::close(fd);
        return fail(path + ": larger than a bundle's file may be");
      }
      sha256_update(&ctx, static_cast<std::size_t>(n), buffer.data());
    }
    ::close(fd);
    unsigned char out[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof out, out);
    digest = to_hex(std::string(reinterpret_cast<char*>(out), sizeof out));
    return true;
  }

  fs::path bundle_;
  std::vector<std::pair<std::string, std::string>> lines_;
  std::uint64_t total_ = 0;
  std::string problem_;
};

}  // namespace

BundleManifest bundle_manifest(const fs::path& bundle) {
  ManifestBuilder builder(bundle);
  BundleManifest out;
  out.text = builder.build();
  if (!out.text) out.problem = builder.problem();
  return out;
}

}  // namespace quill::platform::detail
