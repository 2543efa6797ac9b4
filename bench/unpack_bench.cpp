// Unpacking a release zip of many folder entries: 20,000 (the most an update zip may hold)
// beside 2,000 as the baseline. Unpacking is linear in the entry count when the 20,000 cost
// about ten times the 2,000. The zips and the unpacked folders go under TMPDIR (default /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/zip_archive.h"

namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/quill-unpack-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// A zip of `folders` folder entries laid out like a bundle's translations, each named
// "Quillbloom.app/Contents/Resources/locale/l<n>/LC_MESSAGES/" (its "l<n>" folder is made
// without an entry of its own).
bool write_folders_zip(const fs::path& zip, int folders) {
  int error = 0;
  zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (int i = 0; i < folders; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "Quillbloom.app/Contents/Resources/locale/l%05d/LC_MESSAGES/",
                  i);
    const zip_int64_t index = zip_dir_add(archive, name, 0);
    if (index < 0 ||
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16) != 0) {
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// state.range(0): folder entries in the zip.
void BM_UnpackFolders(benchmark::State& state) {
  TempFolder tmp;
  const fs::path zip = tmp.path() / "folders.zip";
  if (!write_folders_zip(zip, static_cast<int>(state.range(0)))) {
    state.SkipWithError("could not write the zip");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    const fs::path out = tmp.path() / ("out-" + std::to_string(round++));
    if (const quill::Status unpacked = quill::platform::unpack_zip(zip, out); unpacked.failed()) {
      state.SkipWithError(unpacked.error().c_str());
      break;
    }
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_UnpackFolders)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
