// Unpacking a release zip of many folder entries: 20,000 (the most an update zip may hold)
// beside 2,000 as the baseline. Unpacking is linear in the entry count when the 20,000 cost
// about ten times the 2,000. Beside it, a hostile zip of 19,900 links with 1,000-character
// targets, chained 40 deep: its judging must stay linear too, refused or judged in
// well under 2 s. The zips and the unpacked folders go under TMPDIR (default /tmp).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A zip of one folder and `links` links beside it, in chains of 40 (as many hops as the system
// follows): each link's 1,000-character target is "./././…" ending in the link before it, the
// first of a chain's ending in the folder.
bool write_links_zip(const fs::path& zip, int links) {
  int error = 0;
  zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  if (zip_dir_add(archive, "Quillbloom.app/Contents/d/", 0) < 0) {
    zip_discard(archive);
    return false;
  }
  std::string padding;
  while (padding.size() < 994) padding += "./";
  // Kept until the archive is written, which reads them.
  std::vector<std::string> targets(static_cast<std::size_t>(links));
  for (int i = 0; i < links; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Quillbloom.app/Contents/l%05d", i);
    char last[16];
    std::snprintf(last, sizeof last, "l%05d", i - 1);
    std::string& target = targets[static_cast<std::size_t>(i)];
    target = padding + (i % 40 == 0 ? std::string("d/../d") : std::string(last));
    zip_source_t* source = zip_source_buffer(archive, target.data(), target.size(), 0);
    const zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0 ||
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16) != 0) {
      if (index < 0 && source != nullptr) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

// The time of one unpack of the links zip, whether it is judged whole or refused: either is a
// defence, as long as it comes quickly. Its outcome is shown as the label.
void BM_JudgeLinks(benchmark::State& state) {
  TempFolder tmp;
  const fs::path zip = tmp.path() / "links.zip";
  if (!write_links_zip(zip, static_cast<int>(state.range(0)))) {
    state.SkipWithError("could not write the zip");
    return;
  }
  int round = 0;
  std::string outcome;
  for (auto _ : state) {
    const fs::path out = tmp.path() / ("out-" + std::to_string(round++));
    const quill::Status unpacked = quill::platform::unpack_zip(zip, out);
    outcome = unpacked.ok() ? "judged" : "refused: " + unpacked.error();
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
  }
  state.SetLabel(outcome);
  state.counters["links"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_JudgeLinks)->Arg(4'000)->Arg(19'900)->Iterations(1)->Unit(benchmark::kMillisecond);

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
