#pragma once
// The files the program opens by name: the output file, the data files,
// the thrust profile and the constants file.

#include <map>
#include <memory>
#include <string>

#include "io/text_in.hpp"
#include "io/text_out.hpp"

namespace ascent {

class Files {
public:
    virtual ~Files() = default;
    // Creates or truncates the file for writing. Throws IoError.
    virtual std::unique_ptr<Sink> create(const std::string& name) = 0;
    // An output that is there whole or not at all: what is written shows
    // under `name` only once the sink is closed; a sink dropped unclosed (a
    // failure, a signal) leaves no file that looks whole. A bad name fails
    // here, before anything is written. By default the file is created here
    // and removed when the sink is dropped unclosed.
    virtual std::unique_ptr<Sink> create_whole(const std::string& name);
    // Opens the file for reading. Throws IoError.
    virtual std::unique_ptr<Source> open(const std::string& name) = 0;
    // Whether the two names lead to one file (existing or not).
    virtual bool same_file(const std::string& a, const std::string& b) = 0;
    // Removes a regular file written in part, so that it is not taken for a
    // whole one; leaves anything else (a device, a FIFO) alone. Never throws.
    virtual void remove_written(const std::string& name) noexcept = 0;
    // Where relative names are looked up, for messages; empty where names
    // are not paths.
    virtual std::string folder() const { return {}; }
};

// Files on disk, names relative to the working directory.
class DiskFiles : public Files {
public:
    // Cuts an old file to its first byte, which the first write covers, or
    // on closing to nothing: ext4 flushes a file truncated to nothing when
    // it is closed, and truncating it again waits for that flush, 0.6 ms a
    // run.
    std::unique_ptr<Sink> create(const std::string& name) override;
    // A regular file is written as a temporary beside the one the name
    // leads to (through links), which closing renames over it, so that a
    // failure leaves the old file as it was; a device, a FIFO or a file
    // that cannot be replaced so (read-only, in a folder closed to new
    // files) is written as create() writes it.
    std::unique_ptr<Sink> create_whole(const std::string& name) override;
    std::unique_ptr<Source> open(const std::string& name) override;
    bool same_file(const std::string& a, const std::string& b) override;
    void remove_written(const std::string& name) noexcept override;
    std::string folder() const override;  // the working directory
};

// Standard output, standard error or any other descriptor the process
// already has; closing it only flushes.
std::unique_ptr<Sink> descriptor_sink(int fd, const std::string& name);
std::unique_ptr<Source> descriptor_source(int fd, const std::string& name);

// Files held in memory, for running whole missions in a test or benchmark.
// With `discard` every created file swallows what is written to it.
class MemoryFiles : public Files {
public:
    explicit MemoryFiles(bool discard = false) : discard_(discard) {}
    std::unique_ptr<Sink> create(const std::string& name) override;
    // Kept apart until closed, then put in place of the file's content.
    std::unique_ptr<Sink> create_whole(const std::string& name) override;
    std::unique_ptr<Source> open(const std::string& name) override;
    bool same_file(const std::string& a, const std::string& b) override { return a == b; }
    void remove_written(const std::string& name) noexcept override { files_.erase(name); }

    void put(const std::string& name, std::string content);
    // Content of a file, empty when there is none.
    std::string get(const std::string& name) const;
    bool exists(const std::string& name) const { return files_.count(name) != 0; }

private:
    bool discard_;
    std::map<std::string, std::shared_ptr<std::string>> files_;
};

class StringSink : public Sink {
public:
    explicit StringSink(std::shared_ptr<std::string> target) : target_(std::move(target)) {}
    void write(const char* data, std::size_t size) override { target_->append(data, size); }

private:
    std::shared_ptr<std::string> target_;
};

class DiscardSink : public Sink {
public:
    void write(const char*, std::size_t) override {}
};

class StringSource : public Source {
public:
    explicit StringSource(std::string text) : text_(std::move(text)) {}
    std::size_t read(char* data, std::size_t size) override;

private:
    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace ascent
