#include "io/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/failure.hpp"
#include "io/signals.hpp"

namespace ascent {

namespace {

std::string parent_of(const std::string& name) {
    auto slash = name.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class FdSink : public Sink {
public:
    FdSink(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
    ~FdSink() override {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                // A signal must not lose bytes: write them, stop afterwards.
                if (errno == EINTR) continue;
                throw io_error_from_errno(errno, name_, true);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void close() override {
        if (!owned_ || fd_ < 0) return;
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw io_error_from_errno(errno, name_, true);
    }

private:
    int fd_;
    std::string name_;
    bool owned_;
};

class FdSource : public Source {
public:
    FdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
    ~FdSource() override {
        if (owned_) ::close(fd_);
    }
    std::size_t read(char* data, std::size_t size) override {
        for (;;) {
            ssize_t n = ::read(fd_, data, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) {
                check_interrupt();
                continue;
            }
            throw io_error_from_errno(errno, name_, false);
        }
    }

private:
    int fd_;
    std::string name_;
    bool owned_;
};

}  // namespace

IoError io_error_from_errno(int err, const std::string& name, bool writing) {
    switch (err) {
        case ENOENT:
            // Creating fails on a missing name only when its folder is missing.
            if (!writing && is_directory(parent_of(name)))
                return IoError(file_not_found, "File not found: " + name);
            return IoError(path_not_found, "Path not found: " + name);
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return IoError(path_not_found, "Path not found: " + name);
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return IoError(access_denied, "File access denied: " + name);
        default:
            if (writing) return IoError(disk_write_error, "Disk write error: " + name);
            return IoError(read_past_end, "Read error: " + name);
    }
}

std::unique_ptr<Sink> DiskFiles::create(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw IoError(path_not_found, "Path not found: invalid file name");
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw io_error_from_errno(errno, name, true);
    return std::make_unique<FdSink>(fd, name, true);
}

std::unique_ptr<Source> DiskFiles::open(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io_error_from_errno(errno, name, false);
    return std::make_unique<FdSource>(fd, name, true);
}

bool DiskFiles::same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    bool ea = ::stat(a.c_str(), &sa) == 0;
    bool eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    // Neither exists yet: compare where they would be created.
    auto where = [](const std::string& n) {
        char buf[PATH_MAX];
        if (::realpath(parent_of(n).c_str(), buf) == nullptr) return std::string{};
        auto slash = n.find_last_of('/');
        return std::string(buf) + "/" + (slash == std::string::npos ? n : n.substr(slash + 1));
    };
    std::string wa = where(a);
    return !wa.empty() && wa == where(b);
}

std::string DiskFiles::folder() const {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string{};
}

std::unique_ptr<Sink> descriptor_sink(int fd, const std::string& name) {
    return std::make_unique<FdSink>(fd, name, false);
}

std::unique_ptr<Source> descriptor_source(int fd, const std::string& name) {
    return std::make_unique<FdSource>(fd, name, false);
}

std::unique_ptr<Sink> MemoryFiles::create(const std::string& name) {
    if (discard_) return std::make_unique<DiscardSink>();
    auto content = std::make_shared<std::string>();
    files_[name] = content;
    return std::make_unique<StringSink>(content);
}

std::unique_ptr<Source> MemoryFiles::open(const std::string& name) {
    auto it = files_.find(name);
    if (it == files_.end()) throw IoError(file_not_found, "File not found: " + name);
    return std::make_unique<StringSource>(*it->second);
}

void MemoryFiles::put(const std::string& name, std::string content) {
    files_[name] = std::make_shared<std::string>(std::move(content));
}

std::string MemoryFiles::get(const std::string& name) const {
    auto it = files_.find(name);
    return it == files_.end() ? std::string{} : *it->second;
}

std::size_t StringSource::read(char* data, std::size_t size) {
    std::size_t n = std::min(size, text_.size() - pos_);
    std::memcpy(data, text_.data() + pos_, n);
    pos_ += n;
    return n;
}

}  // namespace ascent
