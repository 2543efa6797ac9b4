#include "platform/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/os_error.h"
#include "platform/quoted_name.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// Far above any real bundle of ours, far below what would fill a disk.
constexpr zip_int64_t kMaxEntries = 20'000;
constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;
constexpr std::size_t kMaxNameBytes = 1024;
constexpr std::size_t kMaxDepth = 64;
// Folders made on the way to the entries, named or not: each costs its name's memory and a walk
// from the top when its mode is set at the end, and 64 new levels an entry would multiply both.
constexpr std::size_t kMaxFoldersMade = 2 * kMaxEntries;
constexpr std::size_t kMaxLinkTargetBytes = 1024;
constexpr int kMaxLinkHops = 40;
// All link targets together: far above a real bundle's few links, and it keeps their judging
// short whatever the archive.
constexpr std::size_t kMaxLinkTargetTotal = 4u << 20;
constexpr const char* kLinkTargetsTooLong = "the archive's link targets are too long together";
// How much of a too-long name its failure text shows.
constexpr std::size_t kShownNameBytes = 64;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

enum class Kind { Folder, File, Link };

struct FolderMode {
  std::size_t depth = 0;  // how many parts its name has
  mode_t mode = 0;
};

struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  std::vector<std::string> parts;
  Kind kind = Kind::File;
  mode_t mode = 0;
};

// The first bytes of `name`, at most `bytes`, never ending inside a UTF-8 character.
std::string utf8_prefix(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  std::size_t end = bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the character that was cut.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

// Splits an entry name into its components, refusing anything that could leave the
// destination or confuse the bundle's later checks. Returns the problem, or none.
std::optional<std::string> split_name(const std::string& name, std::vector<std::string>& parts) {
  if (name.empty()) return std::string("an entry has no name");
  if (name.size() > kMaxNameBytes)
    return "the entry name " + quoted_name(utf8_prefix(name, kShownNameBytes)) + "… is too long";
  if (name.front() == '/') return "the entry " + quoted_name(name) + " has an absolute name";
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f)
      return "the entry " + quoted_name(name) + " has a control character in its name";
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") return "the entry " + quoted_name(name) + " leaves the destination";
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  if (parts.empty()) return "the entry " + quoted_name(name) + " names no file";
  if (parts.size() > kMaxDepth) return "the entry " + quoted_name(name) + " is nested too deeply";
  return std::nullopt;
}

// Why an entry could not be unpacked: the archive asks for what is never done, the archive
// cannot be read, or the system could not write (a full disk).
struct Problem {
  enum class Kind { Refused, Read, Write };
  Kind kind = Kind::Refused;
  std::string text;
};
Problem refused(std::string text) {
  return {Problem::Kind::Refused, std::move(text)};
}
Problem unreadable(std::string text) {
  return {Problem::Kind::Read, std::move(text)};
}
Problem unwritable(int error) {
  return {Problem::Kind::Write, os_error_text(error)};
}

std::string describe(const std::string& name, const Problem& problem) {
  switch (problem.kind) {
    case Problem::Kind::Read:
      return "could not read the entry " + quoted_name(name) + ": " + problem.text;
    case Problem::Kind::Write:
      return "could not write the entry " + quoted_name(name) + ": " + problem.text;
    case Problem::Kind::Refused:
      break;
  }
  return "the entry " + quoted_name(name) + " was refused: " + problem.text;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// The parts of a name that join() made.
std::vector<std::string> split_joined(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
    parts.push_back(name.substr(start, slash - start));
  parts.push_back(name.substr(start));
  return parts;
}

// Opens (and with `create`, makes) the folder `parts[0..count)` below `root`, never passing
// through a symbolic link. The names of the folders it makes go to `made`.
std::variant<Fd, Problem> open_folder(int root, const std::vector<std::string>& parts,
                                      std::size_t count, bool create,
                                      std::vector<std::string>* made) {
  Fd current(::dup(root));
  if (current.get() < 0) return unwritable(errno);
  for (std::size_t i = 0; i < count; ++i) {
    int fd =
        ::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
      if (made != nullptr && made->size() >= kMaxFoldersMade) {
        return refused("the archive makes too many folders");
      }
      // Writable while it is filled; its final mode is set once every entry is in.
      if (::mkdirat(current.get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
        return unwritable(errno);
      }
      if (made != nullptr) {
        made->push_back(join(
            std::vector<std::string>(parts.begin(), parts.begin() + static_cast<long>(i) + 1)));
      }
      fd = ::openat(current.get(), parts[i].c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      if (errno == ELOOP || errno == ENOTDIR) {
        return refused("it would be written through a symbolic link or a file");
      }
      return unwritable(errno);
    }
    current = Fd(fd);
  }
  return current;
}

std::optional<Problem> write_entry(zip_t* archive, const Entry& entry, int parent,
                                   std::uint64_t& total) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return unreadable(zip_strerror(archive));
  Fd out(::openat(parent, entry.parts.back().c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) {
    if (errno == EEXIST) return refused("it is already there");
    return unwritable(errno);
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return unreadable(zip_file_strerror(in.get()));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > kMaxUnpackedBytes) return refused("the archive unpacks to too many bytes");
    for (zip_int64_t done = 0; done < n;) {
      const ssize_t w =
          ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return unwritable(errno);
      }
      done += w;
    }
  }
  if (::fchmod(out.get(), entry.mode) != 0) return unwritable(errno);
  if (::close(out.release()) != 0) return unwritable(errno);
  return std::nullopt;
}

std::optional<Problem> read_link_target(zip_t* archive, const Entry& entry, std::string& target) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return unreadable(zip_strerror(archive));
  std::vector<char> buffer(kMaxLinkTargetBytes + 1);
  std::size_t got = 0;
  while (got < buffer.size()) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data() + got, buffer.size() - got);
    if (n < 0) return unreadable(zip_file_strerror(in.get()));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxLinkTargetBytes) return refused("its target is too long");
  target.assign(buffer.data(), got);
  if (target.empty()) return refused("its target is empty");
  if (target.front() == '/') return refused("its target leaves the destination");
  for (unsigned char c : target) {
    if (c < 0x20 || c == 0x7f) return refused("its target has a control character");
  }
  return std::nullopt;
}

// Hashes a name the same whether it is held or only viewed, so that a lookup needs no copy.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// Judges where the archive's links lead, from the archive's own entries: the destination was
// empty, so they are all that is there. Each link is followed once and its end remembered, so
// the work grows with the targets' total length, not with its square nor with the links that
// lead through other links.
class LinkJudge {
 public:
  LinkJudge() : nodes_(1) {}

  void add(const std::vector<std::string>& parts, Kind kind, const std::string* target) {
    int node = 0;
    for (const std::string& part : parts) {
      auto found = nodes_[static_cast<std::size_t>(node)].children.find(part);
      if (found != nodes_[static_cast<std::size_t>(node)].children.end()) {
        node = found->second;
        continue;
      }
      const int child = static_cast<int>(nodes_.size());
      nodes_.push_back(Node{});
      nodes_.back().parent = node;
      nodes_[static_cast<std::size_t>(node)].children.emplace(part, child);
      node = child;
    }
    Node& last = nodes_[static_cast<std::size_t>(node)];
    last.kind = kind;
    if (target != nullptr) last.target = *target;
  }

  // The problem of the link at `parts` (added before), or none when it stays inside.
  std::optional<std::string> judge(const std::vector<std::string>& parts) {
    int node = 0;
    for (const std::string& part : parts) {
      node = nodes_[static_cast<std::size_t>(node)].children.find(part)->second;
    }
    return follow(node, 0).problem;
  }

 private:
  struct Node {
    int parent = 0;
    Kind kind = Kind::Folder;
    std::string target;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> children;
    enum class State { Unjudged, Judging, Judged } state = State::Unjudged;
    // Where the link leads once judged: a node, and how many folders the archive does not hold
    // lie below it on the way (taken as plain folders, as nothing there can be a link).
    int end = 0;
    std::size_t below = 0;
    int hops = 0;
  };
  struct Outcome {
    int end = 0;
    std::size_t below = 0;
    int hops = 0;
    std::optional<std::string> problem;
  };

  Outcome follow(int link, int depth) {
    Node& node = nodes_[static_cast<std::size_t>(link)];
    if (node.state == Node::State::Judged) return {node.end, node.below, node.hops, {}};
    // A link met again on its own way, or one reached through more links than the system
    // follows: the system would never get to the end.
    if (node.state == Node::State::Judging || depth > kMaxLinkHops) {
      return {0, 0, 0, std::string("its target is a loop of links")};
    }
    node.state = Node::State::Judging;
    Outcome at{node.parent, 0, 1, {}};
    const std::string_view target = node.target;
    std::size_t start = 0;
    while (start <= target.size()) {
      std::size_t stop = target.find('/', start);
      if (stop == std::string_view::npos) stop = target.size();
      const std::string_view part = target.substr(start, stop - start);
      start = stop + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (at.below > 0) {
          --at.below;
        } else if (at.end == 0) {
          return {0, 0, 0, std::string("its target leaves the destination")};
        } else {
          at.end = nodes_[static_cast<std::size_t>(at.end)].parent;
        }
        continue;
      }
      if (at.below > 0) {
        ++at.below;
        continue;
      }
      const auto& children = nodes_[static_cast<std::size_t>(at.end)].children;
      const auto found = children.find(part);
      if (found == children.end()) {
        at.below = 1;
        continue;
      }
      const int child = found->second;
      if (nodes_[static_cast<std::size_t>(child)].kind != Kind::Link) {
        at.end = child;
        continue;
      }
      Outcome through = follow(child, depth + 1);
      if (through.problem) return through;
      at.hops += through.hops;
      if (at.hops > kMaxLinkHops) return {0, 0, 0, std::string("its target is a loop of links")};
      at.end = through.end;
      at.below = through.below;
    }
    Node& judged = nodes_[static_cast<std::size_t>(link)];
    judged.state = Node::State::Judged;
    judged.end = at.end;
    judged.below = at.below;
    judged.hops = at.hops;
    return at;
  }

  std::vector<Node> nodes_;
};

// Reads every entry's name, kind and mode, refusing the archive before anything is written.
std::variant<std::vector<Entry>, std::string> list_entries(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return std::string(zip_strerror(archive));
  if (count > kMaxEntries) return std::string("the archive has too many entries");
  std::vector<Entry> entries;
  // Normalised names ("a/./b" is "a/b"): a hash set keeps the check linear in the entry count.
  std::unordered_set<std::string> names;
  std::uint64_t declared = 0;
  std::uint64_t declared_targets = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    Entry entry;
    entry.index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive, entry.index, 0);
    if (name == nullptr) return std::string(zip_strerror(archive));
    entry.name = name;
    if (auto problem = split_name(entry.name, entry.parts)) return *problem;
    // Twice the same path leaves it unclear which bytes or mode the archive means.
    if (!names.insert(join(entry.parts)).second) {
      return "the entry " + quoted_name(entry.name) + " was refused: it is already there";
    }

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, entry.index, 0, &system, &attributes) != 0) {
      return std::string(zip_strerror(archive));
    }
    const mode_t unix_mode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    const bool folder = entry.name.back() == '/' || S_ISDIR(unix_mode);
    if (folder) {
      entry.kind = Kind::Folder;
    } else if (S_ISLNK(unix_mode)) {
      entry.kind = Kind::Link;
    } else if (unix_mode == 0 || S_ISREG(unix_mode)) {
      entry.kind = Kind::File;
    } else {
      return "the entry " + quoted_name(entry.name) + " is neither a file, a folder nor a link";
    }
    // Permission bits only, and none that lets the group or others write: a downloaded file
    // never becomes set-user-id, nor one that another user could change.
    const mode_t bits = unix_mode & 0777;
    entry.mode = (bits != 0 ? bits : (folder ? 0755 : 0644)) & ~mode_t{022};

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, entry.index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
      declared += stat.size;
      if (declared > kMaxUnpackedBytes) return std::string("the archive unpacks to too many bytes");
      // Refused before anything is written; the targets as read are counted again later, as a
      // declared size may lie.
      if (entry.kind == Kind::Link) declared_targets += stat.size;
      if (declared_targets > kMaxLinkTargetTotal) return std::string(kLinkTargetsTooLong);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Status unpack_zip(const fs::path& zip, const fs::path& destination) {
  int error = 0;
  Archive archive(zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    std::string message = zip_error_strerror(&details);
    zip_error_fini(&details);
    return Status::failure(message);
  }
  auto listed = list_entries(archive.get());
  if (auto* problem = std::get_if<std::string>(&listed)) return Status::failure(*problem);
  const auto& entries = std::get<std::vector<Entry>>(listed);

  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return Status::failure(ec.message());
  // Only the archive's own entries are there, so that its links can be judged from them alone.
  if (!fs::is_empty(destination, ec) || ec) {
    return Status::failure("the destination " + quoted_name(destination.string()) +
                           (ec ? ": " + ec.message() : " is not empty"));
  }
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return Status::failure(os_error_text(errno));

  // Folders and files first; links only once every file is written, so that no entry is ever
  // written through a link that the archive itself made.
  // Normalised name → final mode of every folder the unpacking made or the archive names.
  std::unordered_map<std::string, FolderMode> folder_modes;
  std::vector<std::string> made;
  LinkJudge judge;
  std::uint64_t total = 0;
  for (const Entry& entry : entries) {
    if (entry.kind == Kind::Link) continue;
    const bool folder = entry.kind == Kind::Folder;
    auto parent =
        open_folder(root.get(), entry.parts, entry.parts.size() - (folder ? 0 : 1), true, &made);
    if (auto* problem = std::get_if<Problem>(&parent)) {
      return Status::failure(describe(entry.name, *problem));
    }
    judge.add(entry.parts, entry.kind, nullptr);
    if (folder) {
      folder_modes.emplace(join(entry.parts), FolderMode{entry.parts.size(), entry.mode});
      continue;
    }
    if (auto problem = write_entry(archive.get(), entry, std::get<Fd>(parent).get(), total)) {
      return Status::failure(describe(entry.name, *problem));
    }
  }

  std::vector<const Entry*> links;
  // A refused archive leaves none of its links behind: one made before the refusal may lead out
  // of the destination, and only the judging below would have caught it.
  auto remove_links = [&] {
    for (const Entry* made_link : links) ::unlink((destination / join(made_link->parts)).c_str());
  };
  std::size_t targets = 0;
  for (const Entry& entry : entries) {
    if (entry.kind != Kind::Link) continue;
    std::string target;
    std::optional<Problem> problem = read_link_target(archive.get(), entry, target);
    targets += target.size();
    if (!problem && targets > kMaxLinkTargetTotal) {
      problem = refused(kLinkTargetsTooLong);
    }
    if (!problem) {
      auto parent = open_folder(root.get(), entry.parts, entry.parts.size() - 1, true, &made);
      if (auto* walk = std::get_if<Problem>(&parent)) {
        problem = *walk;
      } else if (::symlinkat(target.c_str(), std::get<Fd>(parent).get(),
                             entry.parts.back().c_str()) != 0) {
        problem = errno == EEXIST ? refused("it is already there") : unwritable(errno);
      } else {
        links.push_back(&entry);
        judge.add(entry.parts, Kind::Link, &target);
      }
    }
    if (problem) {
      remove_links();
      return Status::failure(describe(entry.name, *problem));
    }
  }
  // Links are judged together: a later link can change where an earlier one leads.
  for (const Entry* link : links) {
    const std::optional<std::string> problem = judge.judge(link->parts);
    if (!problem) continue;
    remove_links();
    return Status::failure(describe(link->name, refused(*problem)));
  }

  // Final folder modes, deepest first so that a read-only folder is closed after its children.
  for (std::string& name : made) {
    const auto depth = static_cast<std::size_t>(std::count(name.begin(), name.end(), '/')) + 1;
    folder_modes.try_emplace(std::move(name), FolderMode{depth, 0755});
  }
  made = {};
  using Named = std::pair<const std::string, FolderMode>;
  std::vector<const Named*> deepest_first;
  deepest_first.reserve(folder_modes.size());
  for (const Named& item : folder_modes) deepest_first.push_back(&item);
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const Named* a, const Named* b) { return a->second.depth > b->second.depth; });
  for (const Named* next : deepest_first) {
    const std::vector<std::string> parts = split_joined(next->first);
    const mode_t mode = next->second.mode;
    auto folder = open_folder(root.get(), parts, parts.size(), false, nullptr);
    if (auto* problem = std::get_if<Problem>(&folder)) {
      return Status::failure(quoted_name(next->first) + ": " + problem->text);
    }
    if (::fchmod(std::get<Fd>(folder).get(), mode) != 0)
      return Status::failure(quoted_name(next->first) + ": " + os_error_text(errno));
  }
  return {};
}

namespace {

std::optional<std::string> set_mode(zip_t* archive, zip_int64_t index, mode_t mode) {
  if (index < 0) return std::string(zip_strerror(archive));
  if (zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(mode) << 16) != 0) {
    return std::string(zip_strerror(archive));
  }
  return std::nullopt;
}

std::optional<std::string> add_entry(zip_t* archive, const fs::path& path, const std::string& name,
                                     int depth, std::deque<std::string>& targets) {
  if (depth > static_cast<int>(kMaxDepth)) return path.string() + ": nested too deeply";
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return path.string() + ": " + os_error_text(errno);
  const mode_t mode = st.st_mode & (S_IFMT | 0777);

  if (S_ISDIR(st.st_mode)) {
    const std::string folder = name + "/";
    if (auto problem =
            set_mode(archive, zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8), mode)) {
      return path.string() + ": " + *problem;
    }
    std::vector<std::string> children;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      children.push_back(it->path().filename().string());
    }
    if (ec) return path.string() + ": " + ec.message();
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
      if (auto problem = add_entry(archive, path / child, folder + child, depth + 1, targets))
        return problem;
    }
    return std::nullopt;
  }

  zip_source_t* source = nullptr;
  bool store = false;
  if (S_ISREG(st.st_mode)) {
    source = zip_source_file(archive, path.c_str(), 0, -1);
  } else if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const std::string target = fs::read_symlink(path, ec).string();
    if (ec) return path.string() + ": " + ec.message();
    // The target is read when the archive is closed: `targets` keeps it until then.
    const std::string& kept = targets.emplace_back(target);
    source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
    store = true;
  } else {
    return path.string() + ": not a file, folder or link";
  }
  if (source == nullptr) return path.string() + ": " + zip_strerror(archive);
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return path.string() + ": " + zip_strerror(archive);
  }
  if (store &&
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
    return path.string() + ": " + zip_strerror(archive);
  }
  if (auto problem = set_mode(archive, index, mode)) return path.string() + ": " + *problem;
  return std::nullopt;
}

}  // namespace

Status write_zip(const fs::path& folder, const fs::path& zip) {
  fs::path source = folder.lexically_normal();
  if (source.filename().empty()) source = source.parent_path();
  const std::string top = source.filename().string();
  if (top.empty() || top == "." || top == "..") {
    return Status::failure(folder.string() + ": the folder has no name");
  }

  int error = 0;
  zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    std::string message = zip.string() + ": " + zip_error_strerror(&details);
    zip_error_fini(&details);
    return Status::failure(message);
  }
  std::deque<std::string> targets;
  if (auto problem = add_entry(archive, source, top, 0, targets)) {
    zip_discard(archive);
    return Status::failure(*problem);
  }
  if (zip_close(archive) != 0) {
    std::string message = zip.string() + ": " + zip_strerror(archive);
    zip_discard(archive);
    return Status::failure(message);
  }
  return {};
}

}  // namespace quill::platform
