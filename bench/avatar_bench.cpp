// Preparing a picked photo for upload: prepare_avatar_png of a 4000 x 3000 JPEG file (read,
// decode, centred square crop, Lanczos-3 resize to 128 x 128, PNG). Beside it, the baseline:
// decoding the same JPEG bytes alone with libjpeg.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "jpeg_picture.h"
#include "pictures/avatar_picture.h"

namespace {

using namespace quill;

const std::string& photo() {
  static const std::string bytes = bench::make_jpeg(4000, 3000);
  return bytes;
}

class PhotoFile {
 public:
  PhotoFile()
      : path_(std::filesystem::temp_directory_path() /
              ("quill-avatar-bench-" + std::to_string(getpid()) + ".jpg")) {
    std::ofstream(path_, std::ios::binary) << photo();
  }
  ~PhotoFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_DecodeJpegAlone(benchmark::State& state) {
  std::size_t pixels = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pixels = bench::decode_jpeg(photo()));
  state.counters["jpeg_kb"] = static_cast<double>(photo().size()) / 1024;
  state.SetLabel("4000 x 3000 JPEG, decode only");
}
BENCHMARK(BM_DecodeJpegAlone)->Unit(benchmark::kMillisecond);

void BM_PrepareAvatarPng(benchmark::State& state) {
  const PhotoFile file;
  std::size_t png = 0;
  for (auto _ : state) {
    const Result<std::string> out = pictures::prepare_avatar_png(file.path());
    if (!out) {
      state.SkipWithError("prepare_avatar_png failed");
      return;
    }
    png = out->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["png_bytes"] = static_cast<double>(png);
  state.SetLabel("4000 x 3000 JPEG file -> 128 x 128 PNG");
}
BENCHMARK(BM_PrepareAvatarPng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
