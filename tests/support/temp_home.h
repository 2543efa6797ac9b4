#pragma once
// A fresh temporary HOME for one test: the data folder and every file the test writes live in
// it, and the previous HOME comes back when the test ends.
#include <filesystem>
#include <string>

namespace quill::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& home() const { return home_; }
  // $HOME/Library/Application Support/brenvik
  std::filesystem::path data() const;
  std::filesystem::path file(const std::string& name) const { return data() / name; }

  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path home_;
  std::string old_home_;
  bool had_home_ = false;
};

}  // namespace quill::test
