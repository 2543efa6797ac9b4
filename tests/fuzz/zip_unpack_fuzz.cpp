// The update's zip unpacker, fed any bytes as the downloaded zip: it unpacks or refuses without a
// crash, never writes beside the destination, and leaves no link in it that points outside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "platform/zip_archive.h"

namespace {

namespace fs = std::filesystem;

// One private folder per fuzzing process: the zip, the destination and an empty fence beside it.
// Removed when the run ends; a crash leaves it for a look.
struct Sandbox {
  fs::path root = fs::temp_directory_path() / ("quill-zip-fuzz-" + std::to_string(::getpid()));
  Sandbox() {
    fs::remove_all(root);
    fs::create_directories(root / "fence");
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const fs::path& sandbox() {
  static const Sandbox box;
  return box.root;
}

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = sandbox();
  const fs::path zip = root / "in.zip";
  const fs::path out = root / "out";
  {
    std::ofstream file(zip, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)quill::platform::unpack_zip(zip, out);

  // Nothing beside the destination, nothing in the fence.
  std::size_t beside = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    const auto name = entry.path().filename();
    FUZZ_CHECK(name == "in.zip" || name == "out" || name == "fence");
    ++beside;
  }
  FUZZ_CHECK(beside <= 3);
  FUZZ_CHECK(fs::is_empty(root / "fence"));

  std::error_code ec;
  if (fs::exists(fs::symlink_status(out))) {
    for (auto it = fs::recursive_directory_iterator(out, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink()) continue;
      const fs::path target = fs::read_symlink(it->path());
      FUZZ_CHECK(inside(it->path().parent_path() / target, out));
    }
    FUZZ_CHECK(!ec);
  }
  fs::remove_all(out);
  return 0;
}
