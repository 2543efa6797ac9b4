/*
 * Points HOME at a new temporary folder for the object's lifetime, then puts the old value back
 * and deletes the folder; the file helpers work in the data folder under it.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quill::test {

TempHome::TempHome() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "quill-home.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  home_ = tmpl;
  // The value is copied because setenv below may invalidate getenv's pointer; the flag tells an
  // unset HOME from an empty one.
  if (const char* h = std::getenv("HOME")) {
    had_home_ = true;
    old_home_ = h;
  }
  setenv("HOME", home_.c_str(), 1);
}

TempHome::~TempHome() {
  if (had_home_) {
    setenv("HOME", old_home_.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  std::error_code ec;
  // A test may have taken the owner's access away, which would stop the removal. Errors go to ec,
  // since a destructor must not throw.
  std::filesystem::permissions(home_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(home_, ec);
}

std::filesystem::path TempHome::data() const {
  return home_ / "Library" / "Application Support" / "brenvik";
}

void TempHome::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(data());
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempHome::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempHome::exists(const std::string& name) const {
  return std::filesystem::exists(file(name));
}

}  // namespace quill::test
