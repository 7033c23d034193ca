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
    // `old_byte`: the file was cut to the first byte of its old content,
    // which the first write covers; without one it is cut to nothing.
    FdSink(int fd, std::string name, bool owned, bool old_byte = false)
        : fd_(fd), name_(std::move(name)), owned_(owned), old_byte_(old_byte) {}
    ~FdSink() override {
        if (!owned_ || fd_ < 0) return;
        // On the failure path too no old byte may stay.
        if (old_byte_ && !wrote_ && ::ftruncate(fd_, 0) != 0) {
            // The error that brought us here is the one reported.
        }
        ::close(fd_);
    }
    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                // A signal must not lose bytes: write them, stop afterwards.
                if (errno == EINTR) continue;
                throw io_error_from_errno(errno, name_, true);
            }
            if (n > 0) wrote_ = true;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void close() override {
        if (!owned_ || fd_ < 0) return;
        int fd = fd_;
        fd_ = -1;
        if (old_byte_ && !wrote_ && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            throw io_error_from_errno(err, name_, true);
        }
        // After EINTR the descriptor is gone all the same and must not be
        // closed again; the signal is seen once every file is closed.
        if (::close(fd) != 0 && errno != EINTR) throw io_error_from_errno(errno, name_, true);
    }

private:
    int fd_;
    std::string name_;
    bool owned_;
    bool old_byte_;
    bool wrote_ = false;
};

class FdSource : public Source {
public:
    FdSource(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
    ~FdSource() override {
        if (owned_ && fd_ >= 0) ::close(fd_);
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
    void close() override {
        if (!owned_ || fd_ < 0) return;
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw io_error_from_errno(errno, name_, false);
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
        case EMFILE:
        case ENFILE:
            return IoError(too_many_open_files, "Too many open files: " + name);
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

namespace {

// Opening a FIFO blocks until the other end opens; a signal then ends the
// wait, and that is an interruption, not a failure of the file.
int open_interruptibly(const std::string& name, int flags, bool writing) {
    for (;;) {
        int fd = ::open(name.c_str(), flags, 0666);
        if (fd >= 0) return fd;
        if (errno != EINTR) throw io_error_from_errno(errno, name, writing);
        check_interrupt();
    }
}

}  // namespace

std::unique_ptr<Sink> DiskFiles::create(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw IoError(path_not_found, "Path not found: invalid file name");
    int fd = open_interruptibly(name, O_WRONLY | O_CREAT | O_CLOEXEC, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size > 1 && ::ftruncate(fd, 1) != 0)) {
        const int err = errno;
        ::close(fd);
        throw io_error_from_errno(err, name, true);
    }
    return std::make_unique<FdSink>(fd, name, true, S_ISREG(st.st_mode) && st.st_size > 0);
}

namespace {

std::string creation_path(std::string name);

// What a Files writes as create() does, removed when dropped unclosed.
class RemovedUnlessClosed : public Sink {
public:
    RemovedUnlessClosed(Files& files, std::string name)
        : files_(files), name_(std::move(name)), sink_(files_.create(name_)) {}
    ~RemovedUnlessClosed() override {
        if (closed_) return;
        sink_.reset();
        files_.remove_written(name_);
    }
    void write(const char* data, std::size_t size) override { sink_->write(data, size); }
    void close() override {
        sink_->close();
        closed_ = true;
    }

private:
    Files& files_;
    std::string name_;
    std::unique_ptr<Sink> sink_;
    bool closed_ = false;
};

// A temporary renamed over `target` when closed, removed when dropped
// unclosed; errors name the file as the user gave it.
class ReplacingSink : public Sink {
public:
    ReplacingSink(int fd, std::string temporary, std::string target, std::string name)
        : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)), name_(std::move(name)) {}
    ~ReplacingSink() override {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_ && ::unlink(temporary_.c_str()) != 0) {
            // Nothing more to be done on the way out.
        }
    }
    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw io_error_from_errno(errno, name_, true);
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void close() override {
        if (fd_ < 0) return;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) throw io_error_from_errno(errno, name_, true);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) throw io_error_from_errno(errno, name_, true);
        renamed_ = true;
    }

private:
    int fd_;
    std::string temporary_, target_, name_;
    bool renamed_ = false;
};

}  // namespace

std::unique_ptr<Sink> Files::create_whole(const std::string& name) {
    return std::make_unique<RemovedUnlessClosed>(*this, name);
}

std::unique_ptr<Sink> DiskFiles::create_whole(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw IoError(path_not_found, "Path not found: invalid file name");
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    // A rename would put a plain file in place of a device or a FIFO, and
    // would replace a file that is not to be written.
    if (exists && (!S_ISREG(st.st_mode) || ::access(name.c_str(), W_OK) != 0)) return create(name);
    std::string target;
    if (exists) {
        char buf[PATH_MAX];
        if (::realpath(name.c_str(), buf) != nullptr) target = buf;
    } else {
        target = creation_path(name);
    }
    // create() says why there is no file to be had there.
    if (target.empty()) return create(name);
    const std::string stem = target + ".ascent-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = stem + std::to_string(attempt);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            if (errno == EINTR) {
                check_interrupt();
                continue;
            }
            break;  // a folder closed to new files: written in place
        }
        if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
            // The file keeps the mode new files get.
        }
        return std::make_unique<ReplacingSink>(fd, temporary, target, name);
    }
    return create(name);
}

std::unique_ptr<Source> DiskFiles::open(const std::string& name) {
    int fd = open_interruptibly(name, O_RDONLY | O_CLOEXEC, false);
    return std::make_unique<FdSource>(fd, name, true);
}

namespace {

// Where creating a name that does not exist yet would put the file: a
// link, dangling as it is, leads to its target (through a chain of links
// no longer than the system follows), the folder to its real path. Empty
// when no file could be created there.
std::string creation_path(std::string name) {
    for (int depth = 0;; ++depth) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(name.c_str(), target, sizeof target);
        if (n < 0) break;  // not a link
        if (depth == 40 || n == static_cast<ssize_t>(sizeof target)) return {};
        std::string t(target, static_cast<std::size_t>(n));
        // A relative target is relative to the folder of the link.
        const std::string folder = parent_of(name);
        name = t[0] == '/' || folder == "." ? t : (folder == "/" ? "/" : folder + "/") + t;
    }
    char buf[PATH_MAX];
    if (::realpath(parent_of(name).c_str(), buf) == nullptr) return {};
    auto slash = name.find_last_of('/');
    return std::string(buf) + "/" + (slash == std::string::npos ? name : name.substr(slash + 1));
}

}  // namespace

bool DiskFiles::same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    bool ea = ::stat(a.c_str(), &sa) == 0;
    bool eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (ea != eb) return false;
    // Neither exists yet: compare where they would be created.
    std::string wa = creation_path(a);
    return !wa.empty() && wa == creation_path(b);
}

void DiskFiles::remove_written(const std::string& name) noexcept {
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(name.c_str()) != 0) {
        // What is left is cut short; the error that led here is the one reported.
    }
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

namespace {

class KeptUntilClosed : public Sink {
public:
    KeptUntilClosed(MemoryFiles& files, std::string name) : files_(files), name_(std::move(name)) {}
    void write(const char* data, std::size_t size) override { text_.append(data, size); }
    void close() override { files_.put(name_, std::move(text_)); }

private:
    MemoryFiles& files_;
    std::string name_;
    std::string text_;
};

}  // namespace

std::unique_ptr<Sink> MemoryFiles::create_whole(const std::string& name) {
    if (discard_) return std::make_unique<DiscardSink>();
    return std::make_unique<KeptUntilClosed>(*this, name);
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
